/*
 * Implements the commands that need no device. showPrmInfo reads a PRM file through readPrm,
 * prints its fields one per line while filling a JSON object with the same fields, and then
 * reports both checks. showHexInfo reads a load file and prints its image window and file time. It
 * can also print the device checksum over a range of a PRM file's blocks and dump the window to a
 * file through dumpImage. showPorts lists the serial ports with their map, USB details and by-id
 * names. Text lines and the JSON object are filled side by side, and the object goes out through
 * Output::json after its text lines.
 */
#include "cli/info_commands.h"

#include "cli/cli_options.h"
#include "cli/exit_status.h"
#include "cli/input_files.h"
#include "frontend/image_checks.h"
#include "frontend/setup_defaults.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

namespace torv::cli {

namespace {

// snprintf cuts the result at 255 characters. The variadic template does not check each pattern
// against its values, so each caller must pass matching types.
std::string format(const char* pattern, auto... values)
{
    char text[256];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

// Joins the names of the set bits in list order. For example, bits 0x5 with {0x1 chip, 0x2 block,
// 0x4 area} give "chip, area". When no listed bit is set the result is "none".
std::string bitNames(uint8_t bits, std::initializer_list<std::pair<uint8_t, const char*>> names)
{
    std::string text;
    for (const auto& [bit, name] : names) {
        if (bits & bit) {
            text += (text.empty() ? "" : ", ") + std::string(name);
        }
    }
    return text.empty() ? "none" : text;
}

std::string optionNames(uint8_t bits)
{
    return bitNames(bits, {{PRR_OPT_BLANK_BEFORE_ERASE, "blank"},
                           {PRR_OPT_VERIFY, "verify"},
                           {PRR_OPT_SECURITY, "security"},
                           {PRR_OPT_CHECKSUM, "checksum"}});
}

std::string securityNames(uint8_t bits)
{
    return bitNames(bits, {{PRR_SEC_DISABLE_PROGRAM, "program"},
                           {PRR_SEC_DISABLE_BLOCK_ERASE, "block-erase"},
                           {PRR_SEC_DISABLE_CHIP_ERASE, "chip-erase"},
                           {PRR_SEC_DISABLE_BOOT_REWRITE, "boot-block"}});
}

std::string rangeKindNames(uint8_t bits)
{
    // The caller masks the bits with 0x07, the three named here.
    return bitNames(bits, {{0x1, "chip"}, {0x2, "block"}, {0x4, "area"}});
}

// A text field of the record, never read past its size.
std::string fieldText(const char* field, size_t size)
{
    // strnlen stops at the field's size, so a field that fills its array with no terminating zero
    // still yields at most size characters.
    return std::string(field, strnlen(field, size));
}

// Shows a block or area table; returns it as a JSON array.
std::string showRanges(Output& output, const char* countName, const char* itemName, int32_t count,
                       const RangeEntry* table)
{
    // The count is printed as stored. A negative count shows no items, and a null table gives an
    // empty array "[]".
    output.line("", format("%s: %d", countName, count));
    std::string json = "[";
    for (int32_t i = 0; table != nullptr && i < count; ++i) {
        const RangeEntry& entry = table[i];
        // %03u pads the number to three digits, and %06X pads each address to six hex digits.
        output.line("", format("  %s %d: number %03u  %06Xh-%06Xh", itemName, i, entry.number, entry.start,
                               entry.end));
        JsonObject object;
        object.add("number", static_cast<unsigned>(entry.number))
            .add("start", entry.start)
            .add("end", entry.end);
        // Every element after the first gets a comma before it.
        json += (i == 0 ? "" : ",") + object.text();
    }
    return json + "]";
}

std::string showEntries(Output& output, const PrmRecord& prm)
{
    output.line("", format("entryCount: %d", prm.entryCount));
    // The stored count may be negative or larger than the fixed entries array. Clamping to
    // 0..PRR_MAX_ENTRIES keeps the loop inside the array, and the note after the loop tells when
    // entries were cut.
    int32_t count = std::clamp<int32_t>(prm.entryCount, 0, PRR_MAX_ENTRIES);
    std::string json = "[";
    for (int32_t i = 0; i < count; ++i) {
        // Each entry's signature is read from slot PRR_SLOT_16 and its firmware words from slot
        // PRR_SLOT_18.
        const PmtSignature& sig = prm.entries[i].slots[PRR_SLOT_16].signature;
        const PmtWords& firmware = prm.entries[i].slots[PRR_SLOT_18].words;
        std::string name = fieldText(sig.deviceName, sizeof sig.deviceName);
        output.line("",
                    format("  entry %d: signature %02X %02X %02X %02X  endAddress %06Xh  deviceName \"%s\"  "
                           "firmware %04Xh %04Xh",
                           i, sig.vendor, sig.extcode, sig.spec, sig.devext, sig.endAddress, name.c_str(),
                           firmware.h4[0], firmware.h4[1]));
        JsonObject object;
        object.add("vendor", static_cast<unsigned>(sig.vendor))
            .add("extcode", static_cast<unsigned>(sig.extcode))
            .add("spec", static_cast<unsigned>(sig.spec))
            .add("devext", static_cast<unsigned>(sig.devext))
            .add("endAddress", sig.endAddress)
            .add("deviceName", name)
            .addRaw("firmware",
                    "[" + std::to_string(firmware.h4[0]) + "," + std::to_string(firmware.h4[1]) + "]");
        json += (i == 0 ? "" : ",") + object.text();
    }
    if (count < prm.entryCount) {
        output.line("", format("  (only %d entries fit the record)", PRR_MAX_ENTRIES));
    }
    return json + "]";
}

void showPrmFields(Output& output, const PrmRecord& prm, JsonObject& object)
{
    std::string ffver = fieldText(prm.ffverText, sizeof prm.ffverText);
    std::string fname = fieldText(prm.fnameText, sizeof prm.fnameText);
    std::string suffix = fieldText(prm.fnameSuffix, sizeof prm.fnameSuffix);
    output.line("", "ffverText: " + ffver);
    output.line("", "fnameText: " + fname);
    output.line("", format("prmVersion: %04Xh", prm.prmVersion));
    output.line("", "fnameSuffix: " + suffix);
    object.add("ffverText", ffver)
        .add("fnameText", fname)
        .add("prmVersion", static_cast<unsigned>(prm.prmVersion));
    object.add("fnameSuffix", suffix).add("blockCount", prm.blockCount).add("areaCount", prm.areaCount);
    // showRanges prints its lines as well as returning the array, so each table's text appears at
    // this point in the listing.
    object.addRaw("blockTable", showRanges(output, "blockCount", "block", prm.blockCount, prm.blockTable));
    object.addRaw("areaTable", showRanges(output, "areaCount", "area", prm.areaCount, prm.areaTable));
    object.add("entryCount", prm.entryCount).addRaw("entries", showEntries(output, prm));
    output.line("", format("defaultFrequency: %.2f", prm.defaultFrequency));
    output.line("", format("defaultMultiplyRate: %.2f", static_cast<double>(prm.defaultMultiplyRate)));
    output.line("", format("defaultStartBlock: %u", prm.defaultStartBlock));
    output.line("", format("defaultEndBlock: %u", prm.defaultEndBlock));
    // Only the masked bits are named in parentheses; the hex value shows every bit of the byte.
    output.line(
        "", format("optsetByte1: %02Xh (%s)", prm.optsetByte1, optionNames(prm.optsetByte1 & 0x0F).c_str()));
    output.line(
        "", format("optionBits: %02Xh (%s)", prm.optionBits, securityNames(prm.optionBits & 0x17).c_str()));
    output.line("", format("supportedCommands: %02Xh (%s)", prm.supportedCommands,
                           rangeKindNames(prm.supportedCommands & 0x07).c_str()));
    output.line("", format("deviceFlags: %08Xh", prm.deviceFlags));
    output.line("", format("typsetCode: %02Xh", prm.typsetCode));
    output.line("", format("typsetClock: %.6f", prm.typsetClock));
    output.line("", format("typsetAddress1: %06Xh", prm.typsetAddress1));
    output.line("", format("typsetAddress2: %06Xh", prm.typsetAddress2));
    output.line("", "optsetText1: " + fieldText(prm.optsetText1, sizeof prm.optsetText1));
    output.line("", "optsetText2: " + fieldText(prm.optsetText2, sizeof prm.optsetText2));
    output.line("", format("dbgsetValue: %02Xh", prm.dbgsetValue));
    // Only the flmd entries marked present are printed, and none of them goes into the JSON
    // object.
    for (size_t i = 0; i < std::size(prm.flmd); ++i) {
        if (prm.flmd[i].flmdPresent != 0) {
            output.line("", format("flmd %zu: code %02Xh value %.2f", i, prm.flmd[i].flmdCode,
                                   static_cast<double>(prm.flmd[i].flmdValue)));
        }
    }
    output.line("", format("sumValue: %08Xh", prm.sumValue));
    object.add("defaultFrequency", prm.defaultFrequency)
        .add("defaultMultiplyRate", static_cast<double>(prm.defaultMultiplyRate))
        .add("defaultStartBlock", static_cast<unsigned>(prm.defaultStartBlock))
        .add("defaultEndBlock", static_cast<unsigned>(prm.defaultEndBlock))
        .add("optsetByte1", static_cast<unsigned>(prm.optsetByte1))
        .add("optionBits", static_cast<unsigned>(prm.optionBits))
        .add("supportedCommands", static_cast<unsigned>(prm.supportedCommands))
        .add("deviceFlags", static_cast<unsigned>(prm.deviceFlags))
        .add("typsetCode", static_cast<unsigned>(prm.typsetCode))
        .add("typsetClock", prm.typsetClock)
        .add("typsetAddress1", static_cast<unsigned>(prm.typsetAddress1))
        .add("typsetAddress2", static_cast<unsigned>(prm.typsetAddress2))
        .add("optsetText1", fieldText(prm.optsetText1, sizeof prm.optsetText1))
        .add("optsetText2", fieldText(prm.optsetText2, sizeof prm.optsetText2))
        .add("dbgsetValue", static_cast<unsigned>(prm.dbgsetValue))
        .add("sumValue", static_cast<unsigned>(prm.sumValue));
}

} // namespace

int showPrmInfo(const std::string& path, Output& output)
{
    PrmChecks checks = readPrm(path);
    // With no record the file could not be read, and only the error is shown. A record that is
    // present is listed in full even when a check failed.
    if (!checks.prm) {
        output.error("", checks.error, kExitUsage);
        return kExitUsage;
    }
    JsonObject object;
    object.add("path", path);
    showPrmFields(output, *checks.prm, object);
    // The check's failure message follows "failed: " only when that check failed.
    output.line("", std::string("support check: ") + (checks.supported ? "passed" : "failed: ") +
                        (checks.supported ? "" : kPrmNotSupported));
    output.line("", std::string("checksum check: ") + (checks.checksumOk ? "passed" : "failed: ") +
                        (checks.checksumOk ? "" : kPrmChecksumError));
    object.add("supportCheck", checks.supported).add("checksumCheck", checks.checksumOk);
    output.json(JsonKind::PrmInfo, "", object, true);
    // A record with an error still set makes the command exit 2 after the full listing and the
    // JSON object.
    if (!checks.error.empty()) {
        output.error("", checks.error, kExitUsage);
        return kExitUsage;
    }
    return kExitOk;
}

namespace {

// Writes all `size` bytes; false on an error, with errno set.
bool writeAll(int fd, const uint8_t* bytes, uint64_t size)
{
    while (size > 0) {
        // Each write asks for at most 1 GiB (1u << 30), so the cast to size_t never truncates.
        const ssize_t written = ::write(fd, bytes, static_cast<size_t>(std::min<uint64_t>(size, 1u << 30)));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            // Without this, a write of zero bytes would loop forever. It is turned into EIO so the
            // caller's message has a cause.
            errno = written == 0 ? EIO : errno;
            return false;
        }
        bytes += written;
        size -= static_cast<uint64_t>(written);
    }
    return true;
}

// The image window, then 0xFF for the part past the 2 MiB image.
bool writeWindow(int fd, const LoadImage& image)
{
    const uint64_t start = image.imageStart;
    const uint64_t end = start + image.imageLength; // one past the last byte
    // For example, imageStart 0x1FFF00 and imageLength 0x200 give end 0x200100 and inside 0x200000
    // (the 2 MiB limit). Then 0x100 image bytes are written, followed by 0x100 bytes of 0xFF.
    const uint64_t inside = std::min<uint64_t>(end, PRR_IMAGE_SIZE);
    // With no image data nothing is copied, and only the addresses past the image are filled.
    if (image.imageData != nullptr && start < inside &&
        !writeAll(fd, image.imageData + start, inside - start)) {
        return false;
    }
    std::array<uint8_t, 4096> blank;
    blank.fill(0xFF);
    // max(start, inside) makes the fill count only the addresses past the image. When start itself
    // lies past the image, all imageLength bytes are 0xFF. When end lies inside the image, the
    // fill is zero.
    for (uint64_t fill = end - std::max(start, inside); fill > 0;) {
        const uint64_t part = std::min<uint64_t>(fill, blank.size());
        if (!writeAll(fd, blank.data(), part)) {
            return false;
        }
        fill -= part;
    }
    return true;
}

// Cuts a regular file that was longer than what has just been written to
// that length; false on an error, with errno set.
bool cutToWritten(int fd)
{
    struct stat info = {};
    // The file is opened without O_APPEND and written from offset zero, so the current offset
    // equals the number of bytes written.
    const off_t length = ::lseek(fd, 0, SEEK_CUR);
    if (length < 0 || ::fstat(fd, &info) != 0) {
        return false;
    }
    // Files that are not regular, such as pipes or devices, are left alone. A file no longer than
    // the written length needs no cut.
    return !S_ISREG(info.st_mode) || info.st_size <= length || ::ftruncate(fd, length) == 0;
}

} // namespace

// The file is written over in place and then cut to the dump's length,
// rather than emptied first: a dump made again over one of the same size
// keeps its cached pages instead of dropping them and allocating new ones,
// several times faster; the bytes in the end are the same.
bool dumpImage(const LoadImage& image, const std::string& dumpPath, std::string& error)
{
    // No O_TRUNC is used. Mode 0666 is reduced by the process umask.
    const int fd = ::open(dumpPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = "cannot write " + dumpPath + ": " + std::strerror(errno);
        return false;
    }
    bool ok = writeWindow(fd, image) && cutToWritten(fd);
    // errno is saved before close, which may change it. A failed close reports its own errno only
    // when the writing had succeeded.
    int failure = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        failure = errno;
    }
    if (!ok) {
        error = "cannot write " + dumpPath + ": " + std::strerror(failure);
    }
    return ok;
}

