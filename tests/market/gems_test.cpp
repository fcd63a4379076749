/*
 * Exercises the gems balance, its ledger and the daily grant against a real database. Spending and
 * reading go through the command dispatch with a session token, while crediting and granting are
 * called directly with a routine context; conn then reads users, gems_ledger and notifications to
 * confirm that they agree. Several tests run the same operation from two threads or two back ends,
 * where a balance must not be charged or credited twice. DailyGrantTest repeats the grant over
 * 4500 accounts to cover batches, a failing batch and a repeated run.
 */
#include <gtest/gtest.h>

#include <future>
#include <set>

#include "core/leases.hpp"
#include "market/gems.hpp"
#include "social/notifications.hpp"
#include "support/call.hpp"
#include "support/seed.hpp"
#include "support/slow_factor.hpp"

namespace qzn {
namespace {

using test::seed_user;
using test::sign_in;

// Leaves one account, player, in an otherwise empty users table, so counts over a whole table
// speak for that account alone unless a test adds others.
class GemsTest : public test::BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        auto ctx = test::routine_ctx(*backend_);
        ensure_gems_tables(ctx);
        ensure_notifications_tables(ctx);
        conn = database().connect();
        conn->exec_text("DELETE FROM users");
        conn->exec_text("DELETE FROM gems_ledger");
        conn->exec_text("DELETE FROM notifications");
        uid = seed_user(*conn, "player", "player@example.test");
        token = sign_in(*backend_, uid, "player");
    }
    // Stamps the grant time along with the balance, so that the account counts as already granted
    // today.
    void set_balance(std::int32_t balance) {
        conn->exec("UPDATE users SET gems = ?, last_gems_grant_at = NOW() WHERE id = ?", balance, uid);
    }
    std::int64_t count(const char* sql) { return conn->query_one(sql)->i64(0); }

    std::unique_ptr<db::Connection> conn;
    std::int32_t uid = 0;
    std::string token;
};

TEST_F(GemsTest, SpendCases) {
    struct Case {
        std::int32_t balance;
        json amount;
        std::string expected_error;  // empty: answers `answer`
        std::int32_t answer;
    };
    // The exact balance can be spent (10 of 10 leaves 0), while one gem more is refused with both
    // numbers in the message. Zero and negative amounts are refused as invalid; a debit of -3
    // would otherwise add gems.
    const Case cases[] = {
        {100, 0, "Montant de gems invalide", 0},
        {100, -3, "Montant de gems invalide", 0},
        {10, 10, "", 0},
        {10, 11, "Solde de gems insuffisant (10 dispo, 11 requis)", 0},
        {10, 4, "", 6},
    };
    for (const auto& c : cases) {
        set_balance(c.balance);
        conn->exec_text("DELETE FROM gems_ledger");
        auto r = call("gems_spend", {{"token", token}, {"amount", c.amount}, {"reason", "shop"}});
        if (c.expected_error.empty()) {
            ASSERT_TRUE(r.ok) << r.error();
            EXPECT_EQ(r.value, c.answer);
            auto row = conn->query_one("SELECT delta, balance_after, ref_id FROM gems_ledger");
            // The ledger keeps a debit as a negative delta next to the balance it left: 4 spent of
            // 10 gives -4 and 6.
            EXPECT_EQ(row->i32(0), -c.amount.get<int>());
            EXPECT_EQ(row->i32(1), c.answer);
            EXPECT_TRUE(row->is_null(2));
        } else {
            EXPECT_EQ(r.error(), c.expected_error);
            EXPECT_EQ(count("SELECT COUNT(*) FROM gems_ledger"), 0);
            EXPECT_EQ(conn->query_one("SELECT gems FROM users WHERE id = ?", uid)->i32(0), c.balance);
        }
    }
    // The amount is invalid too, yet the session error wins: the token is checked before the
    // amount.
    EXPECT_EQ(err("gems_spend", {{"token", "expired"}, {"amount", 0}, {"reason", "x"}}),
              "Session expirée, reconnecte-toi");
}

