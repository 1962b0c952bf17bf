// torv-cli: the headless front end of the serial flash programmer.
#include "cli/cli_options.h"
#include "cli/device_run.h"
#include "cli/dry_run.h"
#include "cli/exit_status.h"
#include "cli/frame_tracer.h"
#include "cli/gang_runner.h"
#include "cli/info_commands.h"
#include "cli/input_files.h"
#include "cli/output.h"
#include "cli/port_args.h"
#include "cli/run_log.h"
#include "cli/setup_defaults.h"
#include "cli/signal_cleanup.h"
#include "cli/terminal_resize.h"
#include "cli/version_info.h"
#include "frontend/image_checks.h"

#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace {

using namespace torv::cli;

// Reports a command-line problem as an error whose exit status is kExitUsage, and returns that
// status so callers can return it straight away.
int usageError(Output& output, const std::string& text)
{
    output.error("", "torv-cli: " + text, kExitUsage);
    return kExitUsage;
}

// The log's header once the facts are known, or whatever is known when the
// run ends before that.
class LogHeader {
public:
    // Holds the log back from the start, so any line logged before the header is kept and written
    // after it.
    LogHeader(Output& output, std::string commandLine) : output_(output)
    {
        facts.commandLine = std::move(commandLine);
        output_.holdLog();
    }
    // When runDeviceCommand returns early, for example on a bad PRM file, the header is still
    // written with the facts gathered so far.
    ~LogHeader() { write(); }
    LogHeader(const LogHeader&) = delete;
    LogHeader& operator=(const LogHeader&) = delete;

    // Writes once only: an explicit write() during the run makes the destructor's call do nothing.
    void write()
    {
        if (!written_) {
            written_ = true;
            output_.writeLogHeader(logHeader(facts));
        }
    }

    RunFacts facts;

private:
    Output& output_;
    bool written_ = false;
};

// Each target either names its device path or has a port number; for a number, the platform's path
// for that number is logged.
void addLogPorts(const PortPlan& plan, RunFacts& facts)
{
    for (const PortTarget& target : plan.targets) {
        std::string device =
            target.device.empty() ? torv::platform::portDevicePath(target.number) : target.device;
        facts.ports.push_back(logPortOf(target.label, device, SystemRoots{}));
    }
}

// The load file's image checked against the device and the chosen range;
// false (with the error shown) when it must not be written.
bool checkImage(Output& output, const CliOptions& options, const PrmRecord& prm, const SetupChoice& choice,
                const LoadImage& image)
{
    // Only these three commands write or compare the image, so only they need it to fit the
    // device.
    bool writesImage = options.command == Command::Program || options.command == Command::Verify ||
                       options.command == Command::Epv;
    if (!writesImage) {
        return true;
    }
    // Whether --range was given is passed on so that the check can treat a chosen range and the
    // default range differently.
    torv::frontend::ImageFit fit =
        torv::frontend::checkImageFits(prm, choice.range, options.range.has_value(), image);
    if (!fit.ok) {
        output.error("", options.fileArgument + ": " + fit.error, kExitUsage);
        return false;
    }
    if (!fit.warning.empty()) {
        output.warning("", fit.warning);
    }
    return true;
}

// --range file: the blocks that the load file's data covers.
std::optional<torv::frontend::BlockSpan> blocksOfFile(Output& output, const CliOptions& options,
                                                      const PrmRecord& prm, const LoadImage& image)
{
    // The address span that the image's data covers is mapped to the first and last PRM blocks
    // containing it; data outside every block gives no span.
    torv::frontend::AddressSpan data = torv::frontend::imageSpan(image);
    std::optional<torv::frontend::BlockSpan> blocks = torv::frontend::blocksCovering(prm, data);
    if (!blocks) {
        output.error("",
                     "torv-cli: --range file: the load file's data at " + torv::frontend::spanText(data) +
                         " lies outside the PRM file's blocks (" + options.fileArgument + ")",
                     kExitUsage);
        return std::nullopt;
    }
    std::string text =
        "Range: blocks " + std::to_string(blocks->first) + " to " + std::to_string(blocks->last);
    // The block range is turned back into addresses only for the message; when that fails, the
    // line names the blocks alone.
    if (std::optional<torv::frontend::AddressSpan> span =
            torv::frontend::rangeSpan(prm, RangeSelection{PRR_RANGE_BLOCK, blocks->first, blocks->last, 0})) {
        text += " (" + torv::frontend::spanText(*span) + "), the load file's data";
    }
    output.line("", text);
    return blocks;
}

