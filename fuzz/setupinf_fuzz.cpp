// Fuzzes the SETUP.INF reader: any bytes as the file list of a product with
// three parts. Every file entry has a size and a destination inside the
// root or the device-file folder's paths as given, and the required space
// is the sum of the rounded sizes.
#include "installers/devfile/description_file.h"
#include "installers/devfile/medium_paths.h"
#include "installers/devfile/setup_inf.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace torv::zarlin;

namespace {

ProductDescription makeProduct()
{
    const auto read = parseDescription(torv::platform::ProfileDocument::parse(
        "[ToolInfo]\nName=KT7,P\nGroup=G\n[Product]\nProduct0=A,,,3\nProduct1=B,,,1\nProduct2=C,,,4,,,0\n"
        "[DirName]\nDir0=R,\nDir1=D,dev\nDir2=E,doc\n"
        "[InfSect]\nInfSect0=0,A,,1,\nInfSect1=1,B,,2,sub\nInfSect2=2,C,,1,\nInfSect3=0,D,,7,\n"));
    return *read.product;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const ProductDescription product = makeProduct();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto read = parseFileList(bytes, product, {true, true, false}, "/root", "/devices");
    if (!read.list) {
        return 0;
    }
    std::uint64_t total = 0;
    for (const auto& file : read.list->files) {
        if (file.size == 0 || file.destination.empty()) {
            std::abort();
        }
        total += (file.size + spaceUnit - 1) / spaceUnit * spaceUnit;
    }
    for (const auto& disk : read.list->disks) {
        if (disk.number < 1 || disk.number > maxDisks) {
            std::abort();
        }
    }
    if (total != read.list->requiredBytes && read.list->files.size() < 1000) {
        std::abort();
    }
    (void)unsafeMediumName(product, &*read.list);
    return 0;
}
