// zarlin's string table: every text by its identifier plus the language
// offset (0 Japanese, 10000 English). Identifiers 1 to 905 are the
// messages, tool tips and menu entries; 1000 to 1099 are the window's
// captions and labels.
#pragma once

#include <string>

namespace torv::zarlin {

// Passed as the offset argument of message; these are the only two language offsets named here.
inline constexpr int japaneseOffset = 0;
inline constexpr int englishOffset = 10000;

namespace msg {
// Each constant is the table identifier of the text its name gives, and message finds that text by
// this value.
inline constexpr int shiftToRegistry = 1;
inline constexpr int releaseFromRegistry = 2;
inline constexpr int releaseAndDelete = 3;
inline constexpr int cannotDelete = 4;
inline constexpr int fileMissing = 6;
inline constexpr int copyFailed = 7;
inline constexpr int registerFiles = 8;
inline constexpr int notDeviceFile = 9;
inline constexpr int otherDirectory = 10;
inline constexpr int noTools = 11;
inline constexpr int copyAborted = 12;
inline constexpr int migrateQuestion = 13;
inline constexpr int migrateDone = 14;
inline constexpr int destinationNewer = 17;
inline constexpr int destinationOlder = 18;
// The tool tips run from firstToolTip to lastToolTip, both included: eleven identifiers, 401 to
// 411.
inline constexpr int firstToolTip = 401;
inline constexpr int lastToolTip = 411;
inline constexpr int aboutMenu = 901;
inline constexpr int browseTitle = 905;
// These two identifiers lie outside the 1 to 905 block, but they are looked up through message in
// the same way.
inline constexpr int unsafePath = 950;
inline constexpr int unsafeMedium = 951;
inline constexpr int notFoundFile = 101;
inline constexpr int summaryHead = 301;
inline constexpr int installDone = 302;
inline constexpr int installFailed = 303;
inline constexpr int exitLabel = 304;
inline constexpr int installInterrupted = 306;
inline constexpr int changeDiskTitle = 307;
inline constexpr int changeDiskText = 308;
inline constexpr int floppyBrowse = 902;
inline constexpr int allSeries = 20010; // the same in both languages
// Window texts.
inline constexpr int windowTitle = 1000;
// The window texts are numbered one after another from windowTitle; 1039 has no name here.
inline constexpr int packageGroup = 1001;
inline constexpr int installButton = 1002;
inline constexpr int fileGroup = 1003;
inline constexpr int sourceSelect = 1004;
inline constexpr int browseButton = 1005;
inline constexpr int sourceList = 1006;
inline constexpr int moveButton = 1007;
inline constexpr int registerButton = 1008;
inline constexpr int unregisterButton = 1009;
inline constexpr int deleteFileBox = 1010;
inline constexpr int registryList = 1011;
inline constexpr int changeDirButton = 1012;
inline constexpr int helpButton = 1013;
inline constexpr int aboutButton = 1014;
inline constexpr int exitButton = 1015;
inline constexpr int columnDevice = 1016;
inline constexpr int columnVersion = 1017;
inline constexpr int columnSeries = 1018;
inline constexpr int columnFileName = 1019;
inline constexpr int columnDirectory = 1020;
inline constexpr int changeDirTitle = 1021;
inline constexpr int seriesLabel = 1022;
inline constexpr int directoryLabel = 1023;
inline constexpr int overwriteTitle = 1024;
inline constexpr int newerOnly = 1025;
inline constexpr int overwriteAlways = 1026;
inline constexpr int notOverwrite = 1027;
inline constexpr int askEveryFile = 1028;
inline constexpr int sameSetting = 1029;
inline constexpr int aboutText = 1030;
inline constexpr int sourceVersionLabel = 1031;
inline constexpr int destinationVersionLabel = 1032;
inline constexpr int helpMenu = 1033;
inline constexpr int okButton = 1034;
inline constexpr int cancelButton = 1035;
inline constexpr int yesButton = 1036;
inline constexpr int noButton = 1037;
inline constexpr int noHelp = 1038;
// The page captions are the consecutive identifiers 1040 to 1044.
inline constexpr int pageSource = 1040;
inline constexpr int pageKind = 1041;
inline constexpr int pageDest = 1042;
inline constexpr int pageStart = 1043;
inline constexpr int pageFinish = 1044;
inline constexpr int agreeButton = 1045;
inline constexpr int disagreeButton = 1046;
inline constexpr int copyingTitle = 1047;
inline constexpr int descriptionLabel = 1048;
inline constexpr int browseFileButton = 1049;
inline constexpr int devFolderLabel = 1050;
inline constexpr int agreementTitle = 1051;
inline constexpr int backButton = 1052;
inline constexpr int nextButton = 1053;
inline constexpr int finishButton = 1054;
} // namespace msg

// The text of `id` in the language of `offset`; an unknown id gives an
// empty text.
[[nodiscard]] std::string message(int id, int offset);

} // namespace torv::zarlin
