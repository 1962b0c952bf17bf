// The progress line on a terminal of a given width: one line that never
// wraps, drawn again at the new width when the terminal is resized.
#include "tests/cli/cli_fixture.h"

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <mutex>
#include <thread>

namespace torv::cli_test {
namespace {

using torv::test::patternBytes;

// A pseudo-terminal for torv-cli's standard error and what arrives on it.
class Terminal {
public:
    // Opens a pty of the given width and starts a thread that keeps draining the master, so a
    // writer to the slave is not held up by a full pty buffer.
    explicit Terminal(unsigned short columns)
    {
        winsize size{};
        size.ws_row = 24;
        size.ws_col = columns;
        ok_ = openpty(&master_, &slave_, nullptr, nullptr, &size) == 0;
        if (ok_) {
            reader_ = std::thread([this] { read(); });
        }
    }
    ~Terminal() { finish(); }
    // Copying is deleted because the reader thread holds this object's address.
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    [[nodiscard]] bool ok() const { return ok_; }
    [[nodiscard]] int slave() const { return slave_; }

    // New size; returns how much had arrived by then.
    size_t resize(unsigned short columns)
    {
        winsize size{};
        size.ws_row = 24;
        size.ws_col = columns;
        // The size is set on the master; the returned length splits the text at the moment of the
        // resize.
        ioctl(master_, TIOCSWINSZ, &size);
        std::lock_guard lock(mutex_);
        return text_.size();
    }

    // After the run: everything that arrived.
    std::string finish()
    {
        // Closing the slave first lets the master's poll report the hang-up once no other process
        // holds the slave, so the reader ends; joining before that would wait out its 10 s poll
        // timeout. The -1 checks and joinable make a second call, as from the destructor, only
        // return the text.
        if (slave_ >= 0) {
            close(slave_);
            slave_ = -1;
        }
        if (reader_.joinable()) {
            reader_.join();
        }
        if (master_ >= 0) {
            close(master_);
            master_ = -1;
        }
        std::lock_guard lock(mutex_);
        return text_;
    }

private:
    void read()
    {
        char buffer[4096];
        pollfd fd{master_, POLLIN, 0};
        // The reader stops after 10 s without output or when a read gives end of input or an
        // error; the mutex guards text_ because resize and finish read it from the test thread.
        while (poll(&fd, 1, 10000) > 0) {
            ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            std::lock_guard lock(mutex_);
            text_.append(buffer, static_cast<size_t>(n));
        }
    }

    int master_ = -1;
    int slave_ = -1;
    bool ok_ = false;
    std::thread reader_;
    std::mutex mutex_;
    std::string text_;
};

// The drawn lines: every stretch after a carriage return, without the
// clear-to-end-of-line sequence; the empty ones (a clear) left out.
std::vector<std::string> drawnLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    while ((pos = text.find('\r', pos)) != std::string::npos) {
        // Each stretch runs from a carriage return to the next carriage return or newline, so
        // \r\033[K\rprogram  45%\033[K gives one empty stretch, dropped, and the line program
        // 45%.
        size_t end = text.find_first_of("\r\n", pos + 1);
        std::string line = text.substr(pos + 1, end == std::string::npos ? std::string::npos : end - pos - 1);
        size_t clear = line.find("\033[K");
        if (clear != std::string::npos) {
            line.erase(clear);
        }
        if (!line.empty()) {
            lines.push_back(line);
        }
        pos = end == std::string::npos ? text.size() : end;
    }
    return lines;
}

class ProgressTerminal : public CliDeviceTest {};

TEST_F(ProgressTerminal, TheLineFitsTheTerminalAndTellsPhaseRateAndTimeLeft)
{
    struct Case {
        unsigned short columns;
        bool rate; // wide enough for rate and time left
    } cases[] = {{100, true}, {50, true}, {16, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.columns);
        // Each case starts its own rig and tears it down at the end, so the three runs do not
        // share a rig.
        startRig();
        Terminal terminal(c.columns);
        ASSERT_TRUE(terminal.ok());
        CliRunOptions options;
        options.stderrFd = terminal.slave();
        // 0x300 bytes of pattern at address 0x100, programmed and then verified, so both phases
        // are drawn.
        CliRun run = cli(
            {"program", hexFile("app.hex", 0x100, patternBytes(0x300, 5)), "--options", "verify"}, options);
        std::vector<std::string> lines = drawnLines(terminal.finish());
        EXPECT_EQ(run.status, 0) << describe(run);
        ASSERT_FALSE(lines.empty());
        for (const std::string& line : lines) {
            EXPECT_LT(line.size(), c.columns) << line;
            EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        }
        bool program = false;
        bool verify = false;
        bool rate = false;
        for (const std::string& line : lines) {
            program = program || line.starts_with("program");
            verify = verify || line.starts_with("verify");
            rate = rate || line.find("B/s") != std::string::npos;
        }
        EXPECT_TRUE(program);
        EXPECT_TRUE(verify);
        // At 16 columns only phase and percent fit, so no line may carry a rate.
        EXPECT_EQ(rate, c.rate);
        TearDown();
    }
}

TEST_F(ProgressTerminal, ACommandThatMovesNoDataShowsNoRate)
{
    startRig();
    Terminal terminal(100);
    ASSERT_TRUE(terminal.ok());
    CliRunOptions options;
    options.stderrFd = terminal.slave();
    CliRun run = cli({"erase"}, options);
    std::vector<std::string> lines = drawnLines(terminal.finish());
    EXPECT_EQ(run.status, 0) << describe(run);
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("B/s"), std::string::npos) << line;
        EXPECT_EQ(line.find("left"), std::string::npos) << line;
    }
}

