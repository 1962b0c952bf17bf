/*
 * Runs the built zevreg tool as a child process against a database in a temporary directory and
 * checks its standard output, standard error and exit status. The zevreg helper spawns it with
 * posix_spawn, with standard input from /dev/null, output and errors sent to files that are read
 * back afterwards, and an environment of only ZEV_REGISTRY and PATH. One test walks through add,
 * query and delete, including the refusal to overwrite without /f; the other runs a table of bad
 * invocations that must all fail the same way.
 */
#include "platform/files/atomic_file.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using torv::test::TempDir;

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs zevreg with the registry at `database`, standard input from /dev/null.
ToolRun zevreg(const std::string& database, std::vector<std::string> args)
{
    // The output files get their own temporary directory and are read back before the function
    // returns.
    TempDir capture;
    std::string outPath = capture.file("out");
    std::string errPath = capture.file("err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With standard input from /dev/null there is no terminal, so a command that would ask for
    // confirmation cannot get one.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string program = std::string(TORV_BINARY_DIR) + "/platform/zevreg";
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    // argv points into the strings of args, so args must stay alive until posix_spawn returns; the
    // program path is inserted first as argv[0].
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    // Only these two variables are passed, so the test's own environment cannot change the tool's
    // behaviour.
    std::vector<std::string> env = {"ZEV_REGISTRY=" + database, "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (std::string& entry : env) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    pid_t pid = 0;
    ToolRun run;
    // If the spawn fails, status stays -1 and the output files may not exist.
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        // A child ended by a signal is also reported as -1.
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = torv::platform::readWholeFile(outPath, 1 << 20).bytes;
    run.err = torv::platform::readWholeFile(errPath, 1 << 20).bytes;
    return run;
}

TEST(Zevreg, AddQueryAndDelete)
{
    TempDir dir;
    std::string db = dir.file("registry.db");
    const std::string done = "The operation completed successfully.\n";
    EXPECT_EQ(zevreg(db, {"add", "HKLM\\Software\\ZEV Tools", "/v", "RootDir", "/d", "C:\\ZEV", "/f"}).out,
              done);
    // The verb, hive abbreviation and switches are accepted in any case, and the missing
    // intermediate key ZEVDEV is created.
    EXPECT_EQ(zevreg(db, {"ADD", "hklm\\software\\zev tools\\ZEVDEV\\KT7F.DEV", "/V", "Dir", "/t", "REG_SZ",
                          "/d", "C:\\ZEV\\DEV"})
                  .status,
              0);
    // /ve sets the key's default, unnamed value.
    EXPECT_EQ(zevreg(db, {"add", "HKLM\\Software\\ZEV Tools", "/ve", "/d", "default"}).status, 0);
    EXPECT_EQ(zevreg(db, {"add", "HKLM\\Software\\ZEV Tools\\Empty"}).status, 0);

    ToolRun query = zevreg(db, {"query", "HKEY_LOCAL_MACHINE\\SOFTWARE\\ZEV TOOLS"});
    EXPECT_EQ(query.status, 0) << query.err;
    // Values are indented four spaces with four-space gaps and the default shown as (Default)
    // after the named value; direct subkeys follow as full paths in stored spelling and sorted
    // order, and the deeper KT7F.DEV is not listed.
    EXPECT_EQ(query.out, "HKEY_LOCAL_MACHINE\\Software\\ZEV Tools\n"
                         "    RootDir    REG_SZ    C:\\ZEV\n"
                         "    (Default)    REG_SZ    default\n"
                         "HKEY_LOCAL_MACHINE\\Software\\ZEV Tools\\Empty\n"
                         "HKEY_LOCAL_MACHINE\\Software\\ZEV Tools\\ZEVDEV\n");
    EXPECT_EQ(zevreg(db, {"query", "HKLM\\Software\\ZEV Tools", "/v", "ROOTDIR"}).out,
              "HKEY_LOCAL_MACHINE\\Software\\ZEV Tools\n    RootDir    REG_SZ    C:\\ZEV\n");

    // Without /f and without a terminal, nothing is overwritten or deleted.
    ToolRun refused = zevreg(db, {"add", "HKLM\\Software\\ZEV Tools", "/v", "RootDir", "/d", "D:\\"});
    // Exit status 1 and an "ERROR: " line mark the refusal; the query below shows the old data
    // kept.
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.err.starts_with("ERROR: ")) << refused.err;
    EXPECT_EQ(zevreg(db, {"delete", "HKLM\\Software\\ZEV Tools", "/v", "RootDir"}).status, 1);
    EXPECT_EQ(zevreg(db, {"query", "HKLM\\Software\\ZEV Tools", "/v", "RootDir"}).out,
              "HKEY_LOCAL_MACHINE\\Software\\ZEV Tools\n    RootDir    REG_SZ    C:\\ZEV\n");

    EXPECT_EQ(zevreg(db, {"delete", "HKLM\\Software\\ZEV Tools", "/v", "RootDir", "/f"}).out, done);
    // Deleting the key removes its subkeys too, so the query for ZEVDEV then fails.
    EXPECT_EQ(zevreg(db, {"delete", "HKLM\\Software\\ZEV Tools", "/f"}).status, 0);
    ToolRun gone = zevreg(db, {"query", "HKLM\\Software\\ZEV Tools\\ZEVDEV"});
    EXPECT_EQ(gone.status, 1);
    EXPECT_EQ(gone.err, "ERROR: The system was unable to find the specified registry key or value.\n");
    // The parent Software key survives the delete and now has no subkeys.
    EXPECT_EQ(zevreg(db, {"query", "HKLM\\Software"}).out, "HKEY_LOCAL_MACHINE\\Software\n");
}

TEST(Zevreg, ErrorsExitWithOneAndAnErrorLine)
{
    TempDir dir;
    std::string db = dir.file("registry.db");
    std::string foreign = dir.write("foreign.db", "not a database, only text; it must stay as it is\n");
    struct Case {
        std::string database;
        std::vector<std::string> args;
    };
    // Every case must exit with 1, write an "ERROR: " line, and print nothing on standard output.
    const std::vector<Case> cases = {
        {db, {"query", "HKLM\\Software"}},                      // no database yet
        {db, {"query"}},                                        // no key
        {db, {"list", "HKLM\\Software"}},                       // unknown verb
        {db, {"query", "HKCR\\Software"}},                      // unknown hive
        {db, {"add", "HKLM\\A", "/t", "REG_DWORD", "/d", "1"}}, // another type
        {db, {"add", "HKLM\\A", "/v"}},                         // a switch without its value
        {db, {"add", "HKLM\\A\\\\B", "/v", "x", "/f"}},         // an empty key name
        {db, {"add", "HKLM", "/v", "x", "/f"}},                 // a value on the hive itself
        {foreign, {"query", "HKLM\\Software"}},                 // a database that is not ours
        {foreign, {"add", "HKLM\\Software", "/v", "x", "/f"}},
    };
    for (const Case& c : cases) {
        ToolRun run = zevreg(c.database, c.args);
        EXPECT_EQ(run.status, 1) << c.args.front() << " " << (c.args.size() > 1 ? c.args[1] : "");
        EXPECT_TRUE(run.err.starts_with("ERROR: ")) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
    // The text file must be byte-for-byte unchanged after both the query and the forced add.
    EXPECT_EQ(torv::platform::readWholeFile(foreign, 1 << 20).bytes,
              "not a database, only text; it must stay as it is\n");
}

} // namespace
