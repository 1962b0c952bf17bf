// Value forms and the token rules of keyword lines.
#include "control/files/prm_values.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace torv::prm {
namespace {

std::vector<std::string> tokens(std::string_view rest)
{
    ValueList values(rest);
    std::vector<std::string> out;
    while (auto token = values.next()) {
        out.emplace_back(*token);
    }
    return out;
}

TEST(PrmTokens, SplitsAtBlanksAndTabsAndSkipsLeadingEquals)
{
    struct Case {
        std::string_view rest;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"=01 02\r", {"01", "02"}},
        {" = 01 02\r", {"01", "02"}},
        {" 01\t02\r", {"01", "02"}},
        {" ==\t= 01", {"01"}},      // any run of blanks, tabs and "=" before the first value
        {"=01 =02", {"01", "=02"}}, // later values skip blanks and tabs only
        {"=01,02\r", {"01,02"}},    // one token
        {" 01 ; 02 03\r", {"01"}},  // a comment ends the values
        {" 01;02 03\r", {"01"}},    // also directly after a token
        {" 01\r 02", {"01"}},       // CR ends the useful part
        {" 01\n02", {"01"}},        // so does LF
        {"", {}},
        {" \t ", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tokens(c.rest), c.expected) << "rest: " << c.rest;
    }
}

TEST(PrmValueForms, FixedWidthFormsTakeOnlyTheirWidth)
{
    EXPECT_EQ(h2(std::string_view("aF")), 0xAF);
    EXPECT_EQ(h2(std::string_view("F")), std::nullopt);
    EXPECT_EQ(h2(std::string_view("0FF")), std::nullopt);
    EXPECT_EQ(h2(std::nullopt), std::nullopt);
    EXPECT_EQ(h4(std::string_view("12aB")), 0x12AB);
    EXPECT_EQ(h4(std::string_view("123")), std::nullopt);
    EXPECT_EQ(h6(std::string_view("FFFFFF")), 0xFFFFFFu);
    EXPECT_EQ(h6(std::string_view("0FFFFFF")), std::nullopt);
    EXPECT_EQ(h8(std::string_view("DEADbeef")), 0xDEADBEEFu);
    EXPECT_EQ(h8(std::string_view("DEADBEE")), std::nullopt);
    // A character that is not a hex digit counts as 0.
    EXPECT_EQ(h4(std::string_view("1x2G")), 0x1020);
}

TEST(PrmValueForms, DecimalForms)
{
    struct Case {
        std::optional<double> (*form)(std::optional<std::string_view>);
        std::string_view token;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {d2, "42", 42.0},
        {d2, "4x", 40.0},
        {d2, "420", std::nullopt},
        {d4, "0500", 5.0},
        {d4, "1234", 12.34},
        {d4, "9999", 99.99},
        {d4, "05x1", 5.01},
        {d4, "500", std::nullopt},
        {d9, "020000000", 20.0},
        {d9, "001500000", 1.5},
        {d9, "123456789", 123.456789},
        {d9, "0a5000001", 0.000001}, // each group up to its first non-digit
        {d9, "12345678", std::nullopt},
        {t4, "1003", 100000.0}, // m = 100, E = 3
        {t4, "0010", 1.0},
        {t4, "999F", 999e15},
        {t4, "A000", 1000.0}, // each hex digit taken as one decimal digit: 10 x 100
        {t4Ms, "1003", 100.0},
        {t4Seconds, "1006", 100.0},
        {t4Ms, "100", std::nullopt},
    };
    for (const Case& c : cases) {
        std::optional<double> got = c.form(c.token);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.token;
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *c.expected) << c.token;
        }
    }
}

TEST(PrmValueForms, DecAndHexOfAnyLength)
{
    EXPECT_EQ(decValue("12abc"), 12);
    EXPECT_EQ(decValue("abc"), 0);
    EXPECT_EQ(decValue("-7"), -7);
    EXPECT_EQ(decValue("+7"), 7);
    EXPECT_EQ(decValue("00000000000000000042"), 42);
    EXPECT_EQ(decValue("99999999999999999999"), INT32_MAX); // held to 32 bits
    EXPECT_EQ(decValue("-99999999999999999999"), INT32_MIN);
    EXPECT_EQ(hexValue("1fFz"), 0x1FFu);
    EXPECT_EQ(hexValue("z1"), 0u);
    EXPECT_EQ(hexValue("FFFFFFFF"), 0xFFFFFFFFu);
    EXPECT_EQ(hexValue("123456789"), 0xFFFFFFFFu);
    EXPECT_EQ(dec(std::nullopt), std::nullopt);
    EXPECT_EQ(hex(std::nullopt), std::nullopt);
}

TEST(PrmValueForms, TextIsCutToItsFieldAndZeroTerminated)
{
    char field[6];
    std::fill(std::begin(field), std::end(field), 'x');
    storeText(std::string_view("ABCDEFGH"), field);
    EXPECT_STREQ(field, "ABCDE");
    storeText(std::string_view("AB"), field);
    EXPECT_STREQ(field, "AB");
    EXPECT_EQ(field[5], '\0');
    storeText(std::nullopt, field); // a missing token leaves the field
    EXPECT_STREQ(field, "AB");
}

} // namespace
} // namespace torv::prm