TEST_F(GemsTest, SameReferenceDebitsTwiceAndEmptyRefIsKept) {
    set_balance(10);
    // refId is a label, not a guard against repeats: the second r1 debits again, taking 10 to 9
    // and then 8. An empty refId is stored as an empty text, where an omitted one gives NULL.
    EXPECT_EQ(ok("gems_spend", {{"token", token}, {"amount", 1}, {"reason", "duel"}, {"refId", "r1"}}), 9);
    EXPECT_EQ(ok("gems_spend", {{"token", token}, {"amount", 1}, {"reason", "duel"}, {"refId", "r1"}}), 8);
    EXPECT_EQ(ok("gems_spend", {{"token", token}, {"amount", 1}, {"reason", "duel"}, {"refId", ""}}), 7);
    EXPECT_EQ(count("SELECT COUNT(*) FROM gems_ledger WHERE ref_id = 'r1'"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM gems_ledger WHERE ref_id = ''"), 1);
}

// A session whose account is gone ends at its first command.
TEST_F(GemsTest, MissingAccountIsRefused) {
    auto ghost = sign_in(*backend_, 999999, "ghost");
    EXPECT_EQ(err("gems_spend", {{"token", ghost}, {"amount", 1}, {"reason", "x"}}), "Session expirée, reconnecte-toi");
    EXPECT_EQ(err("gems_get", {{"token", ghost}}), "Session expirée, reconnecte-toi");
}

TEST_F(GemsTest, TwoConcurrentDebitsNeverOverdraw) {
    set_balance(10);
    for (int round = 0; round < 5; ++round) {
        set_balance(10);
        auto spend = [&] { return call("gems_spend", {{"token", token}, {"amount", 6}, {"reason", "race"}}); };
        auto first = std::async(std::launch::async, spend);
        auto second = std::async(std::launch::async, spend);
        auto a = first.get();
        auto b = second.get();
        // Either debit fits the balance of 10 but both together need 12, so exactly one must pass;
        // which one is left open.
        ASSERT_NE(a.ok, b.ok) << a.value << " / " << b.value;
        const auto& won = a.ok ? a : b;
        const auto& lost = a.ok ? b : a;
        EXPECT_EQ(won.value, 4);
        // The loser is told 4, not 10: its check must see the balance the winner left, not one
        // read before the winner's debit.
        EXPECT_EQ(lost.error(), "Solde de gems insuffisant (4 dispo, 6 requis)");
        EXPECT_EQ(conn->query_one("SELECT gems FROM users WHERE id = ?", uid)->i32(0), 4);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM gems_ledger WHERE reason = 'race'"), 5);
}

TEST_F(GemsTest, GetLimitsAndOrder) {
    set_balance(0);
    // 205 rows exceed the largest answer of 200, and all share one created_at, so the order
    // checked below cannot come from the date.
    for (int i = 0; i < 205; ++i) {
        conn->exec(
            "INSERT INTO gems_ledger (user_id, delta, reason, ref_id, balance_after, created_at) "
            "VALUES (?, 1, 'seed', NULL, ?, '2026-01-01 10:00:00')",
            uid, i);
    }
    struct Case {
        json limit;
        std::size_t rows;
    };
    // null stands for an argument left out and gives the default of 50; 0 and -5 are raised to 1,
    // and 1000 is cut to 200.
    for (const auto& c : {Case{nullptr, 50}, Case{0, 1}, Case{-5, 1}, Case{1000, 200}}) {
        json args = {{"token", token}};
        if (!c.limit.is_null()) args["limit"] = c.limit;
        EXPECT_EQ(ok("gems_get", args)["ledger"].size(), c.rows) << c.limit;
    }
    auto v = ok("gems_get", {{"token", token}, {"limit", 2}});
    EXPECT_GT(v["ledger"][0]["id"].get<std::int64_t>(), v["ledger"][1]["id"].get<std::int64_t>());
    EXPECT_EQ(v["ledger"][0]["created_at"], "2026-01-01T10:00:00Z");
    EXPECT_EQ(v["ledger"][0]["ref_id"], nullptr);
}

TEST_F(GemsTest, DailyGrant) {
    auto other = seed_user(*conn, "away", "away@example.test");
    auto fresh = seed_user(*conn, "fresh", "fresh@example.test");
    // Three days away at 5 gems a day earn 3 * 5 = 15, so 7 becomes 22, in a single ledger row. A
    // NULL date, as on the next account, is paid as one day.
    conn->exec("UPDATE users SET gems = 7, last_gems_grant_at = NOW() - INTERVAL 3 DAY WHERE id = ?", other);
    conn->exec("UPDATE users SET last_gems_grant_at = NULL WHERE id = ?", fresh);
    conn->exec("UPDATE users SET last_gems_grant_at = NOW() WHERE id = ?", uid);
    auto ctx = test::routine_ctx(*backend_);
    grant_daily_gems(ctx);

    auto away = conn->query_one("SELECT gems FROM users WHERE id = ?", other);
    EXPECT_EQ(away->i32(0), 22);
    auto ledger =
        conn->query_one("SELECT delta, balance_after, reason, ref_id FROM gems_ledger WHERE user_id = ?", other);
    EXPECT_EQ(ledger->i32(0), 15);
    EXPECT_EQ(ledger->i32(1), 22);
    EXPECT_EQ(ledger->str(2), "daily_grant");
    EXPECT_TRUE(ledger->is_null(3));
    EXPECT_EQ(conn->query_one("SELECT gems FROM users WHERE id = ?", fresh)->i32(0), 5);
    auto note = conn->query_one("SELECT kind, title, body, read_at FROM notifications WHERE user_id = ?", fresh);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->str(0), "gems");
    EXPECT_EQ(note->str(1), "Gems quotidiens");
    EXPECT_EQ(note->str(2), "+5 gems crédités sur ton solde");
    EXPECT_TRUE(note->is_null(3));
    EXPECT_EQ(count("SELECT COUNT(*) FROM gems_ledger"), 2);  // not the account granted today

    grant_daily_gems(ctx);
    EXPECT_EQ(count("SELECT COUNT(*) FROM gems_ledger"), 2);
}

TEST_F(GemsTest, ConcurrentGrantsCreditOnce) {
    conn->exec("UPDATE users SET gems = 0, last_gems_grant_at = NULL WHERE id = ?", uid);
    auto run = [&] {
        auto ctx = test::routine_ctx(*backend_);
        grant_daily_gems(ctx);
    };
    // Whichever run loses the race must either skip or find the account already granted; both
    // leave one credit.
    auto a = std::async(std::launch::async, run);
    auto b = std::async(std::launch::async, run);
    a.get();
    b.get();
    EXPECT_EQ(conn->query_one("SELECT gems FROM users WHERE id = ?", uid)->i32(0), 5);
    EXPECT_EQ(
        conn->query_one("SELECT COUNT(*) FROM gems_ledger WHERE user_id = ? AND reason = 'daily_grant'", uid)->i64(0),
        1);
}

// Another client holds the grant's lease (on any node of a cluster): this
// one skips its run at once, without failing, and grants once the lease is
// given back.
TEST_F(GemsTest, GrantSkipsWhileAnotherClientHoldsTheLease) {
    conn->exec("UPDATE users SET gems = 0, last_gems_grant_at = NULL WHERE id = ?", uid);
    const std::string url = database().url();
    Backend other([url] { return url; }, 1);
    auto held = Lease::try_take(*other.runtime.pool.get(), "daily_gems_grant", std::chrono::seconds(60));
    ASSERT_TRUE(held);
    auto ctx = test::routine_ctx(*backend_);
    const auto started = std::chrono::steady_clock::now();
    grant_daily_gems(ctx);
    // Far below the 60 seconds of the lease, so passing shows that the run gave up instead of
    // waiting for it to lapse.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    EXPECT_EQ(count("SELECT COUNT(*) FROM gems_ledger"), 0);
    // Destroying the handle gives the lease back before its 60 seconds are over.
    held.reset();
    grant_daily_gems(ctx);
    EXPECT_EQ(
        conn->query_one("SELECT COUNT(*) FROM gems_ledger WHERE user_id = ? AND reason = 'daily_grant'", uid)->i64(0),
        1);
}

// The grant over more accounts than one batch. Each due account is
// credited, recorded and notified once: with two clients running it at once,
// after a batch that failed half-way (it lands whole or not at all), and
// when a batch runs again over accounts granted today (a commit whose answer
// was lost).
class DailyGrantTest : public GemsTest {
protected:
    // At 2000 accounts a batch this makes three: 2000, 2000 and 500. The sequence table named in
    // SetUp carries the same number and must change with it.
    static constexpr int kAccounts = 4500;
    void SetUp() override {
        GemsTest::SetUp();
        conn->exec_text("DELETE FROM users");
        conn->exec_text("DROP TRIGGER IF EXISTS refuse_grant_note");
        // Even numbers have never been granted, odd ones were granted a day ago. Both are due
        // exactly 5 gems, which lets one check serve all accounts. seq_1_to_4500 comes from
        // MariaDB's Sequence engine and needs no table of its own.
        conn->exec(
            "INSERT INTO users (username, email, password, gems, last_gems_grant_at) SELECT CONCAT('g', seq), "
            "CONCAT('g', seq, '@example.test'), 'x', 0, IF(seq % 2 = 0, NULL, NOW() - INTERVAL 1 DAY) FROM "
            "seq_1_to_4500");
    }
    void TearDown() override {
        // Dropped here too, for a test that stops before its own DROP; a trigger left behind would
        // go on refusing notifications for that id.
        conn->exec_text("DROP TRIGGER IF EXISTS refuse_grant_note");
        GemsTest::TearDown();
    }
    // Every account holds 5 gems, one ledger row and one notification.
    void expect_each_granted_once() {
        EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE gems = 5"), kAccounts);
        EXPECT_EQ(count("SELECT COUNT(*) FROM gems_ledger WHERE reason = 'daily_grant' AND delta = 5 AND "
                        "balance_after = 5"),
                  kAccounts);
        // A plain count could hide one account granted twice and another missed; 4500 rows with
        // 4500 distinct users rule that out.
        EXPECT_EQ(count("SELECT COUNT(DISTINCT user_id) FROM gems_ledger"), kAccounts);
        EXPECT_EQ(count("SELECT COUNT(*) FROM notifications WHERE title = 'Gems quotidiens'"), kAccounts);
        EXPECT_EQ(count("SELECT COUNT(DISTINCT user_id) FROM notifications"), kAccounts);
    }
};

TEST_F(DailyGrantTest, TwoClientsAtOnceGrantEachAccountOnce) {
    const std::string url = database().url();
    std::vector<std::unique_ptr<Backend>> clients;
    for (int i = 0; i < 2; ++i) clients.push_back(std::make_unique<Backend>([url] { return url; }, 1));
    // Each client runs its passes until the day is done; while the other
    // holds the grant, a pass answers at once without granting.
    auto run = [](Backend& client) {
        auto ctx = test::routine_ctx(client);
        // A pass returns true once the day's walk is finished, so the poll calls again after each
        // false, for at most 60 seconds.
        return test::poll_until([&] { return grant_daily_gems(ctx, std::chrono::milliseconds(200)); },
                                std::chrono::seconds(60));
    };
    // std::ref is needed: async copies its arguments, and run takes a Backend by reference.
    auto a = std::async(std::launch::async, run, std::ref(*clients[0]));
    auto b = std::async(std::launch::async, run, std::ref(*clients[1]));
    EXPECT_TRUE(a.get());
    EXPECT_TRUE(b.get());
    expect_each_granted_once();

    // The same batches run again today: nothing is due any more.
    conn->exec_text("UPDATE daily_account_walks SET next_id = -2147483648 WHERE name = 'daily_gems'");
    // With next_id back at the lowest 32-bit integer, the walk starts over from the first account.
    // The unchanged totals show that the saved position is not the only thing that prevents a
    // second credit: accounts granted today are passed over.
    auto ctx = test::routine_ctx(*backend_);
    EXPECT_TRUE(grant_daily_gems(ctx));
    expect_each_granted_once();
}

TEST_F(DailyGrantTest, ABatchThatFailsLandsNothingAndTheNextRunGoesOn) {
    // The 3001st account by id falls in the middle of the second batch, 2001 to 4000, so a whole
    // batch has landed before the failure and a thousand accounts of its own batch come ahead of
    // it.
    const auto failing = conn->query_one("SELECT id FROM users ORDER BY id LIMIT 1 OFFSET 3000")->i32(0);
    conn->exec_text(
        fmt::format("CREATE TRIGGER refuse_grant_note BEFORE INSERT ON notifications FOR EACH ROW "
                    "IF NEW.user_id = {} THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refus'; END IF",
                    failing));
    auto ctx = test::routine_ctx(*backend_);
    EXPECT_THROW(grant_daily_gems(ctx), CommandError);
    // The batches before the failing one landed whole; nothing of the failing
    // one did.
    const auto granted = count("SELECT COUNT(*) FROM users WHERE gems = 5");
    // With batches of 2000 the count here is 2000. A remainder would mean that part of a batch was
    // kept; zero, which also divides evenly, is ruled out by the next check.
    EXPECT_EQ(granted % 2000, 0);
    EXPECT_GT(granted, 0);
    // Equal totals show that balance, ledger and notification land or roll back together.
    EXPECT_EQ(count("SELECT COUNT(*) FROM gems_ledger"), granted);
    EXPECT_EQ(count("SELECT COUNT(*) FROM notifications"), granted);
    EXPECT_EQ(count(fmt::format("SELECT gems FROM users WHERE id = {}", failing).c_str()), 0);

    conn->exec_text("DROP TRIGGER refuse_grant_note");
    // With the trigger gone, the run takes up the remaining 2500 accounts; the first 2000 must not
    // be credited again.
    EXPECT_TRUE(grant_daily_gems(ctx));
    expect_each_granted_once();
}

TEST_F(GemsTest, CreditWritesLedger) {
    set_balance(3);
    auto ctx = test::routine_ctx(*backend_);
    // The returned number is the new balance, 3 + 4 = 7, and must match the ledger's
    // balance_after.
    EXPECT_EQ(credit_gems(ctx, uid, 4, "prize", std::string("room-1")), 7);
    auto row = conn->query_one("SELECT delta, balance_after, ref_id FROM gems_ledger WHERE reason = 'prize'");
    EXPECT_EQ(row->i32(0), 4);
    EXPECT_EQ(row->i32(1), 7);
    EXPECT_EQ(row->str(2), "room-1");
}

}  // namespace
}  // namespace qzn
