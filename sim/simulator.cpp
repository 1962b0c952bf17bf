#include "sim/simulator.h"

#include "sim/device.h"
#include "sim/line_clock.h"
#include "sim/pty_port.h"
#include "sim/speed_watch.h"
#include "sim/wire.h"

#include <sys/eventfd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace torv::sim {

namespace {

using namespace std::chrono_literals;

// A pending answer waits this long for the host to listen at the device's speed.
constexpr auto kSpeedWait = 1000ms;
// While an answer waits for the speed, the host's settings are looked at this often.
constexpr auto kSpeedPoll = 2ms;
// Idle wake-up: clears the host's exclusive flag now and then.
constexpr auto kIdleWake = 100ms;

// Bytes read from the host, waiting to be taken as complete frames.
struct Incoming {
    HostFrame frame;
    Clock::time_point start; // its first byte read (the host cannot have sent it later)
    Clock::time_point due;   // last byte complete on the line
    SpeedWindow speeds;      // the speeds it may have been sent at
};

// An answer on its way to the host.
struct Outgoing {
    Reply reply;
    size_t sent = 0;
    Clock::time_point queued; // when the serving thread took its frame
    Clock::time_point ready;  // when the device could answer: its frame complete on the line
    std::optional<Clock::time_point> lineStart; // set once the host listens at its speed
};

} // namespace

struct Simulator::Impl {
    explicit Impl(Options o) : options(std::move(o)), device(options) {}

    void serve();
    bool waitForEvent();
    void lookAtHostSpeed();
    void publishHostSpeed();
    void readHost(Clock::time_point now);
    void takeDueFrames(Clock::time_point now);
    void pumpAnswers(Clock::time_point now);
    bool pumpOne(Outgoing& out, Clock::time_point now);
    enum class Start { kStarted, kWaiting, kLost };
    Start startAnswer(Outgoing& out, Clock::time_point now);
    void answerDone(const Outgoing& out);
    Clock::time_point nextWake(Clock::time_point now) const;
    void wake() const;
    void saveFlash();
    void loadFlash(std::string* error);

    Options options;
    PtyPort port;
    int wakeFd = -1;
    std::thread thread;
    std::atomic<bool> stopping{false};
    bool running = false;
    std::atomic<int64_t> readDelayMs{0}; // test hook: one late wake-up

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    Device device;          // guarded by mutex
    uint32_t seenSpeed = 0; // guarded by mutex: the host's speed at the last wake-up
    uint64_t wakeUps = 0;   // guarded by mutex: wake-ups that have published their look

    // Serving thread only.
    FrameReader reader;
    Clock::time_point frameStart;
    SpeedWindow frameSpeeds;
    LineClock line; // byte timing
    SpeedWatch speeds;
    std::deque<Incoming> inbox;
    std::deque<Outgoing> outbox;
    bool writeBlocked = false;
    bool waitingForSpeed = false;
};

// Every wake-up looks at the host's speed first, then takes what the host
// sent since the last one, then answers what is due.
void Simulator::Impl::serve()
{
    while (!stopping.load()) {
        readHost(Clock::now());
        takeDueFrames(Clock::now());
        pumpAnswers(Clock::now());
        port.clearExclusive();
        publishHostSpeed();
        if (!waitForEvent()) {
            break;
        }
    }
}

