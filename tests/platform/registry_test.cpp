/*
 * Exercises RegistryStore, a store of string values addressed by hive, key path and value name and
 * kept in an SQLite file. The helpers openStore and valueNames wrap open and values with
 * expectations so each test can stay short. The single-process tests cover case-insensitive
 * matching that keeps the first spelling, enumeration order, deletes, bad names, and refusal of
 * files that are not registry databases. The crash and concurrency tests fork children that run
 * addForever against the same file while the parent reads, kills or waits, and then checks what
 * the database holds.
 */
#include "platform/files/atomic_file.h"
#include "platform/registry/registry_store.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace torv::platform;
using torv::test::TempDir;
using Access = RegistryStore::Access;

// The store is returned even when the status is not ok, so callers must still ASSERT_NE on
// nullptr; the EXPECT_EQ only reports the message.
std::unique_ptr<RegistryStore> openStore(const std::string& path, Access access)
{
    RegistryStore::Opened opened = RegistryStore::open(path, access);
    EXPECT_EQ(opened.status, RegistryStatus::ok) << opened.message;
    return std::move(opened.store);
}

// Flattening each value to "name=data" lets one EXPECT_EQ compare names, data and order together;
// an empty name shows as "=data".
std::vector<std::string> valueNames(RegistryStore& store, Hive hive, const std::string& key)
{
    std::vector<RegistryValue> found;
    EXPECT_EQ(store.values(hive, key, found), RegistryStatus::ok);
    std::vector<std::string> names;
    for (const RegistryValue& value : found) {
        names.push_back(value.name + "=" + value.data);
    }
    return names;
}

TEST(RegistryStore, MissingDatabaseCannotBeOpenedForReading)
{
    TempDir dir;
    // A read-only open of a missing path must fail without creating the file, which the exists
    // check confirms.
    RegistryStore::Opened opened = RegistryStore::open(dir.file("none.db"), Access::read);
    EXPECT_EQ(opened.status, RegistryStatus::cannotOpen);
    EXPECT_EQ(opened.store, nullptr);
    EXPECT_FALSE(std::filesystem::exists(dir.file("none.db")));
}

TEST(RegistryStore, NamesAreCaseInsensitiveAndKeepTheirCase)
{
    TempDir dir;
    std::string path = dir.file("zev/registry.db");
    auto store = openStore(path, Access::write);
    ASSERT_NE(store, nullptr);
    ASSERT_EQ(store->writeValue(Hive::localMachine, "Software\\ZEV Tools", "RootDir", "C:\\ZEV"),
              RegistryStatus::ok);
    // Different case and a trailing backslash still hit the same key and value: the data becomes
    // D:\ZEV, but the name keeps the spelling RootDir from the first write.
    ASSERT_EQ(store->writeValue(Hive::localMachine, "SOFTWARE\\zev tools\\", "ROOTDIR", "D:\\ZEV"),
              RegistryStatus::ok);

    auto reader = openStore(path, Access::read);
    ASSERT_NE(reader, nullptr);
    std::string data;
    // A leading backslash is ignored in the same way.
    EXPECT_EQ(reader->readValue(Hive::localMachine, "\\software\\Zev Tools", "rootdir", data),
              RegistryStatus::ok);
    EXPECT_EQ(data, "D:\\ZEV");
    EXPECT_EQ(valueNames(*reader, Hive::localMachine, "Software\\ZEV Tools"),
              std::vector<std::string>{"RootDir=D:\\ZEV"});
    std::string spelled;
    // keySpelling reports the key path as first written, whatever case the query uses.
    EXPECT_EQ(reader->keySpelling(Hive::localMachine, "SOFTWARE\\ZEV TOOLS", spelled), RegistryStatus::ok);
    EXPECT_EQ(spelled, "Software\\ZEV Tools");
    // Each hive is separate: the same path under currentUser does not exist.
    EXPECT_EQ(reader->readValue(Hive::currentUser, "Software\\ZEV Tools", "RootDir", data),
              RegistryStatus::notFound);
    EXPECT_EQ(reader->readValue(Hive::localMachine, "Software\\ZEV Tools", "Other", data),
              RegistryStatus::notFound);
    // A store opened with Access::read refuses writes with cannotOpen, not badName.
    EXPECT_EQ(reader->writeValue(Hive::localMachine, "Software", "X", "1"), RegistryStatus::cannotOpen);
}

