// zarlin: the device-file registry window (and, with /X, the install wizard).
#include "installers/devfile/messages.h"
#include "installers/devfile/registry_layout.h"
#include "installers/devfile/series_table.h"
#include "installers/devfile/ui/main_window.h"
#include "installers/devfile/zarlin_options.h"
#include "platform/folders/folders.h"
#include "platform/process/single_instance.h"
#include "platform/registry/registry_store.h"

#include "installers/devfile/ui/agreement_dialog.h"
#include "installers/devfile/ui/install_wizard_dialog.h"
#include "installers/devfile/ui/qt_asker.h"
#include "installers/devfile/ui/wizard_runner.h"

#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace torv;

// Writes a picture of the window and reports whether it was written.
int saveScreenshot(QWidget& window, const std::string& file)
{
    // A fixed size gives every picture the same dimensions, and processEvents() lets the newly
    // shown window lay out and paint before grab() renders it.
    window.resize(780, 640);
    window.show();
    QApplication::processEvents();
    // Returns 1 when the PNG cannot be written and 0 otherwise, so the result serves directly as
    // the process exit code.
    if (!window.grab().save(QString::fromStdString(file), "PNG")) {
        std::fprintf(stderr, "zarlin: cannot write %s\n", file.c_str());
        return 1;
    }
    return 0;
}

// Answers every question for the wizard's screenshot run and takes a
// picture of the agreement dialog on the way.
class ScreenshotAsker : public zarlin::DevfileUi {
public:
    ScreenshotAsker(int language, std::string prefix) : language_(language), prefix_(std::move(prefix)) {}
    // Logs the box text to stderr and answers yes to a yes/no box and OK to any other kind, so the
    // run never waits for a user.
    zarlin::BoxAnswer showBox(zarlin::BoxKind kind, const std::string& text) override
    {
        std::fprintf(stderr, "zarlin: %s\n", text.c_str());
        return kind == zarlin::BoxKind::yesNo ? zarlin::BoxAnswer::yes : zarlin::BoxAnswer::ok;
    }
    std::optional<zarlin::OverwriteSetting> askOverwrite(const zarlin::OverwriteQuestion&) override
    {
        // Always overwrites, so existing files never stop the run at a question.
        return zarlin::OverwriteSetting{zarlin::OverwriteChoice::always, true};
    }
    std::optional<std::filesystem::path> chooseFolder(const std::string&,
                                                      const std::filesystem::path&) override
    {
        // Declines every folder browser request by returning no path.
        return std::nullopt;
    }
    void refreshLists() override {}
    bool showAgreement(const std::string& text) override
    {
        // The agreement dialog is shown, grabbed as prefix + "agreement.png" and then accepted at
        // once. A failed save clears ok_, and ok_ stays false from then on.
        auto dialog = zarlin::makeAgreementDialog(text, language_, nullptr);
        dialog->show();
        QApplication::processEvents();
        ok_ = dialog->grab().save(QString::fromStdString(prefix_ + "agreement.png"), "PNG") && ok_;
        return true;
    }
    [[nodiscard]] bool ok() const { return ok_; }
    // Folds one save result into ok_. Since ok_ only ever goes from true to false, ok() reports
    // whether every picture so far was written.
    void saved(bool done) { ok_ = done && ok_; }

private:
    int language_;
    std::string prefix_;
    bool ok_ = true;
};

