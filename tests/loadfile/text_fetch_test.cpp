// The fetch thread that reads a load file into its buffer while the reader
// converts what has arrived: it reads the file whole, only ever announces
// bytes it has read, refuses a file that gives fewer bytes than the buffer
// holds or is no regular file, and once dropped stops on its own, keeping the
// buffer until it has.
#include "load_test_support.h"

#include "control/files/text_fetch.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace loadtest;
using torv::loadfile::TextFetch;
using namespace std::chrono_literals;

namespace {

std::string patternText(size_t size)
{
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        text[i] = static_cast<char>('A' + (i * 7 + i / 4096) % 26);
    }
    return text;
}

// Waits until the read has ended, checking on the way that what is announced
// only grows and has arrived in the buffer.
TextFetch::Progress waitForTheEnd(const TextFetch& fetch, const std::string& expected,
                                  const std::vector<char>& buffer)
{
    TextFetch::Progress progress = fetch.progress();
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (progress.outcome == TextFetch::Outcome::Reading && std::chrono::steady_clock::now() < deadline) {
        const size_t before = progress.available;
        EXPECT_LT(before, buffer.size()); // the last part comes with the outcome
        EXPECT_EQ(std::string(buffer.data(), before), expected.substr(0, before));
        fetch.waitBeyond(before, 100ms);
        progress = fetch.progress();
        EXPECT_GE(progress.available, before);
    }
    return progress;
}

// Files of sizes around the parts the fetch reads in.
TEST(TextFetch, ReadsTheWholeFileInParts)
{
    TempDir dir;
    for (const size_t size : {size_t{1}, size_t{65535}, size_t{65536}, size_t{65537}, size_t{5} << 20}) {
        SCOPED_TRACE(size);
        const std::string text = patternText(size);
        const std::string path = dir.write("text.hex", text);
        auto buffer = std::make_shared<std::vector<char>>(size, '\0');
        TextFetch fetch(path, *buffer, buffer);
        const TextFetch::Progress progress = waitForTheEnd(fetch, text, *buffer);
        EXPECT_EQ(progress.outcome, TextFetch::Outcome::Whole);
        EXPECT_EQ(progress.available, size);
        EXPECT_EQ(std::string(buffer->data(), buffer->size()), text);
    }
}

// A file that became shorter than the buffer, or that is missing, is no
// regular file or cannot be opened, fails; a longer one fills the buffer.
TEST(TextFetch, FailsWhenTheFileCannotGiveTheBufferFull)
{
    TempDir dir;
    const std::string text = patternText(300000);
    const std::string path = dir.write("text.hex", text);
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::string path;
        size_t buffer;
        TextFetch::Outcome outcome;
    };
    const std::vector<Case> cases = {
        {"shorter by one byte", path, text.size() + 1, TextFetch::Outcome::Failed},
        {"longer than the buffer", path, text.size() - 1000, TextFetch::Outcome::Whole},
        {"missing", dir.file("missing.hex"), 10, TextFetch::Outcome::Failed},
        {"a folder", dir.path().string(), 10, TextFetch::Outcome::Failed},
        {"a FIFO", fifo, 10, TextFetch::Outcome::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto buffer = std::make_shared<std::vector<char>>(c.buffer, '\0');
        TextFetch fetch(c.path, *buffer, buffer);
        const TextFetch::Progress progress = waitForTheEnd(fetch, text, *buffer);
        EXPECT_EQ(progress.outcome, c.outcome);
        if (c.outcome == TextFetch::Outcome::Whole) {
            EXPECT_EQ(progress.available, c.buffer);
            EXPECT_EQ(std::string(buffer->data(), buffer->size()), text.substr(0, c.buffer));
        }
    }
}

// Dropped in the middle of a large file, the fetch is not waited for: its
// thread stops on its own and only then lets go of the buffer.
TEST(TextFetch, DroppedInTheMiddleStopsOnItsOwnAndThenLetsGoOfTheBuffer)
{
    TempDir dir;
    const std::string text = patternText(size_t{64} << 20);
    const std::string path = dir.write("big.hex", text);
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        auto buffer = std::make_shared<std::vector<char>>(text.size(), '\0');
        const std::weak_ptr<std::vector<char>> held = buffer;
        size_t seen = 0;
        {
            TextFetch fetch(path, *buffer, buffer);
            fetch.waitBeyond(0, 60s);
            seen = fetch.progress().available;
        }
        EXPECT_GT(seen, 0u);
        buffer.reset(); // the fetch's thread holds it now, until it ends
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (held.lock() != nullptr && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
        EXPECT_EQ(held.lock(), nullptr);
    }
}

} // namespace
