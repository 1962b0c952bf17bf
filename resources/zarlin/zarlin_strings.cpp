// zarlin's string table, both languages: Japanese at the identifier,
// English at the identifier + 10000. Japanese texts are UTF-8.
#include "installers/devfile/messages.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace torv::zarlin {
namespace {

// An identifier and a view of its text in a static string literal; message copies the text into a
// new std::string.
struct Entry {
    int id;
    std::string_view text;
};

// clang-format off
constexpr std::array entries{
    // English
    Entry{10001, "Shift the selected Device information to the Registry."},
    Entry{10002, "Release the selected Device information from the Registry."},
    Entry{10003, "Release the selected Device information from the Registry.\nThe Device File will be deleted too."},
    Entry{10004, "Can not delete the Device File.\nPossibility of not existing, or with Read/Only attribute.\n\n When select [OK], continues only deleting information.\n when select [Cancel], stop the processing"},
    Entry{10006, "Not exist the Device File.\n\n When select [OK], ignore it and continue.\n when select [Cancel],stop the processing."},
    Entry{10007, "Failed to copy the Device File.\n\n When select [OK], ignore it and continue.\n when select [Cancel],stop the processing."},
    Entry{10008, "Register the selected Device File to the Registry."},
    Entry{10009, "Not the correct Device File.\n\n When select [OK], ignore it and continue.\n when select [Cancel], stop the processing."},
    Entry{10010, "The Device File exists in the disagreed directory\n as registered to the Registry.\n\n When select [OK], it will be copied to the correct directory.\n when select [Cancel], stop the processing.\n"},
    Entry{10011, "No ZEV tools are installed,\n so can not install the Device File.\n\nProgram Aborted."},
    Entry{10012, "Failed to copy the Device File.\n\nAbort to copy."},
    Entry{10013, "There are DeviceFiles registerd to ZEVDEV.INI(16bit env.),\nDo you want to register it to the Registry(32bit env)?\n\n(You too can register it to execute DeviceFile Insteller later on.\n"},
    Entry{10014, "Completed to register.\n"},
    Entry{10017, "Newer version file exist already. \nYou don't need to over-write."},
    Entry{10018, "Older version file exist.\nYou should over-write the file."},
    Entry{10401, "Select Install Source (ZEVDEV.INI or DeviceFile Dir)"},
    Entry{10402, "Shift from ZEVDEV.INI to Registry"},
    Entry{10403, "Register DeviceFile from directory to Registry"},
    Entry{10404, "UnRegister from Registry"},
    Entry{10405, "Install from Device File Product DISK"},
    Entry{10406, "Delete file when UnRegister"},
    Entry{10407, "Exit Program"},
    Entry{10408, "If drop Device File, register it."},
    Entry{10409, "Change registered Device File Directory."},
    Entry{10410, "Display online document contents."},
    Entry{10411, "Display program information, version number and copyright."},
    Entry{10901, "&About Device File Installer"},
    Entry{10905, "Select new Device File directory."},
    Entry{10950, "The path leaves its directory (\"..\"); the file is not touched.\n\n When select [OK], ignore it and continue.\n when select [Cancel], stop the processing."},
    Entry{20010, "All"},
    Entry{11000, "Device File Installer"},
    Entry{11001, "Device File Package Install:"},
    Entry{11002, "&Install..."},
    Entry{11003, "Device File Install:"},
    Entry{11004, "&Source Select:"},
    Entry{11005, "&Browse..."},
    Entry{11006, "S&ource:"},
    Entry{11007, "&Move"},
    Entry{11008, "R&egister"},
    Entry{11009, "&UnRegister"},
    Entry{11010, "Delete &File"},
    Entry{11011, "&Registry:"},
    Entry{11012, "&Change registered directory..."},
    Entry{11013, "&Help"},
    Entry{11014, "&About..."},
    Entry{11015, "E&xit"},
    Entry{11016, "Device Name"},
    Entry{11017, "Version"},
    Entry{11018, "Series"},
    Entry{11019, "File Name"},
    Entry{11020, "Directory"},
    Entry{11021, "Change registered directory"},
    Entry{11022, "&Series:"},
    Entry{11023, "&Directory:"},
    Entry{11024, "Overwrite"},
    Entry{11025, "&Newer version only"},
    Entry{11026, "&Overwrite always"},
    Entry{11027, "No&t overwrite"},
    Entry{11028, "&Ask every file"},
    Entry{11029, "&Same setting"},
    Entry{11030, "Device File Installer\nRegisters the device files of the ZEV development tools.\nCopyright (C) ZEV Electronics. All rights reserved."},
    Entry{11031, "Source:"},
    Entry{11032, "Existing:"},
    Entry{11033, "&Help"},
    // Japanese
    Entry{1, "選択したデバイス情報をレジストリへ移します。"},
    Entry{2, "選択したデバイス情報をレジストリから解除します。"},
    Entry{3, "選択したデバイス情報をレジストリから解除します。\nデバイスファイルも削除されます。"},
    Entry{4, "デバイスファイルを削除できません。\n存在しないか、読み取り専用の可能性があります。\n\n [OK]を選択すると、情報の削除のみ続行します。\n [キャンセル]を選択すると、処理を中止します。"},
    Entry{6, "デバイスファイルが存在しません。\n\n [OK]を選択すると、無視して続行します。\n [キャンセル]を選択すると、処理を中止します。"},
    Entry{7, "デバイスファイルのコピーに失敗しました。\n\n [OK]を選択すると、無視して続行します。\n [キャンセル]を選択すると、処理を中止します。"},
    Entry{8, "選択したデバイスファイルをレジストリに登録します。"},
    Entry{9, "正しいデバイスファイルではありません。\n\n [OK]を選択すると、無視して続行します。\n [キャンセル]を選択すると、処理を中止します。"},
    Entry{10, "デバイスファイルがレジストリに登録されたディレクトリと\n異なるディレクトリにあります。\n\n [OK]を選択すると、正しいディレクトリへコピーします。\n [キャンセル]を選択すると、処理を中止します。\n"},
    Entry{11, "ZEVツールがインストールされていないため、\nデバイスファイルをインストールできません。\n\nプログラムを中止します。"},
    Entry{12, "デバイスファイルのコピーに失敗しました。\n\nコピーを中止します。"},
    Entry{13, "ZEVDEV.INI(16ビット環境)に登録されたデバイスファイルがあります。\nレジストリ(32ビット環境)に登録しますか?\n\n(後でデバイスファイルインストーラを実行して登録することもできます。)\n"},
    Entry{14, "登録が完了しました。\n"},
    Entry{17, "新しいバージョンのファイルが既に存在します。\n上書きの必要はありません。"},
    Entry{18, "古いバージョンのファイルが存在します。\nファイルを上書きしてください。"},
    Entry{401, "インストール元を選択します (ZEVDEV.INI またはデバイスファイルのディレクトリ)"},
    Entry{402, "ZEVDEV.INI からレジストリへ移します"},
    Entry{403, "ディレクトリのデバイスファイルをレジストリへ登録します"},
    Entry{404, "レジストリから登録を解除します"},
    Entry{405, "デバイスファイル製品ディスクからインストールします"},
    Entry{406, "登録解除のときファイルを削除します"},
    Entry{407, "プログラムを終了します"},
    Entry{408, "デバイスファイルをドロップすると登録します。"},
    Entry{409, "登録済みデバイスファイルのディレクトリを変更します。"},
    Entry{410, "オンラインドキュメントを表示します。"},
    Entry{411, "プログラム情報、バージョン番号、著作権を表示します。"},
    Entry{901, "デバイスファイルインストーラについて(&A)"},
    Entry{905, "新しいデバイスファイルのディレクトリを選択してください。"},
    Entry{950, "パスがディレクトリの外を指しています (\"..\")。このファイルには触れません。\n\n [OK]を選択すると、無視して続行します。\n [キャンセル]を選択すると、処理を中止します。"},
    Entry{1000, "デバイスファイルインストーラ"},
    Entry{1001, "デバイスファイル製品のインストール:"},
    Entry{1002, "インストール(&I)..."},
    Entry{1003, "デバイスファイルのインストール:"},
    Entry{1004, "インストール元(&S):"},
    Entry{1005, "参照(&B)..."},
    Entry{1006, "ソース(&O):"},
    Entry{1007, "移行(&M)"},
    Entry{1008, "登録(&E)"},
    Entry{1009, "登録解除(&U)"},
    Entry{1010, "ファイルも削除(&F)"},
    Entry{1011, "レジストリ(&R):"},
    Entry{1012, "登録ディレクトリの変更(&C)..."},
    Entry{1013, "ヘルプ(&H)"},
    Entry{1014, "バージョン情報(&A)..."},
    Entry{1015, "終了(&X)"},
    Entry{1016, "デバイス名"},
    Entry{1017, "バージョン"},
    Entry{1018, "シリーズ"},
    Entry{1019, "ファイル名"},
    Entry{1020, "ディレクトリ"},
    Entry{1021, "登録ディレクトリの変更"},
    Entry{1022, "シリーズ(&S):"},
    Entry{1023, "ディレクトリ(&D):"},
    Entry{1024, "上書きの確認"},
    Entry{1025, "新しいバージョンのみ(&N)"},
    Entry{1026, "常に上書き(&O)"},
    Entry{1027, "上書きしない(&T)"},
    Entry{1028, "ファイルごとに確認(&A)"},
    Entry{1029, "同じ設定を使う(&S)"},
    Entry{1030, "デバイスファイルインストーラ\nZEV開発ツールのデバイスファイルを登録します。\nCopyright (C) ZEV Electronics. All rights reserved."},
    Entry{1031, "コピー元:"},
    Entry{1032, "既存:"},
    Entry{1033, "ヘルプ(&H)"},
};
// clang-format on

} // namespace

// Returns the text of id + offset as a new string. The table lists English before Japanese, but
// find_if scans all of it, and no identifier appears twice, so the order does not matter. For id
// 1011, offset 10000 finds the English entry 11011 and offset 0 the Japanese 1011.
std::string message(int id, int offset)
{
    // msg::allSeries is the one identifier that ignores the offset, so it finds the same entry in
    // either language. The table's entry 20010 has no Japanese twin at 10010, which holds the
    // English text of message 10.
    const int wanted = id == msg::allSeries ? id : id + offset;
    // A linear scan. An identifier with no entry, such as a Japanese-only number plus 10000,
    // leaves found at end().
    const auto* found = std::find_if(entries.begin(), entries.end(),
                                     [wanted](const Entry& entry) { return entry.id == wanted; });
    // A missing identifier gives an empty string, not the text in the other language.
    return found == entries.end() ? std::string{} : std::string(found->text);
}

} // namespace torv::zarlin
