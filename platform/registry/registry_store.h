// The registry store: both hives (HKLM, HKCU) in one SQLite database, keys
// with subkeys and string values. Key and value names compare without regard
// to (ASCII) case and keep the case they were created with. Every change is
// one transaction; the database runs in WAL mode with a busy time-out, so
// several processes may use it at once.
//
// Key paths are relative to a hive, with "\" between the key names
// ("Software\ZEV Tools\ZEVDEV"); a leading or trailing "\" is ignored, an empty name
// between two "\" is refused. A value name may be empty: the key's default
// value.
//
// A RegistryStore owns its database connection. Use one object from one
// thread at a time; open one per thread to work from several threads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace torv::platform {

enum class Hive { localMachine, currentUser };

enum class RegistryStatus {
    ok,
    notFound,   // the key or value does not exist
    cannotOpen, // the database is missing or cannot be read
    notOurs,    // the file is not a registry database (or is damaged); it is never written
    badName,    // an empty key name in a path, or a change to a hive's root
    failed      // a database error during the operation (busy beyond the time-out, disk full, ...)
};

struct RegistryValue {
    std::string name;
    std::string data;
};

class RegistryStore {
public:
    enum class Access { read, write };

    struct Opened;
    // Opens the database at `path`. Read access never creates anything: a
    // missing database gives cannotOpen. Write access creates the database
    // (and its folder) when missing. A file that is not ours gives notOurs.
    [[nodiscard]] static Opened open(const std::filesystem::path& path, Access access);

    // Only open() makes a store.
    class Token {
        friend class RegistryStore;
        Token() = default;
    };
    RegistryStore(Token, sqlite3* db, bool writable);
    RegistryStore(RegistryStore&&) noexcept;
    RegistryStore& operator=(RegistryStore&&) noexcept;
    ~RegistryStore();

    [[nodiscard]] RegistryStatus keyExists(Hive hive, std::string_view key);
    // The key's path as stored (each name in the case it was created with).
    [[nodiscard]] RegistryStatus keySpelling(Hive hive, std::string_view key, std::string& spelled);
    [[nodiscard]] RegistryStatus createKey(Hive hive, std::string_view key);
    [[nodiscard]] RegistryStatus readValue(Hive hive, std::string_view key, std::string_view name,
                                           std::string& data);
    // Creates the key and its parents when missing; an existing value keeps
    // its name's case and its place in the value order.
    [[nodiscard]] RegistryStatus writeValue(Hive hive, std::string_view key, std::string_view name,
                                            std::string_view data);
    [[nodiscard]] RegistryStatus deleteValue(Hive hive, std::string_view key, std::string_view name);
    // Deletes the key with all its subkeys and values.
    [[nodiscard]] RegistryStatus deleteKey(Hive hive, std::string_view key);
    // Subkey names, sorted without regard to case.
    [[nodiscard]] RegistryStatus subkeys(Hive hive, std::string_view key, std::vector<std::string>& names);
    // Values in the order they were created.
    [[nodiscard]] RegistryStatus values(Hive hive, std::string_view key, std::vector<RegistryValue>& found);

    // The text of the last database error, for messages.
    [[nodiscard]] const std::string& lastError() const { return lastError_; }

private:
    struct Closer {
        void operator()(sqlite3* db) const;
    };

    [[nodiscard]] RegistryStatus findKey(Hive hive, std::string_view key, std::int64_t& id,
                                         std::string* spelled);
    [[nodiscard]] RegistryStatus makeKey(Hive hive, std::string_view key, std::int64_t& id);
    [[nodiscard]] RegistryStatus fail();

    std::unique_ptr<sqlite3, Closer> db_;
    bool writable_ = false;
    std::string lastError_;
};

struct RegistryStore::Opened {
    RegistryStatus status = RegistryStatus::cannotOpen;
    std::string message; // why it could not be opened, for the user
    std::unique_ptr<RegistryStore> store;
};

// "HKEY_LOCAL_MACHINE" or "HKEY_CURRENT_USER".
[[nodiscard]] std::string_view hiveName(Hive hive);

} // namespace torv::platform
