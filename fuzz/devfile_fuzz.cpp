// Fuzzes zarlin's readers of media files: the input is split by its first
// byte into a ZARLIN.INI series table and a device file. The header is held
// in a buffer of exactly its length, so any read past it is caught; whatever
// is recognised must keep the format's limits.
#include "installers/devfile/device_header.h"
#include "installers/devfile/file_version.h"
#include "installers/devfile/series_table.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

using namespace torv::zarlin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::size_t rest = size - 1;
    const std::size_t split = rest * data[0] / 255;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), split);
    const std::vector<std::uint8_t> file(data + 1 + split, data + size);

    const SeriesTable table(torv::platform::ProfileDocument::parse(text));
    (void)table.hive();
    (void)table.wildCard();
    if (const auto found = recogniseDeviceFile(file, table)) {
        if (found->seriesName.empty() || found->seriesName.size() > seriesNameLimit ||
            found->header.deviceName.empty() || found->header.deviceName.size() > 28 ||
            file.size() < headerSize) {
            std::abort();
        }
        const std::string lower = versionText(found->header.version, DigitCase::lower);
        const std::string upper = versionText(found->header.version, DigitCase::upper);
        if (lower.size() < 6 || lower.size() > 7 || lower.size() != upper.size()) {
            std::abort();
        }
    }
    const FileVersion version = describeFile(file, "2020-01-01 00:00:00");
    const FileVersion other = describeFile(file, "2021-01-01 00:00:00");
    // Newer-than is a strict order on one file's two descriptions.
    if (isNewer(version, version) || (isNewer(version, other) && isNewer(other, version))) {
        std::abort();
    }
    (void)version.text();
    return 0;
}