TEST(RegistryStore, EnumerationOrderIsStable)
{
    TempDir dir;
    auto store = openStore(dir.file("r.db"), Access::write);
    ASSERT_NE(store, nullptr);
    for (const char* name : {"COM3", "com1", "Com2"}) {
        ASSERT_EQ(store->writeValue(Hive::currentUser, "Ports", name, name), RegistryStatus::ok);
    }
    for (const char* name : {"beta", "Alpha", "GAMMA"}) {
        ASSERT_EQ(store->createKey(Hive::currentUser, std::string("Ports\\") + name), RegistryStatus::ok);
    }
    ASSERT_EQ(store->writeValue(Hive::currentUser, "Ports", "COM1", "changed"), RegistryStatus::ok);
    ASSERT_EQ(store->writeValue(Hive::currentUser, "Ports", "", "default"), RegistryStatus::ok);
    // Values come back in insertion order: rewriting COM1 keeps com1's place and spelling, and the
    // empty-named default value, written last, comes last.
    EXPECT_EQ(valueNames(*store, Hive::currentUser, "Ports"),
              (std::vector<std::string>{"COM3=COM3", "com1=changed", "Com2=Com2", "=default"}));
    std::vector<std::string> names;
    EXPECT_EQ(store->subkeys(Hive::currentUser, "Ports", names), RegistryStatus::ok);
    // Subkeys come back sorted without regard to case (Alpha, beta, GAMMA), not in the creation
    // order beta, Alpha, GAMMA.
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta", "GAMMA"}));
    // The same vector is reused, so subkeys must replace its contents; the empty path lists the
    // hive's top-level keys.
    EXPECT_EQ(store->subkeys(Hive::currentUser, "", names), RegistryStatus::ok);
    EXPECT_EQ(names, std::vector<std::string>{"Ports"});
}

TEST(RegistryStore, DeletesAndBadNames)
{
    TempDir dir;
    auto store = openStore(dir.file("r.db"), Access::write);
    ASSERT_NE(store, nullptr);
    ASSERT_EQ(store->writeValue(Hive::localMachine, "A\\B\\C", "v", "1"), RegistryStatus::ok);
    ASSERT_EQ(store->writeValue(Hive::localMachine, "A\\B", "w", "2"), RegistryStatus::ok);
    ASSERT_EQ(store->writeValue(Hive::localMachine, "A\\Sibling", "x", "3"), RegistryStatus::ok);

    // Value names match case-insensitively on delete; deleting the same value again reports
    // notFound.
    EXPECT_EQ(store->deleteValue(Hive::localMachine, "a\\b", "W"), RegistryStatus::ok);
    EXPECT_EQ(store->deleteValue(Hive::localMachine, "a\\b", "W"), RegistryStatus::notFound);
    // Deleting A\B also removes its subkey C but leaves the sibling A\Sibling.
    EXPECT_EQ(store->deleteKey(Hive::localMachine, "a\\b"), RegistryStatus::ok);
    EXPECT_EQ(store->keyExists(Hive::localMachine, "A\\B\\C"), RegistryStatus::notFound);
    EXPECT_EQ(store->keyExists(Hive::localMachine, "A\\B"), RegistryStatus::notFound);
    EXPECT_EQ(store->keyExists(Hive::localMachine, "A\\Sibling"), RegistryStatus::ok);
    EXPECT_EQ(store->deleteKey(Hive::localMachine, "A\\B"), RegistryStatus::notFound);

    // The key made again starts empty: no value of the deleted one survives.
    ASSERT_EQ(store->createKey(Hive::localMachine, "A\\B\\C"), RegistryStatus::ok);
    EXPECT_TRUE(valueNames(*store, Hive::localMachine, "A\\B\\C").empty());

    // A doubled backslash makes an empty path component, which is badName; "\\\\" is two
    // backslashes and so has only empty components.
    for (const char* bad : {"A\\\\B", "\\\\"}) {
        EXPECT_EQ(store->writeValue(Hive::localMachine, bad, "v", "1"), RegistryStatus::badName) << bad;
    }
    // The empty path is the hive itself: it always exists but cannot be deleted.
    EXPECT_EQ(store->deleteKey(Hive::localMachine, ""), RegistryStatus::badName);
    EXPECT_EQ(store->keyExists(Hive::localMachine, ""), RegistryStatus::ok);
}