TEST_F(ProgressTerminal, NoLineWithJsonOrQuiet)
{
    for (const char* flag : {"--json", "--quiet"}) {
        SCOPED_TRACE(flag);
        startRig();
        Terminal terminal(100);
        ASSERT_TRUE(terminal.ok());
        CliRunOptions options;
        options.stderrFd = terminal.slave();
        CliRun run = cli({"program", hexFile("app.hex", 0x100, patternBytes(0x300, 5)), flag}, options);
        EXPECT_EQ(run.status, 0) << describe(run);
        // No non-empty stretch after a carriage return means no progress line was drawn.
        EXPECT_TRUE(drawnLines(terminal.finish()).empty());
        TearDown();
    }
}

TEST_F(ProgressTerminal, AResizeRedrawsTheLineAtTheNewWidth)
{
    // With the line's byte timing the program pass takes seconds: the
    // resize lands while the line is shown.
    startRig({}, [](torv::sim::Options& options) { options.byteTiming = true; });
    Terminal terminal(100);
    ASSERT_TRUE(terminal.ok());
    size_t resizedAt = 0;
    CliRunOptions options;
    options.stderrFd = terminal.slave();
    // When the run's output shows the 10% line, the terminal is narrowed to 30 columns and the run
    // gets SIGWINCH; resizedAt records how much text had arrived by then.
    options.interruptWhen = "Flash Programming <10%>...";
    options.interruptSignals = {SIGWINCH};
    options.beforeInterrupt = [&] { resizedAt = terminal.resize(30); };
    CliRun run =
        cli({"program", hexFile("app.hex", 0x100, patternBytes(0x300, 5)), "--options", "none"}, options);
    std::string text = terminal.finish();
    EXPECT_EQ(run.status, 0) << describe(run);
    // A positive resizedAt shows output arrived before the resize, so the text can be split there.
    ASSERT_GT(resizedAt, 0u);
    std::vector<std::string> before = drawnLines(text.substr(0, resizedAt));
    std::vector<std::string> after = drawnLines(text.substr(resizedAt));
    ASSERT_FALSE(before.empty());
    for (const std::string& line : before) {
        EXPECT_LT(line.size(), 100u) << line;
    }
    // Lines drawn before the signal was taken may still be wide; from the
    // first narrow one on (the redraw), every line fits the new width.
    auto narrow =
        std::find_if(after.begin(), after.end(), [](const std::string& line) { return line.size() < 30; });
    ASSERT_NE(narrow, after.end()) << "no line was drawn at the new width";
    for (auto line = narrow; line != after.end(); ++line) {
        EXPECT_LT(line->size(), 30u) << *line;
    }
    // The first narrow line is the redraw of the program phase.
    EXPECT_TRUE(narrow->starts_with("program")) << *narrow;
}

} // namespace
} // namespace torv::cli_test
