/*
 * Tests that parseOptions reads slash options in any letter case, including several options packed
 * into one argument and split on blanks or tabs, and that languageOffset falls back to the locale
 * only when no language option is given.
 */
#include "installers/devfile/messages.h"
#include "installers/devfile/zarlin_options.h"
#include "tests/platform/scoped_env.h"

#include <gtest/gtest.h>

namespace {

using namespace torv::zarlin;
using torv::platform::Language;
using Args = std::vector<std::string>;

TEST(ZarlinOptions, OptionsInAnyCaseAndOneString)
{
    // "/b /f\t/lj" is a single argument yet yields three options, and a bare /a gives an empty
    // series rather than no series at all.
    const auto options = parseOptions(Args{"/a", "/b /f\t/lj"});
    ASSERT_TRUE(options.migrationSeries);
    EXPECT_EQ(*options.migrationSeries, "");
    EXPECT_TRUE(options.askMigration);
    EXPECT_TRUE(options.noFloppy);
    EXPECT_EQ(options.language, Language::japanese);
    EXPECT_FALSE(options.installPath);

    // The text after /A is upper-cased into the series, so "kt7" becomes "KT7"; neither "ignored"
    // nor /Q sets askMigration.
    const auto series = parseOptions(Args{"/Akt7", "/LE", "ignored", "/Q"});
    EXPECT_EQ(series.migrationSeries.value_or("?"), "KT7");
    EXPECT_EQ(series.language, Language::english);
    EXPECT_FALSE(series.askMigration);
    EXPECT_FALSE(parseOptions(Args{}).migrationSeries);
}

TEST(ZarlinOptions, InstallPathKeepsItsCaseAndBlanks)
{
    EXPECT_EQ(parseOptions(Args{"/x/media/Disk One/ZevSetup.ini"}).installPath.value_or(""),
              "/media/Disk One/ZevSetup.ini");
    const auto options = parseOptions(Args{"/LE", " /X/Media/ZEVSETUP.INI"});
    EXPECT_EQ(options.installPath.value_or(""), "/Media/ZEVSETUP.INI");
    EXPECT_EQ(options.language, Language::english);
}

TEST(ZarlinOptions, LanguageFromOptionsThenLocale)
{
    // LC_ALL and LC_MESSAGES are cleared so LANG alone decides the fallback, and an explicit /LE
    // or /LJ wins over it either way.
    torv::test::ScopedEnv all("LC_ALL", std::nullopt);
    torv::test::ScopedEnv messages("LC_MESSAGES", std::nullopt);
    {
        torv::test::ScopedEnv lang("LANG", "ja_JP.UTF-8");
        EXPECT_EQ(languageOffset(parseOptions(Args{})), japaneseOffset);
        EXPECT_EQ(languageOffset(parseOptions(Args{"/LE"})), englishOffset);
    }
    {
        torv::test::ScopedEnv lang("LANG", "de_DE.UTF-8");
        EXPECT_EQ(languageOffset(parseOptions(Args{})), englishOffset);
        EXPECT_EQ(languageOffset(parseOptions(Args{"/lj"})), japaneseOffset);
    }
}

TEST(ZarlinOptions, ScreenshotFile)
{
    // --screenshot takes the whole next argument as the file path, blanks included.
    EXPECT_EQ(parseOptions(Args{"--screenshot", "/tmp/a b.png"}).screenshot.value_or(""), "/tmp/a b.png");
}

} // namespace
