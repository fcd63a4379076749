/*
 * Drives the comments_reaction and comments_reaction_users commands against a real database and
 * checks both their answers and the rows left in comment_reactions. A reaction is a toggle: the
 * same call adds a missing kind and removes a present one, so each test has to know what state
 * earlier calls left behind. The fixture empties the tables first, then the tests go from input
 * checks and single-user sequences to racing clients and the per-minute limit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "accounts/antibot.hpp"
#include "social/comment_reactions.hpp"
#include "social_support.hpp"
#include "support/lock_waits.hpp"

namespace qzn {
namespace {

// Compared whole with the refusal, so accents, punctuation and the order of the ten kinds all
// matter.
constexpr const char* kBadKind =
    "Réaction invalide (autorisées : like, love, laugh, wow, sad, angry, approve, reject, cold, fire)";

class CommentReactionsTest : public test::SocialTest {
protected:
    // The tables must exist before the DELETE loop runs. Emptying them matters because rows()
    // counts the whole table, and a leftover reaction would turn a toggle meant to add into one
    // that removes.
    void SetUp() override {
        SocialTest::SetUp();
        auto ctx = test::routine_ctx(*backend_);
        ensure_antibot_schema(ctx);
        ensure_comment_reactions_table(ctx);
        for (const char* table : {"comment_reactions", "user_action_log"}) sql(std::string("DELETE FROM ") + table);
        a = user("a");
        b = user("b");
    }
    // Hands back the raw result, refusal included, for tests that expect an error or run on
    // another thread; toggle() is the variant that expects success.
    test::CallResult react(std::int32_t who, std::int64_t id, const std::string& kind) {
        return call("comments_reaction", {{"token", token(who)}, {"commentId", id}, {"kind", kind}});
    }
    json toggle(std::int32_t who, const std::string& kind, std::int64_t id = kComment) {
        const auto r = react(who, id, kind);
        EXPECT_TRUE(r.ok) << r.error();
        return r.value;
    }
    // Without a kind the key is left out of the arguments altogether; an explicit null is a
    // separate input, tested by hand in the list test.
    json users_of(std::int32_t who, std::optional<std::string> kind, std::int64_t id = kComment) {
        json args = {{"token", token(who)}, {"commentId", id}};
        if (kind) args["kind"] = *kind;
        return ok("comments_reaction_users", args);
    }
    // Copying into a sorted map makes comparisons independent of the order in which the kinds are
    // sent. A kind sent with a count of 0 would still show up and fail the comparison.
    static std::map<std::string, std::int64_t> summary(const json& entry) {
        std::map<std::string, std::int64_t> out;
        for (const auto& [kind, n] : entry["reactions_summary"].items()) out[kind] = n.get<std::int64_t>();
        return out;
    }
    std::int64_t rows() { return count("SELECT COUNT(*) FROM comment_reactions"); }
    // Reactions made one second apart, so that "oldest first" is visible.
    void age(std::int32_t who, const std::string& kind, int seconds_ago) {
        // Matches on user and kind but not on comment, so it would age that user's reaction on
        // every comment. It only touches existing rows: call it after the toggle.
        exec("UPDATE comment_reactions SET created_at = NOW() - INTERVAL ? SECOND WHERE user_id = ? AND kind = ?",
             seconds_ago, who, kind);
    }

    // No comment row is needed: reactions are not tied to the comments table.
    static constexpr std::int64_t kComment = 4242;

public:
    // Public because the step table below takes &CommentReactionsTest::a from a test body, which
    // is a derived class: C++ refuses a pointer to a protected member named through the base.
    std::int32_t a = 0;
    std::int32_t b = 0;
};

TEST_F(CommentReactionsTest, KindAndIdAreCheckedBeforeAnythingIsWritten) {
    struct Case {
        const char* name;
        std::int64_t id;
        std::string kind;
        std::string answer;  // the stored kind, or the refusal
    };
    const Case cases[] = {
        {"upper case with blanks", kComment, "  LIKE ", "like"},
        {"tab and capital", kComment, "\tFire", "fire"},
        {"word outside the ten", kComment, "meh", kBadKind},
        {"empty", kComment, "", kBadKind},
        {"blank", kComment, "   ", kBadKind},
        {"zero id before the kind", 0, "meh", "comment_id invalide"},
        {"negative id", -3, "like", "comment_id invalide"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = rows();
        const auto r = react(a, c.id, c.kind);
        // The branch follows the result, not the case. If a bad kind were accepted, my_reactions
        // would be compared with the refusal text and fail, so a wrong outcome is caught either
        // way.
        if (r.ok) {
            EXPECT_EQ(r.value["my_reactions"], json::array({c.answer}));
            EXPECT_EQ(conn->query_one("SELECT COUNT(*) FROM comment_reactions WHERE kind = ?", c.answer)->i64(0), 1);
            // Without this, the "fire" case would find "like" still in my_reactions and fail.
            toggle(a, c.answer);  // back to none
        } else {
            EXPECT_EQ(r.error(), c.answer);
            EXPECT_EQ(rows(), before);
        }
    }
    for (const char* command : {"comments_reaction", "comments_reaction_users"}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(err(command, {{"token", "gone"}, {"commentId", kComment}, {"kind", "like"}}),
                  "Session expirée, reconnecte-toi");
    }
    // The list checks its optional kind and id the same way.
    EXPECT_EQ(err("comments_reaction_users", {{"token", token(a)}, {"commentId", 0}, {"kind", "meh"}}),
              "comment_id invalide");
    EXPECT_EQ(err("comments_reaction_users", {{"token", token(a)}, {"commentId", kComment}, {"kind", "VOD"}}),
              kBadKind);
}

TEST_F(CommentReactionsTest, TogglesFlipOneKindAndKeepTheSummaryTrue) {
    struct Step {
        const char* name;
        std::int32_t CommentReactionsTest::*who;
        std::string kind;
        std::vector<std::string> mine;
        std::map<std::string, std::int64_t> counts;
    };
    // The steps share one state and must stay in order. For "like": a makes it 1, b makes it 2,
    // a's second toggle brings it to 1, and b's drops the kind from the summary.
    const Step steps[] = {
        {"a likes", &CommentReactionsTest::a, "like", {"like"}, {{"like", 1}}},
        {"a adds fire", &CommentReactionsTest::a, "fire", {"fire", "like"}, {{"fire", 1}, {"like", 1}}},
        {"b likes", &CommentReactionsTest::b, "like", {"like"}, {{"fire", 1}, {"like", 2}}},
        {"a takes his like back", &CommentReactionsTest::a, "like", {"fire"}, {{"fire", 1}, {"like", 1}}},
        {"b takes his like back", &CommentReactionsTest::b, "like", {}, {{"fire", 1}}},
        {"a takes fire back", &CommentReactionsTest::a, "fire", {}, {}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        const auto got = toggle(this->*s.who, s.kind);
        std::vector<std::string> keys;
        for (const auto& [key, value] : got.items()) keys.push_back(key);
        EXPECT_EQ(keys, (std::vector<std::string>{"comment_id", "my_reactions", "reactions_summary"}));
        EXPECT_EQ(got["comment_id"], kComment);
        auto mine = got["my_reactions"].get<std::vector<std::string>>();
        // Only the set of kinds is checked, not its order, so the mine lists in the table have to
        // be written alphabetically.
        std::sort(mine.begin(), mine.end());
        EXPECT_EQ(mine, s.mine);
        EXPECT_EQ(summary(got), s.counts);
    }
    EXPECT_EQ(rows(), 0);
}

TEST_F(CommentReactionsTest, ListIsSortedByKindThenOldestFirstOrFilteredByKind) {
    const auto c = user("c");
    exec("UPDATE users SET username = '   ' WHERE id = ?", c);
    exec("UPDATE users SET avatar_url = ' https://img.test/a.png ' WHERE id = ?", a);
    toggle(a, "wow");
    toggle(b, "love");
    toggle(c, "love");
    toggle(a, "love");
    age(b, "love", 30);
    age(c, "love", 20);
    age(a, "love", 10);
    toggle(b, "like", kComment + 1);  // another comment stays out
    struct Expect {
        std::int32_t user_id;
        std::string username;
        json avatar;
        std::string kind;
    };
    const auto check = [&](const json& got, const std::vector<Expect>& want) {
        // The assertion leaves only this lambda, and does so before got[i] could be read past the
        // end.
        ASSERT_EQ(got.size(), want.size()) << got.dump();
        for (std::size_t i = 0; i < want.size(); ++i) {
            SCOPED_TRACE(i);
            std::vector<std::string> keys;
            for (const auto& [key, value] : got[i].items()) keys.push_back(key);
            // Compared as a sequence, so the order of the fields counts as well as their names.
            EXPECT_EQ(keys, (std::vector<std::string>{"user_id", "username", "avatar_url", "kind"}));
            EXPECT_EQ(got[i]["user_id"], want[i].user_id);
            EXPECT_EQ(got[i]["username"], want[i].username);
            EXPECT_EQ(got[i]["avatar_url"], want[i].avatar);
            EXPECT_EQ(got[i]["kind"], want[i].kind);
        }
    };
    // a chose wow before love, yet wow comes last because kind sorts first. Within love the ages
    // 30, 20 and 10 give b, c, a. The blank username is shown as "Utilisateur", and the avatar
    // address loses its surrounding blanks.
    const std::vector<Expect> all = {
        {b, "b", nullptr, "love"},
        {c, "Utilisateur", nullptr, "love"},
        {a, "a", "https://img.test/a.png", "love"},
        {a, "a", "https://img.test/a.png", "wow"},
    };
    check(users_of(b, std::nullopt), all);
    check(users_of(b, " LOVE "), {all[0], all[1], all[2]});
    check(users_of(b, "fire"), {});
    // A null kind lists every kind.
    check(ok("comments_reaction_users", {{"token", token(b)}, {"commentId", kComment}, {"kind", nullptr}}), all);
}

TEST_F(CommentReactionsTest, AvatarFallsBackToTheLatestProfileRow) {
    exec("INSERT INTO user_profiles (user_id, avatar, updated_at) VALUES (?, 'old.png', NOW() - INTERVAL 1 DAY)", b);
    exec("INSERT INTO user_profiles (user_id, avatar, updated_at) VALUES (?, 'new.png', NOW())", b);
    // This test gives b no users.avatar_url, so the avatar in the list has to come from
    // user_profiles.
    toggle(b, "sad");
    const auto got = users_of(a, std::nullopt);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["avatar_url"], "new.png");
}

TEST_F(CommentReactionsTest, RacingTogglesOfSeveralUsersAllLand) {
    const std::vector<std::int32_t> users = {a, b, user("c"), user("d")};
    const std::vector<std::string> kinds = {"like", "love", "laugh", "wow", "fire"};
    std::vector<std::future<std::vector<std::string>>> runs;
    for (const auto who : users) {
        // std::launch::async forces a thread per user; a deferred run would execute inside get(),
        // one after another. who is copied because the loop variable is gone by the time the
        // thread reads it.
        runs.push_back(std::async(std::launch::async, [&, who] {
            std::vector<std::string> errors;
            for (const auto& kind : kinds) {
                const auto r = react(who, kComment, kind);
                if (!r.ok) errors.push_back(r.error());
            }
            return errors;
        }));
    }
    for (auto& run : runs) EXPECT_EQ(run.get(), std::vector<std::string>{});
    // 4 users times 5 kinds; each pair is toggled once, so nothing cancels out.
    EXPECT_EQ(rows(), 20);
    // The summary is read from a toggle's answer, so one more kind is added to obtain it, hence
    // the extra "cold" of 1.
    const auto last = toggle(a, "cold");
    EXPECT_EQ(summary(last), (std::map<std::string, std::int64_t>{
                                 {"cold", 1}, {"fire", 4}, {"laugh", 4}, {"like", 4}, {"love", 4}, {"wow", 4}}));
}

// Two toggles of one kind by one user at once both count nothing; the one
// whose insert meets the other's row toggles it off, as a toggle counted
// after that insert does. Here another client holds the row uncommitted while
// both toggles count and wait on it, then commits: both inserts meet it.
TEST_F(CommentReactionsTest, TogglesThatMeetTheRowTheyCountedAbsentToggleItOff) {
    for (int round = 0; round < 3; ++round) {
        // A fresh comment per round, 4243 to 4245, so no round depends on the rows of another.
        const std::int64_t comment = kComment + 1 + round;
        auto holder = database().connect();
        holder->exec_text("BEGIN");
        holder->exec("INSERT INTO comment_reactions (comment_id, user_id, kind) VALUES (?, ?, 'like')", comment, a);
        auto one = std::async(std::launch::async, [&] { return react(a, comment, "like"); });
        auto two = std::async(std::launch::async, [&] { return react(a, comment, "like"); });
        // Both inserts must be waiting before the commit. Committed earlier, the row could be
        // counted as present by one toggle and removed, after which the other would add it again.
        // This is an EXPECT so that the COMMIT still runs on failure: leaving here would make the
        // futures' destructors wait on threads blocked by the holder's lock.
        EXPECT_TRUE(test::wait_for_lock_waits(*holder, "INSERT INTO comment_reactions", 2));
        holder->exec_text("COMMIT");
        for (auto* answer : {&one, &two}) {
            const auto r = answer->get();
            ASSERT_TRUE(r.ok) << r.error();
            EXPECT_EQ(r.value["my_reactions"], json::array()) << round;
        }
        EXPECT_EQ(count(fmt::format("SELECT COUNT(*) FROM comment_reactions WHERE comment_id = {}", comment)), 0);
    }
}

TEST_F(CommentReactionsTest, RemovingCountsAgainstThePerMinuteLimit) {
    std::string refusal;
    int done = 0;
    // Stops at the first refusal; the bound of 40 keeps the loop finite if none comes.
    for (int i = 0; i < 40 && refusal.empty(); ++i) {
        const auto r = react(a, kComment, "love");
        if (r.ok) {
            ++done;
        } else {
            refusal = r.error();
        }
    }
    ASSERT_FALSE(refusal.empty()) << "no limit within 40 toggles";
    // Only the text around the number is checked, so the limit itself can change as long as it is
    // reached within 40 toggles.
    EXPECT_TRUE(refusal.starts_with("Limite atteinte : ")) << refusal;
    EXPECT_TRUE(refusal.ends_with(" réactions par minute. Réessaie plus tard.")) << refusal;
    // Two accepted toggles mean at least one addition and one removal went through.
    EXPECT_GE(done, 2);
    // Starting from no row, an odd number of accepted toggles leaves one and an even number none:
    // 7 gives 1, 8 gives 0. The refused toggle must not have changed that.
    EXPECT_EQ(rows(), done % 2);
}

}  // namespace
}  // namespace qzn
