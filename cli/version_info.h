// torv-cli --version: the program's version (the project's version in the
// build), the library's interface version and the JSON schema version.
#pragma once

#include <string>

namespace torv::cli {

[[nodiscard]] std::string programVersion();
// "torv-cli 1.0.0" and the library and schema lines.
[[nodiscard]] std::string versionText();
// One object of kind "version".
[[nodiscard]] std::string versionJson();

} // namespace torv::cli
