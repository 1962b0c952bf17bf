// Load-file conversion speed: a random 2 MiB image as Intel HEX (16 data
// bytes per record with LF line ends, about 5.8 MB: the file the goal is set
// on; 16 bytes with CR LF; 32 bytes) and as S3 records. Like for like:
// `torv-cli hex-info FILE --dump OUT` against `objcopy -I ihex -O binary FILE
// OUT`, both whole processes, taken in turn (torv-cli, objcopy, torv-cli, ...)
// so that a drift in the machine's speed touches both. Printed: the median
// wall time of each, the ratio of the medians and the median of the pairs'
// ratios, the median processor time and page faults of each. Both outputs are
// compared with the image, and a copy of the file with one record checksum
// broken must be refused; a failure there ends the run with status 1. The
// goal: on the first file, torv-cli takes at most 0.2 of objcopy's time. The
// reader's own time inside a process (PRRHexOpen to the success record) is
// printed beside. `bench_loadfile [TORV_CLI]` times another torv-cli.
#include "control/torvctl.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
// Best of several runs: on a shared machine the best run shows the cost of the
// work itself, the median what a user may see.
constexpr int kReaderRuns = 15;
constexpr int kPairs = 21;

void appendHex(std::string& out, uint8_t byte)
{
    static const char digits[] = "0123456789ABCDEF";
    out += digits[byte >> 4];
    out += digits[byte & 0xF];
}

// One record: the prefix, then the bytes in hex, then the checksum and the
// line end.
void appendRecord(std::string& out, const char* prefix, const std::vector<uint8_t>& bytes, bool intel,
                  const char* lineEnd = "\r\n")
{
    out += prefix;
    uint8_t sum = 0;
    for (uint8_t b : bytes) {
        appendHex(out, b);
        sum = static_cast<uint8_t>(sum + b);
    }
    appendHex(out, intel ? static_cast<uint8_t>(0x100 - sum) : static_cast<uint8_t>(~sum));
    out += lineEnd;
}

std::string intelHex(const std::vector<uint8_t>& image, size_t perRecord, const char* lineEnd)
{
    std::string out;
    out.reserve(image.size() * 3);
    for (size_t at = 0; at < image.size(); at += perRecord) {
        if (at % 0x10000 == 0) {
            appendRecord(out, ":",
                         {2, 0, 0, 4, static_cast<uint8_t>(at >> 24), static_cast<uint8_t>(at >> 16)}, true,
                         lineEnd);
        }
        std::vector<uint8_t> bytes{static_cast<uint8_t>(perRecord), static_cast<uint8_t>(at >> 8),
                                   static_cast<uint8_t>(at), 0};
        bytes.insert(bytes.end(), image.begin() + static_cast<long>(at),
                     image.begin() + static_cast<long>(at + perRecord));
        appendRecord(out, ":", bytes, true, lineEnd);
    }
    out += std::string(":00000001FF") + lineEnd;
    return out;
}

std::string sRecords(const std::vector<uint8_t>& image, size_t perRecord)
{
    std::string out;
    out.reserve(image.size() * 3);
    for (size_t at = 0; at < image.size(); at += perRecord) {
        std::vector<uint8_t> bytes{static_cast<uint8_t>(perRecord + 5), static_cast<uint8_t>(at >> 24),
                                   static_cast<uint8_t>(at >> 16), static_cast<uint8_t>(at >> 8),
                                   static_cast<uint8_t>(at)};
        bytes.insert(bytes.end(), image.begin() + static_cast<long>(at),
                     image.begin() + static_cast<long>(at + perRecord));
        appendRecord(out, "S3", bytes, false);
    }
    appendRecord(out, "S7", {5, 0, 0, 0, 0}, false);
    return out;
}

struct Timing {
    double best;
    double median;
};

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Wakes the timing thread at the reader's last record, so that it sleeps
// instead of competing with the reader for a processor.
struct DoneSignal {
    struct Target {
        PRRNotifyTarget base;
        DoneSignal* owner;
    } target{{&DoneSignal::post}, this};
    std::mutex mutex;
    std::condition_variable done;
    int notices = 0;