// Sleeps until the host's bytes arrive, the line can take more, a frame or
// an answer byte is due, or the simulator is woken. False when the port fails.
bool Simulator::Impl::waitForEvent()
{
    const Clock::time_point now = Clock::now();
    auto wait = std::max(nextWake(now) - now, Clock::duration::zero());
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
    timespec timeout{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    std::array<pollfd, 2> fds{};
    fds[0] = {port.masterFd(), static_cast<short>(POLLIN | (writeBlocked ? POLLOUT : 0)), 0};
    fds[1] = {wakeFd, POLLIN, 0};
    if (ppoll(fds.data(), fds.size(), &timeout, nullptr) < 0 && errno != EINTR) {
        return false;
    }
    if (fds[1].revents & POLLIN) {
        uint64_t value = 0;
        [[maybe_unused]] auto n = ::read(wakeFd, &value, sizeof value);
    }
    if (fds[0].revents & POLLOUT) {
        writeBlocked = false;
    }
    if (fds[0].revents & POLLIN) {
        if (int64_t delay = readDelayMs.exchange(0); delay > 0) {
            std::unique_lock lock(mutex);
            changed.wait_for(lock, std::chrono::milliseconds(delay), [&] { return stopping.load(); });
        }
    }
    return true;
}

// Timed after the look: a speed seen is the host's from then on at the latest.
void Simulator::Impl::lookAtHostSpeed()
{
    const uint32_t baud = port.hostSpeed();
    speeds.sample(baud, Clock::now());
}

// Published once this wake-up has read what it reads: whatever the host
// sends after it sees the speed published is read at a later wake-up, which
// no longer takes the speed from before.
void Simulator::Impl::publishHostSpeed()
{
    std::lock_guard lock(mutex);
    seenSpeed = speeds.current();
    ++wakeUps;
    changed.notify_all();
}

void Simulator::Impl::wake() const
{
    uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wakeFd, &one, sizeof one);
}

Clock::time_point Simulator::Impl::nextWake(Clock::time_point now) const
{
    Clock::time_point wake = now + kIdleWake;
    if (!inbox.empty()) {
        wake = std::min(wake, inbox.front().due);
    }
    if (!outbox.empty() && !writeBlocked) {
        const Outgoing& out = outbox.front();
        if (waitingForSpeed) {
            wake = std::min(wake, now + kSpeedPoll);
        } else if (out.lineStart) {
            wake =
                std::min(wake, *out.lineStart + byteTime(out.reply.baud) * static_cast<long>(out.sent + 1));
        } else {
            wake = now;
        }
    }
    return wake;
}

void Simulator::Impl::readHost(Clock::time_point now)
{
    std::array<uint8_t, 4096> buffer{};
    long n = port.read(buffer);
    // The speed is looked at after the read, never before it: a host that sets
    // its speed and writes at once would otherwise have its bytes taken at the
    // speed it had before (a reset pulse "at 9600 bit/s", frames "taken as
    // garbage"). Every byte read now was sent after the previous wake-up's
    // read and before this one, so at the speed seen then or the one seen now.
    lookAtHostSpeed();
    if (n <= 0) {
        return;
    }
    const SpeedWindow window = speeds.window();
    std::lock_guard lock(mutex);
    const uint32_t baud = window.resolve(device.speed());
    for (long i = 0; i < n; ++i) {
        if (!device.faults().takeByte()) {
            inbox.clear();
            outbox.clear();
            reader.reset();
            return; // the link has dropped: nothing more is read or answered
        }
        const bool startsFrame = reader.idle();
        const Clock::time_point end = options.byteTiming ? line.received(now, baud, startsFrame) : now;
        if (startsFrame) {
            frameStart = now;
            frameSpeeds = window;
        } else {
            frameSpeeds.narrow(window);
        }
        if (auto frame = reader.feed(buffer[static_cast<size_t>(i)])) {
            inbox.push_back({std::move(*frame), frameStart, end, frameSpeeds});
        }
    }
}

void Simulator::Impl::takeDueFrames(Clock::time_point now)
{
    std::lock_guard lock(mutex);
    while (!inbox.empty() && inbox.front().due <= now) {
        Incoming in = std::move(inbox.front());
        inbox.pop_front();
        const bool pulse = in.frame.kind == HostFrame::Kind::kPulse;
        const uint32_t baud = in.speeds.resolve(pulse ? device.resetSpeed() : device.speed());
        std::vector<Reply> replies;
        size_t commandsBefore = device.commands().size();
        size_t violationsBefore = device.violations().size();
        device.onFrame(in.frame, in.start, baud, replies);
        for (auto& reply : replies) {
            outbox.push_back({std::move(reply), 0, now, in.due, std::nullopt});
        }
        if (device.commands().size() != commandsBefore || device.violations().size() != violationsBefore) {
            changed.notify_all();
        }
    }
}

