/*
 * Tests the readers for an installation medium. These cover the ZEVSETUP.INI description (tool
 * info, parts, folders, sections, icons and registry lists), the SETUP.INF file list, the setup
 * list that names the agreement file, the agreement text, the uninstall log, and the checks on
 * names taken from the medium. Most cases parse text in memory; the rest write files into a
 * TempDir and read them back. fileListProduct and goodInf are shared by the SETUP.INF tests and
 * the name checks, and together they explain every expected destination.
 */
#include "installers/devfile/description_file.h"
#include "installers/devfile/medium_paths.h"
#include "installers/devfile/setup_inf.h"
#include "installers/devfile/setup_list.h"
#include "installers/devfile/uninstall_log.h"
#include "platform/profile/profile_file.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

using namespace torv::zarlin;
using torv::platform::ProfileDocument;
using torv::test::TempDir;
using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

// Parses a description from in-memory profile text, with no file involved.
DescriptionRead parse(const std::string& text)
{
    return parseDescription(ProfileDocument::parse(text));
}

// The least tool info a product needs: Name's first field becomes the identifier and its second
// the product name, and Group gives the group.
const std::string toolInfo = "[ToolInfo]\nName=KT7,KT7 Device Files\nGroup=ZEV Tools\n";

// Builds a section with keys numbered from 0, each value ending in its index. For example,
// ("DirName", "Dir", 2, "L,f") gives Dir0=L,f0 and Dir1=L,f1.
std::string numbered(const std::string& section, const std::string& prefix, int count,
                     const std::string& value)
{
    std::string text = "[" + section + "]\n";
    for (int n = 0; n < count; ++n) {
        text += prefix + std::to_string(n) + "=" + value + std::to_string(n) + "\n";
    }
    return text;
}

TEST(DescriptionFile, FieldsAndNumbers)
{
    // Fields are split on commas, and an empty or out-of-range field gives an empty string.
    EXPECT_EQ(field("a,b,,d", 0), "a");
    EXPECT_EQ(field("a,b,,d", 2), "");
    EXPECT_EQ(field("a,b,,d", 3), "d");
    EXPECT_EQ(field("a,b,,d", 9), "");
    EXPECT_EQ(field("", 0), "");
    // A leading blank is skipped and trailing text is ignored, so "4z" gives 4. Empty, non-numeric
    // or out-of-range fields give 0.
    EXPECT_EQ(fieldNumber("x, 12,-3,4z,,abc", 1), 12);
    EXPECT_EQ(fieldNumber("x, 12,-3,4z,,abc", 2), -3);
    EXPECT_EQ(fieldNumber("x, 12,-3,4z,,abc", 3), 4);
    EXPECT_EQ(fieldNumber("x, 12,-3,4z,,abc", 4), 0);
    EXPECT_EQ(fieldNumber("x, 12,-3,4z,,abc", 5), 0);
    EXPECT_EQ(fieldNumber("99999999999999", 0), 0); // out of range reads as 0
}

