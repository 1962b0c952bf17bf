/*
 * Builds the one-line progress display and the rate and time-left texts inside it. progressLine
 * picks a layout by the number of ports. A single port goes through singleLine, which tries the
 * figure sets from figureChoices in order until one fits, adding a bar when room remains. Several
 * ports are listed side by side with one rate for all, and the result is cut to one less than the
 * terminal width.
 */
#include "cli/progress_line.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace torv::cli {

namespace {

constexpr int kDefaultWidth = 80;
constexpr int kBarMax = 30;
constexpr int kBarMin = 5;

// The figures after the phase, from the most detailed to the least: percent,
// rate and time left; percent and rate; percent alone.
std::vector<std::string> figureChoices(const ProgressState& state)
{
    std::string percent = "  " + std::to_string(state.percent) + "%";
    if (!state.movesData) {
        return {percent};
    }
    std::string rate = percent + "  " + rateText(state.bytes, state.seconds);
    std::string left = timeLeftText(state);
    if (left.empty()) {
        return {rate, percent};
    }
    return {rate + "  " + left, rate, percent};
}

// The most figures that fit, with a bar when there is room for one.
std::string singleLine(const ProgressState& state, size_t columns)
{
    std::vector<std::string> choices = figureChoices(state);
    for (const std::string& tail : choices) {
        // Example: phase "program" and tail "  50%" give fixed = 7 + 2 + 5 + 2 = 16; at 79 columns
        // the bar is min(30, 63) = 30 wide with 15 marks filled.
        size_t fixed = state.phase.size() + 2 + tail.size() + 2; // two blanks, the brackets
        if (columns >= fixed + kBarMin) {
            auto barWidth = static_cast<int>(std::min<size_t>(kBarMax, columns - fixed));
            int filled = std::clamp(state.percent, 0, 100) * barWidth / 100;
            return state.phase + "  [" + std::string(static_cast<size_t>(filled), '#') +
                   std::string(static_cast<size_t>(barWidth - filled), '.') + "]" + tail;
        }
        // Without room for a bar, the same figures without one are preferred over fewer figures
        // with a bar.
        if (columns >= state.phase.size() + tail.size()) {
            return state.phase + tail;
        }
    }
    return state.phase + choices.back(); // cut by the caller
}

} // namespace

std::string rateText(uint64_t bytes, double seconds)
{
    char text[32];
    // A zero or negative time gives "0 B/s" instead of a division; thresholds are decimal, so 3200
    // bytes in one second show as "3.2 kB/s".
    double rate = seconds > 0 ? static_cast<double>(bytes) / seconds : 0.0;
    if (rate >= 1e6) {
        std::snprintf(text, sizeof text, "%.2f MB/s", rate / 1e6);
    } else if (rate >= 1e3) {
        std::snprintf(text, sizeof text, "%.1f kB/s", rate / 1e3);
    } else {
        std::snprintf(text, sizeof text, "%.0f B/s", rate);
    }
    return text;
}

std::string timeLeftText(const ProgressState& state)
{
    if (state.percent <= 0 || state.percent >= 100 || state.phaseSeconds <= 0) {
        return {};
    }
    // Extrapolates the phase's pace linearly: 13 seconds at 20% gives 13 × 80 / 20 = 52 seconds,
    // shown as "0:52 left"; percent 0 would divide by zero and 100 leaves nothing, so both return
    // empty above.
    double left = state.phaseSeconds * (100 - state.percent) / state.percent;
    auto whole = static_cast<long>(std::lround(left));
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld left", whole / 60, whole % 60);
    return text;
}

std::string progressLine(const std::map<std::string, ProgressState, std::less<>>& bars, int width)
{
    // A width of 1 or less leaves no columns, so the line comes out empty.
    size_t columns = width > 1 ? static_cast<size_t>(width - 1) : 0;
    std::string text;
    // An empty map takes the other branch and yields an empty line.
    if (bars.size() == 1) {
        text = singleLine(bars.begin()->second, columns);
    } else {
        uint64_t bytes = 0;
        double seconds = 0;
        bool movesData = false;
        for (const auto& [port, state] : bars) {
            text += (text.empty() ? "" : "  ") + port + " " + state.phase + " " +
                    std::to_string(state.percent) + "%";
            bytes += state.bytes;
            // Bytes are summed across ports but time is the longest-running command's, so the rate
            // shown is the combined throughput.
            seconds = std::max(seconds, state.seconds);
            movesData = movesData || state.movesData;
        }
        if (movesData) {
            text += "  " + rateText(bytes, seconds);
        }
    }
    if (text.size() > columns) {
        text.resize(columns);
    }
    return text;
}

int terminalWidth(int fd)
{
    winsize size{};
    // ioctl fails when fd is not a terminal, and a terminal may report 0 columns; both fall back
    // to 80.
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return kDefaultWidth;
}

} // namespace torv::cli