// Pictures of every wizard page of a real run on `description` into the
// registry and folders of the environment: PREFIX<n>-<page>.png.
int wizardScreenshots(zarlin::DeviceRegistry& registry, platform::RegistryStore& store,
                      const zarlin::SeriesTable& table, int language, const std::string& description,
                      const std::string& prefix)
{
    // The asker answers for the user, and the wizard is built as runInstallWizard builds it but
    // without a preset. The description file is instead typed into the dialog's path field below.
    ScreenshotAsker asker(language, prefix);
    zarlin::DevfileContext context{
        asker, registry, table, platform::windowsFolder(), language, platform::changeNoticeMapping};
    zarlin::InstallWizard wizard(context,
                                 zarlin::WizardSetup{store,
                                                     platform::programsMenuFolder(),
                                                     {platform::windowsFolder(), zarlin::systemFolderStandIn},
                                                     std::nullopt});
    // A wizard that cannot begin yields 1, the same code as a failed picture.
    if (!wizard.begin()) {
        return 1;
    }
    zarlin::InstallWizardDialog dialog(wizard, asker, language, nullptr);
    dialog.show();
    QApplication::processEvents();
    // Fills the source page's path field, found by its object name, as a user would type it.
    dialog.findChild<QLineEdit*>("descriptionPath")->setText(QString::fromStdString(description));
    // One picture is taken per page. After each picture next() moves on, so the n-th name labels
    // the n-th page reached.
    const char* names[] = {"1-source", "2-kind", "3-dest", "4-start", "5-finish"};
    for (const char* name : names) {
        // The finish page's result label may still be empty. Events are processed in rounds of up
        // to 10 ms each, at most 1000 rounds, until the label has text, and the picture is taken
        // either way.
        if (std::string(name) == "5-finish") {
            auto* result = dialog.findChild<QLabel*>("result");
            for (int round = 0; round < 1000 && result->text().isEmpty(); ++round) {
                QApplication::processEvents(QEventLoop::AllEvents, 10);
            }
        }
        QApplication::processEvents();
        asker.saved(dialog.grab().save(QString::fromStdString(prefix + name + ".png"), "PNG"));
        dialog.next();
    }
    // Returns 0 only when every picture was saved and the installation succeeded; && binds tighter
    // than ?:, so both conditions must hold.
    return asker.ok() && wizard.result() == zarlin::InstallResult::success ? 0 : 1;
}

int run(const zarlin::ZarlinOptions& options)
{
    // The Japanese offset also switches the application font to a CJK family, keeping the previous
    // family as a fallback.
    const int language = zarlin::languageOffset(options);
    if (language == zarlin::japaneseOffset) {
        QFont font = QApplication::font();
        font.setFamilies({"Noto Sans CJK JP", font.family()});
        QApplication::setFont(font);
    }
    // The registry store is opened for writing before any window exists. If it fails, its message
    // appears in a critical box under the localized window title and exitNoTools is returned.
    const auto table = zarlin::SeriesTable::load(platform::programFolder());
    auto opened =
        platform::RegistryStore::open(platform::registryPath(), platform::RegistryStore::Access::write);
    if (!opened.store) {
        QMessageBox::critical(nullptr,
                              QString::fromStdString(zarlin::message(zarlin::msg::windowTitle, language)),
                              QString::fromStdString(opened.message));
        return zarlin::exitNoTools;
    }
    zarlin::DeviceRegistry registry(*opened.store, table.hive());
    // Wizard screenshots take precedence over /X and the main window. The /X path, or an empty
    // string when there is none, is used as the description file.
    if (options.wizardScreenshots) {
        return wizardScreenshots(registry, *opened.store, table, language, options.installPath.value_or(""),
                                 *options.wizardScreenshots);
    }
    if (options.installPath) {
        // /X: the wizard alone; the main window never opens.
        zarlin::QtAsker asker(nullptr, language);
        zarlin::DevfileContext context{
            asker, registry, table, platform::windowsFolder(), language, platform::changeNoticeMapping};
        return zarlin::runInstallWizard(context, *opened.store, options.installPath, nullptr);
    }
    // The main window receives the /A series (empty when /A is absent) and the program version.
    zarlin::MainWindow window({registry, table, platform::windowsFolder(), language,
                               options.migrationSeries.value_or(""), platform::changeNoticeMapping,
                               TORV_VERSION, nullptr});
    // A failed start() ends with exitNoTools before anything is shown.
    if (!window.start()) {
        return zarlin::exitNoTools;
    }
    // --screenshot takes the picture in place of running the event loop.
    if (options.screenshot) {
        return saveScreenshot(window, *options.screenshot);
    }
    window.show();
    // With /A the migration runs right after the window is shown, /B is passed in as askMigration,
    // and the migration's result becomes the exit code.
    if (options.migrationSeries) {
        return window.migrate(options.askMigration);
    }
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    // QApplication is constructed before parsing, so Qt removes its own arguments from argc/argv
    // before they are copied.
    QApplication app(argc, argv);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        args.emplace_back(argv[i]);
    }
    const auto options = zarlin::parseOptions(args);
    // Screenshot runs skip the single-instance lock, so they can run beside an open copy.
    if (options.screenshot || options.wizardScreenshots) {
        return run(options);
    }
    // One instance: a second start ends at once.
    const platform::SingleInstance instance("ZARLINEXE");
    if (!instance.held()) {
        return 0;
    }
    return run(options);
}
