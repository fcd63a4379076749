/*
 * Opens the application's SQLite files, brings quenzo.db up to its schema and runs single
 * statements whose parameters and rows are JSON values. LocalDatabases turns a connection string
 * such as sqlite:quenzo.db into a path in one folder, keeps the opened LocalDb in a map and hands
 * out shared pointers to it; load must come before get. Before SQLite touches a file, its mode and
 * that of its companions are narrowed. Inside LocalDb each public call holds the connection's
 * mutex from prepare to the last result, because error texts, change counts and row ids belong to
 * the connection and not to a statement. SQLite failures leave as LocalDbError.
 */
#include "platform/local_db.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "platform/app_paths.hpp"
#include "platform/file_read.hpp"

namespace qzn {

namespace {

// The rule of the schema: tables ending in _cache mirror back-end data for
// offline use; sync_queue holds writes waiting to be sent again while the
// real-time link is down; settings holds the user's local preferences.
constexpr std::string_view kInitialSchema = R"sql(
-- Tables ending in _cache are local mirrors of back-end data for offline use;
-- sync_queue holds writes to send again once the WebSocket is back;
-- settings holds the user's local preferences.
PRAGMA foreign_keys = ON;

CREATE TABLE IF NOT EXISTS users_cache (
    id TEXT PRIMARY KEY,
    pseudo TEXT NOT NULL,
    email TEXT,
    avatar_url TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS groups_cache (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    icon_url TEXT,
    owner_id TEXT NOT NULL,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS channels_cache (
    id TEXT PRIMARY KEY,
    group_id TEXT NOT NULL,
    name TEXT NOT NULL,
    type TEXT NOT NULL CHECK (type IN ('text', 'voice')),
    topic TEXT,
    position INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now')),
    FOREIGN KEY (group_id) REFERENCES groups_cache(id) ON DELETE CASCADE
);

CREATE INDEX IF NOT EXISTS idx_channels_cache_group_id ON channels_cache (group_id);

CREATE TABLE IF NOT EXISTS messages_cache (
    id TEXT PRIMARY KEY,
    channel_id TEXT NOT NULL,
    author_id TEXT NOT NULL,
    content TEXT NOT NULL,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    edited_at TEXT,
    FOREIGN KEY (channel_id) REFERENCES channels_cache(id) ON DELETE CASCADE,
    FOREIGN KEY (author_id) REFERENCES users_cache(id)
);

CREATE INDEX IF NOT EXISTS idx_messages_cache_channel_created ON messages_cache (channel_id, created_at DESC);

CREATE TABLE IF NOT EXISTS sync_queue (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    kind TEXT NOT NULL,
    payload TEXT NOT NULL,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    retry_count INTEGER NOT NULL DEFAULT 0,
    last_error TEXT
);

CREATE INDEX IF NOT EXISTS idx_sync_queue_created_at ON sync_queue (created_at);

CREATE TABLE IF NOT EXISTS settings (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL,
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);
)sql";

// A track is stored once per playlist: a second insert of the same playlist_id and track_id fails
// on the UNIQUE rule, while the same track may sit in other playlists. Deleting a playlist takes
// its tracks along, which works only while foreign keys are on for the connection.
constexpr std::string_view kPlaylists = R"sql(
PRAGMA foreign_keys = ON;

CREATE TABLE IF NOT EXISTS sc_playlists (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS sc_playlist_tracks (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    playlist_id INTEGER NOT NULL,
    track_id INTEGER NOT NULL,
    title TEXT NOT NULL,
    username TEXT NOT NULL,
    artwork_url TEXT,
    permalink_url TEXT NOT NULL,
    duration_ms INTEGER NOT NULL DEFAULT 0,
    added_at TEXT NOT NULL DEFAULT (datetime('now')),
    FOREIGN KEY (playlist_id) REFERENCES sc_playlists(id) ON DELETE CASCADE,
    UNIQUE (playlist_id, track_id)
);

CREATE INDEX IF NOT EXISTS idx_sc_playlist_tracks_playlist ON sc_playlist_tracks (playlist_id, added_at);
)sql";

// Deleting a conversation deletes its messages by cascade. The default created_at counts whole
// seconds, so two messages of one second may carry the same value; the index serves reading one
// conversation in time order.
constexpr std::string_view kAiConversations = R"sql(
CREATE TABLE IF NOT EXISTS ai_conversations (
    id TEXT PRIMARY KEY,
    title TEXT NOT NULL DEFAULT 'Nouvelle conversation',
    provider TEXT NOT NULL,
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS ai_messages (
    id TEXT PRIMARY KEY,
    conversation_id TEXT NOT NULL,
    role TEXT NOT NULL CHECK (role IN ('user', 'assistant', 'system')),
    content TEXT NOT NULL DEFAULT '',
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    FOREIGN KEY (conversation_id) REFERENCES ai_conversations(id) ON DELETE CASCADE
);

CREATE INDEX IF NOT EXISTS idx_ai_messages_conv ON ai_messages (conversation_id, created_at);
)sql";

// Nothing fills users_cache or channels_cache, so the message cache's foreign
// keys refused every message. The cache keeps its rows unbound; a trigger
// keeps the one cascade that still means something (a deleted channel takes
// its cached messages along).
constexpr std::string_view kUnboundMessageCache = R"sql(
CREATE TABLE messages_cache_unbound (
    id TEXT PRIMARY KEY,
    channel_id TEXT NOT NULL,
    author_id TEXT NOT NULL,
    content TEXT NOT NULL,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    edited_at TEXT
);
INSERT INTO messages_cache_unbound (id, channel_id, author_id, content, created_at, edited_at)
    SELECT id, channel_id, author_id, content, created_at, edited_at FROM messages_cache;
DROP TABLE messages_cache;
ALTER TABLE messages_cache_unbound RENAME TO messages_cache;
CREATE INDEX IF NOT EXISTS idx_messages_cache_channel_created ON messages_cache (channel_id, created_at DESC);
CREATE TRIGGER IF NOT EXISTS trg_channels_cache_drop_messages AFTER DELETE ON channels_cache
BEGIN
    DELETE FROM messages_cache WHERE channel_id = OLD.id;
END;
)sql";

// Refunds of AI gem charges that could not reach the shared database; the
// client retries them until the database takes them (each charge's ledger id
// is refunded once there, so a row retried twice credits once).
constexpr std::string_view kAiRefundQueue = R"sql(
CREATE TABLE IF NOT EXISTS ai_gem_refund_queue (
    charge_ledger_id INTEGER PRIMARY KEY,
    user_id INTEGER NOT NULL,
    amount INTEGER NOT NULL,
    reason TEXT NOT NULL,
    queued_at TEXT NOT NULL DEFAULT (datetime('now'))
);
)sql";

// Versions are what a database remembers: migrate skips a recorded version without comparing its
// text. A change to a script that has already run therefore never reaches existing databases; it
// needs a new entry with a new version at the end. Order matters too, as version 4 rebuilds a
// table that version 1 creates.
constexpr LocalMigration kMigrations[] = {
    {1, "create_initial_schema", kInitialSchema}, {2, "sc_playlists", kPlaylists},
    {3, "ai_conversations", kAiConversations},    {4, "messages_cache_unbound", kUnboundMessageCache},
    {5, "ai_gem_refund_queue", kAiRefundQueue},
};

// Run at the start of every migrate call, hence IF NOT EXISTS; it has to stand before the applied
// versions can be read.
constexpr std::string_view kBookkeeping =
    "CREATE TABLE IF NOT EXISTS _local_migrations (version INTEGER PRIMARY KEY, description TEXT NOT NULL, "
    "installed_on TEXT NOT NULL DEFAULT (datetime('now')))";
constexpr std::string_view kRecordMigration = "INSERT INTO _local_migrations (version, description) VALUES (?1, ?2)";
constexpr std::string_view kAppliedVersions = "SELECT version FROM _local_migrations ORDER BY version";

constexpr std::string_view kMainDatabase = "quenzo.db";

// The local databases hold the user's messages and conversations: only the
// user may read them. SQLite gives its journal, WAL and shared-memory files
// the database file's own mode, so the database file is created with this
// mode before SQLite opens it; files left readable by an older version are
// narrowed.
constexpr mode_t kPrivateFile = S_IRUSR | S_IWUSR;
// SQLite appends these to the whole file name, as in quenzo.db-wal; they do not replace the
// extension.
constexpr const char* kCompanions[] = {"-journal", "-wal", "-shm"};

// Sets the mode of one file (never through a symbolic link); answers false
// when the file does not exist and `flags` do not create it. Opened without
// blocking: a pipe put at the name must not hold the open (nor the lock of
// every database behind it), and only a regular file is taken.
bool narrow_mode(const std::string& file, int flags) {
    // The mode given to open counts only when the file is created, and the umask can take bits
    // away from it; the fchmod below sets the exact mode for new and existing files alike. A
    // symbolic link at the name makes the open fail, which is reported as an error.
    const int fd =
        ::open(file.c_str(), flags | O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, kPrivateFile);
    if (fd < 0) {
        if (errno == ENOENT && !(flags & O_CREAT)) return false;
        throw LocalDbError(fmt::format("unable to open database file {}: {}", file, std::strerror(errno)));
    }
    // The checks and the mode change work on the open descriptor, not on the name, so they concern
    // the very file that was opened even if the name is replaced meanwhile.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw LocalDbError(fmt::format("unable to open database file {}: {}", file, platform::kNotAFile));
    }
    const int rc = ::fchmod(fd, kPrivateFile);
    // Kept before close, which may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (rc != 0) throw LocalDbError(fmt::format("unable to protect database file {}: {}", file, std::strerror(error)));
    return true;
}

