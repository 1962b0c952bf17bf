// The progress line: what it shows at each width, and its redraw when the
// terminal is resized.
#include "cli/output.h"
#include "cli/progress_line.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <sstream>

namespace torv::cli {
namespace {

using Bars = std::map<std::string, ProgressState, std::less<>>;

ProgressState programAt(int percent)
{
    // 45% of the pass after 9 s: 11 s left; 103500 bytes in 9 s: 11.5 kB/s.
    return ProgressState{"program", percent, 103500, 9.0, 9.0, true};
}

TEST(ProgressLine, ShowsWhatFitsAndNeverReachesTheLastColumn)
{
    struct Case {
        int width;
        std::string line;
    } cases[] = {
        {120, "program  [#############.................]  45%  11.5 kB/s  0:11 left"},
        {60, "program  [#########............]  45%  11.5 kB/s  0:11 left"},
        {45, "program  [##....]  45%  11.5 kB/s  0:11 left"},
        {24, "program  45%  11.5 kB/s"},
        {15, "program  45%"},
        {8, "program"},
    };
    // As the width shrinks the bar narrows first, then the bar and the time left go, then the
    // rate, then the percent; the length check keeps each line below the width.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        std::string line = progressLine(Bars{{"COM1", programAt(45)}}, c.width);
        EXPECT_EQ(line, c.line);
        EXPECT_LT(line.size(), static_cast<size_t>(c.width));
    }
}

TEST(ProgressLine, ACommandThatMovesNoDataHasNoRateOrTimeLeft)
{
    ProgressState erase{"erase", 60, 0, 2.0, 2.0, false};
    // The sixth field false marks a command that moves no data, so only the phase, bar and percent
    // are drawn.
    EXPECT_EQ(progressLine(Bars{{"COM1", erase}}, 50), "erase  [##################............]  60%");
}

TEST(ProgressLine, SeveralPortsShareOneLineCutToTheWidth)
{
    Bars bars{{"COM1", programAt(45)}, {"COM2", ProgressState{"verify", 10, 20000, 9.0, 1.0, true}}};
    // Each port shows its phase and percent, and one rate follows for all: (103500 + 20000) bytes
    // over 9 s is about 13722 B/s, shown as 13.7 kB/s; at width 20 the line is cut to 19
    // characters.
    EXPECT_EQ(progressLine(bars, 100), "COM1 program 45%  COM2 verify 10%  13.7 kB/s");
    std::string cut = progressLine(bars, 20);
    EXPECT_EQ(cut, "COM1 program 45%  C");
}

TEST(ProgressLine, TimeLeftFromThePhasesPace)
{
    struct Case {
        int percent;
        double phaseSeconds;
        const char* text;
    } cases[] = {
        {0, 5.0, ""}, // nothing to go by yet
        {50, 10.0, "0:10 left"},
        {25, 30.0, "1:30 left"},
        {100, 10.0, ""}, // done
        {50, 0.0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        // Time left is the phase's seconds times (100 - percent) / percent: 25% after 30 s gives
        // 30 x 75 / 25 = 90 s, written 1:30; it is empty at 0% or 100% or with no phase time.
        EXPECT_EQ(timeLeftText(ProgressState{"program", c.percent, 0, 0, c.phaseSeconds, true}), c.text);
    }
}

// The width is asked again after a resize, and the line drawn at once.
TEST(ProgressLine, AResizeRedrawsAtTheNewWidth)
{
    int master = -1;
    int slave = -1;
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 100;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    EXPECT_EQ(terminalWidth(slave), 100);
    OutputMode mode;
    mode.progressBar = true;
    mode.terminalFd = slave;
    std::ostringstream out;
    std::ostringstream err;
    Output output(mode, out, err);
    output.progress("COM1", programAt(45));
    // The line follows a carriage return and ends with erase-to-end-of-line, drawn at the 100
    // columns the pty reports.
    EXPECT_EQ(err.str(), "\r" + progressLine(Bars{{"COM1", programAt(45)}}, 100) + "\033[K");
    size.ws_col = 20;
    ASSERT_EQ(ioctl(master, TIOCSWINSZ, &size), 0);
    err.str("");
    output.terminalResized();
    // After TIOCSWINSZ on the master the slave reports 20 columns; the resize clears the line and
    // draws it again at that width, leaving only phase and percent.
    EXPECT_EQ(err.str(), "\r\033[K\rprogram  45%\033[K");
    close(slave);
    close(master);
}

TEST(ProgressLine, AWidthTheTerminalDoesNotTellIsEighty)
{
    EXPECT_EQ(terminalWidth(-1), 80);
}

} // namespace
} // namespace torv::cli
