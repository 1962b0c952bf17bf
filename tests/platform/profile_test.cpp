/*
 * These tests cover an INI profile reader and writer. ProfileDocument parses text into sections
 * and keys with case-free lookup, answers text and integer queries, takes changes through set and
 * removeKey, and writes back through serialize. The file functions load, change and rewrite files
 * through it. The tests check lookup rules, that writes keep other lines byte for byte, that names
 * able to alter the file's layout are refused, and that unreadable or oversized files stay
 * untouched. They also check that a killed writer or two concurrent writers leave a whole file
 * with nothing lost.
 */
#include "platform/files/atomic_file.h"
#include "platform/profile/profile_file.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace torv::platform;
using torv::test::TempDir;

std::string slurp(const std::string& path)
{
    // The same size limit is used here as profile loading uses.
    return readWholeFile(path, profileSizeLimit).bytes;
}

// The sample mixes CRLF ends, blanks around names and values, a line without "=", a commented key,
// a repeated Port key, and a second section that differs only in case. Each lookup rule thus has a
// line to act on.
const char* const sample = "; settings of the programmer\r\n"
                           "  [Device]  \r\n"
                           "Port = 3 \r\n"
                           "  Speed=115200\r\n"
                           "\tName =  KT7F0128 board \r\n"
                           "not a pair\r\n"
                           ";Port=9\r\n"
                           "Port=4\r\n"
                           "[Paths]\r\n"
                           "Prm=C:\\dev\\a.prm\r\n"
                           "Empty=\r\n"
                           "[device]\r\n"
                           "Hidden=1\r\n";

TEST(ProfileLookup, WindowsRulesForSectionsKeysAndValues)
{
    ProfileDocument document = ProfileDocument::parse(sample);
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"Device", "Port", "3"},              // first key of a name wins
        {"DEVICE", "port", "3"},              // case does not matter
        {" device ", " PORT ", "3"},          // names are trimmed
        {"Device", "Speed", "115200"},        // leading blanks before a key
        {"Device", "Name", "KT7F0128 board"}, // blanks and tabs around the value
        {"Device", "not a pair", "dflt"},     // a line without "=" is no key
        {"Device", ";Port", "dflt"},          // a comment is no key
        {"Device", "Hidden", "dflt"},         // the first section of a name wins
        {"Paths", "Prm", "C:\\dev\\a.prm"},
        {"Paths", "Empty", ""},
        {"Paths", "Port", "dflt"},
        {"Missing", "Port", "dflt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(document.text(c.section, c.key, "dflt"), c.expected) << c.section << "/" << c.key;
    }
    // sections lists each name once in its first spelling. keys keeps duplicates in file order and
    // reads only the first section of a name, so Hidden is absent.
    EXPECT_EQ(document.sections(), (std::vector<std::string>{"Device", "Paths"}));
    EXPECT_EQ(document.keys("device"), (std::vector<std::string>{"Port", "Speed", "Name", "Port"}));
    EXPECT_EQ(document.sectionLines("PATHS"), (std::vector<std::string>{"Prm=C:\\dev\\a.prm", "Empty="}));
    EXPECT_TRUE(document.keys("Missing").empty());
}

TEST(ProfileLookup, IntegersFollowTheProfileIntegerRule)
{
    struct Case {
        const char* value;
        std::int32_t expected;
    };
    const std::vector<Case> cases = {
        {"115200", 115200},
        {"  42  ", 42},
        {"-17", -17},
        {"+8", 8},
        {"12abc", 12},
        {"abc", 0},
        {"", 77},
        {"0x1F", 31},
        {"0XfF", 255},
        {"0x", 0},
        {"-", 0},
        {"3.9", 3},
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"99999999999999999999", 2147483647},
        {"-99999999999999999999", -2147483647 - 1},
    };
    for (const Case& c : cases) {
        ProfileDocument document = ProfileDocument::parse(std::string("[S]\nK=") + c.value + "\n");
        EXPECT_EQ(document.integer("s", "k", 77), c.expected) << '"' << c.value << '"';
    }
    // A missing key yields the default.
    EXPECT_EQ(ProfileDocument::parse("[S]\n").integer("S", "K", -5), -5);
}

