// The input files through the front-end library: the PRM file with its two
// checks, the load file with the reader's records handed to the caller.
#include "frontend/input_files.h"
#include "tests/support/load_files.h"
#include "tests/support/prm_builder.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace torv::frontend {
namespace {

bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.rfind(prefix, 0) == 0;
}

TEST(PrmInput, AGoodFilePassesBothChecks)
{
    test::TempDir dir;
    PrmChecks checks = readPrm(dir.write("good.prm", test::prmText({})));
    ASSERT_NE(checks.prm, nullptr) << checks.error;
    EXPECT_TRUE(checks.supported);
    EXPECT_TRUE(checks.checksumOk);
    EXPECT_EQ(checks.error, "");
}

TEST(PrmInput, EveryFailureNamesItsCause)
{
    test::TempDir dir;
    std::string text = test::prmText({});
    // A changed letter after the checksum was taken (the device name).
    std::string changed = text;
    size_t name = changed.find("KT7F0032");
    ASSERT_NE(name, std::string::npos);
    changed[name] = 'Q';
    test::PrmSpec unsupported;
    unsupported.entries[0].signature = {0x10, 0x7F, 0x02, 0xFE};
    struct Case {
        const char* what;
        std::string path;
        const char* prefix;
        const char* cause;
        bool record;
    } cases[] = {
        {"missing file", dir.file("missing.prm"), kPrmReadError, "No such file or directory", false},
        // Text of another kind and an empty file hold nothing of a PRM file: not an unsupported device.
        {"text of another kind", dir.write("text.prm", "hello\r\n"), kPrmReadError, "not a PRM file", false},
        {"empty file", dir.write("empty.prm", ""), kPrmReadError, "not a PRM file", false},
        {"folder", dir.path().string(), kPrmReadError, "a folder", false},
        {"unsupported signature", dir.write("other.prm", test::prmText(unsupported)), kPrmNotSupported,
         "cannot drive", true},
        {"checksum", dir.write("changed.prm", changed), kPrmChecksumError, "[CHECKSUM]", true},
    };
    for (const Case& c : cases) {
        PrmChecks checks = readPrm(c.path);
        EXPECT_TRUE(startsWith(checks.error, c.prefix)) << c.what << ": " << checks.error;
        EXPECT_NE(checks.error.find(c.cause), std::string::npos) << c.what << ": " << checks.error;
        EXPECT_NE(checks.error.find(c.path), std::string::npos) << c.what << ": " << checks.error;
        EXPECT_EQ(checks.prm != nullptr, c.record) << c.what;
    }
}

TEST(LoadInput, TheReadersRecordsReachTheCallerInOrder)
{
    test::TempDir dir;
    std::vector<uint8_t> bytes = test::patternBytes(0x300);
    std::string path = dir.write("app.hex", test::intelHex(0x1000, bytes));
    std::vector<LoadProgressRecord> seen;
    LoadResult result =
        readLoadFile(path, [&seen](const LoadProgressRecord& record) { seen.push_back(record); });
    ASSERT_NE(result.image, nullptr) << result.error;
    EXPECT_EQ(result.error, "");
    ASSERT_FALSE(seen.empty());
    for (size_t i = 1; i < seen.size(); ++i) {
        EXPECT_GE(seen[i].phase, seen[i - 1].phase) << "record " << i;
    }
    const LoadProgressRecord& last = seen.back();
    EXPECT_EQ(last.code, PRR_OK);
    EXPECT_EQ(last.phase, kLoadFinalStage);
    EXPECT_EQ(last.percent, 100);
    ASSERT_TRUE(result.last.has_value());
    EXPECT_STREQ(result.last->text, last.text);
    EXPECT_EQ(result.image->rangeStart, 0x1000u);
    EXPECT_EQ(result.image->rangeEnd, 0x12FFu);
}

TEST(LoadInput, AFailedReadGivesNoImageAndItsReason)
{
    test::TempDir dir;
    struct Case {
        const char* what;
        std::string path;
        const char* cause;
        bool failureRecord; // the reader started and reported the failure
    } cases[] = {
        {"missing file", dir.file("missing.hex"), "No such file or directory", false},
        {"a record cut short", dir.write("cut.hex", ":0100000001\r\n"), "", true},
    };
    for (const Case& c : cases) {
        std::vector<LoadProgressRecord> seen;
        LoadResult result =
            readLoadFile(c.path, [&seen](const LoadProgressRecord& record) { seen.push_back(record); });
        EXPECT_EQ(result.image, nullptr) << c.what;
        EXPECT_TRUE(startsWith(result.error, kLoadFileError)) << c.what << ": " << result.error;
        EXPECT_NE(result.error.find(c.cause), std::string::npos) << c.what << ": " << result.error;
        bool failed = !seen.empty() && seen.back().code != PRR_OK;
        EXPECT_EQ(failed, c.failureRecord) << c.what;
    }
}

// What is no regular file (a FIFO would block its opener until a writer
// comes, /dev/zero never ends) and a PRM file of more than a megabyte are
// refused before they are read, by the library's readers and with their
// cause by the front end.
TEST(InputFiles, WhatIsNoRegularFileOrTooLargeIsRefusedWithoutBlocking)
{
    test::TempDir dir;
    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string huge = test::prmText({});
    huge.insert(0, std::string(1 << 20, ';').append("\r\n")); // one long comment first
    const std::string hugePrm = dir.write("huge.prm", huge);
    struct Case {
        const char* what;
        std::string path;
        const char* cause;
    } cases[] = {
        {"FIFO", fifo, "not a regular file"},
        {"endless device", "/dev/zero", "not a regular file"},
        {"folder", dir.path().string(), "a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PRRReadPRM(c.path.c_str(), 0), nullptr);
        EXPECT_EQ(PRRChecksumPRM(c.path.c_str(), 0), 0);
        EXPECT_EQ(PRRHexOpen(c.path.c_str(), nullptr, PRR_NOTIFY_LOAD, nullptr), nullptr);
        PrmChecks prm = readPrm(c.path);
        EXPECT_EQ(prm.prm, nullptr);
        EXPECT_NE(prm.error.find(c.cause), std::string::npos) << prm.error;
        LoadResult load = readLoadFile(c.path, nullptr);
        EXPECT_EQ(load.image, nullptr);
        EXPECT_NE(load.error.find(c.cause), std::string::npos) << load.error;
    }
    EXPECT_EQ(PRRReadPRM(hugePrm.c_str(), 0), nullptr);
    EXPECT_EQ(PRRChecksumPRM(hugePrm.c_str(), 0), 0);
    PrmChecks prm = readPrm(hugePrm);
    EXPECT_EQ(prm.prm, nullptr);
    EXPECT_NE(prm.error.find("larger than 1024 KiB"), std::string::npos) << prm.error;
}

} // namespace
} // namespace torv::frontend