TEST(DescriptionFile, ToolInfoAndParts)
{
    // Product fields are comma separated: field 3 is the kind, field 6 the selected flag and field
    // 7 the exclusive flag. InfSect lines carry part, section, an unused field, DirName index and
    // sub-folder. Icon lines put the name in field 1 and the target in field 3.
    const auto read =
        parse(toolInfo + "Agree=1\nUnInst=UNINST.EXE\n[Product]\nProduct0=Tools,,,3,,,,\n"
                         "Product1=Extra,x,y,1,z,w,0,1\nProduct2=Only,,,4,,,1,1\n"
                         "[DirName]\nDir0=Root,\nDir1=Devices,dev\n"
                         "[InfSect]\nInfSect0=0,Files,ignored,1,sub\n"
                         "[ICON]\nIcon0=1,Read me,1,README.TXT\n"
                         "[Regist0]\nRegist=0,KT7.DEV\nKey0=Dir,(%1)\nKey1=KT7F0128,DKT7F128.DEV\n");
    // A complete description parses with no messages.
    ASSERT_TRUE(read.product);
    EXPECT_TRUE(read.messages.empty());
    const auto& product = *read.product;
    EXPECT_EQ(product.identifier, "KT7");
    EXPECT_EQ(product.name, "KT7 Device Files");
    EXPECT_EQ(product.group, "ZEV Tools");
    EXPECT_EQ(product.agree, 1);
    EXPECT_EQ(product.uninstaller, "UNINST.EXE");
    ASSERT_EQ(product.parts.size(), 3U);
    EXPECT_EQ(product.parts[0].name, "Tools");
    EXPECT_EQ(product.parts[0].kind, 3);
    EXPECT_TRUE(product.parts[0].selected); // empty field 6 counts as 1
    EXPECT_FALSE(product.parts[0].exclusive);
    EXPECT_FALSE(product.parts[1].selected);
    EXPECT_TRUE(product.parts[1].exclusive);
    EXPECT_TRUE(product.parts[2].selected);
    ASSERT_EQ(product.dirNames.size(), 2U);
    EXPECT_EQ(product.dirNames[1].folder, "dev");
    ASSERT_EQ(product.infSects.size(), 1U);
    EXPECT_EQ(product.infSects[0].section, "Files");
    EXPECT_EQ(product.infSects[0].dirName, 1);
    EXPECT_EQ(product.infSects[0].subFolder, "sub");
    ASSERT_EQ(product.icons.size(), 1U);
    EXPECT_EQ(product.icons[0].name, "Read me");
    EXPECT_EQ(product.icons[0].target, "README.TXT");
    ASSERT_EQ(product.regists.size(), 1U);
    EXPECT_EQ(product.regists[0].keyName, "KT7.DEV");
    ASSERT_EQ(product.regists[0].values.size(), 2U);
    EXPECT_EQ(product.regists[0].values[0].name, "Dir");
    EXPECT_EQ(product.regists[0].values[1].value, "DKT7F128.DEV");
}

TEST(DescriptionFile, RejectedWithoutNameOrGroup)
{
    // Both a non-empty Name and a Group are required, and a missing file or a folder in the file's
    // place also gives no product.
    EXPECT_FALSE(parse("[ToolInfo]\nName=KT7,X\n").product);
    EXPECT_FALSE(parse("[ToolInfo]\nGroup=G\n").product);
    EXPECT_FALSE(parse("[ToolInfo]\nName=\nGroup=G\n").product);
    EXPECT_FALSE(parse("").product);
    EXPECT_FALSE(readDescription("/nonexistent/ZEVSETUP.INI").product);
    TempDir dir;
    fs::create_directory(dir.path() / "ZEVSETUP.INI");
    EXPECT_FALSE(readDescription(dir.path() / "ZEVSETUP.INI").product);
    // The file name does not matter: valid tool info under another name is read.
    EXPECT_TRUE(readDescription(dir.write("__CSETUP.INI", toolInfo)).product);
}

TEST(DescriptionFile, ListLimitsAndTheirMessages)
{
    struct Case {
        const char* what;
        std::string text;
        Strings messages;
        std::size_t parts, dirs, sects, icons, regists;
    };
    // Each Regist entry is its own section with a Regist key, so these lists are built by hand
    // rather than with numbered.
    std::string tenRegists;
    std::string elevenRegists;
    for (int n = 0; n < 11; ++n) {
        const std::string section =
            "[Regist" + std::to_string(n) + "]\nRegist=0,S" + std::to_string(n) + ".DEV\n";
        elevenRegists += section;
        if (n < 10) {
            tenRegists += section;
        }
    }
    // The limits are 8 products, 9 dirs, 30 sections, 10 icons and 10 regists. Entries past a
    // limit are dropped with one message for that list, reaching a limit exactly gives no message,
    // and a missing number ends a list early.
    const Case cases[] = {
        {"eight products", numbered("Product", "Product", 8, "P"), {}, 8, 0, 0, 0, 0},
        {"nine products",
         numbered("Product", "Product", 9, "P"),
         {"Too Many Product in ZEVSETUP.INI!"},
         8,
         0,
         0,
         0,
         0},
        {"ten dirs", numbered("DirName", "Dir", 10, "L,f"), {"Too Many Dir in ZEVSETUP.INI!"}, 0, 9, 0, 0, 0},
        {"31 sections",
         numbered("InfSect", "InfSect", 31, "0,S,,0,"),
         {"Too Many InfSect in ZEVSETUP.INI!"},
         0,
         0,
         30,
         0,
         0},
        {"11 icons",
         numbered("ICON", "Icon", 11, "0,I,0,T"),
         {"Too Many Icon in ZEVSETUP.INI!"},
         0,
         0,
         0,
         10,
         0},
        {"ten regists", tenRegists, {}, 0, 0, 0, 0, 10},
        {"eleven regists", elevenRegists, {"Too Many Regist in ZEVSETUP.INI!"}, 0, 0, 0, 0, 10},
        {"a gap ends a list", "[Product]\nProduct0=A\nProduct2=C\n", {}, 1, 0, 0, 0, 0},
        {"every list too long",
         numbered("Product", "Product", 9, "P") + numbered("ICON", "Icon", 12, "0,I,0,T") + elevenRegists,
         {"Too Many Product in ZEVSETUP.INI!", "Too Many Icon in ZEVSETUP.INI!",
          "Too Many Regist in ZEVSETUP.INI!"},
         8,
         0,
         0,
         10,
         10},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        const auto read = parse(toolInfo + item.text);
        ASSERT_TRUE(read.product);
        EXPECT_EQ(read.messages, item.messages);
        EXPECT_EQ(read.product->parts.size(), item.parts);
        EXPECT_EQ(read.product->dirNames.size(), item.dirs);
        EXPECT_EQ(read.product->infSects.size(), item.sects);
        EXPECT_EQ(read.product->icons.size(), item.icons);
        EXPECT_EQ(read.product->regists.size(), item.regists);
    }
}