TEST(ProfileLookup, LineEndsAndOddBytes)
{
    struct Case {
        std::string bytes;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"[S]\rK=cr only\r", "cr only"},
        {"[S]\nK=no newline", "no newline"},
        {std::string("[S]\nK=a\0b\n", 10), nullptr},
        {"[S]\nK=\xff\xfe bytes\n", "\xff\xfe bytes"},
        {"[S\nK=unclosed\n", "unclosed"},
    };
    for (const Case& c : cases) {
        ProfileDocument document = ProfileDocument::parse(c.bytes);
        // A null expectation stands for "a\0b", which a C string cannot hold.
        std::string expected = c.expected != nullptr ? c.expected : std::string("a\0b", 3);
        EXPECT_EQ(document.text("S", "K", "?"), expected);
    }
}

TEST(ProfileLookup, TenMegabyteInputsOfOddShapes)
{
    constexpr std::size_t size = std::size_t{10} * 1024 * 1024;
    // Every input here is 10 MiB. A single value of that size survives. Input made only of CRs or
    // only of NULs yields no section. Input made only of '[' yields one section whose name is the
    // other size - 1 brackets.
    std::string hugeValue = "[S]\nK=" + std::string(size, 'v');
    EXPECT_EQ(ProfileDocument::parse(hugeValue).text("S", "K", "").size(), size);
    EXPECT_TRUE(ProfileDocument::parse(std::string(size, '\r')).sections().empty());
    EXPECT_TRUE(ProfileDocument::parse(std::string(size, '\0')).sections().empty());
    EXPECT_EQ(ProfileDocument::parse(std::string(size, '[')).sections(),
              std::vector<std::string>{std::string(size - 1, '[')});
    std::string manyKeys = "[S]\n";
    // Keys K0, K1, … are added until the text reaches the size. The serialized result must then
    // equal the input byte for byte.
    for (int i = 0; manyKeys.size() < size; ++i) {
        manyKeys += "K" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    }
    ProfileDocument document = ProfileDocument::parse(manyKeys);
    EXPECT_EQ(document.integer("s", "k1000", -1), 1000);
    EXPECT_EQ(document.serialize(), manyKeys);
}

// Every lookup of a changed document against the same text read afresh:
// the index a change keeps must be the one a reading builds.
void expectSameLookups(const ProfileDocument& changed, const std::string& step)
{
    // The serialized text is parsed again to serve as the reference. ASSERT stops the comparison
    // if sections or keys differ, before later lines compare unrelated entries.
    ProfileDocument fresh = ProfileDocument::parse(changed.serialize());
    ASSERT_EQ(changed.sections(), fresh.sections()) << step;
    for (const std::string& section : fresh.sections()) {
        ASSERT_EQ(changed.keys(section), fresh.keys(section)) << step << " [" << section << "]";
        EXPECT_EQ(changed.sectionLines(section), fresh.sectionLines(section))
            << step << " [" << section << "]";
        for (const std::string& key : fresh.keys(section)) {
            EXPECT_EQ(changed.text(section, key, "?"), fresh.text(section, key, "?"))
                << step << " [" << section << "] " << key;
        }
    }
}

TEST(ProfileLookup, ChangesKeepTheIndexOfAFreshRead)
{
    struct Change {
        const char* section;
        const char* key;
        const char* value;
    } changes[] = {
        {"Device", "Port", "5"},         // an existing key: its line is rewritten
        {"DEVICE", "Freq", "10"},        // a new key in the first of two sections of a name
        {"device", "Mult", "2"},         // again, so that the later sections move twice
        {"Paths", "Load", "/tmp/a.hex"}, // a new key in a middle section
        {"Other", "A", "1"},             // a new section at the end
        {"other", "B", "2"},             // a key in the section just added
        {"Paths", "Prm", "/tmp/b.prm"},  // an existing key after the moves
        {"Device", "Hidden", "0"},       // a key that only the later [device] held
        {"Third", "C", "3"},             // a second new section
        {"Other", "C", "4"},             // a key in a section that no longer ends the file
    };
    ProfileDocument document = ProfileDocument::parse(sample);
    expectSameLookups(document, "as read");
    for (const Change& change : changes) {
        std::string step = std::string(change.section) + "/" + change.key;
        ASSERT_TRUE(document.set(change.section, change.key, change.value)) << step;
        EXPECT_EQ(document.text(change.section, change.key, "?"), change.value) << step;
        expectSameLookups(document, step);
    }
    // A removed key set again must be added back to the index just as a fresh read would find it.
    ASSERT_TRUE(document.removeKey("Device", "Freq"));
    ASSERT_TRUE(document.set("Device", "Freq", "12"));
    expectSameLookups(document, "removed and set again");
    // A default document has no sections, and set creates them in call order.
    ProfileDocument empty;
    ASSERT_TRUE(empty.set("A", "k", "v"));
    ASSERT_TRUE(empty.set("A", "l", "w"));
    ASSERT_TRUE(empty.set("B", "k", "x"));
    expectSameLookups(empty, "built from nothing");
}