    static void post(PRRNotifyTarget* target, uint32_t, uintptr_t, intptr_t)
    {
        DoneSignal& signal = *reinterpret_cast<Target*>(target)->owner;
        {
            std::lock_guard lock(signal.mutex);
            ++signal.notices;
        }
        signal.done.notify_one();
    }
};

// One conversion by the reader; nullopt when it fails or the image differs.
std::optional<double> timeReader(const std::string& file, const std::vector<uint8_t>& expected)
{
    DoneSignal signal;
    const auto start = Clock::now();
    LoadImage* image = PRRHexOpen(file.c_str(), &signal.target.base, PRR_NOTIFY_LOAD, nullptr);
    if (image == nullptr) {
        return std::nullopt;
    }
    for (;;) { // one record per notice, as a front end fetches them
        {
            std::unique_lock lock(signal.mutex);
            signal.done.wait(lock, [&] { return signal.notices > 0; });
            --signal.notices;
        }
        if (PRRHexGetProg(image)->phase == 5) {
            break;
        }
    }
    const double ms = msSince(start);
    const bool good = std::atomic_ref<int32_t>(image->status).load() == PRR_LOAD_COMPLETE &&
                      image->imageData != nullptr &&
                      std::memcmp(image->imageData, expected.data(), expected.size()) == 0;
    PRRHexClose(image);
    return good ? std::optional<double>(ms) : std::nullopt;
}

// One run of a program as a whole process: wall time, the user and system
// time and the page faults of the process; nullopt when it cannot run. Its
// exit status is kept in `exitStatus`.
struct ProcessTime {
    double wallMs;
    double cpuMs;
    double faults;
    int exitStatus;
};

std::optional<ProcessTime> runProcess(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return std::nullopt;
    }
    int status = 0;
    struct rusage usage = {};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status)) {
        return std::nullopt;
    }
    const double wall = msSince(start);
    const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + t.tv_usec / 1e3; };
    return ProcessTime{wall, ms(usage.ru_utime) + ms(usage.ru_stime),
                       static_cast<double>(usage.ru_minflt + usage.ru_majflt), WEXITSTATUS(status)};
}

template <typename Run> std::optional<Timing> timeRuns(int runs, Run run)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const std::optional<double> t = run();
        if (!t) {
            return std::nullopt;
        }
        times.push_back(*t);
    }
    std::sort(times.begin(), times.end());
    return Timing{times.front(), times[times.size() / 2]};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Whether the file holds exactly `bytes`.
bool sameBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return got == bytes;
}

// "best / median" in milliseconds.
std::string cell(std::optional<Timing> t)
{
    char text[40];
    if (t) {
        std::snprintf(text, sizeof text, "%7.1f /%7.1f", t->best, t->median);
    } else {
        std::snprintf(text, sizeof text, "%15s", "n/a");
    }
    return text;
}

// The machine's load average over the last minute, as the kernel gives it.
std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string oneMinute;
    in >> oneMinute;
    return oneMinute.empty() ? "unknown" : oneMinute;
}

} // namespace