TEST(DescriptionFile, ValuesAreCutAt199Characters)
{
    // The cut applies to the whole value before splitting, so the "K," identifier uses two of
    // Name's characters.
    const auto read =
        parse("[ToolInfo]\nName=K," + std::string(300, 'n') + "\nGroup=" + std::string(250, 'g') + "\n");
    ASSERT_TRUE(read.product);
    EXPECT_EQ(read.product->name.size(), 197U); // 199 less "K,"
    EXPECT_EQ(read.product->group.size(), 199U);
}

// A product with four parts: 0 kind 3 (to "dev"), 1 kind 1 (also "dev"),
// 2 unselected, 3 into the root.
ProductDescription fileListProduct()
{
    // InfSect3 sends RootFiles to DirName 0, and the expected destination for it is the root /r
    // itself, so Dir0's folder is not used.
    const auto read =
        parse(toolInfo + "[Product]\nProduct0=Dev,,,3\nProduct1=Docs,,,1\nProduct2=Off,,,1,,,0\n"
                         "Product3=Root,,,1\n"
                         "[DirName]\nDir0=Root,ignored\nDir1=Devices,DEV\nDir2=Docs,doc\\en\n"
                         "[InfSect]\nInfSect0=0,DevFiles,,1,\nInfSect1=1,DocFiles,,1,x\n"
                         "InfSect2=2,OffFiles,,2,\nInfSect3=3,RootFiles,,0,\n"
                         "InfSect4=3,DevFiles,,2,\nInfSect5=1,SubFiles,,2,deep\\er\n");
    return *read.product;
}

// Media lines give number, label, tag file and folder. File lines give disk, source, installed
// name in field 11 and size in field 15. Blank lines, ; comments and CRLF endings must be
// accepted. [Unclaimed] has no InfSect, so its file is never listed.
const std::string goodInf = "[Source Media Descriptions]\n"
                            "\"1\",\"Disk one\",\"_mstest.exe\",\"disk1\"\n"
                            "\"2\",\"Disk two\",\"TAG2\",\"\"\n"
                            "[Default File Settings]\n"
                            "\"STF_BACKUP\" = \"\"\n"
                            "[DevFiles]\n"
                            "1, DKT7F128.DEV,,,,,,,,,,,,,, 1\n"
                            "\n"
                            "; a comment\n"
                            "[DocFiles]\r\n"
                            "1, sub\\README.TXT,,,,,,,,,, README.TXT,,,, 32768\r\n"
                            "[OffFiles]\n"
                            "2, OFF.TXT,,,,,,,,,,,,,, 100\n"
                            "[RootFiles]\n"
                            "2, ROOT.TXT,,,,,,,,,, INSTALLED.TXT,,,, 32769\n"
                            "[SubFiles]\n"
                            "2, S.TXT,,,,,,,,,, S.TXT,,,, 5\n"
                            "[Unclaimed]\n"
                            "1, X.TXT,,,,,,,,,,,,,, 0\n";

