/*
 * Records each call the controller makes on its window, and answers boxes, file dialogs and the
 * setup sheet from answer queues and scripts that the tests fill in.
 */
#include "tests/app/recording_window.h"

namespace torv::app::test {

void RecordingWindow::appendLog(const LogAppend& append)
{
    // A replacing append starts the shown text over, so shown matches the controller's log after a
    // clear.
    if (append.replacesShown) {
        shown.clear();
    }
    shown.append(append.addition);
    lines.emplace_back(append.line);
    if (onLine) {
        onLine(append.line);
    }
}

BoxAnswer RecordingWindow::showBox(std::string_view text, BoxKind kind)
{
    boxes.push_back({std::string(text), kind});
    // Only Confirm boxes take a scripted answer. Every other box, and a Confirm box with the queue
    // empty, answers Ok.
    if (kind != BoxKind::Confirm || answers.empty()) {
        return BoxAnswer::Ok;
    }
    BoxAnswer answer = answers.front();
    answers.pop_front();
    return answer;
}

std::optional<std::string> RecordingWindow::chooseFile(const FileRequest& request)
{
    fileRequests.push_back(request);
    // An empty queue answers as a cancelled dialog.
    if (files.empty()) {
        return std::nullopt;
    }
    std::optional<std::string> answer = files.front();
    files.pop_front();
    return answer;
}

bool RecordingWindow::runSetupSheet(SetupSheet& sheet, int startPage)
{
    sheetPages.push_back(startPage);
    if (!sheetScript) {
        return false;
    }
    return sheetScript(sheet, startPage);
}

} // namespace torv::app::test
