// Fuzzes the profile reader: any bytes as a profile file. Every lookup must
// stay inside the input, a rewrite must read back as it was written, and a
// value that was set must read back trimmed.
#include "platform/profile/profile_document.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using torv::platform::ProfileDocument;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ProfileDocument document = ProfileDocument::parse(bytes);
    std::string written = document.serialize();
    if (ProfileDocument::parse(written).serialize() != written) {
        std::abort();
    }
    for (const std::string& section : document.sections()) {
        for (const std::string& key : document.keys(section)) {
            (void)document.text(section, key, "");
            (void)document.integer(section, key, 0);
        }
        (void)document.sectionLines(section);
    }
    std::string_view section = bytes.substr(0, bytes.size() / 3);
    std::string_view key = bytes.substr(bytes.size() / 3, bytes.size() / 3);
    std::string_view value = bytes.substr(2 * (bytes.size() / 3));
    if (document.set(section, key, value)) {
        ProfileDocument reread = ProfileDocument::parse(document.serialize());
        if (reread.text(section, key, "\n") != torv::platform::trimBlanks(value)) {
            std::abort();
        }
        reread.removeKey(section, key);
        reread.removeSection(section);
    }
    return 0;
}
