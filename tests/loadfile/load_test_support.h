// Helpers for the load-file tests: temporary files, record writers that
// compute the record checksums, and a notify target that collects the
// progress records the way the application does (one PRRHexGetProg per
// notice, on the test's own thread).
#pragma once

#include "control/torvctl.h"
#include "tests/support/temp_dir.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace loadtest {

// Temporary folders come from the shared test fixtures.
using TempDir = torv::test::TempDir;

// One Intel HEX record, checksum included, without a line end.
std::string intelRecord(uint8_t type, uint16_t offset, const std::vector<uint8_t>& data);
// A data record (type 0).
std::string intelData(uint16_t offset, const std::vector<uint8_t>& data);
// An extended linear (type 4) or segment (type 2) address record.
std::string intelLinear(uint16_t upper);
std::string intelSegment(uint16_t segment);
inline const char* intelEnd()
{
    return ":00000001FF";
}

// One S-record of type `type` ('0' to '9') with an address of 2, 3 or 4
// bytes by type, checksum included, without a line end.
std::string sRecord(char type, uint32_t address, const std::vector<uint8_t>& data);

// `count` bytes of a simple pattern starting at `first`.
std::vector<uint8_t> pattern(size_t count, uint8_t first = 0);

// The bytes of a load file that loads `data` at `address` with an ELA record
// before every 64 KiB page and records of `perRecord` bytes.
std::string intelFile(uint32_t address, const std::vector<uint8_t>& data, size_t perRecord = 16);

// Collects the records of one load image. The reader thread only signals;
// fetchUntilDone() fetches on the calling thread.
class Collector {
public:
    Collector();
    PRRNotifyTarget* target() { return &notice_.base; }

    // Runs on the reader thread inside post(), after the notice is counted.
    std::function<void(int notice)> onNotice;

    // Fetches one record per notice until a phase-5 record arrives; false
    // when none came within the limit.
    bool fetchUntilDone(LoadImage* image, std::chrono::milliseconds limit = std::chrono::seconds(60));
    // Waits until at least `count` notices have arrived.
    bool waitNotices(int count, std::chrono::milliseconds limit = std::chrono::seconds(60));

    int notices() const;
    std::vector<uint32_t> messages() const;
    const std::vector<LoadProgressRecord>& records() const { return records_; }

private:
    struct Notice {
        PRRNotifyTarget base;
        Collector* owner;
    };
    static void post(PRRNotifyTarget* self, uint32_t message, uintptr_t wParam, intptr_t lParam);

    Notice notice_;
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    int notices_ = 0;
    std::vector<uint32_t> messages_;
    std::vector<LoadProgressRecord> records_;
};

// Status read the way the front ends read it: atomically.
int32_t statusOf(LoadImage* image);
// Polls the status until it leaves "reading" (for handles without a target).
bool waitStatus(LoadImage* image, std::chrono::milliseconds limit = std::chrono::seconds(60));

// The result of loading one text through the public exports.
struct Loaded {
    bool opened = false;
    int32_t status = -1;
    int32_t code = -1;
    uint32_t rangeStart = 0, rangeEnd = 0, imageStart = 0, imageLength = 0;
    uint16_t checksum = 0;
    std::vector<uint8_t> image; // the whole 2 MiB image when complete
    std::string lastText;       // the text of the last record
    uint32_t failLine = 0;      // what the handle keeps about a failure
    std::string failText;
};

// Opens `content` written to a temporary file, waits for the end and copies
// what a caller sees; the handle is closed again.
Loaded loadText(const std::string& content);

} // namespace loadtest
