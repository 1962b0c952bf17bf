// The flash exports through the public interface, with the library's own
// sequences and no device.
#include "control/torvctl.h"
#include "tests/support/flash_session.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

namespace torv::test {
namespace {

// `PRRGetVersion` must report exactly 273.
TEST(FlashExports, VersionIs273)
{
    EXPECT_EQ(PRRGetVersion(), 273u);
}

// Every export that takes a context returns 1 when it gets null; `PRRFlshGetProg`, which returns a
// record pointer, returns null instead.
TEST(FlashExports, NullContextIsRefusedByEveryExport)
{
    auto prm = std::make_unique<PrmRecord>();
    DeviceSetup setup{};
    RangeSelection range{};
    const struct {
        const char* name;
        // Each call is wrapped so one loop can run them all and name the one that fails.
        std::function<int32_t()> call;
    } cases[] = {
        {"PRRFlshClose", [] { return PRRFlshClose(nullptr); }},
        {"PRRFlshReset", [&] { return PRRFlshReset(nullptr, &setup, prm.get()); }},
        {"PRRFlshCmdOpt", [] { return PRRFlshCmdOpt(nullptr, 3); }},
        {"PRRFlshEPV", [&] { return PRRFlshEPV(nullptr, prm.get(), &range, nullptr, 0); }},
        {"PRRFlshBlnk", [&] { return PRRFlshBlnk(nullptr, prm.get(), &range, 0); }},
        {"PRRFlshErase", [&] { return PRRFlshErase(nullptr, prm.get(), &range, 0); }},
        {"PRRFlshProg", [&] { return PRRFlshProg(nullptr, prm.get(), &range, nullptr, 0); }},
        {"PRRFlshVerify", [&] { return PRRFlshVerify(nullptr, prm.get(), &range, nullptr, 0); }},
        {"PRRFlshSecurity", [&] { return PRRFlshSecurity(nullptr, prm.get(), 0, 0); }},
        {"PRRFlshChecksum", [&] { return PRRFlshChecksum(nullptr, prm.get(), &range, nullptr); }},
        {"PRRFlshSigread", [&] { return PRRFlshSigread(nullptr, prm.get()); }},
        {"PRRFlshAbort", [&] { return PRRFlshAbort(nullptr, prm.get()); }},
        {"PRRGetSecurity", [&] { return PRRGetSecurity(nullptr, prm.get()); }},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.call(), 1) << c.name;
    }
    EXPECT_EQ(PRRFlshGetProg(nullptr), nullptr);
}

TEST(FlashExports, OpenGivesAnIdleContextWithItsLabelAndAClosedPort)
{
    std::string longLabel(300, 'L');
    // A 300-character label is accepted and kept as its first 255 characters.
    FlashContext* ctx = PRRFlshOpen(nullptr, PRR_NOTIFY_FLASH, longLabel.c_str());
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(std::string(ctx->label), longLabel.substr(0, 255));
    EXPECT_EQ(ctx->notifyMessage, PRR_NOTIFY_FLASH);
    // Port -1 means no port is open until a connect succeeds.
    EXPECT_EQ(ctx->port, -1);
    EXPECT_EQ(ctx->phase, PRR_PHASE_IDLE);
    EXPECT_EQ(ctx->readIndex, 0u);
    EXPECT_EQ(ctx->writeIndex, 0u);
    EXPECT_EQ(ctx->securityReady, 0);
    EXPECT_EQ(PRRFlshClose(ctx), 0);

    // A null label gives an empty one rather than a failure.
    FlashContext* unlabelled = PRRFlshOpen(nullptr, 0, nullptr);
    ASSERT_NE(unlabelled, nullptr);
    EXPECT_EQ(unlabelled->label[0], '\0');
    EXPECT_EQ(PRRFlshClose(unlabelled), 0);
}

// Every context and its worker are freed again (the leak checker of the
// sanitizer build watches this), also with commands still queued.
TEST(FlashExports, ManyContextsOpenAndCloseWithoutLeaks)
{
    auto prm = std::make_unique<PrmRecord>();
    // Four zeroed blocks give the queued commands a table to refer to.
    RangeEntry blocks[4] = {};
    prm->blockTable = blocks;
    prm->blockCount = 4;
    for (int i = 0; i < 40; ++i) {
        FlashContext* ctx = PRRFlshOpen(nullptr, PRR_NOTIFY_FLASH, "leak check");
        ASSERT_NE(ctx, nullptr);
        // Odd iterations queue options, blank check, abort and verify before closing, so close
        // must also free commands that never ran.
        if (i % 2 == 1) {
            PRRFlshCmdOpt(ctx, 1);
            PRRFlshBlnk(ctx, prm.get(), nullptr, 0);
            PRRFlshAbort(ctx, prm.get());
            PRRFlshVerify(ctx, prm.get(), nullptr, nullptr, 0);
        }
        ASSERT_EQ(PRRFlshClose(ctx), 0);
    }
}

// Without a connect the port is closed, so a device command ends at once
// with "not connected".
TEST(FlashExports, ACommandWithoutConnectEndsWithAnErrorRecord)
{
    FlashSession session;
    auto prm = std::make_unique<PrmRecord>();
    // A whole-chip range, so the range cannot be what the command refuses.
    RangeSelection range{PRR_RANGE_CHIP, 0, 0, 0};
    const struct {
        const char* name;
        std::function<void()> post;
    } cases[] = {
        {"blank check", [&] { PRRFlshBlnk(session.ctx(), prm.get(), &range, 1); }},
        {"signature read", [&] { PRRFlshSigread(session.ctx(), prm.get()); }},
        {"security", [&] { PRRFlshSecurity(session.ctx(), prm.get(), 0, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // `run` performs the post and returns the records it produced; each case expects exactly
        // one error record, `PRR_ERR_NOT_CONNECTED`, and an idle context afterwards.
        auto records = session.run(c.post);
        auto codes = errorCodes(records);
        // On failure the record texts are printed to show what came instead.
        ASSERT_EQ(codes.size(), 1u) << ::testing::PrintToString(texts(records));
        EXPECT_EQ(codes[0], PRR_ERR_NOT_CONNECTED);
        EXPECT_EQ(session.ctx()->phase, PRR_PHASE_IDLE);
    }
}

TEST(FlashExports, ConnectToAMissingPortEndsWithThePortOpenError)
{
    // An empty port directory, so COM3 does not exist.
    TempDir emptyPorts;
    setenv("TORV_PORT_DIR", emptyPorts.path().c_str(), 1);
    FlashSession session;
    auto prm = std::make_unique<PrmRecord>();
    prm->entryCount = 1;
    DeviceSetup setup{};
    setup.port = 3;
    setup.frequency = 10.0;
    setup.multiplyRate = 1.0;
    auto records = session.connect(setup, prm.get());
    // The variable is unset before any assertion, so a failing check cannot leave it set for later
    // tests.
    unsetenv("TORV_PORT_DIR");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].code, PRR_ERR_PORT_OPEN);
    EXPECT_STREQ(records[0].text, "ERROR: COM port open error!");
    // A failed open leaves the port closed.
    EXPECT_EQ(session.ctx()->port, -1);
}

std::string readFile(const std::string& path)
{
    // Binary mode, so CR LF written by the log reaches the comparison unchanged.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(LogWrite, AppendsWithoutLineEndsAndCreatesTheFile)
{
    TempDir dir;
    std::string path = dir.file("torv.log");
    // The format works like printf, with %% giving a single percent sign, and no line end is
    // added; the three calls append to one file.
    PRRLogWrite(path.c_str(), "%s <%d%%>", "first", 10);
    PRRLogWrite(path.c_str(), "second\r\n");
    PRRLogWrite(path.c_str(), "%c", 'z');
    EXPECT_EQ(readFile(path), "first <10%>second\r\nz");
}

// The 600-character text is cut to 255 and the next call appends right after it, giving 256 bytes
// in all.
TEST(LogWrite, CutsEachTextTo255Characters)
{
    TempDir dir;
    std::string path = dir.file("long.log");
    std::string text(600, 'a');
    PRRLogWrite(path.c_str(), "%s", text.c_str());
    PRRLogWrite(path.c_str(), "%s", "b");
    EXPECT_EQ(readFile(path), std::string(255, 'a') + "b");
}

TEST(LogWrite, NullNameOrUnopenableFileDoesNothing)
{
    // A null name must not crash and writes nothing.
    PRRLogWrite(nullptr, "%s", "nowhere");
    TempDir dir;
    std::string missingDir = dir.file("no/such/dir/x.log");
    // Missing directories are not created, so the file does not appear.
    PRRLogWrite(missingDir.c_str(), "dropped");
    EXPECT_FALSE(std::filesystem::exists(missingDir));
    // A directory as the file name leaves the directory in place.
    PRRLogWrite(dir.path().c_str(), "a directory cannot take it");
    EXPECT_TRUE(std::filesystem::is_directory(dir.path()));
}

} // namespace
} // namespace torv::test
