// String table of the start-up menu: Japanese at the base identifier,
// English at the base identifier + 10000.
#include "installers/menu/menu_texts.h"

#include <array>

namespace torv::menu {

namespace {

// An identifier and a view of its literal text.
struct Entry {
    int id;
    std::string_view text;
};

// The exit entry sits at 1 and its English twin at 10001, so the plus-10000 rule also holds for
// it. Likewise, 101 pairs with 10101 and 1001 with 11001.
constexpr std::array entries{
    Entry{1, "終了(&X)"},
    Entry{101, "&About..."},
    Entry{1001, "最初にお読みください(&R)"},
    Entry{1002, "インストール(&I)..."},
    Entry{1003, "ドキュメント(&D)"},
    Entry{1004, "ZEV Electronics マイコンへのリンク(&M)"},
    Entry{1005, "サンプル プログラム(&S)"},
    Entry{2000, "ZEV Electronics 開発ツール セットアップ"},
    Entry{2001, "Version of Setup"},
    Entry{2002, "Setup"},
    Entry{2003, "Setup V3.06  [17 Jun 2005]"},
    Entry{2004, "OK"},

    Entry{10001, "E&xit"},
    Entry{10101, "&About..."},
    Entry{11001, "&Readme First"},
    Entry{11002, "&Install..."},
    Entry{11003, "&Documents"},
    Entry{11004, "Link to ZEV Electronics &Microcomputer"},
    Entry{11005, "&Sample Program"},
    Entry{12000, "ZEV Electronics Development Tools Setup"},
    Entry{12001, "Version of Setup"},
    Entry{12002, "Setup"},
    Entry{12003, "Setup V3.06  [17 Jun 2005]"},
    Entry{12004, "OK"},
};

} // namespace

// The lookup is the same as the installer's: id + offset, first match, and an empty view when
// nothing matches. For example, menuText(2000, 10000) returns the entry 12000.
std::string_view menuText(int id, int offset)
{
    int wanted = id + offset;
    for (const Entry& entry : entries) {
        if (entry.id == wanted) {
            return entry.text;
        }
    }
    return {};
}

} // namespace torv::menu
