/*
 * These tests cover process helpers: splitting a command line by Windows quoting rules, running a
 * program and reporting its exit status, and passing arguments and a working folder to a child.
 * They also run document-opener and restart commands named by environment variables, and test a
 * per-name single-instance lock kept as a file in a folder. Results are observed through files the
 * children write in a temporary folder, and through fork and a pipe.
 */
#include "platform/files/atomic_file.h"
#include "platform/process/command_line.h"
#include "platform/process/process.h"
#include "platform/process/single_instance.h"
#include "tests/platform/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace torv::platform;
using torv::test::ScopedEnv;
using torv::test::TempDir;
using Args = std::vector<std::string>;

TEST(CommandLine, SplitsByTheWindowsRules)
{
    struct Case {
        const char* line;
        Args expected;
    };
    const std::vector<Case> cases = {
        {"", {}},
        {"   \t ", {}},
        {"SETUP.EXE", {"SETUP.EXE"}},
        {"  a.exe   b\tc  ", {"a.exe", "b", "c"}},
        {R"("C:\Program Files\ZEV\zarlin.exe" /X "D:\DEV\KT7F.INI")",
         {R"(C:\Program Files\ZEV\zarlin.exe)", "/X", R"(D:\DEV\KT7F.INI)"}},
        {R"("C:\dir\" next)", {R"(C:\dir\)", "next"}},             // the program keeps its backslashes
        {R"(p a"b c"d)", {"p", "ab cd"}},                          // quotes group inside an argument
        {R"(p \"x\")", {"p", R"("x")"}},                           // \" is a quote
        {R"(p a\\"b c")", {"p", R"(a\b c)"}},                      // 2n backslashes and a grouping quote
        {R"(p a\\\"b)", {"p", R"(a\"b)"}},                         // 2n+1 backslashes and a literal quote
        {R"(p a\\b c\)", {"p", R"(a\\b)", R"(c\)"}},               // other backslashes stay
        {R"(p "a ""quoted"" word")", {"p", R"(a "quoted" word)"}}, // "" inside quotes
        {R"(p "" x)", {"p", "", "x"}},                             // an empty argument
        {R"(p "unclosed arg)", {"p", "unclosed arg"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(splitCommandLine(c.line), c.expected) << c.line;
    }
}

TEST(Programs, ExitCodesSignalsAndStartFailures)
{
    struct Case {
        const char* line;
        bool started;
        int exitCode;
    };
    const std::vector<Case> cases = {
        {"/bin/sh -c \"exit 0\"", true, 0},
        {"/bin/sh -c \"exit 3\"", true, 3},
        {"sh -c \"exit 255\"", true, 255}, // found in PATH
        {"/bin/sh -c \"kill -KILL $$\"", true, 128 + SIGKILL},
        {"/nonexistent/SETUP.EXE", false, -1},
        {"", false, -1},
    };
    for (const Case& c : cases) {
        ProgramRun run = runCommandLine(c.line);
        EXPECT_EQ(run.started, c.started) << c.line;
        EXPECT_EQ(run.exitCode, c.exitCode) << c.line;
        EXPECT_EQ(run.error.empty(), c.started) << c.line;
    }
}

TEST(Programs, ArgumentsAndWorkingFolderReachTheChild)
{
    TempDir dir;
    std::string out = dir.file("out");
    ChildProcess child = ChildProcess::start(
        {"/bin/sh", "-c", "pwd > \"$0\"; printf '%s|' \"$@\" >> \"$0\"", out, "a b", "\"q\""}, dir.path());
    ASSERT_TRUE(child.started()) << child.error();
    EXPECT_EQ(child.wait(), 0);
    // Once the first wait has returned the status, a second wait gives -1.
    EXPECT_EQ(child.wait(), -1);
    EXPECT_EQ(readWholeFile(out, 4096).bytes, dir.path().string() + "\na b|\"q\"|");
}

TEST(Programs, DocumentOpenerAndRestartCommandRunTheConfiguredCommands)
{
    TempDir dir;
    std::string record = dir.file("record");
    // The script appends all its arguments, joined by spaces, as one line to record. owner_all
    // makes it executable.
    std::string recorder = dir.write("recorder", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"" + record + "\"\n");
    std::filesystem::permissions(recorder, std::filesystem::perms::owner_all);
    {
        ScopedEnv open("ZEV_OPEN_COMMAND", recorder);
        // The document path reaches the opener as one argument, with its space intact.
        ProgramRun run = openDocument("/medium/DOC/readme first.pdf");
        EXPECT_TRUE(run.started) << run.error;
        EXPECT_EQ(run.exitCode, 0);
    }
    {
        // The restart variable holds a whole command line: the quoted recorder path plus the words
        // reboot and now.
        ScopedEnv reboot("ZEV_REBOOT_COMMAND", "'" + recorder + "' reboot now");
        ProgramRun run = requestRestart();
        EXPECT_EQ(run.exitCode, 0);
        ScopedEnv failing("ZEV_REBOOT_COMMAND", "exit 1");
        // The restart command's own exit status is passed back: "exit 1" gives 1.
        EXPECT_EQ(requestRestart().exitCode, 1);
    }
    EXPECT_EQ(readWholeFile(record, 4096).bytes, "/medium/DOC/readme first.pdf\nreboot now\n");
    // An opener that does not exist is reported as not started.
    ScopedEnv missing("ZEV_OPEN_COMMAND", dir.file("no-such-opener"));
    EXPECT_FALSE(openDocument("x.pdf").started);
}

TEST(SingleInstance, OneHolderPerNameAndTheKernelReleasesADeadOne)
{
    TempDir dir;
    {
        SingleInstance first("zarlin", dir.path());
        // second is refused because first holds the same name. A different name is held
        // independently.
        SingleInstance second("zarlin", dir.path());
        SingleInstance other("install", dir.path());
        EXPECT_TRUE(first.held());
        EXPECT_FALSE(second.held());
        EXPECT_TRUE(other.held());
    }
    int ready[2];
    // The pipe makes the parent wait until the child has taken the lock. pause keeps the child
    // holding it until SIGKILL ends it without running destructors.
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SingleInstance held("zarlin", dir.path());
        char byte = held.held() ? 'y' : 'n';
        (void)!write(ready[1], &byte, 1);
        pause();
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    EXPECT_EQ(byte, 'y');
    EXPECT_FALSE(SingleInstance("zarlin", dir.path()).held());
    kill(child, SIGKILL);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    close(ready[0]);
    close(ready[1]);
    // After the holder dies, the name can be taken again.
    EXPECT_TRUE(SingleInstance("zarlin", dir.path()).held());
    // A slash in the name becomes an underscore in the lock file name, so "a/b" gives a_b.lock.
    EXPECT_TRUE(SingleInstance("a/b", dir.path()).held());
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "a_b.lock"));
}

} // namespace