// checksum with a load file: the checksum the file gives over the range the device sums.
void planChecksum(const PrmRecord& prm, const SetupChoice& choice, const LoadImage* image,
                  RunRequest& request)
{
    // Applies only to checksum with a load file. When the range has no address span, fileChecksum
    // and checksumSpan are left as they were.
    if (request.command != Command::Checksum || image == nullptr) {
        return;
    }
    std::optional<torv::frontend::AddressSpan> span = torv::frontend::rangeSpan(prm, choice.range);
    if (span) {
        request.fileChecksum = torv::frontend::deviceChecksum(*image, *span);
        request.checksumSpan = torv::frontend::spanText(*span);
    }
}

// Runs a device command on every planned port. It reads and checks the PRM file and the load file,
// chooses the setup and range, writes the log header, and then runs one DeviceRun per port. Most
// input errors return kExitUsage before anything is sent to a device.
int runDeviceCommand(const CliOptions& options, OutputMode mode, const std::string& commandLine)
{
    // The private port folder (for device paths) lives until the contexts are closed.
    PortPlan plan = planPorts(options.ports, torv::platform::portMapFromEnvironment());
    // Port prefixes are used only when more than one port runs, so a single-port transcript stays
    // unprefixed.
    mode.prefixPorts = plan.targets.size() > 1;
    Output output(mode, std::cout, std::cerr);
    LogHeader header(output, commandLine);
    // These facts are set before the first early return, so a header written on failure still
    // names the input files.
    header.facts.prmPath = options.prmPath;
    header.facts.prmCrc = fileCrc32(options.prmPath);
    header.facts.loadPath = options.fileArgument;
    if (!plan.ok) {
        return usageError(output, plan.error);
    }
    if (plan.privateDir) {
        // The library maps COM numbers through TORV_PORT_DIR when it opens a
        // port; set before any flash context exists.
        setenv("TORV_PORT_DIR", plan.privateDir->path().c_str(), 1);
    }
    addLogPorts(plan, header.facts);
    // Resize events matter only while a progress bar is drawn.
    std::optional<TerminalResize> resize;
    if (mode.progressBar) {
        resize.emplace([&output] { output.terminalResized(); });
    }
    // Locals are destroyed in reverse order: load and checks first, then runs, then the tracer.
    FrameTracer tracer(output);                   // ended after the contexts have closed
    std::vector<std::unique_ptr<DeviceRun>> runs; // declared first: the contexts close last
    LoadResult load;
    PrmChecks checks = readPrm(options.prmPath);
    if (!checks.error.empty()) {
        output.error("", checks.error, kExitUsage);
        return kExitUsage;
    }
    const CommandInfo& info = commandInfo(options.command);
    if (info.loadFile != LoadFileUse::None && !options.fileArgument.empty()) {
        load = readLoadFile(options.fileArgument, options.input, output);
        if (!load.image) {
            output.error("", load.error, kExitUsage);
            return kExitUsage;
        }
        header.facts.loadChecksum = load.image->imageChecksum;
    }
    std::optional<torv::frontend::BlockSpan> fileBlocks;
    // With --range file, the range comes from the load file's data, and only for commands that use
    // a range.
    if (rangeFromFile(options) && info.usesRange) {
        fileBlocks = blocksOfFile(output, options, *checks.prm, *load.image);
        if (!fileBlocks) {
            return kExitUsage;
        }
    }
    SetupChoice choice = chooseSetup(*checks.prm, options, fileBlocks);
    if (!choice.ok) {
        return usageError(output, choice.error);
    }
    if (load.image && !checkImage(output, options, *checks.prm, choice, *load.image)) {
        return kExitUsage;
    }
    // Written before the dry-run output and before any device traffic, so the log starts with the
    // full header.
    header.write();
    if (options.dryRun) {
        showDryRun(output, DryRunPlan{&options, checks.prm.get(), &choice, &plan.targets, load.image.get()});
        return kExitOk;
    }
    // A signal during file reading stops the run here, before any port is opened.
    if (interruptRequested()) {
        output.error("", "interrupted before connecting; nothing was sent to the device");
        return kExitDeviceFailed;
    }
    std::string traceError;
    // A tracer that fails to start is reported, but the run goes on without frame tracing.
    if (options.verbose && !tracer.start(traceError)) {
        output.error("", traceError);
    }
    // Each target gets its own request and DeviceRun, and all of them share the same PRM record,
    // image and Output.
    for (const PortTarget& target : plan.targets) {
        RunRequest request;
        request.command = options.command;
        request.prm = checks.prm.get();
        request.setup = choice.setup;
        request.range = choice.range;
        request.image = load.image.get();
        request.streamBytes = streamBytes(*checks.prm, choice.range);
        request.port = target;
        planChecksum(*checks.prm, choice, load.image.get(), request);
        runs.push_back(std::make_unique<DeviceRun>(output, std::move(request)));
    }
    std::vector<RunResult> results = runAll(runs);
    output.endProgress();
    // The summary object is shown only when several ports ran; a single run ends with its own
    // result.
    if (runs.size() > 1) {
        showSummary(output, results);
    }
    // Released in the application's order: PRM record, load image, contexts.
    checks.prm.reset();
    load.image.reset();
    runs.clear();
    tracer.stop();
    int status = exitStatusOf(results);
    // A log that lost lines turns success into kExitDeviceFailed, while a failure status that is
    // already set is kept.
    if (!output.logHealthy()) {
        status = status == kExitOk ? kExitDeviceFailed : status;
    }
    return status;
}

