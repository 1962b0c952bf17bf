// The typed fields of a record's JSON object, read back with a JSON parser,
// and the common head of every object.
#include "cli/json_schema.h"
#include "cli/record_fields.h"
#include "tests/cli/json_lines.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <cstring>
#include <set>

namespace torv::cli {
namespace {

// Parses the text as one JSON document. A text that is not a JSON object fails the expectation,
// and QJsonDocument::object() then returns an empty object, so the field checks that follow fail
// instead of crashing.
QJsonObject parsed(const std::string& text)
{
    QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text));
    EXPECT_TRUE(document.isObject()) << text;
    return document.object();
}

// The record starts value-initialised. strncpy copies at most sizeof text - 1 bytes, so the last
// byte stays zero and the text is terminated even when the source is too long. Percent and scale
// are fixed at 50 of 100 so that only the text and phase vary between cases.
ProgressRecord recordOf(const char* text, int32_t phase)
{
    ProgressRecord record{};
    std::strncpy(record.text, text, sizeof record.text - 1);
    record.phase = phase;
    record.percent = 50;
    record.scale = 100;
    return record;
}

// Each text carries a figure that becomes a typed field next to the untouched text. The bytes "10
// 7F 04 FE" are read as hex and give 16, 127, 4, 254. "0001FFFF" gives 0x1FFFF = 131071, and
// "[8000]" gives 0x8000 = 32768. A signature of three bytes is kept at three.
TEST(RecordFields, TheTextsThatCarryFiguresGiveTypedFields)
{
    struct Case {
        const char* text;
        const char* field;
        QJsonValue value;
    } cases[] = {
        {"Device name: KT7F0128HA", "deviceName", QJsonValue("KT7F0128HA")},
        {"Device data:  10 7F 04 FE", "signature", QJsonArray{16, 127, 4, 254}},
        {"Device data:  10 7F 04", "signature", QJsonArray{16, 127, 4}},
        {"Device end addr: 0001FFFF", "endAddress", QJsonValue(0x1FFFF)},
        {"Firmware Version: 1.23", "firmware", QJsonValue("1.23")},
        {"CHECK SUM: [8000]", "checksum", QJsonValue(0x8000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The signature-read phase is passed in, and the object must name it "signature", whatever
        // the text says.
        QJsonObject object = parsed(recordObject("flash", recordOf(c.text, PRR_PHASE_SIGREAD)).text());
        EXPECT_EQ(object.value(c.field), c.value);
        EXPECT_EQ(object.value("text").toString().toStdString(), c.text);
        EXPECT_EQ(object.value("phaseName").toString(), "signature");
    }
}

// A bar percentage, a checksum cut off before its closing bracket, single-digit bytes, a non-hex
// address and an empty text each leave the object with exactly 7 keys, the count with no typed
// field added.
TEST(RecordFields, OtherTextsGiveNone)
{
    for (const char* text : {"Flash Programming <50%>...", "CHECK SUM: [80", "Device data:  1 2 3",
                             "Device end addr: xyz", ""}) {
        SCOPED_TRACE(text);
        QJsonObject object = parsed(recordObject("flash", recordOf(text, PRR_PHASE_PROGRAM)).text());
        EXPECT_EQ(object.keys().size(), 7) << cli_test::describe(object);
    }
}

TEST(JsonSchemaHead, EveryObjectStartsWithSchemaKindAndTime)
{
    JsonObject body;
    body.add("bytes", 10);
    // jsonLine puts the schema number, the kind name and a stamped time at the head, then the
    // port, then every field of the body.
    QJsonObject object = parsed(jsonLine(JsonKind::Result, "COM3", body));
    EXPECT_EQ(object.value("schema").toInt(), kJsonSchema);
    EXPECT_EQ(object.value("kind").toString(), "result");
    EXPECT_TRUE(cli_test::isIsoTime(object.value("time").toString().toStdString()));
    EXPECT_EQ(object.value("port").toString(), "COM3");
    EXPECT_EQ(object.value("bytes").toInt(), 10);
    // With an empty port, an empty body and a given time, only 3 keys remain, so an empty port is
    // left out and the given time is used verbatim.
    QJsonObject empty = parsed(jsonLine(JsonKind::Version, "", JsonObject(), "2026-01-02T03:04:05.006Z"));
    EXPECT_EQ(empty.keys().size(), 3);
    EXPECT_EQ(empty.value("time").toString(), "2026-01-02T03:04:05.006Z");
}

// kindName must map every listed kind away from "unknown", and set::insert reports false on a
// duplicate, so two kinds sharing one name fail here.
TEST(JsonSchemaHead, EveryKindHasItsOwnName)
{
    std::set<std::string_view> names;
    for (JsonKind kind :
         {JsonKind::Version, JsonKind::Record, JsonKind::Load, JsonKind::Connect, JsonKind::Security,
          JsonKind::Result, JsonKind::Summary, JsonKind::Error, JsonKind::Warning, JsonKind::Frame,
          JsonKind::PrmInfo, JsonKind::HexInfo, JsonKind::Port, JsonKind::DryRun}) {
        EXPECT_NE(kindName(kind), "unknown");
        EXPECT_TRUE(names.insert(kindName(kind)).second) << kindName(kind);
    }
}

} // namespace
} // namespace torv::cli
