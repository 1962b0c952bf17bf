// Everything torv-cli prints: transcript lines (the library's record texts
// and the CLI's own lines) on standard output, or one JSON object per record
// with --json (cli/json_schema.h); errors on standard error; the progress
// line on standard error when it is a terminal; every line also through
// PRRLogWrite with --log, each line there starting with its time.
// Thread-safe: the ports of a gang run share one Output.
#pragma once

#include "cli/json_schema.h"
#include "cli/progress_line.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace torv::cli {

// The start of every error line on standard error.
inline constexpr std::string_view kErrorPrefix = "torv-cli: ";

struct OutputMode {
    bool json = false;
    bool quiet = false;       // only errors and final results
    bool prefixPorts = false; // gang: every line starts with "<port>: "
    bool progressBar = false; // standard error is a terminal
    std::string logPath;      // empty: no log
    int terminalFd = 2;       // the terminal of the progress line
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
    // of kind "error" on standard output, with the exit status when the error
    // decides it; logged.
    void error(std::string_view port, std::string_view text, std::optional<int> exitStatus = std::nullopt);
    // A warning line (shown with --quiet too); with --json an object of kind "warning".
    void warning(std::string_view port, std::string_view text);
    // With --json: one object of `kind` on standard output (unless --quiet
    // and not `important`), the port among its first fields.
    void json(JsonKind kind, std::string_view port, const JsonObject& object, bool important = false);
    // -v: bytes a port sent or received at `time` ("sent", "received" or
    // "dropped", the bytes as hex pairs): a line, or an object of kind "frame".
    void frame(std::string_view port, std::string_view time, std::string_view direction,
               std::string_view hex);
    // The log's header comes first, but some of it is known only once the
    // input files have been read: lines logged until then are held back.
    void holdLog();
    // Writes the header lines, then the lines held back.
    void writeLogHeader(const std::vector<std::string>& header);
    // The progress line of one port.
    void progress(std::string_view port, const ProgressState& state);
    // The terminal's width changed: the progress line is drawn again to fit.
    void terminalResized();
    // Removes the bar (before a summary, at the end).
    void endProgress();
    // False once a line could not be written to the log (reported then).
    [[nodiscard]] bool logHealthy() const { return logHealthy_; }

private:
    [[nodiscard]] std::string prefixed(std::string_view port, std::string_view text) const;
    // A line for the log stamped with `time` (now when empty).
    void log(const std::string& text, std::string time = {});
    void writeLog(const std::string& time, const std::string& text);
    void clearBar();
    void drawBar();

    OutputMode mode_;
    std::ostream& out_;
    std::ostream& err_;
    std::mutex mutex_;
    std::map<std::string, ProgressState, std::less<>> bars_;
    int width_ = 0; // the terminal's columns; 0 until the first bar
    bool barShown_ = false;
    bool logHealthy_ = true;
    bool logHeld_ = false;
    std::string heldSince_;                                    // the time the log was held
    std::vector<std::pair<std::string, std::string>> heldLog_; // time and text
};

// A log file that can be opened for appending and is a regular file; the
// error names the cause otherwise.
[[nodiscard]] bool checkLogFile(const std::string& path, std::string& error);

} // namespace torv::cli