TEST(ProfileFile, MissingFileGivesDefaults)
{
    TempDir dir;
    std::string path = dir.file("NONE.INI");
    EXPECT_EQ(readProfileString(path, "A", "B", "fallback"), "fallback");
    EXPECT_EQ(readProfileInt(path, "A", "B", 9600), 9600);
    EXPECT_TRUE(readProfileSections(path).empty());
    // A missing file yields defaults and empty lists, and loadProfile reports missing.
    EXPECT_EQ(loadProfile(path).status, ProfileStatus::missing);
}

TEST(ProfileFile, WritesKeepCommentsOtherLinesCaseAndLineEnds)
{
    TempDir dir;
    std::string path = dir.write("TORV.INI", sample);
    // The first Port line is rewritten in place as Port=5, keeping the file's key spelling and
    // trimming the value. Freq goes after the last line of the first Device section, before
    // [Paths]. The new section is appended at the end, and every new line takes CRLF from the
    // file.
    ASSERT_EQ(writeProfileString(path, "DEVICE", "PORT", " 5 "), ProfileStatus::ok);
    ASSERT_EQ(writeProfileString(path, "device", "Freq", "10"), ProfileStatus::ok);
    ASSERT_EQ(writeProfileString(path, "New Section", "Key", "v"), ProfileStatus::ok);
    EXPECT_EQ(slurp(path), "; settings of the programmer\r\n"
                           "  [Device]  \r\n"
                           "Port=5\r\n"
                           "  Speed=115200\r\n"
                           "\tName =  KT7F0128 board \r\n"
                           "not a pair\r\n"
                           ";Port=9\r\n"
                           "Port=4\r\n"
                           "Freq=10\r\n"
                           "[Paths]\r\n"
                           "Prm=C:\\dev\\a.prm\r\n"
                           "Empty=\r\n"
                           "[device]\r\n"
                           "Hidden=1\r\n"
                           "[New Section]\r\n"
                           "Key=v\r\n");
    EXPECT_EQ(readProfileInt(path, "Device", "port", 0), 5);
}

TEST(ProfileFile, NewFileAndDeletes)
{
    TempDir dir;
    std::string path = dir.file("sub/NEW.INI");
    ASSERT_EQ(writeProfileString(path, "A", "One", "1"), ProfileStatus::ok);
    ASSERT_EQ(writeProfileString(path, "A", "Two", "2"), ProfileStatus::ok);
    ASSERT_EQ(writeProfileString(path, "B", "Three", "3"), ProfileStatus::ok);
    // A file created from nothing uses LF line ends.
    EXPECT_EQ(slurp(path), "[A]\nOne=1\nTwo=2\n[B]\nThree=3\n");
    EXPECT_EQ(deleteProfileKey(path, "a", "ONE"), ProfileStatus::ok);
    // Deleting an absent key still reports ok. Deleting a section removes its header and its keys.
    EXPECT_EQ(deleteProfileKey(path, "a", "absent"), ProfileStatus::ok);
    EXPECT_EQ(deleteProfileSection(path, "b"), ProfileStatus::ok);
    EXPECT_EQ(slurp(path), "[A]\nTwo=2\n");
    EXPECT_EQ(readProfileKeys(path, "A"), (std::vector<std::string>{"Two"}));
}