TEST(SetupInf, DestinationsDisksAndSpace)
{
    const auto product = fileListProduct();
    // Part 2 is unticked, so OffFiles is left out, and /devfolder is the destination for DevFiles
    // under part 0, the kind-3 part.
    const auto read = parseFileList(goodInf, product, {true, true, false, true}, "/r", "/devfolder");
    ASSERT_TRUE(read.list) << read.error;
    const auto& list = *read.list;
    ASSERT_EQ(list.disks.size(), 2U);
    EXPECT_EQ(list.disks[0].number, 1);
    EXPECT_EQ(list.disks[0].label, "Disk one");
    // The tag file's last character becomes an underscore: _mstest.exe gives _mstest.ex_.
    EXPECT_EQ(list.disks[0].tagFile, "_mstest.ex_");
    EXPECT_EQ(list.disks[0].folder, "disk1");
    EXPECT_EQ(list.disks[1].folder, "");
    Strings files;
    for (const auto& file : list.files) {
        files.push_back(std::to_string(file.disk) + "|" + file.source + "|" + file.installedName + "|" +
                        std::to_string(file.size) + "|" + file.destination.string());
    }
    // Destinations join the root with the DirName folder and then the InfSect sub-folder, with
    // backslashes becoming separators. An installed name equal to the source's own file name comes
    // back empty, as for README.TXT and S.TXT.
    EXPECT_EQ(files, (Strings{"1|DKT7F128.DEV||1|/devfolder", "1|sub\\README.TXT||32768|/r/DEV/x",
                              "2|ROOT.TXT|INSTALLED.TXT|32769|/r", "2|S.TXT||5|/r/doc/en/deep/er"}));
    // Sizes are rounded up to whole 32768-byte units: 1 and 5 give 32768, 32768 stays, and 32769
    // gives 65536.
    EXPECT_EQ(list.requiredBytes, 32768U + 32768U + 65536U + 32768U);
    // The unselected part 2 gets an empty path.
    EXPECT_EQ(list.partDestinations[0], fs::path("/devfolder"));
    EXPECT_EQ(list.partDestinations[2], fs::path());
}

TEST(SetupInf, FirstSelectedClaimDecides)
{
    // Part 0 unticked: DevFiles goes to part 3's DirName 2.
    const auto read = parseFileList(goodInf, fileListProduct(), {false, false, false, true}, "/r", "/d");
    ASSERT_TRUE(read.list) << read.error;
    ASSERT_EQ(read.list->files.size(), 2U);
    // Files keep their order in the INF text, so DevFiles precedes RootFiles even though
    // RootFiles' InfSect comes first.
    EXPECT_EQ(read.list->files[0].destination, fs::path("/r/doc/en"));
    EXPECT_EQ(read.list->files[1].destination, fs::path("/r"));
}

TEST(SetupInf, Failures)
{
    const auto product = fileListProduct();
    const std::vector<bool> all{true, true, true, true};
    struct Case {
        const char* what;
        std::string text;
    };
    // Disk numbers 0 and 12 and a non-numeric disk are rejected, and so are a size of 0 and a
    // missing size field. A 300-character name pushes the size past the line limit, while 200
    // characters still pass.
    const Case cases[] = {
        {"disk 0", "[Source Media Descriptions]\n\"0\",\"L\",\"T\",\"\"\n"},
        {"disk 12", "[Source Media Descriptions]\n\"12\",\"L\",\"T\",\"\"\n"},
        {"disk text", "[Source Media Descriptions]\none,L,T,\n"},
        {"size 0", "[DevFiles]\n1, A.DEV,,,,,,,,,,,,,, 0\n"},
        {"no size field", "[DevFiles]\n1, A.DEV\n"},
        {"size past the line limit", "[DevFiles]\n1, " + std::string(300, 'A') + ",,,,,,,,,,,,,, 10\n"},
    };
    for (const auto& item : cases) {
        EXPECT_FALSE(parseFileList(item.text, product, all, "/r", "/d").list) << item.what;
    }
    EXPECT_TRUE(parseFileList("[DevFiles]\n1, " + std::string(200, 'A') + ",,,,,,,,,,,,,, 10\n", product, all,
                              "/r", "/d")
                    .list);
    const auto missing = readFileList("/nonexistent/SETUP.INF", product, all, "/r", "/d");
    EXPECT_FALSE(missing.list);
    // A file that cannot be read gives this exact text with its path.
    EXPECT_EQ(missing.error, "Failed to read /nonexistent/SETUP.INF");
}