void Simulator::Impl::pumpAnswers(Clock::time_point now)
{
    waitingForSpeed = false;
    while (!outbox.empty() && !writeBlocked) {
        if (!pumpOne(outbox.front(), now)) {
            return;
        }
        outbox.pop_front();
    }
}

// Sends what is due of one answer; true when it is done (sent or lost).
bool Simulator::Impl::pumpOne(Outgoing& out, Clock::time_point now)
{
    if (!out.lineStart) {
        Start start = startAnswer(out, now);
        if (start != Start::kStarted) {
            return start == Start::kLost;
        }
    }
    const auto& bytes = out.reply.bytes;
    size_t due = bytes.size();
    if (options.byteTiming) {
        auto elapsed = std::max(now - *out.lineStart, Clock::duration::zero());
        due = std::min(bytes.size(), static_cast<size_t>(elapsed / byteTime(out.reply.baud)));
    }
    while (out.sent < due) {
        long n = port.write(std::span(bytes).subspan(out.sent, due - out.sent));
        if (n < 0) {
            return true; // the line is gone: drop the answer
        }
        if (n == 0) {
            writeBlocked = true;
            return false;
        }
        out.sent += static_cast<size_t>(n);
    }
    if (out.sent < bytes.size()) {
        return false;
    }
    answerDone(out);
    return true;
}

// An answer starts once the host listens at its speed. The host may have
// switched at any moment since the previous wake-up: the answer goes out when
// the speed seen then or now is right, and is lost only when the host stays
// at another speed for the whole wait.
Simulator::Impl::Start Simulator::Impl::startAnswer(Outgoing& out, Clock::time_point now)
{
    const uint32_t baud = out.reply.baud;
    const std::optional<Clock::time_point> since = speeds.listeningSince(baud);
    if (!since) {
        if (now - out.queued < kSpeedWait) {
            waitingForSpeed = true;
            return Start::kWaiting;
        }
        std::lock_guard lock(mutex);
        device.violation("answer lost: the host listens at " + std::to_string(speeds.current()) +
                         " bit/s, the device answers at " + std::to_string(baud) + " bit/s");
        changed.notify_all();
        return Start::kLost;
    }
    out.lineStart = options.byteTiming ? line.answerStart(std::max(out.ready, *since)) : now;
    return Start::kStarted;
}

void Simulator::Impl::answerDone(const Outgoing& out)
{
    Clock::time_point end = Clock::now();
    if (options.byteTiming) {
        end = *out.lineStart + byteTime(out.reply.baud) * static_cast<long>(out.reply.bytes.size());
        line.answerEnded(end);
    }
    std::lock_guard lock(mutex);
    device.answered(end);
}

