// The start-up menu's readers: any bytes as SETUP.INI and as the menu file.
#include "installers/menu/menu_file.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    static_cast<void>(torv::menu::toolsFolderName(bytes));
    torv::menu::MenuValues values = torv::menu::parseMenuFile(bytes);
    static_cast<void>(values);
    return 0;
}
