#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fmt/format.h>
#include <atomic>
#include <functional>
#include <future>
#include <latch>
#include <optional>
#include <thread>

#include "core/db.hpp"
#include "core/ctx.hpp"
#include "core/db_steps.hpp"
#include "market/gems.hpp"
#include "support/call.hpp"
#include "support/no_descriptor_left.hpp"
#include "support/seed.hpp"
#include "support/tcp_relay.hpp"
#include "support/test_db.hpp"
#include "support/slow_factor.hpp"

namespace qzn::db {
namespace {

using namespace std::chrono_literals;

// Sets an environment variable for one test and restores it afterwards.
class EnvVar {
public:
    EnvVar(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvVar() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(DbSettings, UrlFallsBackAndTrims) {
    const std::string fallback = [] {
        EnvVar unset("QZN_DB_URL", nullptr);
        return db_url();
    }();
    EXPECT_NE(fallback.find(":3306/Quenzo"), std::string::npos);
    for (const char* blank : {"", "   ", " \n\t ", "\xC2\x85"}) {
        EnvVar v("QZN_DB_URL", blank);
        EXPECT_EQ(db_url(), fallback);
    }
    EnvVar v("QZN_DB_URL", " \nmysql://u:p@h:1/d\n ");
    EXPECT_EQ(db_url(), "mysql://u:p@h:1/d");
}

TEST(DbSettings, OwnerEmailIsTrimmedAndLowerCased) {
    {
        EnvVar v("QZN_OWNER_EMAIL", "  Owner@Example.COM \n");
        EXPECT_EQ(owner_email(), "owner@example.com");
    }
    std::string fallback;
    {
        EnvVar v("QZN_OWNER_EMAIL", nullptr);
        fallback = owner_email();
    }
    EnvVar v("QZN_OWNER_EMAIL", "   ");
    EXPECT_EQ(owner_email(), fallback);
}

// A trigger whose reading a cluster's write set interrupted is the conflict
// it names: the work runs again rather than failing with the server's text.
TEST(DbErrors, ATriggerReadingLostToAConflictIsThatConflict) {
    struct Case {
        unsigned code;
        const char* message;
        unsigned expected;
    };
    const Case cases[] = {
        {1710,
         "Trigger 'posts_place_keys_on_insert' has an error in its body: 'Deadlock found when trying to get lock; "
         "try restarting transaction'",
         1213},
        {1711,
         "Unknown trigger has an error in its body: 'WSREP detected deadlock/conflict and aborted the transaction. "
         "Try restarting the transaction'",
         1213},
        {1710, "Trigger 't' has an error in its body: 'Lock wait timeout exceeded; try restarting transaction'", 1205},
        {1710, "Trigger 't' has an error in its body: 'Query execution was interrupted'", 1317},
        {1710,
         "Trigger 'feed_relations_heads_shown_again' has an error in its body: 'You have an error in your SQL "
         "syntax; check the manual that corresponds to your MariaDB server version for the right syntax to use "
         "near 'WHERE user_b = NEW.user_id LIMIT 1 OFFSET 500) IS NOT NULL THEN INSERT INTO f...' at line 1'",
         1213},
        {1711, "Unknown trigger has an error in its body: 'Query was empty'", 1213},
        {1710, "Trigger 't' has an error in its body: 'Unknown column 'x' in 'NEW''", 1710},
        {1064, "Deadlock found in the text of another error", 1064},
        {1213, "Deadlock found when trying to get lock", 1213},
        // The same failure met again on the table the node keeps open.
        {1064,
         "Trigger 'feed_relations_heads_shown' has an error in its body: 'You have an error in your SQL syntax; "
         "check the manual that corresponds to your MariaDB server version for the right syntax to use near ') IS "
         "NOT NULL THEN IF (SELECT followee_id FROM user_follows WHERE followee_id...' at line 1'",
         1213},
        {1064, "Unknown trigger has an error in its body: 'Query was empty'", 1213},
        {1064,
         "You have an error in your SQL syntax; check the manual that corresponds to your MariaDB server version for "
         "the right syntax to use near 'Trigger 'x' has an error in its body: ' at line 1",
         1064},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(code_behind_trigger_failure(c.code, c.message), c.expected);
    }
    EXPECT_EQ(code_behind_trigger_failure(1710, nullptr), 1710u);
}

TEST(DbErrors, TheTriggerAReadingFailedOnIsNamed) {
    const std::tuple<unsigned, const char*, std::optional<std::string>> cases[] = {
        {1064, "Trigger 'feed_relations_heads_shown' has an error in its body: 'You have an error in your SQL syntax'",
         "feed_relations_heads_shown"},
        {1710, "Trigger 'Quenzo.posts_place_keys_on_insert' has an error in its body: 'Deadlock found'",
         "posts_place_keys_on_insert"},
        {1711, "Unknown trigger has an error in its body: 'Query was empty'", std::nullopt},
        {1064, "You have an error in your SQL syntax near 'Trigger 'x' has an error in its body: '", std::nullopt},
        {1213, "Trigger 'x' has an error in its body: 'Deadlock found'", std::nullopt},
        {1064, "Trigger '' has an error in its body: 'x'", std::nullopt},
    };
    for (const auto& [code, message, expected] : cases) {
        SCOPED_TRACE(message);
        EXPECT_EQ(unread_trigger_of(code, message), expected);
    }
}

// A failure that names no trigger has the server read again the triggers of
// the statement's tables, and of the tables their triggers' bodies write.
TEST(DbErrors, TheTablesOfAStatementAreFoundForATriggerUnnamed) {
    EXPECT_TRUE(is_unnamed_trigger_failure("Unknown trigger has an error in its body: 'Query was empty'"));
    EXPECT_FALSE(is_unnamed_trigger_failure("Trigger 'x' has an error in its body: 'Query was empty'"));
    EXPECT_FALSE(is_unnamed_trigger_failure("Unknown column 'x'"));
    const std::pair<std::string_view, std::vector<std::string>> cases[] = {
        {"UPDATE posts SET content = ? WHERE id = ? AND user_id = ?", {"posts"}},
        {"INSERT IGNORE INTO post_likes (user_id, post_id) SELECT ?, p.id FROM posts p WHERE p.id = ?",
         {"post_likes", "posts"}},
        {"DELETE FROM `Quenzo`.`search_posts` WHERE post_id IN (SELECT id FROM posts)", {"search_posts", "posts"}},
        {"BEGIN IF NOT (OLD.content <=> NEW.content) THEN INSERT IGNORE INTO search_short_pending (post_id) VALUES "
         "(NEW.id); UPDATE feed_author_heads h JOIN users u ON u.id = h.user_id SET h.n = 1; END IF; END",
         {"search_short_pending", "feed_author_heads", "users"}},
        {"SELECT 1 FROM (SELECT id FROM t) x", {"t"}},
        {"SELECT NOW()", {}},
    };
    for (const auto& [sql, expected] : cases) {
        SCOPED_TRACE(sql);
        EXPECT_EQ(statement_tables(sql), expected);
    }
}

TEST(DbErrors, IndexHintsAreTakenOutWhole) {
    const std::pair<std::string_view, std::optional<std::string>> cases[] = {
        {"SELECT id FROM posts FORCE INDEX (idx_a) WHERE a = ?", "SELECT id FROM posts WHERE a = ?"},
        {"SELECT p.id FROM posts p FORCE INDEX (`idx_a`, PRIMARY) JOIN users u FORCE INDEX FOR ORDER BY (idx_b) ON "
         "u.id = p.user_id",
         "SELECT p.id FROM posts p JOIN users u ON u.id = p.user_id"},
        {"SELECT 1 FROM (SELECT id FROM t FORCE INDEX (k) LIMIT 1) x", "SELECT 1 FROM (SELECT id FROM t LIMIT 1) x"},
        {"SELECT id FROM posts WHERE a = ?", std::nullopt},
        {"SELECT 'FORCE INDEX ' FROM t", std::nullopt},
    };
    for (const auto& [sql, expected] : cases) {
        SCOPED_TRACE(sql);
        EXPECT_EQ(without_index_hints(sql), expected);
    }
}

TEST(DbUrl, Parsing) {
    auto o = parse_db_url("mysql://us%40er:p%3Ass@db.example:3307/Quenzo");
    EXPECT_EQ(o.user, "us@er");
    EXPECT_EQ(o.password, "p:ss");
    EXPECT_EQ(o.host, "db.example");
    EXPECT_EQ(o.port, 3307u);
    EXPECT_EQ(o.database, "Quenzo");
    for (const char* bad : {"localhost", "mysql://h:99999/d", "mysql://h:x/d", "postgres://h/d", "mysql://:3306/d",
                            "mysql://h/d?sslmode=bogus"}) {
        try {
            parse_db_url(bad);
            ADD_FAILURE() << bad;
        } catch (const DbError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("error with configuration: ", 0), 0u) << bad << ": " << e.what();
        }
    }
}

TEST(DbUrl, SeveralAddressesOfACluster) {
    auto o = parse_db_url("mysql://u:p@node1:3307,[::1]:3308,node3/Quenzo");
    ASSERT_EQ(o.endpoint_count(), 3u);
    EXPECT_EQ(o.host, "node1");
    EXPECT_EQ(o.port, 3307u);
    EXPECT_EQ(o.endpoint(1).host, "::1");
    EXPECT_EQ(o.endpoint(1).port, 3308u);
    EXPECT_EQ(o.endpoint(2).host, "node3");
    EXPECT_EQ(o.endpoint(2).port, 3306u);
    EXPECT_EQ(o.database, "Quenzo");
    EXPECT_EQ(parse_db_url("mysql://u@h:1/d").endpoint_count(), 1u);
    for (const char* bad : {"mysql://u@h1:1,/d", "mysql://u@,h2/d", "mysql://u@h1:x,h2/d"}) {
        try {
            parse_db_url(bad);
            ADD_FAILURE() << bad;
        } catch (const DbError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("error with configuration: ", 0), 0u) << bad << ": " << e.what();
        }
    }
}

class DbTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { database_ = std::make_unique<test::TestDatabase>("DbTest", true); }
    static void TearDownTestSuite() { database_.reset(); }
    static std::string url() { return database_->url(); }
    // A pool whose idle connections are pinged once idle for `idle`.
    static std::shared_ptr<Pool> pool_pinging_after(std::chrono::milliseconds idle) {
        PoolSettings settings;
        settings.idle_before_ping = idle;
        return Pool::create(parse_db_url(url()), settings);
    }
    static inline std::unique_ptr<test::TestDatabase> database_;
};

// A loopback port with nothing listening.
std::string closed_port_url() {
    return "mysql://nobody:x@127.0.0.1:1/none";
}

// A loopback port that accepts connections (the kernel completes them) but
// never says a word, like a host that hangs.
class SilentListener {
public:
    SilentListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd_, 16) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            throw std::runtime_error("no loopback listener");
        }
        port_ = ntohs(addr.sin_port);
    }
    ~SilentListener() { ::close(fd_); }
    std::string url() const { return fmt::format("mysql://nobody:x@127.0.0.1:{}/none", port_); }