TEST(RegistryStore, ForeignOrDamagedFilesAreRefusedAndLeftUntouched)
{
    TempDir dir;
    std::string text =
        dir.write("text.db", "this is not a database at all, just some text that is long enough");
    std::string foreign = dir.file("foreign.db");
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(foreign.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES(1);", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    for (const std::string& path : {text, foreign}) {
        // The bytes are saved first so the check after both open attempts shows that neither a
        // read nor a write open changed the file.
        std::string before = readWholeFile(path, 1 << 20).bytes;
        for (Access access : {Access::read, Access::write}) {
            RegistryStore::Opened opened = RegistryStore::open(path, access);
            EXPECT_EQ(opened.status, RegistryStatus::notOurs) << path;
            EXPECT_EQ(opened.store, nullptr);
            EXPECT_NE(opened.message.find("left untouched"), std::string::npos) << opened.message;
        }
        EXPECT_EQ(readWholeFile(path, 1 << 20).bytes, before) << path;
    }
}

// Each loop adds V<i> = i in one transaction; whatever moment the kill comes,
// the values read back as V1..Vn with their data.
[[noreturn]] void addForever(const std::string& path, const std::string& prefix, int count)
{
    RegistryStore::Opened opened = RegistryStore::open(path, Access::write);
    if (opened.status != RegistryStatus::ok) {
        std::fprintf(stderr, "open: %s\n", opened.message.c_str());
        _exit(2);
    }
    for (int i = 1; count == 0 || i <= count; ++i) {
        std::string n = std::to_string(i);
        if (opened.store->writeValue(Hive::localMachine, "Load", prefix + n, n) != RegistryStatus::ok) {
            std::fprintf(stderr, "write: %s\n", opened.store->lastError().c_str());
            _exit(3);
        }
    }
    // The store is closed explicitly because _exit runs no destructors; _exit also keeps the child
    // from running the test framework's exit handlers inherited through fork.
    opened.store.reset();
    _exit(0);
}

TEST(RegistryCrash, KilledWriterLeavesAWholeDatabase)
{
    TempDir dir;
    std::string path = dir.file("crash.db");
    ASSERT_NE(openStore(path, Access::write), nullptr);
    // before holds the value count left by earlier rounds, so each round waits for 30 values of
    // its own.
    std::size_t before = 0;
    for (int round = 0; round < 3; ++round) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            addForever(path, "R" + std::to_string(round) + "_", 0);
        }
        auto reader = openStore(path, Access::read);
        ASSERT_NE(reader, nullptr);
        std::vector<RegistryValue> found;
        // Polls until the writer has added 30 values; waitpid with WNOHANG returns 0 while the
        // child still runs, so a writer that exits early fails the test instead of looping
        // forever. notFound is accepted because the Load key may not exist yet in the first round.
        while (found.size() < before + 30) {
            ASSERT_EQ(waitpid(child, nullptr, WNOHANG), 0) << "the writer stopped";
            RegistryStatus status = reader->values(Hive::localMachine, "Load", found);
            ASSERT_TRUE(status == RegistryStatus::ok || status == RegistryStatus::notFound);
        }
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));

        // A write open after the SIGKILL must succeed on whatever the killed writer left behind.
        auto after = openStore(path, Access::write);
        ASSERT_NE(after, nullptr);
        ASSERT_EQ(after->values(Hive::localMachine, "Load", found), RegistryStatus::ok);
        std::size_t own = 0;
        // Counting this round's values in order, the k-th must have data k and name R<round>_k; a
        // lost, partial or reordered write breaks the sequence.
        for (const RegistryValue& value : found) {
            if (value.name.starts_with("R" + std::to_string(round) + "_")) {
                ++own;
                EXPECT_EQ(value.name, "R" + std::to_string(round) + "_" + value.data);
                EXPECT_EQ(value.data, std::to_string(own));
            }
        }
        EXPECT_GE(own, 30U);
        before = found.size();
    }
}

// Both children create and write the same file concurrently; prefixes A and B keep the 1000 names
// distinct, so any lost write shows as fewer than 1000.
TEST(RegistryConcurrency, TwoProcessesAdding500ValuesEachEndWith1000)
{
    TempDir dir;
    std::string path = dir.file("shared.db");
    std::vector<pid_t> children;
    for (const char* prefix : {"A", "B"}) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            addForever(path, prefix, 500);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    auto store = openStore(path, Access::read);
    ASSERT_NE(store, nullptr);
    std::vector<RegistryValue> found;
    ASSERT_EQ(store->values(Hive::localMachine, "Load", found), RegistryStatus::ok);
    EXPECT_EQ(found.size(), 1000U);
}

} // namespace
