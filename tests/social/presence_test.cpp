/*
 * Seeds users, blocks and privacy rows through SQL, sends the presence commands with a session
 * token, and compares the answers and the rows left behind with what is expected. The shown status
 * is worked out from a user's last-seen age, so tests write that age relative to the database's
 * own clock and ask straight afterwards. A shared asker is the viewer in the query tests, and
 * users the tests seed are the ones being looked at or changed. The last test needs no user and
 * touches the process environment instead.
 */
#include <gtest/gtest.h>

#include "social_support.hpp"

namespace qzn {
namespace {

class PresenceTest : public test::SocialTest {
protected:
    void SetUp() override {
        SocialTest::SetUp();
        asker = user("asker");
        // The first query makes the tables the rule reads (friendships, privacy).
        ok("presence_query", {{"token", token(asker)}, {"userIds", json::array({asker})}});
        // With no privacy rows left, only a row that a test inserts itself can hide a user.
        sql("DELETE FROM user_privacy");
    }
    // A user last seen `ago` seconds ago (none: never) with a stored status
    // (empty: no profile row).
    std::int32_t seen(const std::string& name, std::optional<int> ago, const std::string& status) {
        const auto id = user(name);
        // The age is subtracted from the database's NOW(), so a negative one lands in the future:
        // -1 stores a time one second ahead.
        if (ago) exec("UPDATE users SET last_login_at = NOW() - INTERVAL ? SECOND WHERE id = ?", *ago, id);
        // NULL is written explicitly, so "never" holds whatever user() stored.
        if (!ago) exec("UPDATE users SET last_login_at = NULL WHERE id = ?", id);
        if (!status.empty()) exec("INSERT INTO user_profiles (user_id, last_status) VALUES (?, ?)", id, status);
        return id;
    }
    // The pair is stored smaller id first, so only initiator tells who blocked whom: by 7 and
    // other 3 give user_a 3, user_b 7, initiator 7.
    void block(std::int32_t by, std::int32_t other) {
        exec(
            "INSERT INTO friendships (user_a, user_b, status, initiator) VALUES (LEAST(?, ?), GREATEST(?, ?), "
            "'blocked', ?)",
            by, other, by, other, by);
    }
    // Keyed by id, so the tests don't depend on the order of the rows in the answer.
    std::map<std::int64_t, std::string> statuses(const json& rows) {
        std::map<std::int64_t, std::string> out;
        for (const auto& r : rows) out[r["user_id"].get<std::int64_t>()] = r["status"].get<std::string>();
        return out;
    }
    std::int32_t asker = 0;
};

TEST_F(PresenceTest, ShownStatusRule) {
    struct Case {
        const char* name;
        std::optional<int> ago;
        const char* stored;
        const char* shown;
        enum { Plain, Hidden, BlockedByAsker, BlockedAsker } relation = Plain;
    };
    // The order matters: the outsider's checks below pick rows 8, 9 and 10 by index, so new cases
    // belong at the end.
    const Case cases[] = {
        {"fresh", 0, "", "online"},
        {"edge", 330, "busy", "busy"},
        {"late", 331, "busy", "offline"},
        {"future", -1, "away", "offline"},
        {"never", std::nullopt, "online", "offline"},
        {"invisible", 10, "invisible", "offline"},
        {"stored_offline", 10, "offline", "online"},
        {"lunch", 10, "lunch", "lunch"},
        {"hides", 10, "away", "offline", Case::Hidden},
        {"blocked", 10, "away", "offline", Case::BlockedByAsker},
        {"blocker", 10, "away", "offline", Case::BlockedAsker},
    };
    // The rule counts whole seconds: retry when the database's clock ticked
    // between seeding and asking, which would shift every age by one.
    for (int attempt = 0; attempt < 3; ++attempt) {
        sql("DELETE FROM friendships");
        std::vector<std::int32_t> ids;
        const auto before = text("SELECT NOW()");
        for (const auto& c : cases) {
            // The attempt number keeps names distinct when a retry seeds the whole table again.
            const auto id = seen(std::string(c.name) + std::to_string(attempt), c.ago, c.stored);
            if (c.relation == Case::Hidden)
                exec("INSERT INTO user_privacy (user_id, show_online_status) VALUES (?, 0)", id);
            if (c.relation == Case::BlockedByAsker) block(asker, id);
            if (c.relation == Case::BlockedAsker) block(id, asker);
            ids.push_back(id);
        }
        const auto shown = statuses(ok("presence_query", {{"token", token(asker)}, {"userIds", ids}}));
        // Equal readings on both sides mean no second passed in between. After a tick, "edge"
        // would be 331 seconds old and turn from busy to offline.
        if (text("SELECT NOW()") != before) continue;
        for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(shown.at(ids[i]), cases[i].shown) << cases[i].name;
        // The same users seen by someone outside the blocks.
        const auto other = user("other" + std::to_string(attempt));
        const auto neutral = statuses(ok("presence_query", {{"token", token(other)}, {"userIds", ids}}));
        // Blocks hide a user only between the two people concerned, while the privacy row also
        // hides from this outsider. These three were seen 10 seconds ago, far from the 330 second
        // limit, so a tick here does no harm.
        EXPECT_EQ(neutral.at(ids[9]), "away");
        EXPECT_EQ(neutral.at(ids[10]), "away");
        EXPECT_EQ(neutral.at(ids[8]), "offline");
        return;
    }
    FAIL() << "the database clock kept ticking";
}

TEST_F(PresenceTest, QueryLimitsAndErrors) {
    EXPECT_EQ(ok("presence_query", {{"token", token(asker)}, {"userIds", json::array()}}), json::array());
    EXPECT_EQ(err("presence_query", {{"token", "nope"}, {"userIds", json::array({1})}}),
              "Session expirée, reconnecte-toi");
    // Only the first 500 ids are looked at; unknown and repeated ids give one row or none.
    const auto late = seen("late_in_list", 5, "");
    json ids = json::array();
    // The one real user at index 550 lies past the first 500, so a missing limit would show up as
    // a second row.
    for (int i = 0; i < 600; ++i) ids.push_back(i == 550 ? late : 1'000'000 + i);
    ids[0] = asker;
    ids[1] = asker;
    const auto rows = ok("presence_query", {{"token", token(asker)}, {"userIds", ids}});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (json{{"user_id", asker}, {"status", "offline"}}));
    EXPECT_NE(err("presence_query", {{"token", token(asker)}, {"userIds", json::array({"12"})}}).find("userIds"),
              std::string::npos);
}

TEST_F(PresenceTest, SetStatus) {
    const auto id = seen("setter", 5, "");
    // GROUP_CONCAT joins the statuses of all the user's rows, so one string checks both their
    // number and their values.
    const auto stored = [&] {
        return text("SELECT GROUP_CONCAT(last_status) FROM user_profiles WHERE user_id = " + std::to_string(id));
    };
    // The setter was seeded without a profile row, so the command has to create it, as well as
    // trim both fields and lower the case.
    EXPECT_EQ(ok("presence_set", {{"token", " " + token(id) + " "}, {"status", "  Away "}}), nullptr);
    EXPECT_EQ(stored(), "away");
    exec("INSERT INTO user_profiles (user_id, last_status) VALUES (?, 'online')", id);
    ok("presence_set", {{"token", token(id)}, {"status", "BUSY"}});
    EXPECT_EQ(stored(), "busy,busy");
    EXPECT_EQ(err("presence_set", {{"token", token(id)}, {"status", "dnd"}}), "status invalide : dnd");
    EXPECT_EQ(err("presence_set", {{"token", token(id)}, {"status", "  "}}), "status invalide : ");
    EXPECT_EQ(err("presence_set", {{"token", "x"}, {"status", "away"}}), "Session expirée, reconnecte-toi");
}

TEST_F(PresenceTest, HeartbeatKeepsChosenStatuses) {
    struct Case {
        const char* stored;
        const char* after;
    };
    const Case cases[] = {{"busy", "busy"},      {"invisible", "invisible"}, {"phone", "phone"},
                          {"offline", "online"}, {"online", "online"},       {"", "online"}};
    for (const auto& c : cases) {
        // An age of 1000 seconds is well outside the 5 second window checked below, so the count
        // can only be 1 if the heartbeat renewed last_login_at.
        const auto id = seen(std::string("hb_") + (*c.stored ? c.stored : "none"), 1000, c.stored);
        EXPECT_EQ(ok("presence_heartbeat", {{"token", token(id)}}), nullptr);
        EXPECT_EQ(text("SELECT last_status FROM user_profiles WHERE user_id = " + std::to_string(id)), c.after)
            << c.stored;
        EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE last_login_at >= NOW() - INTERVAL 5 SECOND AND id = " +
                        std::to_string(id)),
                  1);
    }
}

TEST_F(PresenceTest, IdleTimeWithoutDisplay) {
    const char* display = std::getenv("DISPLAY");
    // Copied before the variable is unset, since the pointer from getenv may not survive that.
    const std::string saved = display ? display : "";
    ::unsetenv("DISPLAY");
    EXPECT_EQ(err("system_idle_seconds"), "idle: XOpenDisplay failed");
    if (!saved.empty()) ::setenv("DISPLAY", saved.c_str(), 1);
}

}  // namespace
}  // namespace qzn
