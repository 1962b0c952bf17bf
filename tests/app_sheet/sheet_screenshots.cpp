// Draws both pages of the "Device Setup" sheet, in English and Japanese,
// as PNGs into a folder: the sheet as torv opens it after reading the
// sample PRM file, with two ports listed.
// Usage: sheet_screenshots OUT_DIR PRM_FILE
#include "app/ui/sheet/setup_sheet_dialog.h"
#include "app/ui/sheet/sheet_dialog.h"
#include "tests/app/recording_window.h"

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QTranslator>

#include <cstdio>
#include <memory>

namespace {

using namespace torv::app;

// Builds a SetupSheet over a RecordingWindow, a fresh PrmHandle and two fixed port entries, and
// reads the PRM file into it. It then grabs each page of the dialog as
// torv-sheet-<page>-<language>.png in out and prints each path it writes. It returns false at the
// first failure, either an unreadable PRM file or a PNG that cannot be saved, after a message on
// stderr.
bool drawPages(const QDir& out, const std::string& prmPath, const char* language)
{
    test::RecordingWindow window;
    torv::frontend::PrmHandle prm;
    SetupSheet sheet(window, prm, {"COM1 /dev/ttyS0", "COM3 /dev/ttyUSB0 USB-Serial Bridge"});
    if (!sheet.pageRead(prmPath)) {
        std::fprintf(stderr, "sheet_screenshots: %s is no usable PRM file\n", prmPath.c_str());
        return false;
    }
    // These assignments come after pageRead, so the sheet shows these values whatever the read put
    // into the Standard page.
    sheet.standard.path = prmPath;
    sheet.standard.portIndex = 2;
    sheet.standard.speedIndex = 3;
    std::unique_ptr<torv::ui::SetupSheetDialog> dialog =
        torv::ui::makeSetupSheetDialog(nullptr, sheet, kStandardPage);
    dialog->show();
    // The pairs give the order of the grabs and of the printed paths: Standard first, then
    // Advance.
    const std::pair<int, const char*> pages[] = {{kStandardPage, "standard"}, {kAdvancePage, "advance"}};
    for (const auto& [page, name] : pages) {
        dialog->showPage(page);
        QApplication::processEvents(); // the layout takes its size
        QString file = out.filePath(QString("torv-sheet-%1-%2.png").arg(name, language));
        if (!dialog->grab().save(file)) {
            std::fprintf(stderr, "sheet_screenshots: cannot write %s\n", qPrintable(file));
            return false;
        }
        std::printf("%s\n", qPrintable(file));
    }
    return true;
}

} // namespace

// Exit codes are 2 for wrong usage, 1 for any failure and 0 only when both languages were drawn.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The count is checked after QApplication is built, since QApplication takes its own options
    // out of argc and argv, so Qt options may come before the two arguments.
    if (argc != 3) {
        std::fprintf(stderr, "usage: sheet_screenshots OUT_DIR PRM_FILE\n");
        return 2;
    }
    QDir out(QString::fromLocal8Bit(argv[1]));
    std::string prmPath = argv[2];
    if (!drawPages(out, prmPath, "en")) {
        return 1;
    }
    QTranslator japanese;
    // The translator looks up the torv_sheet files for the Japanese locale, such as
    // torv_sheet_ja_JP or torv_sheet_ja, in the :/i18n resource folder.
    if (!japanese.load(QLocale(QLocale::Japanese, QLocale::Japan), "torv_sheet", "_", ":/i18n")) {
        std::fprintf(stderr, "sheet_screenshots: no Japanese texts in the resource\n");
        return 1;
    }
    // The translator is installed before the second pass, so the dialog built in drawPages takes
    // the Japanese texts; it stays installed until main returns.
    QCoreApplication::installTranslator(&japanese);
    return drawPages(out, prmPath, "ja") ? 0 : 1;
}
