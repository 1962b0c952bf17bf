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

// The text as it arrives while a fetch thread reads the file: the bytes past
// `available` hold a poison character instead of the file's, so that a step
// that read past what has arrived would see other text.
class ArrivingText {
public:
    ArrivingText(const std::string& text, char poison) : whole_(text), buffer_(text.size(), poison) {}
    [[nodiscard]] std::span<const char> buffer() const { return {buffer_.data(), buffer_.size()}; }
    [[nodiscard]] size_t available() const { return available_; }
    void arrive(size_t count)
    {
        const size_t end = std::min(whole_.size(), available_ + count);
        std::copy(whole_.begin() + static_cast<long>(available_), whole_.begin() + static_cast<long>(end),
                  buffer_.begin() + static_cast<long>(available_));
        available_ = end;
    }

private:
    const std::string& whole_;
    std::string buffer_;
    size_t available_ = 0;
};

// The reader's conversion while the file is read: steps are taken from what
// has arrived as long as they fit, up to an end record or a damaged record,
// then the rest from the whole text. The decoder is left at the end.
bool decodeWhileArriving(LoadDecoder& decoder, ArrivingText& text, std::span<uint8_t> image, size_t part,
                         DecodedRange& out)
{
    decoder.begin(text.buffer(), image);
    bool ended = false;
    bool stopped = false;
    while (text.available() < text.buffer().size()) {
        while (!ended && !stopped && decoder.stepFitsIn(text.available())) {
            const RecordOutcome outcome = decoder.stepWithin(text.available());
            ended = outcome == RecordOutcome::End;
            stopped = outcome == RecordOutcome::Damaged;
        }
        text.arrive(part);
    }
    return ended ? decoder.finish(out) : decoder.readToTheEnd(out);
}

// One reading of a text: its decoder, its result and its image.
struct Reading {
    const LoadDecoder& decoder;
    const DecodedRange& range;
    std::span<uint8_t> image;
};

// Two readings of the same text agree: on the range, the checksum and every
// image byte, or on the line and reason of the damage.
void expectSameReading(bool complete, const Reading& got, const Reading& expected)
{
    if (complete) {
        EXPECT_EQ(got.range.rangeStart, expected.range.rangeStart);
        EXPECT_EQ(got.range.rangeEnd, expected.range.rangeEnd);
        EXPECT_EQ(got.range.imageChecksum, expected.range.imageChecksum);
        EXPECT_TRUE(std::equal(got.image.begin(), got.image.end(), expected.image.begin()));
    } else {
        EXPECT_EQ(got.decoder.failLine(), expected.decoder.failLine());
        EXPECT_EQ(got.decoder.failText(), expected.decoder.failText());
    }
}

std::vector<TextCase> arrivingCases()
{
    std::vector<TextCase> cases = textCases();
    const auto p16 = patternBytes(16, 3);
    const auto big = patternBytes(0x18000, 7);
    const std::string blanks(kStepReach + 100, '\n');
    const std::string usual = intelHex(0x10000, big);
    const std::string wide = intelHex(0x40000, big, 255);
    std::string damagedLate = usual;
    damagedLate.replace(damagedLate.size() - 200, 1, "G");
    std::string checksumLate = usual;
    const size_t record = checksumLate.rfind(':', checksumLate.size() - 3 * 45);
    checksumLate.replace(record + 41, 2, "00");
    std::string lineGoesOn = usual.substr(0, usual.size() / 2);
    lineGoesOn.insert(lineGoesOn.rfind('\r'), std::string(3 * kStepReach, '0'));
    cases.push_back({"UsualRecords", usual});
    cases.push_back({"WideRecords", wide});
    cases.push_back({"LongBlankRunsAndLoneCRs", intelData(0x100, p16) + blanks + intelData(0x200, p16) +
                                                    "\r" + std::string(kStepReach, ' ') + "\r\r" + usual});
    cases.push_back({"DamagedNearTheEnd", damagedLate});
    cases.push_back({"ChecksumNearTheEnd", checksumLate});
    cases.push_back({"ALineLongerThanAStep", lineGoesOn});
    cases.push_back({"TextAfterTheEndRecord", usual + std::string(kStepReach, 'x')});
    cases.push_back({"NoEndRecord", usual.substr(0, usual.rfind(':'))});
    return cases;
}

class DecoderWhileArriving : public testing::TestWithParam<TextCase> {};

// Converting from the text that has arrived gives exactly what converting the
// whole text gives: the range, the checksum, the image, or the line and reason
// of a damaged record. Whatever the parts the text arrives in and whatever
// lies past them, no step reads past what has arrived.
TEST_P(DecoderWhileArriving, SameResultAsTheWholeText)
{
    const std::string& text = GetParam().text;
    ReusedImage expectedImage;
    LoadDecoder whole;
    DecodedRange expected;
    const bool complete = decodeLoadText(whole, textOf(text), expectedImage.image(), expected);

    ReusedImage reused;
    for (const char poison : {'0', '\n', ':', 'S'}) {
        for (const size_t part : {size_t{1} << 16, size_t{4099}, size_t{kStepReach + 1}, size_t{700}}) {
            SCOPED_TRACE(testing::Message() << "poison " << static_cast<int>(poison) << " part " << part);
            ArrivingText arriving(text, poison);
            LoadDecoder decoder;
            DecodedRange range;
            ASSERT_EQ(decodeWhileArriving(decoder, arriving, reused.image(), part, range), complete)
                << decoder.failText();
            expectSameReading(complete, {decoder, range, reused.image()},
                              {whole, expected, expectedImage.image()});
            decoder.restoreImage();
        }
    }
    EXPECT_TRUE(reused.allBlank());
}