// The database file is created if absent, so SQLite later finds it with the private mode.
// Companions left by an earlier run are narrowed as well, and an error on one of them stops the
// opening.
void make_private(const std::filesystem::path& file) {
    narrow_mode(file.string(), O_CREAT);
    // Absent companions are created later with the database's mode.
    for (const char* suffix : kCompanions) narrow_mode(file.string() + suffix, 0);
}

}  // namespace

std::span<const LocalMigration> local_migrations() {
    return kMigrations;
}

// A prepared statement bound to JSON values; finalised on scope exit.
struct LocalDb::Statement {
    // Accepts exactly one statement. SQLite compiles the first one and points tail at what follows
    // it; the length is passed because a string_view need not end in a NUL.
    Statement(sqlite3* db, std::string_view sql) : db_(db) {
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, &tail) != SQLITE_OK) {
            throw LocalDbError(sqlite3_errmsg(db));
        }
        // Blank text or a lone comment compiles without error but yields no statement.
        if (!stmt) throw LocalDbError("empty statement");
        // Only spaces and semicolons may follow: "SELECT 1; " passes, while "SELECT 1; SELECT 2"
        // is refused instead of silently dropping its second half. A comment after the semicolon
        // is refused too.
        for (; tail && tail < sql.data() + sql.size(); ++tail) {
            if (!std::isspace(static_cast<unsigned char>(*tail)) && *tail != ';') {
                throw LocalDbError("one statement per call");
            }
        }
    }
    ~Statement() { sqlite3_finalize(stmt); }

    // Numbered parameters ($1, ?2, :3) take the value at that position;
    // plain ? take the values in order.
    void bind(const json& values) {
        // SQLite numbers $1-style names by first appearance, not by their digits. In "VALUES ($2,
        // $1)" parameter 1 is named "$2", so its digits give index 1 and it takes values[1];
        // parameter 2 takes values[0]. A name that is not all digits, such as :id, falls back to
        // its position. Surplus values are ignored, missing ones raise an error.
        const int count = sqlite3_bind_parameter_count(stmt);
        for (int i = 1; i <= count; ++i) {
            std::size_t index = static_cast<std::size_t>(i - 1);
            if (const char* name = sqlite3_bind_parameter_name(stmt, i); name && name[1]) {
                std::string digits(name + 1);
                if (digits.find_first_not_of("0123456789") == std::string::npos) {
                    // A zero, as in $0, wraps round to a huge index and is refused by the size
                    // check below.
                    index = std::stoul(digits) - 1;
                }
            }
            if (!values.is_array() || index >= values.size()) {
                throw LocalDbError(fmt::format("missing value for parameter {}", i));
            }
            bind_one(i, values[index]);
        }
    }

    void bind_one(int i, const json& v) {
        int rc = SQLITE_OK;
        if (v.is_null()) {
            rc = sqlite3_bind_null(stmt, i);
        } else if (v.is_boolean()) {
            rc = sqlite3_bind_int(stmt, i, v.get<bool>() ? 1 : 0);
        } else if (v.is_number_integer()) {
            // Integers are tested before the general number case, which would otherwise turn them
            // into doubles.
            rc = sqlite3_bind_int64(stmt, i, v.get<std::int64_t>());
        } else if (v.is_number()) {
            rc = sqlite3_bind_double(stmt, i, v.get<double>());
        } else if (v.is_string()) {
            const auto& s = v.get_ref<const std::string&>();
            // SQLITE_TRANSIENT makes SQLite take its own copy, so the bound text does not depend
            // on the lifetime of the string here.
            rc = sqlite3_bind_text(stmt, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        } else {
            // Arrays and objects are stored as their JSON text, and come back from column as a
            // string, not as a structure. The text is local to this branch, so the copy made by
            // SQLITE_TRANSIENT is essential.
            const std::string text = v.dump();
            rc = sqlite3_bind_text(stmt, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK) throw LocalDbError(sqlite3_errmsg(db_));
    }

    // True means a row is ready for column; false means the statement has finished. A lock still
    // held elsewhere after the busy timeout ends in the exception.
    bool step() {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw LocalDbError(sqlite3_errmsg(db_));
    }

    json column(int i) const {
        switch (sqlite3_column_type(stmt, i)) {
            case SQLITE_INTEGER: return sqlite3_column_int64(stmt, i);
            case SQLITE_FLOAT: return sqlite3_column_double(stmt, i);
            case SQLITE_TEXT:
                // The byte count is used so that text containing NUL characters is kept whole.
                return std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                                   static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)));
            case SQLITE_BLOB: {
                const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, i));
                // A blob becomes a JSON array of numbers: the bytes 01 FF give [1, 255].
                return json(std::vector<std::uint8_t>(p, p + sqlite3_column_bytes(stmt, i)));
            }
            default: return nullptr;
        }
    }

    sqlite3* db_;
    sqlite3_stmt* stmt = nullptr;
};

