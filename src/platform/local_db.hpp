#pragma once
// The local SQLite database ("sqlite:quenzo.db"): the offline copy of chat
// messages, the queue of messages written while the real-time link is down,
// and the history of AI conversations. The back end supplies its schema as
// an ordered list of migrations; the page runs its own statements on it.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/json.hpp"

namespace qzn {

struct LocalMigration {
    std::int64_t version;
    std::string_view description;
    std::string_view sql;
};

// The migrations of quenzo.db, in version order.
std::span<const LocalMigration> local_migrations();

// Failures carry SQLite's own message.
class LocalDbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One open database file. Statements are serialised by the connection's own
// lock; foreign keys are enforced on every connection.
class LocalDb {
public:
    explicit LocalDb(const std::filesystem::path& file);
    ~LocalDb();
    LocalDb(const LocalDb&) = delete;
    LocalDb& operator=(const LocalDb&) = delete;

    // Applies, in order, every migration whose version is not yet recorded;
    // each runs in its own transaction and is recorded with it. A failing
    // migration is rolled back and reported; later ones are not tried.
    void migrate(std::span<const LocalMigration> migrations);
    // The recorded versions, ascending.
    std::vector<std::int64_t> applied_versions();

    // Runs one statement with its parameters ($1, $2, ... or ?): the
    // affected rows and the last inserted row id.
    std::pair<std::int64_t, std::int64_t> execute(std::string_view sql, const json& values);
    // Runs one query: its rows as objects keyed by column name.
    json select(std::string_view sql, const json& values);

private:
    struct Statement;
    std::mutex mutex_;
    sqlite3* db_ = nullptr;
};

// The databases the page has loaded, by their connection string. Only plain
// file names in the application's data folder are opened.
class LocalDatabases {
public:
    explicit LocalDatabases(std::filesystem::path folder_override = {}) : folder_(std::move(folder_override)) {}

    // Opens (creating and migrating quenzo.db) and keeps the database.
    std::shared_ptr<LocalDb> load(std::string_view connection);
    // The loaded database; throws when it was never loaded.
    std::shared_ptr<LocalDb> get(std::string_view connection);
    // Closes one database, or every one when `connection` is empty.
    bool close(std::string_view connection);

private:
    std::filesystem::path file_for(std::string_view connection) const;

    std::filesystem::path folder_;
    std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<LocalDb>> open_;
};

}  // namespace qzn
