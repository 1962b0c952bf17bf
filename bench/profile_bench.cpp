// Reads a 1 MB profile file of 10,000 keys and looks up every key, as a
// window program does when it loads its settings. Prints the best and the
// median of the runs; the goal is under 50 ms for the whole read.
#include "platform/profile/profile_file.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int sectionCount = 100;
// 100 sections × 100 keys gives the 10,000 keys looked up in each run.
constexpr int keysPerSection = 100;

std::string keyName(int key)
{
    return "Key" + std::to_string(key);
}

std::string sectionName(int section)
{
    return "Section" + std::to_string(section);
}

std::string makeProfile()
{
    std::string text;
    for (int s = 0; s < sectionCount; ++s) {
        text += "; section " + std::to_string(s) + "\r\n[" + sectionName(s) + "]\r\n";
        for (int k = 0; k < keysPerSection; ++k) {
            // The value is 88 copies of one letter, cycling a–z by key, which brings each line to
            // about 100 bytes and the file to about 1 MB.
            std::string value(88, static_cast<char>('a' + (k % 26)));
            // Each key line holds the key's global number, s × 100 + k, before the letters; key
            // names repeat in every section, so a lookup must respect its section.
            text += keyName(k) + " = " + std::to_string(s * keysPerSection + k) + " " + value + "\r\n";
        }
    }
    return text;
}

} // namespace

int main()
{
    // The process id keeps concurrent runs from sharing a folder.
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("bench_profile-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::filesystem::path path = folder / "BENCH.INI";
    std::string text = makeProfile();
    // Written in binary mode so the CR LF line ends reach the file unchanged.
    std::ofstream(path, std::ios::binary) << text;

    std::vector<double> runs;
    long found = 0;
    for (int run = 0; run < 20; ++run) {
        auto start = Clock::now();
        // Loading the file is inside the timed span, so each run measures a whole read plus every
        // lookup.
        torv::platform::ProfileLoad load = torv::platform::loadProfile(path);
        for (int s = 0; s < sectionCount; ++s) {
            std::string section = sectionName(s);
            for (int k = 0; k < keysPerSection; ++k) {
                // A lookup counts only when it yields the key's global number. The default −1 can
                // never match, because every expected value is 0 or more.
                found += load.document.integer(section, keyName(k), -1) == s * keysPerSection + k ? 1 : 0;
            }
        }
        runs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::filesystem::remove_all(folder);
    // After sorting, the front is the best run and index 10 of the 20 is the median.
    std::sort(runs.begin(), runs.end());
    std::printf("profile file: %zu bytes, %d keys; read + every lookup: best %.2f ms, median %.2f ms (goal < "
                "50 ms)\n",
                text.size(), sectionCount * keysPerSection, runs.front(), runs[runs.size() / 2]);
    // 20 runs × 10,000 lookups = 200,000 must all have matched; otherwise the shortfall is printed
    // and the status is 1.
    if (found != 20L * sectionCount * keysPerSection) {
        std::fprintf(stderr, "bench_profile: %ld of the lookups found the wrong value\n",
                     20L * sectionCount * keysPerSection - found);
        return 1;
    }
    return 0;
}