private:
    int fd_ = -1;
    unsigned port_ = 0;
};

// The value of one of this connection's own status counters.
std::int64_t session_counter(Connection& c, const char* name) {
    auto rows = c.query_text(fmt::format("SHOW SESSION STATUS LIKE '{}'", name));
    return rows.empty() ? -1 : rows[0].i64(1);
}

template <typename Pred>
bool eventually(Pred pred) {
    for (int i = 0; i < 400; ++i) {
        if (pred()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return pred();
}

// A trigger the server failed to read has its table's triggers read again by
// the next statement outside a transaction: its triggers are the same after,
// and nothing of the change is left.
TEST_F(DbTest, ATriggerThatFailedToReadHasItsTableReadAgain) {
    auto nodes = std::make_shared<NodeChoice>(1);
    Connection conn(parse_db_url(url()), std::chrono::steady_clock::now() + std::chrono::seconds(10), kConnectTimeout,
                    nodes);
    conn.exec_text("CREATE TABLE reread_t (id INT PRIMARY KEY, n INT NOT NULL DEFAULT 0)");
    conn.exec_text("CREATE TRIGGER reread_t_counts BEFORE INSERT ON reread_t FOR EACH ROW SET NEW.n = NEW.id * 2");
    const auto triggers = [&] {
        std::vector<std::string> names;
        for (const auto& row : conn.query("SELECT TRIGGER_NAME FROM information_schema.TRIGGERS WHERE "
                                          "TRIGGER_SCHEMA = DATABASE() AND EVENT_OBJECT_TABLE = 'reread_t' ORDER BY 1"))
            names.push_back(row.str(0));
        return names;
    };
    nodes->trigger_unread("reread_t_counts");
    nodes->trigger_unread("reread_t_counts");
    nodes->trigger_unread("no_such_trigger");
    EXPECT_TRUE(nodes->has_unread_triggers());
    conn.exec("INSERT INTO reread_t (id) VALUES (?)", 4);
    EXPECT_FALSE(nodes->has_unread_triggers());
    EXPECT_EQ(triggers(), std::vector<std::string>{"reread_t_counts"});
    const auto row = conn.query_one("SELECT n FROM reread_t WHERE id = 4");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->i64(0), 8);
    // Inside a transaction the change waits for its end.
    {
        Transaction tx(conn);
        nodes->trigger_unread("reread_t_counts");
        conn.exec("INSERT INTO reread_t (id) VALUES (?)", 5);
        EXPECT_TRUE(nodes->has_unread_triggers());
        tx.commit();
    }
    conn.query("SELECT 1");
    EXPECT_FALSE(nodes->has_unread_triggers());
    EXPECT_EQ(triggers(), std::vector<std::string>{"reread_t_counts"});
    conn.exec_text("DROP TABLE reread_t");
}

TEST_F(DbTest, CellFailsWithPrefixThenRecovers) {
    std::string target = closed_port_url();
    std::mutex m;
    PoolCell cell(
        [&] {
            std::lock_guard lock(m);
            return target;
        },
        PoolSettings{10, 1, 1500ms, 300s, 1800s});
    try {
        cell.get();
        FAIL();
    } catch (const DbError& e) {
        EXPECT_STREQ(e.what(), "Connexion base de données : serveur injoignable, réessaie dans un instant.");
    }
    EXPECT_FALSE(cell.filled());
    {
        std::lock_guard lock(m);
        target = url();
    }
    auto pool = cell.get();
    EXPECT_TRUE(cell.filled());
    {
        std::lock_guard lock(m);
        target = closed_port_url();  // a changed URL has no effect once the pool exists
    }
    EXPECT_EQ(cell.get(), pool);
}

// With the server down or hung, a call answers within the connect time-out
// (not the 10 s acquire time-out) and in French; the next call tries again.
TEST_F(DbTest, UnreachableServerFailsFastInFrench) {
    SilentListener silent;
    struct Case {
        const char* what;
        std::string url;
        const char* text;
        // The client has no descriptor left for the link's socket.
        bool no_descriptor_left = false;
    };
    const Case cases[] = {
        {"closed port", closed_port_url(),
         "Connexion base de données : serveur injoignable, réessaie dans un instant."},
        {"silent port", silent.url(),
         "Connexion base de données : le serveur n'a pas répondu à temps, réessaie dans un instant."},
        {"no descriptor left", url(), "Connexion base de données : serveur injoignable, réessaie dans un instant.",
         true},
    };
    for (const auto& c : cases) {
        PoolCell cell([&] { return c.url; });
        for (int call = 0; call < 2; ++call) {
            const auto started = std::chrono::steady_clock::now();
            try {
                std::optional<test::NoDescriptorLeft> none;
                if (c.no_descriptor_left) none.emplace();
                cell.get();
                ADD_FAILURE() << c.what;
            } catch (const DbError& e) {
                EXPECT_STREQ(e.what(), c.text) << c.what;
            }
            const auto took = std::chrono::steady_clock::now() - started;
            EXPECT_LT(took, kConnectTimeout + 1500ms) << c.what;
            EXPECT_FALSE(cell.filled());
        }
    }
}

TEST_F(DbTest, CellReportsServerAndConfigurationErrors) {
    auto o = parse_db_url(url());
    PoolCell denied([&] { return fmt::format("mysql://{}:wrong@{}:{}/{}", o.user, o.host, o.port, o.database); });
    try {
        denied.get();
        FAIL();
    } catch (const DbError& e) {
        // The account's set-up step, never the server's English text.
        EXPECT_EQ(std::string(e.what()), fmt::format(fmt::runtime(kDbAccountRefused), o.user));
    }
    PoolCell bad([] { return std::string("localhost"); });
    try {
        bad.get();
        FAIL();
    } catch (const DbError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Connexion base de données : error with configuration: ", 0), 0u);
    }
}

TEST_F(DbTest, ConcurrentFirstCallsCreateOnePool) {
    std::atomic<int> resolutions{0};
    PoolCell cell([&] {
        ++resolutions;
        return url();
    });
    std::vector<std::future<std::shared_ptr<Pool>>> calls;
    for (int i = 0; i < 8; ++i) calls.push_back(std::async(std::launch::async, [&] { return cell.get(); }));
    auto first = calls[0].get();
    for (std::size_t i = 1; i < calls.size(); ++i) EXPECT_EQ(calls[i].get(), first);
    EXPECT_EQ(resolutions.load(), 8);  // the URL is resolved on every call
    EXPECT_EQ(first->size(), 1u);
}

// An index a statement names that is not there yet (built in the background
// on a large table) leaves the statement to the server's plan, also in a
// transaction, whose other writes stay.
TEST_F(DbTest, AStatementNamingAnIndexNotBuiltYetRunsWithoutTheHint) {
    auto pool = Pool::create(parse_db_url(url()));
    auto c = pool->acquire();
    c->exec_text("CREATE TABLE hinted (id INT PRIMARY KEY, a INT NOT NULL)");
    c->exec("INSERT INTO hinted (id, a) VALUES (1, 5), (2, 6)");
    const auto rows = c->query("SELECT id FROM hinted FORCE INDEX (idx_hinted_a) WHERE a = ? ORDER BY id", 6);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].i32(0), 2);
    {
        auto tx = pool->begin();
        tx->exec("INSERT INTO hinted (id, a) VALUES (3, 6)");
        EXPECT_EQ(tx->exec("UPDATE hinted FORCE INDEX (idx_hinted_a) SET a = 7 WHERE a = ?", 6).affected_rows, 2u);
        tx.commit();
    }
    EXPECT_EQ(c->query("SELECT COUNT(*) FROM hinted WHERE a = 7")[0].i64(0), 2);
    // Any other failure stays what it is.
    EXPECT_THROW(c->query("SELECT nope FROM hinted FORCE INDEX (idx_hinted_a)"), DbError);
}

