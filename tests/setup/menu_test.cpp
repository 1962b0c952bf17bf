// The start-up menu's core: SETUP.INI and the menu file, the welcome text,
// the dialog variants, the installer button and the document buttons.
#include "installers/menu/menu.h"
#include "installers/menu/menu_texts.h"
#include "tests/install/medium_fixture.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace torv::menu {
namespace {

using platform::Language;
using test::readLines;
using test::writeFile;

// Errors are collected instead of shown, so tests can compare the exact texts.
class RecordingMenuWindow : public MenuWindow {
public:
    void showError(const std::string& text) override { errors.push_back(text); }
    std::vector<std::string> errors;
};

TEST(WelcomeTextTest, Rules)
{
    // A line of "$" becomes an empty line; a fully quoted line keeps its inner spaces without the
    // quotes; a line opening a quote it never closes, or a lone quote, is dropped; quotes inside a
    // line stay; every kept line ends in CRLF.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"Welcome", "$", "\"  indented  \""}, "Welcome\r\n\r\n  indented  \r\n"},
        {{"\"opened but not closed", "kept"}, "kept\r\n"},
        {{"\""}, ""},
        {{"\"\""}, "\r\n"},
        {{"a \"quoted\" word", "x=y"}, "a \"quoted\" word\r\nx=y\r\n"},
        {{}, ""},
    };
    for (const auto& [lines, expected] : cases) {
        EXPECT_EQ(welcomeText(lines), expected);
    }
}

TEST(MenuFileTest, ValuesAndHelloSection)
{
    // INST, README, DOC, SAMPLE and ODS fill installer, readme, documents, sample and link; a key
    // that is missing or empty both give an empty string. The lines of [Hello] become the welcome
    // text, and [Package] adds nothing checked here.
    MenuValues values =
        parseMenuFile("[CD]\nINST=install\nREADME=R.TXT\nDOC=\nODS=L.HTM\n[Hello]\nWelcome\n$\n"
                      "\"  indented  \"\n[Package]\n1\n");
    EXPECT_EQ(values.installer, "install");
    EXPECT_EQ(values.readme, "R.TXT");
    EXPECT_EQ(values.documents, "");
    EXPECT_EQ(values.sample, "");
    EXPECT_EQ(values.link, "L.HTM");
    EXPECT_EQ(values.welcome, "Welcome\r\n\r\n  indented  \r\n");
    // The section and key match in any case; no value, or an empty one, gives UTIL.
    EXPECT_EQ(toolsFolderName(""), "UTIL");
    EXPECT_EQ(toolsFolderName("[setup]\nutildir=TOOLS\n"), "TOOLS");
    EXPECT_EQ(toolsFolderName("[SETUP]\nUTILDIR=\n"), "UTIL");
}

class MenuTest : public ::testing::Test {
protected:
    // Every Menu made here reports to the same recording window, so errors from earlier calls in a
    // test stay in window.errors.
    Menu make(Language language, std::vector<std::string> args = {})
    {
        MenuOptions options;
        options.baseDir = medium.root();
        options.language = language;
        options.arguments = std::move(args);
        return Menu(window, options);
    }
    test::MediumFixture medium;
    RecordingMenuWindow window;
    test::TempDir logs;
};

