/*
 * Calls the bot-defence routines by name through the test backend and checks both the reply and
 * the rows left in the database. The shared fixture wipes the tables involved and signs in one
 * plain player, whose id and token the tests use as the default caller. Tests change scores,
 * tiers, dates and deadlines by SQL on their own connection, then make a call and read the result
 * back. The cases cover player reports, signals sent by the client, quarantine and appeals, and
 * the figures for staff and the public.
 */
#include <gtest/gtest.h>

#include <vector>

#include "accounts/antibot.hpp"
#include "accounts/staff_roles.hpp"
#include "accounts/tiers.hpp"
#include "support/call.hpp"
#include "support/seed.hpp"

namespace qzn {
namespace {

using test::seed_user;
using test::sign_in;

class BotDefenceTest : public test::BackendTest {
protected:
    // The order matters: the base set-up provides the backend, the ensure calls must come before
    // the DELETEs that name their tables, and the player is seeded last so that the wipe does not
    // take the account away.
    void SetUp() override {
        BackendTest::SetUp();
        auto ctx = test::routine_ctx(*backend_);
        ensure_tier_columns(ctx);
        ensure_staff_role_column(ctx);
        ensure_antibot_schema(ctx);
        conn = database().connect();
        for (const char* table :
             {"users", "bot_reports", "bot_signals", "abuse_events", "bot_appeals", "sybil_alerts"}) {
            conn->exec_text(std::string("DELETE FROM ") + table);
        }
        uid = seed_user(*conn, "player", "player@example.test");
        token = sign_in(*backend_, uid, "player");
    }
    // The address is built from the name, so two accounts in one test need different names.
    std::int32_t user(const std::string& name) { return seed_user(*conn, name, name + "@example.test"); }
    std::int64_t count(const std::string& sql) { return conn->query_one(sql)->i64(0); }
    void set_score(std::int32_t id, std::int32_t score) {
        conn->exec("UPDATE users SET bot_score = ? WHERE id = ?", score, id);
    }

