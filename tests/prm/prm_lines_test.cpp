// PRM lines read from a file and from text in memory: both are cut the same
// way as the one-byte-at-a-time rule (a piece ends after CR LF or after 255
// bytes, a final piece without CR LF is dropped), also where a line or a CR LF
// straddles the file reader's refills; and a record and its checksum read
// from memory equal those read from the file.
#include "control/files/prm_checksum.h"
#include "control/files/prm_lines.h"
#include "control/files/prm_reader.h"
#include "tests/prm/prm_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace torv::prm {
namespace {

using Pieces = std::vector<std::string>;

// The rule, one byte at a time.
Pieces expectedPieces(const std::string& text)
{
    Pieces pieces;
    std::string piece;
    for (char c : text) {
        piece += c;
        const bool crLf = piece.size() >= 2 && piece.compare(piece.size() - 2, 2, "\r\n") == 0;
        if (crLf || piece.size() == LineReader::kPieceLength) {
            pieces.push_back(piece);
            piece.clear();
        }
    }
    return pieces;
}

Pieces readPieces(LineReader& lines)
{
    Pieces pieces;
    std::string_view line;
    while (lines.next(line)) {
        pieces.emplace_back(line);
    }
    EXPECT_FALSE(lines.failed());
    return pieces;
}

// Texts around the file reader's refills (every few thousand bytes): lines of
// every length from 1 to 300 bytes, CR and LF alone, a stretch of 255 bytes
// whose CR LF falls on the cut, and a final piece without CR LF.
std::vector<std::string> texts()
{
    std::vector<std::string> result;
    std::string lines;
    for (size_t length = 1; length <= 300; ++length) {
        lines += std::string(length, static_cast<char>('A' + length % 26)) + "\r\n";
    }
    result.push_back(lines);
    result.push_back(lines + "tail without an end");
    std::string loose;
    for (int i = 0; i < 3000; ++i) {
        loose += (i % 7 == 0) ? "\r" : (i % 11 == 0) ? "\n" : "x";
    }
    result.push_back(loose + "\r\n");
    result.push_back(std::string(254, 'y') + "\r\n" + std::string(5000, 'z') + "\r\n");
    result.push_back(std::string(4079, 'q') + "\r\n" + std::string(4080, 'r') + "\r" + "\n");
    result.push_back(std::string(1, '\0') + "\r\n" + std::string(300, '\0'));
    result.emplace_back();
    return result;
}

class PrmLines : public ::testing::Test {
protected:
    torv::test::PrmFiles files;
};

TEST_F(PrmLines, FileAndMemoryAreCutAsOneByteAtATime)
{
    int index = 0;
    for (const std::string& text : texts()) {
        SCOPED_TRACE("text " + std::to_string(index++) + ", " + std::to_string(text.size()) + " bytes");
        const Pieces expected = expectedPieces(text);
        LineReader memory{std::string_view(text)};
        EXPECT_EQ(readPieces(memory), expected);
        const std::string path = files.write(text);
        LineReader file(path.c_str());
        ASSERT_TRUE(file.ok());
        EXPECT_EQ(readPieces(file), expected);
    }
}

TEST_F(PrmLines, MissingFileCannotBeRead)
{
    LineReader file(files.dir().file("absent.prm").c_str());
    EXPECT_FALSE(file.ok());
    std::string_view line;
    EXPECT_FALSE(file.next(line));
    EXPECT_TRUE(file.failed());
    LineReader none(static_cast<const char*>(nullptr));
    EXPECT_FALSE(none.ok());
}

std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The sample files (a few kilobytes, read with refills) give the same record
// and checksum from memory as from their file.
TEST_F(PrmLines, SampleFilesReadFromMemoryAsFromTheFile)
{
    for (const char* name : {"KT7F0064SA.prm", "KT7F0128HA.prm"}) {
        SCOPED_TRACE(name);
        const std::string path = std::string(TORV_SOURCE_DIR) + "/data/" + name;
        const std::string text = fileText(path);
        ASSERT_GT(text.size(), 4096u);

        LineReader fileLines(path.c_str());
        RecordPtr fromFile = readRecord(fileLines);
        const uint32_t fileExpected = expectedChecksum();
        LineReader memoryLines{std::string_view(text)};
        RecordPtr fromMemory = readRecord(memoryLines);
        ASSERT_TRUE(fromFile && fromMemory);
        EXPECT_EQ(expectedChecksum(), fileExpected);
        EXPECT_STREQ(fromMemory->fnameText, fromFile->fnameText);
        EXPECT_EQ(fromMemory->entryCount, fromFile->entryCount);
        EXPECT_EQ(fromMemory->blockCount, fromFile->blockCount);
        EXPECT_EQ(std::memcmp(fromMemory->sequenceTables, fromFile->sequenceTables,
                              sizeof fromFile->sequenceTables),
                  0);
        EXPECT_EQ(std::memcmp(fromMemory->dataTables, fromFile->dataTables, sizeof fromFile->dataTables), 0);

        LineReader fileCrcLines(path.c_str());
        LineReader memoryCrcLines{std::string_view(text)};
        const std::optional<uint32_t> fileCrc = linesCrc(fileCrcLines);
        ASSERT_TRUE(fileCrc.has_value());
        EXPECT_EQ(linesCrc(memoryCrcLines), fileCrc);
        // The samples carry their right checksum.
        EXPECT_EQ(*fileCrc, fileExpected);
    }
}

} // namespace
} // namespace torv::prm
