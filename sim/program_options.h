// Command line of the torv-sim program.
#pragma once

#include "sim/simulator.h"

#include <optional>
#include <string>
#include <vector>

namespace torv::sim {

struct ProgramOptions {
    std::string prmPath;
    int entry = 0;
    std::string portDir;
    unsigned comNumber = 1;
    std::string flashFile;
    std::string saveFile;
    std::string pidFile;
    bool byteTiming = false;
    std::optional<bool> highSpeed; // unset: from the signature
    std::optional<double> multiplyRate;
    bool splitVersion = false;
    std::vector<Fault> faults;
    std::optional<uint8_t> securityByte;
    std::optional<uint8_t> bootBlock;
    std::optional<std::vector<uint8_t>> signature; // 3 or 4 bytes
    std::optional<uint16_t> firmware;
    bool quiet = false;
};

// The man-style text of --help.
const char* helpText();

// Parses the arguments. Returns the exit status to end with at once (0 after
// --help, 2 on bad usage, with a message on stderr), or nothing to go on.
std::optional<int> parseProgramOptions(int argc, char** argv, ProgramOptions& options);

} // namespace torv::sim
