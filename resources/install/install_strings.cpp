// String table of the package installer: Japanese at the base identifier,
// English at the base identifier + 10000.
#include "installers/package/install_texts.h"

#include <array>
#include <utility>

namespace torv::install {

namespace {

// One string of the table: an identifier and a view of a string literal. Literals have static
// storage, so views returned by installText stay valid for the whole run.
struct Entry {
    int id;
    std::string_view text;
};

// Each identifier appears once, and each English entry is its Japanese entry plus 10000, as with
// 112 and 10112. The lookup scans every entry, so it does not depend on the order of the two
// blocks. Texts that end in "\r\n" or "\n" are returned with those line ends.
constexpr std::array entries{
    Entry{101, "&About..."},
    Entry{103, "製品名"},
    Entry{104, "サイズ"},
    Entry{106, "インストール可能な製品がありません。"},
    Entry{108, "このデバイスファイル製品は以下のデバイスをサポートします。\r\n"},
    Entry{110, "インストール先"},
    Entry{112, "インストールを中断しました。"},
    Entry{113, "インストールを終了しました。\n\nプログラムを使用するにはコンピュータを再起動する必要がありま"
               "す。\n今すぐ再起動"
               "しますか？"},
    Entry{120, "ツールのインストールを開始します。"},
    Entry{121, "デバイスファイルのインストールを開始します。"},
    Entry{122, "ツールとデバイスファイルのインストールを開始します。"},
    Entry{130, "空き容量が不足しています。\n\nインストール先のディスク容量を確保してください。\n"},
    Entry{131, "インストールを終了しました。"},
    Entry{132, "デバイスファイル製品が選択されていません。\nデバイスファイル製品を選択してください。\n\nデバ"
               "イスファイルをイ"
               "ンストールしない場合は、\n「デバイスファイルのインストール」のチェックをはずしてください。"},
    Entry{133, "ツールがひとつもインストールされていないため、\nデバイスファイルのインストールはできません。"
               "\nツールをひと"
               "つ以上選択してください。"},
    Entry{134, "デバイスファイルを使用するツールがインストールされなかったため\nデバイスファイルのインストー"
               "ルはスキップさ"
               "れます。"},
    Entry{1000, "ZEV Electronics ツール インストーラ"},
    Entry{1001, "デバイスファイルのインストール(&D)"},
    Entry{1002, "検索(&S)..."},
    Entry{1003, "ツールのインストール(&T):"},
    Entry{1004, "インストール先:"},
    Entry{1005, "参照(&B)..."},
    Entry{1006, "インストール(&I)..."},
    Entry{1007, "終了(&X)"},
    Entry{1008, "ドライブ:"},
    Entry{1009, "空き容量:"},
    Entry{1010, "必要な容量:"},
    Entry{1011, "デバイス検索"},
    Entry{1012, "デバイス(&D):"},
    Entry{1013, "セットアッププログラムの終了を待っています..."},
    Entry{1014, "中止(&G)"},
    Entry{1015, "インストーラのバージョン"},
    Entry{1016, "セットアッププログラムの待機を中止しました。"},

    Entry{10101, "&About..."},
    Entry{10103, "Product"},
    Entry{10104, "Size"},
    Entry{10106, "No Product to Install."},
    Entry{10108, "This product supports following devices.\r\n"},
    Entry{10110, "Destination Directory:"},
    Entry{10112, "Installation was interruped."},
    Entry{10113,
          "Installation finished.\n\nBefore you can use Tools, you must restart the computer.\nRestart now?"},
    Entry{10120, "Install the Tools."},
    Entry{10121, "Install the DeviceFile."},
    Entry{10122, "Install the Tools and DeviceFile."},
    Entry{10130, "No disk space available.\n\nPlease prepare enough space on a  destination drive."},
    Entry{10131, "Installation finished."},
    Entry{10132,
          "No DeviceFile is selected. \nSelect a DeviceFile.\n\nIf you do not install DeviceFile,\ncheck off "
          "the \"DeviceFile Install\"."},
    Entry{10133,
          "You cannot install DeviceFile, because any tools have not been installed. \nPlease select one or "
          "more Tools."},
    Entry{10134, "DeviceFile installation was skipped,\nbecause any tools which use DeviceFile had not been "
                 "installed."},
    Entry{11000, "ZEV Electronics Tools Installer"},
    Entry{11001, "&DeviceFile Install"},
    Entry{11002, "&Search..."},
    Entry{11003, "&Tool Install:"},
    Entry{11004, "Destination:"},
    Entry{11005, "&Browse..."},
    Entry{11006, "&Install..."},
    Entry{11007, "E&xit"},
    Entry{11008, "Drive:"},
    Entry{11009, "Available:"},
    Entry{11010, "Required:"},
    Entry{11011, "Device Search"},
    Entry{11012, "&Device:"},
    Entry{11013, "Waiting for the setup program to finish..."},
    Entry{11014, "&Give up"},
    Entry{11015, "Version of Install"},
    Entry{11016, "Waiting for the setup program was given up."},
};

} // namespace

// Looks up id + offset by a linear scan. An offset of 0 picks the Japanese text and 10000 the
// English one: id 1000 with offset 10000 finds the entry 11000. The first match wins.
std::string_view installText(int id, int offset)
{
    int wanted = id + offset;
    for (const Entry& entry : entries) {
        if (entry.id == wanted) {
            return entry.text;
        }
    }
    // An identifier that is not in the table gives an empty view. The lookup does not fall back to
    // the other language, and no entry in the table has empty text.
    return {};
}

} // namespace torv::install
