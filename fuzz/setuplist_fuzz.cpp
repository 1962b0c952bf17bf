// Fuzzes the setup-list reader: any bytes as SETUP.LST. A named agreement
// file is one upper-case word.
#include "installers/devfile/setup_list.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto name = torv::zarlin::agreementName(bytes);
    if (name) {
        if (name->empty() || name->size() > torv::zarlin::setupListLineLimit) {
            std::abort();
        }
        for (const char c : *name) {
            if ((c >= 'a' && c <= 'z') || c == ' ' || c == '\t' || c == '=' || c == '\n') {
                std::abort();
            }
        }
    }
    return 0;
}
