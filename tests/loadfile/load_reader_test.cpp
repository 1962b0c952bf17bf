// The reader thread and its handle: the stage records, the file time, the
// ring, notices, close at any moment, and the internal range and image access.
#include "load_test_support.h"

#include "control/files/load_handle.h"
#include "control/files/load_image_access.h"
#include "platform/process_locks.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>

using namespace loadtest;
using namespace std::chrono_literals;

namespace {

// A minimal good Intel HEX file: 16 pattern bytes at 0x0100, which load into the range 0x100 to
// 0x10F.
const std::string kSmallFile = intelHex(0x0100, patternBytes(16));

// Reads writeIndex while holding loadImageLock, because the reader thread moves the index on while
// the test polls it.
uint32_t writeIndexOf(LoadImage* image)
{
    std::lock_guard lock(torv::platform::loadImageLock());
    return image->writeIndex;
}

// Sets TZ for one test and puts the old value back.
class TimeZone {
public:
    // Remembers a TZ that was set before replacing it. tzset makes the C library's local time
    // conversions use the new zone at once.
    explicit TimeZone(const char* zone)
    {
        if (const char* old = std::getenv("TZ")) {
            old_ = old;
        }
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TimeZone()
    {
        // An empty old_ stands for "TZ was not set", so TZ is removed again rather than set to an
        // empty string.
        if (old_.empty()) {
            ::unsetenv("TZ");
        } else {
            ::setenv("TZ", old_.c_str(), 1);
        }
        ::tzset();
    }

private:
    std::string old_;
};

// Sets both the access and the modification time to `when`, in whole seconds.
void setModified(const std::string& file, time_t when)
{
    const timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// The local date and time that the file time 1614834367 must show in `zone`, which is written in
// POSIX TZ form.
struct FileTimeCase {
    const char* zone;
    int year, month, day, hour, minute, second;
};

void PrintTo(const FileTimeCase& c, std::ostream* out)
{
    *out << c.zone;
}

class StageRecords : public testing::TestWithParam<FileTimeCase> {};

// The message number 777 given to open must come back with every notice.
TEST_P(StageRecords, SuccessfulReadReportsEveryStageWithLocalFileTime)
{
    const FileTimeCase& c = GetParam();
    TimeZone zone(c.zone);
    TempDir dir;
    const std::string file = dir.write("prog.hex", kSmallFile);
    setModified(file, 1614834367); // 2021-03-04 05:06:07 UTC

    Collector collector;
    LoadImage* image = PRRHexOpen(file.c_str(), collector.target(), 777, nullptr);
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(collector.fetchUntilDone(image));

    struct Expected {
        int phase, percent;
        const char* text;
    };
    // A good read gives exactly five records, phases 1 to 5. The percent rises to 100 on a scale
    // of 100, and each record has code 0.
    const Expected expected[] = {{1, 80, "buffering...OK"},
                                 {2, 83, "address scan..."},
                                 {3, 86, "make temporary..."},
                                 {4, 90, "make binary..."},
                                 {5, 100, "Success read HEX file."}};
    const auto& records = collector.records();
    ASSERT_EQ(records.size(), std::size(expected));
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i].phase, expected[i].phase);
        EXPECT_EQ(records[i].percent, expected[i].percent);
        EXPECT_STREQ(records[i].text, expected[i].text);
        EXPECT_EQ(records[i].code, 0);
        EXPECT_EQ(records[i].scale, 100);
    }
    EXPECT_EQ(collector.messages(), std::vector<uint32_t>(5, 777u));
    EXPECT_EQ(statusOf(image), PRR_LOAD_COMPLETE);
    EXPECT_EQ(image->failLine, 0u); // nothing to blame
    EXPECT_STREQ(image->failText, "");

