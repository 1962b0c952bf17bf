// A window for tests: records every log line, box, panel and progress
// position; answers boxes and file dialogs from scripts.
#pragma once

#include "app/controller/controller_window.h"
#include "app/controller/setup_sheet.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace torv::app::test {

struct RecordedBox {
    std::string text;
    BoxKind kind;
};

class RecordingWindow : public ControllerWindow {
public:
    void appendLog(const LogAppend& append) override;
    void showPanel(const PanelTexts& panel) override { panels.push_back(panel); }
    void setProgress(int position) override { progress.push_back(position); }
    void showConnectCheck(bool checked) override { connectChecks.push_back(checked); }
    BoxAnswer showBox(std::string_view text, BoxKind kind) override;
    std::optional<std::string> chooseFile(const FileRequest& request) override;
    bool runSetupSheet(SetupSheet& sheet, int startPage) override;
    void pumpEvents() override { ++pumps; }

    std::string shown;              // the log's text as the window shows it
    std::vector<std::string> lines; // every line ever appended
    // Called with each line as it is appended (before the controller goes on).
    std::function<void(std::string_view)> onLine;
    std::vector<RecordedBox> boxes;
    std::deque<BoxAnswer> answers; // for Confirm boxes; OK when empty
    std::vector<PanelTexts> panels;
    std::vector<int> progress;
    std::vector<bool> connectChecks;
    std::deque<std::optional<std::string>> files; // chooseFile answers; Cancel when empty
    std::vector<FileRequest> fileRequests;
    // Runs the sheet; returns OK (true) or Cancel. Unset: Cancel.
    std::function<bool(SetupSheet&, int)> sheetScript;
    std::vector<int> sheetPages;
    int pumps = 0;
};

} // namespace torv::app::test