    std::unique_ptr<db::Connection> conn;
    std::int32_t uid = 0;
    std::string token;
};

TEST_F(BotDefenceTest, ReportAsBot) {
    EXPECT_EQ(err("report_as_bot", {{"token", token}, {"targetUserId", uid}}), "Tu ne peux pas te signaler toi-même.");
    auto target = user("suspect");
    // Spaces around the token are accepted here, unlike in antibot_report_signals. A reason of
    // blanks only is stored as NULL, which the counts below rely on.
    EXPECT_EQ(ok("report_as_bot", {{"token", " " + token + " "}, {"targetUserId", target}, {"reason", "   "}}),
              nullptr);
    EXPECT_EQ(err("report_as_bot", {{"token", token}, {"targetUserId", target}}), "Tu as déjà signalé ce compte.");
    // Still 1 after the refused repeat: a second report from the same account adds neither a
    // report row nor an abuse event.
    EXPECT_EQ(count("SELECT COUNT(*) FROM bot_reports WHERE reason IS NULL"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM abuse_events WHERE event_type = 'report_as_bot' AND signal_payload IS NULL"),
              1);
    // An unknown account can be reported; a long reason keeps 255 characters.
    std::string reason;
    // Each step appends one two-byte character, so the reason is 300 characters in 600 bytes. The
    // limit is checked with CHAR_LENGTH because it counts characters, where a cut by bytes would
    // keep fewer of them.
    for (int i = 0; i < 300; ++i) reason += "\xC3\xA9";
    ok("report_as_bot", {{"token", token}, {"targetUserId", 987654}, {"reason", reason}});
    EXPECT_EQ(count("SELECT CHAR_LENGTH(reason) FROM bot_reports WHERE target_id = 987654"), 255);
}

TEST_F(BotDefenceTest, SixDistinctReportersConsolidate) {
    auto target = user("suspect");
    for (int i = 0; i < 7; ++i) {
        auto reporter = user("r" + std::to_string(i));
        // Each report comes from a new account, since a repeat by the same one would be refused.
        ok("report_as_bot", {{"token", sign_in(*backend_, reporter, "r")}, {"targetUserId", target}});
        const auto signals = count("SELECT COUNT(*) FROM bot_signals WHERE signal_type = 'consolidated_bot_reports'");
        // Reports one to five (i = 0 to 4) write no signal. The sixth (i = 5) writes the first, 5
        // - 4 = 1, and the seventh adds another, 6 - 4 = 2.
        EXPECT_EQ(signals, i < 5 ? 0 : i - 4) << i;
    }
    auto values =
        conn->query("SELECT value FROM bot_signals WHERE signal_type = 'consolidated_bot_reports' ORDER BY id");
    // The value stored is the number of reporters reached when the signal was written.
    EXPECT_EQ(values[0].str(0), "6");
    EXPECT_EQ(values[1].str(0), "7");
}

TEST_F(BotDefenceTest, ClientSignals) {
    struct Case {
        std::int32_t stored;
        json signals;
        std::string tier;
        std::int64_t score;
        bool soft_banned;
        std::size_t accepted;
    };
    // Each accepted signal adds 12 in these rows, repeats included: two give 40 + 24 = 64, three
    // give 40 + 36 = 76. The sum stops at 100, as 95 + 12 shows. A stored 80 bans with no new
    // signal, and 76 bans a contributor but not an official account. A signal is either an object
    // with a kind or an array of kind and value.
    const Case cases[] = {
        {40, json::array(), "normal", 40, false, 0},
        {80, json::array(), "normal", 80, true, 0},
        {40, {{{"kind", " WebDriver "}}, {"selenium", "ua"}, {{"kind", "bogus"}}}, "normal", 64, false, 2},
        {40, {{"webdriver"}, {"webdriver"}, {"instant_click", "12"}}, "contributor", 76, true, 3},
        {40, {{"webdriver"}, {"webdriver"}, {"instant_click", nullptr}}, "official", 76, false, 3},
        {95, {{"no_mouse_30s"}}, "normal", 100, true, 1},
        {57, {{"no_scroll_60s"}}, "normal", 69, false, 1},
    };
    for (const auto& c : cases) {
        set_score(uid, c.stored);
        // The quarantine is cleared for each case; otherwise one set by an earlier ban would still
        // be there when the next case expects none.
        conn->exec("UPDATE users SET tier = ?, quarantine_until = NULL WHERE id = ?", c.tier, uid);
        auto v = ok("antibot_report_signals", {{"token", token}, {"signals", c.signals}});
        EXPECT_EQ(v["new_bot_score"], c.score) << c.signals;
        EXPECT_EQ(v["soft_banned"], c.soft_banned) << c.signals;
        EXPECT_EQ(v["accepted"].size(), c.accepted);
        EXPECT_EQ(v["env"], "prod");
        auto quarantined = conn->query_one("SELECT quarantine_until IS NOT NULL FROM users WHERE id = ?", uid);
        EXPECT_EQ(quarantined->boolean(0), c.soft_banned);
    }
    auto v =
        ok("antibot_report_signals",
           {{"token", token}, {"signals", {{{"kind", " WebDriver "}, {"value", std::string(300, 'x')}}, {"Nope"}}}});
    // Kinds come back trimmed and in lower case, the rejected ones too.
    EXPECT_EQ(v["accepted"], json::array({"webdriver"}));
    EXPECT_EQ(v["rejected"], json::array({"nope"}));
    // The cases above left webdriver rows of their own, so the newest is read: its 300 characters
    // were cut to 240.
    EXPECT_EQ(count("SELECT LENGTH(value) FROM bot_signals WHERE signal_type = 'webdriver' ORDER BY id DESC LIMIT 1"),
              240);
    // json::array is spelled out because nlohmann's braces turn a list made only of pairs that
    // start with a string into an object, here one with the key selenium.
    ok("antibot_report_signals", {{"token", token}, {"signals", json::array({json::array({"selenium", "   "})})}});
    EXPECT_EQ(count("SELECT COUNT(*) FROM bot_signals WHERE signal_type = 'selenium' AND value = ''"), 1);
    EXPECT_EQ(err("antibot_report_signals", {{"token", " " + token}, {"signals", json::array()}}), "Session invalide.");
    // A malformed entry, an empty array or a kind that is not a string, fails the whole call,
    // whereas an unknown kind is only listed as rejected.
    EXPECT_FALSE(call("antibot_report_signals", {{"token", token}, {"signals", {json::array()}}}).ok);
    EXPECT_FALSE(call("antibot_report_signals", {{"token", token}, {"signals", {{{"kind", 3}}}}}).ok);
}

TEST_F(BotDefenceTest, StatusAndAppeals) {
    auto status = ok("account_status", {{"token", token}});
    EXPECT_FALSE(status["quarantine"]["active"]);
    EXPECT_EQ(status["quarantine"]["conditions_to_lift"], json::array());
    EXPECT_EQ(status["quarantine"]["posts_daily_cap"], 3);
    EXPECT_EQ(status["appeal_sla_seconds"], nullptr);

    conn->exec("UPDATE users SET quarantine_until = NOW() + INTERVAL 10 HOUR, bot_score = 0 WHERE id = ?", uid);
    auto q = ok("quarantine_status", {{"token", " " + token}});
    EXPECT_TRUE(q["active"]);
    // Ten hours are 36000 seconds, so the check leaves 1000 seconds for a slow run.
    EXPECT_GT(q["seconds_remaining"].get<std::int64_t>(), 35000);
    EXPECT_EQ(q["conditions_to_lift"],
              json::array({"Reçois 3 réactions positives distinctes", "Reçois un vouch (parrainage communauté)",
                           "Attends la fin du délai d'accueil (48h)"}));
    // An end date in the past is enough to make the quarantine inactive; the column need not be
    // cleared.
    conn->exec("UPDATE users SET quarantine_until = NOW() - INTERVAL 1 SECOND WHERE id = ?", uid);
    EXPECT_FALSE(ok("quarantine_status", {{"token", token}})["active"]);

    EXPECT_EQ(ok("bot_appeal_submit", {{"token", token}, {"q1", "  jouer \n"}, {"q2", ""}, {"q3", "\tlire"}}), nullptr);
    EXPECT_EQ(err("bot_appeal_submit", {{"token", token}, {"q1", "a"}, {"q2", "b"}, {"q3", "c"}}),
              "Un appel est déjà en cours d'examen.");
    // No WHERE is needed: the refused second appeal stored nothing, so there is one row.
    auto row = conn->query_one(
        "SELECT q1_answer, q2_answer, q3_answer, TIMESTAMPDIFF(HOUR, opened_at, sla_until) FROM bot_appeals");
    EXPECT_EQ(row->str(0), "jouer");
    EXPECT_EQ(row->str(1), "");
    EXPECT_EQ(row->str(2), "lire");
    EXPECT_EQ(row->i64(3), 48);
    conn->exec_text("UPDATE bot_appeals SET sla_until = NOW() - INTERVAL 1 HOUR");
    status = ok("account_status", {{"token", token}});
    EXPECT_TRUE(status["appeal_open"]);
    // An overdue appeal stays open and its remaining time goes negative instead of stopping at
    // zero.
    EXPECT_LT(status["appeal_sla_seconds"].get<std::int64_t>(), 0);
    EXPECT_EQ(status["bot_score"], 0);
    // Once decided, the appeal no longer blocks a new one.
    conn->exec_text("UPDATE bot_appeals SET decided_at = NOW(), outcome = 'granted'");
    EXPECT_EQ(ok("bot_appeal_submit", {{"token", token}, {"q1", "a"}, {"q2", "b"}, {"q3", "c"}}), nullptr);
    EXPECT_EQ(err("bot_appeal_submit", {{"token", "gone"}, {"q1", "a"}, {"q2", "b"}, {"q3", "c"}}),
              "Session expirée, reconnecte-toi");
}

TEST_F(BotDefenceTest, Figures) {
    auto empty = ok("transparency_stats");
    EXPECT_EQ(empty["week_bots_banned"], 0);
    EXPECT_EQ(empty["signals_by_type"], json::array());
    // Twenty characters fit a UTC time to the second, as in YYYY-MM-DDTHH:MM:SSZ.
    EXPECT_EQ(empty["last_updated_iso"].get<std::string>().size(), 20u);

    EXPECT_EQ(err("admin_anti_abuse_metrics", {{"token", token}}), "Accès refusé : rôle staff requis.");
    auto staff = user("mod");
    conn->exec("UPDATE users SET staff_role = 'moderation' WHERE id = ?", staff);
    const auto staff_token = sign_in(*backend_, staff, "mod");
    set_score(uid, 0);
    set_score(staff, 9);
    // With the player at 0 and the moderator at 9, these scores sit on both sides of the bucket
    // edges at 10, 60 and 100.
    for (int score : {10, 59, 60, 99, 100}) set_score(user("s" + std::to_string(score)), score);
    conn->exec_text("UPDATE users SET created_at = NOW() - INTERVAL 30 DAY");
    conn->exec_text("INSERT INTO abuse_events (event_type) VALUES ('honeypot_hit')");
    // One row just over 180 days old, to see that it is gone after the metrics call.
    conn->exec_text("INSERT INTO abuse_events (event_type, created_at) VALUES ('old', NOW() - INTERVAL 181 DAY)");
    conn->exec_text(
        "INSERT INTO sybil_alerts (device_fp, user_ids, account_count, opened_at) VALUES ('fp', '1,2', 2, "
        "NOW() - INTERVAL 10 DAY)");
    // Type t0 gets one row, t1 two, up to t11 with twelve, so the ranking has no ties and there
    // are more types than either list returns.
    for (int i = 0; i < 12; ++i) {
        for (int n = 0; n <= i; ++n) {
            conn->exec("INSERT INTO bot_signals (user_id, signal_type) VALUES (?, ?)", uid, "t" + std::to_string(i));
        }
    }
    auto m = ok("admin_anti_abuse_metrics", {{"token", staff_token}});
    // Buckets are ten points wide, with one more for 100 alone: 0 and 9 share the first, 10 opens
    // the second, 59 and 60 fall apart, and 99 and 100 take the last two.
    EXPECT_EQ(m["bot_score_distribution"], json::array({2, 1, 0, 0, 0, 1, 1, 0, 0, 1, 1}));
    EXPECT_EQ(m["top_signals_7d"].size(), 8u);
    EXPECT_EQ(m["top_signals_7d"][0]["signal_type"], "t11");
    EXPECT_EQ(m["active_sybil_rings"], 1);
    EXPECT_EQ(m["honeypot_hit_rate_7d"], 1.0);
    // The three are the scores 60, 99 and 100; 59 is left out.
    EXPECT_EQ(m["flagged_for_review"], 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM abuse_events WHERE event_type = 'old'"), 0);
    auto stats = ok("transparency_stats");
    EXPECT_EQ(stats["signals_by_type"].size(), 10u);
    EXPECT_EQ(stats["week_honeypots_hit"], 1);
    // The alert opened ten days ago still counts as an active ring for staff, but falls outside
    // the public week.
    EXPECT_EQ(stats["week_sybil_rings_detected"], 0);
}

}  // namespace
}  // namespace qzn
