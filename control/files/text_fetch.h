// Reads a load file into its file buffer on a thread of its own, part by part,
// and tells how much of the text has arrived, so that the reader thread can
// convert the records that are already there while the rest is still being
// read. On a machine with two processors the read then costs almost no time of
// its own. The buffer's bytes below available() are written once and no more;
// the bytes above it are the fetch thread's until it has read them.
//
// The thread is never waited for: a read that hangs (a file system that does
// not answer) must not hold the reader or PRRHexClose. Dropping the fetch asks
// the thread to stop after the part it is reading; until it has, it keeps the
// buffer's owner (and so the buffer) alive.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <span>
#include <string>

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

    // Starts reading `path` into all of `buffer`, whose memory `owner` keeps.
    // Throws std::system_error when no thread can be made.
    TextFetch(std::string path, std::span<char> buffer, std::shared_ptr<const void> owner);
    // Asks the thread to stop after the part it is reading; does not wait.
    ~TextFetch();
    TextFetch(const TextFetch&) = delete;
    TextFetch& operator=(const TextFetch&) = delete;

    [[nodiscard]] Progress progress() const;
    // Waits until more than `available` bytes have arrived or the read has
    // ended, at most `limit`.
    void waitBeyond(size_t available, std::chrono::milliseconds limit) const;

private:
    struct Shared; // what the thread and this object share
    std::shared_ptr<Shared> shared_;
};

} // namespace torv::loadfile
