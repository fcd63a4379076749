// The local database: its migrations on a fresh file and on an older file,
// and the constraints the page relies on.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/local_db.hpp"

namespace qzn {
namespace {

namespace fs = std::filesystem;

// Each test gets an empty folder and a LocalDatabases over it, opens quenzo.db through load(), and
// then checks the schema, rows or file modes with plain SQL. Opening by name brings the file up to
// the latest migration, while a LocalDb built directly on a path is used to stop at an earlier
// one. Refusals arrive as LocalDbError, so an unexpected one fails the test that meets it.
class LocalDbTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep tests running in parallel apart; a folder left by an
        // earlier run with the same id is removed next.
        folder_ = fs::temp_directory_path() / ("qzn-localdb-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        databases_ = std::make_unique<LocalDatabases>(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::shared_ptr<LocalDb> load() { return databases_->load("sqlite:quenzo.db"); }

    // Leaves out SQLite's own objects, such as automatic indexes, and the migration bookkeeping
    // table, so the result can be compared in full. Sorting by name makes the order predictable.
    std::vector<std::string> schema_names(LocalDb& db, const char* type) {
        std::vector<std::string> out;
        for (const auto& row : db.select("SELECT name FROM sqlite_master WHERE type = $1 AND name NOT LIKE "
                                         "'sqlite_%' AND name <> '_local_migrations' ORDER BY name",
                                         json::array({type}))) {
            out.push_back(row["name"]);
        }
        return out;
    }

    fs::path folder_;
    std::unique_ptr<LocalDatabases> databases_;
};

TEST_F(LocalDbTest, FreshFileGetsEveryTableAndIndex) {
    auto db = load();
    // The list is compared in order, so a migration added later must be added here and in the
    // other version checks.
    EXPECT_EQ(db->applied_versions(), (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(schema_names(*db, "table"),
              (std::vector<std::string>{"ai_conversations", "ai_gem_refund_queue", "ai_messages", "channels_cache",
                                        "groups_cache", "messages_cache", "sc_playlist_tracks", "sc_playlists",
                                        "settings", "sync_queue", "users_cache"}));
    EXPECT_EQ(schema_names(*db, "index"),
              (std::vector<std::string>{"idx_ai_messages_conv", "idx_channels_cache_group_id",
                                        "idx_messages_cache_channel_created", "idx_sc_playlist_tracks_playlist",
                                        "idx_sync_queue_created_at"}));
}

TEST_F(LocalDbTest, FileAtVersionOneReceivesTheLaterMigrationsAndKeepsItsRows) {
    {
        // The block ends the old connection before load() opens the same file.
        LocalDb old(folder_ / "quenzo.db");
        // The span of one element applies the first migration alone, leaving the file as a version
        // 1 installation would have it.
        old.migrate(local_migrations().subspan(0, 1));
        old.execute("INSERT INTO settings (key, value) VALUES ($1, $2)", json::array({"theme", "dark"}));
        EXPECT_EQ(old.applied_versions(), (std::vector<std::int64_t>{1}));
    }
    auto db = load();
    EXPECT_EQ(db->applied_versions(), (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(db->select("SELECT value FROM settings WHERE key = 'theme'", json::array())[0]["value"], "dark");
    // Throws, and so fails the test, if the upgraded schema lacks the table or refuses this
    // provider.
    db->execute("INSERT INTO ai_conversations (id, provider) VALUES ('c1', 'openai')", json::array());
}

TEST_F(LocalDbTest, OpeningTwiceAppliesTheMigrationsOnce) {
    auto first = load();
    first->execute("INSERT INTO sync_queue (kind, payload) VALUES ('chat.message', '{}')", json::array());
    databases_->close("");
    LocalDatabases again(folder_);
    auto second = again.load("sqlite:quenzo.db");
    EXPECT_EQ(second->applied_versions(), (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
    // A count of 1 shows that the queued row survived the second opening and that the table was
    // not created afresh.
    EXPECT_EQ(second->select("SELECT count(*) AS n FROM sync_queue", json::array())[0]["n"], 1);
}

TEST_F(LocalDbTest, ConstraintsAndCascades) {
    auto db = load();
    struct Case {
        const char* sql;
        bool accepted;
    };
    // The order matters, since all cases run on one database and build on earlier rows: m1 needs
    // c1, ch1 needs g1, and the tracks need playlist 1, the first id given out. The identical
    // track insert is accepted once and refused the second time.
    const Case cases[] = {
        {"INSERT INTO ai_conversations (id, provider) VALUES ('c1', 'groq')", true},
        {"INSERT INTO ai_messages (id, conversation_id, role) VALUES ('m1', 'c1', 'user')", true},
        {"INSERT INTO ai_messages (id, conversation_id, role) VALUES ('m2', 'c1', 'robot')", false},
        {"INSERT INTO groups_cache (id, name, owner_id) VALUES ('g1', 'G', 'u1')", true},
        {"INSERT INTO channels_cache (id, group_id, name, type) VALUES ('ch1', 'g1', 'general', 'text')", true},
        {"INSERT INTO channels_cache (id, group_id, name, type) VALUES ('ch2', 'g1', 'films', 'video')", false},
        // The offline cache stores messages of channels and authors that
        // nothing mirrors.
        {"INSERT INTO messages_cache (id, channel_id, author_id, content) VALUES ('x1', 'elsewhere', 'u9', 'hi')",
         true},
        {"INSERT INTO messages_cache (id, channel_id, author_id, content) VALUES ('x2', 'ch1', 'u1', 'yo')", true},
        {"INSERT INTO sc_playlists (name) VALUES ('mix')", true},
        {"INSERT INTO sc_playlist_tracks (playlist_id, track_id, title, username, permalink_url) "
         "VALUES (1, 7, 't', 'u', 'p')",
         true},
        {"INSERT INTO sc_playlist_tracks (playlist_id, track_id, title, username, permalink_url) "
         "VALUES (1, 7, 't', 'u', 'p')",
         false},
    };
    for (const auto& c : cases) {
        bool accepted = true;
        try {
            db->execute(c.sql, json::array());
        } catch (const LocalDbError&) {
            accepted = false;
        }
        EXPECT_EQ(accepted, c.accepted) << c.sql;
    }
    // The insert of c1 named no title, so this value is the column's default.
    EXPECT_EQ(db->select("SELECT title FROM ai_conversations WHERE id = 'c1'", json::array())[0]["title"],
              "Nouvelle conversation");

    // Only parent rows are deleted; the zero counts below can then come from cascades alone.
    db->execute("DELETE FROM ai_conversations", json::array());
    db->execute("DELETE FROM sc_playlists", json::array());
    db->execute("DELETE FROM groups_cache", json::array());
    // A table name cannot be bound as a parameter, so it is joined into the SQL; the callers pass
    // literals.
    auto count = [&](const char* table) {
        return db->select(std::string("SELECT count(*) AS n FROM ") + table, json::array())[0]["n"].get<int>();
    };
    EXPECT_EQ(count("ai_messages"), 0);
    EXPECT_EQ(count("sc_playlist_tracks"), 0);
    EXPECT_EQ(count("channels_cache"), 0);
    // The message of the deleted channel went with it; the unbound one stays.
    EXPECT_EQ(db->select("SELECT id FROM messages_cache", json::array()), json::parse(R"([{"id":"x1"}])"));
}

TEST_F(LocalDbTest, NumberedParametersBindByTheirNumber) {
    auto db = load();
    // The placeholders are deliberately out of order: payload takes $2, the second array element,
    // and kind takes $1. Binding by position of appearance would swap the two.
    auto [affected, id] = db->execute("INSERT INTO sync_queue (payload, kind, retry_count) VALUES ($2, $1, $3)",
                                      json::array({"chat.message", "{\"text\":\"salut\"}", 2}));
    EXPECT_EQ(affected, 1);
    EXPECT_EQ(id, 1);
    auto rows = db->select("SELECT kind, payload, retry_count, last_error FROM sync_queue", json::array());
    EXPECT_EQ(rows, json::parse(R"([{"kind":"chat.message","payload":"{\"text\":\"salut\"}","retry_count":2,)"
                                R"("last_error":null}])"));
    // The statement uses $1 but the array is empty; this must be an error, not a silent NULL that
    // deletes nothing.
    EXPECT_THROW(db->execute("DELETE FROM sync_queue WHERE id = $1", json::array()), LocalDbError);
}

TEST_F(LocalDbTest, OnlyPlainNamesInTheDataFolderOpen) {
    // In turn: a climb out of the folder, an absolute path, no name at all, and another scheme.
    for (const char* name : {"sqlite:../escape.db", "sqlite:/tmp/x.db", "sqlite:", "mysql:quenzo.db"}) {
        EXPECT_THROW(databases_->load(name), LocalDbError) << name;
    }
    // Checks that the refusal came before SQLite could create the file in the parent folder.
    EXPECT_FALSE(fs::exists(folder_.parent_path() / "escape.db"));
}

// The user's cached messages are readable by the user alone: the database
// and every companion file SQLite makes beside it, whatever the umask, and a
// file an older version left readable is narrowed on opening.
TEST_F(LocalDbTest, FilesAreReadableByTheUserAlone) {
    // Keeps the permission bits alone, dropping the file type that st_mode also carries, so the
    // result compares directly with 0600.
    auto mode_of = [](const fs::path& p) {
        struct stat st {};
        EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
        return st.st_mode & 0777;
    };
    // Under this umask a file created with the usual 0666 would end up 0644, so a mode of 0600 has
    // to be set on purpose.
    const mode_t old_umask = ::umask(022);
    {
        auto db = load();
        EXPECT_EQ(mode_of(folder_ / "quenzo.db"), 0600u);
        // A kept rollback journal, then the write-ahead log and its index.
        db->select("PRAGMA journal_mode = PERSIST", json::array());
        // A write is needed to make the journal appear, and PERSIST keeps it after the commit, so
        // its mode can be read.
        db->execute("INSERT INTO settings (key, value) VALUES ($1, $2)", json::array({"a", "1"}));
        EXPECT_EQ(mode_of(folder_ / "quenzo.db-journal"), 0600u);
        db->select("PRAGMA journal_mode = WAL", json::array());
        db->execute("INSERT INTO settings (key, value) VALUES ($1, $2)", json::array({"b", "2"}));
        // The log and its index are examined while the connection is open, because SQLite normally
        // removes them when the last one closes.
        EXPECT_EQ(mode_of(folder_ / "quenzo.db-wal"), 0600u);
        EXPECT_EQ(mode_of(folder_ / "quenzo.db-shm"), 0600u);
        // Any other database the page opens is private too.
        databases_->load("sqlite:other.db");
        EXPECT_EQ(mode_of(folder_ / "other.db"), 0600u);
    }
    databases_->close("");

    // Makes the database 0644 by hand, as it would be if left readable to group and others.
    fs::permissions(folder_ / "quenzo.db",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    // An empty journal holds nothing to roll back, so the reopening leaves the stored rows alone.
    std::ofstream(folder_ / "quenzo.db-journal") << "";
    fs::permissions(folder_ / "quenzo.db-journal",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    // The LocalDatabases is a temporary that ends with this statement; the returned pointer keeps
    // the database usable for the query below.
    auto reopened = LocalDatabases(folder_).load("sqlite:quenzo.db");
    EXPECT_EQ(mode_of(folder_ / "quenzo.db"), 0600u);
    EXPECT_EQ(mode_of(folder_ / "quenzo.db-journal"), 0600u);
    // Key b was written in write-ahead mode, so finding it shows that the row outlived closing,
    // narrowing and reopening.
    EXPECT_EQ(reopened->select("SELECT value FROM settings WHERE key = $1", json::array({"b"})).size(), 1u);
    ::umask(old_umask);
}

}  // namespace
}  // namespace qzn