namespace {

// The device-style checksum of the image over a range of the PRM file's
// blocks: "CHECK SUM: [8000] over 000000h-007FFFh".
bool showRangeChecksum(const LoadImage& image, const HexInfoRange& request, Output& output,
                       JsonObject& object)
{
    // The PRM file is read here, apart from the load file. A read or check error stops the
    // checksum with a usage error.
    PrmChecks checks = readPrm(request.prmPath);
    if (!checks.error.empty()) {
        output.error("", checks.error, kExitUsage);
        return false;
    }
    std::string error;
    std::optional<RangeArgument> range;
    // kRangeFile takes the blocks from the load file's own data; any other text is parsed the way
    // --range parses it.
    if (request.range == kRangeFile) {
        // The blocks that the file's own data covers.
        if (std::optional<frontend::BlockSpan> blocks =
                frontend::blocksCovering(*checks.prm, frontend::imageSpan(image))) {
            range = RangeArgument{PRR_RANGE_BLOCK, blocks->first, blocks->last};
        } else {
            error = "--range file: the load file's data lies outside the PRM file's blocks";
        }
    } else {
        range = parseRange(request.range, error);
    }
    if (!range) {
        output.error("", error, kExitUsage);
        return false;
    }
    frontend::SetupRequest setup;
    setup.command = frontend::DeviceCommand::Checksum;
    setup.range = range;
    // No security flags are set for a checksum request. The range that chooseSetup returns is
    // turned into addresses by rangeSpan.
    setup.securityFlags = 0;
    frontend::SetupChoice choice = frontend::chooseSetup(*checks.prm, setup);
    std::optional<frontend::AddressSpan> span =
        choice.ok ? frontend::rangeSpan(*checks.prm, choice.range) : std::nullopt;
    if (!span) {
        output.error("",
                     "--range " + request.range + ": " +
                         (choice.error.empty() ? std::string("no addresses in the PRM file") : choice.error),
                     kExitUsage);
        return false;
    }
    uint16_t sum = frontend::deviceChecksum(image, *span);
    output.line("", format("CHECK SUM: [%04X] over ", sum) + frontend::spanText(*span));
    object.add("deviceChecksum", static_cast<unsigned>(sum)).add("checksumRange", frontend::spanText(*span));
    return true;
}

} // namespace

