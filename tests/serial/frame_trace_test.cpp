// The frame trace: the link's bytes as time-stamped lines on the descriptor
// that TORV_TRACE_FD names, and a trace that goes away on its own.
#include "control/core/link/frame_trace.h"
#include "control/core/link/serial_link.h"
#include "control/torvctl.h"
#include "tests/serial/port_env.h"
#include "tests/support/pty_peer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <regex>
#include <span>
#include <sstream>
#include <vector>

namespace torv {
namespace {

using test::PortEnv;
using test::PtyPeer;
using test::TempDir;

// Both ends of a pipe; the read end non-blocking so that "nothing" reads as empty.
struct Pipe {
    // ends[0] is the read end and ends[1] the write end; -1 marks an end that is already closed.
    int ends[2] = {-1, -1};
    Pipe()
    {
        // O_CLOEXEC keeps the pipe from passing to a child process; the read end is then made
        // non-blocking.
        EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
    }
    ~Pipe()
    {
        for (int fd : ends) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    [[nodiscard]] int writeEnd() const { return ends[1]; }
    // Marking the end -1 stops the destructor from closing the same descriptor a second time.
    void closeWriteEnd()
    {
        ::close(ends[1]);
        ends[1] = -1;
    }
    // The lines written so far, each without its time, which is checked here.
    [[nodiscard]] std::vector<std::string> lines() const
    {
        std::string text;
        char buffer[4096];
        ssize_t n = 0;
        // The loop reads until read returns 0, when the write end is closed, or -1, when the pipe
        // is empty while the write end is still open.
        while ((n = ::read(ends[0], buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<size_t>(n));
        }
        // Each line must start with a UTC time of the form YYYY-MM-DDTHH:MM:SS.mmmZ and a tab;
        // only what follows the tab is returned.
        static const std::regex kLine(R"((\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z)\t(.*))");
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            std::smatch match;
            EXPECT_TRUE(std::regex_match(line, match, kLine)) << line;
            // If the match fails, match[2] is empty, so the failed line still adds an entry and
            // the expected list no longer compares equal.
            lines.push_back(match[2]);
        }
        // The output must end with a newline, so a trace line written only in part is caught.
        EXPECT_TRUE(text.empty() || text.back() == '\n') << text;
        return lines;
    }
};

// Sets or removes TORV_TRACE_FD for one test.
class TraceEnv {
public:
    // The value found at construction is restored by the destructor, or the variable is removed if
    // it was not set.
    TraceEnv()
    {
        const char* value = std::getenv(kTraceFdVariable);
        saved_ = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    }
    ~TraceEnv()
    {
        if (saved_) {
            ::setenv(kTraceFdVariable, saved_->c_str(), 1);
        } else {
            ::unsetenv(kTraceFdVariable);
        }
    }
    TraceEnv(const TraceEnv&) = delete;
    TraceEnv& operator=(const TraceEnv&) = delete;

private:
    std::optional<std::string> saved_;
};

// A link on COM1 (a pseudo-terminal) that traces to a pipe.
class TracedLink : public ::testing::Test {
protected:
    // The peer has to be published as port 1 in the port directory before open(1); the trace is
    // attached before open so that all the link's traffic goes to the pipe.
    void SetUp() override
    {
        ASSERT_TRUE(peer.ok());
        PortEnv::set("TORV_PORT_DIR", ports.path().string());
        ASSERT_TRUE(peer.publish(ports.path().string(), 1));
        link.setTrace(FrameTrace(trace.writeEnd(), "COM1"));
        ASSERT_EQ(link.open(1), PRR_OK);
        ASSERT_EQ(link.setLine(115200), PRR_OK);
    }
    void peerSends(std::span<const uint8_t> bytes) const
    {
        // Writing to the pseudo-terminal's master side makes the bytes arrive as input on the
        // link.
        ASSERT_EQ(::write(peer.master(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    PortEnv env;
    TempDir ports;
    PtyPeer peer;
    Pipe trace;
    intptr_t portField = -1;
    // The link is declared last, so it is built after the peer and the pipe and destroyed before
    // them.
    SerialLink link{portField, nullptr};
};

TEST_F(TracedLink, WhatItSendsReceivesAndDrops)
{
    const uint8_t command[] = {0x01, 0x01, 0x00, 0xFF, 0x03};
    ASSERT_EQ(link.write(command), PRR_OK);
    const uint8_t status[] = {0x02, 0x01, 0x06, 0xF9, 0x03};
    peerSends(status);
    uint8_t got[5] = {};
    ASSERT_EQ(link.read(got), PRR_OK);
    const uint8_t noise[] = {0x55, 0xAA};
    peerSends(noise);
    // Bytes thrown away while waiting for the line to go quiet are traced as "dropped", not
    // "received".
    link.discardUntilQuiet(100, 2000);
    link.close();

    std::vector<std::string> expected = {
        "COM1\tsent\t01 01 00 FF 03",
        "COM1\treceived\t02 01 06 F9 03",
        "COM1\tdropped\t55 AA",
    };
    EXPECT_EQ(trace.lines(), expected);
}

TEST_F(TracedLink, AShortReadIsTracedWithTheBytesThatCame)
{
    // A zero read time-out makes the read give up while it still has only two of its five bytes.
    ASSERT_EQ(link.setReadTimeout(0), PRR_OK);
    const uint8_t part[] = {0x02, 0x01};
    peerSends(part);
    uint8_t got[5] = {};
    EXPECT_EQ(link.read(got), PRR_ERR_READ_TIMEOUT);
    link.close();
    EXPECT_EQ(trace.lines(), std::vector<std::string>{"COM1\treceived\t02 01"});
}

TEST(FrameTrace, LongTransfersAreSplitAndLabelsKeepTheFormat)
{
    Pipe trace;
    // The tab and the newline in the label come out as '?', so each entry stays on one line with
    // exactly two tab separators after the time.
    FrameTrace frames(trace.writeEnd(), "odd\tlabel\n");
    // 300 bytes are traced as one line of 256 and one line of 44; the second line is 44 × 3 − 1 =
    // 131 characters, with no trailing space.
    std::vector<uint8_t> bytes(300, 0xAB);
    frames.sent(bytes);
    frames.received({});
    std::vector<std::string> lines = trace.lines();
    ASSERT_EQ(lines.size(), 2u) << "256 bytes a line; nothing for an empty transfer";
    std::string hex256;
    for (int i = 0; i < 256; ++i) {
        hex256 += i == 0 ? "AB" : " AB";
    }
    EXPECT_EQ(lines[0], "odd?label?\tsent\t" + hex256);
    EXPECT_EQ(lines[1], "odd?label?\tsent\t" + hex256.substr(0, 44 * 3 - 1));
}

TEST(FrameTrace, TheVariableNamesTheDescriptorWhichTheTraceDuplicates)
{
    TraceEnv env;
    ::unsetenv(kTraceFdVariable);
    EXPECT_FALSE(FrameTrace::fromEnvironment("COM1").active());
    // The trace stays inactive for an empty value, non-numeric text, a negative number, a number
    // followed by other text, and 999999, which names no open descriptor in this test.
    for (const char* value : {"", "abc", "-1", "3x", "999999"}) {
        SCOPED_TRACE(value);
        ::setenv(kTraceFdVariable, value, 1);
        EXPECT_FALSE(FrameTrace::fromEnvironment("COM1").active());
    }
    Pipe trace;
    ::setenv(kTraceFdVariable, std::to_string(trace.writeEnd()).c_str(), 1);
    FrameTrace frames = FrameTrace::fromEnvironment("COM2");
    ASSERT_TRUE(frames.active());
    // The front end may close its own copy: the trace writes to its duplicate.
    trace.closeWriteEnd();
    const uint8_t zero[] = {0x00};
    frames.sent(zero);
    EXPECT_EQ(trace.lines(), std::vector<std::string>{"COM2\tsent\t00"});
}

TEST(FrameTrace, AReaderThatIsGoneEndsTheTraceWithoutASignal)
{
    int ends[2] = {-1, -1};
    // A socket pair is used because the write on a closed peer then fails without killing the
    // process with SIGPIPE.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    FrameTrace frames(ends[1], "COM1");
    ::close(ends[1]);
    ::close(ends[0]); // nobody reads: a write would raise SIGPIPE
    const uint8_t bytes[] = {0x01, 0x02};
    frames.sent(bytes);
    // The failed write turns the trace off instead of ending the process.
    EXPECT_FALSE(frames.active());
}

} // namespace
} // namespace torv
