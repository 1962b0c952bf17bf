// Everything torv-cli prints: transcript lines (the library's record texts
// and the CLI's own lines) on standard output, or one JSON object per record
// with --json; errors on standard error; the progress bar on standard error
// when it is a terminal; every line also through PRRLogWrite with --log.
// Thread-safe: the ports of a gang run share one Output.
#pragma once

#include "cli/json_text.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

namespace torv::cli {

// The start of every error line on standard error.
inline constexpr std::string_view kErrorPrefix = "torv-cli: ";

struct OutputMode {
    bool json = false;
    bool quiet = false;       // only errors and final results
    bool prefixPorts = false; // gang: every line starts with "<port>: "
    bool progressBar = false; // standard error is a terminal
    std::string logPath;      // empty: no log
};

class Output {
public:
    Output(OutputMode mode, std::ostream& out, std::ostream& err);

    [[nodiscard]] const OutputMode& mode() const { return mode_; }

    // A transcript line. Shown on standard output unless --json, or --quiet
    // and not `important`; always logged.
    void line(std::string_view port, std::string_view text, bool important = false);
    // An error line on standard error, "torv-cli: " first (added when the text
    // lacks it), shown with --quiet and --json too; with --json also an object
    // {"source":"error"} on standard output; logged.
    void error(std::string_view port, std::string_view text);
    // With --json: one object on standard output (unless --quiet and not
    // `important`); the port is added as its first field.
    void json(std::string_view port, const JsonObject& object, bool important = false);
    // The bar of one port: percent of its command and bytes moved so far.
    void progress(std::string_view port, int percent, uint64_t bytes, double seconds);
    // Removes the bar (before a summary, at the end).
    void endProgress();
    // False once a line could not be written to the log (reported then).
    [[nodiscard]] bool logHealthy() const { return logHealthy_; }

private:
    [[nodiscard]] std::string prefixed(std::string_view port, std::string_view text) const;
    void log(const std::string& text);
    void clearBar();
    void drawBar();

    struct BarState {
        int percent = 0;
        uint64_t bytes = 0;
        double seconds = 0;
    };

    OutputMode mode_;
    std::ostream& out_;
    std::ostream& err_;
    std::mutex mutex_;
    std::map<std::string, BarState, std::less<>> bars_;
    bool barShown_ = false;
    bool logHealthy_ = true;
};

// A log file that can be opened for appending and is a regular file; the
// error names the cause otherwise.
[[nodiscard]] bool checkLogFile(const std::string& path, std::string& error);

// "3.2 kB/s"-style rate text of bytes over seconds.
std::string rateText(uint64_t bytes, double seconds);

} // namespace torv::cli