int showHexInfo(const std::string& path, const frontend::InputSpec& spec, const std::string& dumpPath,
                Output& output, const std::optional<HexInfoRange>& range)
{
    // false keeps the reader's final text out of the transcript; failure records are still shown.
    LoadResult load = readLoadFile(path, spec, output, false);
    if (!load.image) {
        output.error("", load.error, kExitUsage);
        return kExitUsage;
    }
    const LoadImage& image = *load.image;
    // The record is zero-initialised, so the file time prints as zeros when the reader returned no
    // last record.
    LoadProgressRecord last{}; // the file time rides on every record of the reader
    if (load.last) {
        last = *load.last;
    }
    std::string fileTime = format("%4d/%02d/%02d %02d:%02d:%02d", last.fileYear, last.fileMonth, last.fileDay,
                                  last.fileHour, last.fileMinute, last.fileSecond);
    std::string imagePath = fieldText(image.path, sizeof image.path);
    output.line("", "path: " + imagePath);
    output.line("", format("rangeStart: %06Xh", image.rangeStart));
    output.line("", format("rangeEnd: %06Xh", image.rangeEnd));
    output.line("", format("imageStart: %06Xh", image.imageStart));
    output.line("", format("imageLength: %06Xh", image.imageLength));
    output.line("", format("imageChecksum: %04Xh", image.imageChecksum));
    output.line("", "fileTime: " + fileTime);
    JsonObject object;
    object.add("path", imagePath)
        .add("rangeStart", image.rangeStart)
        .add("rangeEnd", image.rangeEnd)
        .add("imageStart", image.imageStart)
        .add("imageLength", image.imageLength)
        .add("imageChecksum", static_cast<unsigned>(image.imageChecksum))
        .add("fileTime", fileTime);
    // A range failure returns before the hex-info object is emitted, so no object appears for that
    // run.
    if (range && !showRangeChecksum(image, *range, output, object)) {
        return kExitUsage;
    }
    output.json(JsonKind::HexInfo, "", object, true);
    // The dump comes after the JSON object, so a failed dump leaves the object already emitted and
    // still exits 2. The dump line is shown only on success.
    if (!dumpPath.empty()) {
        std::string error;
        if (!dumpImage(image, dumpPath, error)) {
            output.error("", error, kExitUsage);
            return kExitUsage;
        }
        output.line("", format("dump: %u bytes from %06Xh written to ", image.imageLength, image.imageStart) +
                            dumpPath);
    }
    return kExitOk;
}

