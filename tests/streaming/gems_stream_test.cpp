// Gem awards and tips on a stream through the dispatch: who may award, the
// hourly cap, the argument bounds, the log lines, and races between clients
// that each hold their own connections.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <latch>
#include <map>

#include "core/text.hpp"
#include "market/gems.hpp"
#include "streaming/stream_moderation.hpp"
#include "support/call.hpp"
#include "support/seed.hpp"

namespace qzn {
namespace {

using test::seed_user;
using test::sign_in;

// Sets up the four parts a person can play on a stream: the streamer, a moderator who is active,
// one whose invitation is pending, and a plain viewer. Awards go to the viewer and tips to the
// streamer unless a test says otherwise.
class GemsStreamTest : public test::BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        // The tests read and write through this connection, beside the ones the back end uses, so
        // they see what the commands have committed.
        conn = database().connect();
        auto ctx = test::routine_ctx(*backend_);
        // The tables have to exist before they can be emptied below.
        ensure_gems_tables(ctx);
        ensure_stream_moderation_tables(ctx);
        conn->exec_text("ALTER TABLE users ADD COLUMN IF NOT EXISTS nickname VARCHAR(64) NULL");
        // Ledger rows left from an earlier test would count towards the hourly cap and could make
        // a new action look like a repeat.
        for (const char* table : {"users", "gems_ledger", "stream_moderators", "stream_mod_log"})
            conn->exec_text(std::string("DELETE FROM ") + table);
        // The names matter: replies are expected to call the receiver "zed" or "cat".
        streamer = seed_user(*conn, "zed", "zed@example.test");
        mod = seed_user(*conn, "bob", "bob@example.test");
        pending = seed_user(*conn, "pam", "pam@example.test");
        viewer = seed_user(*conn, "cat", "cat@example.test");
        conn->exec(
            "INSERT INTO stream_moderators (streamer_id, moderator_id, status) VALUES (?, ?, 'active'), (?, ?, "
            "'pending')",
            streamer, mod, streamer, pending);
        for (auto [uid, name] : {std::pair{streamer, "zed"}, {mod, "bob"}, {pending, "pam"}, {viewer, "cat"}})
            tokens[uid] = sign_in(*backend_, uid, name);
    }
    // Writes the balance directly, without a ledger row, so the ledger counts in the tests show
    // what the commands did.
    void set_gems(std::int32_t uid, std::int64_t gems) {
        conn->exec("UPDATE users SET gems = ? WHERE id = ?", gems, uid);
    }
    std::int64_t gems(std::int32_t uid) { return conn->query_one("SELECT gems FROM users WHERE id = ?", uid)->i64(0); }
    std::int64_t count(std::string_view sql) { return conn->query_one(sql)->i64(0); }
    // Completed awards of `uid`, `minutes_ago` minutes back.
    void past_awards(std::int32_t uid, int n, int minutes_ago) {
        // The reference holds the age and the index, as in old-61-0 and old-5-0, so two batches of
        // different age do not repeat one another. The database works out the time from its own
        // clock.
        for (int i = 0; i < n; ++i)
            conn->exec(
                "INSERT INTO gems_ledger (user_id, delta, reason, ref_id, balance_after, created_at) VALUES (?, "
                "-1, 'award_out', ?, 0, NOW() - INTERVAL ? MINUTE)",
                uid, "old-" + std::to_string(minutes_ago) + "-" + std::to_string(i), minutes_ago);
    }
    // Arguments of a valid award, with `fields` put over the defaults so that a test names just
    // what it changes. A new action id is taken for each call, so two awards are separate actions
    // unless the test sets the same id.
    json award(std::int32_t caller, json fields = json::object()) {
        json args = {{"token", tokens[caller]},
                     {"streamerUserId", streamer},
                     {"targetUserId", viewer},
                     {"streamId", "live-1"},
                     {"amount", 5},
                     {"clientLocalId", next_id()}};
        for (auto& [k, v] : fields.items()) args[k] = v;
        return args;
    }
    // Like an award but without a target, since a tip goes to the streamer.
    json tip(std::int32_t caller, json fields = json::object()) {
        json args = {{"token", tokens[caller]},
                     {"streamerUserId", streamer},
                     {"streamId", "live-1"},
                     {"amount", 5},
                     {"clientLocalId", next_id()}};
        for (auto& [k, v] : fields.items()) args[k] = v;
        return args;
    }
    // A plain counter is enough even in the races, because the arguments are built on the test's
    // thread before a call is started.
    std::string next_id() { return "act-" + std::to_string(++actions); }

