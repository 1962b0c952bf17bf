// The machine interface: every object of every command, parsed as JSON and
// checked against the documented schema (the man page's JSON OUTPUT), and
// the kinds each command produces.
#include "tests/cli/cli_fixture.h"
#include "tests/cli/json_lines.h"

#include <QJsonArray>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

namespace torv::cli_test {
namespace {

using torv::test::patternBytes;

// The image of every app.hex, at 0x100; the checksum case also writes it into the simulator's
// flash at the same address, so device and file hold the same bytes there.
const std::vector<uint8_t> kData = patternBytes(0x300, 5);

// The JSON types a field is checked against; hasType maps each one to a QJsonValue test.
enum class Type { String, Number, Bool, Array };

struct Field {
    const char* name;
    Type type;
};

// The fields every object of a kind has, with their types (the common head:
// schema, kind and time, is checked for every object).
const std::map<std::string, std::vector<Field>>& schema()
{
    // Keyed by the "kind" value. Each listed field must be present with its type, and a kind
    // missing from this map fails expectSchema.
    static const std::map<std::string, std::vector<Field>> kSchema = {
        {"version",
         {{"program", Type::String},
          {"version", Type::String},
          {"libraryVersion", Type::String},
          {"jsonSchema", Type::Number}}},
        {"record",
         {{"port", Type::String},
          {"source", Type::String},
          {"text", Type::String},
          {"phase", Type::Number},
          {"phaseName", Type::String},
          {"code", Type::Number},
          {"percent", Type::Number},
          {"scale", Type::Number}}},
        {"load",
         {{"source", Type::String},
          {"text", Type::String},
          {"phase", Type::Number},
          {"code", Type::Number},
          {"percent", Type::Number},
          {"scale", Type::Number}}},
        {"connect",
         {{"port", Type::String},
          {"deviceName", Type::String},
          {"signature", Type::Array},
          {"signatureBytes", Type::String},
          {"firmware", Type::String},
          {"firmwareVersion", Type::Number},
          {"versionWord", Type::Number},
          {"phase", Type::Number},
          {"code", Type::Number}}},
        {"security",
         {{"port", Type::String},
          {"securityByte", Type::Number},
          {"disableChipErase", Type::Bool},
          {"disableBlockErase", Type::Bool},
          {"disableProgram", Type::Bool},
          {"disableBootBlock", Type::Bool}}},
        {"result",
         {{"port", Type::String},
          {"result", Type::String},
          {"cause", Type::String},
          {"connected", Type::Bool},
          {"device", Type::String},
          {"bytes", Type::Number},
          {"seconds", Type::Number},
          {"bytesPerSecond", Type::Number}}},
        {"summary",
         {{"ports", Type::Number},
          {"succeeded", Type::Number},
          {"failed", Type::Number},
          {"exitStatus", Type::Number},
          {"results", Type::Array}}},
        {"error", {{"error", Type::String}}},
        {"warning", {{"warning", Type::String}}},
        {"frame", {{"port", Type::String}, {"direction", Type::String}, {"data", Type::String}}},
        {"prm-info", {{"path", Type::String}, {"blockCount", Type::Number}, {"supportCheck", Type::Bool}}},
        {"hex-info", {{"path", Type::String}, {"rangeStart", Type::Number}, {"imageChecksum", Type::Number}}},
        {"port", {{"port", Type::String}, {"number", Type::Number}, {"device", Type::String}}},
        {"dry-run",
         {{"command", Type::String},
          {"prm", Type::String},
          {"device", Type::String},
          {"ports", Type::Array},
          {"frequency", Type::Number}}},
    };
    return kSchema;
}

// Typed fields that some objects carry, and their type wherever they appear.
const std::vector<Field>& optionalFields()
{
    // Checked only when present. A name may also be required by one kind, as deviceName is for
    // "connect"; both lists give it the same type.
    static const std::vector<Field> kOptional = {
        {"deviceName", Type::String},      {"signature", Type::Array},     {"endAddress", Type::Number},
        {"firmware", Type::String},        {"checksum", Type::Number},     {"fileChecksum", Type::Number},
        {"mismatchAddress", Type::Number}, {"securityByte", Type::Number}, {"exitStatus", Type::Number},
    };
    return kOptional;
}

// Number means isDouble because QJsonValue holds every number as a double, so integers such as
// 65536 pass. The final return is reached only for a value outside the enum.
bool hasType(const QJsonValue& value, Type type)
{
    switch (type) {
    case Type::String:
        return value.isString();
    case Type::Number:
        return value.isDouble();
    case Type::Bool:
        return value.isBool();
    case Type::Array:
        return value.isArray();
    }
    return false;
}

// Every object: the head, the fields of its kind, the optional fields' types.
void expectSchema(const QJsonObject& object)
{
    // Every failure below prints the whole object, compact.
    SCOPED_TRACE(describe(object));
    // toInt(-1) makes a missing or non-numeric "schema" read as -1, so it fails instead of reading
    // as 0.
    EXPECT_EQ(object.value("schema").toInt(-1), 1);
    // A missing "time" gives an empty string, which the pattern rejects.
    EXPECT_TRUE(isIsoTime(object.value("time").toString().toStdString()));
    std::string kind = object.value("kind").toString().toStdString();
    auto fields = schema().find(kind);
    // The ASSERT returns only from expectSchema; the caller goes on with the next object.
    ASSERT_NE(fields, schema().end()) << "undocumented kind " << kind;
    for (const Field& field : fields->second) {
        // A missing field reads as an undefined value, which no Type accepts, so the failure names
        // the field.
        EXPECT_TRUE(hasType(object.value(field.name), field.type)) << field.name;
    }
    for (const Field& field : optionalFields()) {
        if (object.contains(field.name)) {
            EXPECT_TRUE(hasType(object.value(field.name), field.type)) << field.name;
        }
    }
}

// A set, so repeated kinds collapse; the test compares it with the case's set exactly, so an extra
// kind fails as well as a missing one.
std::set<std::string> kindsOf(const std::vector<QJsonObject>& objects)
{
    std::set<std::string> kinds;
    for (const QJsonObject& object : objects) {
        kinds.insert(object.value("kind").toString().toStdString());
    }
    return kinds;
}

// Makes the fixture's protected members public so the cases' prepare lambdas, which get a
// JsonSchema&, can call them.
class JsonSchema : public CliDeviceTest {
public:
    // For the cases' preparations.
    using CliDeviceTest::addSimulator;
    using CliDeviceTest::sim;
};

// One command run. A negative status skips the exit status check, and an empty kinds set skips the
// kinds check. check runs after every object has passed expectSchema.
struct KindCase {
    const char* name;
    std::function<void(JsonSchema&)> prepare;
    std::vector<std::string> arguments; // "@hex" stands for the load file; --json is added
    int status;
    std::set<std::string> kinds;
    std::function<void(const std::vector<QJsonObject>&)> check;
};

// Writes two bytes into the simulator's flash at 0x100, where the load file begins; the verify
// case expects its mismatch at that address.
void dirty(torv::sim::Simulator& sim)
{
    const uint8_t bytes[] = {0x00, 0x12};
    sim.setFlash(0x100, bytes);
}

// Fails when the count is not one but does not stop. With none it returns an empty object, so the
// caller's own checks fail on undefined values instead of reading past the end; with several it
// returns the first.
QJsonObject only(const std::vector<QJsonObject>& objects, const char* kind)
{
    std::vector<QJsonObject> found = ofKind(objects, kind);
    EXPECT_EQ(found.size(), 1u) << kind;
    return found.empty() ? QJsonObject() : found.front();
}

std::vector<KindCase> kindCases()
{
    // For cases that need no preparation.
    auto none = [](JsonSchema&) {};
    return {
        {"signature: the answers are typed",
         none,
         {"signature"},
         0,
         {"record", "connect", "result"},
         [](const std::vector<QJsonObject>& objects) {
             QJsonObject connect = only(objects, "connect");
             EXPECT_EQ(connect.value("deviceName").toString(), "KT7F0032");
             EXPECT_EQ(connect.value("signature").toArray(), (QJsonArray{0x10, 0x7F, 0x04, 0xFE}));
             EXPECT_EQ(connect.value("firmware").toString(), "1.23");
             // endAddress must come on at least one record and also on the result.
             bool endAddress = std::any_of(objects.begin(), objects.end(), [](const QJsonObject& o) {
                 return o.value("kind") == "record" && o.value("endAddress").isDouble();
             });
             EXPECT_TRUE(endAddress);
             EXPECT_TRUE(only(objects, "result").value("endAddress").isDouble());
         }},
        {"epv with checksum: load records and the checksums",
         none,
         {"epv", "@hex", "--options", "blank,verify,checksum"},
         0,
         {"load", "record", "connect", "result"},
         [](const std::vector<QJsonObject>& objects) {
             QJsonObject result = only(objects, "result");
             EXPECT_EQ(result.value("result").toString(), "ok");
             EXPECT_EQ(result.value("bytes").toInt(), 65536);
             EXPECT_GT(result.value("bytesPerSecond").toDouble(), 0.0);
             EXPECT_TRUE(result.value("checksum").isDouble());
             // The result closes a single-port run.
             EXPECT_EQ(objects.back().value("kind").toString(), "result");
         }},
        {"checksum with a load file: device and file checksums agree",
         [](JsonSchema& t) { t.sim().setFlash(0x100, kData); },
         {"checksum", "@hex"},
         0,
         {"load", "record", "connect", "result"},
         [](const std::vector<QJsonObject>& objects) {
             QJsonObject result = only(objects, "result");
             EXPECT_TRUE(result.value("checksum").isDouble());
             EXPECT_EQ(result.value("checksum"), result.value("fileChecksum"));
         }},
        {"verify that differs: the error and the mismatch address",
         [](JsonSchema& t) { dirty(t.sim()); },
         {"verify", "@hex"},
         1,
         {"load", "record", "connect", "error", "result"},
         [](const std::vector<QJsonObject>& objects) {
             QJsonObject result = only(objects, "result");
             EXPECT_EQ(result.value("result").toString(), "failed");
             // -1 if the field is missing, so a missing address cannot pass.
             EXPECT_EQ(result.value("mismatchAddress").toInt(-1), 0x100);
             bool coded = std::any_of(objects.begin(), objects.end(), [](const QJsonObject& o) {
                 return o.value("kind") == "record" && o.value("code").toInt() == 20 &&
                        o.value("phaseName") == "verify";
             });
             EXPECT_TRUE(coded);
         }},
        {"get-security: the protections as booleans",
         none,
         {"get-security"},
         0,
         {"connect", "security", "result"},
         [](const std::vector<QJsonObject>& objects) {
             QJsonObject security = only(objects, "security");
             EXPECT_FALSE(security.value("disableProgram").toBool());
         }},
        {"data outside the range: a warning object",
         none,
         {"program", "@hex", "--range", "block:1-1"},
         -1, // the range's outcome is not this test's business
         {},
         [](const std::vector<QJsonObject>& objects) {
             std::vector<QJsonObject> warnings = ofKind(objects, "warning");
             ASSERT_EQ(warnings.size(), 1u);
             EXPECT_TRUE(warnings.front().value("warning").toString().startsWith("WARNING:"));
         }},
        {"two ports: a summary closes the run",
         [](JsonSchema& t) { t.addSimulator(2); },
         {"--port", "2", "signature"},
         0,
         {"record", "connect", "result", "summary"},
         [](const std::vector<QJsonObject>& objects) {
             // With more than one port the summary, not a result, is the last line.
             EXPECT_EQ(objects.back().value("kind").toString(), "summary");
             QJsonObject summary = objects.back();
             EXPECT_EQ(summary.value("ports").toInt(), 2);
             EXPECT_EQ(summary.value("succeeded").toInt(), 2);
             EXPECT_EQ(summary.value("exitStatus").toInt(-1), 0);
             EXPECT_EQ(summary.value("results").toArray().size(), 2);
         }},
        {"--dry-run: one object, nothing sent",
         none,
         {"--dry-run", "signature"},
         0,
         {"dry-run"},
         [](const std::vector<QJsonObject>& objects) {
             EXPECT_EQ(only(objects, "dry-run").value("command").toString(), "signature");
         }},
        {"a load file that is missing: an error with exit status 2",
         none,
         {"program", "missing.hex"},
         2,
         {"error"},
         [](const std::vector<QJsonObject>& objects) {
             // exitStatus is one of the optional fields, so expectSchema has already checked that
             // it is a number if present.
             EXPECT_EQ(only(objects, "error").value("exitStatus").toInt(-1), 2);
         }},
        {"an option that does not parse: an error with exit status 2",
         none,
         {"--freq", "fast", "signature"},
         2,
         {"error"},
         [](const std::vector<QJsonObject>& objects) {
             EXPECT_EQ(only(objects, "error").value("exitStatus").toInt(-1), 2);
         }},
        {"an unknown option: an error with exit status 2",
         none,
         {"--no-such-option", "signature"},
         2,
         {"error"},
         [](const std::vector<QJsonObject>&) {}},
    };
}

TEST_F(JsonSchema, EveryCommandGivesDocumentedObjectsOfItsKinds)
{
    // All cases share one fixture: each starts the rig, prepares it, runs and tears it down, so
    // the next case starts from a fresh rig and simulator.
    for (const KindCase& c : kindCases()) {
        SCOPED_TRACE(c.name);
        startRig();
        c.prepare(*this);
        // Written after prepare, so a case that adds simulators still gets the same file.
        std::string hex = hexFile("app.hex", 0x100, kData);
        // --json goes first; "@hex" becomes the file's path and every other argument is passed
        // unchanged.
        std::vector<std::string> arguments = {"--json"};
        for (const std::string& argument : c.arguments) {
            arguments.push_back(argument == "@hex" ? hex : argument);
        }
        CliRun run = cli(arguments);
        if (c.status >= 0) {
            EXPECT_EQ(run.status, c.status) << describe(run);
        }
        std::string error;
        std::vector<QJsonObject> objects = parseJsonLines(run.out, error);
        // These ASSERTs end the whole test, so the cases after a failing one do not run.
        ASSERT_TRUE(error.empty()) << error << "\n" << describe(run);
        ASSERT_FALSE(objects.empty()) << describe(run);
        for (const QJsonObject& object : objects) {
            expectSchema(object);
        }
        if (!c.kinds.empty()) {
            EXPECT_EQ(kindsOf(objects), c.kinds) << describe(run);
        }
        c.check(objects);
        // Called by hand so the next case's startRig begins clean.
        TearDown();
    }
}

TEST_F(JsonSchema, CommandsWithoutADeviceGiveTheirKinds)
{
    // One rig for all the cases, since none of them talks to a device.
    startRig();
    std::string hex = hexFile("app.hex", 0x100, kData);
    struct Case {
        std::vector<std::string> arguments;
        std::set<std::string> kinds;
    } cases[] = {
        {{"prm-info", rig().prmPath(), "--json"}, {"prm-info"}},
        {{"hex-info", hex, "--json"}, {"load", "hex-info"}},
        {{"--json", "--version"}, {"version"}},
        {{"--version", "--json", "signature"}, {"version"}}, // --version wins over a command
    };
    // --json comes before or after the other arguments, so its position does not matter.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        CliRun run = runCli(c.arguments);
        EXPECT_EQ(run.status, 0) << describe(run);
        std::string error;
        std::vector<QJsonObject> objects = parseJsonLines(run.out, error);
        ASSERT_TRUE(error.empty()) << error;
        ASSERT_FALSE(objects.empty()) << describe(run);
        for (const QJsonObject& object : objects) {
            expectSchema(object);
        }
        EXPECT_EQ(kindsOf(objects), c.kinds);
    }
}

// Text mode prints "torv-cli <version>" as its first line with nothing on stderr; JSON mode gives
// exactly one version object carrying the same version and program name.
TEST(Version, TextAndJsonGiveTheProjectVersion)
{
    CliRun text = runCli({"--version"});
    EXPECT_EQ(text.status, 0);
    std::vector<std::string> lines = text.outLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), std::string("torv-cli ") + TORV_PROJECT_VERSION);
    EXPECT_EQ(text.err, "");

    CliRun json = runCli({"--version", "--json"});
    EXPECT_EQ(json.status, 0);
    std::string error;
    std::vector<QJsonObject> objects = parseJsonLines(json.out, error);
    // On failure this prints the parse error and the raw output.
    ASSERT_EQ(objects.size(), 1u) << error << json.out;
    EXPECT_EQ(objects[0].value("kind").toString(), "version");
    EXPECT_EQ(objects[0].value("version").toString().toStdString(), TORV_PROJECT_VERSION);
    EXPECT_EQ(objects[0].value("program").toString(), "torv-cli");
}

} // namespace
} // namespace torv::cli_test