TEST_F(DbTest, QueriesReadTypedRows) {
    auto pool = Pool::create(parse_db_url(url()));
    auto c = pool->acquire();
    c->exec_text(
        "CREATE TABLE t (id INT AUTO_INCREMENT PRIMARY KEY, name VARCHAR(64), n BIGINT UNSIGNED, r DOUBLE, "
        "d DECIMAL(10,2), at DATETIME, b BLOB, j LONGTEXT) DEFAULT CHARSET=utf8mb4 COLLATE utf8mb4_unicode_ci");
    auto r1 = c->exec("INSERT INTO t (name, n, r, d, at, b, j) VALUES (?, ?, ?, ?, ?, ?, ?)", "Élodie 🎮",
                      std::uint64_t{18446744073709551615ULL}, 2.5, "12.30", "2026-01-02 03:04:05", Blob{0, 1, 255},
                      std::string(300000, 'x'));
    EXPECT_EQ(r1.affected_rows, 1u);
    EXPECT_EQ(r1.last_insert_id, 1u);
    auto r2 = c->exec("INSERT INTO t (name) VALUES (?)", std::optional<std::string>());
    EXPECT_EQ(r2.last_insert_id, 2u);
    auto rows = c->query("SELECT id, name, n, r, d, at, b, j FROM t ORDER BY id");
    ASSERT_EQ(rows.size(), 2u);
    const auto& a = rows[0];
    EXPECT_EQ(a.i32("id"), 1);
    EXPECT_EQ(a.str("name"), "Élodie 🎮");
    EXPECT_EQ(a.u64("n"), 18446744073709551615ULL);
    EXPECT_EQ(a.f64("r"), 2.5);
    EXPECT_EQ(a.str("d"), "12.30");
    EXPECT_EQ(a.str("at"), "2026-01-02 03:04:05");
    EXPECT_EQ(iso_utc(a.str("at")), "2026-01-02T03:04:05Z");
    EXPECT_EQ(a.blob(6), (Blob{0, 1, 255}));
    EXPECT_EQ(a.str("j").size(), 300000u);
    const auto& b = rows[1];
    EXPECT_EQ(b.opt_str("name"), std::nullopt);
    EXPECT_EQ(b.str("name"), "");
    EXPECT_EQ(b.opt_i64("n"), std::nullopt);
    EXPECT_EQ(b.to_json()["name"], nullptr);
    // Hostile text is only ever data.
    c->exec("INSERT INTO t (name) VALUES (?)", "x'); DROP TABLE t; --");
    EXPECT_EQ(c->query("SELECT COUNT(*) FROM t WHERE name = ?", "x'); DROP TABLE t; --")[0].i64(0), 1);
    // Statements are prepared once per connection.
    const auto cached = c->cached_statements();
    c->query("SELECT id FROM t WHERE id = ?", 1);
    c->query("SELECT id FROM t WHERE id = ?", 2);
    EXPECT_EQ(c->cached_statements(), cached + 1);
    EXPECT_THROW(c->query("SELECT id FROM t WHERE id = ?"), DbError);
}

// Once its table was reopened, a kept statement that lists the distinct keys
// of an index walks every entry of it; a fresh read prepares its statement
// for the call, reads one entry per key, answers the same rows and leaves no
// statement of its text behind.
TEST_F(DbTest, AFreshReadReadsOneEntryPerKeyAfterItsTableWasReopened) {
    auto pool = Pool::create(parse_db_url(url()));
    auto c = pool->acquire();
    constexpr std::int64_t kRows = 20'000;
    c->exec_text(
        "CREATE TABLE keyed (id INT AUTO_INCREMENT PRIMARY KEY, k VARCHAR(32) NOT NULL, at INT NOT NULL, INDEX "
        "idx_keyed (k, at)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE utf8mb4_unicode_ci");
    c->exec_text(
        fmt::format("INSERT INTO keyed (k, at) SELECT CONCAT('k', seq % 20), seq FROM seq_0_to_{}", kRows - 1));
    c->exec_text("ANALYZE TABLE keyed");
    constexpr std::string_view kKeys = "SELECT DISTINCT k FROM keyed WHERE k LIKE ? ORDER BY k";
    const auto keys = [](const Rows& rows) {
        std::vector<std::string> out;
        for (const auto& row : rows) out.push_back(row.str(0));
        return out;
    };
    const std::vector<std::string> expected = {"k1",  "k10", "k11", "k12", "k13", "k14",
                                               "k15", "k16", "k17", "k18", "k19"};
    const auto entries_read = [&](const std::function<Rows()>& read) {
        const auto before = session_counter(*c, "Handler_read_next");
        EXPECT_EQ(keys(read()), expected);
        return session_counter(*c, "Handler_read_next") - before;
    };
    const auto pattern = params("%1%");
    const std::function<Rows()> kept = [&] { return c->query(kKeys, std::span<const Value>(pattern)); };
    const std::function<Rows()> fresh = [&] { return c->query_fresh(kKeys, pattern); };
    EXPECT_LT(entries_read(kept), kRows / 10) << "a kept statement before the table is reopened";
    c->exec_text("FLUSH TABLES keyed");
    const auto walked = entries_read(kept);
    const auto cached = c->cached_statements();
    const auto read = entries_read(fresh);
    EXPECT_EQ(c->cached_statements(), cached - 1) << "the kept copy is closed, the fresh one not kept";
    if (walked < kRows) GTEST_SKIP() << "this server keeps the plan of a statement after its table was reopened";
    EXPECT_LT(read, kRows / 10);
    c->exec_text("FLUSH TABLES keyed");
    EXPECT_LT(entries_read(fresh), kRows / 10) << "a second fresh read";
    EXPECT_EQ(c->cached_statements(), cached - 1);
}

TEST_F(DbTest, SessionSettingsAreUtcAndUtf8mb4) {
    auto pool = Pool::create(parse_db_url(url()));
    auto row = pool->query_one("SELECT @@session.time_zone, @@character_set_connection, @@sql_mode");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->str(0), "+00:00");
    EXPECT_EQ(row->str(1), "utf8mb4");
    EXPECT_NE(row->str(2).find("PIPES_AS_CONCAT"), std::string::npos);
    EXPECT_NE(row->str(2).find("NO_ENGINE_SUBSTITUTION"), std::string::npos);
    // A row lock is waited for seconds, not the server's 50.
    EXPECT_EQ(pool->query_one("SELECT @@session.innodb_lock_wait_timeout")->i64(0), kLockWait.count());
}

// An idle connection that is pinged before it is handed out, on a server
// that stopped answering without closing anything: the ping waits the
// statement's bound, not until the server comes back, and the caller reads
// the French sentence without a new opening's wait after it.
TEST_F(DbTest, APingOnAPausedServerAnswersWithinTheStatementBound) {
    const auto direct = parse_db_url(url());
    test::TcpRelay relay(static_cast<int>(direct.port));
    auto through = direct;
    through.host = "127.0.0.1";
    through.port = static_cast<unsigned>(relay.port());
    through.socket.clear();
    PoolSettings settings;
    settings.idle_before_ping = 0ms;  // every hand-out pings
    auto pool = Pool::create(through, settings);
    relay.freeze();
    const auto started = std::chrono::steady_clock::now();
    auto pending = std::async(std::launch::async, [&]() -> std::string {
        try {
            pool->acquire();
            return "a silent server answered";
        } catch (const UnavailableError& e) {
            return e.what();
        }
    });
    const bool answered = pending.wait_for(test::scaled(kStatementTimeout + 5s)) == std::future_status::ready;
    const auto took = std::chrono::steady_clock::now() - started;
    relay.thaw();
    const auto answer = pending.get();
    ASSERT_TRUE(answered) << "the ping waited for the server without bound";
    EXPECT_EQ(answer, kDbUnreachable);
    EXPECT_GE(took, kStatementTimeout - 1s);
    // Once it answers again, a new connection serves.
    EXPECT_EQ(pool->query_one("SELECT 1")->i64(0), 1);
}

