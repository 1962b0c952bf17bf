/*
 * Turns the command line into ProgramOptions and prints the --help text. CLI11 reads the raw
 * values into locals or fields. parseProgramOptions then checks the values that need more than a
 * range test: the two exclusive speed flags, the fault specs, and the hex byte, value and
 * signature arguments. Those are stored as set optionals only when given. A caller goes on only
 * when no exit status is returned.
 */
#include "sim/program_options.h"

#include "sim/fault_spec.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>

namespace torv::sim {

// Printed as it stands by --help; its option list and defaults match the checks in
// parseProgramOptions.
const char* helpText()
{
    return R"(NAME
    torv-sim - simulated flash programmer unit with its target device

SYNOPSIS
    torv-sim --prm FILE [--entry N] [--port-dir DIR] [--com N]
             [--flash FILE] [--save FILE] [--byte-timing] [--high-speed | --no-high-speed]
             [--multiply RATE] [--split-version] [--fault SPEC]...
             [--security-byte HEX] [--boot-block N] [--signature HEX...] [--firmware HEX]
             [--pidfile FILE] [--quiet]

DESCRIPTION
    Serves one pseudo-terminal as the programmer's serial line and publishes
    it as DIR/COM<n>, a symbolic link to the terminal. The device's identity
    (signature bytes, name, end address, blocks, areas, firmware version)
    comes from communication entry N of the PRM file; the command gap the host
    must keep comes from the same entry. The device keeps a flash image
    (blank reads 0xFF), answers every command of the wire protocol, follows
    the line speed the host sets and checks every rule the host must keep.
    Each broken rule is printed to standard error as it happens.

    When ready it prints one line "torv-sim: COM<n> -> <terminal path>" and
    serves until SIGINT or SIGTERM; then it saves the flash (--save) and
    prints a summary.

    Statuses the device answers besides 06 (acknowledge): 15 for a frame with
    a bad checksum or end mark, 05 for bad data, lengths, ranges or
    frequencies, 10 when the security byte forbids the command, 1B for a
    blank check that finds a byte other than FF, 1A as the final status of a
    program whose internal verify failed, and 06 0F for a verify frame that
    differs from the flash.

OPTIONS
    --prm FILE           PRM file of the device (required)
    --entry N            communication entry of the identity (default 0)
    --port-dir DIR       where COM<n> is published (default $TORV_PORT_DIR)
    --com N              the COM number (default 1)
    --flash FILE         initial flash contents, raw bytes from address 0
    --save FILE          write the flash to FILE when stopping
    --byte-timing        emulate the line: 10 bits per byte at the current speed
    --high-speed         talk at 115200 bit/s from reset (no speed switch)
    --no-high-speed      start at 9600 and switch on the frequency command
                         (default: high speed for the signature xx 7F 04 FE)
    --multiply RATE      the host's multiply rate, for the command gap
                         (default: the PRM's default multiply rate)
    --split-version      send the version reply as two frames of 3 bytes
    --fault SPEC         inject a fault (repeatable; see FAULTS)
    --security-byte HEX  initial security byte (cleared bit = protection set:
                         bit 0 chip erase, bit 1 block erase, bit 2 program,
                         bit 4 boot block rewrite)
    --boot-block N       last block of the boot area (default 0)
    --signature HEX...   report another signature: 3 or 4 bytes, e.g.
                         --signature 10 7F 04 FE
    --firmware HEX       report another firmware version, e.g. 0123
    --pidfile FILE       write the process id to FILE (removed at exit)
    --quiet              print nothing but the ready line and violations
    -h, --help           this text

FAULTS
    SPEC is KIND[:KEY=VALUE[,KEY=VALUE...]].
    KIND
        negative   answer a negative status (default 15) instead of 06;
                   the command or frame is not carried out
        wrong      answer an unexpected status (default 55); not carried out
        noanswer   carry out, but send no answer
        broken     the answer's frames carry a bad checksum; a data reply
                   also ends with 00 instead of its end mark
        early      a data reply ends too early (03 before all bytes; the
                   signature reply ends with 17)
        second     the second status byte of a program or verify data frame
                   (default 0F)
        drop       the link drops after `after` more received bytes: nothing
                   is read or answered any more
    KEY
        cmd=HEX    the command whose answer is hit (default any)
        frame=N    data frame N (from 0) of the command's transfer; cmd: the
                   answer to the command itself (default); final: the final
                   status of program or security
        count=N    how many answers are hit (default 1)
        status=HEX the status byte to answer with
        after=N    bytes before the link drops (drop)
    Examples: --fault negative:cmd=40,frame=2,count=3
              --fault noanswer:cmd=C0   --fault drop:after=100
              --fault wrong:cmd=40,frame=final,status=1A

EXIT STATUS
    0   stopped by a signal, no violation seen
    2   bad usage, or the PRM file or the port cannot be used
    3   the host broke a protocol rule at least once

EXAMPLE
    TORV_PORT_DIR=/tmp/ports torv-sim --prm device.prm --com 2 --save flash.bin &
    torv-cli --prm device.prm --port 2 program image.hex
)";
}

namespace {

// The tokens are joined before they are split into pairs, so "10 7F 04 FE", "107F04FE" and "107F
// 04FE" all give the same four bytes. Anything other than 6 or 8 digits in all is rejected.
std::optional<std::vector<uint8_t>> hexBytes(const std::vector<std::string>& tokens)
{
    std::string digits;
    for (const auto& t : tokens) {
        digits += t;
    }
    if (digits.size() != 6 && digits.size() != 8) {
        return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < digits.size(); i += 2) {
        std::string pair = digits.substr(i, 2);
        char* end = nullptr;
        unsigned long value = std::strtoul(pair.c_str(), &end, 16);
        // strtoul would skip leading blanks and accept a sign, so " 1" or "-1" is rejected by
        // testing the first character; a trailing non-digit such as "1G" leaves end short of the
        // terminator.
        if (*end != '\0' || !std::isxdigit(static_cast<unsigned char>(pair[0]))) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<uint8_t>(value));
    }
    return bytes;
}

// Returns the hex value of text when it is at most limit. The first-character test rejects an
// empty string, blanks and signs, so "-1" cannot wrap around to a huge value. A value too large
// for unsigned long comes back from strtoul as its maximum, which fails the limit test.
std::optional<unsigned long> hexValue(const std::string& text, unsigned long limit)
{
    if (text.empty() || !std::isxdigit(static_cast<unsigned char>(text[0]))) {
        return std::nullopt;
    }
    char* end = nullptr;
    unsigned long value = std::strtoul(text.c_str(), &end, 16);
    if (*end != '\0' || value > limit) {
        return std::nullopt;
    }
    return value;
}

// Returns 2, the usage status, so callers can return its result directly.
int usage(const std::string& message)
{
    std::fprintf(stderr, "torv-sim: %s\n(torv-sim --help shows the options)\n", message.c_str());
    return 2;
}

} // namespace

