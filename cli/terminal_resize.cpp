/*
 * Turns SIGWINCH into calls of a callback on an ordinary thread. The handler writes one byte to a
 * pipe. watch, run on the thread the constructor starts, calls onResize_ for each byte until it
 * reads the stop byte that the destructor writes. gResizeFd gives the write end to the handler; it
 * is set only after the thread exists and is cleared before shutdown.
 */
#include "cli/terminal_resize.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <system_error>
#include <utility>

namespace torv::cli {

namespace {

// The pipe's write end for the handler; -1 while nothing is watched.
std::atomic<int> gResizeFd{-1};
static_assert(std::atomic<int>::is_always_lock_free, "read in a signal handler");

constexpr char kResized = 'r';
constexpr char kStop = 's';

void onWindowChange(int /*signal*/)
{
    // errno is restored so that the handler's write cannot change it for the code that was
    // interrupted.
    int saved = errno;
    int fd = gResizeFd.load();
    if (fd >= 0) {
        [[maybe_unused]] ssize_t n = ::write(fd, &kResized, 1);
    }
    errno = saved;
}

} // namespace

TerminalResize::TerminalResize(std::function<void()> onResize) : onResize_(std::move(onResize))
{
    // When the pipe fails, both ends stay -1: no thread is started, no handler is installed and
    // the destructor closes nothing.
    if (::pipe2(pipe_, O_CLOEXEC) != 0) {
        return;
    }
    // A full pipe already holds a redraw: the handler never blocks.
    ::fcntl(pipe_[1], F_SETFL, O_NONBLOCK);
    try {
        // When the thread cannot start, no handler is installed and the destructor only closes the
        // pipe.
        thread_ = std::thread([this] { watch(); });
    } catch (const std::system_error&) {
        return;
    }
    gResizeFd.store(pipe_[1]);
    struct sigaction action = {};
    action.sa_handler = onWindowChange;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGWINCH, &action, nullptr);
}

TerminalResize::~TerminalResize()
{
    // The handler is removed and the fd cleared first, so no resize byte can be written while the
    // stop is sent.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(SIGWINCH, &action, nullptr);
    gResizeFd.store(-1);
    if (thread_.joinable()) {
        // Blocking for this one byte: the thread must see the stop.
        ::fcntl(pipe_[1], F_SETFL, 0);
        [[maybe_unused]] ssize_t n = ::write(pipe_[1], &kStop, 1);
        thread_.join();
    }
    for (int fd : pipe_) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

void TerminalResize::watch()
{
    for (;;) {
        char byte = 0;
        ssize_t n = ::read(pipe_[0], &byte, 1);
        // A read interrupted by a signal is retried; end of file or any other error ends the
        // thread.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0 || byte == kStop) {
            return;
        }
        onResize_();
    }
}

} // namespace torv::cli
