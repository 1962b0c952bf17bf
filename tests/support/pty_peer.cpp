/*
 * Plays the far end of a serial line over a pseudo-terminal: the constructor opens the master,
 * unlocks it and opens the slave once, so `ok()` fails if any of those steps failed. `publish`
 * links the slave into a port directory, `play` runs a step list on a thread of its own, and
 * `finish` joins that thread and hands back the problems it found. The thread and the test share
 * `received_` and `problems_` under `mutex_`. A test constructs the peer, checks `ok()`, publishes
 * it, plays a script and then calls `finish`; the destructor joins any running script before
 * closing descriptors.
 */
#include "tests/support/pty_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace torv::test {
namespace {

// Generous: the link under test may run under a sanitizer on a loaded machine.
constexpr auto kExpectTimeout = std::chrono::seconds(10);

// Leaves the descriptor at -1, so a second close of the same one (as in `hangUpNow` followed by
// the destructor) does nothing.
void closeFd(int& fd)
{
    if (fd >= 0) {
        ::close(fd);
    }
    fd = -1;
}

} // namespace

PeerStep expect(Bytes bytes)
{
    return {PeerStep::Kind::kExpect, std::move(bytes), {}};
}
PeerStep reply(Bytes bytes)
{
    return {PeerStep::Kind::kReply, std::move(bytes), {}};
}
PeerStep pause(std::chrono::milliseconds duration)
{
    return {PeerStep::Kind::kPause, {}, duration};
}
PeerStep hangUp()
{
    return {PeerStep::Kind::kHangUp, {}, {}};
}

// Two upper-case hex digits per byte with single spaces between them; an empty input gives an
// empty string.
std::string hex(const Bytes& bytes)
{
    std::string text;
    for (uint8_t byte : bytes) {
        // Room for two digits and the terminating NUL.
        char part[4];
        std::snprintf(part, sizeof part, "%02X", byte);
        if (!text.empty()) {
            text += ' ';
        }
        text += part;
    }
    return text;
}

PtyPeer::PtyPeer()
{
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The slave cannot be opened until `grantpt` and `unlockpt` succeed; on failure the master
    // goes back to -1 so `ok()` reports false.
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        closeFd(master_);
        return;
    }
    char name[128];
    if (::ptsname_r(master_, name, sizeof name) != 0) {
        closeFd(master_);
        return;
    }
    slavePath_ = name;
    // If this open fails, `keeper_` stays negative and `ok()` is false even though the master is
    // open.
    keeper_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
}

PtyPeer::~PtyPeer()
{
    if (thread_.joinable()) {
        thread_.join();
    }
    closeFd(keeper_);
    closeFd(master_);
}

bool PtyPeer::publish(const std::string& dir, unsigned comNumber) const
{
    // Any existing link of that name is removed first, because `symlink` refuses to replace one;
    // the `unlink` result is ignored, since the link may simply not exist yet.
    std::string link = dir + "/COM" + std::to_string(comNumber);
    ::unlink(link.c_str());
    return ::symlink(slavePath_.c_str(), link.c_str()) == 0;
}

void PtyPeer::play(std::vector<PeerStep> script)
{
    // A script still running is waited for, so two scripts never read the master at once.
    if (thread_.joinable()) {
        thread_.join();
    }
    // The thread captures `this`, so the peer must outlive it; the destructor and `finish` join
    // it.
    thread_ = std::thread([this, steps = std::move(script)]() mutable { run(std::move(steps)); });
}

// Joining first means every problem of the script is recorded before the copy is taken.
std::vector<std::string> PtyPeer::finish()
{
    if (thread_.joinable()) {
        thread_.join();
    }
    std::lock_guard lock(mutex_);
    return problems_;
}

Bytes PtyPeer::received() const
{
    std::lock_guard lock(mutex_);
    return received_;
}

void PtyPeer::hangUpNow()
{
    closeFd(keeper_);
    closeFd(master_);
}

void PtyPeer::fail(std::string problem)
{
    std::lock_guard lock(mutex_);
    problems_.push_back(std::move(problem));
}

bool PtyPeer::readExactly(size_t count, Bytes& out)
{
    // One deadline covers the whole expectation, not each chunk, so a peer that trickles bytes
    // still fails after ten seconds.
    auto deadline = std::chrono::steady_clock::now() + kExpectTimeout;
    out.clear();
    while (out.size() < count) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd input{master_, POLLIN, 0};
        // A poll timeout or interruption just goes round again; the loop recomputes the time left
        // and leaves once it reaches zero.
        if (::poll(&input, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        uint8_t chunk[512];
        // Reading no more than is still wanted leaves the bytes of the next step in the terminal
        // buffer.
        size_t want = std::min(sizeof chunk, count - out.size());
        ssize_t n = ::read(master_, chunk, want);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        // End of file or a hard read error ends the expectation; `out` keeps the partial bytes for
        // the failure message.
        if (n <= 0) {
            return false;
        }
        out.insert(out.end(), chunk, chunk + n);
        std::lock_guard lock(mutex_);
        // Bytes are logged as they arrive, so `received()` also shows what came in before a
        // mismatch.
        received_.insert(received_.end(), chunk, chunk + n);
    }
    return true;
}

void PtyPeer::run(std::vector<PeerStep> script)
{
    for (size_t i = 0; i < script.size(); ++i) {
        const PeerStep& step = script[i];
        switch (step.kind) {
        case PeerStep::Kind::kExpect: {
            Bytes got;
            // A short read and wrong bytes both end the script here; for example, expecting [01
            // 02] and getting [01 03] records "step 0: expected [01 02], got [01 03]".
            if (!readExactly(step.bytes.size(), got) || got != step.bytes) {
                fail("step " + std::to_string(i) + ": expected [" + hex(step.bytes) + "], got [" + hex(got) +
                     "]");
                return;
            }
            break;
        }
        case PeerStep::Kind::kReply:
            // A partial write counts as a failure just like an error return.
            if (::write(master_, step.bytes.data(), step.bytes.size()) !=
                static_cast<ssize_t>(step.bytes.size())) {
                fail("step " + std::to_string(i) + ": reply not written");
                return;
            }
            break;
        case PeerStep::Kind::kPause:
            std::this_thread::sleep_for(step.pause);
            break;
        // Closing both sides ends the script; steps after a hang-up are never played.
        case PeerStep::Kind::kHangUp:
            hangUpNow();
            return;
        }
    }
}

} // namespace torv::test