LocalDb::LocalDb(const std::filesystem::path& file) {
    std::error_code ec;
    // The outcome is left in ec on purpose of no further use here: if the folder is missing after
    // this, make_private cannot create the file and throws with the system's reason.
    std::filesystem::create_directories(file.parent_path(), ec);
    make_private(file);
    const int rc = sqlite3_open_v2(file.c_str(), &db_,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a connection even when opening fails, and that connection
        // holds the message, so it is read before the close. The destructor does not run for a
        // constructor that throws, hence the close here.
        std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        sqlite3_close(db_);
        db_ = nullptr;
        throw LocalDbError(message);
    }
    // Another connection's lock is waited for up to 5000 ms before a statement fails as busy.
    sqlite3_busy_timeout(db_, 5000);
    sqlite3_exec(db_, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
}

LocalDb::~LocalDb() {
    sqlite3_close(db_);
}

void LocalDb::migrate(std::span<const LocalMigration> migrations) {
    std::lock_guard lock(mutex_);
    // Migration scripts hold several statements, which Statement would refuse; sqlite3_exec runs
    // them all and stops at the first error. Its message is copied before being freed.
    auto exec = [&](std::string_view sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, std::string(sql).c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            std::string message = error ? error : sqlite3_errmsg(db_);
            sqlite3_free(error);
            throw LocalDbError(message);
        }
    };
    exec(kBookkeeping);
    std::vector<std::int64_t> applied;
    {
        // The inner scope finalises this read before the first transaction begins.
        Statement st(db_, kAppliedVersions);
        while (st.step()) applied.push_back(sqlite3_column_int64(st.stmt, 0));
    }
    for (const auto& m : migrations) {
        if (std::find(applied.begin(), applied.end(), m.version) != applied.end()) continue;
        // Takes the write lock at once, so waiting for another writer happens here and not halfway
        // through a script. It stands outside the try block: if it fails, there is no transaction
        // to roll back.
        exec("BEGIN IMMEDIATE");
        try {
            exec(m.sql);
            // Recording within the same transaction keeps script and record together: either both
            // are stored or neither, so a failed migration is tried again by the next migrate
            // call.
            Statement record(db_, kRecordMigration);
            record.bind(json::array({m.version, m.description}));
            record.step();
            exec("COMMIT");
        } catch (const LocalDbError& e) {
            // The record statement has already been finalised by leaving the try block. The
            // rollback's own result is ignored so that the first error is the one reported.
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw LocalDbError(fmt::format("migration {} ({}) failed: {}", m.version, m.description, e.what()));
        }
    }
}

