/*
 * Writes PNG pictures of the main window idle, the About box, the three message boxes and the main
 * window after the autoprocedure, each named from the prefix, and returns 0 only if every step
 * succeeded. ScreenshotWindow overrides runModal, so any modal dialog the window opens during the
 * run is pictured as PREFIX-boxN.png and answered OK without a modal loop. Every result goes
 * through saved(), which can only clear ok_, so one failed picture or a stalled autoprocedure
 * makes the run return 1. The window is started first, the stored load file is awaited, and the
 * autoprocedure runs last, after the idle pictures.
 */
#include "app/ui/screenshots.h"

#include "app/ui/main_window.h"
#include "frontend/device_command.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>

#include <cstdio>

namespace torv::ui {

namespace {

bool save(QWidget& widget, const std::string& file)
{
    // Showing the widget and handling pending events lets it be laid out and painted before grab()
    // takes the picture.
    widget.show();
    QApplication::processEvents();
    if (!widget.grab().save(QString::fromStdString(file), "PNG")) {
        std::fprintf(stderr, "torv: cannot write %s\n", file.c_str());
        return false;
    }
    // The path of each written file is printed on stdout.
    std::printf("%s\n", file.c_str());
    return true;
}

// A main window whose dialogs are pictured and answered with OK.
class ScreenshotWindow : public MainWindow {
public:
    ScreenshotWindow(std::string prefix, const std::string& version)
        : MainWindow(version), prefix_(std::move(prefix))
    {}
    [[nodiscard]] bool ok() const { return ok_; }
    // ok_ can only go from true to false, so one failure stays recorded until the end.
    void saved(bool done) { ok_ = done && ok_; }
    [[nodiscard]] const std::string& prefix() const { return prefix_; }

protected:
    int runModal(QDialog& dialog) override
    {
        // boxes_ is increased before use, so the first dialog becomes PREFIX-box1.png, the second
        // PREFIX-box2.png.
        saved(save(dialog, prefix_ + "-box" + std::to_string(++boxes_) + ".png"));
        dialog.hide();
        return QDialog::Accepted;
    }

private:
    std::string prefix_;
    int boxes_ = 0;
    bool ok_ = true;
};

// Runs the autoprocedure and waits (at most a minute) for its chain to end.
bool runAutoprocedure(ScreenshotWindow& window)
{
    FlashContext* context = window.controller()->flashContext();
    // Without a flash context there is nothing to wait on, and the caller reports that the
    // autoprocedure did not end.
    if (context == nullptr) {
        return false;
    }
    const uint32_t before = frontend::idleCount(context);
    window.action(Command::Epv)->trigger();
    QElapsedTimer timer;
    timer.start();
    // The unsigned difference stays right when the counter wraps, e.g. before 0xFFFFFFFF and now 1
    // gives 2; the loop ends after two further idle counts or 60 s, handling events in slices of
    // up to 20 ms.
    while (frontend::idleCount(context) - before < 2 && timer.elapsed() < 60000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // A last event pass lets the window repaint before the final check and the picture.
    QApplication::processEvents();
    return frontend::idleCount(context) - before >= 2;
}

} // namespace

int writeScreenshots(const std::string& prefix, app::ControllerPaths paths, const std::string& version)
{
    ScreenshotWindow window(prefix, version);
    window.show();
    window.start(std::move(paths));
    // Idle: once the stored load file has been read (at most 30 s).
    QElapsedTimer reading;
    reading.start();
    // Waiting happens only while a load image exists and its file is not yet read; after 30 s the
    // main picture is taken anyway.
    while (window.controller()->loadImage() != nullptr && !window.controller()->loadFileRead() &&
           reading.elapsed() < 30000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QApplication::processEvents();
    window.saved(save(window, prefix + "-main.png"));

    auto about = window.makeAboutBox();
    window.saved(save(*about, prefix + "-about.png"));
    about->hide();
    // All three kinds show the same text, so the pictures differ only in the box kind.
    const std::pair<app::BoxKind, const char*> boxes[] = {{app::BoxKind::Warning, "warning"},
                                                          {app::BoxKind::Error, "error"},
                                                          {app::BoxKind::Confirm, "confirm"}};
    for (const auto& [kind, name] : boxes) {
        auto box = window.makeBox("Not support device.", kind);
        window.saved(save(*box, prefix + "-message-" + name + ".png"));
        box->hide();
    }

    if (runAutoprocedure(window)) {
        window.saved(save(window, prefix + "-main-after-run.png"));
    } else {
        std::fprintf(stderr, "torv: the autoprocedure did not end\n");
        // A stalled autoprocedure writes no picture but still makes the run return 1.
        window.saved(false);
    }
    window.close();
    return window.ok() ? 0 : 1;
}

} // namespace torv::ui