// The server's address first, then `spare` in front of it: a node found
// lost moves the pool to the spare one, which counts the links it takes.
ConnectOptions with_spare_address(const ConnectOptions& direct, const test::TcpRelay& spare) {
    auto two = direct;
    two.host = "127.0.0.1";
    two.socket.clear();
    two.endpoints = {Endpoint{"127.0.0.1", direct.port}, Endpoint{"127.0.0.1", static_cast<unsigned>(spare.port())}};
    return two;
}

// The server ends an ordinary statement itself before the link's bound;
// the statements that may run for minutes (schema changes, a migration's
// steps) get no time from it.
TEST_F(DbTest, TheServerBoundsOrdinaryStatementsOnly) {
    auto pool = Pool::create(parse_db_url(url()));
    pool->exec("CREATE TABLE IF NOT EXISTS bounded (v INT) ENGINE=InnoDB");
    auto conn = pool->acquire();
    struct Case {
        const char* what;
        bool long_scope;
        const char* sql;
        std::int64_t server_time;
    };
    const Case cases[] = {
        {"an ordinary read", false, "SELECT @@max_statement_time", kServerStatementTime.count()},
        {"a migration's step", true, "SELECT @@max_statement_time", 0},
        {"an ordinary read after it", false, "SELECT @@max_statement_time", kServerStatementTime.count()},
    };
    for (const auto& c : cases) {
        std::optional<LongStatements> scope;
        if (c.long_scope) scope.emplace();
        EXPECT_EQ(static_cast<std::int64_t>(conn->query_one(c.sql)->f64(0)), c.server_time) << c.what;
    }
    // A schema statement runs without the server's time, the next ordinary
    // one with it again.
    conn->exec_text("ALTER TABLE bounded COMMENT = 'bounded'");
    EXPECT_EQ(static_cast<std::int64_t>(conn->query_one("SELECT @@max_statement_time")->f64(0)),
              kServerStatementTime.count());
}

// A statement the live server runs longer than it lets one run: the server
// ends it, the caller reads the too-long sentence, and the same connection
// and node serve the next statement.
TEST_F(DbTest, AStatementTheServerEndsAsTooLongKeepsTheConnectionAndTheNode) {
    // A second address that would serve too: a lost node moves the pool there.
    const auto direct = parse_db_url(url());
    test::TcpRelay spare(static_cast<int>(direct.port));
    auto pool = Pool::create(with_spare_address(direct, spare));
    pool->exec("CREATE TABLE IF NOT EXISTS slow_rows (id INT PRIMARY KEY, v INT NOT NULL) ENGINE=InnoDB");
    pool->exec("DELETE FROM slow_rows");
    pool->exec("INSERT INTO slow_rows VALUES (1, 0)");
    struct Case {
        const char* what;
        bool in_transaction;
        const char* sql;
    };
    const Case cases[] = {
        {"a long read", false, "SELECT SLEEP(60)"},
        {"a long read in a transaction", true, "SELECT v + SLEEP(60) FROM slow_rows WHERE id = 1"},
    };
    for (const auto& c : cases) {
        auto conn = pool->acquire();
        const auto id = conn->query_one("SELECT CONNECTION_ID()")->i64(0);
        const auto started = std::chrono::steady_clock::now();
        try {
            if (c.in_transaction) {
                Transaction tx(*conn);
                tx->exec("UPDATE slow_rows SET v = v + 1 WHERE id = 1");
                tx->query(c.sql);
                tx.commit();
            } else {
                conn->query(c.sql);
            }
            ADD_FAILURE() << c.what << ": the statement ran to its end";
        } catch (const UnavailableError& e) {
            EXPECT_EQ(std::string(e.what()), kDbTooLong) << c.what;
            EXPECT_EQ(e.code(), 1969u) << c.what;
        }
        EXPECT_LT(std::chrono::steady_clock::now() - started, kStatementTimeout) << c.what;
        EXPECT_FALSE(conn->broken()) << c.what;
        EXPECT_FALSE(conn->silent()) << c.what;
        EXPECT_EQ(conn->query_one("SELECT CONNECTION_ID()")->i64(0), id) << c.what;
        EXPECT_EQ(pool->current_endpoint(), 0u) << c.what;
        // Nothing of the transaction the long read ended was kept.
        EXPECT_EQ(conn->query_one("SELECT v FROM slow_rows WHERE id = 1")->i64(0), 0) << c.what;
    }
    EXPECT_EQ(spare.accepted(), 0);
    EXPECT_EQ(pool->size(), 1u);
}

// A statement writing rows as fast as it can, which the server ends at its
// bound: undoing what it wrote holds the reply past the link's own bound.
// The node answers a short look on a fresh link meanwhile: the caller reads
// the too-long sentence, not that the server cannot be reached, and the node
// is kept; only the link, whose reply is still to come, is dropped. The
// bounds are the test's own: a second on the server, a little more on the
// link, which the undoing of a second of writes outlasts.
TEST_F(DbTest, AStatementWhoseUndoingOutlastsTheLinksBoundAnswersTooLongAndKeepsTheNode) {
    const auto direct = parse_db_url(url());
    test::TcpRelay spare(static_cast<int>(direct.port));
    auto pool = Pool::create(with_spare_address(direct, spare));
    pool->exec(
        "CREATE TABLE IF NOT EXISTS undone_rows (id BIGINT PRIMARY KEY, v BIGINT NOT NULL, w CHAR(32) NOT NULL, KEY "
        "(v), KEY (w)) ENGINE=InnoDB");
    {
        auto conn = pool->acquire();
        conn->exec_text("SET max_statement_time = 1");
        conn->set_statement_bound(1'050ms);
        try {
            conn->exec_text("INSERT INTO undone_rows SELECT seq, seq, MD5(seq) FROM seq_1_to_100000000");
            ADD_FAILURE() << "the write ran to its end";
        } catch (const UnavailableError& e) {
            EXPECT_EQ(std::string(e.what()), kDbTooLong);
        }
        // The reply was still to come when the link's bound was met.
        EXPECT_TRUE(conn->broken());
        EXPECT_FALSE(conn->silent());
    }
    EXPECT_EQ(pool->current_endpoint(), 0u);
    EXPECT_EQ(pool->query_one("SELECT COUNT(*) FROM undone_rows")->i64(0), 0);
    EXPECT_EQ(spare.accepted(), 0);
}

TEST_F(DbTest, TransactionsCommitOrRollBack) {
    auto pool = Pool::create(parse_db_url(url()));
    pool->exec("CREATE TABLE IF NOT EXISTS tx (v INT) ENGINE=InnoDB");
    {
        auto tx = pool->begin();
        tx->exec("INSERT INTO tx VALUES (?)", 1);
    }
    {
        auto tx = pool->begin();
        tx->exec("INSERT INTO tx VALUES (?)", 2);
        tx.commit();
    }
    auto rows = pool->query("SELECT v FROM tx");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].i32(0), 2);
}

// A transaction that the server ended under it (here a statement that ends
// it on its own, through either protocol) fails at that reply as a write
// conflict, and so does the first reply that finds it gone: what follows
// never runs outside the transaction.
TEST_F(DbTest, ATransactionEndedUnderItFailsAsAConflict) {
    auto pool = Pool::create(parse_db_url(url()));
    pool->exec("CREATE TABLE IF NOT EXISTS kept (k INT, v INT) ENGINE=InnoDB");
    using Step = std::function<void(Connection&)>;
    struct Case {
        const char* what;
        Step ending;  // sent inside the transaction after its first insert
        bool conflict;
        std::int64_t landed;  // of the case's rows, how many are there at the end
    };
    const Case cases[] = {
        {"a text statement that ends it",
         [](Connection& c) { c.exec_text("CREATE TABLE IF NOT EXISTS kept_text (v INT)"); }, true, 1},
        {"a prepared statement that ends it",
         [](Connection& c) { c.exec("CREATE TABLE IF NOT EXISTS kept_prepared (v INT)"); }, true, 1},
        {"a commit sent as a statement, then a prepared read",
         [](Connection& c) {
             c.exec_text("COMMIT");
             c.query("SELECT COUNT(*) FROM kept");
         },
         true, 1},
        {"a read", [](Connection& c) { c.query("SELECT COUNT(*) FROM kept"); }, false, 0},
    };
    int k = 0;
    for (const auto& c : cases) {
        ++k;
        bool conflict = false;
        try {
            auto tx = pool->begin();
            tx->exec("INSERT INTO kept VALUES (?, 1)", k);
            c.ending(*tx);
            tx->exec("INSERT INTO kept VALUES (?, 2)", k);
        } catch (const DbError& e) {
            conflict = e.is_conflict();
        }
        EXPECT_EQ(conflict, c.conflict) << c.what;
        // The second insert never lands: it failed to run, or was rolled back
        // with the transaction left uncommitted.
        EXPECT_EQ(pool->query_one("SELECT COUNT(*) FROM kept WHERE k = ? AND v = 2", k)->i64(0), 0) << c.what;
        EXPECT_EQ(pool->query_one("SELECT COUNT(*) FROM kept WHERE k = ?", k)->i64(0), c.landed) << c.what;
    }
}

