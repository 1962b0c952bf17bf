// The setup list of a product medium ("SETUP.LST", else "SETUP_E.LST" or
// "SETUP_J.LST" by language) names the agreement text: the line whose second
// word is "AGREE.TXT" gives the file in its first word. The agreement text
// is read whole; a final 0x1A byte is dropped.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace torv::zarlin {

inline constexpr std::size_t setupListLineLimit = 99;

struct AgreementFile {
    std::optional<std::filesystem::path> path;
    std::string error; // the message to show when there is no path
};

// The agreement file named in `listText` (the setup list's contents).
[[nodiscard]] std::optional<std::string> agreementName(std::string_view listText);
[[nodiscard]] AgreementFile findAgreementFile(const std::filesystem::path& mediumFolder, bool japanese);

struct AgreementText {
    std::optional<std::string> text;
    std::string error;
};
[[nodiscard]] AgreementText readAgreement(const std::filesystem::path& path);

} // namespace torv::zarlin