    // Every slot carries the file time, written ones and untouched ones.
    std::vector<LoadProgressRecord> slots = records;
    // Slot 5, the first after the five records, and the last slot of the ring were not written by
    // this read.
    slots.push_back(image->progress[5]);
    slots.push_back(image->progress[PRR_RING_SIZE - 1]);
    for (const LoadProgressRecord& r : slots) {
        EXPECT_EQ(r.fileYear, c.year);
        EXPECT_EQ(r.fileMonth, c.month);
        EXPECT_EQ(r.fileDay, c.day);
        EXPECT_EQ(r.fileHour, c.hour);
        EXPECT_EQ(r.fileMinute, c.minute);
        EXPECT_EQ(r.fileSecond, c.second);
    }
    PRRHexClose(image);
}

// One instant in four zones. 05:06:07 UTC is 14:06:07 at JST-9, which is 9 hours east, 00:06:07 at
// EST5, and 19:06:07 on the day before at HST10.
INSTANTIATE_TEST_SUITE_P(LoadReader, StageRecords,
                         testing::Values(FileTimeCase{"UTC0", 2021, 3, 4, 5, 6, 7},
                                         FileTimeCase{"JST-9", 2021, 3, 4, 14, 6, 7},
                                         FileTimeCase{"EST5", 2021, 3, 4, 0, 6, 7},
                                         FileTimeCase{"HST10", 2021, 3, 3, 19, 6, 7}));

// Large files are converted while they are still being read; the stages are
// reported in the same order all the same, a damaged record found early is
// reported only after the buffered stages, and the image is the file's.
TEST(LoadReader, LargeFilesReportTheStagesInOrderWhileConvertedAsRead)
{
    TempDir dir;
    // 0x180000 pattern bytes at 0x20000 fill the image up to 0x19FFFF.
    const std::vector<uint8_t> data = patternBytes(0x180000, 9);
    const std::string good = intelHex(0x20000, data);
    std::string early = good;
    // find(':', 5000) lands on the start of a record just past the first 5000 characters. The +12
    // skips the 9 characters of ":LLAAAATT" and lands on the fourth data digit, so only the data
    // field goes bad.
    early.replace(early.find(':', 5000) + 12, 1, "Z"); // a data digit of an early record
    std::string late = good;
    // Makes the same change in a record about 500 characters before the end of the text, so the
    // fault lies near the end of the file.
    late.replace(late.rfind(':', late.size() - 500) + 12, 1, "Z");
    struct Case {
        const char* name;
        const std::string& text;
        int code;
    };
    for (const Case& c : {Case{"good", good, PRR_OK}, Case{"damaged early", early, PRR_ERR_PARAMETER},
                          Case{"damaged late", late, PRR_ERR_PARAMETER}}) {
        SCOPED_TRACE(c.name);
        // Each file is loaded three times, since the thread timing between reading and converting
        // can differ from one run to the next.
        for (int round = 0; round < 3; ++round) {
            const std::string file = dir.write("large.hex", c.text);
            Collector collector;
            LoadImage* image = PRRHexOpen(file.c_str(), collector.target(), PRR_NOTIFY_LOAD, nullptr);
            ASSERT_NE(image, nullptr);
            ASSERT_TRUE(collector.fetchUntilDone(image));
            const auto& records = collector.records();
            const std::vector<int> phases =
                c.code == PRR_OK ? std::vector<int>{1, 2, 3, 4, 5} : std::vector<int>{1, 2, 3, 5};
            ASSERT_EQ(records.size(), phases.size());
            for (size_t i = 0; i < phases.size(); ++i) {
                EXPECT_EQ(records[i].phase, phases[i]);
            }
            EXPECT_EQ(records.back().code, c.code);
            if (c.code == PRR_OK) {
                ASSERT_EQ(statusOf(image), PRR_LOAD_COMPLETE);
                EXPECT_EQ(image->rangeStart, 0x20000u);
                EXPECT_EQ(image->rangeEnd, 0x20000u + data.size() - 1);
                EXPECT_EQ(std::memcmp(image->imageData + 0x20000, data.data(), data.size()), 0);
            } else {
                EXPECT_EQ(statusOf(image), PRR_LOAD_FAILED);
                EXPECT_NE(std::string(image->failText).find("'Z' in the data is not a hex digit"),
                          std::string::npos)
                    << image->failText;
                // failLine counts lines from 1: it is the number of newlines before the 'Z', plus
                // one.
                const size_t at = c.text.find('Z');
                const auto line = static_cast<uint32_t>(
                    1 + std::count(c.text.begin(), c.text.begin() + static_cast<long>(at), '\n'));
                EXPECT_EQ(image->failLine, line);
            }
            PRRHexClose(image);
        }
    }
}