TEST_F(DbTest, PoolCapsConnectionsAndServesWaitersInOrder) {
    auto pool = Pool::create(parse_db_url(url()), PoolSettings{3, 1, 5s, 300s, 1800s});
    std::vector<PooledConnection> held;
    for (int i = 0; i < 3; ++i) held.push_back(pool->acquire());
    EXPECT_EQ(pool->size(), 3u);
    try {
        pool->acquire();
        FAIL();
    } catch (const UnavailableError& e) {
        EXPECT_STREQ(e.what(),
                     "Connexion base de données : le serveur n'a pas répondu à temps, réessaie dans un instant.");
    }
    std::vector<int> order;
    std::mutex m;
    std::promise<void> done;
    std::shared_future<void> finished = done.get_future().share();
    std::vector<std::thread> waiters;
    auto wait_for_waiters = [&](unsigned n) { qzn::test::poll_until([&] { return pool->waiting() >= n; }, 2s, 5ms); };
    for (int i = 0; i < 2; ++i) {
        waiters.emplace_back([&, i] {
            auto c = pool->acquire();
            {
                std::lock_guard lock(m);
                order.push_back(i);
            }
            finished.wait();  // hold the connection until the test is done
        });
        wait_for_waiters(i + 1);  // the second caller queues behind the first
    }
    auto served = [&] {
        for (int i = 0; i < 400; ++i) {
            {
                std::lock_guard lock(m);
                if (!order.empty()) return order;
            }
            std::this_thread::sleep_for(5ms);
        }
        return order;
    };
    held.pop_back();  // one connection back: it goes to the first waiter
    EXPECT_EQ(served(), (std::vector<int>{0}));
    held.pop_back();
    qzn::test::poll_until([&] { return served().size() >= 2; }, 2s, 5ms);
    EXPECT_EQ(served(), (std::vector<int>{0, 1}));
    done.set_value();
    for (auto& t : waiters) t.join();
    EXPECT_LE(pool->size(), 3u);
}

// Uses the pool's only connection once and waits until it is back in the
// idle set, checked; its server-side id.
std::int64_t park_one_connection(Pool& pool) {
    std::int64_t id;
    {
        auto c = pool.acquire();
        id = c->query("SELECT CONNECTION_ID()")[0].i64(0);
    }
    EXPECT_TRUE(eventually([&] { return pool.idle_count() == 1; }));
    return id;
}

void kill_connection(std::int64_t id) {
    test::TestDatabase("DbKiller", true).connect()->exec_text(fmt::format("KILL CONNECTION {}", id));
}

// A connection the server dropped while it sat idle long enough to be
// pinged fails its hand-out ping and is replaced without the caller noticing.
TEST_F(DbTest, BrokenIdleConnectionIsReplaced) {
    PoolSettings settings;
    settings.idle_before_ping = 0ms;
    auto pool = Pool::create(parse_db_url(url()), settings);
    const auto first_id = park_one_connection(*pool);
    kill_connection(first_id);
    const auto pings = pool->pings_sent();
    auto c = pool->acquire();
    EXPECT_NE(c->query("SELECT CONNECTION_ID()")[0].i64(0), first_id);
    EXPECT_EQ(pool->pings_sent(), pings + 1);
}

// Pings seen by the server on one connection between two hand-outs: none
// when it comes back, none when it is handed out again soon after, one after
// a long idle time.
TEST_F(DbTest, OnlyALongIdleConnectionIsPinged) {
    struct Case {
        const char* what;
        std::chrono::milliseconds idle_before_ping;
        bool last_statement_fails;
        std::int64_t pings;
    };
    const Case cases[] = {
        {"returned moments ago", kIdleBeforePing, false, 0},
        {"returned after a failed statement", kIdleBeforePing, true, 0},
        {"idle past the window", 0ms, false, 1},
    };
    static_assert(kIdleBeforePing >= 10s && kIdleBeforePing <= 60s, "tens of seconds, far below wait_timeout");
    for (const auto& c : cases) {
        auto pool = pool_pinging_after(c.idle_before_ping);
        std::int64_t before;
        {
            auto conn = pool->acquire();
            before = session_counter(*conn, "Com_admin_commands");
            if (c.last_statement_fails) {
                EXPECT_THROW(conn->query("SELECT nope FROM missing_table"), DbError);
            }
        }
        // Back in the idle set at once: no check on the way back.
        EXPECT_EQ(pool->idle_count(), 1u) << c.what;
        const auto pings = static_cast<std::int64_t>(pool->pings_sent());
        auto conn = pool->acquire();
        EXPECT_EQ(session_counter(*conn, "Com_admin_commands") - before, c.pings) << c.what;
        EXPECT_EQ(static_cast<std::int64_t>(pool->pings_sent()) - pings, c.pings) << c.what;
        EXPECT_EQ(pool->size(), 1u) << c.what;
    }
}

// The server drops a connection that sat in the pool, too soon for a ping:
// the first statement of the next hand-out is run again, once, on a fresh
// link when that cannot apply it twice (a read, or a statement that never
// reached the server); a write that may have reached it answers the French
// sentence, and the pool replaces the connection.
TEST_F(DbTest, AStatementMeetingADroppedConnectionIsRetriedOnceWhenSafe) {
    auto pool = Pool::create(parse_db_url(url()));
    pool->exec("CREATE TABLE IF NOT EXISTS dropped (id INT PRIMARY KEY, v INT NOT NULL) ENGINE=InnoDB");
    pool->exec("DELETE FROM dropped");
    constexpr std::string_view kInsert = "INSERT INTO dropped (id, v) VALUES (?, ?)";
    struct Case {
        const char* what;
        std::function<void(Connection&)> statement;
        bool retried;
    };
    const Case cases[] = {
        {"a read", [](Connection& c) { c.query("SELECT COUNT(*) FROM dropped"); }, true},
        {"a fresh read", [](Connection& c) { c.query_fresh("SELECT COUNT(*) FROM dropped"); }, true},
        {"a transaction's start", [](Connection& c) { Transaction tx(c); }, true},
        {"a write prepared before", [&](Connection& c) { c.exec(kInsert, 2, 2); }, false},
        {"a write never prepared on that link", [](Connection& c) { c.exec("UPDATE dropped SET v = v + 1"); }, true},
    };
    int row = 10;
    for (const auto& c : cases) {
        std::int64_t first_id;
        {
            auto conn = pool->acquire();
            conn->exec(kInsert, ++row, 0);  // prepares the insert on this link
            first_id = conn->query("SELECT CONNECTION_ID()")[0].i64(0);
        }
        kill_connection(first_id);
        auto conn = pool->acquire();
        const auto relinks = conn->relinks();
        if (c.retried) {
            EXPECT_NO_THROW(c.statement(*conn)) << c.what;
            EXPECT_EQ(conn->relinks(), relinks + 1) << c.what;
            EXPECT_NE(conn->query("SELECT CONNECTION_ID()")[0].i64(0), first_id) << c.what;
        } else {
            try {
                c.statement(*conn);
                ADD_FAILURE() << c.what << ": a write on a dropped link answered";
            } catch (const UnavailableError& e) {
                EXPECT_STREQ(e.what(), kDbUnreachable) << c.what;
            }
            EXPECT_TRUE(conn->broken()) << c.what;
        }
    }
    // Later statements of one hand-out are never retried: a dropped link in
    // the middle of a caller's work answers the French sentence.
    auto conn = pool->acquire();
    conn->query("SELECT 1");
    kill_connection(conn->query("SELECT CONNECTION_ID()")[0].i64(0));
    EXPECT_THROW(conn->query("SELECT 1"), UnavailableError);
}

