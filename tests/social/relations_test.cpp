/*
 * Runs the relation and privacy commands against a database and checks their JSON answers, error
 * texts and stored rows. The usual path is to seed accounts with user(), put friendship, privacy
 * or group rows in place with direct SQL, call a command through ok() or err(), then compare the
 * answer. State builds up inside a test: follows, blocks and a changed email stay in force for the
 * steps after them, so the order of the calls matters. One test works on the table layout itself
 * by calling ensure_follows_tables directly.
 */
#include <gtest/gtest.h>

#include "relations_support.hpp"
#include "social/relations.hpp"

namespace qzn {
namespace {

class RelationsCommandsTest : public test::RelationsTest {};

TEST_F(RelationsCommandsTest, AllowViewContent) {
    const auto ann = user("ann");
    const auto bob = user("bob");
    struct Case {
        const char* visibility;  // bob's profile
        const char* pair;        // "none", "accepted", "pending", "blocked-by-ann", "blocked-by-bob"
        bool self;
        bool allowed;
        const char* status;
    };
    const Case cases[] = {
        {"public", "none", false, true, "none"},
        {"friends", "none", false, false, "none"},
        {"private", "none", false, false, "none"},
        {"friends", "accepted", false, true, "accepted"},
        {"private", "accepted", false, true, "accepted"},
        {"friends", "pending", false, false, "pending_out"},
        {"public", "blocked-by-ann", false, false, "blocked"},
        {"public", "blocked-by-bob", false, false, "blocked"},
        {"private", "none", true, true, "none"},
    };
    // All cases reuse ann and bob: each pass overwrites bob's visibility and the pair's row, so
    // nothing carries over from the case before.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.visibility) + " " + c.pair + (c.self ? " self" : ""));
        set_privacy(bob, "profile_visibility", c.visibility);
        const std::string p = c.pair;
        if (p == "none") set_pair(ann, bob, "none", 0);
        if (p == "accepted") set_pair(ann, bob, "accepted", bob);
        // With ann as both initiator and viewer, a pending row reads as pending_out; a block reads
        // as blocked whichever side set it.
        if (p == "pending") set_pair(ann, bob, "pending", ann);
        if (p == "blocked-by-ann") set_pair(ann, bob, "blocked", ann);
        if (p == "blocked-by-bob") set_pair(ann, bob, "blocked", bob);
        const auto viewer = c.self ? bob : ann;
        auto view = ok("relations_get", {{"token", token(viewer)}, {"targetUserId", bob}});
        EXPECT_EQ(view["allowViewContent"], c.allowed);
        EXPECT_EQ(view["friendStatus"], c.status);
        EXPECT_EQ(view["isSelf"], c.self);
        EXPECT_EQ(view["profileVisibility"], c.visibility);
    }
}

TEST_F(RelationsCommandsTest, RelationViewShape) {
    const auto ann = user("ann");
    // The test seeds only ann, yet a target id without an account gets a full view with defaults
    // instead of an error.
    auto view = ok("relations_get", {{"token", token(ann)}, {"targetUserId", 999999}});
    // Comparing dump() pins the order of the keys as well as their values.
    EXPECT_EQ(view.dump(),
              R"({"isSelf":false,"friendStatus":"none","isFollowing":false,"isFollowedBy":false,"followersCount":0,)"
              R"("followingCount":0,"profileVisibility":"public","showOnlineStatus":true,"allowViewContent":true})");
    EXPECT_EQ(err("relations_get", {{"token", token(ann)}, {"targetUserId", 0}}), "target_user_id invalide");
    // Both the token and the target are bad here, and the session error wins, so the token is
    // checked first.
    EXPECT_EQ(err("relations_get", {{"token", "nope"}, {"targetUserId", 0}}), "Session expirée, reconnecte-toi");
}

TEST_F(RelationsCommandsTest, FollowUnfollowAndBell) {
    const auto ann = user("ann");
    const auto bob = user("bob");
    const json follow{{"token", token(ann)}, {"targetUserId", bob}};
    auto view = ok("relations_follow", follow);
    EXPECT_EQ(view["isFollowing"], true);
    EXPECT_EQ(view["followersCount"], 1);
    EXPECT_EQ(ok("relations_set_notify_live", {{"token", token(ann)}, {"targetUserId", bob}, {"enabled", false}}),
              nullptr);
    view = ok("relations_follow", follow);  // twice keeps the row and its bell
    EXPECT_EQ(view["followersCount"], 1);
    // No WHERE is needed: the table was dropped in SetUp and ann's follow of bob is its one row.
    // The 0 shows that the second follow did not switch the bell back on.
    EXPECT_EQ(count("SELECT notify_live FROM user_follows"), 0);
    auto graph = ok("relations_my_graph", {{"token", token(ann)}});
    ASSERT_EQ(graph["following"].size(), 1u);
    EXPECT_EQ(graph["following"][0].dump(),
              R"({"user_id":")" + std::to_string(bob) +
                  R"(","pseudo":"bob","avatar_url":null,"username_style":null,"notify_live":false})");
    EXPECT_EQ(graph["followers"], json::array());
    auto bob_graph = ok("relations_my_graph", {{"token", token(bob)}});
    ASSERT_EQ(bob_graph["followers"].size(), 1u);
    EXPECT_FALSE(bob_graph["followers"][0].contains("notify_live"));
    auto followers = ok("relations_followers", {{"targetUserId", bob}});
    ASSERT_EQ(followers.size(), 1u);
    EXPECT_EQ(followers[0].size(), 4u);
    EXPECT_EQ(followers[0]["user_id"], std::to_string(ann));

    EXPECT_EQ(err("relations_follow", {{"token", token(ann)}, {"targetUserId", ann}}),
              "Impossible de se suivre soi-même");
    EXPECT_EQ(err("relations_follow", {{"token", token(ann)}, {"targetUserId", -5}}), "target_user_id invalide");
    view = ok("relations_unfollow", follow);
    EXPECT_EQ(view["isFollowing"], false);
    // Unfollowing oneself is accepted and answers the caller's own view, while following oneself
    // is refused above.
    EXPECT_EQ(ok("relations_unfollow", {{"token", token(ann)}, {"targetUserId", ann}})["isSelf"], true);
    ok("relations_follow", follow);
    EXPECT_EQ(count("SELECT notify_live FROM user_follows"), 1);  // a new follow rings again

    // Blocked either way: no follow; an existing follow can still be ended.
    set_pair(ann, bob, "blocked", bob);
    EXPECT_EQ(err("relations_follow", follow), "Relation bloquée");
    // set_pair writes friendships only, so ann's follow row is still stored; called with ann's
    // token, the list is empty all the same.
    EXPECT_EQ(ok("relations_followers", {{"targetUserId", bob}, {"token", token(ann)}}), json::array());
    EXPECT_EQ(ok("relations_unfollow", follow)["isFollowing"], false);
    EXPECT_EQ(ok("relations_followers", {{"targetUserId", -5}}), json::array());
}

