/*
 * Toggles reactions on a stored highlight through the dispatch and checks the answers against the
 * rows of `highlight_reactions` and the score in `highlights`. The rule behind most of the tests
 * is that a toggle leaves the highlight's score equal to its number of reaction rows, also when
 * several toggles run at once. The remaining ones cover refused input, the limit per minute and
 * the bulk read, which fills in the asking user's own reactions and the totals for a list of ids.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "accounts/antibot.hpp"
#include "party_support.hpp"
#include "support/lock_waits.hpp"
#include "streaming/media_highlight_reactions.hpp"
#include "streaming/media_highlights.hpp"

namespace qzn {
namespace {

// Compared as a whole, so the refusal has to name the ten kinds in this order.
constexpr const char* kBadKind =
    "Réaction invalide (autorisées : like, love, laugh, wow, sad, angry, approve, reject, cold, fire)";

// Gives each test two accounts, one highlight owned by the first, and no reactions.
class MediaHighlightReactionsTest : public test::PartyTest {
protected:
    void SetUp() override {
        PartyTest::SetUp();
        auto ctx = test::routine_ctx(*backend_);
        ensure_antibot_schema(ctx);
        ensure_highlights_table(ctx);
        ensure_highlight_reactions_table(ctx);
        // Runs after the schema calls above, as a DELETE needs its table to exist; rows left by an
        // earlier test would upset the counts.
        for (const char* table : {"highlights", "highlight_reactions", "user_action_log"})
            sql(std::string("DELETE FROM ") + table);
        a = user("a");
        b = user("b");
        // The score starts at 40 with no reactions, so the two disagree on purpose: a toggle that
        // recounts gives 1, one that only added would give 41, and an untouched highlight still
        // shows 40.
        clip = static_cast<std::int64_t>(
            conn->exec("INSERT INTO highlights (player_id, kind, score) VALUES (?, 'ace', 40)", a).last_insert_id);
    }
    // Hands back the raw result, for tests that expect a refusal or run on another thread;
    // `toggle` is for calls that must succeed.
    test::CallResult react(std::int32_t who, std::int64_t id, const std::string& kind) {
        return call("highlight_react", args(who, {{"highlightId", id}, {"kind", kind}}));
    }
    // An id of 0 means the fixture's clip, so a test of the id 0 itself has to go through `react`.
    json toggle(std::int32_t who, const std::string& kind, std::int64_t id = 0) {
        const auto r = react(who, id ? id : clip, kind);
        EXPECT_TRUE(r.ok) << r.error();
        return r.value;
    }
    // The summary as a plain map (its key order carries no meaning).
    static std::map<std::string, std::int64_t> summary(const json& entry) {
        std::map<std::string, std::int64_t> out;
        for (const auto& [kind, n] : entry["reactions_summary"].items()) out[kind] = n.get<std::int64_t>();
        return out;
    }
    std::int64_t stored_score(std::int64_t id) { return count("SELECT score FROM highlights WHERE id = ?", id); }

public:
    // Public, so that the case tables can name the accounts by member.
    std::int32_t a = 0;
    std::int32_t b = 0;
    std::int64_t clip = 0;
};

TEST_F(MediaHighlightReactionsTest, KindIsTrimmedAndLowerCasedOrRefused) {
    struct Case {
        const char* name;
        std::optional<std::int64_t> id;  // none: the clip
        std::string kind;
        std::string answer;  // the stored kind, or the refusal
    };
    // With both the id and the kind wrong, the refusal names the id, so the id is checked first.
    const Case cases[] = {
        {"upper case with blanks", {}, " LIKE ", "like"},
        {"tab and capital", {}, "\tFire", "fire"},
        {"word outside the ten", {}, "meh", kBadKind},
        {"empty", {}, "", kBadKind},
        {"blank", {}, "   ", kBadKind},
        {"zero id before the kind", 0, "meh", "highlight_id invalide"},
        {"negative id", -3, "like", "highlight_id invalide"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // `value_or` replaces only a missing id; the explicit 0 goes through as 0.
        const auto id = c.id.value_or(clip);
        const auto before = count("SELECT COUNT(*) FROM highlight_reactions");
        const auto r = react(a, id, c.kind);
        if (r.ok) {
            EXPECT_EQ(r.value["my_reactions"], json::array({c.answer}));
            // Looks for the cleaned kind: " LIKE " must be stored as "like".
            EXPECT_EQ(count("SELECT COUNT(*) FROM highlight_reactions WHERE kind = ?", c.answer), 1);
            // Without this the next accepted case would find two kinds in `my_reactions`.
            toggle(a, c.answer);  // back to none
        } else {
            EXPECT_EQ(r.error(), c.answer);
            EXPECT_EQ(count("SELECT COUNT(*) FROM highlight_reactions"), before);
        }
    }
    EXPECT_EQ(err("highlight_react", {{"token", "gone"}, {"highlightId", clip}, {"kind", "like"}}),
              "Session expirée, reconnecte-toi");
}

TEST_F(MediaHighlightReactionsTest, TogglesKeepTheScoreEqualToTheReactionCount) {
    struct Step {
        const char* name;
        // A pointer to member, so a step names its account and `this->*` reads the id when the
        // step runs.
        std::int32_t MediaHighlightReactionsTest::*who;
        std::string kind;
        std::vector<std::string> mine;
        std::map<std::string, std::int64_t> counts;
        std::int64_t score;
    };
    // The steps build on each other and must keep their order. The first one takes the score from
    // 40 to 1, which shows that it is recounted and not raised. A kind nobody holds any more
    // leaves the counts altogether instead of staying at 0, and "reject" adds to the score like
    // the others.
    const Step steps[] = {
        {"a likes", &MediaHighlightReactionsTest::a, "like", {"like"}, {{"like", 1}}, 1},
        {"a adds fire", &MediaHighlightReactionsTest::a, "fire", {"fire", "like"}, {{"fire", 1}, {"like", 1}}, 2},
        {"b likes", &MediaHighlightReactionsTest::b, "like", {"like"}, {{"fire", 1}, {"like", 2}}, 3},
        {"a takes his like back", &MediaHighlightReactionsTest::a, "like", {"fire"}, {{"fire", 1}, {"like", 1}}, 2},
        {"b takes his like back", &MediaHighlightReactionsTest::b, "like", {}, {{"fire", 1}}, 1},
        {"a takes fire back", &MediaHighlightReactionsTest::a, "fire", {}, {}, 0},
        {"rejects count too", &MediaHighlightReactionsTest::b, "reject", {"reject"}, {{"reject", 1}}, 1},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        const auto got = toggle(this->*s.who, s.kind);
        EXPECT_EQ(test::keys_of(got),
                  (std::vector<std::string>{"highlight_id", "my_reactions", "reactions_summary", "score"}));
        EXPECT_EQ(got["highlight_id"], clip);
        // Sorted before comparing, so the order in the answer does not matter; the lists in the
        // table must be sorted too.
        auto mine = got["my_reactions"].get<std::vector<std::string>>();
        std::sort(mine.begin(), mine.end());
        EXPECT_EQ(mine, s.mine);
        EXPECT_EQ(summary(got), s.counts);
        EXPECT_EQ(got["score"], s.score);
        // The answer's score alone would not show that the highlight's row was updated.
        EXPECT_EQ(stored_score(clip), s.score);
    }
}

TEST_F(MediaHighlightReactionsTest, RacingTogglesOfSeveralUsersLeaveTheScoreEqualToTheRows) {
    // The accounts are made here, before any thread starts.
    const std::vector<std::int32_t> users = {a, b, user("c"), user("d")};
    const std::vector<std::string> kinds = {"like", "love", "laugh", "wow", "fire"};
    std::vector<std::future<std::vector<std::string>>> runs;
    for (const auto who : users) {
        // `who` is copied because the loop variable changes while the threads run; what is
        // captured by reference outlives them. Errors are collected and returned, so the main
        // thread does the checking.
        runs.push_back(std::async(std::launch::async, [&, who] {
            std::vector<std::string> errors;
            for (const auto& kind : kinds) {
                const auto r = react(who, clip, kind);
                if (!r.ok) errors.push_back(r.error());
            }
            return errors;
        }));
    }
    for (auto& run : runs) EXPECT_EQ(run.get(), std::vector<std::string>{});
    // Four users times five kinds is 20 different pairs, so no toggle takes another one back. A
    // lost score update would leave less than 20 in the second check.
    EXPECT_EQ(count("SELECT COUNT(*) FROM highlight_reactions WHERE highlight_id = ?", clip), 20);
    EXPECT_EQ(stored_score(clip), 20);
}

// Two toggles of one kind by one user at once both count nothing; one whose
// insert meets a row toggles it off, as a toggle counted after that insert
// does, and the score follows. Another client holds the row uncommitted
// while both toggles count and wait on it, then commits. Both toggles answer
// (no duplicate key reaches the user): both meet the held row and leave none,
// or the later one resumes after the earlier one's removal and marks the clip
// again, as three toggles in a row would; the score is the rows' count.
TEST_F(MediaHighlightReactionsTest, TogglesThatMeetTheRowTheyCountedAbsentToggleItOff) {
    for (int round = 0; round < 3; ++round) {
        // The round before may have left one row, and then the holder's insert below would hit a
        // duplicate.
        database().connect()->exec("DELETE FROM highlight_reactions WHERE highlight_id = ? AND user_id = ?", clip, b);
        // Needs a connection of its own, as its open transaction has to keep the row locked while
        // the toggles run.
        auto holder = database().connect();
        holder->exec_text("BEGIN");
        holder->exec("INSERT INTO highlight_reactions (highlight_id, user_id, kind) VALUES (?, ?, 'fire')", clip, b);
        auto one = std::async(std::launch::async, [&] { return react(b, clip, "fire"); });
        auto two = std::async(std::launch::async, [&] { return react(b, clip, "fire"); });
        // Commits only once both inserts wait on the lock; a toggle that started later would
        // simply count the row and miss the race. A failed wait does not end the test here,
        // because the COMMIT must still run to free the two toggles.
        EXPECT_TRUE(test::wait_for_lock_waits(*holder, "INSERT INTO highlight_reactions", 2));
        holder->exec_text("COMMIT");
        for (auto* answer : {&one, &two}) {
            const auto r = answer->get();
            ASSERT_TRUE(r.ok) << r.error();
        }
        // Only this user and this kind touch the clip, so 0 or 1 rows are the possible ends, and
        // the score must match whichever came out.
        const auto rows = count("SELECT COUNT(*) FROM highlight_reactions WHERE highlight_id = ?", clip);
        EXPECT_LE(rows, 1) << round;
        EXPECT_EQ(stored_score(clip), rows) << round;
    }
}

TEST_F(MediaHighlightReactionsTest, AReactionToNoHighlightIsStoredAndChangesNoRow) {
    // No highlight has this id. The toggle still answers a score of 1, counted from the stored
    // reaction, and the real clip keeps its 40.
    const auto got = toggle(b, "wow", clip + 500);
    EXPECT_EQ(got["score"], 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM highlight_reactions WHERE highlight_id = ?", clip + 500), 1);
    EXPECT_EQ(stored_score(clip), 40);
}

TEST_F(MediaHighlightReactionsTest, RemovingCountsAgainstThePerMinuteLimit) {
    std::string refusal;
    int done = 0;
    // Stops at the first refusal; 40 is only a bound that keeps the loop finite if none comes.
    for (int i = 0; i < 40 && refusal.empty(); ++i) {
        // The same kind each time, so the calls add and remove in turn.
        const auto r = react(a, clip, "love");
        if (r.ok) {
            ++done;
        } else {
            refusal = r.error();
        }
    }
    ASSERT_FALSE(refusal.empty()) << "no limit within 40 toggles";
    // Start and end are compared and the number between them is left open, so the limit may change
    // without touching this test.
    EXPECT_TRUE(refusal.starts_with("Limite atteinte : ")) << refusal;
    EXPECT_TRUE(refusal.ends_with(" réactions par minute. Réessaie plus tard.")) << refusal;
    // Half of the toggles were removals; the refusal left the last state alone.
    EXPECT_GE(done, 2);
    // After an odd number of accepted toggles the reaction is there, after an even one it is gone:
    // 7 would leave one row, 8 none. A refused toggle that still wrote would break this.
    EXPECT_EQ(count("SELECT COUNT(*) FROM highlight_reactions WHERE user_id = ?", a), done % 2);
    EXPECT_EQ(stored_score(clip), done % 2);
}

TEST_F(MediaHighlightReactionsTest, ReactionsForAnswersEachAskedIdOnceInOrder) {
    const auto second = static_cast<std::int64_t>(
        conn->exec("INSERT INTO highlights (player_id, kind) VALUES (?, 'clutch')", b).last_insert_id);
    // An id without a highlight or reactions. The one after it gets a reaction below but is not
    // asked for, so it must not turn up.
    const auto quiet = second + 100;
    toggle(a, "like");
    toggle(b, "like");
    toggle(b, "cold");
    toggle(a, "sad", second);
    toggle(b, "fire", quiet + 1);  // not asked for
    EXPECT_EQ(ok("highlight_reactions_for", args(a, {{"highlightIds", json::array()}})), json::array());
    // `clip` is asked for twice, and the list ends with an id that `highlight_react` would refuse;
    // here it just gets an empty entry.
    const auto got =
        ok("highlight_reactions_for", args(a, {{"highlightIds", {clip, second, clip, quiet, std::int64_t{-4}}}}));
    ASSERT_EQ(got.size(), 5u);
    struct Expect {
        std::int64_t id;
        std::vector<std::string> mine;
        std::map<std::string, std::int64_t> counts;
    };
    // Asked by the first account: on the clip its own list holds just "like", while the totals
    // also count the other account's "like" and "cold".
    const Expect expected[] = {
        {clip, {"like"}, {{"cold", 1}, {"like", 2}}},
        {second, {"sad"}, {{"sad", 1}}},
        {clip, {}, {}},  // asked twice: the data sits in the first entry
        {quiet, {}, {}},
        {-4, {}, {}},
    };
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(test::keys_of(got[i]),
                  (std::vector<std::string>{"highlight_id", "my_reactions", "reactions_summary"}));
        EXPECT_EQ(got[i]["highlight_id"], expected[i].id);
        EXPECT_EQ(got[i]["my_reactions"].get<std::vector<std::string>>(), expected[i].mine);
        EXPECT_EQ(summary(got[i]), expected[i].counts);
    }
    EXPECT_EQ(err("highlight_reactions_for", {{"token", "gone"}, {"highlightIds", {clip}}}),
              "Session expirée, reconnecte-toi");
}

TEST_F(MediaHighlightReactionsTest, ReactionsForReadsLongListsInSlices) {
    toggle(b, "like");
    // 2500 entries with the one clip that has a reaction at index 2400, far enough down that a
    // slice put back at the wrong offset would fill another entry.
    std::vector<std::int64_t> asked(2500, clip + 1);
    asked[2400] = clip;
    const auto got = ok("highlight_reactions_for", args(a, {{"highlightIds", asked}}));
    ASSERT_EQ(got.size(), asked.size());
    EXPECT_EQ(summary(got[2400]), (std::map<std::string, std::int64_t>{{"like", 1}}));
    // The filler id has no reactions, so the first entry stays empty and the hit has not leaked to
    // the front.
    EXPECT_EQ(summary(got[0]), (std::map<std::string, std::int64_t>{}));
}

}  // namespace
}  // namespace qzn
