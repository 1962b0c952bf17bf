// The signature read after a connect: its texts in both signature forms, the
// warnings it only shows, and the silent get-security request.
#include "tests/connect/connect_helpers.h"

namespace torv::test {
namespace {

// Pairs a record's text with its percent so that a whole signature read can be compared in one
// EXPECT_EQ.
struct Line {
    std::string text;
    int percent;
};

// Keeps text and percent of each record in order; phase and code are checked separately where
// needed.
std::vector<Line> lines(const std::vector<ProgressRecord>& records)
{
    std::vector<Line> out;
    for (const auto& r : records) {
        out.push_back({r.text, r.percent});
    }
    return out;
}

// Defined in the same namespace as Line so gtest finds operator== and PrintTo by
// argument-dependent lookup; a failure then prints entries such as "Device name: KT7F0032" 20%.
bool operator==(const Line& a, const Line& b)
{
    return a.text == b.text && a.percent == b.percent;
}
void PrintTo(const Line& l, std::ostream* os)
{
    *os << '"' << l.text << "\" " << l.percent << '%';
}

// Runs PRRFlshSigread on the fixture's session and PRM and returns the records it produced; the
// call itself must return 0.
std::vector<ProgressRecord> readSignature(ConnectFixture& f)
{
    return f.run([&] { EXPECT_EQ(PRRFlshSigread(f.session.ctx(), f.rig.prm()), 0); });
}

// Gives the simulated device security byte EB and boot block 5, which the extended form shows as
// "Security Flag: 00EB" and "Boot Block Number: 005".
void withSecurity(sim::Options& o)
{
    o.identity.securityByte = 0xEB;
    o.identity.bootBlock = 0x05;
}

TEST(SignatureRead, ExtendedFormShowsSecurityAndBootBlock)
{
    ConnectFixture f(highSpeedDevice(), withSecurity);
    ASSERT_TRUE(f.rig.started());
    ASSERT_NE(connectResult(f.connect()), nullptr);

    auto records = readSignature(f);

    EXPECT_EQ(lines(records), (std::vector<Line>{{"Reading Flash Signature...", 0},
                                                 {"Device name: KT7F0032", 20},
                                                 {"Device data:  10 7F 04 FE", 30},
                                                 {"Device end addr: 00007FFF", 40},
                                                 {"Security Flag: 00EB", 70},
                                                 {"Boot Block Number: 005", 80},
                                                 {"Firmware Version: 1.23", 100}}));
    // From the second record on, every record must belong to the signature-read phase and carry no
    // error code.
    for (size_t i = 1; i < records.size(); ++i) {
        EXPECT_EQ(records[i].phase, PRR_PHASE_SIGREAD) << records[i].text;
        EXPECT_EQ(records[i].code, 0) << records[i].text;
    }
    // Unlike connect, the signature read closes the port and returns the context to idle when it
    // ends.
    EXPECT_FALSE(portOpen(f.session.ctx()));
    EXPECT_EQ(phaseOf(f.session.ctx()), PRR_PHASE_IDLE);
}

TEST(SignatureRead, ShortFormShowsTheBlockCount)
{
    ConnectFixture f(shortFormDevice());
    ASSERT_TRUE(f.rig.started());
    ASSERT_NE(connectResult(f.connect()), nullptr);

    auto records = readSignature(f);

    // The short form has three signature bytes and shows a block count at 50 percent in place of
    // the security flag and boot block lines.
    EXPECT_EQ(lines(records), (std::vector<Line>{{"Reading Flash Signature...", 0},
                                                 {"Device name: KT7F0032", 20},
                                                 {"Device data:  10 7F 03", 30},
                                                 {"Device end addr: 00007FFF", 40},
                                                 {"Block/Areas:   32", 50},
                                                 {"Firmware Version: 1.23", 100}}));
}

// The signature read does not check the device: it shows what it reads.
TEST(SignatureRead, AnotherBlockCountIsOnlyAWarning)
{
    ConnectFixture f(shortFormDevice());
    ASSERT_TRUE(f.rig.started());
    ASSERT_NE(connectResult(f.connect()), nullptr);
    // The identity is built from PRM entry 0 and then changed to 31 blocks and another name, so
    // the device no longer matches the PRM it was connected with.
    sim::DeviceIdentity identity = sim::identityFromPrm(*f.rig.prm(), 0);
    identity.blockEnds.resize(31);
    identity.name = "W31C0123";
    f.rig.sim().setIdentity(identity);

    auto records = readSignature(f);

    EXPECT_TRUE(errorCodes(records).empty()) << ::testing::PrintToString(texts(records));
    EXPECT_TRUE(hasText(records, "Device name: W31C0123"));
    EXPECT_TRUE(hasText(records, "Block/Areas:   31"));
    // The mismatch yields one warning at 60 percent but no error code, and the read still finishes
    // with the firmware version as its last record.
    auto warning = withText(records, "WARNING: Invalid Block/Areas [31]");
    ASSERT_EQ(warning.size(), 1u);
    EXPECT_EQ(warning[0].percent, 60);
    EXPECT_EQ(records.back().text, std::string("Firmware Version: 1.23"));
}

TEST(SignatureRead, MaskedNameAndNoEndAddressWithoutGeometry)
{
    PrmSpec spec = shortFormDevice();
    // Setting bit 0x20 of supportedCommands with a space-padded name gives the masked name
    // "W31CXXXX" and leaves out the end address and block count lines.
    spec.supportedCommands |= 0x20;
    spec.entries[0].name = "W31C0123  ";
    ConnectFixture f(spec);
    ASSERT_TRUE(f.rig.started());
    ASSERT_NE(connectResult(f.connect()), nullptr);

    auto records = readSignature(f);

    EXPECT_EQ(texts(records), (std::vector<std::string>{"Reading Flash Signature...", "Device name: W31CXXXX",
                                                        "Device data:  10 7F 03", "Firmware Version: 1.23"}));
}

TEST(SignatureRead, WithoutAConnectEndsWithCode14)
{
    ConnectFixture f;
    ASSERT_TRUE(f.rig.started());

    auto records = readSignature(f);

    ASSERT_EQ(records.size(), 1u);
    // Without a prior connect the sequence stops with PRR_ERR_NOT_CONNECTED in a single record and
    // sends nothing to the device.
    EXPECT_EQ(records[0].code, PRR_ERR_NOT_CONNECTED);
    EXPECT_TRUE(f.rig.sim().commands().empty());
}

TEST(SignatureRead, AVersionReadFailureEndsTheSequenceWithItsCode)
{
    ConnectFixture f;
    ASSERT_TRUE(f.rig.started());
    ASSERT_NE(connectResult(f.connect()), nullptr);
    // The fault is added after the connect, so only the signature read's version command C5 gets
    // the unexpected status 55.
    f.rig.sim().addFault({.kind = sim::FaultKind::kWrongStatus, .command = 0xC5, .count = 1, .status = 0x55});

    auto records = readSignature(f);

    EXPECT_EQ(errorCodes(records), std::vector<int>{PRR_ERR_ILLEGAL_STATUS});
    EXPECT_FALSE(hasText(records, "Firmware Version: 1.23"));
    EXPECT_FALSE(portOpen(f.session.ctx()));
}

TEST(GetSecurity, WritesNoRecordAndHandsOverTheSecurityByte)
{
    ConnectFixture f(highSpeedDevice(), withSecurity);
    ASSERT_TRUE(f.rig.started());
    ASSERT_NE(connectResult(f.connect()), nullptr);
    FlashContext* ctx = f.session.ctx();
    // securityReady is cleared with a release store first, so reading 1 through the acquire load
    // afterwards proves that PRRGetSecurity set it.
    __atomic_store_n(&ctx->securityReady, 0, __ATOMIC_RELEASE);
    f.rig.sim().clearCommands();

    auto records = f.run([&] { EXPECT_EQ(PRRGetSecurity(ctx, f.rig.prm()), 0); });

    EXPECT_TRUE(records.empty()) << ::testing::PrintToString(texts(records));
    EXPECT_EQ(__atomic_load_n(&ctx->securityReady, __ATOMIC_ACQUIRE), 1);
    // Byte 17 of the context's signature holds the security byte read from the device.
    EXPECT_EQ(ctx->signature[17], 0xEB);
    EXPECT_EQ(commandCodes(f.rig.sim()), std::vector<uint8_t>{0xC0}); // no version read
    EXPECT_FALSE(portOpen(ctx));

    // The silent flag is lifted again: the next command reports as usual.
    ASSERT_NE(connectResult(f.connect()), nullptr);
    EXPECT_TRUE(hasText(readSignature(f), "Security Flag: 00EB"));
}

} // namespace
} // namespace torv::test