    std::unique_ptr<db::Connection> conn;
    std::int32_t streamer = 0, mod = 0, pending = 0, viewer = 0;
    std::map<std::int32_t, std::string> tokens;
    int actions = 0;
};

TEST_F(GemsStreamTest, AwardAndTipCases) {
    // One character of two bytes. Forty of them are 80 bytes and still pass as an action id, which
    // shows that its limit of 40 counts characters.
    const std::string e = "\xc3\xa9";
    std::string forty_accented, note300;
    for (int i = 0; i < 40; ++i) forty_accented += e;
    for (int i = 0; i < 300; ++i) note300 += e;
    struct Case {
        const char* name;
        const char* command;
        std::int32_t caller;
        json fields;
        std::string error;  // empty: moves `fields.amount` (5 by default)
    };
    // A row that expects a refusal changes what it needs and keeps the other defaults valid. The
    // viewer's award names the moderator as its target, because the default target is the viewer,
    // and that would be an award to oneself. The amounts 0 and 100001 lie just outside the bounds.
    // The larger one also exceeds the balance of 1000, so its message shows that the bounds are
    // checked before the balance.
    const Case cases[] = {
        {"streamer awards", "gems_award_viewer", streamer, json::object(), ""},
        {"active moderator", "gems_award_viewer", mod, json::object(), ""},
        {"pending moderator", "gems_award_viewer", pending, json::object(),
         "Réservé au streamer ou aux modérateurs actifs."},
        {"viewer awards",
         "gems_award_viewer",
         viewer,
         {{"targetUserId", mod}},
         "Réservé au streamer ou aux modérateurs actifs."},
        {"streamer id 0", "gems_award_viewer", streamer, {{"streamerUserId", 0}}, "IDs invalides."},
        {"target id 0", "gems_award_viewer", streamer, {{"targetUserId", 0}}, "IDs invalides."},
        {"blank action id",
         "gems_award_viewer",
         streamer,
         {{"clientLocalId", "   "}},
         "client_local_id requis (1–40 char)."},
        {"41-character action id",
         "gems_award_viewer",
         streamer,
         {{"clientLocalId", std::string(41, 'x')}},
         "client_local_id requis (1–40 char)."},
        {"40 accented characters", "gems_award_viewer", streamer, {{"clientLocalId", forty_accented}}, ""},
        {"81-byte stream id", "gems_award_viewer", streamer, {{"streamId", std::string(81, 's')}}, "stream_id requis."},
        {"blank stream id", "gems_award_viewer", streamer, {{"streamId", " "}}, "stream_id requis."},
        {"80-byte stream id", "gems_award_viewer", streamer, {{"streamId", std::string(80, 's')}}, ""},
        {"award to oneself",
         "gems_award_viewer",
         streamer,
         {{"targetUserId", streamer}},
         "Tu ne peux pas t'envoyer des gems à toi-même."},
        {"amount 0", "gems_award_viewer", streamer, {{"amount", 0}}, "Montant hors bornes (1–100000)."},
        {"amount 100001", "gems_award_viewer", streamer, {{"amount", 100001}}, "Montant hors bornes (1–100000)."},
        {"note logged cut", "gems_award_viewer", streamer, {{"note", note300}}, ""},
        {"expired session", "gems_award_viewer", streamer, {{"token", "none"}}, "Session expirée, reconnecte-toi"},
        {"viewer tips", "gems_tip_streamer", viewer, {{"message", "gg"}}, ""},
        {"streamer 0", "gems_tip_streamer", viewer, {{"streamerUserId", 0}}, "Streamer invalide."},
        {"tip to oneself", "gems_tip_streamer", streamer, json::object(),
         "Tu ne peux pas t'envoyer des gems à toi-même."},
        {"tip amount -5", "gems_tip_streamer", viewer, {{"amount", -5}}, "Montant hors bornes (1–100000)."},
        {"tip action id 41",
         "gems_tip_streamer",
         viewer,
         {{"clientLocalId", std::string(41, 'x')}},
         "client_local_id requis (1–40 char)."},
    };
    for (const auto& c : cases) {
        // Fresh balances let one pair of results, 995 and 1005, serve for each row that succeeds.
        set_gems(streamer, 1000);
        set_gems(mod, 1000);
        set_gems(viewer, 1000);
        conn->exec_text("DELETE FROM stream_mod_log");
        // The log is emptied for each row but the ledger is not, so a refusal is checked against
        // the ledger's count from before the call.
        const auto before = count("SELECT COUNT(*) FROM gems_ledger");
        const bool is_award = std::string(c.command) == "gems_award_viewer";
        auto args = is_award ? award(c.caller, c.fields) : tip(c.caller, c.fields);
        auto r = call(c.command, args);
        if (!c.error.empty()) {
            // A refusal has to leave no trace: no ledger row and no line in the moderation log.
            EXPECT_EQ(r.error(), c.error) << c.name;
            EXPECT_EQ(count("SELECT COUNT(*) FROM gems_ledger"), before) << c.name;
            EXPECT_EQ(count("SELECT COUNT(*) FROM stream_mod_log"), 0) << c.name;
            continue;
        }
        ASSERT_TRUE(r.ok) << c.name << ": " << r.error();
        const auto receiver = is_award ? args["targetUserId"].get<std::int32_t>() : streamer;
        // The rows that succeed keep the default amount of 5, so the payer goes from 1000 to 995
        // and the receiver from 1000 to 1005.
        EXPECT_EQ(r.value.dump(), json({{"from_balance", 995},
                                        {"to_balance", 1005},
                                        {"to_pseudo", receiver == viewer ? "cat" : "zed"},
                                        {"amount", 5}})
                                      .dump())
            << c.name;
        // CHAR_LENGTH counts characters where LENGTH would count bytes, and the accented note
        // needs that difference.
        auto log = conn->query(
            "SELECT streamer_id, actor_id, action, target_user_id, detail, CHAR_LENGTH(detail) "
            "FROM stream_mod_log");
        ASSERT_EQ(log.size(), 1u) << c.name;
        EXPECT_EQ(log[0].i32(0), streamer);
        EXPECT_EQ(log[0].i32(1), c.caller);
        EXPECT_EQ(log[0].str(2), is_award ? "gems_award" : "gems_tip");
        EXPECT_EQ(log[0].i32(3), receiver);
        if (c.fields.contains("note")) {
            // The note of 300 characters is accepted and cut to 240 for the log, rather than
            // refused. Those 240 take 480 bytes.
            EXPECT_EQ(log[0].i64(5), 240) << c.name;
        }
        if (std::string(c.name) == "viewer tips") {
            // The message of a tip is kept as the detail of its log line.
            EXPECT_EQ(log[0].str(4), "gg");
        }
        if (std::string(c.name) == "streamer awards") {
            // An award without a note logs an empty text.
            EXPECT_EQ(log[0].str(4), "");
        }
        // The payer's newest row is the one this call wrote, since the ids grow.
        auto ref = conn->query_one(
            "SELECT ref_id FROM gems_ledger WHERE user_id = ? AND reason IN ('award_out', 'tip_out') ORDER BY id DESC "
            "LIMIT 1",
            c.caller);
        // The reference joins the kind, the trimmed stream id and the action id: the first row
        // gives stream-award:live-1:act-1. The different prefixes keep an award and a tip with the
        // same ids from being taken for one another.
        EXPECT_EQ(ref->str(0), std::string(is_award ? "stream-award:" : "stream:") +
                                   std::string(trim_ws(args["streamId"].get<std::string>())) + ":" +
                                   args["clientLocalId"].get<std::string>())
            << c.name;
    }
}