// The addresses of a URL are tried in order: a closed first address sends
// the pool to the next one, which new connections then keep.
TEST_F(DbTest, AClosedFirstAddressMovesThePoolToTheNext) {
    auto o = parse_db_url(url());
    const auto listed =
        fmt::format("mysql://{}:{}@127.0.0.1:1,{}:{}/{}", o.user, o.password, o.host, o.port, o.database);
    const auto started = std::chrono::steady_clock::now();
    auto pool = Pool::create(parse_db_url(listed));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
    EXPECT_EQ(pool->current_endpoint(), 1u);
    EXPECT_EQ(pool->query("SELECT 1")[0].i32(0), 1);
    std::vector<PooledConnection> two;
    two.push_back(pool->acquire());
    two.push_back(pool->acquire());
    for (auto& c : two) EXPECT_EQ(c->endpoint_index(), 1u);
}

TEST_F(DbTest, UpkeepClosesIdleConnectionsAndKeepsTheMinimum) {
    auto pool = Pool::create(parse_db_url(url()), PoolSettings{10, 1, 5s, 100ms, 1800s, 3600s});
    {
        auto a = pool->acquire();
        auto b = pool->acquire();
    }
    EXPECT_EQ(pool->size(), 2u);
    std::this_thread::sleep_for(200ms);
    pool->maintain();
    EXPECT_EQ(pool->size(), 1u);
    EXPECT_EQ(pool->idle_count(), 1u);
    EXPECT_EQ(pool->query("SELECT 1")[0].i32(0), 1);
}

// Two transactions taking the same two rows in opposite orders: InnoDB rolls
// one back as a deadlock victim, which runs again and both writes land.
TEST_F(DbTest, DeadlockVictimRunsAgain) {
    auto pool = Pool::create(parse_db_url(url()));
    pool->exec("CREATE TABLE IF NOT EXISTS crossed (id INT PRIMARY KEY, v INT NOT NULL) ENGINE=InnoDB");
    pool->exec("DELETE FROM crossed");
    pool->exec("INSERT INTO crossed VALUES (1, 0), (2, 0)");
    std::latch both_hold_one(2);
    std::atomic<int> runs{0};
    const auto write = [&](int first, int second) {
        bool waited = false;
        qzn::db_transaction_step("crossed", [&] {
            ++runs;
            auto tx = pool->begin();
            tx->exec("UPDATE crossed SET v = v + 1 WHERE id = ?", first);
            if (!waited) {
                waited = true;
                both_hold_one.arrive_and_wait();
            }
            tx->exec("UPDATE crossed SET v = v + 1 WHERE id = ?", second);
            tx.commit();
        });
    };
    std::thread a([&] { write(1, 2); });
    std::thread b([&] { write(2, 1); });
    a.join();
    b.join();
    EXPECT_EQ(pool->query("SELECT SUM(v) FROM crossed")[0].i64(0), 4);
    EXPECT_EQ(runs.load(), 3);

    // A victim of every run answers the French sentence with the label,
    // never the server's text.
    int conflict_runs = 0;
    try {
        qzn::db_transaction_step("crossed", [&] {
            ++conflict_runs;
            throw DbError(kDbConflict, 1213, "Deadlock found when trying to get lock; try restarting transaction");
        });
        ADD_FAILURE() << "no failure";
    } catch (const qzn::CommandError& e) {
        EXPECT_EQ(std::string(e.what()), std::string("crossed: ") + kDbConflict);
    }
    EXPECT_EQ(conflict_runs, 5);

    // Any other failure is the command's failure at once, with its label.
    int other_runs = 0;
    try {
        qzn::db_transaction_step("crossed", [&] {
            ++other_runs;
            throw DbError("Duplicate entry", 1062);
        });
        ADD_FAILURE() << "no failure";
    } catch (const qzn::CommandError& e) {
        EXPECT_STREQ(e.what(), "crossed: Duplicate entry");
    }
    EXPECT_EQ(other_runs, 1);
}

// A unit of work (a command, a loop pass) whose first set-up landed some of
// its rows and then lost a conflict runs again from its start, the set-up
// with it, as two clients' first calls making one set-up at once may; its
// own writes made before the set-up still keep it from running again.
TEST_F(DbTest, AUnitWhoseSetUpLostAConflictAfterItsFirstRowsRunsAgain) {
    auto pool = Pool::create(parse_db_url(url()));
    pool->exec("CREATE TABLE IF NOT EXISTS set_up_rows (id INT AUTO_INCREMENT PRIMARY KEY) ENGINE=InnoDB");
    pool->exec("DELETE FROM set_up_rows");
    qzn::Runtime runtime([u = url()] { return u; });
    qzn::Ctx ctx(runtime, "set_up_test");
    const DbError lost(kDbConflict, 1213, "Deadlock found when trying to get lock; try restarting transaction");
    int runs = 0, set_ups = 0;
    const auto answer = qzn::rerun_on_conflict("set_up_test", [&] {
        ++runs;
        qzn::ensure_once(ctx, "set_up_rows", [&] {
            ++set_ups;
            pool->exec("INSERT INTO set_up_rows VALUES ()");
            if (set_ups == 1) throw lost;
        });
        return 7;
    });
    EXPECT_EQ(answer, 7);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(set_ups, 2);
    // Made once: the next unit does not make it again.
    qzn::rerun_on_conflict("set_up_test", [&] {
        qzn::ensure_once(ctx, "set_up_rows", [&] { ++set_ups; });
        return 0;
    });
    EXPECT_EQ(set_ups, 2);

    runs = 0;
    try {
        qzn::rerun_on_conflict("set_up_test", [&]() -> int {
            ++runs;
            pool->exec("INSERT INTO set_up_rows VALUES ()");
            qzn::ensure_once(ctx, "other_set_up", [&] { throw lost; });
            return 0;
        });
        ADD_FAILURE() << "no failure";
    } catch (const qzn::CommandError& e) {
        EXPECT_EQ(std::string(e.what()), std::string("set_up_test: ") + kDbConflict);
    }
    EXPECT_EQ(runs, 1);
}

// Calls one after the other keep to the connection opened first, where the
// statements they repeat are prepared already, whichever connection came
// back last; the others are left to age out.
TEST_F(DbTest, CallsKeepToTheConnectionOpenedFirst) {
    constexpr std::string_view kPolled = "SELECT CONNECTION_ID() AS id, ? AS tag";
    struct Case {
        const char* what;
        std::chrono::milliseconds idle_before_ping;
        std::uint64_t pings_per_call;
    };
    const Case cases[] = {
        {"both used moments ago", kIdleBeforePing, 0},
        {"both idle past the ping's time", 0ms, 1},
    };
    for (const auto& c : cases) {
        auto pool = pool_pinging_after(c.idle_before_ping);
        std::int64_t first;
        {
            auto opened_first = pool->acquire();
            auto opened_next = pool->acquire();
            first = opened_first->query(kPolled, 0)[0].i64(0);
            opened_next->query(kPolled, 0);
            auto back_before_the_other = std::move(opened_first);
        }
        for (int call = 1; call <= 3; ++call) {
            const auto pings = pool->pings_sent();
            auto conn = pool->acquire();
            const auto cached = conn->cached_statements();
            EXPECT_EQ(conn->query(kPolled, call)[0].i64(0), first) << c.what << ", call " << call;
            EXPECT_EQ(conn->cached_statements(), cached) << c.what << ": prepared again";
            EXPECT_EQ(pool->pings_sent() - pings, c.pings_per_call) << c.what;
        }
        EXPECT_EQ(pool->size(), 2u) << c.what;
    }
}

// A row another session holds past the lock wait: the waiting transaction
// runs once more, then answers the French sentence, never the server's
// text; a holder that lets go before the second run lets it through.
TEST_F(DbTest, ARowHeldPastTheLockWaitRunsAgainTwiceThenAnswersInFrench) {
    auto pool = Pool::create(parse_db_url(url()));
    pool->exec("CREATE TABLE IF NOT EXISTS held (id INT PRIMARY KEY, v INT NOT NULL) ENGINE=InnoDB");
    pool->exec("DELETE FROM held");
    pool->exec("INSERT INTO held VALUES (1, 0)");
    struct Case {
        const char* what;
        bool let_go_before_second_run;
        std::int64_t v_after;
        int runs;
    };
    const Case cases[] = {
        {"the holder keeps the row", false, 0, 3},
        {"the holder lets go before the second run", true, 1, 2},
    };
    for (const auto& c : cases) {
        auto holder = database_->connect();
        holder->exec_text("START TRANSACTION");
        holder->query("SELECT v FROM held WHERE id = 1 FOR UPDATE");
        int runs = 0;
        try {
            qzn::db_transaction_step("held", [&] {
                if (++runs == 2 && c.let_go_before_second_run) holder->exec_text("ROLLBACK");
                auto tx = pool->begin();
                tx->exec("UPDATE held SET v = v + 1 WHERE id = 1");
                tx.commit();
            });
            EXPECT_TRUE(c.let_go_before_second_run) << c.what << ": the update went through";
        } catch (const qzn::CommandError& e) {
            EXPECT_FALSE(c.let_go_before_second_run) << c.what << ": " << e.what();
            EXPECT_EQ(std::string(e.what()), std::string("held: ") + kDbConflict) << c.what;
        }
        EXPECT_EQ(runs, c.runs) << c.what;
        holder.reset();
        EXPECT_EQ(pool->query_one("SELECT v FROM held WHERE id = 1")->i64(0), c.v_after) << c.what;
        pool->exec("UPDATE held SET v = 0");
    }
}

