// torv as a real process on a real X server (Xvfb): SIGTERM, SIGHUP and
// SIGINT close it as Quit does, so TORV.INI is written, with the --prm and
// --load paths given on its command line (made whole).
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            posix_spawn_file_actions_t* actions)
{
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& entry : env) {
        envp.push_back(const_cast<char*>(entry.c_str()));
    }
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], actions, nullptr, argv.data(), envp.data()) != 0) {
        return -1;
    }
    return pid;
}

// Waits for the child's end, at most `limit`; its wait status, or -1.
int waitExit(pid_t pid, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return status;
        }
        std::this_thread::sleep_for(20ms);
    }
    return -1;
}

// Whether the process has its own handler for `signal` (SigCgt in /proc).
bool catches(pid_t pid, int signal)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) == 0) {
            const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
            return ((mask >> (signal - 1)) & 1U) != 0;
        }
    }
    return false;
}

// An Xvfb server on a free display, stopped with the object.
class Xvfb {
public:
    Xvfb()
    {
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The read end first: it may be descriptor 3 itself.
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        pid_ = spawn({XVFB_PROGRAM, "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1024x768x24"},
                     {"PATH=/usr/bin:/bin"}, &actions);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        // The server writes its display number once it accepts clients.
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        close(fds[0]);
        if (!number.empty()) {
            display_ = ":" + number;
        }
    }
    ~Xvfb()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            (void)waitExit(pid_, 10s);
        }
    }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;
    [[nodiscard]] const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

TEST(TorvProcess, SigtermClosesLikeQuitAndWritesTheSettings)
{
    Xvfb server;
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
        torv::test::TempDir dir;
        const std::string prm = std::string(TORV_SOURCE_DIR) + "/data/KT7F0128HA.prm";
        // A load file named relative to torv's folder is stored with its
        // whole path.
        const std::string load = dir.write("prog.hex", ":00000001FF\n");
        posix_spawn_file_actions_t inDir;
        posix_spawn_file_actions_init(&inDir);
        posix_spawn_file_actions_addchdir_np(&inDir, dir.path().c_str());
        const pid_t pid =
            spawn({TORV_PROGRAM, "--prm", prm, "--load", "prog.hex"},
                  {"DISPLAY=" + server.display(), "QT_QPA_PLATFORM=xcb", "ZEV_WINDIR=" + dir.path().string(),
                   "HOME=" + dir.path().string(), "XDG_RUNTIME_DIR=" + dir.path().string(),
                   "TORV_PORT_DIR=" + dir.path().string(), "LANG=C.UTF-8"},
                  &inDir);
        posix_spawn_file_actions_destroy(&inDir);
        ASSERT_GT(pid, 0);
        // The handlers are set first thing; a signal before them would end
        // the process without its settings.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!catches(pid, signal) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
        }
        ASSERT_TRUE(catches(pid, signal));
        ASSERT_EQ(kill(pid, signal), 0);
        const int status = waitExit(pid, 60s);
        ASSERT_NE(status, -1) << "torv did not end";
        EXPECT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        const std::string ini = readFile(dir.file("TORV.INI"));
        EXPECT_NE(ini.find("Name=" + prm), std::string::npos) << ini;
        EXPECT_NE(ini.find("Name=" + load), std::string::npos) << ini;
    }
}

} // namespace
