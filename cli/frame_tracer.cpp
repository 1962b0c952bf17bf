/*
 * Carries the library's frame trace to Output. start makes a Unix socket pair, runs readLines on a
 * thread over one end and publishes the other end's descriptor in TORV_TRACE_FD. readLines gathers
 * the bytes into whole lines and hands each one to showLine, which splits the tab-separated fields
 * and passes them to Output::frame. stop must come after every context has been closed: it closes
 * the library's end, joins the reader once its read returns end of file or an error, and then
 * closes the reader's end. The destructor calls stop.
 */
#include "cli/frame_tracer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

namespace torv::cli {

namespace {

// "time\tlabel\tdirection\thex" into its four fields; false for another shape.
bool splitTraceLine(const std::string& line, std::vector<std::string>& fields)
{
    fields.clear();
    size_t start = 0;
    // Only three tabs are split off, for time, label and direction; the rest of the line, tabs
    // included, becomes the hex field. For example "1.5\tCOM1\ttx\t01 02" gives {"1.5", "COM1",
    // "tx", "01 02"}.
    for (int i = 0; i < 3; ++i) {
        size_t tab = line.find('\t', start);
        if (tab == std::string::npos) {
            return false;
        }
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    fields.push_back(line.substr(start));
    return true;
}

} // namespace

FrameTracer::~FrameTracer()
{
    stop();
}

bool FrameTracer::start(std::string& error)
{
    int ends[2] = {-1, -1};
    // SOCK_CLOEXEC keeps both ends out of any program this process executes.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        error = std::string("cannot trace the frames: ") + std::strerror(errno);
        return false;
    }
    readEnd_ = ends[0];
    libraryEnd_ = ends[1];
    try {
        reader_ = std::thread([this] { readLines(); });
    } catch (const std::system_error& e) {
        error = std::string("cannot trace the frames: ") + e.what();
        // stop closes both descriptors; no thread was made, so none is joined.
        stop();
        return false;
    }
    // The variable is set only once the reader runs, so any context opened later writes to a live
    // reader. The third argument replaces an earlier value.
    setenv("TORV_TRACE_FD", std::to_string(libraryEnd_).c_str(), 1);
    return true;
}

void FrameTracer::stop()
{
    // This end must be closed before the join: the reader sees end of file only when no copy of it
    // is left open, so joining first would wait forever.
    if (libraryEnd_ >= 0) {
        unsetenv("TORV_TRACE_FD");
        ::close(libraryEnd_); // the contexts' duplicates are closed with them
        libraryEnd_ = -1;
    }
    if (reader_.joinable()) {
        reader_.join();
    }
    // The read end is closed only after the join, because the reader uses it until then.
    if (readEnd_ >= 0) {
        ::close(readEnd_);
        readEnd_ = -1;
    }
}

void FrameTracer::readLines()
{
    std::string pending;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(readEnd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break; // every writer has closed its end
        }
        // A read can end in the middle of a line. The partial tail waits in pending for its
        // newline, and a tail still without one at end of file is dropped.
        pending.append(buffer, static_cast<size_t>(n));
        size_t newline = 0;
        while ((newline = pending.find('\n')) != std::string::npos) {
            showLine(pending.substr(0, newline));
            pending.erase(0, newline + 1);
        }
    }
}

void FrameTracer::showLine(const std::string& line)
{
    std::vector<std::string> fields;
    if (splitTraceLine(line, fields)) {
        // Output::frame takes the label first and then the time, unlike the line's order. Lines of
        // another shape are skipped without notice.
        output_.frame(fields[1], fields[0], fields[2], fields[3]);
    }
}

} // namespace torv::cli
