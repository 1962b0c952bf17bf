// The torv-sim program: options, the ready line, the pid file, violations on
// standard error and the exit status.
#include "host_line.h"
#include "tests/support/prm_builder.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// environ is handed to posix_spawn so that torv-sim runs with the test's own environment.
extern char** environ;

namespace torv::simtest {
namespace {

// The program under test, at sim/torv-sim below TORV_BINARY_DIR.
const std::string kProgram = std::string(TORV_BINARY_DIR) + "/sim/torv-sim";

// A running torv-sim with its standard output and error on pipes.
class Program {
public:
    explicit Program(std::vector<std::string> args)
    {
        int out[2], err[2];
        // With O_CLOEXEC, the child keeps only the dup2 copies on descriptors 1 and 2. The read
        // ends and the original write ends close at exec, so a stray write end in the child cannot
        // keep drain() from reaching end of file.
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        // argv[0] is the program path, put before the caller's options.
        args.insert(args.begin(), kProgram);
        std::vector<char*> argv;
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        // When the spawn fails, pid_ stays -1. Tests stop on ASSERT_GT(pid, 0), and the destructor
        // then skips kill and waitpid.
        if (posix_spawn(&pid_, kProgram.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        // The parent closes its write ends so that reads see end of file once the child has exited
        // and its copies are closed.
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    ~Program()
    {
        // A child still running here, for example after a failed assertion skipped finish(), is
        // killed and reaped so that no process or zombie outlives the test.
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(out_);
        close(err_);
    }
    [[nodiscard]] pid_t pid() const { return pid_; }

    // The first line of standard output, waiting up to 10 s.
    std::string readyLine()
    {
        std::string line;
        // Reads chunks of up to 256 bytes until a newline has arrived. Bytes after the first
        // newline that came in the same chunk are not kept.
        while (line.find('\n') == std::string::npos) {
            pollfd pfd{out_, POLLIN, 0};
            // Ten seconds of silence or a poll error ends the wait, as does end of file below, and
            // whatever was read is returned.
            if (poll(&pfd, 1, 10000) <= 0) {
                break;
            }
            char c[256];
            ssize_t n = read(out_, c, sizeof c);
            if (n <= 0) {
                break;
            }
            line.append(c, static_cast<size_t>(n));
        }
        // Without a newline, find gives npos, so substr returns all the text read.
        return line.substr(0, line.find('\n'));
    }
    // Sends `signal` (0: none) and returns the exit status and the whole standard error.
    int finish(int signal, std::string* errText = nullptr, std::string* outText = nullptr)
    {
        if (signal) {
            kill(pid_, signal);
        }
        // Standard error is read to end of file first, then standard output. Both reads block
        // until the child closes its side, normally by exiting.
        std::string err = drain(err_), out = drain(out_);
        int status = 0;
        waitpid(pid_, &status, 0);
        // pid_ is reset so that the destructor does not kill or wait again.
        pid_ = -1;
        if (errText) {
            *errText = err;
        }
        if (outText) {
            *outText = out;
        }
        // The status is given as a shell reports it: a normal exit gives its code, and death by a
        // signal gives 128 plus the signal number, e.g. SIGKILL (9) gives 137.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    // Blocking reads of up to 1 KiB until end of file or an error.
    static std::string drain(int fd)
    {
        std::string text;
        char c[1024];
        ssize_t n;
        while ((n = read(fd, c, sizeof c)) > 0) {
            text.append(c, static_cast<size_t>(n));
        }
        return text;
    }
    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
};

class ProgramTest : public ::testing::Test {
protected:
    // Writes the PRM text for spec into the temporary directory and returns its path. The default
    // is the speed-switch device.
    std::string prm(const torv::test::PrmSpec& spec = torv::test::speedSwitchDevice())
    {
        return dir.write("device.prm", torv::test::prmText(spec));
    }
    [[nodiscard]] std::string portDir() const { return (dir.path() / "ports").string(); }
    torv::test::TempDir dir;
};

TEST_F(ProgramTest, ServesUntilSignalledAndSavesTheFlash)
{
    std::string pidFile = dir.file("sim.pid");
    std::string saveFile = dir.file("flash.bin");
    Program sim(
        {"--prm", prm(), "--port-dir", portDir(), "--com", "7", "--pidfile", pidFile, "--save", saveFile});
    ASSERT_GT(sim.pid(), 0);
    std::string line = sim.readyLine();
    // rfind(prefix, 0) == 0 holds only when the line starts with the prefix.
    EXPECT_EQ(line.rfind("torv-sim: COM7 -> /dev/pts/", 0), 0u) << line;

    std::ifstream pid(pidFile);
    int written = 0;
    pid >> written;
    EXPECT_EQ(written, sim.pid());

    {
        HostLine host(portDir() + "/COM7");
        ASSERT_TRUE(host.isOpen());
        // The two single zero bytes are the reset pulses, sent before the reset command frame
        // 0x00. The next test shows that leaving them out counts as a violation.
        host.send({0x00});
        host.send({0x00});
        host.send(commandFrame(0x00));
        EXPECT_EQ(host.read(5), status1(0x06));
    }
    std::string err;
    EXPECT_EQ(sim.finish(SIGTERM, &err), 0) << err;
    EXPECT_NE(err.find("stopped: 1 commands, 0 violations"), std::string::npos) << err;
    std::ifstream saved(saveFile, std::ios::binary | std::ios::ate);
    EXPECT_EQ(static_cast<long>(saved.tellg()), 0x8000); // the PRM's device ends at 0x7FFF
    // After SIGTERM, torv-sim has removed its pid file and its COM7 entry in the port directory.
    EXPECT_FALSE(std::filesystem::exists(pidFile));
    EXPECT_FALSE(std::filesystem::exists(portDir() + "/COM7"));
}

TEST_F(ProgramTest, ViolationsGoToStandardErrorAndSetExitStatus3)
{
    Program sim({"--prm", prm(), "--port-dir", portDir()});
    ASSERT_NE(sim.readyLine().find("COM1"), std::string::npos);
    {
        HostLine host(portDir() + "/COM1");
        host.send(commandFrame(0x00)); // no reset pulses
        EXPECT_EQ(host.read(5), status1(0x06));
    }
    std::string err;
    // The same reset without pulses is still answered 0x06, but the violation turns the exit
    // status after SIGINT into 3, unlike 0 in the clean run.
    EXPECT_EQ(sim.finish(SIGINT, &err), 3);
    EXPECT_NE(err.find("torv-sim: violation: reset command without the two reset pulses"), std::string::npos)
        << err;
}

TEST_F(ProgramTest, OptionsShapeTheDevice)
{
    // High speed from the signature, another firmware, a fault from the command line.
    Program sim({"--prm", prm(torv::test::highSpeedDevice()), "--port-dir", portDir(), "--firmware", "0207",
                 "--fault", "negative:cmd=C5,count=1,status=07", "--quiet"});
    ASSERT_NE(sim.readyLine().find("COM1"), std::string::npos);
    {
        HostLine host(portDir() + "/COM1");
        // The high-speed device is spoken to at 115200 baud.
        host.setSpeed(115200);
        host.send({0x00});
        host.send({0x00});
        host.send(commandFrame(0x00));
        EXPECT_EQ(host.read(5), status1(0x06));
        host.send(commandFrame(0x90, {0x01, 0x00, 0x00, 0x05}));
        EXPECT_EQ(host.read(5), status1(0x06));
        // With count=1, only the first C5 command gets the faulty status 07. The second gets the
        // normal 06 and then a data frame.
        host.send(commandFrame(0xC5));
        EXPECT_EQ(host.read(5), status1(0x07));
        host.send(commandFrame(0xC5));
        EXPECT_EQ(host.read(5), status1(0x06));
        EXPECT_EQ(host.read(10), dataFrame(std::vector<uint8_t>{0, 1, 0, 2, 0, 7}, true));
    }
    std::string err;
    EXPECT_EQ(sim.finish(SIGTERM, &err), 0) << err;
    EXPECT_EQ(err, ""); // --quiet: no summary
}

TEST_F(ProgramTest, HelpAndBadUsage)
{
    {
        Program help({"--help"});
        std::string out;
        // Signal 0 sends nothing: --help ends by itself with status 0 and writes its text to
        // standard output.
        EXPECT_EQ(help.finish(0, nullptr, &out), 0);
        for (const char* section : {"SYNOPSIS", "OPTIONS", "FAULTS", "EXIT STATUS", "--fault SPEC"}) {
            EXPECT_NE(out.find(section), std::string::npos) << section;
        }
    }
    struct Case {
        std::vector<std::string> args;
        const char* text;
    };
    // x.prm is never created. These cases expect the option error in the message, not a failure to
    // read the file.
    const Case cases[] = {
        {{"--port-dir", "/tmp"}, "--prm FILE is required"},
        {{"--prm", "/nonexistent.prm", "--port-dir", "/tmp"}, "cannot read the PRM file"},
        {{"--prm", "x.prm", "--fault", "slow"}, "unknown fault kind slow"},
        {{"--prm", "x.prm", "--signature", "10", "7F"}, "--signature wants 3 or 4 hex bytes"},
        {{"--prm", "x.prm", "--security-byte", "1FF"}, "--security-byte wants a hex byte"},
        {{"--prm", "x.prm", "--bogus"}, "bogus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Program bad(c.args);
        std::string err;
        // Every bad usage ends with exit status 2 and names the problem on standard error.
        EXPECT_EQ(bad.finish(0, &err), 2);
        EXPECT_NE(err.find(c.text), std::string::npos) << err;
    }
}

} // namespace
} // namespace torv::simtest
