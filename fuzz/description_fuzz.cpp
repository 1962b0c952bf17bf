// Fuzzes the description-file reader: any bytes as ZEVSETUP.INI. The lists
// keep their limits, values their 199-character cut, and the medium-name
// check reads every name.
#include "installers/devfile/description_file.h"
#include "installers/devfile/medium_paths.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace torv::zarlin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto read = parseDescription(torv::platform::ProfileDocument::parse(bytes));
    if (!read.product) {
        return 0;
    }
    const auto& product = *read.product;
    if (product.parts.size() > maxParts || product.dirNames.size() > maxDirNames ||
        product.infSects.size() > maxInfSects || product.icons.size() > maxIcons ||
        product.regists.size() > maxRegists || product.group.size() > descriptionValueLimit ||
        product.group.empty() || read.messages.size() > 5) {
        std::abort();
    }
    (void)unsafeMediumName(product, nullptr);
    return 0;
}
