// Fixtures for zarlin's tests: device-file headers, a temporary registry
// database and Windows folder, and a window that answers from a script and
// records what it was shown.
#pragma once

#include "installers/devfile/devfile_context.h"
#include "installers/devfile/devfile_ui.h"
#include "tests/support/temp_dir.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace torv::test {

struct HeaderFields {
    std::int8_t series = 1;
    std::uint16_t subCode = 0;
    std::uint16_t version = 0x0100;
    std::uint8_t letter = 0;
    std::string device = "KT7F0128";
};

// An 80-byte device-file header followed by `body`.
[[nodiscard]] std::string deviceFileBytes(const HeaderFields& fields, const std::string& body = "BODY");

// The series table used by the tests: 1 = KT7, 2 = "$TAB" (012A = TB2, 0001 =
// TB1), 3 = "$MISSING", -2 = NEG.
[[nodiscard]] std::string seriesTableText();

struct Shown {
    zarlin::BoxKind kind;
    std::string text;
};

class RecordingUi : public zarlin::DevfileUi {
public:
    zarlin::BoxAnswer showBox(zarlin::BoxKind kind, const std::string& text) override;
    std::optional<zarlin::OverwriteSetting> askOverwrite(const zarlin::OverwriteQuestion& question) override;
    std::optional<std::filesystem::path> chooseFolder(const std::string& title,
                                                      const std::filesystem::path& start) override;
    void refreshLists() override { ++refreshes; }
    bool showAgreement(const std::string& text) override;

    // Answers in order; a box without a scripted answer fails the test and
    // gets Cancel (or No).
    std::deque<zarlin::BoxAnswer> answers;
    std::deque<std::optional<zarlin::OverwriteSetting>> overwriteAnswers;
    std::vector<Shown> shown;
    std::vector<zarlin::OverwriteQuestion> questions;
    std::deque<bool> agreements;
    std::vector<std::string> agreementTexts;
    int refreshes = 0;
};

// A temporary tool root, Windows folder and registry database with RootDir
// set (unless asked not to), and a context over them.
class DevfileRig {
public:
    explicit DevfileRig(bool withRoot = true);
    [[nodiscard]] std::filesystem::path root() const { return temp.path() / "tools"; }
    [[nodiscard]] std::filesystem::path windir() const { return temp.path() / "win"; }
    // Writes a file (creating folders) and returns its path.
    std::filesystem::path write(const std::filesystem::path& path, const std::string& bytes) const;
    void writeZevdev(const std::string& text) const;
    [[nodiscard]] std::string value(const std::string& key, const std::string& name);
    [[nodiscard]] std::vector<std::string> deviceValues(const std::string& series);

    TempDir temp;
    std::unique_ptr<platform::RegistryStore> store;
    zarlin::SeriesTable table;
    std::unique_ptr<zarlin::DeviceRegistry> registry;
    RecordingUi ui;
    std::unique_ptr<zarlin::DevfileContext> context;
};

} // namespace torv::test
