// Load-file conversion speed: a random 2 MiB image as Intel HEX (16 and 32
// data bytes per record, extended linear address records) and as S3 records.
// Times PRRHexOpen up to the complete status, and objcopy and srec_cat turning
// the same files into binary (whole processes), and prints a table.
#include "control/torvctl.h"

#include <fcntl.h>
#include <spawn.h>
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
constexpr int kToolRuns = 5;

void appendHex(std::string& out, uint8_t byte)
{
    static const char digits[] = "0123456789ABCDEF";
    out += digits[byte >> 4];
    out += digits[byte & 0xF];
}

// One record: the prefix, then the bytes in hex, then the checksum.
void appendRecord(std::string& out, const char* prefix, const std::vector<uint8_t>& bytes, bool intel)
{
    out += prefix;
    uint8_t sum = 0;
    for (uint8_t b : bytes) {
        appendHex(out, b);
        sum = static_cast<uint8_t>(sum + b);
    }
    appendHex(out, intel ? static_cast<uint8_t>(0x100 - sum) : static_cast<uint8_t>(~sum));
    out += "\r\n";
}

std::string intelHex(const std::vector<uint8_t>& image, size_t perRecord)
{
    std::string out;
    out.reserve(image.size() * 3);
    for (size_t at = 0; at < image.size(); at += perRecord) {
        if (at % 0x10000 == 0)
            appendRecord(out, ":",
                         {2, 0, 0, 4, static_cast<uint8_t>(at >> 24), static_cast<uint8_t>(at >> 16)}, true);
        std::vector<uint8_t> bytes{static_cast<uint8_t>(perRecord), static_cast<uint8_t>(at >> 8),
                                   static_cast<uint8_t>(at), 0};
        bytes.insert(bytes.end(), image.begin() + static_cast<long>(at),
                     image.begin() + static_cast<long>(at + perRecord));
        appendRecord(out, ":", bytes, true);
    }
    out += ":00000001FF\r\n";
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
    if (image == nullptr)
        return std::nullopt;
    for (;;) { // one record per notice, as a front end fetches them
        {
            std::unique_lock lock(signal.mutex);
            signal.done.wait(lock, [&] { return signal.notices > 0; });
            --signal.notices;
        }
        if (PRRHexGetProg(image)->phase == 5)
            break;
    }
    const double ms = msSince(start);
    const bool good = std::atomic_ref<int32_t>(image->status).load() == PRR_LOAD_COMPLETE &&
                      image->imageData != nullptr &&
                      std::memcmp(image->imageData, expected.data(), expected.size()) == 0;
    PRRHexClose(image);
    return good ? std::optional<double>(ms) : std::nullopt;
}

// One run of a tool as a whole process; nullopt when it cannot run or fails.
std::optional<double> timeTool(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return std::nullopt;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return msSince(start);
}

template <typename Run> std::optional<Timing> timeRuns(int runs, Run run)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const std::optional<double> t = run();
        if (!t)
            return std::nullopt;
        times.push_back(*t);
    }
    std::sort(times.begin(), times.end());
    return Timing{times.front(), times[times.size() / 2]};
}

// "best / median" in milliseconds.
std::string cell(std::optional<Timing> t)
{
    char text[40];
    if (t)
        std::snprintf(text, sizeof text, "%7.1f /%7.1f", t->best, t->median);
    else
        std::snprintf(text, sizeof text, "%15s", "n/a");
    return text;
}

} // namespace

int main()
{
    namespace fs = std::filesystem;
    std::string dirPattern = (fs::temp_directory_path() / "torv-bench-load-XXXXXX").string();
    if (::mkdtemp(dirPattern.data()) == nullptr)
        return 1;
    const fs::path dir = dirPattern;

    std::mt19937 random(20240611);
    std::vector<uint8_t> image(PRR_IMAGE_SIZE);
    for (uint8_t& b : image)
        b = static_cast<uint8_t>(random());

    struct LoadFile {
        const char* name;
        bool intel;
        std::string text;
    };
    const LoadFile files[] = {
        {"intel-16.hex", true, intelHex(image, 16)},
        {"intel-32.hex", true, intelHex(image, 32)},
        {"s3-32.mot", false, sRecords(image, 32)},
    };

    std::printf("2 MiB random image; times in ms, best / median of %d reader runs (PRRHexOpen to\nthe "
                "success record)\n"
                "and of %d tool runs (whole process, file to binary)\n\n",
                kReaderRuns, kToolRuns);
    std::printf("%-14s %9s %15s %15s %15s %10s\n", "load file", "size", "torvctl", "objcopy", "srec_cat",
                "objcopy/");
    std::printf("%-14s %9s %15s %15s %15s %10s\n", "", "", "", "", "", "torvctl");
    bool fastEnough = true;
    for (const LoadFile& f : files) {
        const std::string path = (dir / f.name).string();
        std::ofstream(path, std::ios::binary)
            .write(f.text.data(), static_cast<std::streamsize>(f.text.size()));
        const std::string out = (dir / "out.bin").string();

        const auto reader = timeRuns(kReaderRuns, [&] { return timeReader(path, image); });
        const auto objcopy = timeRuns(kToolRuns, [&] {
            return timeTool({"objcopy", "-I", f.intel ? "ihex" : "srec", "-O", "binary", path, out});
        });
        const auto srecCat = timeRuns(kToolRuns, [&] {
            return timeTool({"srec_cat", path, f.intel ? "-Intel" : "-Motorola", "-o", out, "-Binary"});
        });
        char ratio[32] = "n/a";
        if (reader && objcopy)
            std::snprintf(ratio, sizeof ratio, "%.1fx", objcopy->best / reader->best);
        std::printf("%-14s %6.2f MB %s %s %s %10s\n", f.name, static_cast<double>(f.text.size()) / 1e6,
                    cell(reader).c_str(), cell(objcopy).c_str(), cell(srecCat).c_str(), ratio);
        if (!reader)
            std::printf("  the reader failed or gave a different image\n");
        if (f.intel && reader && objcopy && objcopy->best < 5 * reader->best)
            fastEnough = false;
    }
    std::printf("\nreader at least 5x faster than objcopy on Intel HEX (best runs): %s\n",
                fastEnough ? "yes" : "NO");
    fs::remove_all(dir);
    return 0;
}
