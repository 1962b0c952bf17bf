/*
 * Turns torv-cli's arguments into CliOptions with CLI11, then checks what CLI11 cannot.
 * parseCommandLine runs parsePass once. When a profile is named, it puts the profile's arguments
 * right after the program name and parses again from empty options, so any option the command line
 * gives both ways wins. Device commands then go through checkDeviceCommand, which needs a PRM file
 * and a port and parses the option lists and the range. The bit-list helpers map names to bits and
 * back through the two NamedBit tables, whose order sets the order of printed names.
 */
#include "cli/cli_options.h"

#include "cli/exit_status.h"
#include "cli/profiles.h"
#include "control/torvctl.h"
#include "frontend/setup_defaults.h"

#include <CLI/CLI.hpp>

#include <array>
#include <charconv>
#include <ostream>
#include <utility>

namespace torv::cli {

namespace {

constexpr const char* kDescription =
    "torv-cli: runs one command of the serial flash programmer, or shows a PRM file,\n"
    "a load file or the serial ports. A device command reads and checks the PRM file,\n"
    "reads the load file, connects to the device and runs the command; every message\n"
    "of the library goes to standard output, one line each.";

// Printed by --help after the option list.
constexpr const char* kFooter = R"(Ports:
  --port takes a COM number (3 or COM3) or a device path (/dev/ttyUSB0, or a
  /dev/serial/by-id/ name). COM n is looked up in $TORV_PORT_DIR/COM<n> when that
  variable is set, else in ~/.config/torv/ports/COM<n>, else COM1-32 are
  /dev/ttyS0-31, COM33-64 /dev/ttyUSB0-31 and COM65-96 /dev/ttyACM0-31. A device
  path is given a private COM number in a private port directory for this run.
  Give --port several times to program several devices at once (gang).

Defaults come from the PRM file: frequency, multiply rate, the first range kind
it allows (chip, block, area) with its default blocks, the command options and
the security flags. Flags that cannot be undone (chip-erase, boot-block) are
written only when --security names them.

Exit status: 0 success; 1 the device command failed; 2 bad usage or an input
file that cannot be used.

Examples:
  torv-cli --prm data/KT7F0128HA.prm --port 1 epv app.hex
  torv-cli --prm dev.prm --port /dev/ttyUSB0 --options verify program app.hex
  torv-cli --prm dev.prm --port 1 --port 2 --port 3 program app.hex
  torv-cli --prm dev.prm --port COM3 --range block:0-3 erase
  torv-cli prm-info dev.prm
  torv-cli hex-info app.hex --dump app.bin
  torv-cli ports --json)";

// Commas and spaces both separate, so "blank,verify" and "blank verify" (given as one argument)
// split alike.
bool isSeparator(char c)
{
    return c == ',' || c == ' ';
}

// Splits "a,b, c" into its names; empty names are dropped.
std::vector<std::string_view> splitList(std::string_view text)
{
    // The views point into `text`, so the caller must keep it alive while using them.
    std::vector<std::string_view> names;
    size_t pos = 0;
    // Example ", verify,,blank ": the leading ", " is skipped, "verify" taken, ",," skipped,
    // "blank" taken; the trailing space leaves end == pos, so nothing more is added.
    while (pos < text.size()) {
        while (pos < text.size() && isSeparator(text[pos])) {
            ++pos;
        }
        size_t end = pos;
        while (end < text.size() && !isSeparator(text[end])) {
            ++end;
        }
        if (end > pos) {
            names.push_back(text.substr(pos, end - pos));
        }
        pos = end;
    }
    return names;
}

// Pairs a name as typed on the command line with its bit; both tables are searched linearly in
// both directions.
struct NamedBit {
    std::string_view name;
    uint8_t bit;
};

constexpr std::array<NamedBit, 4> kOptionNames{{
    {"blank", PRR_OPT_BLANK_BEFORE_ERASE},
    {"verify", PRR_OPT_VERIFY},
    {"security", PRR_OPT_SECURITY},
    {"checksum", PRR_OPT_CHECKSUM},
}};

constexpr std::array<NamedBit, 4> kSecurityNames{{
    {"chip-erase", PRR_SEC_DISABLE_CHIP_ERASE},
    {"block-erase", PRR_SEC_DISABLE_BLOCK_ERASE},
    {"program", PRR_SEC_DISABLE_PROGRAM},
    {"boot-block", PRR_SEC_DISABLE_BOOT_REWRITE},
}};

// The names of the set bits, comma-separated, or "none".
std::string bitNames(uint8_t bits, std::span<const NamedBit> table)
{
    // Example: bits holding PRR_OPT_VERIFY and PRR_OPT_CHECKSUM give "verify,checksum". Set bits
    // that no entry names are ignored, and zero gives "none".
    std::string names;
    for (const NamedBit& entry : table) {
        if ((bits & entry.bit) != 0) {
            names += (names.empty() ? "" : ",") + std::string(entry.name);
        }
    }
    return names.empty() ? "none" : names;
}

// ORs together the bits of the named entries. Duplicates set the same bit again, and "none" adds
// nothing, so "none,verify" gives just the verify bit. Empty or separator-only text is an error
// rather than zero bits. An unknown name stops the parse, drops the bits found so far and lists
// the known names in the error.
std::optional<uint8_t> parseBitList(std::string_view text, std::span<const NamedBit> table,
                                    std::string_view what, std::string& error)
{
    std::vector<std::string_view> names = splitList(text);
    if (names.empty()) {
        error = std::string(what) + ": empty list (use \"none\" for no bits)";
        return std::nullopt;
    }
    uint8_t bits = 0;
    for (std::string_view name : names) {
        if (name == "none") {
            continue;
        }
        bool found = false;
        for (const NamedBit& entry : table) {
            if (entry.name == name) {
                bits |= entry.bit;
                found = true;
            }
        }
        if (!found) {
            std::string known;
            for (const NamedBit& entry : table) {
                known += (known.empty() ? "" : ", ") + std::string(entry.name);
            }
            error = std::string(what) + ": unknown name \"" + std::string(name) + "\" (known: " + known +
                    ", none)";
            return std::nullopt;
        }
    }
    return bits;
}

std::optional<uint32_t> parseBlockNumber(std::string_view text)
{
    uint32_t value = 0;
    // from_chars reads unsigned decimal only: "3x" fails the end check, "-1" and "+1" fail to
    // parse, and a value above the uint32_t maximum gives result_out_of_range.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// Every option binds straight to a field of `options`, so the parse writes into it and it must
// outlive app.parse.
void addDeviceOptions(CLI::App& app, CliOptions& options)
{
    app.add_option("--prm", options.prmPath, "PRM parameter file of the device")->type_name("FILE");
    // allow_extra_args(false) makes each --port take one value, so "--port 1 program" leaves
    // "program" as the command; more ports need more --port.
    app.add_option("--port", options.ports,
                   "serial port; give it several times to program\nseveral devices at once")
        ->type_name("N|COMn|DEVICE")
        ->allow_extra_args(false);
    // CLI::Range rejects a frequency outside the frontend's limits during the parse, so later code
    // gets only values within them.
    app.add_option("--freq", options.frequency, "target oscillator frequency in MHz")
        ->type_name("MHZ")
        ->check(CLI::Range(frontend::kFrequencyLimits.min, frontend::kFrequencyLimits.max));
    app.add_option("--multiply", options.multiplyRate, "clock multiply rate")
        ->type_name("RATE")
        ->check(CLI::Range(frontend::kMultiplyLimits.min, frontend::kMultiplyLimits.max));
    app.add_option("--range", options.range,
                   "operation range; S and E are block numbers as\nprm-info lists them; file: the blocks "
                   "that\nLOADFILE's data covers")
        ->type_name("chip|block:S-E|area|file");
    app.add_option("--options", options.commandOptions,
                   "command options: blank (blank check before\nerase), verify, security, checksum "
                   "(after\nprogram), or none")
        ->type_name("LIST");
    app.add_option("--security", options.securityFlags,
                   "security flags to write: chip-erase,\nblock-erase, program, boot-block (each\ndisables "
                   "that operation on the device), or none")
        ->type_name("LIST");
    // The callback dereferences inputFormatByName's result unchecked; only the four names that the
    // IsMember check accepts reach it. description("") keeps the member list out of the help.
    app.add_option_function<std::string>(
           "--format",
           [&options](const std::string& name) { options.input.format = *frontend::inputFormatByName(name); },
           "load file format: hex (Intel HEX or S-record),\nelf, bin (raw binary) or auto (default: an "
           "ELF\nfile by its content, bin when --offset is given,\nelse hex)")
        ->type_name("auto|hex|elf|bin")
        ->check(CLI::IsMember({"auto", "hex", "elf", "bin"}).description(""));
    app.add_option_function<std::string>(
           "--offset",
           [&options](const std::string& text) {
               // The parse result is ignored here: the Validator below rejects text parseAddress
               // cannot read, so an offset is stored only for valid text.
               uint32_t address = 0;
               (void)frontend::parseAddress(text, address); // checked below
               options.input.offset = address;
           },
           "address of a raw binary's first byte (0x1000,\n1000h or 4096; default 0)")
        ->type_name("ADDR")
        ->check(CLI::Validator(
            [](const std::string& text) {
                uint32_t address = 0;
                // An empty string tells CLI11 the value is valid; any other string is the error it
                // prints.
                return frontend::parseAddress(text, address)
                           ? std::string()
                           : "expected an address such as 0x1000, 1000h or 4096, got \"" + text + "\"";
            },
            ""));
    app.add_option("--log", options.logPath, "also append every output line to FILE")->type_name("FILE");
    app.add_option("--profile", options.profile,
                   "options from section [NAME] of the profile file\n(~/.config/torv/torv-cli.ini); the "
                   "command\nline's options win")
        ->type_name("NAME");
    // Only sets the flag; this file opens no port.
    app.add_flag("--dry-run", options.dryRun,
                 "resolve the PRM file's defaults, the options,\nthe range, the ports and the load file's "
                 "image,\nprint them and stop; no port is opened");
    app.add_flag("--json", options.json, "one JSON object per record and per result");
    app.add_flag("--quiet,-q", options.quiet, "print only errors and the final result");
    app.add_flag("--verbose,-v", options.verbose, "also print the frames sent and received, time-stamped");
    // Answered before parsing (main); listed here for --help.
    app.add_flag_function(
        "--version", [](std::int64_t) {}, "print the version (with --json: one object)\nand exit");
}

// Makes one subcommand per commandTable entry and records each with its Command, so parsePass can
// tell which one was parsed. fallthrough lets the main options follow the command name, as in
// "program --port 1 app.hex".
void addCommands(CLI::App& app, CliOptions& options, std::vector<std::pair<CLI::App*, Command>>& subcommands)
{
    for (const CommandInfo& info : commandTable()) {
        CLI::App* sub = app.add_subcommand(std::string(info.name), std::string(info.summary));
        sub->fallthrough();
        subcommands.emplace_back(sub, info.command);
        if (info.command == Command::PrmInfo) {
            // PRMFILE and LOADFILE all bind to fileArgument; each parse records at most one
            // subcommand as its command.
            sub->add_option("PRMFILE", options.fileArgument, "PRM file")->required();
        } else if (info.loadFile == LoadFileUse::Required) {
            sub->add_option("LOADFILE", options.fileArgument,
                            "load file (Intel HEX, S-record, ELF or raw binary)")
                ->required();
        } else if (info.loadFile == LoadFileUse::Optional) {
            sub->add_option("LOADFILE", options.fileArgument,
                            "load file (Intel HEX, S-record, ELF or raw\nbinary), optional");
        }
        // --dump exists only on hex-info, so other commands reject it as an unknown option.
        if (info.command == Command::HexInfo) {
            sub->add_option("--dump", options.dumpPath,
                            "write the image bytes (imageLength bytes from imageStart) to FILE")
                ->type_name("FILE");
        }
    }
}

// --range file needs the load file; blank and erase take one only for it.
bool checkFileRange(const CliOptions& options, std::ostream& err)
{
    // With --range file and a command that uses a range, a missing load file is an error, since
    // the blocks come from its data.
    const CommandInfo& info = commandInfo(options.command);
    if (rangeFromFile(options) && info.usesRange && options.fileArgument.empty()) {
        err << "torv-cli: --range file takes the blocks of a load file: " << info.name << " LOADFILE\n";
        return false;
    }
    // Blank and erase write no image, so they take a load file only as the source of --range
    // file's blocks.
    bool noImage = options.command == Command::Blank || options.command == Command::Erase;
    if (noImage && !options.fileArgument.empty() && !rangeFromFile(options)) {
        err << "torv-cli: " << info.name << " takes a load file only with --range file (its blocks)\n";
        return false;
    }
    return true;
}

// Checks what CLI11 cannot: the options a device command needs.
bool checkDeviceCommand(const CliOptions& options, std::ostream& err)
{
    // The checks run in a fixed order and only the first failure is reported: PRM file, port,
    // --options, --security, then the range.
    std::string_view name = commandInfo(options.command).name;
    if (options.prmPath.empty()) {
        err << "torv-cli: " << name << " needs a PRM file: --prm FILE\n";
        return false;
    }
    if (options.ports.empty()) {
        err << "torv-cli: " << name << " needs a serial port: --port N|COMn|DEVICE\n";
        return false;
    }
    std::string error;
    if (options.commandOptions && !parseCommandOptions(*options.commandOptions, error)) {
        err << "torv-cli: " << error << "\n";
        return false;
    }
    if (options.securityFlags && !parseSecurityFlags(*options.securityFlags, error)) {
        err << "torv-cli: " << error << "\n";
        return false;
    }
    // "file" is skipped because parseRange does not accept it; checkFileRange handles that case.
    if (options.range && !rangeFromFile(options) && !parseRange(*options.range, error)) {
        err << "torv-cli: " << error << "\n";
        return false;
    }
    return checkFileRange(options, err);
}

// --offset places a raw binary; a file of another format gives its own addresses.
bool checkInputSpec(const CliOptions& options, std::ostream& err)
{
    using frontend::InputFormat;
    // Auto is let through along with Binary; any other explicit format with --offset is a usage
    // error.
    if (options.input.offset && options.input.format != InputFormat::Auto &&
        options.input.format != InputFormat::Binary) {
        err << "torv-cli: --offset is for a raw binary (--format bin); a file of format "
            << frontend::inputFormatName(options.input.format) << " gives its own addresses\n";
        return false;
    }
    return true;
}

} // namespace

namespace {

// One pass of CLI11 over `args` into `options`; the exit status when the run
// stops here (help, a usage error). `given` collects the long options the
// arguments name ("--freq").
std::optional<int> parsePass(const std::vector<std::string>& args, CliOptions& options, std::ostream& out,
                             std::ostream& err, std::set<std::string>& given)
{
    // A new App each pass, because the options bind to the `options` passed in and the second pass
    // needs fresh bindings.
    CLI::App app{kDescription, "torv-cli"};
    app.footer(kFooter);
    // Exactly one command must be given; none, or a second one, is a parse error.
    app.require_subcommand(1);
    app.get_formatter()->column_width(34);
    app.get_formatter()->label("SUBCOMMAND", "COMMAND [FILE]");
    app.get_formatter()->label("Subcommands", "Commands");
    addDeviceOptions(app, options);
    std::vector<std::pair<CLI::App*, Command>> subcommands;
    addCommands(app, options, subcommands);
    app.failure_message([](const CLI::App*, const CLI::Error& e) {
        return std::string("torv-cli: ") + e.what() +
               "\ntorv-cli: run torv-cli --help for more information\n";
    });
    // The pointers refer to the strings in `args`, which must stay unchanged until parse returns.
    std::vector<const char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(arg.c_str());
    }
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::ParseError& e) {
        // With no command parsed but leftover arguments and a failing exit code, the first
        // leftover is reported as an unknown command with the list of commands. This check comes
        // first, so that case gets this message instead of CLI11's.
        std::vector<std::string> extra = app.remaining();
        if (app.get_subcommands().empty() && !extra.empty() && e.get_exit_code() != 0) {
            err << "torv-cli: unknown command \"" << extra.front() << "\" (commands:";
            for (const CommandInfo& info : commandTable()) {
                err << " " << info.name;
            }
            err << ")\ntorv-cli: run torv-cli --help for more information\n";
            return kExitUsage;
        }
        // app.exit prints help for --help (code 0, giving kExitOk) or the error message (giving
        // kExitUsage).
        int code = app.exit(e, out, err);
        return code == 0 ? kExitOk : kExitUsage;
    }
    for (const auto& [sub, command] : subcommands) {
        if (sub->parsed()) {
            options.command = command;
        }
    }
    // Every long name of each option that appeared is collected, so "-q" adds "--quiet". Short
    // names are not added.
    for (const CLI::Option* option : app.get_options()) {
        if (option->count() > 0) {
            for (const std::string& name : option->get_lnames()) {
                given.insert("--" + name);
            }
        }
    }
    return std::nullopt;
}

} // namespace