// A read that the server interrupts (a schema change replicated from another
// node kills the statements in its way, as KILL QUERY does here) runs once
// more, then answers the French sentence, never "Query execution was
// interrupted"; a read that the second run lets through answers its rows.
TEST_F(DbTest, AnInterruptedReadRunsAgainOnceThenAnswersInFrench) {
    auto pool = Pool::create(parse_db_url(url()));
    pool->exec("CREATE TABLE IF NOT EXISTS interrupted (id INT PRIMARY KEY, v INT NOT NULL) ENGINE=InnoDB");
    pool->exec("DELETE FROM interrupted");
    pool->exec("INSERT INTO interrupted VALUES (1, 7)");
    constexpr const char* kRead = "SELECT v FROM interrupted WHERE id = 1 LOCK IN SHARE MODE";
    struct Case {
        const char* what;
        int interrupted_runs;
    };
    const Case cases[] = {
        {"every run is interrupted", 2},
        {"the first run only", 1},
    };
    for (const auto& c : cases) {
        auto holder = database_->connect();
        holder->exec_text("START TRANSACTION");
        holder->query("SELECT v FROM interrupted WHERE id = 1 FOR UPDATE");
        auto watcher = database_->connect();
        std::atomic<int> runs{0};
        std::atomic<bool> done{false};
        // Run `run` of the read waits on the held row: answers its id.
        const auto waiting_run = [&](int run) -> std::optional<std::int64_t> {
            while (!done) {
                if (runs == run) {
                    const auto found =
                        watcher->query("SELECT ID FROM information_schema.PROCESSLIST WHERE INFO = ?", kRead);
                    if (!found.empty()) return found.front().i64(0);
                }
                std::this_thread::sleep_for(5ms);
            }
            return std::nullopt;
        };
        // The read's runs are killed while they wait, or the holder lets go
        // once the second one waits.
        std::thread interrupter([&] {
            for (int run = 1; run <= 2; ++run) {
                const auto id = waiting_run(run);
                if (!id) return;
                if (run > c.interrupted_runs) {
                    holder->exec_text("ROLLBACK");
                    return;
                }
                watcher->exec_text(fmt::format("KILL QUERY {}", *id));
            }
        });
        try {
            const auto v = qzn::db_transaction_step("lu", [&] {
                ++runs;
                return pool->query_one(kRead)->i64(0);
            });
            EXPECT_EQ(c.interrupted_runs, 1) << c.what << ": read " << v;
            EXPECT_EQ(v, 7) << c.what;
        } catch (const qzn::CommandError& e) {
            EXPECT_EQ(c.interrupted_runs, 2) << c.what << ": " << e.what();
            EXPECT_EQ(std::string(e.what()), std::string("lu: ") + kDbConflict) << c.what;
        }
        done = true;
        interrupter.join();
        EXPECT_EQ(runs, 2) << c.what;
    }
}

// Openings of one call against a hung server: the first waits its time-out,
// the next ones of the call fail at once in French; an opening that reaches
// a live server in between gives the time back.
TEST_F(DbTest, TheOpeningsOfOneCallShareOneConnectionTime) {
    const auto live = parse_db_url(url());
    enum class To { Hung, Live };
    struct Case {
        const char* what;
        bool one_budget;
        std::vector<To> openings;
        int hung_attempts;
    };
    const Case cases[] = {
        {"without a budget each opening waits", false, {To::Hung, To::Hung}, 2},
        {"one budget is spent once", true, {To::Hung, To::Hung, To::Hung}, 2},
        {"a live server gives the time back", true, {To::Hung, To::Live, To::Hung, To::Hung}, 3},
    };
    // Each hung opening waits a whole second for the greeting: a budget of
    // nearly two covers one of them and starts a second, which spends it.
    constexpr auto kOpening = 1000ms;
    constexpr auto kBudget = 1900ms;
    for (const auto& c : cases) {
        test::TcpRelay relay(static_cast<int>(live.port));
        relay.hang();
        auto hung = live;
        hung.host = "127.0.0.1";
        hung.port = static_cast<unsigned>(relay.port());
        hung.socket.clear();
        std::optional<ConnectBudget> budget;
        if (c.one_budget) budget.emplace(kBudget);
        for (const auto to : c.openings) {
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            if (to == To::Live) {
                EXPECT_NO_THROW({ Connection opened(live, deadline, kOpening); }) << c.what;
                continue;
            }
            try {
                Connection opened(hung, deadline, kOpening);
                ADD_FAILURE() << c.what << ": a hung server answered";
            } catch (const UnavailableError& e) {
                EXPECT_EQ(std::string(e.what()).rfind("Connexion base de données : ", 0), 0u) << c.what;
            }
        }
        EXPECT_EQ(relay.accepted(), c.hung_attempts) << c.what;
    }
}

// A command whose server hangs: the account-standing read and the command's
// own read share the call's connection time, so the call waits one
// connection time-out and then answers in French.
class DbCallTest : public test::BackendTest {
protected:
    // An account holding 10 gems, signed in on the test's back end: its id
    // and its token.
    std::pair<std::int32_t, std::string> funded_player(const char* name) {
        {
            auto ctx = test::routine_ctx(*backend_);
            qzn::ensure_gems_tables(ctx);
        }
        auto conn = database().connect();
        const auto uid = test::seed_user(*conn, name, fmt::format("{}@example.test", name));
        conn->exec("UPDATE users SET gems = 10 WHERE id = ?", uid);
        return {uid, test::sign_in(*backend_, uid, name)};
    }
};

// A back end of its own whose links to the test server go through a relay
// the test can freeze.
struct Relayed {
    explicit Relayed(const std::string& database_url)
        : direct(parse_db_url(database_url)),
          relay(static_cast<int>(direct.port)),
          url(fmt::format("mysql://{}:{}@127.0.0.1:{}/{}", direct.user, direct.password, relay.port(),
                          direct.database)),
          backend([this] { return url; }, 2) {
        auto ctx = test::routine_ctx(backend);
        qzn::ensure_gems_tables(ctx);
    }
    // An account holding 10 gems, signed in on this back end, whose first
    // call went through: its id and its token.
    std::pair<std::int32_t, std::string> funded_player(Connection& conn, const char* name) {
        const auto uid = test::seed_user(conn, name, fmt::format("{}@example.test", name));
        conn.exec("UPDATE users SET gems = 10 WHERE id = ?", uid);
        auto token = test::sign_in(backend, uid, name);
        EXPECT_TRUE(test::call(backend, "gems_get", {{"token", token}}).ok);
        return {uid, std::move(token)};
    }
    ConnectOptions direct;
    test::TcpRelay relay;
    std::string url;
    Backend backend;
};

TEST_F(DbCallTest, ACallMeetingAHungServerWaitsOnce) {
    const auto direct = parse_db_url(database().url());
    test::TcpRelay relay(static_cast<int>(direct.port));
    auto through = direct;
    through.host = "127.0.0.1";
    through.port = static_cast<unsigned>(relay.port());
    through.socket.clear();
    const auto url = fmt::format("mysql://{}:{}@{}:{}/{}", through.user, through.password, through.host, through.port,
                                 through.database);
    Backend backend([url] { return url; }, 2);
    {
        auto ctx = test::routine_ctx(backend);
        qzn::ensure_gems_tables(ctx);
    }
    auto conn = database().connect();
    const auto uid = test::seed_user(*conn, "suspendu", "suspendu@example.test");
    // A new session's standing is read at its first command.
    const auto token = test::sign_in(backend, uid, "suspendu");
    relay.hang();
    const auto before = relay.accepted();
    const auto r = test::call(backend, "gems_get", {{"token", token}});
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error().find("Connexion base de données : "), std::string::npos) << r.error();
    EXPECT_EQ(relay.accepted() - before, 1);
}

