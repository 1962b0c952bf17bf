// The install list reader: any bytes as INSTALL.INI (and, through the
// loader, as every description file of [DF]), then the tick rules, depths
// and names over whatever products were read.
#include "installers/package/install_list.h"
#include "installers/package/tool_list.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// A medium folder with [DF] folders whose description files exist, so that
// the reader reaches them; their contents come from the input.
const std::filesystem::path& medium()
{
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "install-fuzz-XXXXXX").string();
        std::filesystem::path made =
            ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string("/nonexistent");
        for (const char* name : {"DF", "DF2", "PKG1"}) {
            std::filesystem::create_directories(made / name);
            std::ofstream(made / name / "ZEVSETUP.INI") << "";
            std::ofstream(made / name / "__CSETUP.INI") << "";
        }
        return made;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace torv::install;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    torv::platform::Language language =
        size % 2 == 0 ? torv::platform::Language::english : torv::platform::Language::japanese;
    InstallList list = parseInstallList(bytes, medium(), language, [bytes](const std::filesystem::path&) {
        return torv::platform::ProfileDocument::parse(bytes);
    });
    std::vector<bool> none(list.products.size(), false);
    std::vector<bool> all(list.products.size(), true);
    std::vector<bool> ticked = applyTickChanges(list.products, none, all);
    static_cast<void>(applyTickChanges(list.products, ticked, none));
    for (std::size_t i = 0; i < list.products.size(); ++i) {
        static_cast<void>(indentedName(list.products, static_cast<int>(i)));
        static_cast<void>(sizeColumn(list.products[i]));
    }
    static_cast<void>(toolsSizeKb(list.products, ticked));
    return 0;
}
