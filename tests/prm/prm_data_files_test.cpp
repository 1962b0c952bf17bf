// The sample PRM files in data/: readable, supported, with a valid checksum
// section, and self-consistent (the simulator takes its identity from them).
#include "tests/prm/prm_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace torv::test {
namespace {

struct SampleFile {
    const char* file;
    const char* name;
    uint8_t devext;
    int32_t blockCount;
    uint32_t blockSize;
    uint16_t firmware;
};

const SampleFile kSamples[] = {
    {"KT7F0128HA.prm", "KT7F0128HA", 0xFE, 32, 0x1000, 0x0302}, // high-speed
    {"KT7F0064SA.prm", "KT7F0064SA", 0x7C, 64, 0x0400, 0x0301}, // speed switch
};

class PrmDataFiles : public ::testing::TestWithParam<SampleFile> {};

TEST_P(PrmDataFiles, ReadSupportedAndChecksummed)
{
    const SampleFile& sample = GetParam();
    std::string path = std::string(TORV_SOURCE_DIR) + "/data/" + sample.file;
    PrmPtr r(PRRReadPRM(path.c_str(), 0));
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(PRRSupportCheckPRM(r.get()), 1);
    EXPECT_EQ(PRRChecksumPRM(path.c_str(), 0), 1);

    EXPECT_EQ(r->entryCount, 1);
    EXPECT_EQ(r->prmVersion, 0x0413);
    EXPECT_EQ(r->deviceFlags, PRR_FLAG_PRM_VERSION_4 | PRR_FLAG_EXTENDED_SIGNATURE);
    EXPECT_EQ(r->supportedCommands, 0x07);
    EXPECT_EQ(r->optsetByte1, PRR_OPT_VERIFY);
    EXPECT_DOUBLE_EQ(r->defaultFrequency, 10.0);
    EXPECT_FLOAT_EQ(r->defaultMultiplyRate, 1.0f);
    EXPECT_EQ(r->defaultStartBlock, 0);
    EXPECT_EQ(r->defaultEndBlock, sample.blockCount - 1);

    const PmtSignature& sig = r->entries[0].slots[PRR_SLOT_16].signature;
    EXPECT_EQ(sig.extcode, 0x7F);
    EXPECT_EQ(sig.spec, 0x04);
    EXPECT_EQ(sig.devext, sample.devext);
    EXPECT_STREQ(sig.deviceName, sample.name);
    EXPECT_LE(std::strlen(sig.deviceName), 10u);
    EXPECT_EQ(r->entries[0].slots[PRR_SLOT_18].words.h4[0], sample.firmware);

    // Geometry: contiguous blocks from 0, the last ending at the signature's
    // end address, and one area over the whole flash.
    ASSERT_EQ(r->blockCount, sample.blockCount);
    for (int32_t b = 0; b < r->blockCount; ++b) {
        EXPECT_EQ(r->blockTable[b].number, b);
        EXPECT_EQ(r->blockTable[b].start, sample.blockSize * static_cast<uint32_t>(b));
        EXPECT_EQ(r->blockTable[b].end, sample.blockSize * static_cast<uint32_t>(b + 1) - 1);
    }
    EXPECT_EQ(sig.endAddress, r->blockTable[r->blockCount - 1].end);
    ASSERT_EQ(r->areaCount, 1);
    EXPECT_EQ(r->areaTable[0].end, sig.endAddress);

    // Timing the sequences rely on is present (a zero command gap or status
    // time-out would make every exchange fail at once).
    EXPECT_NE(r->entries[0].slots[PRR_SLOT_0].words.h4[1], 0);
    EXPECT_NE(r->entries[0].slots[PRR_SLOT_11].words.h4[1], 0);
    EXPECT_NE(r->entries[0].slots[PRR_SLOT_15].words.h4[8], 0);
    EXPECT_EQ(r->entries[0].slots[PRR_SLOT_8].table.skip[0], 0);
    EXPECT_NE(r->sequenceTables[0][119], 0);
    EXPECT_NE(r->dataTables[0][359], 0);
}

INSTANTIATE_TEST_SUITE_P(Samples, PrmDataFiles, ::testing::ValuesIn(kSamples),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
} // namespace torv::test