std::optional<int> parseProgramOptions(int argc, char** argv, ProgramOptions& options)
{
    CLI::App app{"torv-sim"};
    // Called without arguments, this removes CLI11's built-in help flag, so -h and --help land in
    // the local flag and print helpText instead.
    app.set_help_flag();
    bool help = false;
    bool highSpeed = false;
    bool noHighSpeed = false;
    double multiply = 0.0;
    std::vector<std::string> faults;
    std::vector<std::string> signature;
    std::string securityByte, firmware;
    // A value of -1 means not given; the range check keeps a given value within 0 to 255, so it
    // fits the uint8_t it is stored as.
    int bootBlock = -1;
    app.add_flag("-h,--help", help);
    app.add_option("--prm", options.prmPath);
    app.add_option("--entry", options.entry)->check(CLI::Range(0, PRR_MAX_ENTRIES - 1));
    app.add_option("--port-dir", options.portDir);
    app.add_option("--com", options.comNumber)->check(CLI::Range(1, 255));
    app.add_option("--flash", options.flashFile);
    app.add_option("--save", options.saveFile);
    app.add_option("--pidfile", options.pidFile);
    app.add_flag("--byte-timing", options.byteTiming);
    app.add_flag("--high-speed", highSpeed);
    app.add_flag("--no-high-speed", noHighSpeed);
    app.add_option("--multiply", multiply)->check(CLI::PositiveNumber);
    app.add_flag("--split-version", options.splitVersion);
    app.add_option("--fault", faults);
    app.add_option("--security-byte", securityByte);
    app.add_option("--boot-block", bootBlock)->check(CLI::Range(0, 255));
    // Up to four tokens are taken, so each byte can be its own argument; hexBytes checks the digit
    // count.
    app.add_option("--signature", signature)->expected(1, 4);
    app.add_option("--firmware", firmware);
    app.add_flag("--quiet", options.quiet);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return usage(e.what());
    }
    if (help) {
        std::fputs(helpText(), stdout);
        return 0;
    }
    if (options.prmPath.empty()) {
        return usage("--prm FILE is required");
    }
    // With neither flag, options.highSpeed stays unset and the signature decides later.
    if (highSpeed && noHighSpeed) {
        return usage("--high-speed and --no-high-speed exclude each other");
    }
    if (highSpeed || noHighSpeed) {
        options.highSpeed = highSpeed;
    }
    if (multiply > 0.0) {
        options.multiplyRate = multiply;
    }
    for (const auto& spec : faults) {
        std::string error;
        // Each --fault is parsed in the order given, and the first bad spec ends the program with
        // status 2 and its error.
        auto fault = parseFaultSpec(spec, &error);
        if (!fault) {
            return usage("--fault " + spec + ": " + error);
        }
        options.faults.push_back(*fault);
    }
    if (!securityByte.empty()) {
        auto value = hexValue(securityByte, 0xFF);
        if (!value) {
            return usage("--security-byte wants a hex byte: " + securityByte);
        }
        options.securityByte = static_cast<uint8_t>(*value);
    }
    if (bootBlock >= 0) {
        options.bootBlock = static_cast<uint8_t>(bootBlock);
    }
    if (!signature.empty()) {
        options.signature = hexBytes(signature);
        if (!options.signature) {
            return usage("--signature wants 3 or 4 hex bytes");
        }
    }
    if (!firmware.empty()) {
        auto value = hexValue(firmware, 0xFFFF);
        if (!value) {
            return usage("--firmware wants a hex value up to FFFF: " + firmware);
        }
        options.firmware = static_cast<uint16_t>(*value);
    }
    // No value here means go on; options now holds every value that was given.
    return std::nullopt;
}

} // namespace torv::sim
