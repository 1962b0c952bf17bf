#include "frontend/input_files.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <system_error>

namespace torv::frontend {

namespace {

using namespace std::chrono_literals;

constexpr auto kNoticeSlice = 100ms;
// The reader converts one record per pass and reports every stage; a reader
// silent for this long has stopped.
constexpr auto kReaderSilence = 60s;

// The largest inputs the library's readers take (a PRM file of a megabyte is
// no PRM file; a load file beyond 256 MiB is none for these devices).
constexpr uintmax_t kPrmLimitBytes = uintmax_t{1} << 20;
constexpr uintmax_t kLoadLimitBytes = uintmax_t{256} << 20;

constexpr const char* kNotLoadText = "not an Intel HEX or S-record file; it must begin with ':' or 'S' "
                                     "(an ELF file is recognised by its content, a raw binary needs its "
                                     "format or an offset given)";

// Why a file cannot be read, or empty when it can. Looks at the file before
// opening it: opening a FIFO would wait for a writer.
std::string unreadableCause(const std::string& path, uintmax_t limitBytes)
{
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error) {
        return error.message();
    }
    if (std::filesystem::is_directory(status)) {
        return "a folder";
    }
    if (!std::filesystem::is_regular_file(status)) {
        return "not a regular file";
    }
    if (std::filesystem::file_size(path, error) > limitBytes && !error) {
        return "larger than " + std::to_string(limitBytes >> 10) + " KiB";
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::strerror(errno);
    }
    return {};
}

// The reader's own account of a failed read ("line 12: record checksum ..."),
// or empty while it is reading or when it gave none.
std::string loadFault(const LoadImage& image)
{
    if (__atomic_load_n(&image.status, __ATOMIC_ACQUIRE) != PRR_LOAD_FAILED) {
        return {};
    }
    return std::string(image.failText, strnlen(image.failText, sizeof image.failText));
}

bool isFolder(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A PRM file gives at least its version line, a block table or a
// communication entry with a signature.
bool hasPrmContent(const PrmRecord& prm)
{
    if (prm.ffverText[0] != '\0' || prm.blockCount > 0 || prm.areaCount > 0) {
        return true;
    }
    int32_t count = std::clamp<int32_t>(prm.entryCount, 0, PRR_MAX_ENTRIES);
    for (int32_t i = 0; i < count; ++i) {
        const PmtSignature& sig = prm.entries[i].slots[PRR_SLOT_16].signature;
        if (sig.vendor != 0 || sig.extcode != 0 || sig.spec != 0 || sig.devext != 0) {
            return true;
        }
    }
    return false;
}

struct ReaderWait {
    LoadImage* image;
    NoticeQueue& queue;
    const LoadRecordHandler& onRecord;
    std::optional<LoadProgressRecord> last;
    bool failed = false;
    bool finished = false;

    void takeRecord()
    {
        LoadProgressRecord record = *PRRHexGetProg(image);
        record.text[sizeof record.text - 1] = '\0';
        if (onRecord) {
            onRecord(record);
        }
        last = record;
        failed = failed || record.code != PRR_OK;
        finished =
            finished || record.code != PRR_OK || (record.phase == kLoadFinalStage && record.percent == 100);
    }

    // Waits for the final record; a reader whose status has changed but
    // whose final notice does not come is taken at its status.
    void run()
    {
        auto lastNotice = std::chrono::steady_clock::now();
        int quietSlicesAfterStatus = 0;
        while (!finished) {
            if (queue.wait(kNoticeSlice)) {
                takeRecord();
                lastNotice = std::chrono::steady_clock::now();
                continue;
            }
            int32_t status = __atomic_load_n(&image->status, __ATOMIC_ACQUIRE);
            if (status != PRR_LOAD_READING && ++quietSlicesAfterStatus >= 3) {
                failed = status != PRR_LOAD_COMPLETE;
                return;
            }
            if (std::chrono::steady_clock::now() - lastNotice > kReaderSilence) {
                failed = true;
                return;
            }
        }
    }
};

// Opens `openPath` with the library's reader and waits for its end; errors
// and the image name `shownPath`.
LoadResult readText(const std::string& openPath, const std::string& shownPath,
                    const LoadRecordHandler& onRecord)
{
    LoadResult result;
    result.queue = std::make_unique<NoticeQueue>();
    result.image.reset(PRRHexOpen(openPath.c_str(), result.queue->target(), PRR_NOTIFY_LOAD, nullptr));
    if (!result.image) {
        std::string cause = unreadableCause(openPath, kLoadLimitBytes);
        result.error = std::string(kLoadFileError) + " (" + shownPath + ": " +
                       (cause.empty() ? std::string(kNotLoadText) : cause) + ")";
        return result;
    }
    ReaderWait wait{result.image.get(), *result.queue, onRecord, std::nullopt};
    wait.run();
    result.last = wait.last;
    if (wait.failed) {
        std::string text = wait.last ? wait.last->text : "the reader stopped without a result";
        std::string fault = loadFault(*result.image);
        result.error =
            std::string(kLoadFileError) + " (" + shownPath + ": " + (fault.empty() ? text : fault) + ")";
        result.image.reset();
        return result;
    }
    if (openPath != shownPath) {
        // The reader has ended: the image names the file the user gave.
        LoadImage& image = *result.image;
        std::strncpy(image.path, shownPath.c_str(), sizeof image.path - 1);
        image.path[sizeof image.path - 1] = '\0';
    }
    return result;
}

} // namespace

PrmChecks readPrm(const std::string& path)
{
    PrmChecks checks;
    if (isFolder(path)) {
        checks.error = std::string(kPrmReadError) + " (" + path + ": a folder, not a PRM file)";
        return checks;
    }
    checks.prm.reset(PRRReadPRM(path.c_str(), 0));
    if (!checks.prm) {
        std::string cause = unreadableCause(path, kPrmLimitBytes);
        checks.error = std::string(kPrmReadError) + " (" + path + ": " +
                       (cause.empty() ? std::string("not a valid PRM file") : cause) + ")";
        return checks;
    }
    if (!hasPrmContent(*checks.prm)) {
        // An empty or foreign file reads as a record with nothing in it.
        checks.prm.reset();
        checks.error = std::string(kPrmReadError) + " (" + path + ": " + kNotAPrmFile + ")";
        return checks;
    }
    checks.supported = PRRSupportCheckPRM(checks.prm.get()) != 0;
    checks.checksumOk = PRRChecksumPRM(path.c_str(), 0) != 0;
    if (!checks.supported) {
        checks.error = std::string(kPrmNotSupported) + " (" + path +
                       ": a communication entry describes a device this library cannot drive)";
    } else if (!checks.checksumOk) {
        checks.error = std::string(kPrmChecksumError) + " (" + path +
                       ": the file's text does not match the checksum in its [CHECKSUM] section)";
    }
    return checks;
}

LoadResult readLoadFile(const std::string& path, const LoadRecordHandler& onRecord, const InputSpec& spec)
{
    InputFormat format = resolveFormat(path, spec);
    if (format == InputFormat::Hex) {
        return readText(path, path, onRecord);
    }
    LoadResult result;
    if (format == InputFormat::Elf && spec.offset) {
        result.error = std::string(kLoadFileError) + " (" + path +
                       ": an ELF file gives its own addresses; an offset is for a raw binary)";
        return result;
    }
    ConvertedFile converted = ConvertedFile::convert(path, format, spec.offset.value_or(0));
    if (!converted.ok()) {
        result.error = std::string(kLoadFileError) + " (" + path + ": " + converted.error() + ")";
        return result;
    }
    return readText(converted.path(), path, onRecord);
}

} // namespace torv::frontend
