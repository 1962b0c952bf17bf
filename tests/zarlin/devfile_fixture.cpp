/*
 * Implements the zarlin test fixtures. deviceFileBytes lays out a synthetic header, RecordingUi
 * answers dialogs from scripted queues and records what it was shown, and DevfileRig builds a
 * registry database, series table, Windows folder and context inside a temporary folder.
 * RecordingUi takes one entry from the front of a queue per call, and an empty queue fails the
 * current test instead of waiting. DevfileRig opens the store before creating the registry and the
 * context, because those are built over it by reference.
 */
#include "tests/zarlin/devfile_fixture.h"

#include "installers/devfile/device_header.h"
#include "installers/devfile/registry_layout.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace torv::test {

std::string deviceFileBytes(const HeaderFields& fields, const std::string& body)
{
    // Starts from headerSize zero bytes, so every byte not set below stays zero; a device name
    // shorter than 28 bytes is therefore zero-terminated.
    std::string bytes(zarlin::headerSize, '\0');
    bytes[0] = '\x1A';
    bytes.replace(1, zarlin::makerText.size(), zarlin::makerText);
    bytes[31] = 'x'; // not examined
    bytes[36] = static_cast<char>(fields.series);
    // The version word is stored low byte first: 0x0210 puts 0x10 at byte 40 and 0x02 at byte 41.
    bytes[40] = static_cast<char>(fields.version & 0xFF);
    bytes[41] = static_cast<char>(fields.version >> 8);
    bytes[42] = static_cast<char>(fields.letter);
    // The sub-code uses the same low-byte-first order at bytes 48 and 49.
    bytes[48] = static_cast<char>(fields.subCode & 0xFF);
    bytes[49] = static_cast<char>(fields.subCode >> 8);
    // The name fills at most bytes 52 to 79; longer names are cut to 28 bytes, and a 28-byte name
    // has no terminating zero.
    bytes.replace(52, std::min<std::size_t>(fields.device.size(), 28), fields.device.substr(0, 28));
    return bytes + body;
}

std::string seriesTableText()
{
    return "[Options]\nRegRoot=2\nDFWildCard=D*.*\n"
           "[Series]\n1=KT7\n2=$TAB\n3=$MISSING\n-2=NEG\n4=\n"
           "[TAB]\n012A=TB2\n0001=TB1\n";
}

// Plain, stop and information boxes are recorded and answered ok without using a scripted answer;
// only the other kinds consume answers.
zarlin::BoxAnswer RecordingUi::showBox(zarlin::BoxKind kind, const std::string& text)
{
    shown.push_back({kind, text});
    const bool answersYesNo = kind == zarlin::BoxKind::yesNo;
    if (kind == zarlin::BoxKind::plain || kind == zarlin::BoxKind::stop ||
        kind == zarlin::BoxKind::information) {
        return zarlin::BoxAnswer::ok;
    }
    if (answers.empty()) {
        ADD_FAILURE() << "unexpected box: " << text;
        // After recording the failure, a yes/no box gets no and any other box gets cancel, so the
        // code under test takes its refusing path.
        return answersYesNo ? zarlin::BoxAnswer::no : zarlin::BoxAnswer::cancel;
    }
    const auto answer = answers.front();
    answers.pop_front();
    return answer;
}

std::optional<zarlin::OverwriteSetting> RecordingUi::askOverwrite(const zarlin::OverwriteQuestion& question)
{
    // The question is recorded before answering, so tests can inspect it even when no answer was
    // scripted.
    questions.push_back(question);
    if (overwriteAnswers.empty()) {
        ADD_FAILURE() << "unexpected overwrite question for " << question.fileName;
        return std::nullopt;
    }
    auto answer = overwriteAnswers.front();
    overwriteAnswers.pop_front();
    return answer;
}

bool RecordingUi::showAgreement(const std::string& text)
{
    agreementTexts.push_back(text);
    if (agreements.empty()) {
        ADD_FAILURE() << "unexpected agreement";
        return false;
    }
    const bool agreed = agreements.front();
    agreements.pop_front();
    return agreed;
}

// No test scripts a folder choice, so any call fails the test.
std::optional<std::filesystem::path> RecordingUi::chooseFolder(const std::string&,
                                                               const std::filesystem::path&)
{
    ADD_FAILURE() << "unexpected folder choice";
    return std::nullopt;
}

// The series table is parsed from seriesTableText in the member initialiser, before the body opens
// the store.
DevfileRig::DevfileRig(bool withRoot) : table(platform::ProfileDocument::parse(seriesTableText()))
{
    auto opened =
        platform::RegistryStore::open(temp.path() / "registry.db", platform::RegistryStore::Access::write);
    // A failed open is reported with its message but does not stop the constructor; the store is
    // moved out in either case.
    EXPECT_EQ(opened.status, platform::RegistryStatus::ok) << opened.message;
    store = std::move(opened.store);
    // RootDir under settingsKey points at root(); DevfileRig(false) leaves it unset.
    if (withRoot) {
        EXPECT_EQ(
            store->writeValue(platform::Hive::localMachine, zarlin::settingsKey, "RootDir", root().string()),
            platform::RegistryStatus::ok);
    }
    std::filesystem::create_directories(windir());
    registry = std::make_unique<zarlin::DeviceRegistry>(*store, platform::Hive::localMachine);
    // The process id makes the name unique per test process.
    context = std::make_unique<zarlin::DevfileContext>(
        zarlin::DevfileContext{ui, *registry, table, windir(), 10000,
                               "/PIP_PmHwnd.zarlin-test-" + std::to_string(::getpid()) + ".mem"});
}

std::filesystem::path DevfileRig::write(const std::filesystem::path& path, const std::string& bytes) const
{
    std::filesystem::create_directories(path.parent_path());
    // trunc replaces earlier content; a failed write is reported, but the path is still returned.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    EXPECT_TRUE(out.good()) << path;
    return path;
}

void DevfileRig::writeZevdev(const std::string& text) const
{
    (void)write(windir() / "ZEVDEV.INI", text);
}

std::string DevfileRig::value(const std::string& key, const std::string& name)
{
    std::string data;
    if (store->readValue(platform::Hive::localMachine, key, name, data) != platform::RegistryStatus::ok) {
        return "<none>";
    }
    return data;
}

std::vector<std::string> DevfileRig::deviceValues(const std::string& series)
{
    std::vector<platform::RegistryValue> found;
    std::vector<std::string> lines;
    // For series KT7 the key is devicesKey followed by \KT7.DEV.
    const std::string key = std::string(zarlin::devicesKey) + "\\" + series + ".DEV";
    // A key that cannot be read gives an empty list.
    if (store->values(platform::Hive::localMachine, key, found) != platform::RegistryStatus::ok) {
        return lines;
    }
    for (const auto& value : found) {
        // Each value becomes name=data, in the order the store returned them.
        lines.push_back(value.name + "=" + value.data);
    }
    return lines;
}

} // namespace torv::test
