// What the device-file core asks of its window: show a box and return the
// answer, ask the overwrite question, choose a folder, refresh the lists.
// The Qt window implements it; tests use a recording implementation.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace torv::zarlin {

enum class BoxKind {
    okCancel,    // messages 1 to 10
    yesNo,       // message 13, question icon
    information, // message 14
    stop,        // message 11
    plain,       // message 12, OK only
    changeDisk   // the wizard's disk question: caption message 307, OK retries, Cancel ends
};

enum class BoxAnswer { ok, cancel, yes, no };

// The choices of the overwrite question, kept between questions.
enum class OverwriteChoice { newerOnly, always, never };

struct OverwriteSetting {
    OverwriteChoice choice = OverwriteChoice::newerOnly;
    bool sameSetting = false; // false: ask every file
};

struct OverwriteQuestion {
    std::string fileName;
    std::string sourceVersion;      // upper-case digits, or a time text
    std::string destinationVersion; // likewise
    bool sourceNewer = false;       // message 18 when true, else 17
    OverwriteSetting preset;        // the choice made the previous time
};

class DevfileUi {
public:
    virtual ~DevfileUi() = default;
    [[nodiscard]] virtual BoxAnswer showBox(BoxKind kind, const std::string& text) = 0;
    // Nothing when the user cancels.
    [[nodiscard]] virtual std::optional<OverwriteSetting> askOverwrite(const OverwriteQuestion& question) = 0;
    // Nothing when the user cancels.
    [[nodiscard]] virtual std::optional<std::filesystem::path>
    chooseFolder(const std::string& title, const std::filesystem::path& start) = 0;
    virtual void refreshLists() = 0;
    // The wizard's agreement dialog ("Agree", "Don't Agree"): true when agreed.
    [[nodiscard]] virtual bool showAgreement(const std::string& text) = 0;
};

} // namespace torv::zarlin
