// What torv-cli prints: quiet and JSON filtering, port prefixes, the log
// file, the progress bar and JSON text.
#include "cli/json_text.h"
#include "cli/output.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <unistd.h>

namespace torv::cli {
namespace {

// Gives one Output its own standard output and standard error strings so a test can read both
// back; out and err are declared before output, so they are built before Output's constructor is
// handed them.
struct Capture {
    std::ostringstream out, err;
    Output output;
    explicit Capture(OutputMode mode) : output(std::move(mode), out, err) {}
};

// The text with every ISO 8601 time replaced by "T", for comparing lines that carry the time.
std::string withoutTimes(const std::string& text)
{
    // Static, so the pattern is compiled once; it needs a four-digit year, two-digit date and
    // clock fields, exactly three fraction digits and a trailing Z, so a time in any other form
    // stays in the text and the comparison fails.
    static const std::regex kTime(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z)");
    return std::regex_replace(text, kTime, "T");
}

std::string readFile(const std::string& path)
{
    // Binary mode keeps the file's line ends byte for byte; a file that cannot be opened gives an
    // empty string.
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(Output, LinesAndErrorsGoToTheirStreams)
{
    Capture c(OutputMode{});
    // In the default mode the port is not shown: line() writes the bare text to standard output,
    // and error() only adds the program name on standard error.
    c.output.line("COM1", "Flash Erasing...");
    c.output.error("COM1", "no such device: /dev/ttyUSB9");
    EXPECT_EQ(c.out.str(), "Flash Erasing...\n");
    EXPECT_EQ(c.err.str(), "torv-cli: no such device: /dev/ttyUSB9\n");
}

TEST(Output, EveryErrorLineStartsWithTheProgramNameOnce)
{
    struct Case {
        const char* port;
        const char* text;
        const char* line;
    } cases[] = {
        {"", "cannot write out.bin", "torv-cli: cannot write out.bin\n"},
        {"", "torv-cli: cannot write out.bin", "torv-cli: cannot write out.bin\n"},
        {"COM2", "torv-cli: no such device", "torv-cli: COM2: no such device\n"},
    };
    // With ports prefixed, an empty port adds nothing, a program name already leading the text is
    // not doubled, and for COM2 the name moves in front of the port.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        OutputMode mode;
        mode.prefixPorts = true;
        Capture capture(mode);
        capture.output.error(c.port, c.text);
        EXPECT_EQ(capture.err.str(), c.line);
        EXPECT_EQ(capture.out.str(), "");
    }
}

TEST(Output, JsonErrorsAreObjectsOnStandardOutputToo)
{
    OutputMode mode;
    mode.json = true;
    mode.quiet = true;
    Capture c(mode);
    // Quiet does not hide errors, and JSON mode adds an error object on standard output besides
    // the usual standard error line; the object drops the program name from the text and carries
    // the third argument as exitStatus.
    c.output.error("", "torv-cli: Error on Load File (a.hex: line 2: bad digit)", 2);
    EXPECT_EQ(
        withoutTimes(c.out.str()),
        "{\"schema\":1,\"kind\":\"error\",\"time\":\"T\",\"source\":\"error\",\"error\":\"Error on Load "
        "File (a.hex: line 2: bad digit)\",\"exitStatus\":2}\n");
    EXPECT_EQ(c.err.str(), "torv-cli: Error on Load File (a.hex: line 2: bad digit)\n");
}

TEST(Output, AFailedLogWriteIsReportedOnce)
{
    OutputMode mode;
    mode.logPath = "/dev/full"; // every write fails with ENOSPC
    Capture c(mode);
    EXPECT_TRUE(c.output.logHealthy());
    c.output.line("", "Flash Erasing...");
    c.output.line("", "chip erase finish.");
    EXPECT_FALSE(c.output.logHealthy());
    // find returning 0 means the report opens the standard error text, and the only newline being
    // its last character means two failed writes gave one report line; standard output still gets
    // both lines.
    EXPECT_EQ(c.err.str().find("torv-cli: writing the log file /dev/full failed"), 0u) << c.err.str();
    EXPECT_EQ(c.err.str().find('\n'), c.err.str().size() - 1) << "reported once: " << c.err.str();
    EXPECT_EQ(c.out.str(), "Flash Erasing...\nchip erase finish.\n");
}

TEST(Output, LogFileThatCannotBeOpenedIsRefused)
{
    std::string folder =
        std::filesystem::temp_directory_path() / ("torv-cli-nolog-" + std::to_string(getpid()));
    std::filesystem::create_directory(folder);
    struct Case {
        std::string path;
        bool ok;
        const char* cause;
    } cases[] = {
        {folder + "/missing/run.log", false, "No such file or directory"},
        {folder, false, "Is a directory"},
        {"/dev/null", false, "not a regular file"},
        {folder + "/run.log", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        // An empty cause is found at position 0 of any text, so the accepted case places no
        // condition on the message.
        EXPECT_EQ(checkLogFile(c.path, error), c.ok);
        EXPECT_NE(error.find(c.cause), std::string::npos) << error;
    }
    // EXPECT checks do not end the test, so the folder is removed even after a failing case.
    std::filesystem::remove_all(folder);
}

TEST(Output, GangPrefixesEveryLineWithItsPort)
{
    OutputMode mode;
    mode.prefixPorts = true;
    Capture c(mode);
    // A line gets its port before the text, an error gets the program name before the port, and a
    // line with an empty port gets no prefix.
    c.output.line("COM3", "chip erase finish.");
    c.output.error("COM4", "ERROR: COM port open error!");
    c.output.line("", "summary without a port");
    EXPECT_EQ(c.out.str(), "COM3: chip erase finish.\nsummary without a port\n");
    EXPECT_EQ(c.err.str(), "torv-cli: COM4: ERROR: COM port open error!\n");
}

TEST(Output, QuietKeepsOnlyImportantLines)
{
    OutputMode mode;
    mode.quiet = true;
    Capture c(mode);
    // Quiet keeps a line only when its third argument is true, and this progress call writes
    // nothing to either stream.
    c.output.line("", "Flash Programming <10%>...");
    c.output.line("", "ERROR: Flash verify error!", true);
    c.output.progress("", ProgressState{"program", 50, 100, 1.0, 1.0, true});
    EXPECT_EQ(c.out.str(), "ERROR: Flash verify error!\n");
    EXPECT_EQ(c.err.str(), "");
}

TEST(Output, JsonReplacesTextLinesAndCarriesThePort)
{
    OutputMode mode;
    mode.json = true;
    Capture c(mode);
    // In JSON mode line() prints nothing; each object starts with schema, kind and time, then port
    // when it is not empty, then its own fields in the order added.
    c.output.line("COM1", "not shown as text");
    JsonObject object;
    object.add("text", "chip erase finish.").add("percent", 100);
    c.output.json(JsonKind::Record, "COM1", object);
    c.output.json(JsonKind::HexInfo, "", JsonObject().add("path", "a.hex"));
    EXPECT_EQ(withoutTimes(c.out.str()),
              "{\"schema\":1,\"kind\":\"record\",\"time\":\"T\",\"port\":\"COM1\",\"text\":\"chip erase "
              "finish.\",\"percent\":100}\n"
              "{\"schema\":1,\"kind\":\"hex-info\",\"time\":\"T\",\"path\":\"a.hex\"}\n");
}

TEST(Output, JsonObjectsAreDroppedWithoutJsonMode)
{
    Capture c(OutputMode{});
    c.output.json(JsonKind::Record, "COM1", JsonObject().add("a", 1), true);
    EXPECT_EQ(c.out.str(), "");
}

TEST(Output, LogGetsEveryLineWithALineEndEvenQuietOrJson)
{
    std::string path = std::filesystem::temp_directory_path() / ("torv-cli-log-" + std::to_string(getpid()));
    // Removing the file first makes the log hold only this run's lines.
    std::filesystem::remove(path);
    OutputMode mode;
    mode.quiet = true;
    mode.json = true;
    mode.prefixPorts = true;
    mode.logPath = path;
    {
        // The Capture is destroyed at the end of this block, before the file is read, so its
        // Output is gone when the log's text is compared.
        Capture c(mode);
        // The log ignores quiet and JSON mode and keeps the port prefix, but the error line in it
        // carries no program name.
        c.output.line("COM2", "Flash Erasing...");
        c.output.error("COM2", "ERROR: Flash write error!");
        c.output.line("COM2", std::string(300, 'x')); // longer than one PRRLogWrite text
    }
    // every line starts with its time
    EXPECT_EQ(withoutTimes(readFile(path)),
              "T COM2: Flash Erasing...\nT COM2: ERROR: Flash write error!\nT COM2: " +
                  std::string(300, 'x') + "\n");
    std::filesystem::remove(path);
}

TEST(Output, ProgressBarIsRedrawnAroundLines)
{
    OutputMode mode;
    mode.progressBar = true;
    Capture c(mode);
    // 4096 bytes in 2.0 s is 2048 B/s, shown as 2.0 kB/s because a kB here is 1000 bytes.
    c.output.progress("COM1", ProgressState{"program", 40, 4096, 2.0, 2.0, true});
    EXPECT_NE(c.err.str().find("40%"), std::string::npos);
    EXPECT_NE(c.err.str().find("2.0 kB/s"), std::string::npos);
    // Emptying the buffer lets the next checks see only what the following call writes.
    c.err.str("");
    c.output.line("COM1", "Flash Programming <50%>...");
    // the bar is cleared before the line and drawn again after it
    EXPECT_EQ(c.err.str().rfind("\r\033[K", 0), 0u);
    EXPECT_NE(c.err.str().find("40%"), std::string::npos);
    c.err.str("");
    c.output.endProgress();
    EXPECT_EQ(c.err.str(), "\r\033[K");
}

TEST(RateText, Units)
{
    // Zero seconds gives 0 B/s rather than a division; kB/s has one decimal (11520 / 1000 = 11.52,
    // shown 11.5) and MB/s two (3000000 over 2 s is 1.5 MB/s, shown 1.50).
    EXPECT_EQ(rateText(0, 0), "0 B/s");
    EXPECT_EQ(rateText(500, 1), "500 B/s");
    EXPECT_EQ(rateText(11520, 1), "11.5 kB/s");
    EXPECT_EQ(rateText(3000000, 2), "1.50 MB/s");
}

TEST(JsonString, EscapesWhatJsonNeeds)
{
    struct Case {
        std::string text;
        std::string json;
    };
    const Case cases[] = {
        {"plain", "\"plain\""},
        {"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
        {"a\tb\nc\r", "\"a\\tb\\nc\\r\""},
        {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001F\\u007F\""},
        {"caf\xc3\xa9 \xe3\x83\x86", "\"caf\xc3\xa9 \xe3\x83\x86\""}, // valid UTF-8 passes
        {"bad \xff\xc3", "\"bad \\u00FF\\u00C3\""},                   // stray bytes are escaped
        {"\xe0\x80\x80", "\"\\u00E0\\u0080\\u0080\""},                // overlong form
    };
    for (const Case& c : cases) {
        EXPECT_EQ(jsonString(c.text), c.json);
    }
}

TEST(JsonObject, FieldsInOrder)
{
    JsonObject object;
    object.add("s", "x")
        .add("i", -3)
        .add("u", uint64_t{5000000000})
        .add("b", false)
        .add("d", 1.5)
        .addRaw("a", "[1,2]");
    // Fields keep the order they were added in, a uint64_t above 32 bits prints in full, and
    // addRaw inserts its text unquoted.
    EXPECT_EQ(object.text(), "{\"s\":\"x\",\"i\":-3,\"u\":5000000000,\"b\":false,\"d\":1.5,\"a\":[1,2]}");
    // JSON has no NaN, so a NaN double is written as null.
    EXPECT_EQ(JsonObject().add("nan", std::nan("")).text(), "{\"nan\":null}");
}

} // namespace
} // namespace torv::cli
