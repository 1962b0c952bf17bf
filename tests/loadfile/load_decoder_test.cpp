// The decoder that the reader thread steps through, driven from memory the way
// the fuzz target drives it: the same results as a read through the exports,
// one image reused from text to text, and a checksum that holds for every
// range length.
#include "load_test_support.h"

#include "control/files/load_decoder.h"
#include "control/files/page_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>

using namespace loadtest;
using namespace torv::loadfile;

namespace {

// One image kept for a whole test, as the fuzz target keeps it.
class ReusedImage {
public:
    ReusedImage() { fillBlank(image()); }
    std::span<uint8_t> image() { return {buffer_.data(), kImageBufferSize}; }
    [[nodiscard]] bool allBlank() const
    {
        return std::all_of(buffer_.data(), buffer_.data() + kImageBufferSize,
                           [](uint8_t b) { return b == 0xFF; });
    }

private:
    PageBuffer buffer_{kImageBufferSize};
};

std::span<const char> textOf(const std::string& text)
{
    return {text.data(), text.size()};
}

struct TextCase {
    const char* name;
    std::string text;
};

void PrintTo(const TextCase& c, std::ostream* out)
{
    *out << c.name;
}

std::vector<TextCase> textCases()
{
    const auto p16 = patternBytes(16, 3);
    return {
        {"IntelPages", intelHex(0xFFF0, patternBytes(0x30000, 1), 32)},
        {"ImageEnds", sRecord('3', 0, p16) + "\n" + sRecord('3', 0x1FFFF0, p16) + "\n" + sRecord('7', 0, {})},
        {"S9LowersTheRange", sRecord('1', 0x1000, p16) + "\r\n" + sRecord('9', 0x0000, {}) + "\r\n"},
        {"Mixed", intelLinear(0x0001) + intelData(0x0010, p16) + sRecord('2', 0x20000, p16) + intelEnd()},
        {"Overlapping",
         intelData(0x100, p16) + "\n" + intelData(0x108, patternBytes(4, 0xF0)) + "\n" + intelEnd()},
        {"ChecksumWrong",
         intelData(0x100, p16) + "\n" + intelData(0x200, p16).substr(0, 41) + "00\n" + intelEnd()},
        {"OutsideTheImage", sRecord('3', 0x1FFFF8, p16) + "\n" + sRecord('7', 0, {})},
    };
}

class DecoderAgainstReader : public testing::TestWithParam<TextCase> {};

// From memory the decoder gives what a read through PRRHexOpen gives.
TEST_P(DecoderAgainstReader, SameResultAsTheReaderThread)
{
    const std::string& text = GetParam().text;
    const Loaded loaded = loadText(text);
    ASSERT_TRUE(loaded.opened);

    ReusedImage image;
    LoadDecoder decoder;
    DecodedRange range;
    const bool complete = decodeLoadText(decoder, textOf(text), image.image(), range);
    EXPECT_EQ(complete, loaded.status == PRR_LOAD_COMPLETE);
    if (complete) {
        EXPECT_EQ(range.rangeStart, loaded.rangeStart);
        EXPECT_EQ(range.rangeEnd, loaded.rangeEnd);
        EXPECT_EQ(range.imageStart, loaded.imageStart);
        EXPECT_EQ(range.imageLength, loaded.imageLength);
        EXPECT_EQ(range.imageChecksum, loaded.checksum);
        EXPECT_TRUE(std::equal(loaded.image.begin(), loaded.image.end(), image.image().begin()));
    } else {
        EXPECT_EQ(decoder.failLine(), loaded.failLine);
        EXPECT_EQ(decoder.failText(), loaded.failText);
    }
}

INSTANTIATE_TEST_SUITE_P(LoadDecoder, DecoderAgainstReader, testing::ValuesIn(textCases()),
                         [](const testing::TestParamInfo<TextCase>& p) { return std::string(p.param.name); });

// Every text, complete or damaged, leaves the image all 0xFF once restored,
// and the next text decodes as on a fresh image.
TEST(LoadDecoder, ReusedImageIsRestoredAfterEveryText)
{
    ReusedImage reused;
    LoadDecoder decoder;
    for (const TextCase& c : textCases()) {
        SCOPED_TRACE(c.name);
        DecodedRange range;
        const bool complete = decodeLoadText(decoder, textOf(c.text), reused.image(), range);

        ReusedImage fresh;
        LoadDecoder freshDecoder;
        DecodedRange freshRange;
        EXPECT_EQ(decodeLoadText(freshDecoder, textOf(c.text), fresh.image(), freshRange), complete);
        if (complete) {
            EXPECT_EQ(range.imageChecksum, freshRange.imageChecksum);
            EXPECT_TRUE(std::equal(reused.image().begin(), reused.image().end(), fresh.image().begin()));
        }
        decoder.restoreImage();
        EXPECT_TRUE(reused.allBlank());
    }
}

// A record that proves damaged after its bytes were decoded into the image
// is restored as well.
TEST(LoadDecoder, DamagedRecordBytesAreRestored)
{
    ReusedImage reused;
    LoadDecoder decoder;
    const std::string text =
        intelData(0x4000, std::vector<uint8_t>(16, 0x00)).substr(0, 41) + "00\n" + intelEnd();
    DecodedRange range;
    ASSERT_FALSE(decodeLoadText(decoder, textOf(text), reused.image(), range));
    EXPECT_EQ(decoder.failLine(), 1u);
    decoder.restoreImage();
    EXPECT_TRUE(reused.allBlank());
}

// The checksum sums the image bytes of the range, whatever its length and
// alignment.
TEST(LoadDecoder, ChecksumHoldsForEveryRangeLength)
{
    std::mt19937 random(7);
    ReusedImage reused;
    LoadDecoder decoder;
    for (const uint32_t length : {1u, 7u, 8u, 15u, 16u, 17u, 1023u, 1024u, 4097u, 65536u + 3u}) {
        for (const uint32_t start : {0u, 1u, 0x1FFFFFu + 1u - length}) {
            SCOPED_TRACE(testing::Message() << "start " << start << " length " << length);
            std::vector<uint8_t> bytes(length);
            for (uint8_t& b : bytes) {
                b = static_cast<uint8_t>(random());
            }
            const std::string text = intelHex(start, bytes, 32);
            DecodedRange range;
            ASSERT_TRUE(decodeLoadText(decoder, textOf(text), reused.image(), range));
            const uint32_t sum = std::accumulate(bytes.begin(), bytes.end(), 0u);
            EXPECT_EQ(range.imageChecksum, static_cast<uint16_t>(0u - sum));
            decoder.restoreImage();
        }
    }
    EXPECT_TRUE(reused.allBlank());
}

// A file of many usual records, read in runs: a fault anywhere, at the first
// record of a run, the last, or the one after, is found on its own line, with
// either line end.
TEST(LoadDecoder, FaultAnywhereInALongFileNamesItsLine)
{
    struct Fault {
        const char* name;
        size_t at;
        const char* text;
        const char* reason;
    };
    // Offsets in a 16-byte data record ":10" offset(4) type(2) data(32) checksum(2).
    const std::vector<Fault> faults = {
        {"checksum", 41, "00", "record checksum is 0x00"},
        {"data digit", 20, "Q", "'Q' in the data is not a hex digit"},
        {"count", 1, "11", "the byte count 0x11 needs"},
        {"type", 7, "07", "record checksum"},
    };
    constexpr size_t kRun = kRunRecords;
    constexpr size_t kRecords = 3 * kRun + 5;
    ReusedImage reused;
    LoadDecoder decoder;
    for (const char* lineEnd : {"\n", "\r\n"}) {
        for (const Fault& fault : faults) {
            for (const size_t bad :
                 {size_t{0}, size_t{1}, kRun - 1, kRun, kRun + 1, 2 * kRun + 3, kRecords - 1}) {
                SCOPED_TRACE(testing::Message() << fault.name << " in record " << bad << " line end "
                                                << (lineEnd[0] == '\r' ? "CR LF" : "LF"));
                std::string text = intelLinear(0x0001) + lineEnd;
                for (size_t r = 0; r < kRecords; ++r) {
                    std::string record = intelData(static_cast<uint16_t>(16 * r), patternBytes(16, 5));
                    if (r == bad) {
                        record.replace(fault.at, std::strlen(fault.text), fault.text);
                    }
                    text += record + lineEnd;
                }
                text += std::string(intelEnd()) + lineEnd;
                DecodedRange range;
                EXPECT_FALSE(decodeLoadText(decoder, textOf(text), reused.image(), range));
                EXPECT_EQ(decoder.failLine(), bad + 2);
                EXPECT_NE(decoder.failText().find(fault.reason), std::string::npos) << decoder.failText();
                decoder.restoreImage();
            }
        }
    }
    EXPECT_TRUE(reused.allBlank());
}

// Records of every length, address records among them, with every kind of
// line end and blanks between them: each byte lands where its record says.
TEST(LoadDecoder, RecordsOfEveryLengthAndLineEndGiveTheImage)
{
    ReusedImage reused;
    LoadDecoder decoder;
    std::vector<uint8_t> expected(kImageBufferSize, 0xFF);
    std::mt19937 random(11);
    const std::vector<const char*> lineEnds = {"\n", "\r\n", "\r", "\n\n", " \n", "\t\r\n"};
    std::string text;
    uint32_t address = 0x30000;
    uint32_t upper = 0xFFFF;
    uint32_t lines = 0;
    uint32_t last = 0;
    for (int r = 0; r < 400; ++r) {
        const auto count = static_cast<size_t>(
            r % 7 == 0 ? 1 + random() % 255 : std::vector<size_t>{15, 16, 17, 31, 32, 33}[random() % 6]);
        if (upper != address >> 16 || (address & 0xFFFF) + count > 0x10000) {
            address = (address + 0xFFFF) & ~0xFFFFu;
            upper = address >> 16;
            text += intelLinear(static_cast<uint16_t>(upper)) + "\n";
            ++lines;
        }
        std::vector<uint8_t> bytes(count);
        for (uint8_t& b : bytes) {
            b = static_cast<uint8_t>(random());
        }
        std::copy(bytes.begin(), bytes.end(), expected.begin() + address);
        text += intelData(static_cast<uint16_t>(address), bytes);
        const char* lineEnd = lineEnds[random() % lineEnds.size()];
        text += r % 50 == 0 ? std::string(":0400000512345678E3") + lineEnd : std::string(lineEnd);
        last = address + static_cast<uint32_t>(count) - 1;
        address += static_cast<uint32_t>(count) + (r % 9 == 0 ? 5 : 0); // now and then a gap
        ++lines;
    }
    text += intelEnd();
    DecodedRange range;
    ASSERT_TRUE(decodeLoadText(decoder, textOf(text), reused.image(), range)) << decoder.failText();
    EXPECT_EQ(range.rangeStart, 0x30000u);
    EXPECT_EQ(range.rangeEnd, last);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), reused.image().begin()));
    EXPECT_GT(lines, 400u);
    decoder.restoreImage();
    EXPECT_TRUE(reused.allBlank());
}

} // namespace

