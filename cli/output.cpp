/*
 * Sends every message of a run to its sinks: standard output for the transcript or JSON objects,
 * standard error for errors and the progress bar, and the log file through PRRLogWrite. A single
 * mutex serialises the public calls that print, so lines from ports running in parallel do not
 * interleave. Each printed line first erases the bar and then redraws it, so the bar stays on the
 * last line of the terminal. Log lines can be held back by holdLog until writeLogHeader writes the
 * header, then the held lines in order. A write that does not grow the file by the expected size
 * ends all later logging.
 */
#include "cli/output.h"

#include "control/torvctl.h"
#include "platform/time_stamp.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace torv::cli {

namespace {

// PRRLogWrite keeps at most 255 characters of one text.
constexpr size_t kLogChunk = 255;

} // namespace

Output::Output(OutputMode mode, std::ostream& out, std::ostream& err)
    : mode_(std::move(mode)), out_(out), err_(err)
{}

// For example, port "COM3" with text "done" gives "COM3: done" in a gang run, and just "done"
// otherwise.
std::string Output::prefixed(std::string_view port, std::string_view text) const
{
    if (!mode_.prefixPorts || port.empty()) {
        return std::string(text);
    }
    return std::string(port) + ": " + std::string(text);
}

namespace {

// The size of the log file: 0 when it does not exist yet, -1 when it cannot be examined.
int64_t fileSize(const std::string& path)
{
    // A missing file counts as size 0, so the first write into a new log still passes the growth
    // check.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        return static_cast<int64_t>(st.st_size);
    }
    return errno == ENOENT ? 0 : -1;
}

} // namespace

// Opening with O_CREAT leaves an empty file behind when none existed; 0666 is reduced by the
// process umask.
bool checkLogFile(const std::string& path, std::string& error)
{
    // O_NONBLOCK: a FIFO without a reader is refused instead of waited for.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) {
        error = "cannot open the log file " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    if (!regular) {
        error = "the log file " + path + " is not a regular file";
        return false;
    }
    return true;
}

// Called with mutex_ held by line, error and frame, so heldLog_ needs no lock of its own.
void Output::log(const std::string& line, std::string time)
{
    if (mode_.logPath.empty()) {
        return;
    }
    if (time.empty()) {
        time = platform::isoTimeNow();
    }
    if (logHeld_) {
        heldLog_.emplace_back(std::move(time), line);
        return;
    }
    writeLog(time, line);
}

void Output::holdLog()
{
    std::lock_guard lock(mutex_);
    logHeld_ = true;
    // Records when holding began, so the header lines carry the run's start time rather than the
    // time they are written.
    heldSince_ = platform::isoTimeNow();
}

void Output::writeLogHeader(const std::vector<std::string>& header)
{
    std::lock_guard lock(mutex_);
    // The header carries the time the run started, before the lines held back.
    std::string started = heldSince_.empty() ? platform::isoTimeNow() : heldSince_;
    // Clearing the flag first lets new log lines go straight to the file once this call releases
    // the lock.
    logHeld_ = false;
    heldSince_.clear();
    for (const std::string& text : header) {
        writeLog(started, text);
    }
    for (const auto& [time, text] : heldLog_) {
        writeLog(time, text);
    }
    heldLog_.clear();
}

// One line of the log file: its time, a blank, the text.
void Output::writeLog(const std::string& time, const std::string& line)
{
    if (mode_.logPath.empty() || !logHealthy_) {
        return;
    }
    std::string text = time + " " + line;
    // PRRLogWrite drops a text it cannot write: the file's growth tells.
    int64_t before = fileSize(mode_.logPath);
    // Texts under 255 bytes go in one call together with their newline; longer ones go in 255-byte
    // chunks, for example 600 bytes as 255, 255 and 90, then the newline.
    if (text.size() < kLogChunk) {
        PRRLogWrite(mode_.logPath.c_str(), "%s\n", text.c_str());
    } else {
        for (size_t pos = 0; pos < text.size(); pos += kLogChunk) {
            PRRLogWrite(mode_.logPath.c_str(), "%s", text.substr(pos, kLogChunk).c_str());
        }
        PRRLogWrite(mode_.logPath.c_str(), "\n");
    }
    int64_t after = fileSize(mode_.logPath);
    // The file must grow by at least the text plus its newline. A stat failure before the write
    // also counts as a failure, and logging then stops for the rest of the run.
    if (before < 0 || after - before < static_cast<int64_t>(text.size() + 1)) {
        logHealthy_ = false;
        clearBar();
        err_ << kErrorPrefix << "writing the log file " << mode_.logPath
             << " failed (a full disk or a file that was removed?): the log is incomplete from here on\n"
             << std::flush;
    }
}

