// Builds PRM parameter files for tests: one description of a device and its
// communication entries in, PRM text with CR LF line ends out. Time codes are
// small by default (a 10 MHz clock is assumed), so the suite stays fast.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace torv::test {

struct EntrySpec {
    std::array<uint8_t, 4> signature{0x10, 0x7F, 0x04, 0xFE}; // vendor, extcode, spec, devext
    std::string name = "KT7F0032";                            // up to 10 characters
    uint32_t endAddress = 0x7FFF;                             // 0 here: the last block's end
    std::array<uint16_t, 2> firmware{0x0123, 0x0000};         // accepted firmware versions
    bool skipSequenceTable = false;
    bool skipDataTable = false;
    uint16_t commandGap = 0x0010;    // 1 cycle: the 1 ms minimum
    uint16_t statusTimeout = 0x2004; // 200 x 10^4 cycles = 200 ms at 10 MHz
    uint16_t finalTimeout = 0x2004;  // program and security final status
    uint16_t dataReply = 0x2004;
    uint16_t tableSettle = 0x0010;
    uint16_t openWaitClock = 0x0010;
    uint16_t openWaitPlain = 0x0010;
    uint16_t pulseGap = 0x0010;
    uint16_t retries = 3; // every retry limit; 0xFFFF: unlimited
};

struct PrmSpec {
    std::vector<EntrySpec> entries{EntrySpec{}};
    uint32_t blockSize = 0x400;
    int blockCount = 32;
    std::vector<uint32_t> areaEnds{0x7FFF};
    uint8_t supportedCommands = 0x07; // chip, block (and blank check), area
    uint8_t defaultOptions = 0x02;    // OPTSET first value: command options
    uint8_t securityDefaults = 0x00;  // OPTSET second value: security flags
    uint16_t prmVersion = 0x0413;
    std::string defaultFrequency = "010000000"; // D9: 10 MHz
    std::string defaultMultiply = "0100";       // D4: 1.00
    int defaultStartBlock = 0;
    int defaultEndBlock = 31;
    bool withChecksum = true; // append a [CHECKSUM] section with the right CRC
    std::string extraLines;   // raw lines (CR LF each) added before [CHECKSUM]
};

// The PRM text.
std::string prmText(const PrmSpec& spec);

// CRC-32/MPEG-2 of a PRM text as the checksum section expects it (written
// independently of the library, as a test oracle).
uint32_t prmFileCrc(const std::string& text);

// Default spec variants.
PrmSpec highSpeedDevice();   // signature 10 7F 04 FE: 115200 from the start
PrmSpec speedSwitchDevice(); // signature 10 7F 04 7C: 9600, then 115200

} // namespace torv::test
