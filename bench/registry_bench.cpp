// Lists the 1,000 values of one registry key, as the port list and the device
// registrations do, from a fresh connection each time. Prints the best and
// the median of the runs; the goal is under 20 ms per listing.
#include "platform/registry/registry_store.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using torv::platform::Hive;
using torv::platform::RegistryStatus;
using torv::platform::RegistryStore;
// Each listing counts as complete only when it returns exactly this many values, so this must
// match what fill writes.
constexpr int valueCount = 1000;
const char* const key = "Software\\ZEV Tools\\ZEVDEV\\KT7F.DEV";

// Writes DEVICE0 to DEVICE999 under the one key, one writeValue call per value, and returns false
// at the first failed open or write. Only a failed open prints its message.
bool fill(const std::filesystem::path& path)
{
    RegistryStore::Opened opened = RegistryStore::open(path, RegistryStore::Access::write);
    if (opened.status != RegistryStatus::ok) {
        std::fprintf(stderr, "bench_registry: %s\n", opened.message.c_str());
        return false;
    }
    for (int i = 0; i < valueCount; ++i) {
        std::string n = std::to_string(i);
        // For i = 7 this writes the name DEVICE7 with the data KT7F7.DEV.
        if (opened.store->writeValue(Hive::localMachine, key, "DEVICE" + n, "KT7F" + n + ".DEV") !=
            RegistryStatus::ok) {
            return false;
        }
    }
    return true;
}

} // namespace

int main()
{
    // The process id in the folder name keeps two runs at once from sharing one database file.
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("bench_registry-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::filesystem::path path = folder / "registry.db";
    auto fillStart = Clock::now();
    if (!fill(path)) {
        // The folder is removed on failure too, so a failed fill leaves no database behind.
        std::filesystem::remove_all(folder);
        return 1;
    }
    double fillMs = std::chrono::duration<double, std::milli>(Clock::now() - fillStart).count();

    std::vector<double> runs;
    bool complete = true;
    // The open is inside the timed span, so each of the 50 runs measures a fresh connection plus
    // the full listing.
    for (int run = 0; run < 50; ++run) {
        auto start = Clock::now();
        RegistryStore::Opened opened = RegistryStore::open(path, RegistryStore::Access::read);
        std::vector<torv::platform::RegistryValue> values;
        // Once false, complete stays false. The chain stops at the first failed step, so values()
        // is called only after an ok open.
        complete = complete && opened.status == RegistryStatus::ok &&
                   opened.store->values(Hive::localMachine, key, values) == RegistryStatus::ok &&
                   values.size() == valueCount;
        runs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::filesystem::remove_all(folder);
    // After sorting, front() is the best run and runs[size / 2] the median: with 50 runs that is
    // index 25, the upper of the two middle values.
    std::sort(runs.begin(), runs.end());
    std::printf("registry: %d values written one transaction each in %.0f ms; open + list all: best %.2f ms, "
                "median %.2f ms (goal < 20 ms)\n",
                valueCount, fillMs, runs.front(), runs[runs.size() / 2]);
    // The timings are printed even when a listing fell short; only the exit status reports it.
    if (!complete) {
        std::fprintf(stderr, "bench_registry: a listing did not return every value\n");
        return 1;
    }
    return 0;
}