void Simulator::Impl::loadFlash(std::string* error)
{
    if (options.flashFile.empty()) {
        return;
    }
    std::ifstream in(options.flashFile, std::ios::binary);
    if (!in) {
        if (error) {
            *error = "cannot read " + options.flashFile;
        }
        return;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    device.flash().set(0, bytes);
}

void Simulator::Impl::saveFlash()
{
    if (options.saveFile.empty()) {
        return;
    }
    std::ofstream out(options.saveFile, std::ios::binary | std::ios::trunc);
    const auto& bytes = device.flash().bytes();
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Simulator::Simulator(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}

Simulator::~Simulator()
{
    stop();
}

bool Simulator::start(std::string* error)
{
    Impl& s = *impl_;
    if (s.running) {
        return true;
    }
    std::string dir = s.options.portDir;
    if (dir.empty()) {
        const char* env = std::getenv("TORV_PORT_DIR");
        dir = env ? env : "";
    }
    if (dir.empty()) {
        if (error) {
            *error = "no port directory (set TORV_PORT_DIR or the port directory option)";
        }
        return false;
    }
    std::string loadError;
    {
        std::lock_guard lock(s.mutex);
        s.loadFlash(&loadError);
    }
    if (!loadError.empty()) {
        if (error) {
            *error = loadError;
        }
        return false;
    }
    if (!s.port.open(dir + "/COM" + std::to_string(s.options.comNumber), error)) {
        return false;
    }
    s.wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (s.wakeFd < 0) {
        if (error) {
            *error = std::string("eventfd: ") + std::strerror(errno);
        }
        s.port.close();
        return false;
    }
    s.stopping = false;
    s.thread = std::thread([&s] { s.serve(); });
    s.running = true;
    return true;
}

void Simulator::stop()
{
    Impl& s = *impl_;
    if (!s.running) {
        return;
    }
    {
        std::lock_guard lock(s.mutex); // cuts a test's late wake-up short
        s.stopping = true;
        s.changed.notify_all();
    }
    s.wake();
    s.thread.join();
    s.running = false;
    ::close(s.wakeFd);
    s.wakeFd = -1;
    s.port.close();
    std::lock_guard lock(s.mutex);
    s.saveFlash();
}

std::string Simulator::devicePath() const
{
    return impl_->port.slavePath();
}

void Simulator::addFault(const Fault& fault)
{
    std::lock_guard lock(impl_->mutex);
    impl_->device.faults().add(fault);
}

void Simulator::clearFaults()
{
    std::lock_guard lock(impl_->mutex);
    impl_->device.faults().clear();
}

void Simulator::setIdentity(const DeviceIdentity& identity)
{
    std::lock_guard lock(impl_->mutex);
    impl_->device.setIdentity(identity);
}

std::vector<std::string> Simulator::violations() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->device.violations();
}

void Simulator::clearViolations()
{
    std::lock_guard lock(impl_->mutex);
    impl_->device.violations().clear();
}

std::vector<ReceivedCommand> Simulator::commands() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->device.commands();
}

void Simulator::clearCommands()
{
    std::lock_guard lock(impl_->mutex);
    impl_->device.commands().clear();
}

bool Simulator::waitViolations(size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, timeout, [&] { return impl_->device.violations().size() >= count; });
}

bool Simulator::waitCommands(size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, timeout, [&] { return impl_->device.commands().size() >= count; });
}

std::vector<uint8_t> Simulator::sequenceTable() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->device.sequenceTable();
}

std::vector<uint8_t> Simulator::dataTable() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->device.dataTable();
}

std::vector<uint8_t> Simulator::flash() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->device.flash().bytes();
}

void Simulator::setFlash(uint32_t address, std::span<const uint8_t> bytes)
{
    std::lock_guard lock(impl_->mutex);
    impl_->device.flash().set(address, bytes);
}

void Simulator::eraseFlash()
{
    std::lock_guard lock(impl_->mutex);
    impl_->device.flash().eraseAll();
}

uint8_t Simulator::securityByte() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->device.identity().securityByte;
}

uint8_t Simulator::bootBlock() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->device.identity().bootBlock;
}

bool Simulator::waitHostSpeedSeen(uint32_t baud, std::chrono::milliseconds timeout) const
{
    Impl& s = *impl_;
    if (!s.running) {
        return false;
    }
    // A wake-up in progress now may have looked before the host's change:
    // only one that starts after the next publish counts.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(s.mutex);
    const uint64_t since = s.wakeUps;
    lock.unlock();
    s.wake();
    lock.lock();
    if (!s.changed.wait_until(lock, deadline, [&] { return s.wakeUps >= since + 1; })) {
        return false;
    }
    lock.unlock();
    s.wake();
    lock.lock();
    return s.changed.wait_until(lock, deadline,
                                [&] { return s.wakeUps >= since + 2 && s.seenSpeed == baud; });
}

void Simulator::delayNextRead(std::chrono::milliseconds delay)
{
    impl_->readDelayMs = delay.count();
}

uint32_t Simulator::lineSpeed() const
{
    return impl_->port.masterFd() >= 0 ? impl_->port.hostSpeed() : 0;
}

} // namespace torv::sim
