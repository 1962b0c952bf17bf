// Identification during connect: the device's signature, end address,
// geometry, name and firmware version checked against the PRM entries.
#include "tests/connect/connect_helpers.h"

namespace torv::test {
namespace {

struct MismatchCase {
    const char* name;
    PrmSpec spec;
    std::function<void(sim::DeviceIdentity&)> change;
    int code;
    const char* warning; // "" when the signature itself matched
};

std::vector<MismatchCase> mismatchCases()
{
    PrmSpec oldPrm;
    oldPrm.prmVersion = 0x0412;
    return {
        {"VendorFourByteWarning", PrmSpec{}, [](auto& id) { id.signature[0] = 0x11; }, PRR_ERR_SIGNATURE,
         "WARNING: Invalid vendor|extcode|spec|devext [11][7F][04][FE]"},
        {"VendorThreeByteWarningBefore1043", oldPrm, [](auto& id) { id.signature[0] = 0x11; },
         PRR_ERR_SIGNATURE, "WARNING: Invalid vendor|extcode|spec [11][7F][04]"},
        {"DeviceExtensionInExtendedForm", PrmSpec{}, [](auto& id) { id.signature[3] = 0xFD; },
         PRR_ERR_SIGNATURE, "WARNING: Invalid vendor|extcode|spec|devext [10][7F][04][FD]"},
        {"EndAddress", PrmSpec{}, [](auto& id) { id.endAddress = 0x3FFF; }, PRR_ERR_SIGNATURE, ""},
        {"Name", PrmSpec{}, [](auto& id) { id.name = "KT7F0033"; }, PRR_ERR_SIGNATURE, ""},
        {"NameWithTrailingBlanks", PrmSpec{}, [](auto& id) { id.name = "KT7F0032  "; }, PRR_ERR_SIGNATURE,
         ""},
        {"BlockCount", shortFormDevice(), [](auto& id) { id.blockEnds.pop_back(); }, PRR_ERR_SIGNATURE, ""},
        {"BlockEnd", shortFormDevice(), [](auto& id) { id.blockEnds[5] += 1; }, PRR_ERR_SIGNATURE, ""},
        {"AreaCount", shortFormDevice(), [](auto& id) { id.areaEnds.push_back(0x8FFF); }, PRR_ERR_SIGNATURE,
         ""},
        {"AreaEnd", shortFormDevice(), [](auto& id) { id.areaEnds[0] = 0x3FFF; }, PRR_ERR_SIGNATURE, ""},
        {"Firmware", PrmSpec{}, [](auto& id) { id.version[5] = 4; }, PRR_ERR_VERSION, ""},
    };
}

class ConnectMismatch : public ::testing::TestWithParam<MismatchCase> {};

TEST_P(ConnectMismatch, EndsTheConnectWithItsCode)
{
    const MismatchCase& c = GetParam();
    ConnectFixture f(c.spec);
    ASSERT_TRUE(f.rig.started());
    sim::DeviceIdentity identity = sim::identityFromPrm(*f.rig.prm(), 0);
    c.change(identity);
    f.rig.sim().setIdentity(identity);

    auto records = f.connect();

    EXPECT_EQ(errorCodes(records), std::vector<int>{c.code}) << ::testing::PrintToString(texts(records));
    EXPECT_EQ(connectResult(records), nullptr);
    auto warnings = withText(records, c.warning);
    if (*c.warning) {
        ASSERT_EQ(warnings.size(), 1u) << ::testing::PrintToString(texts(records));
        EXPECT_EQ(warnings[0].code, 0);
        EXPECT_EQ(warnings[0].percent, 50);
        EXPECT_EQ(warnings[0].phase, PRR_PHASE_CONNECT);
    }
    EXPECT_EQ(records.size(), *c.warning ? 2u : 1u) << ::testing::PrintToString(texts(records));
    // Nothing after identification: no tables.
    EXPECT_EQ(countCommand(f.rig.sim(), 0x9E), 0u);
    EXPECT_EQ(countCommand(f.rig.sim(), 0x9F), 0u);
    EXPECT_EQ(countCommand(f.rig.sim(), 0xC5), c.code == PRR_ERR_VERSION ? 1u : 0u);
    EXPECT_FALSE(portOpen(f.session.ctx()));
}

INSTANTIATE_TEST_SUITE_P(Cases, ConnectMismatch, ::testing::ValuesIn(mismatchCases()),
                         [](const auto& p) { return std::string(p.param.name); });

// 7F 01 FE is the extended form only for PRM files of version 1043 (0x413)
// and later; before that the device reports the short form, with geometry.
TEST(ConnectIdentify, SpecOneWithFEIsExtendedFromVersion1043On)
{
    for (uint16_t version : {uint16_t{0x0413}, uint16_t{0x0412}}) {
        SCOPED_TRACE(version);
        PrmSpec spec;
        spec.prmVersion = version;
        spec.entries[0].signature = {0x10, 0x7F, 0x01, 0xFE};
        ConnectFixture f(spec);
        ASSERT_TRUE(f.rig.started());

        auto records = f.connect();

        EXPECT_TRUE(errorCodes(records).empty()) << ::testing::PrintToString(texts(records));
        ASSERT_NE(connectResult(records), nullptr);
        const bool extended = version >= 0x0413;
        EXPECT_EQ((f.session.ctx()->prm.deviceFlags & PRR_FLAG_EXTENDED_SIGNATURE) != 0, extended);
        EXPECT_STREQ(connectResult(records)->deviceName, "KT7F0032");
    }
}

// The signature picks the entry: the first entry whose signature fits wins,
// whatever entry the connect started with.
TEST(ConnectIdentify, TheFirstEntryWithTheDevicesSignatureBecomesTheEntryInUse)
{
    PrmSpec spec = speedSwitchDevice();
    EntrySpec other = spec.entries[0];
    other.signature = {0x10, 0x7F, 0x04, 0x55};
    other.name = "KT7F0099";
    spec.entries.insert(spec.entries.begin(), other); // entry 0 describes another device
    ConnectFixture f(spec);
    ASSERT_TRUE(f.rig.started());
    f.rig.sim().setIdentity(sim::identityFromPrm(*f.rig.prm(), 1));

    auto records = f.connect();

    EXPECT_TRUE(errorCodes(records).empty()) << ::testing::PrintToString(texts(records));
    ASSERT_NE(connectResult(records), nullptr);
    EXPECT_EQ(f.session.ctx()->entryIndex, 1);
    EXPECT_STREQ(connectResult(records)->deviceName, "KT7F0032");
}

// deviceFlags bits 16 and 17 (supported-commands bit 5): no geometry check,
// and the name is shown with 'X' from its fifth character on.
TEST(ConnectIdentify, MaskedNameAndNoGeometryCheck)
{
    PrmSpec spec = shortFormDevice();
    spec.supportedCommands |= 0x20;
    spec.entries[0].name = "W31C0123  ";
    ConnectFixture f(spec);
    ASSERT_TRUE(f.rig.started());
    sim::DeviceIdentity identity = sim::identityFromPrm(*f.rig.prm(), 0);
    identity.blockEnds.resize(3); // would fail a geometry check
    f.rig.sim().setIdentity(identity);

    auto records = f.connect();

    EXPECT_TRUE(errorCodes(records).empty()) << ::testing::PrintToString(texts(records));
    const ProgressRecord* result = connectResult(records);
    ASSERT_NE(result, nullptr);
    EXPECT_STREQ(result->deviceName, "W31CXXXX");
    EXPECT_STREQ(f.session.ctx()->deviceName, "W31CXXXX");
}

// More blocks than one signature frame can describe: the geometry cannot be
// confirmed, so the device does not match (and nothing is read past the
// reply).
TEST(ConnectIdentify, GeometryLongerThanTheReplyIsAMismatch)
{
    PrmSpec spec = shortFormDevice();
    spec.blockSize = 0x100;
    spec.blockCount = 80; // 17 + 3 x 80 bytes > 256
    spec.defaultEndBlock = 79;
    spec.areaEnds = {0x4FFF};
    spec.entries[0].endAddress = 0;
    ConnectFixture f(spec);
    ASSERT_TRUE(f.rig.started());

    auto records = f.connect();

    EXPECT_EQ(errorCodes(records), std::vector<int>{PRR_ERR_SIGNATURE});
    EXPECT_EQ(connectResult(records), nullptr);
}

} // namespace
} // namespace torv::test