ParseResult parseCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err)
{
    // args keeps argv[0], so the profile arguments inserted at begin() + 1 come before the user's
    // own.
    std::vector<std::string> args(argv, argv + argc);
    CliOptions options;
    std::set<std::string> given;
    if (std::optional<int> status = parsePass(args, options, out, err, given)) {
        return {std::nullopt, *status};
    }
    // The profile callback leaves out options in `given`, so a profile value never repeats an
    // option the command line set.
    if (!options.profile.empty()) {
        // The profile's options go first; those the command line gives are left out.
        ProfileArguments profile =
            profileArguments(profileFilePath(), options.profile, [&given](std::string_view option) {
                return given.contains(std::string(option));
            });
        if (!profile.error.empty()) {
            err << "torv-cli: " << profile.error << "\n";
            return {std::nullopt, kExitUsage};
        }
        args.insert(args.begin() + 1, profile.arguments.begin(), profile.arguments.end());
        // Options are reset so that nothing from the first pass mixes into the second. `given`
        // keeps its names and gains the profile's.
        options = CliOptions{};
        if (std::optional<int> status = parsePass(args, options, out, err, given)) {
            return {std::nullopt, *status};
        }
        // Only the option names are recorded (e.g. "--freq"); their values, which do not start
        // with "--", are skipped.
        for (const std::string& argument : profile.arguments) {
            if (argument.starts_with("--")) {
                options.fromProfile.insert(argument);
            }
        }
    }
    // checkInputSpec runs for every command; the device checks run only for commands marked device
    // in the command table.
    if (!checkInputSpec(options, err) ||
        (commandInfo(options.command).device && !checkDeviceCommand(options, err))) {
        err << "torv-cli: run torv-cli --help for more information\n";
        return {std::nullopt, kExitUsage};
    }
    return {std::move(options), kExitOk};
}