// All five values give dialog 10102 in English and 102 in Japanese; without SAMPLE the ids become
// 10103 and 103. An empty value hides its button like a missing one, and with no menu file every
// button is hidden and the welcome text is empty.
TEST_F(MenuTest, DialogVariantsAndHiddenButtons)
{
    struct Case {
        const char* what;
        std::string menuFile;
        Language language;
        int dialog;
        std::vector<bool> visible; // readme, installer, documents, sample, link
    };
    const Case cases[] = {
        {"all values, English",
         "[CD]\nINST=i\nREADME=r\nDOC=d\nSAMPLE=s\nODS=o\n",
         Language::english,
         10102,
         {true, true, true, true, true}},
        {"all values, Japanese",
         "[CD]\nINST=i\nREADME=r\nDOC=d\nSAMPLE=s\nODS=o\n",
         Language::japanese,
         102,
         {true, true, true, true, true}},
        {"no SAMPLE",
         "[CD]\nINST=i\nREADME=r\nDOC=d\nODS=o\n",
         Language::english,
         10103,
         {true, true, true, false, true}},
        {"empty values hide their buttons",
         "[CD]\nINST=\nREADME=r\nSAMPLE=s\n",
         Language::japanese,
         102,
         {true, false, false, true, false}},
        {"no menu file", "", Language::japanese, 103, {false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        // The menu file is removed on each pass so a case without one does not inherit the
        // previous case's file.
        std::filesystem::remove(medium.util() / "INSTALL.INI");
        if (!c.menuFile.empty()) {
            medium.writeInstallList(c.menuFile);
        }
        Menu menu = make(c.language);
        EXPECT_EQ(menu.dialogId(), c.dialog) << c.what;
        std::vector<bool> visible;
        for (MenuButton button : {MenuButton::readme, MenuButton::installer, MenuButton::documents,
                                  MenuButton::sample, MenuButton::link}) {
            visible.push_back(menu.visible(button));
        }
        EXPECT_EQ(visible, c.visible) << c.what;
        if (c.menuFile.empty()) {
            EXPECT_EQ(menu.welcome(), "") << c.what;
        }
    }
}

// With no INSTALL.INI the language picks INSTALL_E.INI or INSTALL_J.INI; once INSTALL.INI exists
// it wins for both languages. UTILDIR in SETUP.INI moves the search to another folder, and without
// SETUP.INI the search returns to the default one.
TEST_F(MenuTest, MenuFileChoiceAndToolsFolder)
{
    std::filesystem::remove(medium.util() / "INSTALL.INI");
    writeFile(medium.util() / "INSTALL_E.INI", "[CD]\nINST=english\n");
    writeFile(medium.util() / "INSTALL_J.INI", "[CD]\nINST=japanese\n");
    EXPECT_EQ(make(Language::english).setup().values.installer, "english");
    EXPECT_EQ(make(Language::japanese).setup().values.installer, "japanese");
    writeFile(medium.util() / "INSTALL.INI", "[CD]\nINST=plain\n");
    EXPECT_EQ(make(Language::japanese).setup().values.installer, "plain");

    writeFile(medium.root() / "TOOLS" / "INSTALL.INI", "[CD]\nINST=tools\n");
    writeFile(medium.root() / "SETUP.INI", "[SETUP]\nUTILDIR=TOOLS\n");
    EXPECT_EQ(make(Language::english).setup().values.installer, "tools");
    std::filesystem::remove(medium.root() / "SETUP.INI");
    EXPECT_EQ(make(Language::english).setup().values.installer, "plain");

    // A UTILDIR that climbs out of the medium leaves no tools folder, records an error mentioning
    // that it leaves the folder and hides the installer button.
    writeFile(medium.root() / "SETUP.INI", "[SETUP]\nUTILDIR=..\\..\\elsewhere\n");
    Menu outside = make(Language::english);
    EXPECT_TRUE(outside.setup().toolsFolder.empty());
    EXPECT_NE(outside.setup().toolsError.find("leaves the folder"), std::string::npos);
    EXPECT_FALSE(outside.visible(MenuButton::installer));
}

TEST_F(MenuTest, TheInstallerGetsTheCommandLineAsGiven)
{
    std::filesystem::path log = logs.path() / "install.log";
    // The script writes to a .tmp file and then renames it, so the log appears only when complete
    // and the polling loop never reads a half-written file.
    writeFile(medium.util() / "install",
              "#!/bin/sh\n{ echo \"cwd=$(pwd)\"; for a in \"$@\"; do echo \"arg=$a\"; "
              "done; } > '" +
                  log.string() + ".tmp'\nmv '" + log.string() + ".tmp' '" + log.string() + "'\n");
    std::filesystem::permissions(medium.util() / "install", std::filesystem::perms::owner_all);
    Menu menu = make(Language::english, {"/le", "Mixed Case", "x"});
    menu.startInstaller();
    EXPECT_TRUE(window.errors.empty());
    // The installer runs on its own, so the test polls for the log, up to 2000 x 10 ms = 20 s.
    for (int i = 0; i < 2000 && !std::filesystem::exists(log); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The working directory is the medium root and the arguments arrive unchanged, with spaces and
    // case kept.
    EXPECT_EQ(readLines(log), (std::vector<std::string>{"cwd=" + medium.root().string(), "arg=/le",
                                                        "arg=Mixed Case", "arg=x"}));
}

TEST_F(MenuTest, AnInstallerThatCannotStartIsReported)
{
    Menu menu = make(Language::japanese);
    menu.startInstaller();
    // The default medium has no installer that can start; the expected message is English even
    // with Japanese selected and names the installer under the medium root.
    EXPECT_EQ(window.errors, std::vector<std::string>{"Failed to execute installer: " +
                                                      (medium.root() / "install").string()});
}

TEST_F(MenuTest, DocumentsOpenWithTheDesktopsProgramAsOneArgument)
{
    std::filesystem::path log = logs.path() / "open.log";
    std::filesystem::path opener = logs.path() / "opener";
    writeFile(opener, "#!/bin/sh\nfor a in \"$@\"; do echo \"arg=$a\"; done >> '" + log.string() + "'\n");
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    // ZEV_OPEN_COMMAND replaces the desktop's opener with a script that appends each argument to a
    // log.
    test::ScopedEnv open("ZEV_OPEN_COMMAND", opener.string());
    writeFile(medium.root() / "My Docs" / "read me.txt", "text");
    // README uses a backslash and spaces, DOC a forward slash, and SAMPLE climbs out of the
    // medium.
    medium.writeInstallList(
        "[CD]\nREADME=My Docs\\read me.txt\nDOC=DOC/INDEX.HTM\nSAMPLE=../../etc/passwd\n");
    Menu menu = make(Language::english);
    menu.openDocument(MenuButton::readme);
    menu.openDocument(MenuButton::documents);
    menu.openDocument(MenuButton::link); // empty: nothing
    menu.openDocument(MenuButton::sample);
    // Each document reaches the opener as one absolute argument with its spaces intact; the empty
    // link opens nothing, and the escaping sample is reported instead of opened.
    EXPECT_EQ(readLines(log),
              (std::vector<std::string>{"arg=" + (medium.root() / "My Docs/read me.txt").string(),
                                        "arg=" + (medium.root() / "DOC/INDEX.HTM").string()}));
    ASSERT_EQ(window.errors.size(), 1u);
    EXPECT_NE(window.errors[0].find("leaves the folder"), std::string::npos);
}

// LC_ALL and LC_MESSAGES are unset so LANG decides when no switch is given; a switch matches in
// any case, the last one wins, and an unknown argument leaves the locale to decide.
TEST(MenuLanguageTest, CommandLineThenLocale)
{
    test::ScopedEnv all("LC_ALL", std::nullopt);
    test::ScopedEnv messages("LC_MESSAGES", std::nullopt);
    test::ScopedEnv lang("LANG", "ja_JP.UTF-8");
    EXPECT_EQ(defaultMenuOptions({}).language, Language::japanese);
    EXPECT_EQ(defaultMenuOptions({"/le"}).language, Language::english);
    EXPECT_EQ(defaultMenuOptions({"/LJ", "/LE"}).language, Language::english);
    test::ScopedEnv english("LANG", "en_GB.UTF-8");
    EXPECT_EQ(defaultMenuOptions({"/lj"}).language, Language::japanese);
    EXPECT_EQ(defaultMenuOptions({"other"}).language, Language::english);
}

} // namespace
} // namespace torv::menu