TEST(SetupList, AgreementLine)
{
    // A line matches when its second name is AGREE.TXT in any case, separated by = or a tab; the
    // first name comes back in upper case. A lone name, another target and a bracketed line do not
    // match.
    EXPECT_EQ(agreementName("[Files]\n\nAGREE.DOC = agree.txt\n").value_or(""), "AGREE.DOC");
    EXPECT_EQ(agreementName("setup.exe\tsetup.exe\nlicense.txt\tAgree.Txt\r\n").value_or(""), "LICENSE.TXT");
    EXPECT_FALSE(agreementName("AGREE.TXT\nx = y\n[AGREE.TXT AGREE.TXT]\n"));
    // Lines are read up to 99 characters.
    EXPECT_FALSE(agreementName(std::string(95, 'A') + " AGREE.TXT\n"));
}

TEST(SetupList, FindingTheAgreementFile)
{
    TempDir dir;
    // false looks for SETUP_E.LST and true for SETUP_J.LST, and each error names the file that was
    // not found.
    const auto english = findAgreementFile(dir.path(), false);
    EXPECT_FALSE(english.path);
    EXPECT_EQ(english.error, (dir.path() / "SETUP_E.LST").string() + " not found !");
    EXPECT_EQ(findAgreementFile(dir.path(), true).error,
              (dir.path() / "SETUP_J.LST").string() + " not found !");

    (void)dir.write("setup_j.lst", "agree_j.txt=agree.txt\n");
    (void)dir.write("AGREE_J.TXT", "J");
    // Names match in any case: setup_j.lst is found, and agree_j.txt resolves to the existing
    // AGREE_J.TXT.
    EXPECT_EQ(findAgreementFile(dir.path(), true).path.value_or(""), dir.path() / "AGREE_J.TXT");

    (void)dir.write("SETUP.LST", "[x]\nREADME.TXT=README.TXT\n");
    // Once SETUP.LST exists it is read instead of setup_j.lst, and lacking an agreement line it
    // gives this exact error.
    EXPECT_EQ(findAgreementFile(dir.path(), true).error, "No Agree line in LST file\xEF\xBC\x81");

    (void)dir.write("SETUP.LST", "..\\..\\etc\\passwd=AGREE.TXT\n");
    // A name that climbs out of the folder gives no path and a non-empty error.
    const auto outside = findAgreementFile(dir.path(), false);
    EXPECT_FALSE(outside.path);
    EXPECT_FALSE(outside.error.empty());
}

TEST(SetupList, AgreementText)
{
    TempDir dir;
    // One trailing 0x1A byte is removed and a second is kept, while an empty file gives empty text
    // rather than none.
    EXPECT_EQ(readAgreement(dir.write("A.TXT", "Terms\r\n\x1a")).text.value_or(""), "Terms\r\n");
    EXPECT_EQ(readAgreement(dir.write("B.TXT", "x\x1a\x1a")).text.value_or(""), "x\x1a");
    EXPECT_EQ(readAgreement(dir.write("C.TXT", "")).text.value_or("?"), "");
    const auto missing = readAgreement(dir.path() / "NONE.TXT");
    EXPECT_FALSE(missing.text);
    // A missing file gives its path followed by " Open error".
    EXPECT_EQ(missing.error, (dir.path() / "NONE.TXT").string() + " Open error");
}

