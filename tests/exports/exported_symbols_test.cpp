// The shared library exports exactly the functions of the export table
// (control/torvctl.h, PRR_ORD_*), under their names, and nothing else. The
// library entry (ordinal 1) runs at load time and is not exported.
#include "control/torvctl.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <string>

namespace {

// Names of ordinals 2 to 25, in ordinal order.
const char* const kExportTable[] = {
    "PRRGetVersion",   "PRRHexOpen",      "PRRHexGetProg",  "PRRHexClose",        "PRRReadPRM",
    "PRRFreePRM",      "PRRFlshOpen",     "PRRFlshClose",   "PRRFlshReset",       "PRRFlshCmdOpt",
    "PRRFlshEPV",      "PRRFlshBlnk",     "PRRFlshErase",   "PRRFlshProg",        "PRRFlshVerify",
    "PRRFlshSecurity", "PRRFlshChecksum", "PRRFlshSigread", "PRRFlshAbort",       "PRRFlshGetProg",
    "PRRLogWrite",     "PRRChecksumPRM",  "PRRGetSecurity", "PRRSupportCheckPRM",
};

struct Symbol {
    std::string name;
    char type;
};

// Defined dynamic symbols of the library as nm lists them.
std::vector<Symbol> definedDynamicSymbols()
{
    std::string command = std::string(TORV_NM) + " -D --defined-only '" + TORVCTL_LIBRARY + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) {
        return {};
    }
    std::vector<Symbol> symbols;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe.get())) {
        std::istringstream in(line);
        std::string address, type, name;
        // An undefined symbol has no address column.
        bool read = static_cast<bool>(in >> address >> type >> name) ||
                    static_cast<bool>(std::istringstream(line) >> type >> name);
        if (read) {
            symbols.push_back({name, type[0]});
        }
    }
    return symbols;
}

TEST(ExportedSymbols, ExactlyTheExportTable)
{
    static_assert(sizeof kExportTable / sizeof kExportTable[0] ==
                  PRR_ORD_SupportCheckPRM - PRR_ORD_GetVersion + 1);
    std::set<std::string> expected(std::begin(kExportTable), std::end(kExportTable));

    std::set<std::string> functions;
    std::set<std::string> others;
    for (const auto& s : definedDynamicSymbols()) {
        bool global = (s.type >= 'A' && s.type <= 'Z') || s.type == 'u';
        if (!global) {
            continue;
        }
        if (s.type == 'T') {
            functions.insert(s.name);
        } else if (s.type != 'A') { // version definitions are absolute symbols
            others.insert(s.name);
        }
    }
    EXPECT_EQ(functions, expected);
    EXPECT_TRUE(others.empty()) << "further global symbols: " << ::testing::PrintToString(others);
    EXPECT_EQ(functions.count("DllMain"), 0u);
}

} // namespace
