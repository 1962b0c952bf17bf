// Reading the install list: [CD], [Package], the products with their
// language keys, [DF] with its description files and device index, and the
// reading errors with their messages.
#include "installers/package/install_list.h"
#include "tests/install/medium_fixture.h"

#include <gtest/gtest.h>

namespace torv::install {
namespace {

using platform::Language;
using test::writeFile;

// Each test gets a fresh folder; read writes the text as INSTALL.INI there and reads the list from
// that folder.
class InstallListTest : public ::testing::Test {
protected:
    InstallList read(const std::string& text, Language language = Language::english)
    {
        writeFile(temp.path() / "INSTALL.INI", text);
        return readInstallList(temp.path(), language);
    }
    test::TempDir temp;
};

// One package with one product. Cases append keys after it, which land in [Product1_0] because
// that is the last section.
const char* const onePackage = "[CD]\nBASE=B\n[Package]\n1\n[Package1]\nPath=P1\n"
                               "[Product1_0]\nProduct=Tool\nFileSize=2000\n";

// Reads the sample medium kept in the source tree, so these values track that data.
TEST_F(InstallListTest, ReadsTheSampleMedium)
{
    InstallList list =
        readInstallList(std::filesystem::path(TORV_SOURCE_DIR) / "data/medium/UTIL", Language::english);
    ASSERT_TRUE(list.ok) << (list.messages.empty() ? "" : list.messages.front());
    EXPECT_TRUE(list.messages.empty());
    EXPECT_EQ(list.base, "KT7");
    EXPECT_EQ(list.zarlin, "ZARLIN.EXE");
    EXPECT_TRUE(list.preselectFirstDevice);
    EXPECT_EQ(list.toolRoot, "ZEVTools32");
    ASSERT_EQ(list.products.size(), 5u);
    EXPECT_EQ(list.products[0].name, "KT7 Assembler Package");
    EXPECT_EQ(list.products[0].sizeKb, "1520");
    EXPECT_EQ(list.products[0].menu, "1");
    EXPECT_EQ(list.products[0].explanation, "The assembler, linker and librarian\r\nfor the KT7 family.\r\n");
    EXPECT_EQ(list.products[1].folder, std::filesystem::path());
    // Product 3 has product 2 as parent and starts unticked; product 4 comes from package 2, whose
    // folder is PKG2.
    EXPECT_EQ(list.products[3].parents, std::vector<int>{2});
    EXPECT_FALSE(list.products[3].ticked);
    EXPECT_EQ(list.products[4].package, 2);
    EXPECT_EQ(list.products[4].folder.filename(), "PKG2");
    EXPECT_EQ(list.products[4].menu, "0");
    ASSERT_EQ(list.deviceProducts.size(), 1u);
    EXPECT_EQ(list.deviceProducts[0].displayName, "KT7 Series Device Files");
    EXPECT_EQ(list.deviceProducts[0].entryText(), "KT7 Series Device Files (KT7 series)");
    EXPECT_EQ(list.deviceProducts[0].descriptionFile.filename(), "__CSETUP.INI");
    // KT7F0064SA appears in both Regist sections and is indexed once.
    ASSERT_EQ(list.deviceIndex.size(), 6u);
    EXPECT_EQ(list.deviceIndex[5].name, "KT7L0032");
    EXPECT_EQ(list.deviceProducts[0].deviceText,
              " KT7F0064SA    KT7F0128HA    KT7F0256HA    KT7F0512HA    \r\n"
              " KT7F1024HA    KT7L0032      ");
}

TEST_F(InstallListTest, JapaneseUsesJpKeysAndTheJapaneseDescriptionFile)
{
    // The Japanese reading takes the _jp keys and the other description file name, ZEVSETUP.INI.
    InstallList list =
        readInstallList(std::filesystem::path(TORV_SOURCE_DIR) / "data/medium/UTIL", Language::japanese);
    ASSERT_TRUE(list.ok);
    EXPECT_EQ(list.products[0].name, "KT7 アセンブラ パッケージ");
    EXPECT_EQ(list.deviceProducts[0].descriptionFile.filename(), "ZEVSETUP.INI");
    EXPECT_EQ(list.deviceProducts[0].displayName, "KT7 シリーズ デバイスファイル");
}

struct ErrorCase {
    const char* what;
    std::string text;
    std::vector<std::string> messages;
};

// The read uses Japanese, so the description files sit as ZEVSETUP.INI in the folders named before
// ';' in the [DF] lines. Each failure gives its own message followed by "ReadIni Error".
TEST_F(InstallListTest, ReadingErrorsAndTheirMessages)
{
    writeFile(temp.path() / "NONAME/ZEVSETUP.INI", "[ToolInfo]\nGroup=G\n");
    writeFile(temp.path() / "BADNAME/ZEVSETUP.INI", "[ToolInfo]\nName=NoComma\nGroup=G\n");
    writeFile(temp.path() / "BADKEY/ZEVSETUP.INI",
              "[ToolInfo]\nName=S,Product\n[Regist0]\nRegist=0,S.DEV\nKey1=DEV1,1\nKey2=DEV2\n");
    const std::string cd = "[CD]\nBASE=B\nZARLIN=ZARLIN.EXE\n";
    const ErrorCase cases[] = {
        {"no BASE", "[CD]\nZARLIN=Z\n", {"INSTALL.INI: no BASE", "ReadIni Error"}},
        {"empty BASE", "[CD]\nBASE=\n", {"INSTALL.INI: no BASE", "ReadIni Error"}},
        {"no Path", "[CD]\nBASE=B\n[Package]\n1\n", {"INSTALL.INI: no PATH", "ReadIni Error"}},
        {"no FileSize",
         "[CD]\nBASE=B\n[Package]\n1\n[Package1]\nPath=P\n[Product1_0]\nProduct=T\n",
         {"ZEVSETUP.INI: no FileSize", "ReadIni Error"}},
        {"no description file", cd + "[DF]\nMISSING;label\n", {"DF ZEVSETUP.INI: no file", "ReadIni Error"}},
        {"no Name", cd + "[DF]\nNONAME;label\n", {"DF ZEVSETUP.INI: no file", "ReadIni Error"}},
        {"Name without comma",
         cd + "[DF]\nBADNAME;label\n",
         {"DF ZEVSETUP.INI: illegal NAME=NoComma", "ReadIni Error"}},
        {"Key without comma",
         cd + "[DF]\nBADKEY;label\n",
         {"DF ZEVSETUP.INI: illegal KEY=DEV2", "ReadIni Error"}},
    };
    // The messages must match in full and in order, so an extra or missing message fails the case.
    for (const ErrorCase& c : cases) {
        InstallList list = read(c.text, Language::japanese);
        EXPECT_FALSE(list.ok) << c.what;
        EXPECT_EQ(list.messages, c.messages) << c.what;
    }
}

TEST_F(InstallListTest, PathsThatLeaveTheMediumAreRefused)
{
    // Each case is one way a path leaves the medium: a backslash .., an absolute path, a drive
    // letter, an inner .. that climbs above the start, the ZARLIN entry, or a [DF] folder.
    const std::pair<const char*, std::string> cases[] = {
        {"..\\outside", "[CD]\nBASE=B\n[Package]\n1\n[Package1]\nPath=..\\outside\n"},
        {"absolute", "[CD]\nBASE=B\n[Package]\n1\n[Package1]\nPath=/usr/bin\n"},
        {"drive letter", "[CD]\nBASE=B\n[Package]\n1\n[Package1]\nPath=C:\\TOOLS\n"},
        {"inner ..", "[CD]\nBASE=B\n[Package]\n1\n[Package1]\nPath=PKG/../../up\n"},
        {"ZARLIN", "[CD]\nBASE=B\nZARLIN=../zarlin\n"},
        {"DF folder", "[CD]\nBASE=B\nZARLIN=ZARLIN.EXE\n[DF]\n../../etc;label\n"},
    };
    for (const auto& [what, text] : cases) {
        InstallList list = read(text);
        EXPECT_FALSE(list.ok) << what;
        // Exactly two messages come back, the cause and "ReadIni Error", and no products are kept
        // from the failed read.
        ASSERT_EQ(list.messages.size(), 2u) << what;
        EXPECT_NE(list.messages[0].find("INSTALL.INI: "), std::string::npos) << what;
        EXPECT_TRUE(list.messages[0].find("leaves the folder") != std::string::npos ||
                    list.messages[0].find("is not a path inside") != std::string::npos)
            << what << ": " << list.messages[0];
        EXPECT_EQ(list.messages[1], "ReadIni Error");
        EXPECT_TRUE(list.products.empty()) << what;
    }
}

TEST_F(InstallListTest, IndicesThatNameNoProductAreRefused)
{
    // Indices must name an existing product and the parent chain must end. Adding the second
    // package's product offset to 2147483647 goes past int's limit, and that must be refused too.
    const std::pair<const char*, std::string> cases[] = {
        {"child beyond the list", std::string(onePackage) + "SubProduct=5\n"},
        {"negative parent", std::string(onePackage) + "PProduct=-1\n"},
        {"own parent", std::string(onePackage) + "PProduct=0\n"},
        {"a parent's own parent beyond the list",
         std::string(onePackage) + "PProduct=1\n[Product1_1]\nProduct=Two\nFileSize=1\nPProduct=99\n"},
        {"a first-parent loop through two products",
         std::string(onePackage) + "PProduct=1\n[Product1_1]\nProduct=Two\nFileSize=1\nPProduct=0\n"},
        {"an index at the int limit in a later package (its offset added)",
         "[CD]\nBASE=B\n[Package]\n1\n2\n[Package1]\nPath=P1\n[Product1_0]\nProduct=A\nFileSize=1\n"
         "[Package2]\nPath=P2\n[Product2_0]\nProduct=B\nFileSize=1\nPProduct=2147483647\n"},
    };
    for (const auto& [what, text] : cases) {
        InstallList list = read(text);
        EXPECT_FALSE(list.ok) << what;
        EXPECT_TRUE(list.products.empty()) << what;
        ASSERT_FALSE(list.messages.empty()) << what;
        EXPECT_EQ(list.messages.back(), "ReadIni Error") << what;
    }
}

TEST_F(InstallListTest, NoInstallListAtAll)
{
    // With no install list at all, only the closing "ReadIni Error" comes back.
    InstallList list = readInstallList(temp.path(), Language::english);
    EXPECT_FALSE(list.ok);
    EXPECT_EQ(list.messages, std::vector<std::string>{"ReadIni Error"});
}

TEST_F(InstallListTest, InstallIniWinsOverTheLanguageFiles)
{
    // With only the language files the language picks one; a plain install list, here written in
    // lower case, is then taken before either of them.
    writeFile(temp.path() / "INSTALL_E.INI", "[CD]\nBASE=english\n");
    writeFile(temp.path() / "INSTALL_J.INI", "[CD]\nBASE=japanese\n");
    EXPECT_EQ(readInstallList(temp.path(), Language::english).base, "english");
    EXPECT_EQ(readInstallList(temp.path(), Language::japanese).base, "japanese");
    writeFile(temp.path() / "install.ini", "[CD]\nBASE=plain\n");
    EXPECT_EQ(readInstallList(temp.path(), Language::english).base, "plain");
}

TEST_F(InstallListTest, PackageDefaultZeroUnticksEveryProduct)
{
    // Package 2 has Default=0, which unticks C despite its DefaultFlag=1. In package 1 each
    // product keeps its own flag: A is ticked by default and B is off.
    InstallList list = read("[CD]\nBASE=B\n[Package]\n1\n2=second\n[Package1]\nPath=P1\n[Package2]\nPath=P2\n"
                            "Default=0\n[Product1_0]\nProduct=A\nFileSize=1\n[Product1_1]\nProduct=B\n"
                            "FileSize=1\nDefaultFlag=0\n[Product2_0]\nProduct=C\nFileSize=1\nDefaultFlag=1\n"
                            "[Product2_1]\nProduct=D\nFileSize=1\n");
    ASSERT_TRUE(list.ok);
    ASSERT_EQ(list.products.size(), 4u);
    EXPECT_TRUE(list.products[0].ticked);
    EXPECT_FALSE(list.products[1].ticked);
    EXPECT_FALSE(list.products[2].ticked);
    EXPECT_FALSE(list.products[3].ticked);
    EXPECT_EQ(list.products[2].package, 2);
}

TEST_F(InstallListTest, ProductFieldsAndLanguageKeys)
{
    // ProductColumnSize 900 is read as 300. The comment line in [Package] is skipped, and section
    // names use the listed number 7.
    InstallList list =
        read("[CD]\nBASE=B\nProductColumnSize=900\n[Package]\n; comment\n7\n[Package7]\nPath=P\n"
             "Menu=3\n[Product7_0]\nProduct_eg=English\nProduct_jp=Japanese\nFileSize_eg=1999\n"
             "SubProduct=1,2\n[Product7_1]\nProduct=Plain\nProduct_eg=Ignored\nFileSize=999\n"
             "PProduct_eg=0\n[Product7_2]\nProduct=Third\nFileSize=12345678\nPProduct=,\n"
             "[Product7_3]\nProduct=Enormous\nFileSize=99999999999999999999999\n"
             "[Product7_5]\nProduct=Unreached\nFileSize=1\n");
    ASSERT_TRUE(list.ok);
    EXPECT_EQ(list.productColumnSize, 300);
    // Product7_5 is never reached because Product7_4 is missing, so the list stops at the first
    // gap with four products.
    ASSERT_EQ(list.products.size(), 4u);
    // 18446744073709551615 / 1000 with the remainder dropped gives this text.
    EXPECT_EQ(list.products[3].sizeKb, "18446744073709551"); // held at the largest size, never wrapped
    EXPECT_EQ(list.products[0].name, "English");
    // Sizes are bytes divided by 1000 with the remainder dropped: 1999 gives 1, 999 gives 0,
    // 12345678 gives 12345. Product 0 has no plain Product key and takes Product_eg.
    EXPECT_EQ(list.products[0].sizeKb, "1");
    EXPECT_EQ(list.products[0].menu, "3");
    EXPECT_EQ(list.products[0].children, (std::vector<int>{1, 2}));
    // With both a plain key and an _eg key present, the plain one is used, as Plain shows.
    EXPECT_EQ(list.products[1].name, "Plain");
    EXPECT_EQ(list.products[1].sizeKb, "0");
    EXPECT_EQ(list.products[1].parents, std::vector<int>{0});
    EXPECT_EQ(list.products[2].sizeKb, "12345");
    // PProduct="," holds two empty fields, each read as 0.
    EXPECT_EQ(list.products[2].parents, (std::vector<int>{0, 0}));
}

TEST_F(InstallListTest, DeviceFileSectionSkipsCommentsAndEmptyZarlinMeansToolsOnly)
{
    // Key3 repeats A, so A appears once in the text and the index, and B becomes index entry 1.
    writeFile(temp.path() / "DF1/ZEVSETUP.INI", "[ToolInfo]\nName=S1,First\n[Regist0]\nRegist=0,S1.DEV\n"
                                                "Key1=A,1\nKey2=B,1\nKey3=A,2\n");
    writeFile(temp.path() / "DF2/ZEVSETUP.INI", "[ToolInfo]\nName=S2,Second,extra\n");
    InstallList list =
        read("[CD]\nBASE=B\nZARLIN=ZARLIN.EXE\n[DF]\n;DF9;commented out\nDF1;first label\nDF2\n");
    ASSERT_TRUE(list.ok) << list.messages.front();
    ASSERT_EQ(list.deviceProducts.size(), 2u);
    // The display name is the Name value after its first comma, followed by a space and the label.
    // DF2 has no label, so a bare space follows "Second,extra".
    EXPECT_EQ(list.deviceProducts[0].entryText(), "First first label");
    EXPECT_EQ(list.deviceProducts[0].deviceText, " A             B             ");
    EXPECT_EQ(list.deviceProducts[1].entryText(), "Second,extra ");
    ASSERT_EQ(list.deviceIndex.size(), 2u);
    EXPECT_EQ(list.deviceIndex[1].name, "B");
    EXPECT_EQ(list.deviceIndex[1].product, 0);
    EXPECT_FALSE(list.preselectFirstDevice);

    // An empty ZARLIN value means tools only: the [DF] section is ignored and no device layout is
    // used.
    InstallList toolsOnly = read("[CD]\nBASE=B\nZARLIN=\n[DF]\nDF1;first label\n");
    EXPECT_TRUE(toolsOnly.ok);
    EXPECT_FALSE(toolsOnly.deviceLayout());
    EXPECT_TRUE(toolsOnly.deviceProducts.empty());
}

TEST(DeviceTextTest, FourNamesPerLine)
{
    // An empty list still gives the leading space, and a name longer than the column is neither
    // padded nor cut.
    EXPECT_EQ(deviceText({}), " ");
    EXPECT_EQ(deviceText({"A", "B", "C", "D"}),
              " A             B             C             D             \r\n ");
    EXPECT_EQ(deviceText({"LONGER_THAN_14_CHARS"}), " LONGER_THAN_14_CHARS");
}

} // namespace
} // namespace torv::install
