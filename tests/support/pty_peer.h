// A scripted peer on a pseudo-terminal: the test's stand-in for the far end
// of a serial line. It owns the master side, keeps the slave side open (so
// that the master never sees a hang-up while the link under test closes and
// reopens), publishes the slave as COM<n> in a directory, and plays a script
// on a thread of its own: expect bytes, reply bytes, pause, hang up.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace torv::test {

using Bytes = std::vector<uint8_t>;

struct PeerStep {
    enum class Kind { kExpect, kReply, kPause, kHangUp };
    Kind kind = Kind::kExpect;
    Bytes bytes;
    std::chrono::milliseconds pause{0};
};

PeerStep expect(Bytes bytes);
PeerStep reply(Bytes bytes);
PeerStep pause(std::chrono::milliseconds duration);
PeerStep hangUp();

class PtyPeer {
public:
    PtyPeer(); // check ok() before use
    ~PtyPeer();
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    bool ok() const { return master_ >= 0 && keeper_ >= 0; }
    const std::string& slavePath() const { return slavePath_; }
    int master() const { return master_; }
    // Makes `dir`/COM<n> a symlink to the slave.
    bool publish(const std::string& dir, unsigned comNumber) const;

    // Starts playing `script` on the peer's thread.
    void play(std::vector<PeerStep> script);
    // Waits for the script to end and returns what went wrong (empty: every
    // expectation met). An expectation that is not met stops the script.
    std::vector<std::string> finish();
    // Every byte the peer has read from the line so far.
    Bytes received() const;

    // Closes both sides at once: the far end vanishes.
    void hangUpNow();

private:
    void run(std::vector<PeerStep> script);
    bool readExactly(size_t count, Bytes& out);
    void fail(std::string problem);

    int master_ = -1;
    int keeper_ = -1;
    std::string slavePath_;
    std::thread thread_;
    mutable std::mutex mutex_;
    Bytes received_;
    std::vector<std::string> problems_;
};

// "01 02 0A" for messages.
std::string hex(const Bytes& bytes);

} // namespace torv::test
