/*
 * Checks the personal quests of a player: activate, progress, cancel and the list of active ones,
 * plus the reading of a row with gaps. Most tests go through the commands and look at the answered
 * row, while stored_quest writes rows directly where a test needs an age, an ended state or more
 * quests than activation allows. A quest counts as running while it is neither completed nor
 * cancelled and its duration has not passed. That notion decides both the quota of ten and the
 * active list.
 */
#include <gtest/gtest.h>

#include "competition/quests.hpp"
#include "quest_support.hpp"

namespace qzn::test {
namespace {

// Progress and cancel read the quest back after their update. This is what the read answers when
// the caller has no quest of that uid.
const std::string kNoRow = "quests fetch_one: no rows returned by a query that expected to return at least one row";
const std::string kQuota = "Quota atteint (10 quêtes actives max)";

class QuestsTest : public QuestTest {
protected:
    // A complete, valid input without progressTotal. The keys in extra replace or add to it, so a
    // case names only what it changes.
    static json input(const std::string& uid, json extra = json::object()) {
        json in = {{"uid", uid},
                   {"city", "Lyon"},
                   {"templateId", "meetup"},
                   {"kind", "social"},
                   {"title", "Trouve un duo IRL"},
                   {"description", "Lance un meetup"},
                   {"reward", "+150"},
                   {"durationHours", 24}};
        for (const auto& [key, value] : extra.items()) in[key] = value;
        return in;
    }
    json activate(std::int32_t who, const std::string& uid, json extra = json::object()) {
        return ok("quests_activate", args(who, {{"input", input(uid, std::move(extra))}}));
    }
    // A quest row written straight in the table, `age_hours` old.
    void stored_quest(std::int32_t who, const std::string& uid, int age_hours, const std::string& end_column = "") {
        // The duration is fixed at 24 hours, so age_hours decides whether the quest still runs: 1
        // is running, 24 has just expired. The insert also bypasses the quota.
        exec(
            "INSERT INTO user_quests (user_id, uid, city, template_id, kind, title, description, reward, "
            "duration_hours, accepted_at) VALUES (?, ?, 'Lyon', '', 'social', '', '', '', 24, NOW() - INTERVAL ? "
            "HOUR)",
            who, uid, age_hours);
        // Matched by uid alone, so a uid must not be used for two players within a test. Another
        // value of end_column leaves the quest open.
        if (end_column == "completed") exec("UPDATE user_quests SET completed_at = NOW() WHERE uid = ?", uid);
        if (end_column == "cancelled") exec("UPDATE user_quests SET cancelled_at = NOW() WHERE uid = ?", uid);
    }
};

TEST_F(QuestsTest, ActivateAnswersTheQuestRowInOrder) {
    // The spaces around uid and kind are trimmed before kind is checked, so " gaming " passes and
    // is stored without them.
    const auto q = activate(alice, " q1 ", {{"kind", " gaming "}, {"progressTotal", 3}});
    EXPECT_EQ(keys(q), (std::vector<std::string>{"id", "uid", "city", "templateId", "kind", "title", "description",
                                                 "reward", "durationHours", "progressStep", "progressTotal",
                                                 "acceptedAt", "completedAt", "cancelledAt"}));
    EXPECT_TRUE(q["id"].is_string());
    // The id is answered as text although the column holds a number, so the count is turned into a
    // string for the comparison.
    EXPECT_EQ(q["id"].get<std::string>(), std::to_string(count("SELECT id FROM user_quests WHERE uid = 'q1'")));
    EXPECT_EQ(q["uid"], "q1");
    EXPECT_EQ(q["kind"], "gaming");
    EXPECT_EQ(q["progressStep"], 0);
    EXPECT_EQ(q["progressTotal"], 3);
    EXPECT_EQ(q["acceptedAt"].get<std::string>().size(), 20u);
    EXPECT_TRUE(q["completedAt"].is_null());
    EXPECT_TRUE(q["cancelledAt"].is_null());
}

TEST_F(QuestsTest, ActivateCutsTextsAndClampsNumbers) {
    struct Case {
        json extra;
        std::string field;
        json expected;
    };
    // Texts are trimmed first and cut afterwards. The city of 100 letters between two spaces shows
    // it: cutting first would take the space and 95 letters, and trimming would then leave 95
    // instead of 96. Hours are held between 1 and 8760, the total between 1 and 1000000, and a
    // missing or null total becomes 1.
    const std::vector<Case> cases = {
        {{{"durationHours", 0}}, "durationHours", 1},
        {{{"durationHours", -5}}, "durationHours", 1},
        {{{"durationHours", 100000}}, "durationHours", 8760},
        {{{"progressTotal", 0}}, "progressTotal", 1},
        {{{"progressTotal", 5000000}}, "progressTotal", 1000000},
        {json::object(), "progressTotal", 1},
        {{{"progressTotal", nullptr}}, "progressTotal", 1},
        {{{"title", std::string(300, 't')}}, "title", std::string(200, 't')},
        {{{"city", " " + std::string(100, 'c') + " "}}, "city", std::string(96, 'c')},
        {{{"description", "  é  "}}, "description", "é"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const auto q = activate(alice, "clamp" + std::to_string(n++), c.extra);
        EXPECT_EQ(q[c.field], c.expected) << c.extra.dump();
        // Keeps the cases under the quota: the ten of them, left running, would make the
        // activation with the long uid an eleventh and have it refused.
        exec("DELETE FROM user_quests");
    }
    const auto long_uid = activate(alice, std::string(200, 'u'));
    EXPECT_EQ(long_uid["uid"], std::string(160, 'u'));
}

TEST_F(QuestsTest, ActivateRefusesBadInputWithItsText) {
    struct Case {
        json input;
        std::string error;
    };
    // The kind is compared with its case: "social" is accepted, "Social" and "GAMING" are not.
    const std::vector<Case> cases = {
        {input("   "), "uid vide"},
        {input("q", {{"city", " \t "}}), "city vide"},
        {input("q", {{"kind", "Social"}}), "kind invalide (social|gaming|event|creative)"},
        {input("q", {{"kind", "GAMING"}}), "kind invalide (social|gaming|event|creative)"},
        {input("q", {{"kind", ""}}), "kind invalide (social|gaming|event|creative)"},
    };
    for (const auto& c : cases) EXPECT_EQ(err("quests_activate", args(alice, {{"input", c.input}})), c.error);
    EXPECT_EQ(err("quests_activate", {{"token", "nope"}, {"input", input("q")}}), "Session expirée, reconnecte-toi");
    // One value more than the record's nine fields; too long an array is refused rather than cut.
    const json ten = {"q", "Lyon", "", "social", "", "", "", 24, 1, "extra"};
    // Searched for inside the answer, as the text around this part is not compared.
    EXPECT_NE(err("quests_activate", args(alice, {{"input", ten}}))
                  .find("expected struct QuestActivateInput with 9 "
                        "elements"),
              std::string::npos);
    // Asserted before the successful call that follows, so that a row left by one of the refusals
    // would show.
    EXPECT_EQ(count("SELECT COUNT(*) FROM user_quests"), 0);
    // The record's array form: eight values leave the total at 1.
    const auto q = ok("quests_activate", args(alice, {{"input", {"arr", "Lyon", "", "event", "", "", "", 12}}}));
    EXPECT_EQ(q["progressTotal"], 1);
    EXPECT_EQ(q["durationHours"], 12);
}

TEST_F(QuestsTest, ReactivatingRestartsTheSameRow) {
    const auto first = activate(alice, "q");
    // The default total is 1, so this step completes the quest and the activation below has a
    // completion date to clear.
    ok("quests_progress", args(alice, {{"uid", "q"}, {"step", 1}}));
    const auto again = activate(alice, "q", {{"city", "Paris"}, {"progressTotal", 4}});
    // An equal id means the row was updated in place; the new texts and total are taken over while
    // step and completion start afresh.
    EXPECT_EQ(again["id"], first["id"]);
    EXPECT_EQ(again["city"], "Paris");
    EXPECT_EQ(again["progressStep"], 0);
    EXPECT_EQ(again["progressTotal"], 4);
    EXPECT_TRUE(again["completedAt"].is_null());
    ok("quests_cancel", args(alice, {{"uid", "q"}}));
    // A cancelled quest is revived in the same way, with its cancellation date removed.
    EXPECT_TRUE(activate(alice, "q")["cancelledAt"].is_null());
}

TEST_F(QuestsTest, TenRunningQuestsAtMost) {
    // Ended quests do not count.
    stored_quest(alice, "old", 24);
    stored_quest(alice, "done", 1, "completed");
    stored_quest(alice, "dropped", 1, "cancelled");
    stored_quest(bob, "other", 1);
    // Nine running quests beside four that must not count: an expired, a completed and a cancelled
    // one, and one of Bob's. One more may be activated, and then the quota is full.
    for (int i = 0; i < 9; ++i) stored_quest(alice, "r" + std::to_string(i), 1);
    activate(alice, "tenth");
    // The quota is checked without regard to the uid, so the refusals below also hit a quest that
    // would only restart its own row.
    EXPECT_EQ(err("quests_activate", args(alice, {{"input", input("eleventh")}})), kQuota);
    // Also for a uid among the ten running.
    EXPECT_EQ(err("quests_activate", args(alice, {{"input", input("tenth")}})), kQuota);
    // Re-activating an ended quest is refused too while ten run.
    EXPECT_EQ(err("quests_activate", args(alice, {{"input", input("done")}})), kQuota);
}

TEST_F(QuestsTest, RacingActivationsForTheLastPlaceGiveOne) {
    // Nine of ten places are taken. The racing calls use different uids, so a unique key on the
    // uid could not hold them back; the count and the insert have to act as one step.
    for (int i = 0; i < 9; ++i) stored_quest(alice, "r" + std::to_string(i), 1);
    const auto won = race(
        4, "quests_activate",
        [&](int i) {
            return args(alice, {{"input", input("race" + std::to_string(i))}});
        },
        kQuota);
    EXPECT_EQ(won, 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM user_quests WHERE user_id = ?", alice), 10);
}

TEST_F(QuestsTest, ProgressCapsAtTheTotalAndCompletes) {
    struct Case {
        json step_args;
        int step;
        int total;
        bool completed;
    };
    // Each quest starts with a total of 5. A total given with the step is clamped and applied
    // first, then the step is cut to it: step 5 with total 3 ends as 3 of 3 and completes. Step 2
    // with total 0 becomes 1 of 1. With a null total the 5 stays.
    const std::vector<Case> cases = {
        {{{"step", 7}}, 5, 5, true},
        {{{"step", -3}}, 0, 5, false},
        {{{"step", 4}}, 4, 5, false},
        {{{"step", 5}, {"progressTotal", 3}}, 3, 3, true},
        {{{"step", 2}, {"progressTotal", 0}}, 1, 1, true},
        {{{"step", 2}, {"progressTotal", 5000000}}, 2, 1000000, false},
        {{{"step", 2}, {"progressTotal", nullptr}}, 2, 5, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        const auto uid = "p" + std::to_string(n++);
        // The quests left open by these cases stay within the ten allowed, so no row has to be
        // removed in between.
        activate(alice, uid, {{"progressTotal", 5}});
        auto call_args = args(alice, c.step_args);
        call_args["uid"] = " " + uid + " ";
        const auto q = ok("quests_progress", call_args);
        EXPECT_EQ(q["progressStep"], c.step) << c.step_args.dump();
        EXPECT_EQ(q["progressTotal"], c.total) << c.step_args.dump();
        EXPECT_EQ(!q["completedAt"].is_null(), c.completed) << c.step_args.dump();
    }
}

TEST_F(QuestsTest, ProgressIgnoresTheStateAndMovesTheCompletionForward) {
    activate(alice, "q", {{"progressTotal", 2}});
    ok("quests_progress", args(alice, {{"uid", "q"}, {"step", 2}}));
    // An old date written by hand tells a kept completion from a renewed one, whatever the speed
    // of the test.
    exec("UPDATE user_quests SET completed_at = '2020-01-01 00:00:00'");
    // A lower step leaves the completion as it was.
    EXPECT_EQ(ok("quests_progress", args(alice, {{"uid", "q"}, {"step", 1}}))["completedAt"], "2020-01-01T00:00:00Z");
    // Reaching the total again writes a new completion date. Quest slots differ here: they keep
    // their first one.
    const auto again = ok("quests_progress", args(alice, {{"uid", "q"}, {"step", 2}}));
    EXPECT_NE(again["completedAt"], "2020-01-01T00:00:00Z");

    activate(alice, "c");
    ok("quests_cancel", args(alice, {{"uid", "c"}}));
    // A cancelled quest still takes progress and can end with both dates set, whereas a cancelled
    // slot stays as it is.
    const auto cancelled = ok("quests_progress", args(alice, {{"uid", "c"}, {"step", 1}}));
    EXPECT_FALSE(cancelled["completedAt"].is_null());
    EXPECT_FALSE(cancelled["cancelledAt"].is_null());
}

TEST_F(QuestsTest, UnknownOrForeignUidsFailAtTheReadBack) {
    activate(bob, "bobs");
    // Bob's quest exists, but the read looks for Alice's user id together with the uid, so a
    // foreign quest answers just like an unknown one.
    EXPECT_EQ(err("quests_progress", args(alice, {{"uid", "bobs"}, {"step", 1}})), kNoRow);
    EXPECT_EQ(err("quests_cancel", args(alice, {{"uid", "bobs"}})), kNoRow);
    EXPECT_EQ(err("quests_progress", args(alice, {{"uid", "none"}, {"step", 1}})), kNoRow);
    EXPECT_EQ(err("quests_cancel", args(alice, {{"uid", " "}})), "uid vide");
    EXPECT_EQ(err("quests_progress", args(alice, {{"uid", ""}, {"step", 1}})), "uid vide");
    auto ctx = routine_ctx(*backend_);
    // Calls the reading function directly, to show that the refusal comes from it and reaches the
    // caller as a CommandError.
    EXPECT_THROW(fetch_user_quest(ctx, alice, "bobs"), CommandError);
    // Bob's quest is untouched.
    EXPECT_EQ(count("SELECT progress_step FROM user_quests WHERE uid = 'bobs'"), 0);
}

TEST_F(QuestsTest, CancelEndsOnlyAQuestStillOpen) {
    activate(alice, "run");
    const auto cancelled = ok("quests_cancel", args(alice, {{"uid", "run"}}));
    EXPECT_FALSE(cancelled["cancelledAt"].is_null());
    activate(alice, "done");
    ok("quests_progress", args(alice, {{"uid", "done"}, {"step", 1}}));
    // Cancelling a completed quest is not refused; the answer is the row with its completion and
    // still no cancellation.
    const auto done = ok("quests_cancel", args(alice, {{"uid", "done"}}));
    EXPECT_TRUE(done["cancelledAt"].is_null());
    EXPECT_FALSE(done["completedAt"].is_null());
}

TEST_F(QuestsTest, TheActiveListHoldsRunningQuestsLatestFirst) {
    EXPECT_EQ(ok("quests_list_active", args(alice)), json::array());
    // Aged 24 hours with a duration of 24, so it lies exactly on the limit and no longer counts as
    // active.
    stored_quest(alice, "expired", 24);
    stored_quest(alice, "done", 1, "completed");
    stored_quest(alice, "dropped", 1, "cancelled");
    stored_quest(bob, "bobs", 1);
    stored_quest(alice, "older", 3);
    stored_quest(alice, "newer", 2);
    const auto list = ok("quests_list_active", args(alice));
    // Only the two running quests of Alice remain, and the one accepted 2 hours ago precedes the
    // one of 3 hours ago.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["uid"], "newer");
    EXPECT_EQ(list[1]["uid"], "older");
    // Written directly, as activation would stop at ten. With the two above 57 quests run, and the
    // list is cut at 50.
    for (int i = 0; i < 55; ++i) stored_quest(alice, "many" + std::to_string(i), 1);
    EXPECT_EQ(ok("quests_list_active", args(alice)).size(), 50u);
}

TEST(QuestTables, BroughtUpAtStepsElevenAndTwelve) {
    Backend backend([] { return std::string(); }, 1);
    const auto& plan = backend.runtime.schema_plan;
    // Has to be an ASSERT, as the lines below index the plan. Positions count from 0, so plan[10]
    // is step eleven.
    ASSERT_GT(plan.size(), 12u);
    EXPECT_EQ(plan[10].name, "ensure_user_quests_table");
    EXPECT_EQ(plan[11].name, "ensure_quest_slots_table");
    EXPECT_NE(plan[10].run, nullptr);
    EXPECT_NE(plan[11].run, nullptr);
}

TEST(QuestRowReading, UnreadableColumnsTakeTheirDefaults) {
    // Four named columns, three of them null; id, title, progress_step, accepted_at and
    // cancelled_at are not in the row at all.
    auto names = std::make_shared<const std::vector<std::string>>(
        std::vector<std::string>{"uid", "duration_hours", "progress_total", "completed_at"});
    const db::Row row(names, {std::string("u"), nullptr, nullptr, nullptr});
    const auto q = record_value(quest_from_row(row));
    // A missing id reads as 0 and is still answered as text.
    EXPECT_EQ(q["id"], "0");
    EXPECT_EQ(q["uid"], "u");
    EXPECT_EQ(q["title"], "");
    EXPECT_EQ(q["durationHours"], 24);
    EXPECT_EQ(q["progressStep"], 0);
    EXPECT_EQ(q["progressTotal"], 1);
    // The acceptance date falls back to an empty text, while the completion and cancellation dates
    // become null, which stands for a quest not ended.
    EXPECT_EQ(q["acceptedAt"], "");
    EXPECT_TRUE(q["completedAt"].is_null());
    EXPECT_TRUE(q["cancelledAt"].is_null());
}

}  // namespace
}  // namespace qzn::test
