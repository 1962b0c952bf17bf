// Reads a load file into its file buffer on a thread of its own, part by part,
// and tells how much of the text has arrived, so that the reader thread can
// convert the records that are already there while the rest is still being
// read. On a machine with two processors the read then costs almost no time of
// its own. The buffer's bytes below available() are written once and no more;
// the bytes above it are the fetch thread's until it has read them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <span>
#include <stop_token>
#include <string>
#include <thread>

namespace torv::loadfile {

class TextFetch {
public:
    enum class Outcome {
        Reading, // more is to come
        Whole,   // the buffer holds the whole file
        Failed,  // the file could not be opened, is no regular file, or gave fewer bytes
    };

    struct Progress {
        size_t available = 0; // bytes at the start of the buffer that hold the file's text
        Outcome outcome = Outcome::Reading;
    };

    // Starts reading `path` into all of `buffer`. Throws std::system_error
    // when no thread can be made.
    TextFetch(std::string path, std::span<char> buffer);
    // Asks the thread to stop after the part it is reading, and waits for it.
    ~TextFetch();
    TextFetch(const TextFetch&) = delete;
    TextFetch& operator=(const TextFetch&) = delete;

    [[nodiscard]] Progress progress() const;
    // Waits until more than `available` bytes have arrived or the read has
    // ended, at most `limit`.
    void waitBeyond(size_t available, std::chrono::milliseconds limit) const;

private:
    void run(const std::stop_token& stop);
    [[nodiscard]] bool readAll(int fd, const std::stop_token& stop, size_t& done);
    void publish(size_t available, Outcome outcome);

    const std::string path_;
    const std::span<char> buffer_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    Progress progress_;
    std::jthread thread_; // last: it starts once everything above is made
};

} // namespace torv::loadfile