int main(int argc, char** argv)
{
    // Another torv-cli (an older build, to compare) may be named instead.
    const std::string cliPath = argc > 1 ? argv[1] : TORV_CLI_PATH;
    namespace fs = std::filesystem;
    std::string dirPattern = (fs::temp_directory_path() / "torv-bench-load-XXXXXX").string();
    if (::mkdtemp(dirPattern.data()) == nullptr) {
        return 1;
    }
    const fs::path dir = dirPattern;

    std::mt19937 random(20240611);
    std::vector<uint8_t> image(PRR_IMAGE_SIZE);
    for (uint8_t& b : image) {
        b = static_cast<uint8_t>(random());
    }

    struct LoadFile {
        const char* name;
        bool intel;
        std::string text;
    };
    const LoadFile files[] = {
        {"intel-16.hex", true, intelHex(image, 16, "\n")},
        {"intel-16-crlf", true, intelHex(image, 16, "\r\n")},
        {"intel-32.hex", true, intelHex(image, 32, "\r\n")},
        {"s3-32.mot", false, sRecords(image, 32)},
    };

    std::printf("2 MiB random image; whole processes, %d pairs taken in turn, medians. torv-cli:\n"
                "`torv-cli hex-info FILE --dump OUT`; objcopy: `objcopy -I ihex|srec -O binary FILE OUT`.\n"
                "wall ratio: of the medians (pairs: median of the pairs' ratios); cpu: user + system;\n"
                "faults: page faults. reader: PRRHexOpen to the success record inside this process,\n"
                "best / median of %d runs, ms (this build's library). Load average at the start: %s.\n"
                "torv-cli: %s\n\n",
                kPairs, kReaderRuns, loadAverage().c_str(), cliPath.c_str());
    std::printf("%-13s %7s %9s %9s %7s %7s %8s %8s %7s %7s %15s\n", "load file", "MB", "cli ms", "obj ms",
                "ratio", "pairs", "cli cpu", "obj cpu", "cli pf", "obj pf", "reader");
    bool correct = true;
    double goalRatio = -1;
    for (const LoadFile& f : files) {
        const std::string path = (dir / f.name).string();
        std::ofstream(path, std::ios::binary)
            .write(f.text.data(), static_cast<std::streamsize>(f.text.size()));
        const std::string cliOut = (dir / "cli.bin").string();
        const std::string toolOut = (dir / "objcopy.bin").string();

        std::vector<double> cliWall, toolWall, wallRatio, cliCpu, toolCpu, cliFaults, toolFaults;
        bool good = true;
        for (int pair = 0; pair < kPairs && good; ++pair) {
            const auto cli = runProcess({cliPath, "hex-info", path, "--dump", cliOut});
            const auto tool =
                runProcess({"objcopy", "-I", f.intel ? "ihex" : "srec", "-O", "binary", path, toolOut});
            good = cli && cli->exitStatus == 0 && sameBytes(cliOut, image);
            if (!good) {
                std::printf("%-13s torv-cli failed or its dump differs from the image\n", f.name);
                break;
            }
            if (!tool || tool->exitStatus != 0 || !sameBytes(toolOut, image)) {
                std::printf("%-13s objcopy failed or its output differs from the image\n", f.name);
                good = false;
                break;
            }
            cliWall.push_back(cli->wallMs);
            toolWall.push_back(tool->wallMs);
            wallRatio.push_back(cli->wallMs / tool->wallMs);
            cliCpu.push_back(cli->cpuMs);
            toolCpu.push_back(tool->cpuMs);
            cliFaults.push_back(cli->faults);
            toolFaults.push_back(tool->faults);
        }
        const auto reader = timeRuns(kReaderRuns, [&] { return timeReader(path, image); });
        if (!good || !reader) {
            correct = false;
            continue;
        }
        const double ratio = median(cliWall) / median(toolWall);
        if (&f == &files[0]) {
            goalRatio = ratio;
        }
        std::printf("%-13s %7.2f %9.1f %9.1f %7.3f %7.3f %8.1f %8.1f %7.0f %7.0f %s\n", f.name,
                    static_cast<double>(f.text.size()) / 1e6, median(cliWall), median(toolWall), ratio,
                    median(wallRatio), median(cliCpu), median(toolCpu), median(cliFaults), median(toolFaults),
                    cell(reader).c_str());

        // The same file with one data byte changed by hand: its record
        // checksum no longer holds, and the read must fail.
        std::string broken = f.text;
        const size_t at = broken.find("\n", broken.size() / 2) + 1 + 9;
        broken[at] = broken[at] == '0' ? '1' : '0';
        const std::string brokenPath = (dir / "broken").string();
        std::ofstream(brokenPath, std::ios::binary)
            .write(broken.data(), static_cast<std::streamsize>(broken.size()));
        const auto refused = runProcess({cliPath, "hex-info", brokenPath, "--dump", cliOut});
        if (!refused || refused->exitStatus == 0) {
            std::printf("%-13s a broken record checksum was NOT refused\n", f.name);
            correct = false;
        }
    }
    std::printf("\nLoad average at the end: %s.\n", loadAverage().c_str());
    std::printf("torv-cli at most 0.2 of objcopy's time on %s, checksums verified: %s (ratio %.3f)\n",
                files[0].name, correct && goalRatio >= 0 && goalRatio <= 0.2 ? "yes" : "NO", goalRatio);
    fs::remove_all(dir);
    return correct ? 0 : 1;
}
