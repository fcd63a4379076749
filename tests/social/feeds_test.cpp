#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <future>
#include <map>
#include <numeric>

#include "feeds_support.hpp"
#include "core/derived_columns.hpp"
#include "feed_heads/module.hpp"
#include "social/post_records.hpp"
#include "support/lock_waits.hpp"

namespace qzn {
namespace {

using test::computed_page;
using test::FeedsTest;
using test::holds;

// Who sees which post: the author's profile visibility × the post's audience
// × the reader's relation to the author, through every feed.
TEST_F(FeedsTest, VisibilityRule) {
    const auto friend_ = user("friend");
    const auto follower = user("follower");
    const auto both = user("both");
    const auto stranger = user("stranger");
    const auto pending = user("pending");
    struct Author {
        std::string profile;
        std::int32_t id = 0;
    };
    std::vector<Author> authors = {{"public"}, {"friends"}, {"private"}, {""}};
    // For each author profile and audience: the post and who may read it
    // (friend, follower, friend and follower, stranger, signed out).
    struct Expect {
        std::string audience;
        std::array<bool, 5> sees;
    };
    const std::map<std::string, std::vector<Expect>> rule = {
        {"public",
         {{"public", {true, true, true, true, true}},
          {"friends", {true, false, true, false, false}},
          {"followers", {false, true, true, false, false}}}},
        {"",
         {{"public", {true, true, true, true, true}},
          {"friends", {true, false, true, false, false}},
          {"followers", {false, true, true, false, false}}}},
        {"friends",
         {{"public", {true, false, true, false, false}},
          {"friends", {true, false, true, false, false}},
          {"followers", {false, false, true, false, false}}}},
        {"private",
         {{"public", {false, false, false, false, false}},
          {"friends", {false, false, false, false, false}},
          {"followers", {false, false, false, false, false}}}},
    };
    struct Seeded {
        std::int64_t post;
        std::int32_t author;
        std::array<bool, 5> sees;
    };
    std::vector<Seeded> posts;
    int n = 0;
    for (auto& author : authors) {
        author.id = user("author" + std::to_string(n++));
        if (!author.profile.empty()) privacy(author.id, author.profile);
        befriend(friend_, author.id);
        befriend(author.id, both);
        befriend(pending, author.id, "pending");
        follow(follower, author.id);
        follow(both, author.id);
        for (const auto& e : rule.at(author.profile))
            posts.push_back({seed_post(author.id, author.profile + "/" + e.audience, e.audience), author.id, e.sees});
    }
    const std::optional<std::int32_t> readers[] = {friend_, follower, both, stranger, std::nullopt};
    for (std::size_t r = 0; r < 5; ++r) {
        json args = json::object();
        if (readers[r]) args["token"] = token(*readers[r]);
        const auto global = ids(ok("posts_feed", args));
        std::vector<std::int64_t> following, for_you;
        if (readers[r]) {
            following = ids(ok("posts_feed_following", args));
            for_you = ids(ok("posts_feed_for_you", args));
        }
        for (const auto& p : posts) {
            json by_author = args;
            by_author["targetUserId"] = p.author;
            const auto authored = ids(ok("posts_by_author", by_author));
            const auto label = fmt::format("reader {} post {}", r, p.post);
            EXPECT_EQ(holds(global, p.post), p.sees[r]) << label;
            EXPECT_EQ(holds(authored, p.post), p.sees[r]) << label;
            if (readers[r] && *readers[r] != stranger) {
                EXPECT_EQ(holds(following, p.post), p.sees[r]) << label;
                EXPECT_EQ(holds(for_you, p.post), p.sees[r]) << label;
            }
            if (readers[r] == stranger || readers[r] == pending) {
                EXPECT_FALSE(holds(following, p.post)) << label;
            }
            // Per-post commands treat a hidden post as missing.
            if (readers[r] && !p.sees[r]) {
                EXPECT_EQ(err("posts_like", with_token(*readers[r], {{"postId", p.post}, {"liked", true}})),
                          "Post introuvable");
                EXPECT_EQ(ok("posts_comments_list", with_token(*readers[r], {{"postId", p.post}})), json::array());
            }
        }
    }
    EXPECT_TRUE(ids(ok("posts_feed_following", with_token(pending, {}))).empty());
}

// The author's own seeded, hidden and shadow-banned posts; reposts of posts
// the reader cannot see show without their original.
TEST_F(FeedsTest, OwnPostsAndReposts) {
    const auto author = user("author");
    const auto reader = user("reader");
    const auto seeded = seed_post(author, "graine");
    exec("UPDATE posts SET qu3nzo_seed_key = 'k' WHERE id = ?", seeded);
    const auto secret = seed_post(author, "amis", "friends");
    const auto empty = seed_post(author, "   ");
    const auto repost = ok("posts_repost", with_token(author, {{"originalPostId", secret}}))["id"].get<std::int64_t>();
    exec("UPDATE users SET shadowbanned_at = NOW() WHERE id = ?", author);
    const auto own = ids(ok("posts_by_author", with_token(author, {{"targetUserId", author}})));
    EXPECT_EQ(own, (std::vector<std::int64_t>{repost, secret, seeded}));
    EXPECT_FALSE(holds(own, empty));
    EXPECT_TRUE(ids(ok("posts_by_author", with_token(reader, {{"targetUserId", author}}))).empty());

    exec("UPDATE users SET shadowbanned_at = NULL WHERE id = ?", author);
    const auto seen = ok("posts_by_author", with_token(reader, {{"targetUserId", author}}));
    ASSERT_EQ(ids(seen), std::vector<std::int64_t>{repost});
    EXPECT_TRUE(seen[0]["original_post"].is_null());
    befriend(author, reader);
    const auto as_friend = ok("posts_by_author", with_token(reader, {{"targetUserId", author}}));
    EXPECT_EQ(as_friend[0]["original_post"]["id"], secret);
    EXPECT_EQ(as_friend[0]["scope"], "author");
}

// The place steps: a city, then the department, its cities, the country,
// and everywhere; channel posts never show.
TEST_F(FeedsTest, LocationFallbacks) {
    const auto author = user("author");
    const auto lyon = seed_post(author, "lyon", "public", " Lyon ");
    const auto villeurbanne = seed_post(author, "vb", "public", "Villeurbanne");
    exec("UPDATE posts SET department = 'Rhône', country = 'France' WHERE id = ?", villeurbanne);
    const auto channel = seed_post(author, "canal", "public", "Lyon");
    exec("UPDATE posts SET channel_id = 3 WHERE id = ?", channel);
    const auto feed = [&](json args) { return ok("posts_feed", args); };

    auto city = feed({{"city", " lyon "}, {"department", "Rhône"}});
    EXPECT_EQ(ids(city), std::vector<std::int64_t>{lyon});
    EXPECT_EQ(city[0]["scope"], "city");
    EXPECT_EQ(feed({{"city", "Paris"}, {"department", "rhône"}})[0]["scope"], "department");
    auto names = feed({{"department", "Ain"}, {"cityNames", {"LYON", " ", "villeurbanne"}}});
    EXPECT_EQ(ids(names), (std::vector<std::int64_t>{lyon, villeurbanne}));
    EXPECT_EQ(names[1]["scope"], "department");
    EXPECT_EQ(ids(feed({{"country", "FR"}, {"countryIso", " france "}})), std::vector<std::int64_t>{villeurbanne});
    EXPECT_TRUE(feed({{"country", "Italie"}}).empty());
    auto global = feed({{"limit", 250}});
    EXPECT_EQ(ids(global), (std::vector<std::int64_t>{villeurbanne, lyon}));
    EXPECT_EQ(global[0]["scope"], "global");
    EXPECT_TRUE(feed({{"limit", -4}}).empty());
    EXPECT_EQ(feed({{"limit", 1}}).size(), 1u);
    // Both names of the country hold posts: each one's newest, newest first
    // together, as many as the page shows.
    const auto by_code = seed_post(author, "fr", "public", "Brest");
    exec("UPDATE posts SET country = ' FR' WHERE id = ?", by_code);
    EXPECT_EQ(ids(feed({{"country", "France"}, {"countryIso", "fr"}})),
              (std::vector<std::int64_t>{by_code, villeurbanne}));
    EXPECT_EQ(ids(feed({{"country", "France"}, {"countryIso", "FR"}, {"limit", 1}})),
              std::vector<std::int64_t>{by_code});
    EXPECT_EQ(ids(feed({{"country", "FRANCE"}, {"countryIso", "france"}})), std::vector<std::int64_t>{villeurbanne});

    // A first start on posts written before their place keys: until the
    // background fill reaches them every page is the same, the posts past
    // the fill's last row read by the keys' expression.
    for (const char* trigger : {"posts_place_keys_on_insert", "posts_place_keys_on_update"})
        sql(std::string("DROP TRIGGER IF EXISTS ") + trigger);
    exec("UPDATE posts SET city_key = NULL, department_key = NULL, country_key = NULL WHERE id > ?", lyon);
    restart(Settings::from_environment());
    exec("UPDATE derived_column_fills SET last_key = ?, done = 0 WHERE name = ?", std::to_string(lyon),
         std::string(kPostsPlaceKeysFill));
    ASSERT_EQ(count("SELECT COUNT(*) FROM posts WHERE city IS NOT NULL AND city_key IS NULL"), 3);
    EXPECT_EQ(ids(feed({{"city", " lyon "}, {"department", "Rhône"}})), std::vector<std::int64_t>{lyon});
    EXPECT_EQ(ids(feed({{"city", "VILLEURBANNE"}})), std::vector<std::int64_t>{villeurbanne});
    EXPECT_EQ(feed({{"city", "Paris"}, {"department", "rhône"}})[0]["scope"], "department");
    EXPECT_EQ(ids(feed({{"department", "Ain"}, {"cityNames", {"LYON", " ", "villeurbanne"}}})),
              (std::vector<std::int64_t>{lyon, villeurbanne}));
    EXPECT_EQ(ids(feed({{"country", "France"}, {"countryIso", "fr"}})),
              (std::vector<std::int64_t>{by_code, villeurbanne}));
    const auto reader = user("reader");
    EXPECT_EQ(ids(ok("posts_feed_for_you", with_token(reader, {{"matchedCities", {"Brest", "Villeurbanne"}}}))),
              (std::vector<std::int64_t>{by_code, villeurbanne}));
    // The fill over, the same pages from the keys alone.
    auto ctx = test::routine_ctx(*backend_);
    for (int pass = 0; pass < 20 && count("SELECT " + std::string(kDerivedColumnsFillWork)) != 0; ++pass)
        fill_derived_columns(ctx);
    ASSERT_EQ(count("SELECT COUNT(*) FROM posts WHERE city IS NOT NULL AND city_key IS NULL"), 0);
    EXPECT_EQ(ids(feed({{"city", "VILLEURBANNE"}})), std::vector<std::int64_t>{villeurbanne});
    EXPECT_EQ(ids(ok("posts_feed_for_you", with_token(reader, {{"matchedCities", {"Brest", "Villeurbanne"}}}))),
              (std::vector<std::int64_t>{by_code, villeurbanne}));
}

// The department's city names when the department has no post of its own:
// in the order given, a name given again answering the same posts again,
// each different name read once, however long the list; names past the
// thousandth different one are left out (the country, without posts,
// answers then).
TEST_F(FeedsTest, TheDepartmentsCityNamesAreReadOncePerName) {
    const auto author = user("author");
    const auto lyon = seed_post(author, "lyon", "public", "Lyon");
    const auto vb_old = seed_post(author, "vb1", "public", "Villeurbanne");
    const auto vb_new = seed_post(author, "vb2", "public", "Villeurbanne");
    const auto names = [](std::initializer_list<std::pair<std::string, int>> runs) {
        json out = json::array();
        for (const auto& [name, times] : runs)
            for (int i = 0; i < times; ++i) out.push_back(name);
        return out;
    };
    json many_distinct = json::array();
    for (int i = 0; i < 1200; ++i) many_distinct.push_back("ville " + std::to_string(i));
    json lyon_early = many_distinct, lyon_late = many_distinct;
    lyon_early.insert(lyon_early.begin() + 10, "Lyon");
    lyon_late.push_back("Lyon");
    struct Case {
        const char* name;
        json city_names;
        json limit;
        std::vector<std::int64_t> expected;
    };
    const Case cases[] = {
        {"a name given again",
         names({{"villeurbanne", 1}, {" LYON ", 1}, {"Villeurbanne", 1}}),
         nullptr,
         {vb_new, vb_old, lyon, vb_new, vb_old}},
        {"a name again, the page nearly full",
         names({{"villeurbanne", 1}, {"lyon", 1}, {"villeurbanne", 1}}),
         4,
         {vb_new, vb_old, lyon, vb_new}},
        {"fifty thousand names without a post", names({{"x", 50000}, {"Lyon", 1}, {"x", 100}}), nullptr, {lyon}},
        {"the same name fifty thousand times", names({{"Lyon", 50000}}), 3, {lyon, lyon, lyon}},
        {"a name among the first thousand", lyon_early, nullptr, {lyon}},
        {"a name past the thousandth", lyon_late, nullptr, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got =
            ok("posts_feed",
               {{"department", "Ain"}, {"cityNames", c.city_names}, {"country", "Italie"}, {"limit", c.limit}});
        EXPECT_EQ(ids(got), c.expected);
        for (const auto& item : got) EXPECT_EQ(item["scope"], "department");
    }
}

// Following with nobody to follow; for-you leaves liked posts out and keeps
// the matched cities; the channel feed needs a member.
TEST_F(FeedsTest, FollowingForYouAndChannel) {
    const auto me = user("me");
    const auto peer = user("peer");
    const auto far = user("far");
    const auto mine = seed_post(me, "moi");
    EXPECT_TRUE(ok("posts_feed_following", with_token(me, {})).empty());
    exec("INSERT INTO group_members (group_id, user_id) VALUES ('g', ?), ('g', ?)", me, peer);
    const auto peer_post = seed_post(peer, "pair");
    const auto far_post = seed_post(far, "loin", "public", "Nantes");
    EXPECT_EQ(ids(ok("posts_feed_following", with_token(me, {}))), std::vector<std::int64_t>{peer_post});
    EXPECT_EQ(ids(ok("posts_feed_for_you", with_token(me, {{"matchedCities", {" Nantes", "Nantes", ""}}}))),
              (std::vector<std::int64_t>{far_post, peer_post, mine}));
    ok("posts_like", with_token(me, {{"postId", peer_post}, {"liked", true}}));
    EXPECT_EQ(ids(ok("posts_feed_for_you", with_token(me, {}))), std::vector<std::int64_t>{mine});
    EXPECT_EQ(err("posts_feed_for_you", {{"token", "nope"}}), "Session expirée, reconnecte-toi");

    exec("INSERT INTO group_text_channels (id, group_id, name) VALUES (4, 'g', 'c')");
    std::vector<std::int64_t> in_channel;
    for (int i = 0; i < 3; ++i) {
        in_channel.push_back(seed_post(peer, "c" + std::to_string(i)));
        exec("UPDATE posts SET channel_id = 4 WHERE id = ?", in_channel.back());
    }
    auto channel = ok("posts_feed_channel", with_token(me, {{"channelId", 4}, {"limit", 2}}));
    EXPECT_EQ(ids(channel), (std::vector<std::int64_t>{in_channel[1], in_channel[2]}));
    EXPECT_EQ(channel[0]["scope"], "channel");
    EXPECT_EQ(err("posts_feed_channel", with_token(far, {{"channelId", 4}})),
              "Tu dois être membre du groupe pour voir ce channel");
    EXPECT_EQ(err("posts_feed_channel", {{"channelId", 4}}), "Tu dois être membre du groupe pour voir ce channel");
    EXPECT_EQ(err("posts_feed_channel", with_token(me, {{"channelId", 40}})), "Channel introuvable");
    EXPECT_EQ(err("posts_feed_channel", {{"channelId", 0}}), "channel_id invalide");
    EXPECT_EQ(err("posts_like", with_token(far, {{"postId", in_channel[0]}, {"liked", true}})), "Post introuvable");
    EXPECT_FALSE(holds(ids(ok("posts_feed", {})), in_channel[0]));
}

// The for-you page reads a matched city no further than the page: a city's
// long history costs the same as a short one, and what the page leaves out
// (posts the reader may not see, posts he liked) is made up from older ones.
TEST_F(FeedsTest, ForYouReadsACityOnlyAsFarAsItsPage) {
    // Switched on first: a table's reads made while it is off are counted
    // later, by whichever statement next uses that table.
    sql("SET GLOBAL userstat = 1");
    const auto me = user("me");
    const auto local = user("local");
    const auto peer = user("peer");
    exec("INSERT INTO group_members (group_id, user_id) VALUES ('g', ?), ('g', ?)", me, peer);
    const auto mine = seed_post(me, "moi");
    const auto peer_post = seed_post(peer, "pair");
    // 30,000 public posts of Lyon, a minute apart, then its 40 newest: 30 for
    // the author's friends only, 10 public that the reader liked. With a few
    // thousand only, reading the whole table can look as cheap to the server
    // as reading the page, and the plan it picks changes with its sampled
    // statistics.
    exec(
        "INSERT INTO posts (user_id, username, content, visibility, city, created_at) SELECT ?, 'local', CONCAT('lyon "
        "', "
        "seq), 'public', 'Lyon', NOW() - INTERVAL 1 DAY - INTERVAL seq MINUTE FROM seq_0_to_29999",
        local);
    exec(
        "INSERT INTO posts (user_id, username, content, visibility, city, created_at) SELECT ?, 'local', CONCAT('neuf "
        "', "
        "seq), IF(seq < 30, 'friends', 'public'), ' lyon ', NOW() - INTERVAL 1 HOUR - INTERVAL seq SECOND FROM "
        "seq_0_to_39",
        local);
    exec(
        "INSERT INTO post_likes (user_id, post_id) SELECT ?, id FROM posts WHERE content LIKE 'neuf %' AND visibility "
        "= 'public'",
        me);
    sql("ANALYZE TABLE posts");
    // The 48 newest public Lyon posts, after the reader's own and his peer's.
    std::vector<std::int64_t> expected = {peer_post, mine};
    for (const auto& row :
         conn->query("SELECT id FROM posts WHERE content LIKE 'lyon %' ORDER BY created_at DESC, id DESC LIMIT 48"))
        expected.push_back(row.i64(0));
    const auto rows_read = [&] {
        return count(
            "SELECT COALESCE(SUM(ROWS_READ), 0) FROM information_schema.TABLE_STATISTICS WHERE TABLE_SCHEMA = "
            "DATABASE() AND TABLE_NAME = 'posts'");
    };
    const json args = with_token(me, {{"matchedCities", {"Lyon"}}, {"limit", 50}});
    EXPECT_EQ(ids(ok("posts_feed_for_you", args)), expected);
    const auto before = rows_read();
    EXPECT_EQ(ids(ok("posts_feed_for_you", args)), expected);
    EXPECT_LT(rows_read() - before, 400);
}

// The circle's feeds read its posts as far as the page, whatever its history:
// 60 followed authors of 100 posts each, interleaved in time, the newest ones
// of ten of them for their friends only (hidden from the reader, so that the
// page is made up from older ones), some posts liked by the reader (left out
// of the for-you page), his own, and a city's.
TEST_F(FeedsTest, TheCircleFeedsReadTheCircleOnlyAsFarAsThePage) {
    sql("SET GLOBAL userstat = 1");
    const auto me = user("me");
    const auto local = user("local");
    const auto quiet = user("quiet");
    std::vector<std::int32_t> authors;
    for (int a = 0; a < 60; ++a) {
        authors.push_back(user("a" + std::to_string(a)));
        follow(me, authors.back());
        follow(quiet, user("q" + std::to_string(a)));  // never posts
        exec(
            "INSERT INTO posts (user_id, username, content, visibility, created_at) SELECT ?, 'a', CONCAT('cercle ', "
            "seq), 'public', NOW() - INTERVAL 1 DAY - INTERVAL (seq * 60 + ?) MINUTE FROM seq_0_to_99",
            authors.back(), a);
        if (a < 10)
            exec(
                "INSERT INTO posts (user_id, username, content, visibility, created_at) SELECT ?, 'a', CONCAT('amis ', "
                "seq), 'friends', NOW() - INTERVAL (seq * 10 + ?) MINUTE FROM seq_0_to_5",
                authors.back(), a);
    }
    exec(
        "INSERT INTO posts (user_id, username, content, visibility, created_at) SELECT ?, 'me', CONCAT('moi ', seq), "
        "'public', NOW() - INTERVAL 1 DAY - INTERVAL (seq * 97) MINUTE FROM seq_0_to_4",
        me);
    exec(
        "INSERT INTO posts (user_id, username, content, visibility, city, created_at) SELECT ?, 'local', "
        "CONCAT('lyon ', seq), 'public', 'Lyon', NOW() - INTERVAL 1 DAY - INTERVAL (seq * 31) MINUTE FROM "
        "seq_0_to_2999",
        local);
    exec(
        "INSERT INTO post_likes (user_id, post_id) SELECT ?, id FROM posts WHERE content LIKE 'cercle %' AND id % 7 = "
        "0",
        me);
    refill_heads();
    sql("ANALYZE TABLE posts, post_likes, user_follows");
    const auto newest = [&](const std::string& condition, std::int32_t viewer) {
        std::vector<std::int64_t> out;
        for (const auto& row : conn->query("SELECT id FROM posts p WHERE p.visibility = 'public' AND (" + condition +
                                               ") ORDER BY p.created_at DESC, p.id DESC LIMIT 50",
                                           viewer))
            out.push_back(row.i64(0));
        return out;
    };
    const std::string circle = "p.user_id IN (SELECT followee_id FROM user_follows WHERE follower_id = ?)";
    const auto for_you = [&](const std::string& more) {
        return "(" + circle + " OR p.user_id = (SELECT u.id FROM users u WHERE u.username = 'me')" + more +
               ") AND p.id NOT IN (SELECT post_id FROM post_likes WHERE user_id = (SELECT u.id FROM users u WHERE "
               "u.username = 'me'))";
    };
    struct Case {
        const char* name;
        const char* command;
        std::int32_t viewer;
        json args;
        std::vector<std::int64_t> expected;
    };
    const Case cases[] = {
        {"following", "posts_feed_following", me, {{"limit", 50}}, newest(circle, me)},
        {"for you, no city",
         "posts_feed_for_you",
         me,
         {{"matchedCities", json::array()}, {"limit", 50}},
         newest(for_you(""), me)},
        {"for you, a city",
         "posts_feed_for_you",
         me,
         {{"matchedCities", {"Lyon"}}, {"limit", 50}},
         newest(for_you(" OR p.city = 'Lyon'"), me)},
        {"following a circle that never posts", "posts_feed_following", quiet, {{"limit", 50}}, {}},
        {"for you, a circle that never posts", "posts_feed_for_you", quiet, {{"matchedCities", json::array()}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.expected.size(), c.viewer == me ? 50u : 0u);
        const auto args = with_token(c.viewer, c.args);
        EXPECT_EQ(ids(ok(c.command, args)), c.expected);
        const auto before = rows_read_of("posts");
        EXPECT_EQ(ids(ok(c.command, args)), c.expected);
        EXPECT_LT(rows_read_of("posts") - before, 1000);
    }
}

// Both circle feeds walked to their end, for a circle read by name (a friend,
// a followed user, a fellow member of a small group) and for one too large to
// be (a group of 2,100): every post the reader may see once, newest first,
// the higher id first within a second; channel messages, posts hidden from
// him and, for you, the ones he liked are left out.
TEST_F(FeedsTest, TheCircleFeedsListEveryPostOnceInOrder) {
    const auto me = user("me");
    const auto pal = user("pal");
    const auto star = user("star");
    const auto peer = user("peer");
    user("stranger");  // found by name: writes most posts below
    const auto crowd = user("crowd");
    befriend(me, pal);
    follow(me, star);
    exec("INSERT INTO group_members (group_id, user_id) VALUES ('small', ?), ('small', ?), ('big', ?)", me, peer,
         crowd);
    exec(
        "INSERT INTO users (username, email, password) SELECT CONCAT('gm', seq), CONCAT('gm', seq, '@feeds.test'), "
        "'x' FROM seq_0_to_2099");
    exec("INSERT INTO group_members (group_id, user_id) SELECT 'big', id FROM users WHERE username LIKE 'gm%'");
    // `per_minute` posts a minute from each author, at the same second as
    // the other authors'; one in five for friends only, one in seven in a
    // channel. A stranger writes most posts: a walk of everybody's posts
    // meets the circle's few and far between.
    const auto posts = [&](const std::string& authors, int each, int per_minute) {
        exec(fmt::format(
            "INSERT INTO posts (user_id, username, content, visibility, channel_id, created_at) SELECT u.id, "
            "u.username, CONCAT('p ', s.seq), IF(s.seq % 5 = 0, 'friends', 'public'), IF((s.seq + u.id) % 7 = 0, 9, "
            "NULL), NOW() - INTERVAL (s.seq DIV {}) MINUTE FROM users u JOIN seq_0_to_{} s WHERE {}",
            per_minute, each - 1, authors));
    };
    posts("u.username IN ('me', 'pal', 'star', 'peer', 'crowd')", 30, 2);
    posts("u.username = 'stranger'", 1500, 100);
    posts("u.username LIKE 'gm1_'", 6, 2);
    exec(
        "INSERT INTO post_likes (user_id, post_id) SELECT u.id, p.id FROM users u JOIN posts p WHERE u.username IN "
        "('me', 'crowd') AND p.id % 3 = 0");
    refill_heads();
    const auto in_order = [&](const std::string& condition, std::int32_t viewer) {
        const std::vector<db::Value> bound(
            static_cast<std::size_t>(std::count(condition.begin(), condition.end(), '?')), db::to_value(viewer));
        std::vector<std::int64_t> out;
        for (const auto& row : conn->query("SELECT p.id FROM posts p WHERE p.channel_id IS NULL AND (" + condition +
                                               ") ORDER BY p.created_at DESC, p.id DESC",
                                           std::span<const db::Value>(bound)))
            out.push_back(row.i64(0));
        return out;
    };
    const auto circle_of_me =
        fmt::format("p.user_id = {} OR (p.user_id IN ({}, {}) AND p.visibility = 'public')", pal, star, peer);
    const std::string crowd_peers =
        "p.user_id IN (SELECT user_id FROM group_members WHERE group_id = 'big') AND p.visibility = 'public'";
    const std::string unliked = " AND p.id NOT IN (SELECT post_id FROM post_likes WHERE user_id = ?)";
    struct Case {
        const char* name;
        const char* command;
        std::int32_t viewer;
        std::vector<std::int64_t> expected;
    };
    const Case cases[] = {
        {"following, named", "posts_feed_following", me, in_order("(" + circle_of_me + ") AND p.user_id <> ?", me)},
        {"for you, named", "posts_feed_for_you", me, in_order("(" + circle_of_me + " OR p.user_id = ?)" + unliked, me)},
        {"following, a group too large to name", "posts_feed_following", crowd,
         in_order("(" + crowd_peers + ") AND p.user_id <> ?", crowd)},
        {"for you, a group too large to name", "posts_feed_for_you", crowd,
         in_order("(" + crowd_peers + " OR p.user_id = ?)" + unliked, crowd)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.expected.size(), 20u);
        ASSERT_LT(c.expected.size(), 100u);
        // Every page size, one past the end, and the largest page.
        std::vector<std::size_t> limits(c.expected.size() + 1);
        std::iota(limits.begin(), limits.end(), 1);
        limits.push_back(100);
        for (const auto limit : limits) {
            SCOPED_TRACE(limit);
            const std::vector<std::int64_t> page(c.expected.begin(),
                                                 c.expected.begin() + std::min(limit, c.expected.size()));
            ASSERT_EQ(ids(ok(c.command, with_token(c.viewer, {{"limit", limit}}))), page);
        }
    }
}

// Every change that moves a post in or out of the reader's sight shows on his
// next page at once, through the writer that makes it where there is one
// (the kept heads follow every writer; relations are read with the page).
TEST_F(FeedsTest, EachChangeOfSightShowsOnTheNextPage) {
    const auto me = user("me");
    const auto peer = user("peer");
    const auto pal = user("pal");
    const auto star = user("star");
    const auto other = user("other");
    const auto seeded = user("seeded");
    befriend(me, pal);
    follow(me, star);
    exec("INSERT INTO group_members (group_id, user_id) VALUES ('g', ?), ('g', ?)", me, peer);
    for (const auto* audience : {"public", "friends", "followers"})
        for (const auto author : {peer, pal, star, other}) seed_post(author, std::string("p ") + audience, audience);
    const auto member = [&](std::int32_t user, bool joins) {
        auto ctx = test::routine_ctx(*backend_);
        exec(joins ? "INSERT INTO group_members (group_id, user_id) VALUES ('g', ?)"
                   : "DELETE FROM group_members WHERE group_id = 'g' AND user_id = ?",
             user);
        feed_member_changed(*conn, "g", user);
    };
    const auto profile = [&](std::int32_t user, const char* visibility) {
        auto data = ok("privacy_get", with_token(user, {}));
        data["profile_visibility"] = visibility;
        ok("privacy_update", with_token(user, {{"data", data}}));
    };
    std::int64_t written = 0;
    std::int64_t liked = 0;
    const auto newest_of = [&](std::int32_t author) {
        return count(fmt::format(
            "SELECT id FROM posts WHERE user_id = {} AND channel_id IS NULL ORDER BY created_at DESC, id DESC LIMIT 1",
            author));
    };
    struct Case {
        const char* name;
        std::function<void()> change;
        bool moves = true;  // whether the page changes
    };
    const Case cases[] = {
        {"a post written",
         [&] {
             reset_rate(peer);
             written = ok("posts_create", with_token(peer, {{"content", "neuf"}, {"scope", "city"}}))["id"];
         }},
        {"a post deleted",
         [&] {
             ok("posts_delete", with_token(peer, {{"postId", written}}));
         }},
        {"a post moved into a channel",
         [&] {
             exec(
                 "UPDATE posts SET channel_id = 9 WHERE user_id = ? AND visibility = 'public' ORDER BY created_at "
                 "DESC, id DESC LIMIT 1",
                 pal);
             feed_author_changed(*conn, pal);
         }},
        {"a member joining", [&] { member(other, true); }},
        {"a member leaving", [&] { member(other, false); }},
        {"a friendship made", [&] { befriend(std::min(me, other), std::max(me, other)); }},
        {"a friendship ended", [&] { exec("DELETE FROM friendships WHERE ? IN (user_a, user_b)", other); }},
        {"a follow made",
         [&] {
             ok("relations_follow", with_token(me, {{"targetUserId", other}}));
         }},
        {"a follow ended",
         [&] {
             ok("relations_unfollow", with_token(me, {{"targetUserId", other}}));
         }},
        {"a profile made private", [&] { profile(peer, "private"); }},
        {"a profile opened again", [&] { profile(peer, "public"); }},
        {"a profile for friends only", [&] { profile(pal, "friends"); }, false},
        {"a shadow ban", [&] { exec("UPDATE users SET shadowbanned_at = NOW() WHERE id = ?", peer); }},
        {"a shadow ban lifted", [&] { exec("UPDATE users SET shadowbanned_at = NULL WHERE id = ?", peer); }},
        {"a followed author for friends only", [&] { profile(star, "friends"); }},
        {"the followed author opened again", [&] { profile(star, "public"); }},
        {"a followed author made private", [&] { profile(star, "private"); }},
        {"the private author opened again", [&] { profile(star, "public"); }},
        {"a friend shadow-banned by a plain update",
         [&] { exec("UPDATE users SET shadowbanned_at = NOW() WHERE id = ?", pal); }},
        {"the friend unbanned", [&] { exec("UPDATE users SET shadowbanned_at = NULL WHERE id = ?", pal); }},
        {"a post liked",
         [&] {
             liked = newest_of(star);
             ok("posts_like", with_token(me, {{"postId", liked}, {"liked", true}}));
         }},
        {"the like taken back",
         [&] {
             ok("posts_like", with_token(me, {{"postId", liked}, {"liked", false}}));
         }},
        {"a liked post deleted",
         [&] {
             ok("posts_like", with_token(me, {{"postId", liked}, {"liked", true}}));
             ok("posts_delete", with_token(star, {{"postId", liked}}));
         }},
        {"a like written by plain SQL, without its post's time",
         [&] {
             // Newer posts first, so that the short page has more to show.
             seed_post(pal, "encore");
             seed_post(pal, "encore plus");
             const auto top = ids(ok("posts_feed_for_you", with_token(me, {{"limit", 1}})));
             ASSERT_EQ(top.size(), 1u);
             exec("INSERT INTO post_likes (user_id, post_id) VALUES (?, ?)", me, top.front());
         }},
        {"a seeded account joining with its posts",
         [&] {
             member(seeded, true);
             const auto post = seed_post(seeded, "graine");
             exec("UPDATE posts SET qu3nzo_seed_key = 'demo' WHERE id = ?", post);
             feed_post_written(*conn, post);
         },
         false},
        // His liked posts are passed over before his sight is read: the
        // older ones must still wait for it, and stay out.
        {"a followed author whose newest posts the reader liked made private",
         [&] {
             seed_post(star, "ancien");
             for (const auto* text : {"aime", "aime aussi"})
                 ok("posts_like", with_token(me, {{"postId", seed_post(star, text)}, {"liked", true}}));
             profile(star, "private");
         }},
        {"the liked author opened again", [&] { profile(star, "public"); }},
    };
    const auto pages = [&] {
        return std::pair{ids(ok("posts_feed_following", with_token(me, {{"limit", 20}}))),
                         ids(ok("posts_feed_for_you", with_token(me, {{"limit", 20}})))};
    };
    auto before = pages();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        const auto after = pages();
        EXPECT_EQ(after.first, computed_page(*conn, me, false, {}, 20));
        EXPECT_EQ(after.second, computed_page(*conn, me, true, {}, 20));
        EXPECT_EQ(after != before, c.moves);
        // A short page too, which a post wrongly taken into the circle would
        // leave shorter than the rows hold.
        EXPECT_EQ(ids(ok("posts_feed_following", with_token(me, {{"limit", 3}}))),
                  computed_page(*conn, me, false, {}, 3));
        EXPECT_EQ(ids(ok("posts_feed_for_you", with_token(me, {{"limit", 3}}))), computed_page(*conn, me, true, {}, 3));
        before = after;
    }
}

// A deletion that loses a deadlock to another writer of its author's heads
// runs again once the other has committed. The other client holds the heads
// row, then reaches for the post the deletion holds; having written more, it
// is the one the server keeps.
TEST_F(FeedsTest, ADeletionThatLosesADeadlockOnTheHeadsRunsAgain) {
    const auto me = user("me");
    const auto peer = user("peer");
    follow(me, peer);
    seed_post(peer, "reste");
    const auto doomed = seed_post(peer, "efface");
    refill_heads();
    sql("CREATE TABLE deadlock_weight (id INT PRIMARY KEY)");
    auto holder = database().connect();
    holder->exec_text("BEGIN");
    holder->exec_text("INSERT INTO deadlock_weight (id) SELECT seq FROM seq_1_to_2000");
    holder->exec("UPDATE feed_author_heads SET public_at = public_at WHERE user_id = ?", peer);
    auto deletion = std::async(std::launch::async, [&] {
        return call("posts_delete", with_token(peer, {{"postId", doomed}}));
    });
    ASSERT_TRUE(test::wait_for_lock_waits(*holder, "INSERT INTO feed_author_heads", 1));
    holder->query("SELECT id FROM posts WHERE id = ? FOR UPDATE", doomed);
    holder->exec_text("COMMIT");
    const auto r = deletion.get();
    ASSERT_TRUE(r.ok) << r.error();
    EXPECT_EQ(count(fmt::format("SELECT COUNT(*) FROM posts WHERE id = {}", doomed)), 0);
    EXPECT_EQ(ids(ok("posts_feed_following", with_token(me, {{"limit", 20}}))),
              computed_page(*conn, me, false, {}, 20));
}

// A page passes over the runs of posts the viewer liked, one after the other
// in their author's numbers, without reading them; it stays the page the
// rows define whatever breaks a run: a post between two liked ones, a post
// deleted, an author whose numbers ended, likes without numbers.
TEST_F(FeedsTest, RunsOfLikedPostsArePassedOver) {
    const auto me = user("me");
    std::vector<std::int32_t> authors;
    for (const char* name : {"run", "gap", "deleted", "ended", "unnumbered", "friend"}) {
        authors.push_back(user(name));
        follow(me, authors.back());
    }
    befriend(me, authors[5]);
    // Twenty posts each, written in their order, a minute apart, the
    // authors' posts interleaved; some for friends only.
    for (int minute = 40; minute > 0; minute -= 2)
        for (const auto author : authors)
            exec(fmt::format("INSERT INTO posts (user_id, username, content, visibility, created_at) VALUES (?, 'x', "
                             "'p', IF(? % 3 = 0, 'friends', 'public'), NOW() - INTERVAL {} MINUTE)",
                             minute),
                 author, minute);
    const auto newest = [&](std::int32_t author, int n) {
        std::vector<std::int64_t> out;
        for (const auto& row : conn->query("SELECT id FROM posts WHERE user_id = ? ORDER BY created_at DESC, id DESC "
                                           "LIMIT ?",
                                           author, n))
            out.push_back(row.i64(0));
        return out;
    };
    const auto like = [&](const std::vector<std::int64_t>& posts) {
        for (const auto post : posts) exec("INSERT INTO post_likes (user_id, post_id) VALUES (?, ?)", me, post);
    };
    like(newest(authors[0], 15));
    auto gap = newest(authors[1], 12);
    gap.erase(gap.begin() + 4);
    like(gap);
    auto deleted = newest(authors[2], 10);
    like(deleted);
    exec("DELETE FROM posts WHERE id = ?", deleted[3]);
    like(newest(authors[3], 8));
    exec(
        "INSERT INTO posts (user_id, username, content, created_at) VALUES (?, 'x', 'en arrière', NOW() - "
        "INTERVAL 5 MINUTE - INTERVAL 30 SECOND)",
        authors[3]);
    like(newest(authors[4], 6));
    exec("UPDATE post_likes SET post_seq = NULL WHERE user_id = ? AND post_user = ?", me, authors[4]);
    like(newest(authors[5], 18));
    ASSERT_EQ(count(fmt::format("SELECT COUNT(*) FROM feed_author_heads WHERE seq_state = 1 AND user_id IN ({}, {}, "
                                "{}, {}, {}, {})",
                                authors[0], authors[1], authors[2], authors[3], authors[4], authors[5])),
              5);
    for (const std::int64_t limit : {1, 2, 5, 10, 30, 100}) {
        SCOPED_TRACE(limit);
        EXPECT_EQ(ids(ok("posts_feed_for_you", with_token(me, {{"limit", limit}}))),
                  computed_page(*conn, me, true, {}, limit));
    }
}

// A database that never saw a post command serves every feed at once.
TEST_F(FeedsTest, FreshDatabase) {
    for (const char* table : {"post_likes", "post_bookmarks", "post_reactions", "post_comments", "posts_poll_votes",
                              "stories", "story_reactions"})
        sql(std::string("DROP TABLE IF EXISTS ") + table);
    sql("ALTER TABLE posts DROP COLUMN IF EXISTS gallery_json, DROP COLUMN IF EXISTS article_title");
    restart(Settings::from_environment());
    const auto me = user("me");
    EXPECT_EQ(ok("posts_feed", {}), json::array());
    EXPECT_EQ(ok("posts_feed_for_you", with_token(me, {})), json::array());
    EXPECT_EQ(ok("stories_feed", {}), json::array());
    EXPECT_EQ(ok("posts_by_author", {{"targetUserId", me}}), json::array());
}
}  // namespace
}  // namespace qzn
