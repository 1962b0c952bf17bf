/*
 * Writes the text of a device parameter (PRM) file from a PrmSpec for tests, and computes the
 * checksum such a file carries. prmText writes the fixed sections, the block and area ends, and
 * one [PRC n] section per entry. Each section's PMT lines carry the entry's signature, firmware
 * and timing values in fixed slots. An STable and a DTable per entry follow. When withChecksum is
 * set, the text gains a [CHECKSUM] header and a SUM line holding prmFileCrc of everything up to
 * and including that header. Every line ends with CR LF, which prmFileCrc needs to split the text
 * into lines.
 */
#include "tests/support/prm_builder.h"

#include <cstdio>
#include <sstream>

namespace torv::test {
namespace {

std::string h2(unsigned v)
{
    char b[8];
    // The h2, h4 and h6 helpers mask to 2, 4 or 6 hex digits, so wider values are cut, e.g.
    // h2(0x1FF) gives "FF".
    std::snprintf(b, sizeof b, "%02X", v & 0xFFu);
    return b;
}

std::string h4(unsigned v)
{
    char b[8];
    std::snprintf(b, sizeof b, "%04X", v & 0xFFFFu);
    return b;
}

std::string h6(unsigned v)
{
    char b[8];
    std::snprintf(b, sizeof b, "%06X", v & 0xFFFFFFu);
    return b;
}

const char* kEol = "\r\n";

void pmt(std::ostringstream& out, unsigned type, const std::vector<std::string>& values)
{
    // For example, type 18 with two values gives "PMT 00 12 00 v1 v2".
    out << "PMT 00 " << h2(type) << " 00";
    for (const auto& v : values) {
        out << ' ' << v;
    }
    out << kEol;
}

void entryLines(std::ostringstream& out, const EntrySpec& e, uint32_t endAddress)
{
    std::vector<std::string> sig;
    for (uint8_t b : e.signature) {
        sig.push_back(h2(b));
    }
    // The end address is written as three 7-bit groups, low first: 0x7FFF gives 7F 7F 01.
    sig.push_back(h2(endAddress & 0x7F));
    sig.push_back(h2((endAddress >> 7) & 0x7F));
    sig.push_back(h2((endAddress >> 14) & 0x7F));
    for (char c : e.name) {
        // The name's characters follow as their hex codes.
        sig.push_back(h2(static_cast<unsigned char>(c)));
    }
    pmt(out, 16, sig);
    pmt(out, 18, {h4(e.firmware[0]), h4(e.firmware[1])});
    const std::string z = "0000";
    const std::string z8 = "00000000";
    // type 0: second value command gap, ninth data reply time-out
    pmt(out, 0, {z, h4(e.commandGap), z, z, z, z, z, z, h4(e.dataReply)});
    // blank check, erase, program, verify: H8 then H4s (2nd time-out, 4th retries)
    pmt(out, 2, {z8, z, h4(e.statusTimeout), z, h4(e.retries)});
    pmt(out, 3, {z8, z, h4(e.statusTimeout), z, h4(e.retries), z, z, z, z, z, z, z, z});
    pmt(out, 4, {z8, z, h4(e.statusTimeout), z, h4(e.retries), z, h4(e.finalTimeout), z, z, z, z});
    pmt(out, 5, {z8, z, h4(e.statusTimeout), z, h4(e.retries), z, z});
    pmt(out, 6, {z8, z8, z, h4(e.statusTimeout), z, h4(e.retries), z, h4(e.finalTimeout), z, z, z});
    pmt(out, 7, {z8, z8, z, h4(e.statusTimeout)});
    // tables: two skip switches, H8, settle, status time-out, -, retries
    pmt(out, 8,
        {h4(e.skipSequenceTable ? 1 : 0), h4(e.skipDataTable ? 1 : 0), z8, h4(e.tableSettle),
         h4(e.statusTimeout), z, h4(e.retries)});
    pmt(out, 11, {z, h4(e.statusTimeout)});
    pmt(out, 12, {z, h4(e.statusTimeout), h4(e.retries)});
    // reset: 4th and 6th open waits; 9th, 10th, 11th reset time-out, retries, pulse gap
    pmt(out, 15,
        {z, z, z, h4(e.openWaitClock), z, h4(e.openWaitPlain), z, z, h4(e.statusTimeout), h4(e.retries),
         h4(e.pulseGap), z});
}

void tableLines(std::ostringstream& out, const char* header, int number, int size, int seed)
{
    out << '[' << header << ' ' << number << ']' << kEol;
    // 24 bytes per T: line, so 120 bytes make 5 lines and 360 make 15. Byte j is j*7+seed, cut to
    // its low byte by h2.
    for (int i = 0; i < size; i += 24) {
        out << "T:";
        for (int j = i; j < size && j < i + 24; ++j) {
            out << h2(static_cast<unsigned>(j * 7 + seed));
        }
        out << kEol;
    }
}

} // namespace

std::string prmText(const PrmSpec& spec)
{
    std::ostringstream out;
    // The last block end is blockSize*blockCount-1, e.g. 4 blocks of 0x2000 give 0x7FFF. No blocks
    // give 0.
    uint32_t lastEnd = spec.blockCount > 0 ? spec.blockSize * static_cast<uint32_t>(spec.blockCount) - 1 : 0;
    out << "; test device parameter file" << kEol;
    out << "[KestraneParameterFile]" << kEol;
    out << "FFVER 1.00" << kEol;
    out << "FNAME " << (spec.entries.empty() ? "TEST" : spec.entries[0].name) << ' ' << h4(spec.prmVersion)
        << " T" << kEol;
    out << "[CustomerSetting]" << kEol;
    out << "TYPSET 01 " << spec.defaultMultiply << " 010000000 00 00 00 " << spec.defaultFrequency
        << " 000000 " << h6(lastEnd) << " 000000 " << spec.defaultStartBlock << ' ' << spec.defaultEndBlock
        << kEol;
    out << "OPTSET " << h2(spec.defaultOptions) << ' ' << h2(spec.securityDefaults) << " none none" << kEol;
    out << "RANSET 001000000 020000000 001000000 020000000 " << h2(spec.supportedCommands)
        << " 0100 0100 0100 0100" << kEol;
    out << "[RangeSetting]" << kEol;
    out << "BLKNUM " << spec.blockCount << kEol;
    for (int b = 0; b < spec.blockCount; ++b) {
        // Block b ends at blockSize*(b+1)-1.
        out << "BLK " << b << ' ' << h6(spec.blockSize * static_cast<uint32_t>(b + 1) - 1) << kEol;
    }
    out << "ARANUM " << spec.areaEnds.size() << kEol;
    for (size_t a = 0; a < spec.areaEnds.size(); ++a) {
        out << "ARA " << a << ' ' << h6(spec.areaEnds[a]) << kEol;
    }
    for (size_t n = 0; n < spec.entries.size(); ++n) {
        const EntrySpec& e = spec.entries[n];
        out << "[PRC " << n << ']' << kEol;
        // An entry's own endAddress, when non-zero, takes the place of the last block end.
        entryLines(out, e, e.endAddress ? e.endAddress : lastEnd);
    }
    for (size_t n = 0; n < spec.entries.size(); ++n) {
        tableLines(out, "STable", static_cast<int>(n), 120, 1);
        tableLines(out, "DTable", static_cast<int>(n), 360, 3);
    }
    out << spec.extraLines;
    out << "[EOF]" << kEol;
    std::string text = out.str();
    if (spec.withChecksum) {
        // The checksum covers the text including the [CHECKSUM] header line. The SUM line follows
        // it.
        std::string withHeader = text + "[CHECKSUM]" + kEol;
        char sum[16];
        std::snprintf(sum, sizeof sum, "%08X", prmFileCrc(withHeader));
        text = withHeader + "SUM=" + sum + kEol;
    }
    return text;
}

namespace {

uint32_t crcFeed(uint32_t crc, unsigned char c)
{
    // One byte of an MSB-first CRC-32 with polynomial 0x04C11DB7: the byte goes into the top 8
    // bits, then 8 shift rounds follow.
    crc ^= static_cast<uint32_t>(c) << 24;
    for (int i = 0; i < 8; ++i) {
        crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

bool blankLine(const std::string& line)
{
    for (char c : line) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            return false;
        }
    }
    return true;
}

} // namespace

uint32_t prmFileCrc(const std::string& text)
{
    uint32_t crc = 0xFFFFFFFFu;
    size_t pos = 0;
    for (;;) {
        size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) {
            break; // a final line without CR LF is not read
        }
        std::string line = text.substr(pos, end - pos);
        pos = end + 2;
        // Empty lines, lines starting with ';' and lines holding only whitespace add nothing.
        if (line.empty() || line[0] == ';' || blankLine(line)) {
            continue;
        }
        size_t i = line.find_first_not_of(" \t");
        // The header counts only when "[CHECKSUM" is followed by the line end, a space, a tab or
        // ']'. That line is still fed, and everything after it is ignored.
        bool checksumHeader =
            line.compare(i, 9, "[CHECKSUM") == 0 &&
            (i + 9 == line.size() || line[i + 9] == ' ' || line[i + 9] == '\t' || line[i + 9] == ']');
        for (; i < line.size(); ++i) {
            char c = line[i];
            // A ';' ends the line's content. Spaces, tabs and '=' are left out of the sum.
            if (c == ';' || c == '\r' || c == '\n') {
                break;
            }
            if (c == ' ' || c == '\t' || c == '=') {
                continue;
            }
            crc = crcFeed(crc, static_cast<unsigned char>(c));
        }
        if (checksumHeader) {
            break;
        }
    }
    // The letters S, U and M are always fed last, after the lines.
    for (char c : std::string("SUM")) {
        crc = crcFeed(crc, static_cast<unsigned char>(c));
    }
    return crc;
}

PrmSpec highSpeedDevice()
{
    return PrmSpec{};
}

PrmSpec speedSwitchDevice()
{
    PrmSpec spec;
    // speedSwitchDevice differs from the default only in the first entry's signature. It indexes
    // entries[0], so the default spec must hold at least one entry.
    spec.entries[0].signature = {0x10, 0x7F, 0x04, 0x7C};
    return spec;
}

} // namespace torv::test
