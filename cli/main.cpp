// torv-cli: the headless front end of the serial flash programmer.
#include "cli/cli_options.h"
#include "cli/device_run.h"
#include "cli/exit_status.h"
#include "cli/gang_runner.h"
#include "cli/info_commands.h"
#include "cli/input_files.h"
#include "cli/output.h"
#include "cli/port_args.h"
#include "cli/setup_defaults.h"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

using namespace torv::cli;

void onInterrupt(int)
{
    requestInterrupt();
}

// Ctrl-C or a termination request aborts the running sequences; a second
// Ctrl-C ends the program at once.
void catchInterrupts()
{
    struct sigaction action = {};
    action.sa_handler = onInterrupt;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int usageError(Output& output, const std::string& text)
{
    output.error("", "torv-cli: " + text);
    return kExitUsage;
}

int runDeviceCommand(const CliOptions& options, OutputMode mode)
{
    // The private port folder (for device paths) lives until the contexts are closed.
    PortPlan plan = planPorts(options.ports, torv::platform::portMapFromEnvironment());
    mode.prefixPorts = plan.targets.size() > 1;
    Output output(mode, std::cout, std::cerr);
    if (!plan.ok) {
        return usageError(output, plan.error);
    }
    if (plan.privateDir) {
        // The library maps COM numbers through TORV_PORT_DIR when it opens a
        // port; set before any flash context exists.
        setenv("TORV_PORT_DIR", plan.privateDir->path().c_str(), 1);
    }
    std::vector<std::unique_ptr<DeviceRun>> runs; // declared first: the contexts close last
    LoadResult load;
    PrmChecks checks = readPrm(options.prmPath);
    if (!checks.error.empty()) {
        output.error("", checks.error);
        return kExitUsage;
    }
    SetupChoice choice = chooseSetup(*checks.prm, options);
    if (!choice.ok) {
        return usageError(output, choice.error);
    }
    const CommandInfo& info = commandInfo(options.command);
    if (info.loadFile != LoadFileUse::None && !options.fileArgument.empty()) {
        load = readLoadFile(options.fileArgument, output);
        if (!load.image) {
            output.error("", load.error);
            return kExitUsage;
        }
    }
    catchInterrupts();
    for (const PortTarget& target : plan.targets) {
        RunRequest request;
        request.command = options.command;
        request.prm = checks.prm.get();
        request.setup = choice.setup;
        request.range = choice.range;
        request.image = load.image.get();
        request.streamBytes = streamBytes(*checks.prm, choice.range);
        request.port = target;
        runs.push_back(std::make_unique<DeviceRun>(output, std::move(request)));
    }
    std::vector<RunResult> results = runAll(runs);
    output.endProgress();
    if (runs.size() > 1) {
        showSummary(output, results);
    }
    // Released in the application's order: PRM record, load image, contexts.
    checks.prm.reset();
    load.image.reset();
    runs.clear();
    return exitStatusOf(results);
}

} // namespace

int main(int argc, char** argv)
{
    ParseResult parsed = parseCommandLine(argc, argv, std::cout, std::cerr);
    if (!parsed.options) {
        return parsed.exitStatus;
    }
    const CliOptions& options = *parsed.options;
    OutputMode mode;
    mode.json = options.json;
    mode.quiet = options.quiet;
    mode.progressBar = isatty(STDERR_FILENO) == 1 && !options.quiet;
    mode.logPath = options.logPath;
    switch (options.command) {
    case Command::PrmInfo: {
        Output output(mode, std::cout, std::cerr);
        return showPrmInfo(options.fileArgument, output);
    }
    case Command::HexInfo: {
        Output output(mode, std::cout, std::cerr);
        return showHexInfo(options.fileArgument, options.dumpPath, output);
    }
    case Command::Ports: {
        Output output(mode, std::cout, std::cerr);
        return showPorts(torv::platform::portMapFromEnvironment(), SystemRoots{}, output);
    }
    default:
        return runDeviceCommand(options, mode);
    }
}
