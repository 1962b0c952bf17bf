// The progress line on a terminal: phase, bar, percent, rate and time left
// of each port, cut to the terminal's width so that it never wraps.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace torv::cli {

struct ProgressState {
    std::string phase;       // "program", "verify", ...
    int percent = 0;         // of the phase
    uint64_t bytes = 0;      // moved so far by the command
    double seconds = 0;      // since the command started
    double phaseSeconds = 0; // since the phase started
    bool movesData = false;  // program, verify, epv: rate and time left are shown
};

// The line for the ports' states (one port: with a bar), at most `width - 1`
// columns: a line that fills the last column would wrap on some terminals.
[[nodiscard]] std::string progressLine(const std::map<std::string, ProgressState, std::less<>>& bars,
                                       int width);

// "3.2 kB/s"-style rate text of bytes over seconds.
[[nodiscard]] std::string rateText(uint64_t bytes, double seconds);

// "1:05 left" from the phase's pace; empty when it cannot be told yet.
[[nodiscard]] std::string timeLeftText(const ProgressState& state);

// The columns of the terminal on `fd`; 80 when it does not say.
[[nodiscard]] int terminalWidth(int fd);

} // namespace torv::cli