TEST(UninstallLog, RecordsFilesKeysValuesAndParts)
{
    TempDir dir;
    UninstallLog log(dir.path(), "KT7 Device Files");
    // The log is kept at setup/<product name>.dfu under the given folder.
    EXPECT_EQ(log.path(), dir.path() / "setup" / "KT7 Device Files.dfu");
    EXPECT_TRUE(log.recordFile("/r/DEV/A.DEV"));
    // Keys go to the Registry section as $Entry, $Entry1 and so on, and recorded values appear
    // there as name=1.
    EXPECT_TRUE(log.recordKey("HKEY_LOCAL_MACHINE\\Software\\ZEV Tools\\ZEVDEV\\KT7.DEV"));
    EXPECT_TRUE(log.recordValue("KT7A"));
    EXPECT_TRUE(log.recordKey("HKEY_LOCAL_MACHINE\\Software\\ZEV Tools\\ZEVDEV\\KT9.DEV"));
    // Each part is written as Product<n>, with 1 for selected and 0 otherwise.
    EXPECT_TRUE(log.recordParts({true, false}));
    const auto loaded = torv::platform::loadProfile(log.path());
    ASSERT_EQ(loaded.status, torv::platform::ProfileStatus::ok);
    const auto& document = loaded.document;
    EXPECT_EQ(document.text("Files", "/r/DEV/A.DEV", ""), "1");
    EXPECT_EQ(document.text("Registry", "$Entry", ""),
              "HKEY_LOCAL_MACHINE\\Software\\ZEV Tools\\ZEVDEV\\KT7.DEV");
    EXPECT_EQ(document.text("Registry", "$Entry1", ""),
              "HKEY_LOCAL_MACHINE\\Software\\ZEV Tools\\ZEVDEV\\KT9.DEV");
    EXPECT_EQ(document.text("Registry", "KT7A", ""), "1");
    EXPECT_EQ(document.text("Product", "Product0", ""), "1");
    EXPECT_EQ(document.text("Product", "Product1", ""), "0");
    // A log that cannot be written reports it.
    TempDir other;
    (void)other.write("setup", "a file where the folder should be");
    // A file named setup takes the place of the log's folder, so writing fails and recordFile
    // returns false.
    UninstallLog blocked(other.path(), "P");
    EXPECT_FALSE(blocked.recordFile("/x"));
}

TEST(MediumPaths, NamesThatWouldLeaveTheirFolder)
{
    struct Case {
        const char* name;
        bool inside;
    };
    const Case cases[] = {{"", true},      {"dev", true},        {"doc\\en", true},    {"a/b", true},
                          {"..", false},   {"..\\x", false},     {"a\\..\\..", false}, {"a/../b", false},
                          {"/etc", false}, {"\\windows", false}, {"C:\\x", false},     {"c:x", false},
                          {"..foo", true}, {"foo..", true}};
    for (const auto& item : cases) {
        EXPECT_EQ(staysInside(item.name), item.inside) << item.name;
    }
    // A plain name is one non-empty component other than ..
    EXPECT_TRUE(plainName("UNINST.EXE"));
    EXPECT_FALSE(plainName("a\\b"));
    EXPECT_FALSE(plainName(".."));
    EXPECT_FALSE(plainName(""));

    auto product = fileListProduct();
    // With a null file list only the product's own names are checked; a rejected name's message
    // gives its field and quotes the value.
    EXPECT_FALSE(unsafeMediumName(product, nullptr));
    auto bad = product;
    bad.dirNames[1].folder = "..\\..\\etc";
    EXPECT_EQ(unsafeMediumName(bad, nullptr).value_or(""), "DirName folder: \"..\\..\\etc\"");
    bad = product;
    // The product name and icon names must also stay inside.
    bad.name = "../evil";
    EXPECT_TRUE(unsafeMediumName(bad, nullptr));
    bad = product;
    bad.icons.push_back({0, "a/b", 0, "T"});
    EXPECT_TRUE(unsafeMediumName(bad, nullptr));
    FileList files;
    // Source names may have sub-folders, but an installed name that leaves the folder, or an
    // absolute source, is rejected.
    files.files.push_back({1, "sub\\A.DEV", "", 1, "/r"});
    EXPECT_FALSE(unsafeMediumName(product, &files));
    files.files.push_back({1, "B.DEV", "..\\B.DEV", 1, "/r"});
    EXPECT_EQ(unsafeMediumName(product, &files).value_or(""), "installed name: \"..\\B.DEV\"");
    files.files.pop_back();
    files.files.push_back({1, "/etc/passwd", "", 1, "/r"});
    EXPECT_TRUE(unsafeMediumName(product, &files));
}

} // namespace
