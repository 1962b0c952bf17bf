#include "cli/input_files.h"

namespace torv::cli {

LoadResult readLoadFile(const std::string& path, Output& output, bool showText)
{
    return frontend::readLoadFile(path, [&output, showText](const LoadProgressRecord& record) {
        output.json("", recordJson("load", record), record.code != 0);
        if (record.code != 0) {
            output.line("", record.text, true);
        } else if (showText && record.phase == kLoadFinalStage && record.percent == 100) {
            output.line("", record.text);
        }
    });
}

} // namespace torv::cli