TEST(LoadReader, DamagedFileEndsWithTheFailureRecord)
{
    TempDir dir;
    const std::string file =
        dir.write("bad.hex", intelData(0x0100, patternBytes(16)) + "\n"); // no end record
    Collector collector;
    LoadImage* image = PRRHexOpen(file.c_str(), collector.target(), PRR_NOTIFY_LOAD, nullptr);
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(collector.fetchUntilDone(image));

    const auto& records = collector.records();
    // Phases 1 to 3 come first, then the failure record takes the place of phases 4 and 5.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[2].phase, 3);
    const LoadProgressRecord& last = records.back();
    EXPECT_EQ(last.phase, 5);
    EXPECT_EQ(last.code, PRR_ERR_PARAMETER);
    EXPECT_EQ(last.percent, 0);
    EXPECT_EQ(last.scale, 0);
    EXPECT_STREQ(last.text, "Error read HEX file.");
    EXPECT_EQ(statusOf(image), PRR_LOAD_FAILED);
    EXPECT_EQ(image->failLine, 2u);
    EXPECT_STREQ(image->failText, "line 2: the file ends without an end record");
    PRRHexClose(image);
}

// The reader reads the file again on its own thread; a file cut short in the
// meantime gives code 2. Cutting races the reader, so a few tries are allowed;
// a try that the reader wins must then be a complete, correct read.
TEST(LoadReader, FileCutShortBeforeTheReaderReadsItGivesCode2)
{
    // 1 MiB of data makes a file large enough that the truncation can come before the reader has
    // read it.
    TempDir dir;
    const std::vector<uint8_t> data = patternBytes(0x100000);
    const std::string text = intelHex(0, data);
    bool sawCode2 = false;
    for (int attempt = 0; attempt < 20 && !sawCode2; ++attempt) {
        const std::string file = dir.write("cut.hex", text);
        Collector collector;
        LoadImage* image = PRRHexOpen(file.c_str(), collector.target(), PRR_NOTIFY_LOAD, nullptr);
        ASSERT_NE(image, nullptr);
        // Truncates the file right after open returns, racing the reader thread that reads it
        // again.
        ASSERT_EQ(::truncate(file.c_str(), 0), 0);
        ASSERT_TRUE(collector.fetchUntilDone(image));
        const LoadProgressRecord& last = collector.records().back();
        // Code 2 (PRR_ERR_FILE_TYPE) is the outcome where the truncation came first. Any other
        // outcome must be a whole, good read.
        if (last.code == PRR_ERR_FILE_TYPE) {
            sawCode2 = true;
            EXPECT_EQ(collector.records().size(), 1u); // nothing was buffered
            EXPECT_STREQ(last.text, "Error read HEX file.");
            EXPECT_EQ(last.scale, 0);
            EXPECT_EQ(statusOf(image), PRR_LOAD_FAILED);
            EXPECT_EQ(image->failLine, 0u); // no record is to blame
            EXPECT_STREQ(image->failText, "the file could not be read whole");
        } else {
            EXPECT_EQ(last.code, 0);
            EXPECT_EQ(statusOf(image), PRR_LOAD_COMPLETE);
            EXPECT_EQ(image->rangeEnd, data.size() - 1);
        }
        PRRHexClose(image);
    }
    EXPECT_TRUE(sawCode2);
}