// A row lock another session holds on the caller's balance: the spend waits
// seconds, runs once more and answers the French sentence; nothing is spent.
TEST_F(DbCallTest, ASpendOnAHeldBalanceAnswersInFrench) {
    const auto [uid, token] = funded_player("verrou");
    auto conn = database().connect();
    auto holder = database().connect();
    holder->exec_text("START TRANSACTION");
    holder->query("SELECT gems FROM users WHERE id = ? FOR UPDATE", uid);
    EXPECT_EQ(err("gems_spend", {{"token", token}, {"amount", 1}, {"reason", "verrou"}}), std::string(kDbConflict));
    holder.reset();
    EXPECT_EQ(conn->query_one("SELECT gems FROM users WHERE id = ?", uid)->i64(0), 10);
    EXPECT_EQ(ok("gems_spend", {{"token", token}, {"amount", 1}, {"reason", "verrou"}}), 9);
}

// A server that stops answering without closing anything (a paused process,
// a frozen host): a call on a connection opened before it stopped answers
// the French sentence once the statement's bound has passed, not when the
// server comes back, and the next call once it answers again goes through.
TEST_F(DbCallTest, ACallOnAPausedServerAnswersWithinTheStatementBound) {
    const auto direct = parse_db_url(database().url());
    test::TcpRelay relay(static_cast<int>(direct.port));
    const auto url =
        fmt::format("mysql://{}:{}@127.0.0.1:{}/{}", direct.user, direct.password, relay.port(), direct.database);
    Backend backend([url] { return url; }, 2);
    {
        auto ctx = test::routine_ctx(backend);
        qzn::ensure_gems_tables(ctx);
    }
    auto conn = database().connect();
    const auto uid = test::seed_user(*conn, "fige", "fige@example.test");
    conn->exec("UPDATE users SET gems = 10 WHERE id = ?", uid);
    const auto token = test::sign_in(backend, uid, "fige");
    struct Case {
        const char* command;
        json args;
    };
    const Case cases[] = {
        {"gems_get", {{"token", token}}},
        {"gems_spend", {{"token", token}, {"amount", 1}, {"reason", "gel"}}},
        // Its first call runs a schema step whose failure it only logs
        // before the reads that follow.
        {"search_global", {{"query", "gel"}}},
    };
    for (const auto& c : cases) {
        relay.thaw();
        // The pool's connection is opened, and used, before the server stops.
        ASSERT_TRUE(test::poll_until(
            [&] {
                return test::call(backend, "gems_get", {{"token", token}}).ok;
            },
            10s))
            << c.command;
        ASSERT_TRUE(test::pool_at_rest(backend)) << c.command;
        relay.freeze();
        const auto links_before = relay.accepted();
        const auto started = std::chrono::steady_clock::now();
        auto pending = std::async(std::launch::async, [&] { return test::call(backend, c.command, c.args); });
        const bool answered = pending.wait_for(test::scaled(kStatementTimeout + 10s)) == std::future_status::ready;
        const auto took = std::chrono::steady_clock::now() - started;
        const auto links_after = relay.accepted();
        relay.thaw();
        const auto r = pending.get();
        ASSERT_TRUE(answered) << c.command << ": no answer while the server was silent";
        EXPECT_FALSE(r.ok) << c.command;
        EXPECT_EQ(r.error(), kDbUnreachable) << c.command;
        // It waited on the connection it had, not on opening a new one.
        EXPECT_GE(took, kStatementTimeout - 1s) << c.command;
        // Once the bound was met, the call opened no new link to the server
        // but the one of its short look, which heard nothing either.
        EXPECT_EQ(links_after, links_before + 1) << c.command;
    }
    ASSERT_TRUE(test::poll_until([&] { return test::call(backend, "gems_get", {{"token", token}}).ok; }, 10s));
    // The spend the silent server may have taken counts once at most.
    const auto balance = conn->query_one("SELECT gems FROM users WHERE id = ?", uid)->i64(0);
    EXPECT_TRUE(balance == 10 || balance == 9) << balance;
}

// A row lock another session holds on the caller's balance while the link
// to the server carries nothing for longer than the lock wait, less than
// the statement's bound (a node paused for a while): the lock wait the
// server answers once the link carries again is the conflict it says, with
// the holder still there. The call runs once more, reads the conflict
// sentence, spends nothing and keeps its link: the server answered.
TEST_F(DbCallTest, ALockWaitAnsweredLateOverASilentLinkIsTheConflictItSays) {
    Relayed relayed(database().url());
    auto& relay = relayed.relay;
    auto& backend = relayed.backend;
    auto conn = database().connect();
    const auto player = relayed.funded_player(*conn, "gel_verrou");
    const auto uid = player.first;
    const auto& token = player.second;
    ASSERT_TRUE(test::pool_at_rest(backend));
    auto holder = database().connect();
    holder->exec_text("START TRANSACTION");
    holder->query("SELECT gems FROM users WHERE id = ? FOR UPDATE", uid);
    // The spend waits on the row (tests of other programs share the server:
    // only this database's sessions count).
    const auto waiting = [&] {
        return conn
            ->query_one(
                "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = DATABASE() AND COMMAND = 'Execute' "
                "AND TIME_MS > 200 AND INFO LIKE 'SELECT gems FROM users WHERE id = % FOR UPDATE'")
            ->i64(0);
    };
    const auto links_before = relay.accepted();
    auto pending = std::async(std::launch::async, [&] {
        return test::call(backend, "gems_spend", {{"token", token}, {"amount", 1}, {"reason", "gel"}});
    });
    ASSERT_TRUE(test::poll_until([&] { return waiting() > 0; }, 10s)) << "the spend never waited on the row";
    // The node stops answering while the spend waits; it stays silent for
    // twice the lock wait, and the server ends the wait meanwhile.
    relay.freeze();
    const auto frozen_at = std::chrono::steady_clock::now();
    ASSERT_TRUE(
        test::poll_until([&] { return std::chrono::steady_clock::now() - frozen_at >= kLockWait * 2; }, kLockWait * 4));
    relay.thaw();
    const bool answered = pending.wait_for(test::scaled(kStatementTimeout)) == std::future_status::ready;
    ASSERT_TRUE(answered);
    const auto r = pending.get();
    holder.reset();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error(), kDbConflict);
    EXPECT_EQ(relay.accepted(), links_before);
    EXPECT_EQ(conn->query_one("SELECT gems FROM users WHERE id = ?", uid)->i64(0), 10);
    // The next call, on a fresh link, goes through.
    ASSERT_TRUE(test::poll_until([&] { return test::call(backend, "gems_get", {{"token", token}}).ok; }, 10s));
}

// A write the live server makes slow (a trigger that sleeps): the server
// ends it, nothing is written, the user reads the too-long sentence, and the
// next call goes through on the same link.
TEST_F(DbCallTest, AWriteTheServerEndsAsTooLongAnswersInFrenchAndKeepsTheLink) {
    Relayed relayed(database().url());
    auto& relay = relayed.relay;
    auto& backend = relayed.backend;
    auto conn = database().connect();
    const auto player = relayed.funded_player(*conn, "lent");
    const auto uid = player.first;
    const auto& token = player.second;
    conn->exec_text(
        "CREATE TRIGGER users_slow_gems BEFORE UPDATE ON users FOR EACH ROW SET NEW.gems = NEW.gems + SLEEP(60)");
    const auto links_before = relay.accepted();
    const auto r = test::call(backend, "gems_spend", {{"token", token}, {"amount", 1}, {"reason", "lent"}});
    conn->exec_text("DROP TRIGGER users_slow_gems");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error(), kDbTooLong);
    EXPECT_EQ(conn->query_one("SELECT gems FROM users WHERE id = ?", uid)->i64(0), 10);
    EXPECT_TRUE(test::call(backend, "gems_get", {{"token", token}}).ok);
    EXPECT_EQ(relay.accepted(), links_before);
}

// Another session holds a table lock on the balances (`LOCK TABLES`, as a
// backup or an operator's maintenance does): the spend waits seconds, as for
// a row lock, not the server's day, and spends nothing.
TEST_F(DbCallTest, ASpendUnderATableLockAnswersWithinSeconds) {
    const auto [uid, token] = funded_player("table_prise");
    auto conn = database().connect();
    ASSERT_EQ(ok("gems_get", {{"token", token}})["balance"], 10);
    auto holder = database().connect();
    holder->exec_text("LOCK TABLES users WRITE");
    auto pending = std::async(std::launch::async, [&] {
        return call("gems_spend", {{"token", token}, {"amount", 1}, {"reason", "verrou"}});
    });
    const bool answered = pending.wait_for(test::scaled(kLockWait * 4 + 10s)) == std::future_status::ready;
    holder->exec_text("UNLOCK TABLES");
    const auto r = pending.get();
    ASSERT_TRUE(answered) << "the spend waited on the table lock without bound";
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error(), std::string(kDbConflict));
    EXPECT_EQ(conn->query_one("SELECT gems FROM users WHERE id = ?", uid)->i64(0), 10);
}

}  // namespace
}  // namespace qzn::db
