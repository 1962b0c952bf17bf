// Appends 1,000,000 progress lines to torv's log buffer in blocks of
// 100,000 and prints the time of each block: appending costs the length of
// the line, so every block takes about as long as the first, however long
// the log has grown.
#include "app/controller/log_buffer.h"

#include <chrono>
#include <cstdio>
#include <string>

int main()
{
    using Clock = std::chrono::steady_clock;
    constexpr int kBlocks = 10;
    constexpr int kLinesPerBlock = 100000;
    torv::app::LogBuffer log;
    std::string line = "Flash Programming <50%>...";
    size_t added = 0;
    for (int block = 0; block < kBlocks; ++block) {
        auto start = Clock::now();
        for (int i = 0; i < kLinesPerBlock; ++i) {
            added += log.append(line).size();
        }
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        std::printf("lines %7d..%7d: %8.2f ms (log %zu bytes)\n", block * kLinesPerBlock,
                    (block + 1) * kLinesPerBlock - 1, ms, log.text().size());
    }
    return added == log.text().size() ? 0 : 1;
}
