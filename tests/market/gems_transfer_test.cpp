// Moving gems between two users: the refusals in their order, both balances
// and the pair of ledger entries, the repeat key and the ledger's wide
// reference column.
#include <gtest/gtest.h>

#include "core/db_steps.hpp"
#include "market/gems.hpp"
#include "market/gems_transfer.hpp"
#include "support/call.hpp"
#include "support/seed.hpp"

namespace qzn {
namespace {

using test::seed_user;

// Each check reads balances and ledger rows through conn, apart from the context that
// transfer_gems works on, so it sees what the transfer left in the tables and not only what it
// answered.
class GemTransferTest : public test::BackendTest {
protected:
    // The base SetUp comes first because database() and backend_ are used right after it. The
    // tables must exist before they are emptied, and the two users are seeded last so that the
    // DELETE does not remove them.
    void SetUp() override {
        BackendTest::SetUp();
        conn = database().connect();
        auto ctx = test::routine_ctx(*backend_);
        ensure_gems_tables(ctx);
        // The display-name test drops this column and puts it back. IF NOT EXISTS lets the
        // statement run before every test, whether the column is there or not.
        conn->exec_text("ALTER TABLE users ADD COLUMN IF NOT EXISTS nickname VARCHAR(64) NULL");
        conn->exec_text("DELETE FROM users");
        conn->exec_text("DELETE FROM gems_ledger");
        giver = seed_user(*conn, "giver", "giver@example.test");
        taker = seed_user(*conn, "taker", "taker@example.test");
    }
    // Writes the balances straight into users without a ledger row, so a test can start from any
    // amount while the ledger stays empty.
    void balances(std::int64_t g, std::int64_t t) {
        conn->exec("UPDATE users SET gems = ? WHERE id = ?", g, giver);
        conn->exec("UPDATE users SET gems = ? WHERE id = ?", t, taker);
    }
    // The row is dereferenced unchecked, so uid must be a user that exists.
    std::int64_t gems(std::int32_t uid) { return conn->query_one("SELECT gems FROM users WHERE id = ?", uid)->i64(0); }
    std::int64_t ledger_rows() { return conn->query_one("SELECT COUNT(*) FROM gems_ledger")->i64(0); }
    // The transfer's result, or its refusal in `error`.
    std::optional<GemTransferResult> transfer(GemTransfer t, std::string& error) {
        // Only CommandError counts as a refusal. Another exception type leaves this helper and
        // fails the test. On success `error` is left as it was, so a caller that reuses the string
        // may still hold the text of an earlier refusal.
        auto ctx = test::routine_ctx(*backend_);
        try {
            return transfer_gems(ctx, t);
        } catch (const CommandError& e) {
            error = e.what();
            return std::nullopt;
        }
    }
    // Two calls with the same ref build the same transfer, which is how the tests provoke the
    // repeat refusal. A test that needs several moves has to pass a new ref each time.
    GemTransfer plain(std::int32_t amount, std::string ref = "r1") const {
        return GemTransfer{giver, taker, amount, "tip_out", "tip_in", std::move(ref)};
    }

