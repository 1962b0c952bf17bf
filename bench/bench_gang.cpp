// Gang programming scales: torv-cli programs 8 simulated devices at once,
// each line emulating the byte timing of 115200 bit/s, and should take at
// most 1.2 times as long as programming one of them.
//
// Each run is torv-cli as a child process (one flash context and one worker
// per port); the simulators serve their pseudo-terminals on threads of this
// process. The figures: the wall time of the whole run (reading the files,
// connecting, programming, closing) and the longest command time that
// torv-cli reports for a port (program, from its export to the end of its
// chain), for 1 and for 8 ports, and their ratios.
#include "control/torvctl.h"
#include "sim/simulator.h"
#include "tests/cli/cli_process.h"
#include "tests/support/load_files.h"
#include "tests/support/prm_builder.h"
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using torv::cli_test::CliRun;

constexpr unsigned kGangSize = 8;
constexpr int kRounds = 2; // the best of two runs of each size
constexpr double kLimit = 1.2;

struct Figures {
    bool ok = false;
    double wallSeconds = 0;
    double longestCommand = 0;
    unsigned long bytes = 0;
};

// "… Result: OK, 32768 bytes in 2.91 s, 11.3 kB/s" → bytes and seconds.
bool readResult(const std::string& line, unsigned long& bytes, double& seconds)
{
    size_t at = line.find("Result: OK, ");
    return at != std::string::npos &&
           std::sscanf(line.c_str() + at, "Result: OK, %lu bytes in %lf s", &bytes, &seconds) == 2;
}

Figures runOnce(const std::string& prm, const std::string& hex, unsigned ports)
{
    std::vector<std::string> arguments{"--prm", prm, "--options", "none", "--quiet"};
    for (unsigned port = 1; port <= ports; ++port) {
        arguments.insert(arguments.end(), {"--port", std::to_string(port)});
    }
    arguments.insert(arguments.end(), {"program", hex});
    Figures figures;
    auto start = Clock::now();
    CliRun run = torv::cli_test::runCli(arguments);
    figures.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    unsigned okPorts = 0;
    for (const std::string& line : run.outLines()) {
        unsigned long bytes = 0;
        double seconds = 0;
        if (readResult(line, bytes, seconds)) {
            ++okPorts;
            figures.bytes += bytes;
            figures.longestCommand = std::max(figures.longestCommand, seconds);
        }
    }
    figures.ok = run.status == 0 && okPorts == ports;
    if (!figures.ok) {
        std::fprintf(stderr, "torv-cli failed (exit %d):\n%s%s\n", run.status, run.out.c_str(),
                     run.err.c_str());
    }
    return figures;
}

Figures best(const std::string& prm, const std::string& hex, unsigned ports)
{
    Figures result;
    for (int round = 0; round < kRounds; ++round) {
        Figures figures = runOnce(prm, hex, ports);
        if (!figures.ok) {
            return figures;
        }
        if (!result.ok || figures.wallSeconds < result.wallSeconds) {
            result = figures;
        }
    }
    return result;
}

void show(const char* name, const Figures& figures)
{
    std::printf("%-9s wall %6.2f s   longest command %6.2f s   %7lu bytes   %6.1f kB/s in all\n", name,
                figures.wallSeconds, figures.longestCommand, figures.bytes,
                static_cast<double>(figures.bytes) / figures.longestCommand / 1e3);
}

} // namespace

int main()
{
    torv::test::TempDir dir;
    torv::test::PrmSpec spec = torv::test::highSpeedDevice();
    std::string prmPath = dir.write("device.prm", torv::test::prmText(spec));
    PrmRecord* prm = PRRReadPRM(prmPath.c_str(), 0);
    if (prm == nullptr) {
        std::fprintf(stderr, "bench_gang: the PRM file does not read\n");
        return 1;
    }
    uint32_t flashBytes = spec.blockSize * static_cast<uint32_t>(spec.blockCount);
    std::string hexPath =
        dir.write("app.hex", torv::test::intelHex(0, torv::test::patternBytes(flashBytes, 3)));
    std::string portDir = (dir.path() / "ports").string();
    std::filesystem::create_directories(portDir);
    setenv("TORV_PORT_DIR", portDir.c_str(), 1);

    std::vector<std::unique_ptr<torv::sim::Simulator>> sims;
    for (unsigned number = 1; number <= kGangSize; ++number) {
        torv::sim::Options options;
        options.portDir = portDir;
        options.comNumber = number;
        options.identity = torv::sim::identityFromPrm(*prm, 0);
        options.commandGapCode = prm->entries[0].slots[PRR_SLOT_0].words.h4[1];
        options.highSpeed = true;
        options.byteTiming = true;
        sims.push_back(std::make_unique<torv::sim::Simulator>(options));
        std::string error;
        if (!sims.back()->start(&error)) {
            std::fprintf(stderr, "bench_gang: simulator COM%u: %s\n", number, error.c_str());
            return 1;
        }
    }

    std::printf("program %u bytes at 115200 bit/s with byte timing, 1 device and %u at once (best of %d)\n",
                flashBytes, kGangSize, kRounds);
    Figures one = best(prmPath, hexPath, 1);
    Figures gang = best(prmPath, hexPath, kGangSize);
    for (auto& sim : sims) {
        sim->stop();
    }
    PRRFreePRM(prm);
    if (!one.ok || !gang.ok) {
        return 1;
    }
    show("1 port", one);
    show("8 ports", gang);
    double wallRatio = gang.wallSeconds / one.wallSeconds;
    double commandRatio = gang.longestCommand / one.longestCommand;
    std::printf("ratio 8/1: wall %.3f, longest command %.3f (limit %.1f): %s\n", wallRatio, commandRatio,
                kLimit, wallRatio <= kLimit ? "within" : "OVER");
    return 0;
}
