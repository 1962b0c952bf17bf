// What the core asks of the window: it shows and asks, the core decides.
// A Qt layer implements this; tests use a recording implementation.
#pragma once

#include "app/controller/panel_texts.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torv::app {

class SetupSheet;

enum class BoxKind {
    Warning, // OK, exclamation icon
    Error,   // OK, stop icon
    Plain,   // OK, no icon
    Confirm, // OK and Cancel, exclamation icon
};

enum class BoxAnswer { Ok, Cancel };

inline constexpr const char* kBoxCaption = "TORV";

struct FileFilter {
    std::string name;
    std::string pattern;
};

struct FileRequest {
    std::string defaultExtension;
    std::vector<FileFilter> filters;
    std::string initialPath; // a folder, a file or a pattern
};

// One log line for the window. `addition` is exactly what the shown text
// gains (CR LF and the line, or the line alone when the log was empty), so
// the window appends in the cost of the line. `replacesShown`: the log was
// cleared since the last line, so the shown text becomes `addition`.
struct LogAppend {
    std::string_view line;
    std::string_view addition;
    bool replacesShown = false;
};

class ControllerWindow {
public:
    virtual ~ControllerWindow() = default;
    virtual void appendLog(const LogAppend& append) = 0;
    virtual void showPanel(const PanelTexts& panel) = 0;
    virtual void setProgress(int position) = 0;
    // The Connect command's check mark.
    virtual void showConnectCheck(bool checked) = 0;
    // A modal box with the caption kBoxCaption.
    [[nodiscard]] virtual BoxAnswer showBox(std::string_view text, BoxKind kind) = 0;
    // The open-file dialog: the chosen path, or nothing on Cancel.
    [[nodiscard]] virtual std::optional<std::string> chooseFile(const FileRequest& request) = 0;
    // Runs the setup sheet modally on its start page (0 Standard, 1 Advance):
    // the window creates the pages as they are shown and forwards the
    // operator's events to the sheet. True on OK.
    [[nodiscard]] virtual bool runSetupSheet(SetupSheet& sheet, int startPage) = 0;
    // Handles the window's own waiting events once (the Get Security wait).
    virtual void pumpEvents() = 0;
};

} // namespace torv::app