// Needs the bookkeeping table: on a database where migrate never ran, preparing the query throws.
std::vector<std::int64_t> LocalDb::applied_versions() {
    std::lock_guard lock(mutex_);
    std::vector<std::int64_t> out;
    Statement st(db_, kAppliedVersions);
    while (st.step()) out.push_back(sqlite3_column_int64(st.stmt, 0));
    return out;
}

std::pair<std::int64_t, std::int64_t> LocalDb::execute(std::string_view sql, const json& values) {
    std::lock_guard lock(mutex_);
    Statement st(db_, sql);
    st.bind(values);
    // Rows, such as those of a RETURNING clause, are stepped over so that the statement runs to
    // its end; their values are dropped.
    while (st.step()) {
    }
    // Both numbers describe the connection's latest row changes. A statement that changes no rows
    // by INSERT, UPDATE or DELETE, such as CREATE TABLE, leaves the earlier count in place, and
    // rows removed by a cascade are not counted.
    return {sqlite3_changes64(db_), sqlite3_last_insert_rowid(db_)};
}

json LocalDb::select(std::string_view sql, const json& values) {
    std::lock_guard lock(mutex_);
    Statement st(db_, sql);
    st.bind(values);
    json rows = json::array();
    const int columns = sqlite3_column_count(st.stmt);
    while (st.step()) {
        json row = json::object();
        // Two result columns of the same name share one key and the later value wins, so joins
        // need aliases. A query without rows gives an empty array, not null.
        for (int i = 0; i < columns; ++i) row[sqlite3_column_name(st.stmt, i)] = st.column(i);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::filesystem::path LocalDatabases::file_for(std::string_view connection) const {
    constexpr std::string_view kScheme = "sqlite:";
    // "sqlite:quenzo.db" passes and leaves "quenzo.db"; a string shorter than the scheme simply
    // fails the comparison.
    if (connection.substr(0, kScheme.size()) != kScheme) throw LocalDbError("only sqlite: databases are supported");
    const std::string name(connection.substr(kScheme.size()));
    // A plain file name: the page cannot open a database outside our folder.
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos ||
        name.find('\0') != std::string::npos) {
        throw LocalDbError(fmt::format("invalid database name: {}", name));
    }
    return (folder_.empty() ? paths::data_dir() : folder_) / name;
}

// The lock is held through opening and migrating, so two callers loading the same string share one
// connection, and other databases wait meanwhile.
std::shared_ptr<LocalDb> LocalDatabases::load(std::string_view connection) {
    std::lock_guard lock(mutex_);
    auto it = open_.find(std::string(connection));
    if (it != open_.end()) return it->second;
    auto file = file_for(connection);
    auto db = std::make_shared<LocalDb>(file);
    // Only the main database has a known schema; any other name is opened as it is.
    if (file.filename() == kMainDatabase) db->migrate(local_migrations());
    // Stored only after migration succeeded: if that throws, the connection is closed with its
    // last pointer and a later load starts afresh.
    open_.emplace(std::string(connection), db);
    return db;
}

std::shared_ptr<LocalDb> LocalDatabases::get(std::string_view connection) {
    std::lock_guard lock(mutex_);
    auto it = open_.find(std::string(connection));
    if (it == open_.end()) throw LocalDbError(fmt::format("database {} not loaded", connection));
    return it->second;
}

// Removes only the map's share. A caller still holding the pointer keeps the connection open until
// it lets go. An empty string clears the map and answers true even if nothing was loaded;
// otherwise the answer tells whether the entry existed.
bool LocalDatabases::close(std::string_view connection) {
    std::lock_guard lock(mutex_);
    if (connection.empty()) {
        open_.clear();
        return true;
    }
    return open_.erase(std::string(connection)) > 0;
}

}  // namespace qzn