bool flagGiven(int argc, const char* const* argv, std::string_view flag)
{
    // Scans the raw arguments without CLI11, so it can run before parsing. Only an exact match
    // counts: "--version=1" does not. Arguments after "--" are never taken as flags.
    for (int i = 1; i < argc; ++i) {
        std::string_view argument(argv[i]);
        if (argument == "--") {
            return false;
        }
        if (argument == flag) {
            return true;
        }
    }
    return false;
}

std::optional<uint8_t> parseCommandOptions(std::string_view text, std::string& error)
{
    // The third argument names the option in error messages, e.g. `--options: unknown name "x"`.
    return parseBitList(text, kOptionNames, "--options", error);
}

std::optional<uint8_t> parseSecurityFlags(std::string_view text, std::string& error)
{
    return parseBitList(text, kSecurityNames, "--security", error);
}

std::string commandOptionNames(uint8_t bits)
{
    return bitNames(bits, kOptionNames);
}

std::string securityFlagNames(uint8_t bits)
{
    return bitNames(bits, kSecurityNames);
}

bool rangeFromFile(const CliOptions& options)
{
    // range is an optional string; when --range was not given it compares unequal, so this returns
    // false.
    return options.range == kRangeFile;
}

std::optional<RangeArgument> parseRange(std::string_view text, std::string& error)
{
    // Every error starts with the whole argument, e.g. "--range block:5-2: the start block comes
    // after the end block".
    auto fail = [&](std::string why) -> std::optional<RangeArgument> {
        error = "--range " + std::string(text) + ": " + why;
        return std::nullopt;
    };
    // The kind is the text before the first colon, or all of it when there is none. "file" is not
    // among the kinds here.
    std::string_view kindText = text.substr(0, text.find(':'));
    RangeArgument range;
    if (kindText == "chip") {
        range.kind = PRR_RANGE_CHIP;
    } else if (kindText == "block") {
        range.kind = PRR_RANGE_BLOCK;
    } else if (kindText == "area") {
        range.kind = kRangeArea;
    } else {
        return fail("expected chip, block, block:S-E, area, area:S-E or file");
    }
    // Without numbers, startBlock and endBlock stay unset, so the PRM file's default blocks apply.
    if (kindText.size() == text.size()) {
        return range;
    }
    if (range.kind == PRR_RANGE_CHIP) {
        return fail("chip takes no block numbers");
    }
    // For "block:2-5" this is "2-5": start 2, end 5. For "block:4" there is no dash, so start and
    // end are both 4. "block:" leaves empty text, which parseBlockNumber rejects.
    std::string_view blocks = text.substr(kindText.size() + 1);
    size_t dash = blocks.find('-');
    // Only the first dash splits: "1-2-3" leaves "2-3" as the end, which fails the
    // trailing-character check.
    std::optional<uint32_t> start = parseBlockNumber(blocks.substr(0, dash));
    std::optional<uint32_t> end =
        dash == std::string_view::npos ? start : parseBlockNumber(blocks.substr(dash + 1));
    if (!start || !end) {
        return fail("block numbers must be decimal numbers, as in block:0-3");
    }
    // Equal numbers pass and name one block; only a start above the end fails.
    if (*start > *end) {
        return fail("the start block comes after the end block");
    }
    range.startBlock = start;
    range.endBlock = end;
    return range;
}

} // namespace torv::cli