namespace {

// The file buffer and the image: zero-filled, writable to their last byte,
// whatever their size against the huge pages; a move hands the memory over.
TEST(PageBuffer, EverySizeIsZeroFilledAndWritable)
{
    for (const size_t size :
         {size_t{2}, size_t{4095}, size_t{4097}, (size_t{1} << 20) - 1, (size_t{1} << 20) + 1,
          size_t{kImageBufferSize}, (size_t{3} << 20) + 17, (size_t{6} << 20) - 5}) {
        SCOPED_TRACE(size);
        PageBuffer buffer(size);
        ASSERT_NE(buffer.data(), nullptr);
        EXPECT_EQ(buffer.size(), size);
        EXPECT_EQ(buffer.data()[0], 0);
        EXPECT_EQ(buffer.data()[size - 1], 0);
        buffer.data()[0] = 0x5A;
        buffer.data()[size - 1] = 0xA5;

        PageBuffer moved(std::move(buffer));
        EXPECT_EQ(buffer.data(), nullptr); // NOLINT(bugprone-use-after-move): the move empties it
        EXPECT_EQ(moved.data()[0], 0x5A);
        EXPECT_EQ(moved.data()[size - 1], 0xA5);
    }
    EXPECT_EQ(PageBuffer(0).data(), nullptr);
}

} // namespace