int showPorts(const PortMap& map, const SystemRoots& roots, Output& output)
{
    std::vector<PortEntry> entries = listPorts(map, roots);
    for (const PortEntry& entry : entries) {
        // Each port number is shown as a COM name, for example 3 as "COM3".
        std::string name = "COM" + std::to_string(entry.number);
        std::string text = format("%-6s %s", name.c_str(), entry.device.c_str());
        JsonObject object;
        object.add("port", name).add("number", entry.number).add("device", entry.device);
        // Only ports whose source is not BuiltIn carry a map path.
        if (entry.source != PortSource::BuiltIn) {
            text += "  (map " + entry.mapPath + ")";
            object.add("map", entry.mapPath);
        }
        if (entry.usb) {
            const UsbDetails& usb = *entry.usb;
            text += "  USB " + usb.vendorId + ":" + usb.productId;
            if (!usb.manufacturer.empty()) {
                text += " " + usb.manufacturer;
            }
            if (!usb.product.empty()) {
                text += " \"" + usb.product + "\"";
            }
            if (!usb.serial.empty()) {
                text += " serial " + usb.serial;
            }
            object.add("usbVendor", usb.vendorId)
                .add("usbProduct", usb.productId)
                .add("manufacturer", usb.manufacturer)
                .add("product", usb.product)
                .add("serial", usb.serial);
        }
        if (!entry.byId.empty()) {
            text += "  " + entry.byId;
            object.add("byId", entry.byId);
        }
        output.line("", text);
        output.json(JsonKind::Port, "", object, true);
    }
    // Finding no ports is shown as an error message, but the exit status stays kExitOk.
    if (entries.empty()) {
        output.error("", "no serial ports found");
    }
    return kExitOk;
}

} // namespace torv::cli