INSTANTIATE_TEST_SUITE_P(LoadDecoder, DecoderWhileArriving, testing::ValuesIn(arrivingCases()),
                         [](const testing::TestParamInfo<TextCase>& p) { return std::string(p.param.name); });

// The swift reading of the most usual records with AVX2 and with SSE2 gives
// the same for every text: the table above, and usual 16-byte records with
// one character changed anywhere in a run, a line end changed, a record of
// another kind or another count among them.
TEST(LoadDecoder, NarrowAndWideVectorsReadEveryTextAlike)
{
    if (widestVectors() != VectorWidth::Wide) {
        GTEST_SKIP() << "this processor has no AVX2";
    }
    std::vector<TextCase> cases = arrivingCases();
    const auto p16 = patternBytes(16, 4);
    const std::string lf = intelHex(0xFF00, patternBytes(0x1200, 6));
    std::string usual;
    for (size_t at = 0; at < lf.size(); ++at) { // the CR LF of intelHex() made LF
        if (lf[at] != '\r') {
            usual += lf[at];
        }
    }
    std::mt19937 random(23);
    const std::string replacements = "0F9afAG:S\r\n \x10/@`g";
    for (int i = 0; i < 400; ++i) {
        std::string text = i % 2 == 0 ? usual : lf;
        const size_t at = random() % text.size();
        text[at] = replacements[random() % replacements.size()];
        cases.push_back({"changed", text});
    }
    const size_t middle = usual.find('\n', usual.size() / 2) + 1;
    cases.push_back({"S-record among them",
                     usual.substr(0, middle) + sRecord('1', 0x2000, p16) + "\n" + usual.substr(middle)});
    cases.push_back({"type 5 among them",
                     usual.substr(0, middle) + intelRecord(5, 0, p16) + "\n" + usual.substr(middle)});
    cases.push_back({"15 bytes among them", usual.substr(0, middle) + intelData(0x40, patternBytes(15)) +
                                                "\n" + usual.substr(middle)});
    // Runs that end a few characters short of what the swift reading looks
    // at: nothing may be read past the text (the sanitizer builds see it).
    for (const char* after : {"", " ", "  ", "   ", "\n\n", "\n\n\n", ":"}) {
        for (const char* lineEnd : {"\n", "\r\n"}) {
            cases.push_back({"ends short of a group",
                             intelData(0, p16) + lineEnd + intelData(16, p16) + lineEnd + after});
        }
    }
    cases.push_back({"lone CR line ends", intelData(0, p16) + "\r" + intelData(16, p16) + "\r" + intelEnd()});
    cases.push_back({"at the image's end", intelLinear(0x001F) + "\n" + intelData(0xFFF0, p16) + "\n" +
                                               intelData(0xFFF8, p16) + "\n" + intelEnd()});

    ReusedImage wideImage;
    ReusedImage narrowImage;
    LoadDecoder wide;
    LoadDecoder narrow;
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        DecodedRange wideRange;
        DecodedRange narrowRange;
        const bool complete = decodeLoadText(wide, textOf(c.text), wideImage.image(), wideRange);
        ASSERT_EQ(
            decodeLoadText(narrow, textOf(c.text), narrowImage.image(), narrowRange, VectorWidth::Narrow),
            complete);
        expectSameReading(complete, {narrow, narrowRange, narrowImage.image()},
                          {wide, wideRange, wideImage.image()});
        wide.restoreImage();
        narrow.restoreImage();
    }
    EXPECT_TRUE(wideImage.allBlank());
    EXPECT_TRUE(narrowImage.allBlank());
}

// While the text arrives, a step is taken only once the blanks before the
// next record and a whole step's reach past its start have arrived.
TEST(LoadDecoder, StepFitsOnlyWithAWholeStepArrived)
{
    const std::string text = std::string(100, '\n') + intelHex(0, patternBytes(0x8000, 2));
    ReusedImage reused;
    LoadDecoder decoder;
    decoder.begin(textOf(text), reused.image());
    EXPECT_FALSE(decoder.stepFitsIn(0));
    EXPECT_FALSE(decoder.stepFitsIn(100));
    EXPECT_FALSE(decoder.stepFitsIn(100 + kStepReach));
    EXPECT_TRUE(decoder.stepFitsIn(101 + kStepReach));
    EXPECT_TRUE(decoder.stepFitsIn(text.size())); // the whole text: any step fits
    ASSERT_EQ(decoder.stepWithin(101 + kStepReach), RecordOutcome::Next);
    EXPECT_EQ(decoder.step(), RecordOutcome::Next);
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
