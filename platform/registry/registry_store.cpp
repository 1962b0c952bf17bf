/*
 * Keeps a two-hive tree of keys and string values in an SQLite database. Keys are reg_key rows
 * linked by parent id under two fixed root rows, and values are reg_value rows tied to a key id.
 * open() checks or sets up the file and returns a store only when the application id and schema
 * version fit. Each public call then resolves a backslash path through findKey (lookup only) or
 * makeKey (creating missing names), one name per query starting at the hive's root row. Each
 * change runs inside a WriteTransaction begun with BEGIN IMMEDIATE, and an early return drops it
 * uncommitted, which rolls it back.
 */
#include "platform/registry/registry_store.h"

#include <sqlite3.h>

#include <optional>
#include <system_error>
#include <utility>

namespace torv::platform {

namespace {

// "ZEVR": marks a database as ours.
constexpr std::int64_t applicationId = 0x5A455652;
// Highest schema version this code understands; open() refuses a larger user_version but accepts a
// smaller one as it stands.
constexpr std::int64_t schemaVersion = 1;
// Milliseconds a connection waits on a lock held by another connection before the call fails with
// busy.
constexpr int busyTimeoutMs = 15000;
// Row ids of the two hive roots; they must match the ids the schema inserts, since rootOf()
// returns them without a lookup.
constexpr std::int64_t localMachineId = 1;
constexpr std::int64_t currentUserId = 2;

const char* const schema = "CREATE TABLE reg_key(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL,"
                           " name TEXT NOT NULL COLLATE NOCASE, UNIQUE(parent, name));"
                           "CREATE TABLE reg_value(id INTEGER PRIMARY KEY, key INTEGER NOT NULL,"
                           " name TEXT NOT NULL COLLATE NOCASE, data TEXT NOT NULL, UNIQUE(key, name));"
                           "INSERT INTO reg_key(id, parent, name) VALUES(1, 0, 'HKEY_LOCAL_MACHINE'),"
                           " (2, 0, 'HKEY_CURRENT_USER');"
                           "PRAGMA application_id = 1514493522;"
                           "PRAGMA user_version = 1;";

// Owns one prepared statement; a statement that fails to prepare leaves stmt_ null, so ready() is
// false and step() returns SQLITE_ERROR.
class Statement {
public:
    Statement(sqlite3* db, const char* sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt_);
            stmt_ = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    [[nodiscard]] bool ready() const { return stmt_ != nullptr; }
    // Needed before reusing a statement, as findKey does for each path name; clearing leaves every
    // parameter NULL until it is bound again.
    void reset()
    {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    Statement& bind(int index, std::int64_t value)
    {
        sqlite3_bind_int64(stmt_, index, value);
        return *this;
    }
    Statement& bind(int index, std::string_view text)
    {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the viewed text need not outlive the
        // bind.
        sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    [[nodiscard]] int step() { return stmt_ == nullptr ? SQLITE_ERROR : sqlite3_step(stmt_); }
    [[nodiscard]] std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
    [[nodiscard]] std::string text(int column) const
    {
        // The text is fetched before its byte count so that the count refers to the converted
        // text; a NULL column gives an empty string.
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        int size = sqlite3_column_bytes(stmt_, column);
        return bytes == nullptr ? std::string() : std::string(bytes, static_cast<std::size_t>(size));
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

bool execute(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// One write transaction, taken at once (so that two writers wait for each
// other through the busy time-out instead of failing on the upgrade), and
// rolled back unless committed.
class WriteTransaction {
public:
    // begun_ records whether BEGIN succeeded; only then does the destructor roll back.
    explicit WriteTransaction(sqlite3* db) : db_(db), begun_(execute(db, "BEGIN IMMEDIATE")) {}
    ~WriteTransaction()
    {
        if (begun_) {
            execute(db_, "ROLLBACK");
        }
    }
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;
    [[nodiscard]] bool begun() const { return begun_; }
    [[nodiscard]] bool commit()
    {
        if (!begun_ || !execute(db_, "COMMIT")) {
            return false;
        }
        // Clearing begun_ keeps the destructor from issuing ROLLBACK after a commit; a failed
        // COMMIT leaves it set, so the transaction is rolled back on scope exit.
        begun_ = false;
        return true;
    }

private:
    sqlite3* db_;
    bool begun_;
};

std::int64_t rootOf(Hive hive)
{
    // Any hive other than localMachine maps to the current-user root.
    return hive == Hive::localMachine ? localMachineId : currentUserId;
}

// The names of a key path, or nothing when a name is empty.
std::optional<std::vector<std::string_view>> splitKey(std::string_view key)
{
    while (!key.empty() && key.front() == '\\') {
        key.remove_prefix(1);
    }
    while (!key.empty() && key.back() == '\\') {
        key.remove_suffix(1);
    }
    std::vector<std::string_view> names;
    while (!key.empty()) {
        std::size_t cut = key.find('\\');
        std::string_view name = key.substr(0, cut);
        if (name.empty()) {
            return std::nullopt;
        }
        names.push_back(name);
        // After the last name, cut is npos, which empties the rest and ends the loop.
        key = cut == std::string_view::npos ? std::string_view() : key.substr(cut + 1);
    }
    return names;
}

// What a database file holds, read in one statement (one snapshot).
struct Identity {
    std::int64_t applicationId = 0;
    std::int64_t version = 0;
    std::int64_t tables = 0;
    // A file with no application id and no tables counts as fresh, so open() may set it up; a file
    // with tables but a zero id is not empty and fails the id check later.
    [[nodiscard]] bool empty() const { return applicationId == 0 && tables == 0; }
};

// Nothing when the statement fails (not a database, damaged, unreadable).
std::optional<Identity> readIdentity(sqlite3* db)
{
    Statement query(db, "SELECT (SELECT application_id FROM pragma_application_id),"
                        " (SELECT user_version FROM pragma_user_version),"
                        " (SELECT count(*) FROM sqlite_master)");
    // A file that is not a database, or a damaged one, shows up here as a failed query rather than
    // as a failed open.
    if (!query.ready() || query.step() != SQLITE_ROW) {
        return std::nullopt;
    }
    return Identity{query.integer(0), query.integer(1), query.integer(2)};
}

std::string databaseError(sqlite3* db)
{
    // A null handle occurs only when sqlite3_open_v2 could not allocate one.
    return db == nullptr ? std::string("out of memory") : std::string(sqlite3_errmsg(db));
}

} // namespace

std::string_view hiveName(Hive hive)
{
    return hive == Hive::localMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

void RegistryStore::Closer::operator()(sqlite3* db) const
{
    sqlite3_close_v2(db);
}

// Only RegistryStore can build a Token, so this public constructor is usable only from open().
RegistryStore::RegistryStore(Token /*unused*/, sqlite3* db, bool writable) : db_(db), writable_(writable) {}
RegistryStore::RegistryStore(RegistryStore&&) noexcept = default;
RegistryStore& RegistryStore::operator=(RegistryStore&&) noexcept = default;
RegistryStore::~RegistryStore() = default;

RegistryStore::Opened RegistryStore::open(const std::filesystem::path& path, Access access)
{
    Opened opened;
    std::error_code error;
    // An error from exists() counts as missing.
    bool exists = std::filesystem::exists(path, error);
    if (access == Access::read && !exists) {
        opened.message = path.string() + ": no registry database";
        return opened;
    }
    if (access == Access::write && !exists) {
        // Errors are ignored here; if the folder is still missing, the open below fails and
        // reports it.
        std::filesystem::create_directories(path.parent_path(), error);
    }
    // NOMUTEX drops SQLite's per-connection locking, which fits one store being used from one
    // thread at a time.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (access == Access::write) {
        flags |= SQLITE_OPEN_CREATE;
    }
    sqlite3* raw = nullptr;
    int code = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    // When read-write fails for a read open (for example on a read-only file), it is retried
    // read-only; write access never falls back.
    if (code != SQLITE_OK && access == Access::read) {
        // sqlite3_open_v2 may hand back a handle even on failure, and it must be closed before the
        // retry.
        sqlite3_close_v2(raw);
        raw = nullptr;
        code = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    }
    // From here the handle is closed on every early return, until release() passes it to the
    // store.
    std::unique_ptr<sqlite3, Closer> db(raw);
    if (code != SQLITE_OK) {
        opened.message = path.string() + ": the registry database cannot be opened: " + databaseError(raw);
        return opened;
    }
    sqlite3_busy_timeout(raw, busyTimeoutMs);
    // With extended codes on, the primary code is recovered below by masking the low byte.
    sqlite3_extended_result_codes(raw, 1);

    std::optional<Identity> identity = readIdentity(raw);
    if (!identity) {
        int why = sqlite3_errcode(raw) & 0xff;
        // Example: a plain text file gives SQLITE_NOTADB and so notOurs; a locked or unreadable
        // file gives cannotOpen.
        opened.status = (why == SQLITE_NOTADB || why == SQLITE_CORRUPT) ? RegistryStatus::notOurs
                                                                        : RegistryStatus::cannotOpen;
        opened.message = path.string() + ": not a registry database, or a damaged one (" +
                         databaseError(raw) + "); it is left untouched";
        return opened;
    }
    // Example: a file just made by SQLITE_OPEN_CREATE is empty, so the first writer runs the
    // schema inside its transaction; a second writer that waited on the lock rereads a non-empty
    // identity and skips the schema.
    if (identity->empty() && access == Access::write) {
        // Another process may be setting it up at the same moment: look again
        // inside the write transaction.
        WriteTransaction transaction(raw);
        std::optional<Identity> again = transaction.begun() ? readIdentity(raw) : std::nullopt;
        // If execute() or commit() fails, the transaction's destructor rolls back, so no
        // half-built schema stays.
        bool made = again && (!again->empty() || (execute(raw, schema) && transaction.commit()));
        if (!made) {
            opened.status = RegistryStatus::failed;
            opened.message =
                path.string() + ": the registry database cannot be set up: " + databaseError(raw);
            return opened;
        }
        // Reread after the commit so the checks below see the stored id and version.
        identity = readIdentity(raw);
    }
    // Reached by a read open of an empty file; the status stays at the default cannotOpen.
    if (!identity || identity->empty()) {
        opened.message = path.string() + ": no registry database";
        return opened;
    }
    // A smaller version passes unchanged; nothing here upgrades it.
    if (identity->applicationId != applicationId || identity->version > schemaVersion) {
        opened.status = RegistryStatus::notOurs;
        opened.message = path.string() + ": not a registry database of this system (or of a newer version); "
                                         "it is left untouched";
        return opened;
    }
    if (access == Access::write) {
        // Only writers switch the journal mode, since that changes the file; the results are not
        // checked, so the store still opens if WAL is refused.
        execute(raw, "PRAGMA journal_mode=WAL");
        execute(raw, "PRAGMA synchronous=FULL");
    }
    opened.status = RegistryStatus::ok;
    opened.store = std::make_unique<RegistryStore>(Token{}, db.release(), access == Access::write);
    return opened;
}

RegistryStatus RegistryStore::fail()
{
    // Takes the connection's current message, so it must run before any other call on db_ replaces
    // it.
    lastError_ = databaseError(db_.get());
    return RegistryStatus::failed;
}

// Walks the path one name at a time, each step looking up the child of the current id by name, so
// id ends as the last key's row id. An empty path leaves id at the hive's root. spelled, when
// given, is appended to with the stored names joined by backslashes; it is not cleared here.
RegistryStatus RegistryStore::findKey(Hive hive, std::string_view key, std::int64_t& id, std::string* spelled)
{
    std::optional<std::vector<std::string_view>> names = splitKey(key);
    if (!names) {
        return RegistryStatus::badName;
    }
    id = rootOf(hive);
    // A root row missing from the database gives notFound rather than an error.
    Statement root(db_.get(), "SELECT id FROM reg_key WHERE id = ?1");
    if (!root.ready()) {
        return fail();
    }
    int code = root.bind(1, id).step();
    if (code == SQLITE_DONE) {
        return RegistryStatus::notFound;
    }
    if (code != SQLITE_ROW) {
        return fail();
    }
    Statement look(db_.get(), "SELECT id, name FROM reg_key WHERE parent = ?1 AND name = ?2");
    if (!look.ready()) {
        return fail();
    }
    for (std::string_view name : *names) {
        // The statement is prepared once and reset for each name.
        look.reset();
        code = look.bind(1, id).bind(2, name).step();
        if (code == SQLITE_DONE) {
            return RegistryStatus::notFound;
        }
        if (code != SQLITE_ROW) {
            return fail();
        }
        id = look.integer(0);
        if (spelled != nullptr) {
            *spelled += (spelled->empty() ? "" : "\\") + look.text(1);
        }
    }
    return RegistryStatus::ok;
}

// Like findKey, but each name is inserted first; the insert does nothing for a name that exists in
// any case, and the select after it returns the row id either way, keeping the stored case. It
// must run inside a write transaction so that partial creations roll back on failure. An empty
// path is badName, so a hive root is never made.
RegistryStatus RegistryStore::makeKey(Hive hive, std::string_view key, std::int64_t& id)
{
    std::optional<std::vector<std::string_view>> names = splitKey(key);
    if (!names || names->empty()) {
        return RegistryStatus::badName;
    }
    id = rootOf(hive);
    for (std::string_view name : *names) {
        Statement insert(db_.get(), "INSERT INTO reg_key(parent, name) VALUES(?1, ?2)"
                                    " ON CONFLICT(parent, name) DO NOTHING");
        if (insert.bind(1, id).bind(2, name).step() != SQLITE_DONE) {
            return fail();
        }
        Statement look(db_.get(), "SELECT id FROM reg_key WHERE parent = ?1 AND name = ?2");
        if (look.bind(1, id).bind(2, name).step() != SQLITE_ROW) {
            return fail();
        }
        id = look.integer(0);
    }
    return RegistryStatus::ok;
}

RegistryStatus RegistryStore::keyExists(Hive hive, std::string_view key)
{
    std::int64_t id = 0;
    return findKey(hive, key, id, nullptr);
}

RegistryStatus RegistryStore::keySpelling(Hive hive, std::string_view key, std::string& spelled)
{
    std::int64_t id = 0;
    spelled.clear();
    return findKey(hive, key, id, &spelled);
}

RegistryStatus RegistryStore::createKey(Hive hive, std::string_view key)
{
    if (!writable_) {
        return RegistryStatus::cannotOpen;
    }
    // Any early return below drops the transaction uncommitted, undoing parents already inserted
    // by makeKey.
    WriteTransaction transaction(db_.get());
    if (!transaction.begun()) {
        return fail();
    }
    std::int64_t id = 0;
    RegistryStatus status = makeKey(hive, key, id);
    if (status != RegistryStatus::ok) {
        return status;
    }
    return transaction.commit() ? RegistryStatus::ok : fail();
}

RegistryStatus RegistryStore::readValue(Hive hive, std::string_view key, std::string_view name,
                                        std::string& data)
{
    std::int64_t id = 0;
    // A missing key and a missing value both give notFound, so callers cannot tell them apart.
    RegistryStatus status = findKey(hive, key, id, nullptr);
    if (status != RegistryStatus::ok) {
        return status;
    }
    Statement look(db_.get(), "SELECT data FROM reg_value WHERE key = ?1 AND name = ?2");
    int code = look.bind(1, id).bind(2, name).step();
    if (code == SQLITE_DONE) {
        return RegistryStatus::notFound;
    }
    if (code != SQLITE_ROW) {
        return fail();
    }
    data = look.text(0);
    return RegistryStatus::ok;
}

RegistryStatus RegistryStore::writeValue(Hive hive, std::string_view key, std::string_view name,
                                         std::string_view data)
{
    // A read-only store reports cannotOpen for every change.
    if (!writable_) {
        return RegistryStatus::cannotOpen;
    }
    WriteTransaction transaction(db_.get());
    if (!transaction.begun()) {
        return fail();
    }
    std::int64_t id = 0;
    RegistryStatus status = makeKey(hive, key, id);
    if (status != RegistryStatus::ok) {
        return status;
    }
    // The upsert keeps the existing row, so its id (the value order) and its stored name case
    // stay; only the data changes.
    Statement upsert(db_.get(), "INSERT INTO reg_value(key, name, data) VALUES(?1, ?2, ?3)"
                                " ON CONFLICT(key, name) DO UPDATE SET data = excluded.data");
    if (upsert.bind(1, id).bind(2, name).bind(3, data).step() != SQLITE_DONE) {
        return fail();
    }
    return transaction.commit() ? RegistryStatus::ok : fail();
}

RegistryStatus RegistryStore::deleteValue(Hive hive, std::string_view key, std::string_view name)
{
    if (!writable_) {
        return RegistryStatus::cannotOpen;
    }
    WriteTransaction transaction(db_.get());
    if (!transaction.begun()) {
        return fail();
    }
    std::int64_t id = 0;
    RegistryStatus status = findKey(hive, key, id, nullptr);
    if (status != RegistryStatus::ok) {
        return status;
    }
    Statement remove(db_.get(), "DELETE FROM reg_value WHERE key = ?1 AND name = ?2");
    if (remove.bind(1, id).bind(2, name).step() != SQLITE_DONE) {
        return fail();
    }
    // A delete that matched nothing means the value did not exist; returning here rolls back the
    // unchanged transaction.
    if (sqlite3_changes(db_.get()) == 0) {
        return RegistryStatus::notFound;
    }
    return transaction.commit() ? RegistryStatus::ok : fail();
}

RegistryStatus RegistryStore::deleteKey(Hive hive, std::string_view key)
{
    if (!writable_) {
        return RegistryStatus::cannotOpen;
    }
    // An empty path would name the hive root, which is refused so a root is never deleted.
    std::optional<std::vector<std::string_view>> names = splitKey(key);
    if (!names || names->empty()) {
        return RegistryStatus::badName;
    }
    WriteTransaction transaction(db_.get());
    if (!transaction.begun()) {
        return fail();
    }
    std::int64_t id = 0;
    RegistryStatus status = findKey(hive, key, id, nullptr);
    if (status != RegistryStatus::ok) {
        return status;
    }
    // Both deletes walk the subtree from id through parent links. Values go first, while the key
    // rows that the walk follows still exist; the second statement then removes the keys. Both run
    // in the one transaction, so a failure leaves the tree as it was.
    Statement values(db_.get(), "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL"
                                " SELECT reg_key.id FROM reg_key JOIN sub ON reg_key.parent = sub.id)"
                                " DELETE FROM reg_value WHERE key IN sub");
    if (values.bind(1, id).step() != SQLITE_DONE) {
        return fail();
    }
    Statement keys(db_.get(), "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL"
                              " SELECT reg_key.id FROM reg_key JOIN sub ON reg_key.parent = sub.id)"
                              " DELETE FROM reg_key WHERE id IN sub");
    if (keys.bind(1, id).step() != SQLITE_DONE) {
        return fail();
    }
    return transaction.commit() ? RegistryStatus::ok : fail();
}

RegistryStatus RegistryStore::subkeys(Hive hive, std::string_view key, std::vector<std::string>& names)
{
    names.clear();
    std::int64_t id = 0;
    RegistryStatus status = findKey(hive, key, id, nullptr);
    if (status != RegistryStatus::ok) {
        return status;
    }
    // ORDER BY name sorts by the column's NOCASE collation, and id breaks ties.
    Statement list(db_.get(), "SELECT name FROM reg_key WHERE parent = ?1 ORDER BY name, id");
    list.bind(1, id);
    int code = list.step();
    // Any code other than SQLITE_ROW ends the loop; only SQLITE_DONE counts as success, so an
    // error partway through gives failed, with the names read so far left in the list.
    for (; code == SQLITE_ROW; code = list.step()) {
        names.push_back(list.text(0));
    }
    return code == SQLITE_DONE ? RegistryStatus::ok : fail();
}

RegistryStatus RegistryStore::values(Hive hive, std::string_view key, std::vector<RegistryValue>& found)
{
    found.clear();
    std::int64_t id = 0;
    RegistryStatus status = findKey(hive, key, id, nullptr);
    if (status != RegistryStatus::ok) {
        return status;
    }
    // Orders by row id, which writeValue's upsert keeps for an existing value.
    Statement list(db_.get(), "SELECT name, data FROM reg_value WHERE key = ?1 ORDER BY id");
    list.bind(1, id);
    int code = list.step();
    for (; code == SQLITE_ROW; code = list.step()) {
        found.push_back(RegistryValue{list.text(0), list.text(1)});
    }
    return code == SQLITE_DONE ? RegistryStatus::ok : fail();
}

} // namespace torv::platform