// The parser's complaints: on standard error, and with --json (asked for
// on the command line even when it did not parse) as error objects too.
int showParseFailure(const std::string& text, bool json, int status)
{
    // A successful status, as from --help, means the text is normal output and is printed as it
    // is.
    if (status == kExitOk) {
        std::cerr << text;
        return status;
    }
    OutputMode mode;
    mode.json = json;
    Output output(mode, std::cout, std::cerr);
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // The usage hint is printed as plain text on standard error, without an error object of
        // its own.
        if (line.ends_with("run torv-cli --help for more information")) {
            std::cerr << line << '\n'; // a hint, not an error of its own
        } else {
            output.error("", line, status);
        }
    }
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    // Before anything that a signal must not leave behind is created.
    installSignalHandlers();
    // The raw arguments are scanned before parsing, so --version and parse failures honour --json
    // even when the rest of the command line is bad.
    bool jsonAsked = flagGiven(argc, argv, "--json");
    if (flagGiven(argc, argv, "--version")) {
        std::cout << (jsonAsked ? versionJson() : versionText()) << std::flush;
        return kExitOk;
    }
    std::ostringstream parseErrors;
    ParseResult parsed = parseCommandLine(argc, argv, std::cout, parseErrors);
    if (!parsed.options) {
        return showParseFailure(parseErrors.str(), jsonAsked, parsed.exitStatus);
    }
    const CliOptions& options = *parsed.options;
    std::string commandLine = commandLineText(argc, argv);
    OutputMode mode;
    mode.json = options.json;
    mode.quiet = options.quiet;
    // The bar is drawn only when standard error is a terminal, and never with --quiet or --json.
    mode.progressBar = isatty(STDERR_FILENO) == 1 && !options.quiet && !options.json;
    mode.logPath = options.logPath;
    if (!options.logPath.empty()) {
        std::string error;
        // The log file is checked before any work, so an unusable path fails at once instead of in
        // the middle of a run.
        if (!checkLogFile(options.logPath, error)) {
            // This Output has no log path and no progress bar, so the error is not sent to the log
            // file that just failed.
            Output output(OutputMode{options.json, options.quiet, false, false, {}}, std::cout, std::cerr);
            output.error("", error, kExitUsage);
            return kExitUsage;
        }
    }
    // Device commands go through runDeviceCommand; the rest are handled below without a port.
    if (commandInfo(options.command).device) {
        return runDeviceCommand(options, mode, commandLine);
    }
    endAtFirstSignal();
    Output output(mode, std::cout, std::cerr);
    RunFacts facts;
    facts.commandLine = commandLine;
    // Nothing is held back here, so the header is written at once with only the command line.
    output.writeLogHeader(logHeader(facts));
    switch (options.command) {
    case Command::PrmInfo: {
        return showPrmInfo(options.fileArgument, output);
    }
    case Command::HexInfo: {
        std::optional<HexInfoRange> range;
        if (options.range) {
            // The range is given in blocks, so its addresses can only come from the PRM file.
            if (options.prmPath.empty()) {
                output.error("", "hex-info --range needs the PRM file for the range's addresses: --prm FILE",
                             kExitUsage);
                return kExitUsage;
            }
            range = HexInfoRange{options.prmPath, *options.range};
        }
        return showHexInfo(options.fileArgument, options.input, options.dumpPath, output, range);
    }
    case Command::Ports: {
        return showPorts(torv::platform::portMapFromEnvironment(), SystemRoots{}, output);
    }
    // Any command not handled above is run as a device command.
    default:
        return runDeviceCommand(options, mode, commandLine);
    }
}
