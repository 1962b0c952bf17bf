#include "cli/output.h"

#include "control/torvctl.h"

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

std::string rateText(uint64_t bytes, double seconds)
{
    char text[32];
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

Output::Output(OutputMode mode, std::ostream& out, std::ostream& err)
    : mode_(std::move(mode)), out_(out), err_(err)
{}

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
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        return static_cast<int64_t>(st.st_size);
    }
    return errno == ENOENT ? 0 : -1;
}

} // namespace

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

void Output::log(const std::string& text)
{
    if (mode_.logPath.empty() || !logHealthy_) {
        return;
    }
    // PRRLogWrite drops a text it cannot write: the file's growth tells.
    int64_t before = fileSize(mode_.logPath);
    if (text.size() < kLogChunk) {
        PRRLogWrite(mode_.logPath.c_str(), "%s\n", text.c_str());
    } else {
        for (size_t pos = 0; pos < text.size(); pos += kLogChunk) {
            PRRLogWrite(mode_.logPath.c_str(), "%s", text.substr(pos, kLogChunk).c_str());
        }
        PRRLogWrite(mode_.logPath.c_str(), "\n");
    }
    int64_t after = fileSize(mode_.logPath);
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
    if (mode_.json || (mode_.quiet && !important)) {
        return;
    }
    clearBar();
    out_ << full << '\n' << std::flush;
    drawBar();
}

void Output::error(std::string_view port, std::string_view text)
{
    std::lock_guard lock(mutex_);
    std::string_view body = text.starts_with(kErrorPrefix) ? text.substr(kErrorPrefix.size()) : text;
    log(prefixed(port, body));
    std::string full = std::string(kErrorPrefix) + prefixed(port, body);
    clearBar();
    if (mode_.json) {
        JsonObject object;
        object.add("source", "error").add("error", std::string(body));
        std::string json = object.text();
        if (!port.empty()) {
            json = "{\"port\":" + jsonString(port) + "," + json.substr(1);
        }
        out_ << json << '\n';
    }
    out_ << std::flush;
    err_ << full << '\n' << std::flush;
    drawBar();
}

void Output::json(std::string_view port, const JsonObject& object, bool important)
{
    if (!mode_.json || (mode_.quiet && !important)) {
        return;
    }
    std::lock_guard lock(mutex_);
    std::string body = object.text();
    clearBar();
    if (!port.empty()) {
        out_ << "{\"port\":" << jsonString(port) << (body.size() > 2 ? "," : "") << body.substr(1) << '\n';
    } else {
        out_ << body << '\n';
    }
    out_ << std::flush;
    drawBar();
}

void Output::progress(std::string_view port, int percent, uint64_t bytes, double seconds)
{
    if (!mode_.progressBar || mode_.quiet) {
        return;
    }
    std::lock_guard lock(mutex_);
    BarState& state = bars_[std::string(port)];
    state.percent = percent;
    state.bytes = bytes;
    state.seconds = seconds;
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
        err_ << "\r\033[K" << std::flush;
        barShown_ = false;
    }
}

void Output::drawBar()
{
    if (!mode_.progressBar || mode_.quiet || bars_.empty()) {
        return;
    }
    std::string text = "\r";
    uint64_t bytes = 0;
    double seconds = 0;
    if (bars_.size() == 1) {
        const BarState& state = bars_.begin()->second;
        int filled = state.percent * 30 / 100;
        text += "[" + std::string(static_cast<size_t>(filled), '#') +
                std::string(30 - static_cast<size_t>(filled), '.') + "] " + std::to_string(state.percent) +
                "%";
    } else {
        for (const auto& [port, state] : bars_) {
            text += port + " " + std::to_string(state.percent) + "%  ";
        }
    }
    for (const auto& [port, state] : bars_) {
        bytes += state.bytes;
        seconds = std::max(seconds, state.seconds);
    }
    text += "  " + std::to_string(bytes) + " bytes  " + rateText(bytes, seconds) + "\033[K";
    err_ << text << std::flush;
    barShown_ = true;
}

} // namespace torv::cli
