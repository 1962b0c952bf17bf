// torv-sim: serves a simulated programmer unit on a pseudo-terminal until
// SIGINT or SIGTERM. See `torv-sim --help`.
#include "sim/identity.h"
#include "sim/program_options.h"
#include "sim/simulator.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace {

using namespace torv::sim;

// Each violation the simulator reports through the callback is counted here. A nonzero count after
// stopping makes the exit status 3.
std::atomic<size_t> violationCount{0};

void reportViolation(const std::string& text)
{
    ++violationCount;
    std::fprintf(stderr, "torv-sim: violation: %s\n", text.c_str());
}

// The simulator's options from the PRM file and the command line; false when
// the PRM file cannot be read.
bool simulatorOptions(const ProgramOptions& program, Options& options)
{
    PrmRecord* prm = PRRReadPRM(program.prmPath.c_str(), 0);
    if (prm == nullptr) {
        std::fprintf(stderr, "torv-sim: cannot read the PRM file %s\n", program.prmPath.c_str());
        return false;
    }
    options.portDir = program.portDir;
    options.comNumber = program.comNumber;
    options.identity = identityFromPrm(*prm, program.entry);
    // entry is used unclamped here; parseProgramOptions has already checked it against
    // PRR_MAX_ENTRIES.
    options.commandGapCode = prm->entries[program.entry].slots[PRR_SLOT_0].words.h4[1];
    // A PRM default of zero or less counts as 1.0, and a command-line rate replaces either.
    double prmMultiply = prm->defaultMultiplyRate > 0.0f ? prm->defaultMultiplyRate : 1.0;
    options.multiplyRate = program.multiplyRate.value_or(prmMultiply);
    if (program.signature) {
        auto& s = options.identity.signature;
        // The four bytes are zeroed first, so a 3-byte signature leaves the device extension byte
        // at 0. The extended form is then judged again against the PRM version.
        s = {0, 0, 0, 0};
        std::copy(program.signature->begin(), program.signature->end(), s.begin());
        options.identity.extended = isExtendedSignature(s, prm->prmVersion);
    }
    PRRFreePRM(prm);
    if (program.firmware) {
        setFirmware(options.identity, *program.firmware);
    }
    if (program.securityByte) {
        options.identity.securityByte = *program.securityByte;
    }
    if (program.bootBlock) {
        options.identity.bootBlock = *program.bootBlock;
    }
    // Without --high-speed or --no-high-speed, the speed comes from the signature, after any
    // --signature override: xx 7F 04 FE starts at 115200.
    options.highSpeed = program.highSpeed.value_or(isHighSpeedSignature(options.identity.signature));
    options.flashFile = program.flashFile;
    options.saveFile = program.saveFile;
    options.byteTiming = program.byteTiming;
    options.splitVersion = program.splitVersion;
    options.faults = program.faults;
    options.onViolation = reportViolation;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    ProgramOptions program;
    // A status means stop at once: 0 after --help, 2 on bad usage.
    if (auto status = parseProgramOptions(argc, argv, program)) {
        return *status;
    }
    Options options;
    if (!simulatorOptions(program, options)) {
        return 2;
    }

    // The signals are taken by sigwait below; every thread inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // The mask is set before the simulator's thread exists, so SIGINT and SIGTERM reach only the
    // sigwait below.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    unsigned com = options.comNumber;
    Simulator simulator(std::move(options));
    std::string error;
    if (!simulator.start(&error)) {
        std::fprintf(stderr, "torv-sim: %s\n", error.c_str());
        return 2;
    }
    if (!program.pidFile.empty()) {
        // Written only once the port is published, so a waiting script never finds a pid before
        // the COM link exists.
        std::ofstream(program.pidFile) << getpid() << '\n';
    }
    std::printf("torv-sim: COM%u -> %s\n", com, simulator.devicePath().c_str());
    // Flushed at once: when stdout is a pipe it is fully buffered, and the ready line would
    // otherwise wait.
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stopSignals, &signal);
    // stop joins the serving thread, closes the port and writes the --save file.
    simulator.stop();
    if (!program.pidFile.empty()) {
        std::remove(program.pidFile.c_str());
    }
    if (!program.quiet) {
        std::fprintf(stderr, "torv-sim: stopped: %zu commands, %zu violations\n", simulator.commands().size(),
                     violationCount.load());
    }
    return violationCount.load() > 0 ? 3 : 0;
}