// Each PRRHexGetProg call hands out the next slot, with call n giving slot n - 1. After slot 999,
// the next call starts again at slot 0.
TEST(LoadReader, RingWrapsAfterSlot999)
{
    TempDir dir;
    Collector collector;
    LoadImage* image = PRRHexOpen(dir.write("a.hex", kSmallFile).c_str(), collector.target(), 1, nullptr);
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(collector.fetchUntilDone(image)); // calls 1 to 5
    // The reader moves writeIndex on just after its notice.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    // Polls against a 30 s deadline, so a reader that never gets there fails the check instead of
    // hanging the test.
    while (writeIndexOf(image) != 5u && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(writeIndexOf(image), 5u);
    // Calls 6 up to PRR_RING_SIZE - 1 return slots the reader never wrote, and the pointers still
    // follow ring order.
    for (int call = 6; call < PRR_RING_SIZE; ++call) {
        ASSERT_EQ(PRRHexGetProg(image), &image->progress[call - 1]) << "call " << call;
    }
    EXPECT_EQ(PRRHexGetProg(image), &image->progress[999]); // call 1000
    LoadProgressRecord* wrapped = PRRHexGetProg(image);     // call 1001
    // The wrapped slot is the one the first stage record went to, and it still holds that record.
    EXPECT_EQ(wrapped, &image->progress[0]);
    EXPECT_STREQ(wrapped->text, "buffering...OK");
    // The reader wrote only slots 0 to 4, so slot 500 keeps its empty text.
    EXPECT_EQ(image->progress[500].text[0], '\0'); // never written
    PRRHexClose(image);
}

// With a null target the load still completes, but nothing goes to the ring: writeIndex stays 0,
// and the first slot handed out is empty.
TEST(LoadReader, WithoutTargetNothingIsWrittenToTheRing)
{
    TempDir dir;
    LoadImage* image = PRRHexOpen(dir.write("a.hex", kSmallFile).c_str(), nullptr, PRR_NOTIFY_LOAD, nullptr);
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(waitStatus(image));
    EXPECT_EQ(statusOf(image), PRR_LOAD_COMPLETE);
    EXPECT_EQ(image->rangeStart, 0x100u);
    EXPECT_EQ(image->rangeEnd, 0x10Fu);
    EXPECT_EQ(writeIndexOf(image), 0u);
    LoadProgressRecord* first = PRRHexGetProg(image);
    ASSERT_EQ(first, &image->progress[0]);
    EXPECT_EQ(first->phase, 0);
    EXPECT_EQ(first->text[0], '\0');
    PRRHexClose(image);
}

// The failure detail is appended after the fields front ends already read in
// place, which keep their offsets.
static_assert(offsetof(LoadImage, failLine) >= offsetof(LoadImage, rangeEnd) + sizeof(uint32_t));
static_assert(offsetof(LoadImage, failText) > offsetof(LoadImage, failLine));

// The second path given to open is kept as given. fileBuffer holds the file's raw text of fileSize
// bytes, and imageData is the same pointer that hexGetImage hands out.
TEST(LoadReader, HandleFieldsHoldPathsSizeAndBuffers)
{
    TempDir dir;
    const std::string file = dir.write("fields.hex", kSmallFile);
    Collector collector;
    LoadImage* image = PRRHexOpen(file.c_str(), collector.target(), PRR_NOTIFY_LOAD, "second/path.mot");
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(collector.fetchUntilDone(image));
    EXPECT_STREQ(image->path, file.c_str());
    EXPECT_STREQ(image->secondPath, "second/path.mot");
    EXPECT_EQ(image->fileSize, kSmallFile.size());
    ASSERT_NE(image->fileBuffer, nullptr);
    EXPECT_EQ(std::string(image->fileBuffer, image->fileSize), kSmallFile);
    EXPECT_EQ(image->imageData, torv::hexGetImage(image));
    EXPECT_EQ(image->notifyWindow, collector.target());
    EXPECT_EQ(image->notifyMessage, PRR_NOTIFY_LOAD);
    PRRHexClose(image);
}

TEST(LoadReader, PathLongerThanTheFieldStillOpensAndIsCutInTheField)
{
    TempDir dir;
    // A 200-character folder plus a 104-character name gives a path over 255 characters. Open
    // still reads the file, while `path` keeps only the first 255 characters.
    const std::string folder = dir.file(std::string(200, 'd'));
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string name = std::string(100, 'f') + ".hex";
    const std::string file = dir.write(std::string(200, 'd') + "/" + name, kSmallFile);
    ASSERT_GT(file.size(), 255u);

    LoadImage* image = PRRHexOpen(file.c_str(), nullptr, PRR_NOTIFY_LOAD, nullptr);
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(waitStatus(image));
    EXPECT_EQ(statusOf(image), PRR_LOAD_COMPLETE);
    EXPECT_EQ(std::string(image->path), file.substr(0, 255));
    PRRHexClose(image);
}

// Null handles are refused by every call: there is no progress record, hexGetRange returns 1,
// there is no image, and close does nothing.
TEST(LoadReader, NullAndClosedHandlesAreRefusedSafely)
{
    // The sentinel values show that a refused hexGetRange leaves both outputs unchanged.
    uint32_t start = 0xAAAA, length = 0xBBBB;
    EXPECT_EQ(PRRHexGetProg(nullptr), nullptr);
    PRRHexClose(nullptr);
    EXPECT_EQ(torv::hexGetRange(nullptr, start, length), 1);
    EXPECT_EQ(torv::hexGetImage(nullptr), nullptr);

    TempDir dir;
    LoadImage* image = PRRHexOpen(dir.write("a.hex", kSmallFile).c_str(), nullptr, PRR_NOTIFY_LOAD, nullptr);
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(waitStatus(image));
    ASSERT_EQ(torv::hexGetRange(image, start, length), 0);
    PRRHexClose(image);
    // The pointer is only compared with the live handles, never followed.
    start = 0xAAAA, length = 0xBBBB;
    EXPECT_EQ(torv::hexGetRange(image, start, length), 1);
    EXPECT_EQ(start, 0xAAAAu);
    EXPECT_EQ(length, 0xBBBBu);
    EXPECT_EQ(torv::hexGetImage(image), nullptr);
    EXPECT_EQ(PRRHexGetProg(image), nullptr);
    PRRHexClose(image); // a second close is ignored

    // A zeroed LoadImage that open never returned is refused just like a closed one.
    LoadImage stranger{};
    EXPECT_EQ(torv::hexGetRange(&stranger, start, length), 1);
    EXPECT_EQ(torv::hexGetImage(&stranger), nullptr);
}

// hexGetRange reports imageStart and imageLength: 0x1FFFF8 rounds down to 0x1FFFF0, and the length
// is 0x100.
TEST(LoadImageAccess, CompleteImageGivesRangeAndBytesUpToImageLength)
{
    TempDir dir;
    // Data up to the last address: imageStart + imageLength reaches 0xF0 bytes past it.
    const std::string text =
        intelLinear(0x001F) + "\n" + intelData(0xFFF8, patternBytes(8, 0x31)) + "\n" + intelEnd() + "\n";
    LoadImage* image = PRRHexOpen(dir.write("top.hex", text).c_str(), nullptr, PRR_NOTIFY_LOAD, nullptr);
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(waitStatus(image));
    uint32_t start = 0, length = 0;
    ASSERT_EQ(torv::hexGetRange(image, start, length), 0);
    EXPECT_EQ(start, 0x1FFFF0u);
    EXPECT_EQ(length, 0x100u);
    const uint8_t* bytes = torv::hexGetImage(image);
    ASSERT_NE(bytes, nullptr);
    const auto data = patternBytes(8, 0x31);
    // Addresses 0x1FFFF0 to 0x1FFFF7, and those from 0x200000 on, hold no data and must read 0xFF.
    for (uint32_t a = start; a < start + length; ++a) {
        const uint8_t want = a >= 0x1FFFF8 && a <= 0x1FFFFF ? data[a - 0x1FFFF8] : 0xFF;
        ASSERT_EQ(bytes[a], want) << std::hex << a;
    }
    PRRHexClose(image);
}

// A file holding only an end record fails to load. A failed image makes hexGetRange return 1 with
// its outputs unchanged, and gives no image.
TEST(LoadImageAccess, FailedImageIsRefused)
{
    TempDir dir;
    LoadImage* image =
        PRRHexOpen(dir.write("bad.hex", ":00000001FF\n").c_str(), nullptr, PRR_NOTIFY_LOAD, nullptr);
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(waitStatus(image));
    ASSERT_EQ(statusOf(image), PRR_LOAD_FAILED);
    uint32_t start = 7, length = 9;
    EXPECT_EQ(torv::hexGetRange(image, start, length), 1);
    EXPECT_EQ(start, 7u);
    EXPECT_EQ(length, 9u);
    EXPECT_EQ(torv::hexGetImage(image), nullptr);
    PRRHexClose(image);
}

TEST(LoadImageAccess, ImageBeingReadIsRefused)
{
    TempDir dir;
    Collector collector;
    std::atomic<int> rangeResult{-1};
    std::atomic<bool> imageWasNull{false};
    LoadImage* image = nullptr;
    std::atomic<LoadImage*> opened{nullptr};
    // The first notice comes from inside the reader, before it has converted
    // anything: the handle is live but not complete.
    collector.onNotice = [&](int notice) {
        if (notice != 1) {
            return;
        }
        LoadImage* h = nullptr;
        // The first notice can arrive before PRRHexOpen has returned the handle to the main
        // thread, so the callback spins until the handle is published through `opened`.
        while ((h = opened.load()) == nullptr) {
            std::this_thread::yield();
        }
        uint32_t start = 0, length = 0;
        rangeResult = torv::hexGetRange(h, start, length);
        imageWasNull = torv::hexGetImage(h) == nullptr;
    };
    image = PRRHexOpen(dir.write("a.hex", kSmallFile).c_str(), collector.target(), PRR_NOTIFY_LOAD, nullptr);
    ASSERT_NE(image, nullptr);
    opened = image;
    ASSERT_TRUE(collector.fetchUntilDone(image));
    EXPECT_EQ(rangeResult.load(), 1);
    EXPECT_TRUE(imageWasNull.load());
    PRRHexClose(image);
}

// A close request is seen between two records: the reader stops in the middle
// of the file instead of converting the rest of it first.
TEST(LoadClose, StopsTheReaderBetweenRecords)
{
    TempDir dir;
    const std::string file =
        dir.write("big.hex", intelHex(0, patternBytes(0x80000), 16)); // 32768 data records
    Collector collector;
    // `keep` holds a reference to the handle, so its fields can still be checked after
    // PRRHexClose. keepMutex guards `keep` between the main thread and the notice on the reader
    // thread.
    std::shared_ptr<torv::loadfile::LoadHandle> keep;
    std::mutex keepMutex;
    std::atomic<bool> reachedConversion{false};
    collector.onNotice = [&](int notice) {
        if (notice != 3) { // "make temporary...": conversion starts right after
            return;
        }
        reachedConversion = true;
        std::shared_ptr<torv::loadfile::LoadHandle> handle;
        // The 30 s deadlines keep a close that never comes from hanging the test.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!handle && std::chrono::steady_clock::now() < deadline) {
            std::lock_guard lock(keepMutex);
            handle = keep;
        }
        // Hold the reader here until the close request has been posted.
        while (handle && handle->posts.load() == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
    };
    LoadImage* image = PRRHexOpen(file.c_str(), collector.target(), PRR_NOTIFY_LOAD, nullptr);
    ASSERT_NE(image, nullptr);
    {
        std::lock_guard lock(keepMutex);
        keep = torv::loadfile::findHandle(image);
    }
    ASSERT_TRUE(keep);
    ASSERT_TRUE(collector.waitNotices(3));

    const auto before = std::chrono::steady_clock::now();
    PRRHexClose(image);
    const auto took = std::chrono::steady_clock::now() - before;

    EXPECT_TRUE(reachedConversion.load());
    // 2500 ms lies below the 3000 ms that close waits, so a pass means the reader ended by itself
    // after seeing the request.
    EXPECT_LT(took, 2500ms); // ended on its own, not given up on after 3000 ms
    EXPECT_FALSE(keep->reader.joinable());
    EXPECT_TRUE(keep->ended);
    // status is read through atomic_ref because the reader thread shares it. It stays
    // PRR_LOAD_READING: the reader neither completed nor failed.
    EXPECT_EQ(std::atomic_ref<int32_t>(keep->record.status).load(), PRR_LOAD_READING);
    EXPECT_EQ(collector.notices(), 3);
    // The last data byte was never converted.
    ASSERT_NE(keep->image.data(), nullptr);
    EXPECT_EQ(keep->image.data()[0x7FFFF], 0xFF);
}

// A reader that does not end within 3000 ms (here: held inside a notice) is
// left behind; it ends later on its own, frees the handle and announces
// nothing after the close.
TEST(LoadClose, GivesUpWaitingAfterAbout3000Ms)
{
    TempDir dir;
    Collector collector;
    std::atomic<bool> release{false};
    std::atomic<bool> inside{false};
    // The first notice holds the reader until `release` is set, with a 60 s deadline as a
    // backstop.
    collector.onNotice = [&](int notice) {
        if (notice != 1) {
            return;
        }
        inside = true;
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!release.load() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
    };
    LoadImage* image = PRRHexOpen(dir.write("a.hex", kSmallFile).c_str(), collector.target(), 1, nullptr);
    ASSERT_NE(image, nullptr);
    std::shared_ptr<torv::loadfile::LoadHandle> keep = torv::loadfile::findHandle(image);
    ASSERT_TRUE(keep);
    ASSERT_TRUE(collector.waitNotices(1));

    const auto before = std::chrono::steady_clock::now();
    PRRHexClose(image);
    const auto took = std::chrono::steady_clock::now() - before;
    // At least 2900 ms shows close waited about its 3000 ms. Under 15 s shows it did not wait for
    // the reader, which is held for up to 60 s.
    EXPECT_GE(took, 2900ms);
    EXPECT_LT(took, 15s);
    EXPECT_TRUE(inside.load());

    release = true;
    // Once released, the reader ends on its own. The notice count stays 1, so nothing more was
    // announced after the close.
    EXPECT_TRUE(keep->waitEnded(30s));
    EXPECT_EQ(collector.notices(), 1);
    keep.reset(); // the last reference: the handle is freed here
}

// Close at every stage, with the caller fetching records meanwhile: the
// records fetched are always the first stages in order.
TEST(LoadClose, AtAnyStageLeavesConsistentRecords)
{
    TempDir dir;
    const std::string file = dir.write("mid.hex", intelHex(0, patternBytes(0x20000)));
    // For each stop from 0 to 5: wait for that many notices, fetch as many records, then close.
    for (int stop = 0; stop <= 5; ++stop) {
        SCOPED_TRACE(stop);
        Collector collector;
        LoadImage* image = PRRHexOpen(file.c_str(), collector.target(), PRR_NOTIFY_LOAD, nullptr);
        ASSERT_NE(image, nullptr);
        ASSERT_TRUE(collector.waitNotices(stop));
        std::vector<int> phases;
        for (int i = 0; i < stop; ++i) {
            phases.push_back(PRRHexGetProg(image)->phase);
        }
        PRRHexClose(image);
        // The fetched records must be phases 1 to stop in order, whatever the reader did after the
        // close.
        for (int i = 0; i < stop; ++i) {
            EXPECT_EQ(phases[static_cast<size_t>(i)], i + 1);
        }
        // There are at most the five stage notices, however late the close came.
        EXPECT_LE(collector.notices(), 5);
    }
}

} // namespace