TEST_F(GemsStreamTest, BalancesRepeatsAndTheHourlyCap) {
    set_gems(viewer, 10);
    // A balance equal to the amount is enough and ends at 0. The spaces around the action id are
    // dropped, which the repeat with plain "same" below depends on.
    auto equal = ok("gems_tip_streamer", tip(viewer, {{"amount", 10}, {"clientLocalId", "  same  "}}));
    EXPECT_EQ(equal["from_balance"], 0);
    set_gems(viewer, 9);
    EXPECT_EQ(err("gems_tip_streamer", tip(viewer, {{"amount", 10}})), "Solde insuffisant (9 dispo, 10 requis).");
    // The repeat is recognised by stream and action id even though the amount is now 1 instead of
    // 10. The balance of 9 would have covered it, so it is not the reason for the refusal.
    EXPECT_EQ(err("gems_tip_streamer", tip(viewer, {{"amount", 1}, {"clientLocalId", "same"}})),
              "Transaction déjà enregistrée (double-clic ?).");
    // On another stream the same action id is a new action, and 9 - 1 leaves 8.
    ok("gems_tip_streamer", tip(viewer, {{"amount", 1}, {"clientLocalId", "same"}, {"streamId", "live-2"}}));
    EXPECT_EQ(gems(viewer), 8);

    set_gems(streamer, 1000);
    // Forty would exceed the cap by themselves, so the next award can pass only if rows older than
    // an hour are left out.
    past_awards(streamer, 40, 61);  // older than the hour
    past_awards(streamer, 29, 5);
    ok("gems_award_viewer", award(streamer));  // the 30th of the hour
    EXPECT_EQ(err("gems_award_viewer", award(streamer)), "Limite atteinte : 30 awards / heure.");
    // An amount of 0 is normally refused for its bounds. Here the cap is reported, so it is
    // checked before the amount.
    EXPECT_EQ(err("gems_award_viewer", award(streamer, {{"amount", 0}})), "Limite atteinte : 30 awards / heure.");
    // Each awarding user has his own cap; tips have none.
    set_gems(mod, 10);
    // The streamer has used up the hour, and the moderator awards on the same stream all the same.
    ok("gems_award_viewer", award(mod, {{"amount", 1}}));
    ok("gems_tip_streamer", tip(mod, {{"amount", 1}}));
}

