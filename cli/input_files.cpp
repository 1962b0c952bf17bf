/*
 * Wraps the front-end reader in a callback that turns each progress record into Output: every
 * record becomes a "load" JSON object, and a failure record is also shown as a text line.
 */
#include "cli/input_files.h"

namespace torv::cli {

LoadResult readLoadFile(const std::string& path, const frontend::InputSpec& spec, Output& output,
                        bool showText)
{
    return frontend::readLoadFile(
        path,
        [&output, showText](const LoadProgressRecord& record) {
            // The last argument is true only for failure records.
            output.json(JsonKind::Load, "", recordJson("load", record), record.code != PRR_OK);
            if (record.code != PRR_OK) {
                output.line("", record.text, true);
            } else if (showText && record.phase == kLoadFinalStage && record.percent == 100) {
                output.line("", record.text);
            }
        },
        spec);
}

} // namespace torv::cli
