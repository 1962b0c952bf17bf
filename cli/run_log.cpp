/*
 * Builds the lines that head a run's log. The facts are the command line quoted again for a shell,
 * the PRM file with its CRC-32, the load file with its checksum, and each port with its device
 * file and USB adapter serial. commandLineText, fileCrc32 and logPortOf gather these facts into a
 * RunFacts, and logHeader turns it into lines in a fixed order. The numbers are written as
 * upper-case, zero-padded hex.
 */
#include "cli/run_log.h"

#include "cli/version_info.h"

#include <zlib.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace torv::cli {

namespace {

// An empty word needs quotes so that it survives as an empty argument. Any character other than a
// letter, a digit or the listed punctuation also forces quoting: "a b" is quoted,
// "--port=/dev/ttyUSB0" is not.
bool needsQuotes(const std::string& word)
{
    if (word.empty()) {
        return true;
    }
    for (char c : word) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     std::string_view("-_./:=,+@%").find(c) != std::string_view::npos;
        if (!plain) {
            return true;
        }
    }
    return false;
}

std::string quoted(const std::string& word)
{
    if (!needsQuotes(word)) {
        return word;
    }
    std::string text = "'";
    for (char c : word) {
        // Inside single quotes only the quote itself is special, so each ' becomes '\'' (close,
        // escaped quote, reopen): "it's" becomes 'it'\''s'.
        text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return text + "'";
}

std::string hex(uint32_t value, int digits)
{
    char text[16];
    // Zero-padded to at least `digits` digits, so 0x1A with 4 digits gives "001A".
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

} // namespace

std::string commandLineText(int argc, const char* const* argv)
{
    std::string text;
    for (int i = 0; i < argc; ++i) {
        text += (i == 0 ? "" : " ") + quoted(argv[i]);
    }
    return text;
}

std::optional<uint32_t> fileCrc32(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    // zlib's crc32 with a null buffer returns the start value for the first chunk.
    uLong crc = crc32(0L, Z_NULL, 0);
    std::array<char, 65536> buffer{};
    // The last, short read sets eof and fail, but gcount still reports its bytes, so they are
    // added before the loop stops.
    while (file) {
        file.read(buffer.data(), buffer.size());
        std::streamsize got = file.gcount();
        if (got > 0) {
            crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(got));
        }
    }
    // Only bad() counts as a read error; the eof and fail flags after a complete read are
    // expected.
    if (file.bad()) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(crc);
}

LogPort logPortOf(const std::string& label, const std::string& device, const frontend::SystemRoots& roots)
{
    LogPort port;
    port.label = label;
    // Without a device the port has only its label; its device and serial stay empty.
    if (device.empty()) {
        return port;
    }
    port.device = frontend::resolvedPath(device);
    // The USB lookup goes by the last path component, so "/dev/ttyUSB0" is looked up as "ttyUSB0".
    std::string ttyName = std::filesystem::path(port.device).filename();
    std::optional<frontend::UsbDetails> usb = frontend::usbDetailsOf(ttyName, roots);
    if (usb) {
        port.usbSerial = usb->serial;
    }
    return port;
}

std::vector<std::string> logHeader(const RunFacts& facts)
{
    std::vector<std::string> lines;
    lines.push_back("==== torv-cli " + programVersion() + " run");
    lines.push_back("command line: " + facts.commandLine);
    if (!facts.prmPath.empty()) {
        lines.push_back("prm file: " + facts.prmPath +
                        (facts.prmCrc ? "  crc32 " + hex(*facts.prmCrc, 8) : std::string("  (unreadable)")));
    }
    if (!facts.loadPath.empty()) {
        lines.push_back("load file: " + facts.loadPath +
                        (facts.loadChecksum ? "  checksum " + hex(*facts.loadChecksum, 4) : std::string()));
    }
    for (const LogPort& port : facts.ports) {
        std::string text = "port: " + port.label;
        // The device is printed only when it differs from the label, so a port given by its device
        // path is not shown twice.
        if (!port.device.empty() && port.device != port.label) {
            text += "  " + port.device;
        }
        if (!port.usbSerial.empty()) {
            text += "  usb serial " + port.usbSerial;
        }
        lines.push_back(text);
    }
    return lines;
}

} // namespace torv::cli
