/*
 * Formats the status panel's field texts from the library's progress, PRM and load records and
 * from the device settings. Each refresh function rewrites only its own group of fields and leaves
 * the rest of PanelTexts as it was. The PRM and load refreshes do nothing when given a null
 * record. Fixed-size record fields are read up to their first NUL or their end, and a block
 * address is looked up only when its position lies inside the PRM block table.
 */
#include "app/controller/panel_texts.h"

#include <array>
#include <cctype>
#include <cstdio>

namespace torv::app {

namespace {

// Output longer than 127 characters is cut off by snprintf.
template <typename... Args> std::string format(const char* pattern, Args... args)
{
    std::array<char, 128> text{};
    std::snprintf(text.data(), text.size(), pattern, args...); // NOLINT(cppcoreguidelines-pro-type-vararg)
    return text.data();
}

// A fixed-size text field of a library record, never read past its end.
template <size_t N> std::string fieldText(const char (&field)[N]) // NOLINT(cppcoreguidelines-avoid-c-arrays)
{
    // Counts up to the first NUL, or all N bytes when there is none, so a full field without a
    // terminator is still read in full.
    size_t length = 0;
    while (length < N && field[length] != '\0') {
        ++length;
    }
    return {static_cast<const char*>(field), length};
}

// Prints the high byte, then a point, then the low byte as two hex digits: 0x0102 gives "1.02" and
// 0x1A05 gives "1a.05".
std::string versionText(uint16_t word)
{
    return format("%x.%02x", static_cast<unsigned>(word >> 8), static_cast<unsigned>(word & 0xFFu));
}

// Without a PRM record, a position of -1 stays -1 here, so the address lookup shows it as unknown.
int32_t positionOf(int32_t setting, uint8_t prmDefault, const PrmRecord* prm)
{
    if (setting != -1) {
        return setting;
    }
    return prm != nullptr ? prmDefault : -1;
}

bool insideTable(int32_t position, const PrmRecord* prm)
{
    // Both the record and its table must exist, and the position must be an index into the table.
    return prm != nullptr && prm->blockTable != nullptr && position >= 0 && position < prm->blockCount;
}

std::string blockAddress(int32_t position, const PrmRecord* prm, bool start)
{
    if (!insideTable(position, prm)) {
        // The placeholder has the same seven-character width as a real "%06Xh" address.
        return "??????h";
    }
    const RangeEntry& entry = prm->blockTable[position];
    return format("%06Xh", start ? entry.start : entry.end);
}

} // namespace

std::string speedText(int32_t speedIndex)
{
    // Each text is six characters wide, padded with trailing spaces.
    static constexpr std::array<const char*, 4> kTexts{"9600  ", "19200 ", "38400 ", "115200"};
    if (speedIndex < 0 || speedIndex >= static_cast<int32_t>(kTexts.size())) {
        return {};
    }
    return kTexts.at(static_cast<size_t>(speedIndex));
}

std::string fileNameOf(const std::string& path)
{
    // A path without '\' or '/' is returned whole, and a path that ends in a separator gives an
    // empty name.
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void refreshDevice(PanelTexts& panel, const ProgressRecord& record)
{
    panel.deviceName = fieldText(record.deviceName);
    // Only the first word of each version array is shown.
    panel.cpuVersion = versionText(record.versionWord[0]);
    panel.firmVersion = versionText(record.firmwareVersion[0]);
    panel.extCode =
        format("%02X%02X%02Xh", record.signatureBytes[1], record.signatureBytes[2], record.signatureBytes[3]);
    panel.vendor = format("%02Xh", record.signatureBytes[0]);
}

void refreshPrmFile(PanelTexts& panel, const PrmRecord* prm)
{
    if (prm == nullptr) {
        return;
    }
    panel.prmName = fieldText(prm->fnameText);
    panel.prmFormat = format("%04X", static_cast<unsigned>(prm->prmVersion));
    panel.prmVersion = fieldText(prm->fnameSuffix);
    panel.processorVersion = fieldText(prm->ffverText);
}

void refreshLoadFile(PanelTexts& panel, const LoadImage* image, const LoadProgressRecord* last)
{
    if (image == nullptr) {
        return;
    }
    std::string name = fileNameOf(fieldText(image->path));
    // The load file name is shown in upper case.
    for (char& c : name) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    panel.loadName = name;
    // Without a last progress record, the date keeps its previous text.
    if (last != nullptr) {
        panel.loadDate = format("%4d/%02d/%02d %02d:%02d:%02d", last->fileYear, last->fileMonth,
                                last->fileDay, last->fileHour, last->fileMinute, last->fileSecond);
    }
    panel.loadChecksum = format("%04Xh", static_cast<unsigned>(image->imageChecksum));
    panel.loadArea = format("%06Xh-%06Xh", image->rangeStart, image->rangeEnd);
}

std::string rangeText(const std::string& previous, const DeviceSettings& settings, const PrmRecord* prm)
{
    if (settings.operationMode == kModeChip) {
        return "Chip";
    }
    if (settings.operationMode != kModeBlock) {
        return previous;
    }
    int32_t start = positionOf(settings.startBlockIndex, prm != nullptr ? prm->defaultStartBlock : 0, prm);
    int32_t end = positionOf(settings.endBlockIndex, prm != nullptr ? prm->defaultEndBlock : 0, prm);
    // For example, start 0 and end 15 give "Block 000-015". With showAddress set, the field shows
    // the start address of the start block and the end address of the end block instead.
    if (settings.showAddress == 0) {
        return format("Block %03d-%03d", start, end);
    }
    return "Block " + blockAddress(start, prm, true) + "-" + blockAddress(end, prm, false);
}

void refreshConnection(PanelTexts& panel, const DeviceSettings& settings, const PrmRecord* prm)
{
    // A port index of -1 shows as "COM0".
    panel.port = format("COM%lld", static_cast<long long>(comNumber(settings.portIndex)));
    panel.speed = speedText(settings.speedIndex);
    panel.range = rangeText(panel.range, settings, prm);
}

} // namespace torv::app
