// The two input files of a device command: the PRM file (read and checked as
// the application does) and the load file (read by the library's reader
// thread, whose records arrive through a notice queue).
#pragma once

#include "frontend/input_format.h"
#include "frontend/notice_queue.h"

#include "control/torvctl.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace torv::frontend {

struct PrmFree {
    void operator()(PrmRecord* record) const { PRRFreePRM(record); }
};
struct LoadClose {
    void operator()(LoadImage* image) const { PRRHexClose(image); }
};
using PrmHandle = std::unique_ptr<PrmRecord, PrmFree>;
using LoadHandle = std::unique_ptr<LoadImage, LoadClose>;

// The application's texts for an unusable PRM file.
inline constexpr const char* kPrmReadError = "ParameterFile Read Error";
inline constexpr const char* kPrmNotSupported = "Not support device.";
inline constexpr const char* kPrmChecksumError = "ParameterFile CHECKSUM Error";
inline constexpr const char* kLoadFileError = "Error on Load File";
// The cause given with kPrmReadError for a file that holds nothing of a PRM file.
inline constexpr const char* kNotAPrmFile = "not a PRM file";

// The reader's last stage: its record at 100 percent ends a good read.
inline constexpr int32_t kLoadFinalStage = 5;

struct PrmChecks {
    PrmHandle prm; // null when the file could not be read or is no PRM file (empty, foreign, a folder)
    bool supported = false;
    bool checksumOk = false;
    std::string error; // the first failure, with its cause; empty when usable
};

// PRRReadPRM, then PRRSupportCheckPRM and PRRChecksumPRM (both run, so that
// prm-info can show both results).
[[nodiscard]] PrmChecks readPrm(const std::string& path);

struct LoadResult {
    std::unique_ptr<NoticeQueue> queue;     // the image's notify target: outlives the image
    LoadHandle image;                       // null on failure
    std::string error;                      // the failure with its cause
    std::optional<LoadProgressRecord> last; // the reader's final record
};

// Called on the waiting thread once per reader record, in order, with the
// record's text terminated.
using LoadRecordHandler = std::function<void(const LoadProgressRecord&)>;

// PRRHexOpen and a wait until the reader has finished. A raw binary or an
// ELF file (as `spec` and the file's content say) is converted to Intel HEX
// text first; the image then carries the original's path and time.
[[nodiscard]] LoadResult readLoadFile(const std::string& path, const LoadRecordHandler& onRecord = {},
                                      const InputSpec& spec = {});

} // namespace torv::frontend
