// An InstallWindow for tests: records every box and answers from a queue
// (OK for OK/Cancel, No for Yes/No when the queue is empty), counts the
// waits and can give a wait up after a number of polls.
#pragma once

#include "installers/package/install_window.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace torv::test {

struct RecordedBox {
    install::BoxKind kind;
    std::string text;
};

class RecordingWindow : public install::InstallWindow {
public:
    install::BoxAnswer showBox(install::BoxKind kind, const std::string& text) override
    {
        boxes.push_back({kind, text});
        if (!answers.empty()) {
            install::BoxAnswer answer = answers.front();
            answers.pop_front();
            return answer;
        }
        return kind == install::BoxKind::yesNo ? install::BoxAnswer::no : install::BoxAnswer::ok;
    }
    void refresh() override { ++refreshes; }
    void minimise() override { ++minimised; }
    void restore() override { ++restored; }
    bool keepWaiting() override
    {
        ++polls;
        if (onPoll) {
            onPoll(polls);
        }
        if (giveUpAfter >= 0 && polls >= giveUpAfter) {
            return false;
        }
        // A test must never hang: give up after a long time and tell it.
        if (polls >= pollLimit) {
            hitPollLimit = true;
            return false;
        }
        return true;
    }

    [[nodiscard]] std::vector<std::string> texts() const
    {
        std::vector<std::string> result;
        for (const RecordedBox& box : boxes) {
            result.push_back(box.text);
        }
        return result;
    }

    std::vector<RecordedBox> boxes;
    std::deque<install::BoxAnswer> answers;
    std::function<void(int)> onPoll;
    int refreshes = 0;
    int minimised = 0;
    int restored = 0;
    int polls = 0;
    int giveUpAfter = -1;
    int pollLimit = 20000;
    bool hitPollLimit = false;
};

} // namespace torv::test