TEST_F(RelationsCommandsTest, FollowsLayouts) {
    // Turns the outcome into text: an empty string for success, the exception's message otherwise,
    // so both halves of the test compare it the same way.
    const auto ensure = [&] {
        auto ctx = test::routine_ctx(*backend_);
        try {
            ensure_follows_tables(ctx);
            return std::string();
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
    };
    const auto columns = [&] {
        std::string out;
        for (const auto& row : conn->query_text("SHOW COLUMNS FROM user_follows")) out += row.str(0) + ",";
        return out;
    };
    // A legacy layout: renamed in place, rows kept, bell added.
    sql("DROP TABLE IF EXISTS user_follows");
    // from_user_id becomes follower_id and followed_id becomes followee_id, while the nullable
    // following_id stays as it is. Both rows, 1 to 2 and 3 to 4, survive and get notify_live = 1.
    sql("CREATE TABLE user_follows (from_user_id INT NOT NULL, followed_id INT NOT NULL, following_id INT NULL, "
        "created_at TIMESTAMP NOT NULL DEFAULT current_timestamp())");
    sql("INSERT INTO user_follows (from_user_id, followed_id) VALUES (1, 2), (3, 4)");
    EXPECT_EQ(ensure(), "");
    EXPECT_EQ(columns(), "follower_id,followee_id,following_id,created_at,notify_live,");
    EXPECT_EQ(count("SELECT COUNT(*) FROM user_follows WHERE notify_live = 1"), 2);

    // An unknown layout is refused and kept as it is.
    backend_ = std::make_unique<Backend>([url = database().url()] { return url; }, 4, Settings::from_environment());
    // The back end has just been replaced so that the table step runs anew on this layout instead
    // of counting as done from the first half.
    sql("DROP TABLE user_follows");
    sql("CREATE TABLE user_follows (a INT, b INT)");
    sql("INSERT INTO user_follows VALUES (1, 2)");
    EXPECT_EQ(ensure(), "user_follows : colonnes clés introuvables");
    EXPECT_EQ(columns(), "a,b,");
    EXPECT_EQ(count("SELECT COUNT(*) FROM user_follows"), 1);
    sql("DROP TABLE user_follows");
}

TEST_F(RelationsCommandsTest, Recommendations) {
    const auto ann = user("ann");
    const auto bob = user("bob");
    const auto cid = user("cid");
    const auto dan = user("dan");
    const auto eve = user("eve");
    const auto fay = user("fay");
    const auto gus = user("gus");
    // ann's friends bob and cid; both know dan, cid knows eve; fay shares two
    // groups with ann, eve one; gus is a friend of bob but blocked by ann.
    set_pair(ann, bob, "accepted", ann);
    set_pair(ann, cid, "accepted", ann);
    set_pair(bob, dan, "accepted", bob);
    set_pair(cid, dan, "accepted", cid);
    set_pair(cid, eve, "accepted", cid);
    set_pair(bob, gus, "accepted", bob);
    set_pair(ann, gus, "blocked", ann);
    // The five parameters fill the rows in order: ann and fay in G1, ann and fay in G2, then eve
    // in G1.
    exec(
        "INSERT INTO group_members (group_id, user_id, role) VALUES ('G1', ?, 'member'), ('G1', ?, 'member'), "
        "('G2', ?, 'member'), ('G2', ?, 'member'), ('G1', ?, 'member')",
        ann, fay, ann, fay, eve);
    auto list = ok("relations_recommendations", {{"token", token(ann)}});
    ASSERT_EQ(list.size(), 3u);
    // Mutual ids are expected in ascending numeric order; min and max avoid assuming that bob was
    // given the lower id.
    const auto low = std::to_string(std::min(bob, cid)), high = std::to_string(std::max(bob, cid));
    EXPECT_EQ(list[0].dump(), R"({"user_id":")" + std::to_string(dan) + R"(","pseudo":"dan","avatar_url":null,)" +
                                  R"("mutual_user_ids":[")" + low + R"(",")" + high +
                                  R"("],"reason":"2 amis communs"})");
    // eve has one mutual friend, cid, and one group shared with ann. Her reason names the friend,
    // and she ranks ahead of fay, who shares two groups but no friend.
    EXPECT_EQ(list[1]["user_id"], std::to_string(eve));
    EXPECT_EQ(list[1]["reason"], "1 ami commun");
    EXPECT_EQ(list[2]["user_id"], std::to_string(fay));
    EXPECT_EQ(list[2]["mutual_user_ids"], json::array());
    EXPECT_EQ(list[2]["reason"], "Membre de 2 groupes en commun");
    // A negative limit still gives one entry, not an empty list or an error.
    EXPECT_EQ(ok("relations_recommendations", {{"token", token(ann)}, {"limit", -3}}).size(), 1u);
    // dan led the list until this change of address; with him left out, eve moves up to first.
    exec("UPDATE users SET email = 'dan@x.seed.test' WHERE id = ?", dan);
    EXPECT_EQ(ok("relations_recommendations", {{"token", token(ann)}})[0]["user_id"], std::to_string(eve));
    // gus's only friend is bob, who leads to ann and dan: ann is out through the block, dan
    // through the address set above. This check relies on that UPDATE.
    EXPECT_EQ(ok("relations_recommendations", {{"token", token(gus)}}).size(), 0u);
}