void Output::line(std::string_view port, std::string_view text, bool important)
{
    std::lock_guard lock(mutex_);
    std::string full = prefixed(port, text);
    log(full);
    // The line is logged before this check, so --json and --quiet never remove it from the log.
    if (mode_.json || (mode_.quiet && !important)) {
        return;
    }
    clearBar();
    out_ << full << '\n' << std::flush;
    drawBar();
}

void Output::error(std::string_view port, std::string_view text, std::optional<int> exitStatus)
{
    std::lock_guard lock(mutex_);
    // A leading "torv-cli: " is removed and then added again once, so it never appears twice; the
    // log and the JSON object get the text without it.
    std::string_view body = text.starts_with(kErrorPrefix) ? text.substr(kErrorPrefix.size()) : text;
    log(prefixed(port, body));
    std::string full = std::string(kErrorPrefix) + prefixed(port, body);
    clearBar();
    // With --json the error appears twice: as an object on standard output and as a plain line on
    // standard error.
    if (mode_.json) {
        JsonObject object;
        object.add("source", "error").add("error", std::string(body));
        if (exitStatus) {
            object.add("exitStatus", *exitStatus);
        }
        out_ << jsonLine(JsonKind::Error, port, object) << '\n';
    }
    out_ << std::flush;
    err_ << full << '\n' << std::flush;
    drawBar();
}

void Output::warning(std::string_view port, std::string_view text)
{
    // Passed as important, so the line is shown even with --quiet; with --json, line() prints
    // nothing and the object below is the only output.
    line(port, text, true);
    JsonObject object;
    object.add("warning", text);
    json(JsonKind::Warning, port, object, true);
}

void Output::json(JsonKind kind, std::string_view port, const JsonObject& object, bool important)
{
    // The mode is tested before locking, because mode_ does not change after construction.
    if (!mode_.json || (mode_.quiet && !important)) {
        return;
    }
    std::lock_guard lock(mutex_);
    clearBar();
    out_ << jsonLine(kind, port, object) << '\n' << std::flush;
    drawBar();
}

void Output::frame(std::string_view port, std::string_view time, std::string_view direction,
                   std::string_view hex)
{
    std::lock_guard lock(mutex_);
    std::string text = std::string(direction) + " " + std::string(hex);
    // The log uses the frame's own time, not the time it is printed.
    log(prefixed(port, text), std::string(time));
    if (mode_.quiet) {
        return;
    }
    clearBar();
    if (mode_.json) {
        JsonObject object;
        object.add("direction", direction).add("data", hex);
        out_ << jsonLine(JsonKind::Frame, port, object, time) << '\n';
    } else {
        out_ << prefixed(port, std::string(time) + " " + text) << '\n';
    }
    out_ << std::flush;
    drawBar();
}

void Output::progress(std::string_view port, const ProgressState& state)
{
    if (!mode_.progressBar || mode_.quiet || mode_.json) {
        return;
    }
    std::lock_guard lock(mutex_);
    // Each port has its own entry, keyed by port name, and progressLine draws all of them
    // together.
    bars_[std::string(port)] = state;
    drawBar();
}

void Output::terminalResized()
{
    std::lock_guard lock(mutex_);
    // A width of 0 makes drawBar ask the terminal again.
    width_ = 0; // asked again when the line is drawn
    clearBar();
    drawBar();
}

void Output::endProgress()
{
    std::lock_guard lock(mutex_);
    clearBar();
    bars_.clear();
}

void Output::clearBar()
{
    if (barShown_) {
        // A carriage return followed by the erase-to-end-of-line escape removes the bar, so the
        // next text starts in column 0.
        err_ << "\r\033[K" << std::flush;
        barShown_ = false;
    }
}

void Output::drawBar()
{
    if (!mode_.progressBar || mode_.quiet || mode_.json || bars_.empty()) {
        return;
    }
    // The width is asked for only once, and again after a resize, not on every draw.
    if (width_ == 0) {
        width_ = terminalWidth(mode_.terminalFd);
    }
    err_ << "\r" << progressLine(bars_, width_) << "\033[K" << std::flush;
    barShown_ = true;
}

} // namespace torv::cli