TEST(ProfileFile, NamesThatWouldBreakTheFileAreRefused)
{
    TempDir dir;
    std::string path = dir.write("X.INI", "[A]\nK=1\n");
    struct Case {
        std::string section, key, value;
    };
    const std::vector<Case> cases = {
        {"A", "K", "1\n[Evil]\nX=2"},
        {"A", "K", "a\rb"},
        {"A", "K", std::string("a\0b", 3)},
        {"A", "K=J", "1"},
        {"A]", "K", "1"},
        {"", "K", "1"},
        {"A", " ", "1"},
        {"A", "[K", "1"},
        {"A", ";K", "1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(writeProfileString(path, c.section, c.key, c.value), ProfileStatus::badName) << c.key;
    }
    EXPECT_EQ(slurp(path), "[A]\nK=1\n");
}

TEST(ProfileFile, FilesThatCannotBeReadAreNeverOverwritten)
{
    TempDir dir;
    std::string folder = dir.file("folder.ini");
    std::filesystem::create_directory(folder);
    // A folder in the file's place is reported unreadable and left in place.
    EXPECT_EQ(writeProfileString(folder, "A", "K", "1"), ProfileStatus::unreadable);
    EXPECT_TRUE(std::filesystem::is_directory(folder));

    std::string big = dir.write("BIG.INI", "[A]\nK=1\n");
    // A file one byte over the limit yields tooLarge for writes and defaults for reads, and keeps
    // its size.
    std::filesystem::resize_file(big, profileSizeLimit + 1);
    EXPECT_EQ(writeProfileString(big, "A", "K", "2"), ProfileStatus::tooLarge);
    EXPECT_EQ(std::filesystem::file_size(big), profileSizeLimit + 1);
    EXPECT_EQ(readProfileString(big, "A", "K", "dflt"), "dflt");
}

TEST(ProfileFile, SymbolicLinkKeepsPointingAtTheRewrittenFile)
{
    TempDir dir;
    std::string real = dir.write("real.ini", "[A]\nK=1\n");
    std::string link = dir.file("link.ini");
    std::filesystem::create_symlink(real, link);
    // Writing through a link rewrites the file it points at, and the link stays a link.
    ASSERT_EQ(writeProfileString(link, "A", "K", "2"), ProfileStatus::ok);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(slurp(real), "[A]\nK=2\n");
}

// A child rewrites the file in a loop; both values change in one write, and
// the last line is a marker, so a torn file shows as a mismatch or a loss.
[[noreturn]] void writeForever(const std::string& path)
{
    // Each write carries 20000 bytes of padding, so the file is far larger than a few short lines.
    std::string padding(20000, 'x');
    for (int i = 1;; ++i) {
        std::string n = std::to_string(i);
        // All four sets go into one update, so any whole file holds equal First and Second values
        // and the marker.
        ProfileStatus status = updateProfile(path, [&](ProfileDocument& document) {
            return document.set("Data", "First", n) && document.set("Data", "Padding", padding) &&
                   document.set("Data", "Second", n) && document.set("Zend", "Marker", "end");
        });
        if (status != ProfileStatus::ok) {
            // Status 3 marks a failed write. The parent sees any early exit through waitpid.
            _exit(3);
        }
    }
}

TEST(ProfileCrash, KilledWriterLeavesAWholeFile)
{
    TempDir dir;
    std::string path = dir.file("CRASH.INI");
    for (int round = 0; round < 5; ++round) {
        int before = readProfileInt(path, "Data", "First", 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            writeForever(path);
        }
        // The parent polls until First has grown by 20 + 7 × round since this round began, for
        // example 48 in round 4. WNOHANG returning 0 shows the writer is still running.
        while (readProfileInt(path, "Data", "First", 0) < before + 20 + round * 7) {
            ASSERT_EQ(waitpid(child, nullptr, WNOHANG), 0) << "the writer stopped";
        }
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        ProfileLoad load = loadProfile(path);
        ASSERT_EQ(load.status, ProfileStatus::ok);
        // A torn or half-written file would fail one of these three checks.
        EXPECT_EQ(load.document.text("Data", "First", "a"), load.document.text("Data", "Second", "b"));
        EXPECT_EQ(load.document.text("Zend", "Marker", ""), "end");
        EXPECT_EQ(load.document.text("Data", "Padding", "").size(), 20000U);
    }
    // After one more complete write, the folder must hold only CRASH.INI, with no temporary file
    // left from a killed write.
    ASSERT_EQ(writeProfileString(path, "Data", "First", "0"), ProfileStatus::ok);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"CRASH.INI"}) << "a dead writer's temporary file is left";
}

TEST(ProfileConcurrency, TwoProcessesWritingLoseNothing)
{
    TempDir dir;
    std::string path = dir.file("SHARED.INI");
    std::vector<pid_t> children;
    // Two processes each write 100 different keys to one file at the same time. All 200 keys must
    // be present at the end, so neither writer's rewrite may drop the other's keys.
    for (int writer = 0; writer < 2; ++writer) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0; i < 100; ++i) {
                std::string key = "W" + std::to_string(writer) + "_" + std::to_string(i);
                if (writeProfileString(path, "Keys", key, std::to_string(i)) != ProfileStatus::ok) {
                    _exit(3);
                }
            }
            _exit(0);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Each child must exit normally with 0, since 3 marks a failed write.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ProfileLoad load = loadProfile(path);
    ASSERT_EQ(load.status, ProfileStatus::ok);
    // 2 writers × 100 keys gives 200. W1_99 is the second writer's last key.
    EXPECT_EQ(load.document.keys("Keys").size(), 200U);
    EXPECT_EQ(load.document.integer("Keys", "W1_99", -1), 99);
}

} // namespace