// The hourly cap holds even when its count cannot be read: the award is
// refused with the step's failure and no gem moves.
TEST_F(GemsStreamTest, AnUnreadableAwardCountRefuses) {
    set_gems(streamer, 100);
    set_gems(viewer, 0);
    // Renaming the column makes the query that counts the last hour's awards fail, while the table
    // itself stays in place.
    conn->exec_text("ALTER TABLE gems_ledger CHANGE created_at created_on TIMESTAMP NULL DEFAULT current_timestamp()");
    const auto refusal = call("gems_award_viewer", award(streamer));
    // The column is put back before the first assertion. A failed ASSERT leaves the test at once
    // and would leave the table broken for the tests that follow.
    conn->exec_text("ALTER TABLE gems_ledger CHANGE created_on created_at TIMESTAMP NULL DEFAULT current_timestamp()");
    ASSERT_FALSE(refusal.ok);
    // Just the name of the step is compared, as the text after it comes from the database.
    EXPECT_TRUE(refusal.error().starts_with("award cap: ")) << refusal.error();
    EXPECT_EQ(gems(streamer), 100);
    EXPECT_EQ(gems(viewer), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM gems_ledger"), 0);
    // With the ledger readable again the same award goes through.
    ok("gems_award_viewer", award(streamer));
    EXPECT_EQ(gems(viewer), 5);
}

// Clients race, each a back end of its own with its own pool; each call runs
// on its own thread and starts together with the others.
class GemsStreamRaceTest : public GemsStreamTest {
protected:
    // A client keeps the tokens its own back end issued, and `race` sends each call with the token
    // of the client it goes through.
    struct Client {
        std::unique_ptr<Backend> backend;
        std::map<std::int32_t, std::string> tokens;
    };
    void SetUp() override {
        GemsStreamTest::SetUp();
        // A guard kept inside one back end could not hold back calls made through another, so what
        // these tests expect has to be ensured through the shared database.
        for (int i = 0; i < 5; ++i) {
            Client c;
            c.backend = std::make_unique<Backend>([url = database().url()] { return url; }, 8);
            for (auto [uid, name] : {std::pair{streamer, "zed"}, {viewer, "cat"}})
                c.tokens[uid] = sign_in(*c.backend, uid, name);
            clients.push_back(std::move(c));
        }
    }
    // Runs `n` calls at once; call i goes through client i % 5 as `caller`.
    std::vector<test::CallResult> race(int n, const std::string& command, std::int32_t caller,
                                       const std::function<json(int)>& args_of) {
        // The latch opens when all `n` threads have reached it, so the calls start as close
        // together as possible.
        std::latch start(n);
        std::vector<std::future<test::CallResult>> calls;
        for (int i = 0; i < n; ++i) {
            // The calls are dealt out in turn: 20 calls give each of the five clients four, and 31
            // give the first client seven and the others six.
            auto& client = clients[i % clients.size()];
            auto args = args_of(i);
            args["token"] = client.tokens[caller];
            // A thread per call is required here: a deferred call would start only at its get()
            // and then wait at the latch for calls that had not begun. The arguments are copied
            // into the call because the loop's variable is gone on the next pass.
            calls.push_back(std::async(std::launch::async, [&, args] {
                start.arrive_and_wait();
                return test::call(*client.backend, command, args);
            }));
        }
        std::vector<test::CallResult> out;
        // Waiting for each result also ensures that no thread still uses the latch or the command
        // when this function returns.
        for (auto& f : calls) out.push_back(f.get());
        return out;
    }
    static int successes(const std::vector<test::CallResult>& results) {
        int n = 0;
        for (const auto& r : results) n += r.ok ? 1 : 0;
        return n;
    }

    std::vector<Client> clients;
};

TEST_F(GemsStreamRaceTest, TwentyIdenticalTipsMoveGemsOnce) {
    set_gems(viewer, 100);
    set_gems(streamer, 0);
    // The fixed action id replaces the fresh one that tip() takes, so the twenty calls are one
    // action sent twenty times.
    auto results = race(20, "gems_tip_streamer", viewer, [&](int) { return tip(viewer, {{"clientLocalId", "tap"}}); });
    EXPECT_EQ(successes(results), 1);
    for (const auto& r : results)
        if (!r.ok) {
            EXPECT_EQ(r.error(), "Transaction déjà enregistrée (double-clic ?).");
        }
    // One tip of 5 was paid out of 100, and the nineteen repeats took nothing.
    EXPECT_EQ(gems(viewer), 95);
    EXPECT_EQ(gems(streamer), 5);
    // One tip writes two ledger rows, one for the payer and one for the receiver.
    EXPECT_EQ(count("SELECT COUNT(*) FROM gems_ledger WHERE reason IN ('tip_out', 'tip_in')"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM stream_mod_log WHERE action = 'gems_tip'"), 1);
}

TEST_F(GemsStreamRaceTest, TwentyDifferentTipsFromABalanceForFive) {
    set_gems(viewer, 5);
    set_gems(streamer, 0);
    // Each call has its own action id, so the balance is what stops them: five tips of 1 use up
    // the 5 gems.
    auto results = race(20, "gems_tip_streamer", viewer, [&](int) { return tip(viewer, {{"amount", 1}}); });
    EXPECT_EQ(successes(results), 5);
    for (const auto& r : results)
        if (!r.ok) {
            // The balance in the message has to be 0. A call that had read it before the others
            // were done would report a larger number, or would spend gems that were gone.
            EXPECT_EQ(r.error(), "Solde insuffisant (0 dispo, 1 requis).");
        }
    EXPECT_EQ(gems(viewer), 0);
    EXPECT_EQ(gems(streamer), 5);
    EXPECT_EQ(count("SELECT COUNT(*) FROM gems_ledger WHERE reason = 'tip_out'"), 5);
}

TEST_F(GemsStreamRaceTest, ThirtyOneRacingAwardsGiveThirty) {
    set_gems(streamer, 1000);
    // 1000 gems cover 31 awards of 1 easily, so the cap alone decides. If counting and writing
    // were not held together, two calls could both count 29 and both go through, which would make
    // 31.
    auto results = race(31, "gems_award_viewer", streamer, [&](int) { return award(streamer, {{"amount", 1}}); });
    EXPECT_EQ(successes(results), 30);
    for (const auto& r : results)
        if (!r.ok) {
            EXPECT_EQ(r.error(), "Limite atteinte : 30 awards / heure.");
        }
    // Thirty awards of 1 leave 970, and the refused one shows neither in the balances nor in the
    // log.
    EXPECT_EQ(gems(streamer), 970);
    EXPECT_EQ(gems(viewer), 30);
    EXPECT_EQ(count("SELECT COUNT(*) FROM stream_mod_log WHERE action = 'gems_award'"), 30);
}

}  // namespace
}  // namespace qzn
