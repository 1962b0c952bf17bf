// The tool list's rules: depth and indentation, sizes, and the tick rules
// between parents and children.
#include "installers/package/tool_list.h"

#include <gtest/gtest.h>

namespace torv::install {
namespace {

// A package of seven products:
//   0 Root            children 1, 4
//   1   Child A       children 2, 3
//   2     Grand A1
//   3     Grand A2
//   4   Child B
//   5 Other           (no relations)
//   6 Second parent   child 3 (3 has parents 1 and 6; its first parent is 1)
std::vector<ToolProduct> family()
{
    // Seven products so that each index matches the tree drawn above; every product sits in
    // package 1.
    std::vector<ToolProduct> products(7);
    const char* names[] = {"Root", "Child A", "Grand A1", "Grand A2", "Child B", "Other", "Second parent"};
    for (std::size_t i = 0; i < products.size(); ++i) {
        products[i].name = names[i];
        products[i].package = 1;
        // Sizes are stored as text and grow with the index, (i + 1) * 1000 KB, so product 0 is
        // 1000 and product 6 is 7000; the size test sums these.
        products[i].sizeKb = std::to_string((i + 1) * 1000);
    }
    products[0].children = {1, 4};
    products[1].parents = {0};
    products[1].children = {2, 3};
    products[2].parents = {1};
    // Parent 1 is listed before 6, which makes 1 the first parent; the cases expect only that
    // first parent to be walked upward.
    products[3].parents = {1, 6};
    products[4].parents = {0};
    products[6].children = {3};
    return products;
}

// Any character other than '1' reads as unticked, so "1010001" ticks products 0, 2 and 6.
std::vector<bool> bits(const std::string& pattern)
{
    std::vector<bool> result;
    for (char c : pattern) {
        result.push_back(c == '1');
    }
    return result;
}

// The reverse of bits(), so a result can be compared with an expected pattern string.
std::string pattern(const std::vector<bool>& state)
{
    std::string result;
    for (bool tick : state) {
        result += tick ? '1' : '0';
    }
    return result;
}

// One click: the ticks shown before it, the index of the product clicked, its new tick, and the
// whole state expected after the rules run.
struct TickCase {
    const char* what;
    const char* shown;
    int changed;
    bool tick;
    const char* expected;
};

TEST(ToolListTest, TickRules)
{
    const TickCase cases[] = {
        {"ticking a grandchild ticks its parent and grandparent", "0000000", 2, true, "1110000"},
        {"ticking the root ticks every descendant", "0000000", 0, true, "1111100"},
        {"ticking a child ticks its children and its first parent", "0000000", 1, true, "1111000"},
        {"a grandchild unticked: the parent keeps its other ticked child", "1111100", 2, false, "1101100"},
        {"the last grandchild unticked: the walk stops at the root, which keeps child B", "1101100", 3, false,
         "1000100"},
        {"the only ticked grandchild unticked: parent and root untick", "1110000", 2, false, "0000000"},
        {"unticking the root unticks every descendant", "1111111", 0, false, "0000011"},
        {"a second parent is not followed upward", "0000000", 3, true, "1101000"},
        {"ticking the second parent ticks its child but not the child's first parent", "0000000", 6, true,
         "0001001"},
        {"a product without relations changes alone", "0000000", 5, true, "0000010"},
    };
    std::vector<ToolProduct> products = family();
    // The same family serves every case; each case starts again from its own shown pattern.
    for (const TickCase& c : cases) {
        std::vector<bool> shown = bits(c.shown);
        std::vector<bool> wanted = shown;
        // Wanted differs from shown at one index only. For "ticking a child", 0000000 with index 1
        // ticked gives 1111000: children 2 and 3 and first parent 0 follow, but sibling 4 and
        // second parent 6 do not.
        wanted[static_cast<std::size_t>(c.changed)] = c.tick;
        EXPECT_EQ(pattern(applyTickChanges(products, shown, wanted)), c.expected) << c.what;
    }
}

TEST(ToolListTest, TickRulesSurviveLoopsAndBadIndices)
{
    // Products 0, 1 and 2 form a loop through both children and parents, and product 0 also names
    // children 7 and -2, outside the list.
    std::vector<ToolProduct> products(3);
    products[0].children = {1, 7, -2};
    products[1].children = {2};
    products[2].children = {0};
    products[0].parents = {2};
    products[1].parents = {0};
    products[2].parents = {1};
    std::vector<bool> state = applyTickChanges(products, bits("000"), bits("100"));
    EXPECT_EQ(pattern(state), "111");
    EXPECT_LE(productDepth(products, 0), 3);
    // A shorter wanted vector than the list reads as unticked, never out of bounds.
    EXPECT_EQ(applyTickChanges(products, bits("111"), bits("1")).size(), 3u);
}

TEST(ToolListTest, IndentationByDepth)
{
    std::vector<ToolProduct> products = family();
    EXPECT_EQ(indentedName(products, 0), "Root");
    EXPECT_EQ(indentedName(products, 1), " +-- Child A");
    EXPECT_EQ(indentedName(products, 2), "      +-- Grand A1");
    EXPECT_EQ(indentedName(products, 3), "      +-- Grand A2");
    // Product 6 has no parents, so it sits at depth 0 with no prefix, while Grand A2 indents at
    // depth 2 like Grand A1.
    EXPECT_EQ(indentedName(products, 6), "Second parent");
}

TEST(ToolListTest, SizesWithThousandsSeparators)
{
    // Digits are grouped in threes from the right; 100000 checks that a group of zeros is kept.
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0KB"},
        {7, "7KB"},
        {999, "999KB"},
        {1000, "1,000KB"},
        {12345, "12,345KB"},
        {1234567, "1,234,567KB"},
        {100000, "100,000KB"},
    };
    for (const auto& [kb, text] : cases) {
        EXPECT_EQ(formatKb(kb), text);
    }
    ToolProduct none;
    none.sizeKb = "0";
    // A zero size leaves the column empty rather than showing "0KB".
    EXPECT_EQ(sizeColumn(none), "");
    ToolProduct some;
    some.sizeKb = "12345";
    EXPECT_EQ(sizeColumn(some), "12,345KB");
}

TEST(ToolListTest, ToolsSizeSumsTickedProducts)
{
    std::vector<ToolProduct> products = family();
    EXPECT_EQ(toolsSizeKb(products, bits("0000000")), 0u);
    // Products 0, 2 and 6 are ticked, so 1000 + 3000 + 7000 = 11000.
    EXPECT_EQ(toolsSizeKb(products, bits("1010001")), 1000u + 3000u + 7000u);
}

} // namespace
} // namespace torv::install