TEST_F(RelationsCommandsTest, PrivacySettings) {
    const auto ann = user("ann");
    const json defaults{{"profile_visibility", "public"},      {"show_online_status", true},
                        {"friend_request_policy", "everyone"}, {"dm_policy", "friends"},
                        {"searchable_in_discover", true},      {"read_receipts", true},
                        {"family_safe_mode", false},           {"post_default_visibility", "public"}};
    EXPECT_EQ(ok("privacy_get", {{"token", " " + token(ann) + " "}}).dump(), defaults.dump());
    EXPECT_EQ(count("SELECT COUNT(*) FROM user_privacy"), 1);
    EXPECT_EQ(ok("privacy_get", {{"token", token(ann)}}).dump(), defaults.dump());
    auto data = defaults;
    // Each value is judged against its own field: Private with a capital falls back to public, and
    // followers is no dm_policy, so it becomes friends, yet followers is kept for
    // post_default_visibility.
    data["profile_visibility"] = "Private";
    data["dm_policy"] = "followers";
    data["post_default_visibility"] = "followers";
    data["friend_request_policy"] = "friends-of-friends";
    data["family_safe_mode"] = true;
    auto stored = ok("privacy_update", {{"token", token(ann)}, {"data", data}});
    EXPECT_EQ(stored["profile_visibility"], "public");
    EXPECT_EQ(stored["dm_policy"], "friends");
    EXPECT_EQ(stored["post_default_visibility"], "followers");
    EXPECT_EQ(stored["friend_request_policy"], "friends-of-friends");
    EXPECT_EQ(ok("privacy_get", {{"token", token(ann)}}), stored);
    auto missing = defaults;
    // privacy_update wants the complete object: a dropped key is an error that names the field,
    // not a request to keep the stored value.
    missing.erase("read_receipts");
    EXPECT_NE(err("privacy_update", {{"token", token(ann)}, {"data", missing}}).find("read_receipts"),
              std::string::npos);
    auto numeric = defaults;
    // The number 1 is not accepted in place of true.
    numeric["read_receipts"] = 1;
    EXPECT_NE(call("privacy_update", {{"token", token(ann)}, {"data", numeric}}).ok, true);
    EXPECT_EQ(err("privacy_get", {{"token", "nope"}}), "Session expirée, reconnecte-toi");
}

}  // namespace
}  // namespace qzn