    std::unique_ptr<db::Connection> conn;
    // Ids start at 0 and are filled by SetUp. The case table below uses 0 as its own placeholder
    // for them.
    std::int32_t giver = 0, taker = 0;
};

// Every case sets both balances afresh, so the cases do not depend on each other's outcome. A move
// must show up the same way in the result, in users and in the ledger, while a refusal must leave
// all of them untouched.
TEST_F(GemTransferTest, RefusalsAndMoves) {
    struct Case {
        const char* name;
        std::int64_t giver_balance, taker_balance;
        GemTransfer transfer;  // sender/recipient 0 mean giver/taker
        std::string error;     // empty: moves
        // Read only for cases that move. Refused cases carry 0 here and are compared with their
        // starting balances instead.
        std::int32_t from_after, to_after;
    };
    // The recipient's limit is tested on both sides: 2147483642 + 5 gives 2147483647, the largest
    // 32-bit value, and moves, while + 6 would pass it and is refused. In "nobody" both ids are
    // unknown and the sender's refusal is expected, which fixes the order of those two checks.
    const Case cases[] = {
        {"zero", 100, 0, {0, 0, 0, "tip_out", "tip_in", "a"}, "Montant hors bornes (1–100000).", 0, 0},
        {"negative", 100, 0, {0, 0, -5, "tip_out", "tip_in", "a"}, "Montant hors bornes (1–100000).", 0, 0},
        {"above", 200000, 0, {0, 0, 100001, "tip_out", "tip_in", "a"}, "Montant hors bornes (1–100000).", 0, 0},
        {"top bound", 100000, 0, {0, 0, 100000, "tip_out", "tip_in", "a"}, "", 0, 100000},
        {"equal balance", 7, 3, {0, 0, 7, "tip_out", "tip_in", "b"}, "", 0, 10},
        {"one short", 6, 3, {0, 0, 7, "tip_out", "tip_in", "c"}, "Solde insuffisant (6 dispo, 7 requis).", 0, 0},
        {"recipient full", 10, 2147483647 - 5, {0, 0, 5, "tip_out", "tip_in", "d"}, "", 5, 2147483647},
        {"beyond the column",
         10,
         2147483647 - 5,
         {0, 0, 6, "tip_out", "tip_in", "e"},
         "Solde du destinataire trop élevé.",
         0,
         0},
        {"no recipient", 10, 0, {0, 9999991, 1, "tip_out", "tip_in", "f"}, "Destinataire introuvable.", 0, 0},
        {"nobody", 10, 0, {9999992, 9999991, 1, "tip_out", "tip_in", "g"}, "Expéditeur introuvable.", 0, 0},
    };
    for (const auto& c : cases) {
        balances(c.giver_balance, c.taker_balance);
        // Emptied per case, so that two rows, or none, can only come from this transfer. It also
        // keeps a reference used by several cases, such as "a", from counting as a repeat.
        conn->exec_text("DELETE FROM gems_ledger");
        auto t = c.transfer;
        if (t.sender == 0) t.sender = giver;
        if (t.recipient == 0) t.recipient = taker;
        std::string error;
        auto done = transfer(t, error);
        if (c.error.empty()) {
            // ASSERT and not EXPECT, since `done` is dereferenced on the next lines.
            ASSERT_TRUE(done) << c.name << ": " << error;
            EXPECT_EQ(done->from_balance, c.from_after) << c.name;
            EXPECT_EQ(done->to_balance, c.to_after) << c.name;
            EXPECT_EQ(gems(giver), c.from_after) << c.name;
            EXPECT_EQ(gems(taker), c.to_after) << c.name;
            // Ordering by id also checks the writing order: the sender's entry comes first. For
            // "equal balance" the rows hold -7 with 0 left, then 7 with 10.
            auto rows =
                conn->query("SELECT user_id, delta, reason, ref_id, balance_after FROM gems_ledger ORDER BY id");
            ASSERT_EQ(rows.size(), 2u) << c.name;
            EXPECT_EQ(rows[0].i32(0), giver);
            EXPECT_EQ(rows[0].i64(1), -t.amount);
            EXPECT_EQ(rows[0].str(2), "tip_out");
            EXPECT_EQ(rows[0].str(3), t.ref_id);
            EXPECT_EQ(rows[0].i64(4), c.from_after);
            EXPECT_EQ(rows[1].i32(0), taker);
            EXPECT_EQ(rows[1].i64(1), t.amount);
            EXPECT_EQ(rows[1].str(2), "tip_in");
            EXPECT_EQ(rows[1].str(3), t.ref_id);
            EXPECT_EQ(rows[1].i64(4), c.to_after);
        } else {
            EXPECT_EQ(error, c.error) << c.name;
            EXPECT_EQ(gems(giver), c.giver_balance) << c.name;
            EXPECT_EQ(gems(taker), c.taker_balance) << c.name;
            EXPECT_EQ(ledger_rows(), 0) << c.name;
        }
    }
    std::string error;
    EXPECT_FALSE(transfer(GemTransfer{giver, giver, 0, "tip_out", "tip_in", "s"}, error));
    EXPECT_EQ(error, "Montant hors bornes (1–100000).");  // the amount is told first
    // The last case left the giver 10 gems, so a lack of funds cannot be what stops this transfer
    // of 1.
    EXPECT_FALSE(transfer(GemTransfer{giver, giver, 1, "tip_out", "tip_in", "s"}, error));
    EXPECT_EQ(error, "Tu ne peux pas t'envoyer des gems à toi-même.");
}

TEST_F(GemTransferTest, RepeatKeyAndDisplayNames) {
    balances(100, 0);
    std::string error;
    ASSERT_TRUE(transfer(plain(1), error)) << error;
    EXPECT_FALSE(transfer(plain(1), error));
    EXPECT_EQ(error, "Transaction déjà enregistrée (double-clic ?).");
    // 100 - 1: the refused repeat took nothing.
    EXPECT_EQ(gems(giver), 99);
    // Another reason with the same reference is another transfer.
    EXPECT_TRUE(transfer(GemTransfer{giver, taker, 1, "award_out", "award_in", "r1"}, error)) << error;

    struct Case {
        std::optional<std::string> nickname;
        std::string pseudo;
    };
    // The nickname is trimmed before use. NULL and a nickname made of spaces both fall back to the
    // seeded pseudo "taker".
    const Case names[] = {{"  Tak  ", "Tak"}, {std::nullopt, "taker"}, {"   ", "taker"}};
    int n = 0;
    for (const auto& c : names) {
        conn->exec("UPDATE users SET nickname = ? WHERE id = ?", c.nickname, taker);
        // Each round gets its own reference, name-0 to name-2, because a shared one would be
        // refused as a repeat from the second round on.
        auto done = transfer(plain(1, "name-" + std::to_string(n++)), error);
        ASSERT_TRUE(done) << error;
        EXPECT_EQ(done->to_pseudo, c.pseudo);
    }
    conn->exec_text("ALTER TABLE users DROP COLUMN nickname");  // the name cannot be read
    auto done = transfer(plain(1, "unnamed"), error);
    // The column goes back before the assertion, which would otherwise end the test with the table
    // still lacking it.
    conn->exec_text("ALTER TABLE users ADD COLUMN IF NOT EXISTS nickname VARCHAR(64) NULL");
    ASSERT_TRUE(done) << error;
    // An unreadable name does not stop the transfer; the recipient is then shown by id.
    EXPECT_EQ(done->to_pseudo, "#" + std::to_string(taker));
    // Comparing the dumped text is stricter than comparing json values, where 1 and 1.0 are equal.
    EXPECT_EQ(record_value(*done).dump(), json({{"from_balance", done->from_balance},
                                                {"to_balance", done->to_balance},
                                                {"to_pseudo", done->to_pseudo},
                                                {"amount", 1}})
                                              .dump());
}

TEST_F(GemTransferTest, LedgerReferenceIsWidenedNeverNarrowed) {
    const auto width = [&] {
        return conn
            ->query_one(
                "SELECT CHARACTER_MAXIMUM_LENGTH FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
                "AND TABLE_NAME = 'gems_ledger' AND COLUMN_NAME = 'ref_id'")
            ->i64(0);
    };
    // Runs the table step on a newly built Backend, as a process starting on an existing database
    // would. The url is captured by initialiser, so the lambda does not call back into the fixture
    // later. conn is a separate connection and stays in use.
    const auto fresh_step = [&] {
        backend_ = std::make_unique<Backend>([url = database().url()] { return url; }, 4);
        auto ctx = test::routine_ctx(*backend_);
        ensure_gems_tables(ctx);
    };
    // An older ledger, as the first migration made it.
    conn->exec_text("DROP TABLE gems_ledger");
    conn->exec_text(
        "CREATE TABLE gems_ledger (id BIGINT NOT NULL AUTO_INCREMENT, user_id INT NOT NULL, delta INT NOT NULL, "
        "reason VARCHAR(64) NOT NULL, ref_id VARCHAR(64) NULL, balance_after INT NOT NULL, created_at TIMESTAMP NULL "
        "DEFAULT current_timestamp(), PRIMARY KEY (id), KEY idx_gems_ledger_user_created (user_id, created_at))");
    // This row must survive the change of the column, which shows that the table is altered and
    // not made anew.
    conn->exec_text(
        "INSERT INTO gems_ledger (user_id, delta, reason, ref_id, balance_after) VALUES (1, 1, 'x', 'kept', 1)");
    fresh_step();
    EXPECT_EQ(width(), 160);
    EXPECT_EQ(conn->query_one("SELECT ref_id FROM gems_ledger")->str(0), "kept");
    // STATISTICS holds one row per indexed column, so 3 means a three-column index. The table
    // created above lacks it, so the step must have added it.
    EXPECT_EQ(conn->query_one("SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() AND "
                              "TABLE_NAME = 'gems_ledger' AND INDEX_NAME = 'idx_gems_ledger_repeat'")
                  ->i64(0),
              3);
    // 200 is already wider than the 160 the step asks for, and must be left alone.
    conn->exec_text("ALTER TABLE gems_ledger MODIFY COLUMN ref_id VARCHAR(200) NULL");
    fresh_step();
    EXPECT_EQ(width(), 200);

    // A reference of 134 characters is stored whole and still refuses a repeat.
    balances(10, 0);
    // 13 + 80 + 1 + 40 = 134 characters: too long for the old 64, within 160.
    const std::string ref = "stream-award:" + std::string(80, 's') + ":" + std::string(40, 'c');
    ASSERT_EQ(ref.size(), 134u);
    std::string error;
    ASSERT_TRUE(transfer(plain(1, ref), error)) << error;
    EXPECT_EQ(conn->query_one("SELECT ref_id FROM gems_ledger WHERE user_id = ?", giver)->str(0), ref);
    EXPECT_FALSE(transfer(plain(1, ref), error));
    EXPECT_EQ(error, "Transaction déjà enregistrée (double-clic ?).");
    // Only the last character differs, so a comparison on a shortened reference would wrongly see
    // a repeat here.
    EXPECT_TRUE(transfer(plain(1, ref.substr(0, 133) + "d"), error)) << error;
}

}  // namespace
}  // namespace qzn
