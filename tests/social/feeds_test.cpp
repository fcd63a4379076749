#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <numeric>
#include <random>

#include "posts_support.hpp"
#include "core/derived_columns.hpp"
#include "core/schema_changes.hpp"
#include "feed_heads/module.hpp"
#include "search/tables.hpp"
#include "search/walks.hpp"
#include "social/post_records.hpp"
#include "support/feed_numbers.hpp"
#include "support/lock_waits.hpp"
#include "support/slow_factor.hpp"

namespace qzn {
namespace {

using test::PostsTest;

bool holds(const std::vector<std::int64_t>& ids, std::int64_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

class FeedsTest : public PostsTest {
protected:
    // The posts' numbers as a database written before them holds them: none
    // kept, the likes without their posts' authors, the fill to run again.
    void as_before_the_numbers() {
        sql("UPDATE posts SET feed_seq = NULL");
        sql("UPDATE feed_author_heads SET seq_state = 0, seq_top = 0, seq_top_at = NULL, seq_top_id = NULL");
        sql("UPDATE post_likes SET post_user = NULL, post_seq = NULL");
        sql("UPDATE feed_order_fill SET stage = 0, last_user = -2147483648, last_liker = -2147483648, last_liked = 0");
    }
};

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

// The page the circle feeds must answer, read plainly from the rows: the
// newest posts outside channels of the viewer's friends, follows and fellow
// group members that he may see (for you: his own too, the matched cities',
// and none he liked), newest first, the higher id first within a second.
std::vector<std::int64_t> computed_page(db::Connection& conn, std::int32_t viewer, bool for_you,
                                        const std::vector<std::string>& cities, std::int64_t limit) {
    const auto friends = fmt::format(
        "(SELECT user_b FROM friendships WHERE user_a = {0} AND status = 'accepted' UNION SELECT user_a FROM "
        "friendships WHERE user_b = {0} AND status = 'accepted')",
        viewer);
    const auto follows = fmt::format("(SELECT followee_id FROM user_follows WHERE follower_id = {})", viewer);
    const auto peers = fmt::format(
        "(SELECT peer.user_id FROM group_members mine JOIN group_members peer ON peer.group_id = mine.group_id WHERE "
        "mine.user_id = {})",
        viewer);
    std::string sources = fmt::format("p.user_id IN {} OR p.user_id IN {} OR p.user_id IN {}", friends, follows, peers);
    std::vector<db::Value> bound;
    if (for_you && !cities.empty()) {
        sources += " OR TRIM(p.city) IN (";
        for (std::size_t i = 0; i < cities.size(); ++i) {
            sources += i ? ",?" : "?";
            bound.push_back(db::to_value(cities[i]));
        }
        sources += ")";
    }
    const auto visible = fmt::format(
        "COALESCE(pv.profile_visibility, 'public') <> 'private' AND (COALESCE(pv.profile_visibility, 'public') = "
        "'public' OR p.user_id IN {0}) AND (p.visibility = 'public' OR (p.visibility = 'friends' AND p.user_id IN "
        "{0}) OR (p.visibility = 'followers' AND p.user_id IN {1})) AND p.qu3nzo_seed_key IS NULL AND "
        "u.shadowbanned_at IS NULL",
        friends, follows);
    auto sql = fmt::format(
        "SELECT p.id FROM posts p LEFT JOIN user_privacy pv ON pv.user_id = p.user_id LEFT JOIN users u ON u.id = "
        "p.user_id WHERE p.channel_id IS NULL AND ((p.content IS NOT NULL AND TRIM(p.content) != '') OR "
        "p.original_post_id IS NOT NULL) AND ({0}(p.user_id <> {1} AND ({2}) AND {3}))",
        for_you ? fmt::format("p.user_id = {} OR ", viewer) : "", viewer, sources, visible);
    if (for_you)
        sql += fmt::format(" AND NOT EXISTS (SELECT 1 FROM post_likes pl WHERE pl.post_id = p.id AND pl.user_id = {})",
                           viewer);
    sql += fmt::format(" ORDER BY p.created_at DESC, p.id DESC LIMIT {}", limit);
    std::vector<std::int64_t> out;
    for (const auto& row : conn.query(sql, std::span<const db::Value>(bound))) out.push_back(row.i64(0));
    return out;
}

// What a liked post the for-you page passes over may add to the page's
// bound: a row (its like, or its post).
constexpr std::int64_t kRowsPerLikedPassed = 1;

class CircleShapesTest : public FeedsTest {
protected:
    // `count` accounts named `prefix`0, `prefix`1, ...; their ids from the
    // first one on, in order.
    void accounts(const std::string& prefix, int count) {
        exec(
            fmt::format("INSERT INTO users (username, email, password) SELECT CONCAT('{0}', seq), CONCAT('{0}', "
                        "seq, '@feeds.test'), 'x' FROM seq_0_to_{1}",
                        prefix, count - 1));
    }
    std::string of(const std::string& prefix) {
        return fmt::format("(SELECT id FROM users WHERE username REGEXP '^{}[0-9]+$')", prefix);
    }
    // `each` posts of every account of `who` (a condition on users `u`),
    // post `s.seq` of each at the time `at` (of `s.seq` and `u.id`), of the
    // audience `audience` (an expression too).
    void posts(const std::string& who, int each, const std::string& at, const std::string& audience = "'public'",
               const std::string& city = "NULL") {
        exec(
            fmt::format("INSERT INTO posts (user_id, username, content, visibility, city, created_at) SELECT u.id, "
                        "u.username, CONCAT('p ', s.seq), {}, {}, {} FROM users u JOIN seq_0_to_{} s WHERE {}",
                        audience, city, at, each - 1, who));
    }
    // `count` accounts named `prefix`0, ... followed by `viewer`, each with
    // `each` posts at the time `at` (of `s.seq` and `u.id`) written oldest
    // first, as clients write them: the triggers number them.
    void followed_authors(std::int32_t viewer, const std::string& prefix, int count, int each, const std::string& at) {
        accounts(prefix, count);
        exec(fmt::format("INSERT INTO user_follows (follower_id, followee_id) SELECT {}, id FROM {} f", viewer,
                         of(prefix)));
        exec(
            fmt::format("INSERT INTO posts (user_id, username, content, created_at) SELECT u.id, u.username, "
                        "CONCAT('p ', s.seq), {} FROM users u JOIN seq_0_to_{} s WHERE u.id IN {} ORDER BY 4, 1",
                        at, each - 1, of(prefix)));
    }
    // 24 authors `prefix`0, ... of 30 posts each over two hours, followed by
    // `viewer`, who liked their newest 400 posts.
    void liked_circle(std::int32_t viewer, const std::string& prefix) {
        followed_authors(viewer, prefix, 24, 30, "NOW() - INTERVAL 2 HOUR + INTERVAL (s.seq * 120 + u.id % 61) SECOND");
        exec(
            fmt::format("INSERT INTO post_likes (user_id, post_id) SELECT {}, p.id FROM posts p WHERE p.user_id IN "
                        "{} ORDER BY p.created_at DESC, p.id DESC LIMIT 400",
                        viewer, of(prefix)));
    }
    // The rows one call reads of every table of the database.
    std::int64_t rows_read() {
        return count(
            "SELECT COALESCE(SUM(ROWS_READ), 0) FROM information_schema.TABLE_STATISTICS WHERE TABLE_SCHEMA = "
            "DATABASE()");
    }
    // The rows the viewer's for-you page of `limit` posts reads, the page
    // checked against the one its rows define.
    std::int64_t for_you_rows(std::int32_t viewer, std::int64_t limit) {
        sql("FLUSH TABLES");
        const auto before = rows_read();
        const auto page = ids(ok("posts_feed_for_you", with_token(viewer, {{"limit", limit}})));
        sql("FLUSH TABLES");
        const auto read = rows_read() - before;
        EXPECT_EQ(page, computed_page(*conn, viewer, true, {}, limit));
        return read;
    }
    // Both feeds answer the computed page, each reading no more rows than a
    // poll may (for you, plus the liked posts it passes over). The reads are
    // counted before the page is computed: the server counts some of a
    // statement's reads later, with the next one on the same tables.
    void check(const std::string& name, std::int32_t viewer, std::int64_t limit,
               const std::vector<std::string>& cities = {}, std::int64_t liked_passed = 0) {
        SCOPED_TRACE(name);
        struct Feed {
            const char* command;
            json args;
            bool for_you;
            std::int64_t bound;
        };
        const Feed feeds[] = {
            {"posts_feed_following", with_token(viewer, {{"limit", limit}}), false, 10'000},
            {"posts_feed_for_you", with_token(viewer, {{"limit", limit}, {"matchedCities", cities}}), true,
             10'000 + kRowsPerLikedPassed * liked_passed},
        };
        for (const auto& feed : feeds) {
            SCOPED_TRACE(feed.command);
            ok(feed.command, feed.args);
            sql("FLUSH TABLES");
            const auto before = rows_read();
            const auto page = ids(ok(feed.command, feed.args));
            sql("FLUSH TABLES");
            const auto read = rows_read() - before;
            EXPECT_LE(read, feed.bound);
            if (std::getenv("QZN_TEST_PRINT_ROWS"))
                std::cerr << name << ", " << feed.command << ": " << read << " rows\n";
            const auto expected = computed_page(*conn, viewer, feed.for_you, cities, limit);
            ASSERT_FALSE(expected.empty());
            EXPECT_EQ(page, expected);
        }
    }
};

// The circle feeds answer the page the rows hold whatever the circle's shape:
// big silent groups, thousands of silent follows, members who post rarely, a
// friend lost among the platform's newest posts, a circle whose newest posts
// the viewer liked or may not see, a sparse matched city. A stranger writes
// the platform's newest posts, thousands of them, well past every chunk the
// reading takes; the heads are filled from the rows in several batches.
TEST_F(CircleShapesTest, EachShapeAnswersTheComputedPage) {
    // Switched on first: a table's reads made while it is off are counted
    // later, by whichever statement next uses that table.
    sql("SET GLOBAL userstat = 1");
    const auto silent_viewer = user("silentviewer");
    const auto follow_viewer = user("followviewer");
    const auto ordinary_viewer = user("ordinaryviewer");
    const auto lost_viewer = user("lostviewer");
    const auto liking_viewer = user("likingviewer");
    const auto hidden_viewer = user("hiddenviewer");
    const auto many_viewer = user("manyviewer");
    const auto friendly_viewer = user("friendlyviewer");
    const auto outside_viewer = user("outsideviewer");
    const auto heads_viewer = user("headsviewer");
    const auto stranger = user("stranger");
    const auto pal = user("pal");  // a friend who has not posted yet
    befriend(std::min(silent_viewer, pal), std::max(silent_viewer, pal));
    accounts("fr", 3);
    accounts("lost", 1);
    accounts("sil", 2500);
    accounts("ord", 2100);
    accounts("named", 1999);
    accounts("hid", 1500);
    accounts("city", 1);
    accounts("many", 5000);
    // The stranger's 7,000 posts, one a second up to now.
    posts(fmt::format("u.id = {}", stranger), 7000, "NOW() - INTERVAL s.seq SECOND");
    // Three friends with 20 posts each, one to two days old.
    posts("u.username REGEXP '^fr[0-9]+$'", 20, "NOW() - INTERVAL 1 DAY - INTERVAL (s.seq * 60 + u.id % 60) MINUTE");
    for (const auto viewer : {silent_viewer, follow_viewer, outside_viewer})
        exec(
            fmt::format("INSERT INTO friendships (user_a, user_b, status, initiator) SELECT LEAST({0}, id), "
                        "GREATEST({0}, id), 'accepted', {0} FROM {1} f",
                        viewer, of("fr")));
    // 2,500 members who never post.
    exec(fmt::format("INSERT INTO group_members (group_id, user_id) SELECT 'silent', id FROM {} f", of("sil")));
    exec("INSERT INTO group_members (group_id, user_id) VALUES ('silent', ?)", silent_viewer);
    // 2,001 follows of silent users.
    exec(fmt::format("INSERT INTO user_follows (follower_id, followee_id) SELECT {}, id FROM {} f LIMIT 2001",
                     follow_viewer, of("sil")));
    // 2,100 members, 100 of whom post ten times over 30 days.
    exec(fmt::format("INSERT INTO group_members (group_id, user_id) SELECT 'ordinary', id FROM {} f", of("ord")));
    exec("INSERT INTO group_members (group_id, user_id) VALUES ('ordinary', ?)", ordinary_viewer);
    posts("u.username REGEXP '^ord[0-9]+$' AND u.id % 21 = 0", 10,
          "NOW() - INTERVAL (s.seq * 3) DAY - INTERVAL (u.id % 1000) MINUTE");
    // A friend whose 11 posts sit among the stranger's, about 5,900 to 6,110
    // seconds old.
    posts("u.username = 'lost0'", 11, "NOW() - INTERVAL (5900 + s.seq * 20) SECOND");
    exec(
        fmt::format("INSERT INTO friendships (user_a, user_b, status, initiator) SELECT LEAST({0}, id), "
                    "GREATEST({0}, id), 'accepted', {0} FROM {1} f",
                    lost_viewer, of("lost")));
    // 1,999 followed authors with four recent posts each; the viewer liked
    // the newest 6,000 of them.
    exec(fmt::format("INSERT INTO user_follows (follower_id, followee_id) SELECT {}, id FROM {} f", liking_viewer,
                     of("named")));
    posts("u.username REGEXP '^named[0-9]+$'", 4,
          "NOW() - INTERVAL 3 HOUR - INTERVAL (s.seq * 2000 + u.id % 1999) SECOND");
    exec(
        fmt::format("INSERT INTO post_likes (user_id, post_id) SELECT {}, p.id FROM posts p WHERE p.user_id IN {} "
                    "ORDER BY p.created_at DESC, p.id DESC LIMIT 6000",
                    liking_viewer, of("named")));
    // 1,500 members whose five newest posts are for their friends only,
    // with three public ones two days old.
    exec(fmt::format("INSERT INTO group_members (group_id, user_id) SELECT 'hidden', id FROM {} f", of("hid")));
    exec("INSERT INTO group_members (group_id, user_id) VALUES ('hidden', ?)", hidden_viewer);
    posts("u.username REGEXP '^hid[0-9]+$'", 5, "NOW() - INTERVAL (s.seq * 10 + u.id % 7) MINUTE", "'friends'");
    posts("u.username REGEXP '^hid[0-9]+$'", 3, "NOW() - INTERVAL 2 DAY - INTERVAL (s.seq * 60 + u.id % 60) MINUTE");
    // 5,000 follows, one in 25 of them with two posts some hours to days
    // old, and the three friends.
    exec(fmt::format("INSERT INTO user_follows (follower_id, followee_id) SELECT {}, id FROM {} f", many_viewer,
                     of("many")));
    exec(
        fmt::format("INSERT INTO friendships (user_a, user_b, status, initiator) SELECT LEAST({0}, id), "
                    "GREATEST({0}, id), 'accepted', {0} FROM {1} f",
                    many_viewer, of("fr")));
    // The same 5,000 as friends of another reader, on either side of their
    // rows.
    exec(
        fmt::format("INSERT INTO friendships (user_a, user_b, status, initiator) SELECT LEAST({0}, id), "
                    "GREATEST({0}, id), 'accepted', {0} FROM {1} f",
                    friendly_viewer, of("many")));
    posts("u.username REGEXP '^many[0-9]+$' AND u.id % 25 = 0", 2,
          "NOW() - INTERVAL 2 HOUR - INTERVAL (s.seq * 86400 + u.id * 37 % 80000) SECOND");
    // A reader of the three friends who liked the stranger's newest 3,000
    // posts, all newer than his circle's, and his friends' newest five.
    exec(
        fmt::format("INSERT INTO post_likes (user_id, post_id) SELECT {}, p.id FROM posts p WHERE p.user_id = {} ORDER "
                    "BY p.created_at DESC, p.id DESC LIMIT 3000",
                    outside_viewer, stranger));
    exec(fmt::format(
        "INSERT INTO post_likes (user_id, post_id) SELECT {}, p.id FROM posts p WHERE p.user_id IN {} ORDER "
        "BY p.created_at DESC, p.id DESC LIMIT 5",
        outside_viewer, of("fr")));
    // A sparse city: one post a day for 30 days.
    posts("u.username = 'city0'", 30, "NOW() - INTERVAL s.seq DAY - INTERVAL 7 HOUR", "'public'", "'Brest'");
    // A group of 300 whose members wrote three posts each, oldest first, an
    // hour apart; the reader liked each one's newest, the head of his group.
    accounts("head", 300);
    exec(fmt::format("INSERT INTO group_members (group_id, user_id) SELECT 'heads', id FROM {} f", of("head")));
    exec("INSERT INTO group_members (group_id, user_id) VALUES ('heads', ?)", heads_viewer);
    exec(
        "INSERT INTO posts (user_id, username, content, visibility, created_at) SELECT u.id, u.username, CONCAT('p ', "
        "s.seq), 'public', NOW() - INTERVAL 5 HOUR - INTERVAL ((2 - s.seq) * 3600 + u.id % 300 * 7) SECOND FROM "
        "users u JOIN seq_0_to_2 s WHERE u.username REGEXP '^head[0-9]+$' ORDER BY 5, 1");
    exec(fmt::format(
        "INSERT INTO post_likes (user_id, post_id) SELECT {}, p.id FROM posts p WHERE p.content = 'p 2' AND "
        "p.user_id IN {}",
        heads_viewer, of("head")));
    refill_heads();
    // The posts numbered again by the clients' fill, as a database's are
    // (the heads' rows were made anew).
    sql("UPDATE posts SET feed_seq = NULL");
    sql("UPDATE post_likes SET post_user = NULL, post_seq = NULL");
    sql("UPDATE feed_order_fill SET stage = 0, last_user = -2147483648, last_liker = -2147483648, last_liked = 0");
    auto ctx = test::routine_ctx(*backend_);
    for (int pass = 0; pass < 50 && count("SELECT " + std::string(kFeedOrderFillWork)) != 0; ++pass)
        fill_feed_order(ctx);
    ASSERT_EQ(count("SELECT " + std::string(kFeedOrderFillWork)), 0);
    // Each member of the last group had his oldest post moved a second
    // back: his numbers end, and the heads, not the numbers, pass over the
    // posts the reader liked.
    exec(fmt::format(
        "UPDATE posts SET created_at = created_at - INTERVAL 1 SECOND WHERE content = 'p 0' AND user_id IN {}",
        of("head")));

    const auto check_all = [&] {
        check("a silent group and three friends", silent_viewer, 50);
        check("the silent group, a page longer than the friends' posts", silent_viewer, 100);
        check("2,001 silent follows and three friends", follow_viewer, 50);
        check("5,000 follows, a few of whom post, and three friends", many_viewer, 50);
        check("5,000 friends, a few of whom post", friendly_viewer, 50);
        check("a group whose members post rarely", ordinary_viewer, 50);
        check("a friend among the platform's newest posts", lost_viewer, 50);
        check("a named circle whose newest posts were liked", liking_viewer, 50, {}, 6000);
        check("a group whose newer posts are for friends only", hidden_viewer, 50);
        check("a reader whose likes are mostly outside his circle", outside_viewer, 50, {}, 5);
        check("the silent group with a sparse city", silent_viewer, 50, {"Brest"});
        check("a group whose members' newest posts were liked, their numbers ended", heads_viewer, 50, {}, 300);
    };
    {
        SCOPED_TRACE("the statistics as the writes left them");
        check_all();
    }
    // The same pages once the statistics are taken again from one page of
    // each index, as the server's of a moment may be: every statement names
    // its plan, so the reads stay within their bounds.
    for (const char* table : {"posts", "post_likes", "user_follows", "friendships", "group_members", "users",
                              "feed_author_heads", "feed_group_heads"}) {
        sql(fmt::format("ALTER TABLE `{}` STATS_SAMPLE_PAGES = 1", table));
        sql(fmt::format("ANALYZE TABLE `{}`", table));
    }
    {
        SCOPED_TRACE("after ANALYZE TABLE of one page an index");
        check_all();
    }
    // A friend posting now tops the page at once.
    reset_rate(pal);
    ok("posts_create", with_token(pal, {{"content", "maintenant"}, {"scope", "city"}}));
    check("after a friend posts", silent_viewer, 50);
}

// A group the server takes for large (20,000 members who each posted once,
// in a platform of 20,000 more accounts): the page reads its heads as far as
// it shows, never every account to check the heads' authors. The newest
// members' heads were left by changes written around the client (a shadow
// ban, a private profile, one for friends only): they are passed over, and a
// friend among them with a profile for friends shows.
TEST_F(CircleShapesTest, AGroupTakenForLargeReadsItsHeadsAsFarAsThePage) {
    sql("SET GLOBAL userstat = 1");
    const auto viewer = user("viewer");
    accounts("one", 20'000);
    accounts("other", 20'000);
    // Written in slices of 2,000 accounts: each statement fires the
    // memberships' and the posts' triggers per row, and stays well inside
    // the server's statement bound on a loaded two-core machine.
    const auto first = count("SELECT MIN(id) FROM users WHERE username = 'one0'");
    const auto last = count("SELECT MAX(id) FROM users WHERE username REGEXP '^one[0-9]+$'");
    const auto slice = [&](std::int64_t from) {
        return fmt::format("u.id BETWEEN {} AND {} AND u.username REGEXP '^one[0-9]+$'", from, from + 1999);
    };
    for (auto from = first; from <= last; from += 2000) {
        exec(fmt::format("INSERT INTO group_members (group_id, user_id) SELECT 'once', u.id FROM users u WHERE {}",
                         slice(from)));
    }
    exec("INSERT INTO group_members (group_id, user_id) VALUES ('once', ?)", viewer);
    // One a second, the highest id the newest.
    for (auto from = first; from <= last; from += 2000) {
        posts(slice(from), 1, fmt::format("NOW() - INTERVAL 1 DAY + INTERVAL (u.id - {}) SECOND", first));
    }
    refill_heads();
    // The newest 40 members, one in four hidden by a write no trigger sees.
    const auto newest = [&](int n) {
        return fmt::format(
            "(SELECT user_id FROM (SELECT user_id FROM group_members WHERE group_id = 'once' AND user_id <> {} ORDER "
            "BY user_id DESC LIMIT {}) n)",
            viewer, n);
    };
    exec(fmt::format("UPDATE users SET shadowbanned_at = NOW() WHERE id IN {} AND id % 4 = 0", newest(40)));
    exec(fmt::format(
        "INSERT INTO user_privacy (user_id, profile_visibility) SELECT user_id, IF(user_id % 4 = 1, 'private', "
        "'friends') FROM {} n WHERE user_id % 4 IN (1, 2)",
        newest(40)));
    const auto pal = count(fmt::format("SELECT MAX(user_id) FROM {} n WHERE user_id % 4 = 2", newest(40)));
    befriend(std::min(viewer, static_cast<std::int32_t>(pal)), std::max(viewer, static_cast<std::int32_t>(pal)));
    ASSERT_EQ(count("SELECT COUNT(*) FROM feed_group_heads WHERE group_id = 'once'"), 20'000);
    sql("ANALYZE TABLE feed_group_heads, users, user_privacy, group_members");
    check("a group of 20,000 one-post members", viewer, 50);
    check("its page of 100", viewer, 100);
}

// An existing database is filled in batches that record how far they went:
// a fill stopped part way goes on from there and the pages come whole. While
// another client holds the fill, the pages are whole too: they read the part
// not filled yet apart, and never wait for the fill.
TEST_F(CircleShapesTest, AnInterruptedFillGoesOnWhereItStopped) {
    const auto viewer = user("viewer");
    accounts("gm", 4500);
    exec(fmt::format("INSERT INTO group_members (group_id, user_id) SELECT 'big', id FROM {} f", of("gm")));
    exec("INSERT INTO group_members (group_id, user_id) VALUES ('big', ?)", viewer);
    posts("u.username REGEXP '^gm[0-9]+$' AND u.id % 3 = 0", 2, "NOW() - INTERVAL (s.seq * 5000 + u.id) SECOND");
    // Friends and follows among them, with posts for friends and for
    // followers only, which only the named circle reaches.
    exec(fmt::format("INSERT INTO user_follows (follower_id, followee_id) SELECT {0}, id FROM {1} f WHERE id % 97 = 0",
                     viewer, of("gm")));
    exec(
        fmt::format("INSERT INTO friendships (user_a, user_b, status, initiator) SELECT LEAST({0}, id), GREATEST({0}, "
                    "id), 'accepted', {0} FROM {1} f WHERE id % 89 = 0",
                    viewer, of("gm")));
    posts("u.username REGEXP '^gm[0-9]+$' AND u.id % 89 = 0", 2, "NOW() - INTERVAL (s.seq * 700 + u.id) SECOND",
          "'friends'");
    posts("u.username REGEXP '^gm[0-9]+$' AND u.id % 97 = 0", 2, "NOW() - INTERVAL (s.seq * 900 + u.id) SECOND",
          "'followers'");
    // Likes of one post in four, 750 of them, written without their posts'
    // times as an older client wrote them.
    exec(fmt::format("INSERT INTO post_likes (user_id, post_id) SELECT {}, p.id FROM posts p WHERE p.id % 4 = 0",
                     viewer));
    refill_heads();
    const auto page = computed_page(*conn, viewer, false, {}, 100);
    ASSERT_EQ(page.size(), 100u);
    const auto for_you = computed_page(*conn, viewer, true, {}, 100);
    ASSERT_EQ(for_you.size(), 100u);
    const auto middle_like = count(
        fmt::format("SELECT post_id FROM post_likes WHERE user_id = {} ORDER BY post_id LIMIT 1 OFFSET 300", viewer));
    // As a fill stopped after the first batch of authors, as one stopped
    // among the memberships, among the likes, and as one that ended before
    // the likes kept their posts' times.
    const auto first_author = count(fmt::format("SELECT MIN(id) FROM {} f", of("gm")));
    struct Stop {
        const char* name;
        std::string lost;  // the heads the interrupted fill had not written
        std::string state;
        bool members_lost = true;
    };
    const auto after = first_author + 100;
    // The authors not filled yet have no heads, and the flags of their
    // relations written meanwhile say they show nothing.
    const Stop stops[] = {
        {"among the authors",
         fmt::format("DELETE FROM feed_author_heads WHERE user_id > {0}; UPDATE user_follows SET followee_shows = 0 "
                     "WHERE followee_id > {0}; UPDATE friendships SET user_a_shows = (user_a <= {0}), user_b_shows = "
                     "(user_b <= {0})",
                     after),
         fmt::format("stage = 0, last_user = {}", after)},
        {"among the memberships", "SELECT 1", fmt::format("stage = 1, last_group = 'big', last_member = {}", after)},
        {"among the likes", fmt::format("UPDATE post_likes SET post_at = NULL WHERE post_id > {}", middle_like),
         fmt::format("stage = 2, last_liker = {}, last_liked = {}", viewer, middle_like), false},
        {"ended before the likes kept their posts' times", "UPDATE post_likes SET post_at = NULL",
         "stage = 2, last_liker = -2147483648, last_liked = 0", false},
    };
    for (const auto& stop : stops) {
        SCOPED_TRACE(stop.name);
        if (stop.members_lost) sql(fmt::format("DELETE FROM feed_group_heads WHERE user_id > {}", after));
        for (std::size_t from = 0; from < stop.lost.size();) {
            const auto until = std::min(stop.lost.find("; ", from), stop.lost.size());
            sql(stop.lost.substr(from, until - from));
            from = until + 2;
        }
        sql("UPDATE feed_heads_fill SET " + stop.state);
        sql("INSERT INTO run_once_leases (name, holder, expires_at) VALUES ('feed_heads_fill', 'another client', "
            "NOW(3) + INTERVAL 1 HOUR) ON DUPLICATE KEY UPDATE holder = VALUES(holder), expires_at = "
            "VALUES(expires_at)");
        EXPECT_EQ(ids(ok("posts_feed_following", with_token(viewer, {{"limit", 100}}))), page);
        EXPECT_EQ(ids(ok("posts_feed_for_you", with_token(viewer, {{"limit", 100}}))), for_you);
        EXPECT_NE(text("SELECT stage FROM feed_heads_fill"), "3");
        sql("DELETE FROM run_once_leases WHERE name = 'feed_heads_fill'");
        auto ctx = test::routine_ctx(*backend_);
        fill_feed_heads(ctx);
        EXPECT_EQ(text("SELECT stage FROM feed_heads_fill"), "3");
        EXPECT_EQ(count("SELECT COUNT(*) FROM post_likes WHERE post_at IS NULL"), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM post_likes pl JOIN posts p ON p.id = pl.post_id WHERE pl.post_at <> "
                        "p.created_at"),
                  0);
        EXPECT_EQ(ids(ok("posts_feed_following", with_token(viewer, {{"limit", 100}}))), page);
        EXPECT_EQ(ids(ok("posts_feed_for_you", with_token(viewer, {{"limit", 100}}))), for_you);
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

// Rows written around the client (plain SQL, another tool) after its heads
// were filled: the triggers raise what they reach, so each page still
// equals the page its rows define, with no hook of the client called.
TEST_F(FeedsTest, RowsWrittenByPlainSqlReachTheCircleFeeds) {
    const auto me = user("me");
    const auto pal = user("pal");
    const auto star = user("star");
    const auto member = user("member");
    const auto joiner = user("joiner");
    befriend(me, pal);
    follow(me, star);
    exec("INSERT INTO group_members (group_id, user_id) VALUES ('g', ?), ('g', ?)", me, member);
    for (const auto author : {pal, star, member, joiner}) seed_post(author, "ancien");
    std::int64_t second = 3000;
    // A post of `author` written by plain SQL `ago` seconds ago (no hook).
    const auto plain_post = [&](std::int32_t author, const char* audience, std::int64_t ago) {
        return static_cast<std::int64_t>(
            conn->exec("INSERT INTO posts (user_id, username, content, visibility, created_at) SELECT id, username, "
                       "'brut', ?, NOW() - INTERVAL ? SECOND FROM users WHERE id = ?",
                       audience, ago, author)
                .last_insert_id);
    };
    std::int64_t hidden_post = 0;
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"a friend's post", [&] { plain_post(pal, "friends", --second); }},
        {"an older post of a followed author", [&] { plain_post(star, "followers", 9000); }},
        {"a fellow member's public post", [&] { plain_post(member, "public", --second); }},
        {"a member joining with his posts",
         [&] { exec("INSERT INTO group_members (group_id, user_id) VALUES ('g', ?)", joiner); }},
        {"a post for friends made public",
         [&] {
             hidden_post = plain_post(member, "friends", --second);
             exec("UPDATE posts SET visibility = 'public' WHERE id = ?", hidden_post);
         }},
        {"a channel message moved out of its channel",
         [&] {
             const auto post = plain_post(member, "public", --second);
             exec("UPDATE posts SET channel_id = 4 WHERE id = ?", post);
             exec("UPDATE posts SET channel_id = NULL WHERE id = ?", post);
         }},
        {"a member posting while banned, then unbanned",
         [&] {
             exec("UPDATE users SET shadowbanned_at = NOW() WHERE id = ?", member);
             plain_post(member, "public", --second);
             exec("UPDATE users SET shadowbanned_at = NULL WHERE id = ?", member);
         }},
        {"a member posting while private, then opened",
         [&] {
             exec("INSERT INTO user_privacy (user_id, profile_visibility) VALUES (?, 'private')", joiner);
             plain_post(joiner, "public", --second);
             exec("UPDATE user_privacy SET profile_visibility = 'public' WHERE user_id = ?", joiner);
         }},
        {"a member posting while private, then his privacy row deleted",
         [&] {
             exec("UPDATE user_privacy SET profile_visibility = 'private' WHERE user_id = ?", joiner);
             plain_post(joiner, "public", --second);
             exec("DELETE FROM user_privacy WHERE user_id = ?", joiner);
         }},
        {"likes written by plain SQL",
         [&] {
             exec("INSERT INTO post_likes (user_id, post_id) SELECT ?, id FROM posts WHERE user_id IN (?, ?)", me,
                  member, pal);
             EXPECT_EQ(count("SELECT COUNT(*) FROM post_likes WHERE post_at IS NULL"), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        for (const std::int64_t limit : {20, 3}) {
            EXPECT_EQ(ids(ok("posts_feed_following", with_token(me, {{"limit", limit}}))),
                      computed_page(*conn, me, false, {}, limit));
            EXPECT_EQ(ids(ok("posts_feed_for_you", with_token(me, {{"limit", limit}}))),
                      computed_page(*conn, me, true, {}, limit));
        }
    }
    EXPECT_TRUE(holds(ids(ok("posts_feed_following", with_token(me, {{"limit", 50}}))), hidden_post));
}

// The relations read with a page: the follows and the friendships whose
// other account may show a post.
std::string shown_relations_of(std::int32_t reader) {
    return fmt::format(
        "SELECT (SELECT COUNT(*) FROM user_follows WHERE follower_id = {0} AND followee_shows = 1) + (SELECT COUNT(*) "
        "FROM friendships WHERE user_a = {0} AND status = 'accepted' AND user_b_shows = 1) + (SELECT COUNT(*) FROM "
        "friendships WHERE user_b = {0} AND status = 'accepted' AND user_a_shows = 1)",
        reader);
}

// A follow or a friendship of an account that never posted is not read with
// the page. Each way such an account comes to show a post raises its
// relations, whoever writes it, so the page still equals the one its rows
// define.
TEST_F(FeedsTest, RelationsOfSilentAccountsAreReadOnceTheyPost) {
    const auto me = user("me");
    const auto pal = user("pal");
    befriend(me, pal);
    seed_post(pal, "ami");
    std::vector<std::int32_t> quiet;
    for (int i = 0; i < 8; ++i) quiet.push_back(user("muet" + std::to_string(i)));
    for (const auto q : quiet) follow(me, q);
    // Friends on either side of their rows, and a request not answered yet.
    const auto friend_a = user("amia");
    const auto friend_b = user("amib");
    const auto asking = user("demande");
    befriend(me, friend_a);
    befriend(friend_b, me);
    befriend(asking, me, "pending");
    const auto shown = [&] { return count(shown_relations_of(me)); };
    EXPECT_EQ(shown(), 1);
    std::int64_t second = 3000;
    const auto plain_post = [&](std::int32_t author, const char* audience, const char* channel) {
        return static_cast<std::int64_t>(
            conn->exec("INSERT INTO posts (user_id, username, content, visibility, channel_id, created_at) SELECT id, "
                       "username, 'brut', ?, ?, NOW() - INTERVAL ? SECOND FROM users WHERE id = ?",
                       audience, channel == nullptr ? db::Value{nullptr} : db::Value{std::string(channel)}, --second,
                       author)
                .last_insert_id);
    };
    struct Case {
        const char* name;
        std::function<void()> change;
        std::int64_t shown;  // the follows read with the page afterwards
    };
    const Case cases[] = {
        {"a public post by plain SQL", [&] { plain_post(quiet[0], "public", nullptr); }, 2},
        {"a post for followers through the client",
         [&] {
             reset_rate(quiet[1]);
             ok("posts_create",
                with_token(quiet[1], {{"content", "suivi"}, {"scope", "world"}, {"visibility", "followers"}}));
         },
         3},
        // Read with the page (his heads hold it), shown to friends only.
        {"a post for friends", [&] { plain_post(quiet[2], "friends", nullptr); }, 4},
        {"a channel message", [&] { plain_post(quiet[3], "public", "7"); }, 4},
        {"a channel message moved out of its channel",
         [&] { exec("UPDATE posts SET channel_id = NULL WHERE user_id = ?", quiet[3]); }, 5},
        {"a friend's post for friends, his row's second account", [&] { plain_post(friend_a, "friends", nullptr); }, 6},
        {"a friend's first post through the client, his row's first account",
         [&] {
             reset_rate(friend_b);
             ok("posts_create", with_token(friend_b, {{"content", "coucou"}, {"scope", "world"}}));
         },
         7},
        {"a request accepted after its sender posted",
         [&] {
             plain_post(asking, "friends", nullptr);
             EXPECT_EQ(shown(), 7);
             exec("UPDATE friendships SET status = 'accepted' WHERE user_a = ? AND user_b = ?", asking, me);
         },
         8},
        {"a follow made after the post",
         [&] {
             const auto late = user("tardif");
             plain_post(late, "public", nullptr);
             follow(me, late);
         },
         9},
        // Read whatever the new account shows.
        {"a follow moved to another followee",
         [&] { exec("UPDATE user_follows SET followee_id = ? WHERE followee_id = ?", user("nouveau"), quiet[4]); }, 10},
        {"a friendship moved to another account",
         [&] {
             const auto silent = user("ami_muet");
             befriend(me, silent);
             EXPECT_EQ(shown(), 10);
             exec("UPDATE friendships SET user_b = ? WHERE user_b = ?", user("ami_neuf"), silent);
         },
         11},
        {"every post deleted, followed again, then a post",
         [&] {
             const auto post = plain_post(quiet[6], "public", nullptr);
             reset_rate(quiet[6]);
             ok("posts_delete", with_token(quiet[6], {{"postId", post}}));
             exec("DELETE FROM user_follows WHERE followee_id = ?", quiet[6]);
             follow(me, quiet[6]);
             EXPECT_EQ(count(fmt::format("SELECT followee_shows FROM user_follows WHERE followee_id = {}", quiet[6])),
                       0);
             plain_post(quiet[6], "followers", nullptr);
         },
         12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        EXPECT_EQ(shown(), c.shown);
        for (const std::int64_t limit : {20, 2}) {
            EXPECT_EQ(ids(ok("posts_feed_following", with_token(me, {{"limit", limit}}))),
                      computed_page(*conn, me, false, {}, limit));
            EXPECT_EQ(ids(ok("posts_feed_for_you", with_token(me, {{"limit", limit}}))),
                      computed_page(*conn, me, true, {}, limit));
        }
    }
}

// A relation and the other account's first post, each held open by its
// writer while the other comes: the later one waits on the account's heads
// row and then reads what the first wrote, so the relation is read with the
// page.
TEST_F(FeedsTest, ARelationAndTheFirstPostWrittenTogetherMeet) {
    const auto me = user("me");
    const auto post_sql =
        "INSERT INTO posts (user_id, username, content, visibility, created_at) SELECT id, username, 'premier', "
        "'public', NOW() FROM users WHERE id = ?";
    const auto follow_sql = "INSERT INTO user_follows (follower_id, followee_id) VALUES (?, ?)";
    const auto friendship_sql =
        "INSERT INTO friendships (user_a, user_b, status, initiator) VALUES (?, ?, 'accepted', ?)";
    struct Case {
        const char* name;
        bool friendship;
        bool relation_first;
    };
    const Case cases[] = {{"the follow held, the post waits", false, true},
                          {"the post held, the follow waits", false, false},
                          {"the friendship held, the post waits", true, true},
                          {"the post held, the friendship waits", true, false}};
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto other_account = user("premier" + std::to_string(++round));
        const auto relate = [&](db::Connection& writer) {
            if (c.friendship) {
                writer.exec(friendship_sql, other_account, me, other_account);
            } else {
                writer.exec(follow_sql, me, other_account);
            }
        };
        const auto shown_before = count(shown_relations_of(me));
        auto holder = database().connect();
        holder->exec_text("BEGIN");
        if (c.relation_first) {
            relate(*holder);
        } else {
            holder->exec(post_sql, other_account);
        }
        auto other = std::async(std::launch::async, [&] {
            auto writer = database().connect();
            if (c.relation_first) {
                writer->exec(post_sql, other_account);
            } else {
                relate(*writer);
            }
        });
        ASSERT_TRUE(test::wait_for_lock_waits(*holder, "INSERT INTO", 1));
        holder->exec_text("COMMIT");
        other.get();
        EXPECT_EQ(count(shown_relations_of(me)), shown_before + 1);
        EXPECT_EQ(ids(ok("posts_feed_following", with_token(me, {{"limit", 20}}))),
                  computed_page(*conn, me, false, {}, 20));
    }
}

// The relations written before their flags were kept (all read) and flags
// a missed first post left low: the relations' fill sets each from the
// heads, slice by slice, the follows then the friendships, and the loop's
// work condition ends with it.
TEST_F(FeedsTest, TheRelationsFillSetsTheFlagsFromTheHeads) {
    const auto me = user("me");
    const auto poster = user("auteur");
    const auto pal = user("pal");
    seed_post(poster, "vu");
    seed_post(pal, "ami");
    exec(
        "INSERT INTO users (username, email, password) SELECT CONCAT('fmuet', seq), CONCAT('fmuet', seq, "
        "'@test.invalid'), 'x' FROM seq_1_to_2500");
    exec("INSERT INTO user_follows (follower_id, followee_id) SELECT ?, id FROM users WHERE username LIKE 'fmuet%'",
         me);
    exec(
        "INSERT INTO friendships (user_a, user_b, status, initiator) SELECT id, ?, 'accepted', id FROM users WHERE "
        "username LIKE 'fmuet%'",
        me);
    follow(me, poster);
    befriend(pal, me);
    exec("UPDATE user_follows SET followee_shows = IF(followee_id = ?, 0, 1)", poster);
    exec("UPDATE friendships SET user_a_shows = IF(user_a = ?, 0, 1), user_b_shows = 1", pal);
    exec(
        "UPDATE feed_relations_fill SET stage = 0, last_follower = -2147483648, last_followee = -2147483648, "
        "last_friendship = 0");
    EXPECT_EQ(ids(ok("posts_feed_following", with_token(me, {{"limit", 20}}))), std::vector<std::int64_t>{});
    auto ctx = test::routine_ctx(*backend_);
    for (int pass = 0; pass < 10 && count("SELECT " + std::string(kFeedRelationsFillWork)) != 0; ++pass)
        fill_feed_relations(ctx);
    EXPECT_EQ(count("SELECT " + std::string(kFeedRelationsFillWork)), 0);
    EXPECT_EQ(count(shown_relations_of(me)), 2);
    const auto has = [](const char* row) {
        return fmt::format("(COALESCE({0}.public_at, {0}.friends_at, {0}.followers_at) IS NOT NULL)", row);
    };
    EXPECT_EQ(count(fmt::format("SELECT COUNT(*) FROM user_follows uf LEFT JOIN feed_author_heads h ON h.user_id = "
                                "uf.followee_id WHERE uf.followee_shows <> {}",
                                has("h"))),
              0);
    EXPECT_EQ(count(fmt::format("SELECT COUNT(*) FROM friendships f LEFT JOIN feed_author_heads ha ON ha.user_id = "
                                "f.user_a LEFT JOIN feed_author_heads hb ON hb.user_id = f.user_b WHERE f.user_a_shows "
                                "<> {} OR f.user_b_shows <> {}",
                                has("ha"), has("hb"))),
              0);
    EXPECT_EQ(ids(ok("posts_feed_following", with_token(me, {{"limit", 20}}))),
              computed_page(*conn, me, false, {}, 20));
}

// An account with more relations on a side than a writer's statement sets
// has them raised off his first post's call: the post is stored and
// answered at once with every flag still down, the author queued, and the
// loop raises his follows, then his friendships on either side of their
// rows, a batch at a time. The pages of a follower and of a friend on each
// side (the last relation of each stage) equal those their rows define
// before, during and after, when the drain stops and goes on, when the post
// goes and comes back meanwhile, and when so many authors are queued that
// the pages read them from the viewer's side. An account with few
// relations has them set in the call.
TEST_F(FeedsTest, AFirstPostOfAnAccountWithManyRelationsRaisesThemOffTheCall) {
    exec(
        "INSERT INTO users (username, email, password) SELECT CONCAT('foule', seq), CONCAT('foule', seq, "
        "'@test.invalid'), 'x' FROM seq_1_to_3000");
    const auto pal = user("pal");
    seed_post(pal, "avant");
    auto ctx = test::routine_ctx(*backend_);
    constexpr std::int64_t kBatch = 250;
    struct Case {
        const char* name;
        int crowd;  // the crowd's follows and, from the first 700, friendships on each side
        bool queued;
        // Runs the drain once the first post is written.
        std::function<void(std::int32_t author, const std::function<void()>& check)> drain;
    };
    const auto step = [&](const std::function<void()>& check, int most) {
        int batches = 0;
        while (batches < most && raise_feed_relations_batch(ctx, kBatch)) {
            ++batches;
            check();
        }
        return batches;
    };
    using Place = std::pair<std::int64_t, std::int64_t>;
    const Place kStart{0, -2147483648};
    const Place kNotQueued{-1, -1};
    // The author's stage and cursor in the queue ({-1, -1} when not queued).
    const auto queued = [&](std::int32_t author) {
        const auto row = conn->query_one("SELECT stage, after_id FROM feed_relations_raise WHERE user_id = ?", author);
        return row ? Place{row->i64(0), row->i64(1)} : kNotQueued;
    };
    // The loop's work as a fresh database holds it: the relations' fill first.
    for (int pass = 0; pass < 10 && count("SELECT " + std::string(kFeedRelationsFillWork)) != 0; ++pass)
        fill_feed_relations(ctx);
    const Case cases[] = {
        {"drained batch by batch", 3000, true,
         [&](std::int32_t, const std::function<void()>& check) {
             // 13 batches of the 3,001 follows, 3 of each side's 701
             // friendships.
             EXPECT_EQ(step(check, 100), 13 + 3 + 3);
         }},
        {"stopped halfway, then gone on by the loop", 3000, true,
         [&](std::int32_t author, const std::function<void()>& check) {
             EXPECT_EQ(step(check, 5), 5);
             EXPECT_EQ(queued(author),
                       std::pair(std::int64_t{0}, count("SELECT MAX(id) FROM (SELECT id FROM users WHERE username "
                                                        "LIKE 'foule%' ORDER BY id LIMIT 1250) f")));
             EXPECT_EQ(count(fmt::format("SELECT COUNT(*) FROM user_follows WHERE followee_id = {} AND "
                                         "followee_shows = 1",
                                         author)),
                       1250);
             for (int pass = 0; pass < 10 && count("SELECT " + std::string(kFeedRelationsFillWork)) != 0; ++pass) {
                 fill_feed_relations(ctx);
                 check();
             }
         }},
        {"the post deleted and written again meanwhile", 3000, true,
         [&](std::int32_t author, const std::function<void()>& check) {
             EXPECT_EQ(step(check, 13), 13);
             EXPECT_EQ(queued(author).first, 1);
             const auto post = count(fmt::format("SELECT MAX(id) FROM posts WHERE user_id = {}", author));
             reset_rate(author);
             ok("posts_delete", with_token(author, {{"postId", post}}));
             // What the relations' fill sets for an account without a post.
             exec("UPDATE user_follows SET followee_shows = 0 WHERE followee_id = ?", author);
             check();
             reset_rate(author);
             ok("posts_create", with_token(author, {{"content", "encore"}, {"scope", "world"}}));
             EXPECT_EQ(queued(author), kStart);
             check();
             EXPECT_EQ(step(check, 100), 13 + 3 + 3);
         }},
        {"with more authors queued than read by name", 3000, true,
         [&](std::int32_t, const std::function<void()>& check) {
             exec(
                 "INSERT INTO feed_relations_raise (user_id) SELECT id FROM users WHERE username LIKE 'foule%' ORDER "
                 "BY id LIMIT 70");
             check();
             EXPECT_EQ(step(check, 300), 70 * 3 + 13 + 3 + 3);
         }},
        {"few relations, set in the call", 40, false,
         [&](std::int32_t, const std::function<void()>&) { EXPECT_FALSE(raise_feed_relations_batch(ctx, kBatch)); }},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = std::to_string(++round);
        // The friend on his row's first side is made before the author, the
        // others after the crowd: each is the last of his stage.
        const auto friend_a = user("amia" + r);
        const auto author = user("star" + r);
        const auto follower = user("fan" + r);
        const auto friend_b = user("amib" + r);
        exec(
            fmt::format("INSERT INTO user_follows (follower_id, followee_id) SELECT id, {} FROM users WHERE username "
                        "LIKE 'foule%' ORDER BY id LIMIT {}",
                        author, c.crowd));
        exec(
            fmt::format("INSERT INTO friendships (user_a, user_b, status, initiator) SELECT {0}, id, 'accepted', {0} "
                        "FROM users WHERE username LIKE 'foule%' ORDER BY id LIMIT {1}",
                        author, std::min(c.crowd, 700)));
        exec(
            fmt::format("INSERT INTO friendships (user_a, user_b, status, initiator) SELECT id, {0}, 'accepted', id "
                        "FROM users WHERE username LIKE 'foule%' ORDER BY id LIMIT {1}",
                        author, std::min(c.crowd, 700)));
        follow(follower, author);
        befriend(author, friend_b);
        befriend(friend_a, author);
        for (const auto viewer : {follower, friend_a, friend_b}) follow(viewer, pal);
        const auto raised = [&] {
            return count(fmt::format(
                "SELECT (SELECT COUNT(*) FROM user_follows WHERE followee_id = {0} AND followee_shows = 1) + (SELECT "
                "COUNT(*) FROM friendships WHERE user_a = {0} AND user_a_shows = 1) + (SELECT COUNT(*) FROM "
                "friendships WHERE user_b = {0} AND user_b_shows = 1)",
                author));
        };
        const auto relations = c.crowd + 1 + 2 * (std::min(c.crowd, 700) + 1);
        const auto check = [&] {
            for (const auto viewer : {follower, friend_a, friend_b}) {
                EXPECT_EQ(ids(ok("posts_feed_following", with_token(viewer, {{"limit", 20}}))),
                          computed_page(*conn, viewer, false, {}, 20))
                    << "viewer " << viewer;
                EXPECT_EQ(ids(ok("posts_feed_for_you", with_token(viewer, {{"limit", 20}}))),
                          computed_page(*conn, viewer, true, {}, 20))
                    << "viewer " << viewer;
            }
        };
        check();
        EXPECT_EQ(raised(), 0);
        reset_rate(author);
        const auto post = ok("posts_create", with_token(author, {{"content", "premier"}, {"scope", "world"}}));
        EXPECT_TRUE(holds(ids(ok("posts_feed_following", with_token(follower, {{"limit", 20}}))),
                          post["id"].get<std::int64_t>()));
        EXPECT_EQ(raised(), c.queued ? 0 : relations);
        EXPECT_EQ(queued(author), c.queued ? kStart : kNotQueued);
        check();
        c.drain(author, check);
        EXPECT_EQ(raised(), relations);
        EXPECT_EQ(count("SELECT COUNT(*) FROM feed_relations_raise"), 0);
        EXPECT_EQ(count("SELECT " + std::string(kFeedRelationsFillWork)), 0);
        check();
    }
}

// A database whose first posts' triggers are of their older form (every
// flag set in the writer's statement): the next start makes the newer ones,
// then drops the older, without filling the relations again (the two keep
// the same flags).
TEST_F(FeedsTest, TheFirstPostsTriggersOfTheOlderFormAreReplaced) {
    const auto names = [&] {
        std::vector<std::string> out;
        for (const auto& row :
             conn->query("SELECT TRIGGER_NAME FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE() AND "
                         "EVENT_OBJECT_TABLE = 'feed_author_heads' ORDER BY TRIGGER_NAME"))
            out.push_back(row.str(0));
        return out;
    };
    // The older forms' names are held by triggers that do nothing, on a
    // table of their own.
    const std::vector<std::string> newer = {"feed_relations_heads_shown", "feed_relations_heads_shown_again"};
    const std::vector<std::string> held = {"feed_relations_heads_made", "feed_relations_heads_raised"};
    const auto retired = [&] {
        return count(
            "SELECT COUNT(*) FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE() AND TRIGGER_NAME IN "
            "('feed_relations_heads_made', 'feed_relations_heads_raised') AND ACTION_STATEMENT = '" +
            std::string(kRetiredTriggerBody) + "'");
    };
    ASSERT_EQ(names(), newer);
    EXPECT_EQ(retired(), 2);
    auto ctx = test::routine_ctx(*backend_);
    for (int pass = 0; pass < 10 && count("SELECT " + std::string(kFeedRelationsFillWork)) != 0; ++pass)
        fill_feed_relations(ctx);
    for (const auto& name : newer) sql("DROP TRIGGER " + name);
    for (const auto& name : held) sql("DROP TRIGGER " + name);
    for (const auto& [name, event] :
         {std::pair{"feed_relations_heads_made", "INSERT"}, std::pair{"feed_relations_heads_raised", "UPDATE"}})
        sql(
            fmt::format("CREATE TRIGGER {} AFTER {} ON feed_author_heads FOR EACH ROW BEGIN IF "
                        "COALESCE(NEW.public_at, NEW.friends_at, NEW.followers_at) IS NOT NULL THEN UPDATE "
                        "user_follows SET followee_shows = 1 WHERE followee_id = NEW.user_id AND followee_shows = 0; "
                        "END IF; END",
                        name, event));
    restart(Settings::from_environment());
    auto started = test::routine_ctx(*backend_);
    ensure_feed_heads(started);
    const auto me = user("me");
    const auto star = user("star");
    follow(me, star);
    seed_post(star, "vu");
    EXPECT_EQ(names(), newer);
    EXPECT_EQ(retired(), 2);
    EXPECT_EQ(count("SELECT " + std::string(kFeedRelationsFillWork)), 0);
    EXPECT_EQ(count(shown_relations_of(me)), 1);
    // An older client's start makes its triggers where their names are
    // missing: here it makes nothing.
    for (const auto& [name, event] :
         {std::pair{"feed_relations_heads_made", "INSERT"}, std::pair{"feed_relations_heads_raised", "UPDATE"}})
        sql(
            fmt::format("CREATE TRIGGER IF NOT EXISTS {} AFTER {} ON feed_author_heads FOR EACH ROW BEGIN IF "
                        "COALESCE(NEW.public_at, NEW.friends_at, NEW.followers_at) IS NOT NULL THEN UPDATE "
                        "user_follows SET followee_shows = 1 WHERE followee_id = NEW.user_id AND followee_shows = 0; "
                        "END IF; END",
                        name, event));
    EXPECT_EQ(retired(), 2);
}

// Triggers made on a database whose heads were filled before: the rows
// written around the client meanwhile are read again by a new fill.
TEST_F(FeedsTest, TheHeadsAreFilledAgainWhenTheTriggersAreFirstMade) {
    const auto me = user("me");
    const auto pal = user("pal");
    befriend(me, pal);
    seed_post(pal, "vu");
    for (const char* trigger : {"feed_heads_post_added", "feed_heads_post_changed"})
        sql(std::string("DROP TRIGGER ") + trigger);
    exec(
        "INSERT INTO posts (user_id, username, content, created_at) SELECT id, username, 'autour', NOW() FROM users "
        "WHERE id = ?",
        pal);
    EXPECT_NE(ids(ok("posts_feed_following", with_token(me, {{"limit", 5}}))), computed_page(*conn, me, false, {}, 5));
    restart(Settings::from_environment());
    EXPECT_EQ(ids(ok("posts_feed_following", with_token(me, {{"limit", 5}}))), computed_page(*conn, me, false, {}, 5));
    EXPECT_EQ(count("SELECT COUNT(*) FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE() AND "
                    "TRIGGER_NAME LIKE 'feed\\_heads\\_%'"),
              8);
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

// Each author's posts bear numbers in their order while every post is
// written as his newest; one written back in time or moved ends them, and a
// like copies its post's author and number.
TEST_F(FeedsTest, PostsAreNumberedInTheirAuthorsOrder) {
    const auto writer = user("writer");
    const auto late = user("late");
    const auto mover = user("mover");
    const auto liker = user("liker");
    const auto post_at = [&](std::int32_t author, const std::string& at) {
        exec("INSERT INTO posts (user_id, username, content, created_at) VALUES (?, 'x', 'p', " + at + ")", author);
        return conn->query_one("SELECT MAX(id) FROM posts WHERE user_id = ?", author)->i64(0);
    };
    const auto seq_of = [&](std::int64_t post) {
        return conn->query_one("SELECT feed_seq FROM posts WHERE id = ?", post)->opt_i64(0);
    };
    const auto state_of = [&](std::int32_t author) {
        return conn->query_one("SELECT seq_state FROM feed_author_heads WHERE user_id = ?", author)->i64(0);
    };
    const auto first = post_at(writer, "NOW() - INTERVAL 3 HOUR");
    const auto second = post_at(writer, "NOW() - INTERVAL 2 HOUR");
    const auto same_second = post_at(writer, "NOW() - INTERVAL 2 HOUR");
    const auto third = post_at(writer, "NOW()");
    EXPECT_EQ(seq_of(first), std::optional<std::int64_t>(1));
    EXPECT_EQ(seq_of(second), std::optional<std::int64_t>(2));
    EXPECT_EQ(seq_of(same_second), std::optional<std::int64_t>(3));
    EXPECT_EQ(seq_of(third), std::optional<std::int64_t>(4));
    EXPECT_EQ(state_of(writer), 1);
    EXPECT_EQ(count(fmt::format("SELECT seq_top_id FROM feed_author_heads WHERE user_id = {}", writer)), third);
    // Through the client too.
    const auto created =
        ok("posts_create", with_token(writer, {{"content", "du client"}, {"scope", "city"}}))["id"].get<std::int64_t>();
    EXPECT_EQ(seq_of(created), std::optional<std::int64_t>(5));

    post_at(late, "NOW() - INTERVAL 1 HOUR");
    const auto back_in_time = post_at(late, "NOW() - INTERVAL 2 HOUR");
    const auto after = post_at(late, "NOW()");
    EXPECT_EQ(seq_of(back_in_time), std::nullopt);
    EXPECT_EQ(seq_of(after), std::nullopt);
    EXPECT_EQ(state_of(late), 2);

    const auto moved = post_at(mover, "NOW() - INTERVAL 1 HOUR");
    exec("INSERT INTO post_likes (user_id, post_id) VALUES (?, ?)", liker, moved);
    exec("UPDATE posts SET user_id = ? WHERE id = ?", writer, moved);
    EXPECT_EQ(count(fmt::format("SELECT post_user FROM post_likes WHERE post_id = {}", moved)), writer);
    EXPECT_EQ(seq_of(moved), std::nullopt);
    EXPECT_EQ(state_of(mover), 2);
    EXPECT_EQ(state_of(writer), 2);

    exec("INSERT INTO post_likes (user_id, post_id) VALUES (?, ?)", liker, second);
    ok("posts_like", with_token(liker, {{"postId", first}, {"liked", true}}));
    EXPECT_EQ(count(fmt::format("SELECT COUNT(*) FROM post_likes WHERE user_id = {} AND post_user = {} AND "
                                "post_seq IN (1, 2)",
                                liker, writer)),
              2);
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

// A database written before the numbers: the fill numbers every author's
// posts and gives the likes their numbers, and leaves an author whose posts
// bear numbers already without them; the renumbering then numbers him above
// every post ever written (his likes may hold numbers his count lost).
TEST_F(FeedsTest, TheFillNumbersThePostsOfAnExistingDatabase) {
    const auto me = user("me");
    const auto a = user("a");
    const auto b = user("b");
    follow(me, a);
    follow(me, b);
    for (int minute = 30; minute > 0; --minute)
        for (const auto author : {a, b})
            exec(fmt::format("INSERT INTO posts (user_id, username, content, created_at) VALUES (?, 'x', 'p', NOW() "
                             "- INTERVAL {} MINUTE)",
                             minute),
                 author);
    exec(
        "INSERT INTO post_likes (user_id, post_id) SELECT ?, id FROM posts WHERE user_id IN (?, ?) AND created_at > "
        "NOW() - INTERVAL 10 MINUTE",
        me, a, b);
    as_before_the_numbers();
    exec("UPDATE posts SET feed_seq = 7 WHERE user_id = ? ORDER BY id LIMIT 1", b);
    EXPECT_EQ(ids(ok("posts_feed_for_you", with_token(me, {{"limit", 25}}))), computed_page(*conn, me, true, {}, 25));
    auto ctx = test::routine_ctx(*backend_);
    // While the posts' place keys are being filled the numbers wait: the two
    // walks would hold the posts' rows in other orders.
    exec(
        "INSERT INTO derived_column_fills (name, done) VALUES (?, 0) ON DUPLICATE KEY UPDATE done = 0, last_key = NULL",
        std::string(kPostsPlaceKeysFill));
    fill_feed_order(ctx);
    EXPECT_EQ(count("SELECT stage FROM feed_order_fill"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM posts WHERE feed_seq IS NOT NULL"), 1);
    for (int pass = 0; pass < 20 && count("SELECT " + std::string(kDerivedColumnsFillWork)) != 0; ++pass)
        fill_derived_columns(ctx);
    EXPECT_EQ(count("SELECT " + std::string(kDerivedColumnsFillWork)), 0);
    for (int pass = 0; pass < 20 && count("SELECT COUNT(*) FROM feed_order_fill WHERE stage < 2") != 0; ++pass)
        fill_feed_order(ctx);
    EXPECT_EQ(count(fmt::format("SELECT seq_state FROM feed_author_heads WHERE user_id = {}", a)), 1);
    EXPECT_EQ(count(fmt::format("SELECT seq_state FROM feed_author_heads WHERE user_id = {}", b)), 2);
    EXPECT_EQ(ids(ok("posts_feed_for_you", with_token(me, {{"limit", 25}}))), computed_page(*conn, me, true, {}, 25));
    const auto posts_ever = count("SELECT MAX(id) FROM posts");
    for (int pass = 0; pass < 20 && count("SELECT " + std::string(kFeedOrderFillWork)) != 0; ++pass)
        fill_feed_order(ctx);
    EXPECT_EQ(count("SELECT " + std::string(kFeedOrderFillWork)), 0);
    EXPECT_EQ(count(fmt::format("SELECT seq_state FROM feed_author_heads WHERE user_id = {}", b)), 1);
    // In his order, one after the other, above every post's id.
    EXPECT_EQ(count(fmt::format("SELECT COUNT(DISTINCT feed_seq - n) FROM (SELECT feed_seq, ROW_NUMBER() OVER (ORDER "
                                "BY created_at, id) AS n FROM posts WHERE user_id = {}) r",
                                b)),
              1);
    EXPECT_GT(count(fmt::format("SELECT MIN(feed_seq) FROM posts WHERE user_id = {}", b)), posts_ever);
    EXPECT_EQ(count(fmt::format("SELECT COUNT(*) FROM posts WHERE user_id = {} AND feed_seq IS NULL", b)), 0);
    EXPECT_EQ(count(fmt::format("SELECT COUNT(*) FROM (SELECT feed_seq, ROW_NUMBER() OVER (ORDER BY created_at, id) "
                                "AS n FROM posts WHERE user_id = {}) r WHERE feed_seq <=> n",
                                a)),
              30);
    EXPECT_EQ(count(fmt::format("SELECT seq_top FROM feed_author_heads WHERE user_id = {}", a)), 30);
    EXPECT_EQ(count("SELECT COUNT(*) FROM post_likes pl JOIN posts p ON p.id = pl.post_id WHERE pl.post_user <=> "
                    "p.user_id AND pl.post_seq <=> p.feed_seq"),
              count("SELECT COUNT(*) FROM post_likes"));
    EXPECT_EQ(ids(ok("posts_feed_for_you", with_token(me, {{"limit", 25}}))), computed_page(*conn, me, true, {}, 25));
    // A post written next takes the next number.
    const auto next =
        ok("posts_create", with_token(a, {{"content", "suite"}, {"scope", "city"}}))["id"].get<std::int64_t>();
    EXPECT_EQ(count(fmt::format("SELECT feed_seq FROM posts WHERE id = {}", next)), 31);
}

// Authors whose numbers ended, each with a post written back in time among
// the posts the viewer liked (one with a post moved instead), and the likes
// still holding the numbers they had: the renumbering, held after each of
// its steps (a few posts and likes a step), leaves the for-you page the
// rows define at every one of them, and the numbers as the readers of every
// release read them (their runs of liked posts are followed as this
// release's reader follows them). Between the steps the viewer likes posts,
// the author at hand writes his newest post, then one back in time, and a
// post is deleted. Once it ended, every author is numbered again and the
// page reads fewer rows than while they were not.
TEST_F(CircleShapesTest, AnAuthorWhoseNumbersEndedIsNumberedAgainStepByStep) {
    sql("SET GLOBAL userstat = 1");
    const auto viewer = user("viewer");
    liked_circle(viewer, "rn");
    ASSERT_EQ(count("SELECT COUNT(*) FROM feed_author_heads WHERE seq_state <> 1"), 0);
    // Among the liked posts, back in time; one author's post moved instead.
    exec(fmt::format(
        "INSERT INTO posts (user_id, username, content, created_at) SELECT u.id, u.username, 'en arrière', NOW() - "
        "INTERVAL 80 MINUTE - INTERVAL (u.id % 13) SECOND FROM users u WHERE u.id IN {} AND u.id % 4 <> 0",
        of("rn")));
    const auto mover = count(fmt::format("SELECT MIN(id) FROM {} f WHERE id % 4 = 0", of("rn")));
    exec(
        "UPDATE posts SET created_at = created_at - INTERVAL 45 MINUTE WHERE user_id = ? ORDER BY created_at DESC "
        "LIMIT 1",
        mover);
    const auto ended = count("SELECT COUNT(*) FROM feed_author_heads WHERE seq_state = 2");
    ASSERT_GE(ended, 18);
    const auto unnumbered_rows = for_you_rows(viewer, 60);
    auto ctx = test::routine_ctx(*backend_);
    const auto at_hand = [&] { return count("SELECT COALESCE(author, 0) FROM feed_renumber"); };
    const auto write_post = [&](std::int32_t author, const std::string& at) {
        exec("INSERT INTO posts (user_id, username, content, created_at) VALUES (?, 'x', 'pendant', " + at + ")",
             author);
    };
    int steps = 0;
    const RenumberSizes sizes{.posts = 7, .likes = 9};
    const auto ended_left = [&] { return count("SELECT COUNT(*) FROM feed_author_heads WHERE seq_state = 2"); };
    for (; steps < 3000 && ended_left() != 0; ++steps) {
        SCOPED_TRACE(steps);
        renumber_ended_authors_batch(ctx, sizes);
        const auto author = static_cast<std::int32_t>(at_hand());
        if (author != 0) {
            if (steps == 3)
                ok("posts_like",
                   with_token(viewer, {{"postId", count(fmt::format("SELECT MIN(id) FROM posts WHERE user_id = {} AND "
                                                                    "id NOT IN (SELECT post_id FROM post_likes)",
                                                                    author))},
                                       {"liked", true}}));
            if (steps == 6) write_post(author, "NOW()");
            if (steps == 9 || steps == 40) write_post(author, "NOW() - INTERVAL 150 MINUTE");
            if (steps == 12)
                exec("INSERT INTO post_likes (user_id, post_id) SELECT ?, MAX(id) FROM posts WHERE user_id = ?", viewer,
                     author);
            if (steps == 15) exec("DELETE FROM posts WHERE user_id = ? ORDER BY created_at DESC LIMIT 1", author);
        }
        EXPECT_EQ(test::feed_numbering_faults(*conn), 0);
        for (const std::int64_t limit : {10, 60})
            EXPECT_EQ(ids(ok("posts_feed_for_you", with_token(viewer, {{"limit", limit}}))),
                      computed_page(*conn, viewer, true, {}, limit));
    }
    EXPECT_GT(steps, 100);
    EXPECT_EQ(count("SELECT COUNT(*) FROM feed_author_heads WHERE seq_state <> 1"), 0);
    EXPECT_EQ(test::feed_numbering_faults(*conn), 0);
    // Every like of theirs holds its post's number.
    EXPECT_EQ(count("SELECT COUNT(*) FROM post_likes pl JOIN posts p ON p.id = pl.post_id WHERE NOT pl.post_seq <=> "
                    "p.feed_seq"),
              0);
    const auto numbered_rows = for_you_rows(viewer, 60);
    if (std::getenv("QZN_TEST_PRINT_ROWS"))
        std::cerr << "for you while unnumbered: " << unnumbered_rows << " rows, numbered again: " << numbered_rows
                  << " rows\n";
    EXPECT_LT(numbered_rows, unnumbered_rows);
}

// Authors the renumbering leaves as they are: one whose account is being
// deleted gets nothing written for him (his numbers stay as they were), one
// whose posts have no account is left read one by one for good (out of the
// walk, so that the loop has nothing due), and the others are numbered.
TEST_F(CircleShapesTest, TheRenumberingWritesNothingForAnAccountBeingDeletedAndLeavesOneWithoutAccount) {
    const auto viewer = user("viewer");
    followed_authors(viewer, "rd", 3, 10, "NOW() - INTERVAL 2 HOUR + INTERVAL (s.seq * 60 + u.id % 7) SECOND");
    exec(fmt::format("INSERT INTO post_likes (user_id, post_id) SELECT {}, p.id FROM posts p WHERE p.user_id IN {}",
                     viewer, of("rd")));
    exec(fmt::format(
        "INSERT INTO posts (user_id, username, content, created_at) SELECT u.id, u.username, 'en arrière', NOW() - "
        "INTERVAL 3 HOUR FROM users u WHERE u.id IN {}",
        of("rd")));
    const auto first = static_cast<std::int32_t>(count(fmt::format("SELECT MIN(id) FROM {} f", of("rd"))));
    const auto leaving = first;
    const auto gone = first + 1;
    const auto staying = first + 2;
    exec("UPDATE users SET deletion_scheduled_at = NOW() WHERE id = ?", leaving);
    const auto numbers = [&](std::int32_t author) {
        return text(fmt::format("SELECT GROUP_CONCAT(COALESCE(feed_seq, 0) ORDER BY id) FROM posts WHERE user_id = {}",
                                author));
    };
    const auto leaving_numbers = numbers(leaving);
    exec("DELETE FROM users WHERE id = ?", gone);
    auto ctx = test::routine_ctx(*backend_);
    for (int step = 0; step < 50 && renumber_ended_authors_batch(ctx); ++step) {
    }
    const auto state_of = [&](std::int32_t author) {
        return count(fmt::format("SELECT seq_state FROM feed_author_heads WHERE user_id = {}", author));
    };
    EXPECT_EQ(state_of(leaving), 2);
    EXPECT_EQ(numbers(leaving), leaving_numbers);
    EXPECT_EQ(state_of(gone), 3);
    EXPECT_EQ(state_of(staying), 1);
    EXPECT_EQ(test::feed_numbering_faults(*conn), 0);
    // A post of his moved gives him a turn again, which leaves him as he was.
    exec("UPDATE posts SET created_at = created_at - INTERVAL 1 SECOND WHERE user_id = ? ORDER BY id LIMIT 1", gone);
    EXPECT_EQ(state_of(gone), 2);
    for (int step = 0; step < 50 && renumber_ended_authors_batch(ctx); ++step) {
    }
    EXPECT_EQ(state_of(gone), 3);
    EXPECT_EQ(ids(ok("posts_feed_for_you", with_token(viewer, {{"limit", 30}}))),
              computed_page(*conn, viewer, true, {}, 30));
}

// The same job at its full steps beside writers of the authors at hand: new
// posts, posts back in time and likes from two connections all along. It
// never gives an author his state back with a post out of his order, and
// ends with every author numbered once the writers stop.
TEST_F(CircleShapesTest, TheRenumberingBesideWritersNeverSetsAWrongNumber) {
    const auto viewer = user("viewer");
    followed_authors(viewer, "rw", 12, 300, "NOW() - INTERVAL 3 HOUR + INTERVAL (s.seq * 20 + u.id % 17) SECOND");
    exec(
        fmt::format("INSERT INTO post_likes (user_id, post_id) SELECT {}, p.id FROM posts p WHERE p.user_id IN {} "
                    "AND p.id % 3 <> 0",
                    viewer, of("rw")));
    exec(fmt::format(
        "INSERT INTO posts (user_id, username, content, created_at) SELECT u.id, u.username, 'en arrière', NOW() - "
        "INTERVAL 2 HOUR FROM users u WHERE u.id IN {}",
        of("rw")));
    ASSERT_EQ(count("SELECT COUNT(*) FROM feed_author_heads WHERE seq_state = 2"), 12);
    const auto first = static_cast<std::int32_t>(count(fmt::format("SELECT MIN(id) FROM {} f", of("rw"))));
    std::atomic<bool> stop{false};
    std::atomic<int> faults{0};
    const auto writer = [&](unsigned seed) {
        auto own = database().connect();
        std::mt19937 random(seed);
        for (int round = 0; !stop; ++round) {
            const auto author = first + static_cast<std::int32_t>(random() % 12);
            const bool back = random() % 5 == 0;
            try {
                own->exec(std::string("INSERT INTO posts (user_id, username, content, created_at) VALUES (?, 'x', "
                                      "'pendant', ") +
                              (back ? "NOW() - INTERVAL 150 MINUTE)" : "NOW())"),
                          author);
                own->exec(
                    "INSERT IGNORE INTO post_likes (user_id, post_id) SELECT ?, MAX(id) FROM posts WHERE "
                    "user_id = ?",
                    viewer, author);
            } catch (const db::DbError& e) {
                if (!e.is_conflict()) ++faults;
            }
            if (test::feed_numbering_faults(*own) != 0) ++faults;
        }
    };
    auto one = std::async(std::launch::async, writer, 7u);
    auto two = std::async(std::launch::async, writer, 11u);
    auto ctx = test::routine_ctx(*backend_);
    const auto until = std::chrono::steady_clock::now() + test::scaled(std::chrono::milliseconds(3000));
    while (std::chrono::steady_clock::now() < until) renumber_ended_authors_batch(ctx, {.posts = 50, .likes = 200});
    stop = true;
    one.get();
    two.get();
    EXPECT_EQ(faults.load(), 0);
    for (int step = 0; step < 2000 && count("SELECT COUNT(*) FROM feed_author_heads WHERE seq_state = 2") != 0; ++step)
        renumber_ended_authors_batch(ctx, {.posts = 50, .likes = 200});
    EXPECT_EQ(count("SELECT COUNT(*) FROM feed_author_heads WHERE seq_state <> 1"), 0);
    EXPECT_EQ(test::feed_numbering_faults(*conn), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM post_likes pl JOIN posts p ON p.id = pl.post_id WHERE NOT pl.post_seq <=> "
                    "p.feed_seq"),
              0);
    for (const std::int64_t limit : {10, 50, 100}) {
        SCOPED_TRACE(limit);
        const auto got = ids(ok("posts_feed_for_you", with_token(viewer, {{"limit", limit}})));
        const auto want = computed_page(*conn, viewer, true, {}, limit);
        EXPECT_EQ(got, want);
        for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i)
            if (got[i] != want[i]) {
                std::cerr << "first difference at " << i << ": got " << got[i] << " want " << want[i] << "\n";
                break;
            }
    }
}

// A database written before the numbers, its numbering's fill held after
// each of its transactions (two authors a slice): at every stop the for-you
// page is the one the rows define and the numbers are as the readers of
// every release read them, while the viewer likes posts of authors passed
// and not passed yet, a passed author writes his newest post, another one a
// post back in time, and an author not passed yet writes one. The fill
// numbers the likes of an author's posts with his posts, save those of a
// popular post and those past a slice's budget, which the likes' stage
// numbers: with the budget ample, once the authors' stage has passed the
// viewer's circle his page reads as few rows as once every like is
// numbered (but for the popular post's), where it read each liked post.
TEST_F(CircleShapesTest, TheNumberingFillNumbersTheLikesOfTheAuthorsItPasses) {
    sql("SET GLOBAL userstat = 1");
    const auto viewer = user("viewer");
    const auto other = user("other");
    liked_circle(viewer, "nf");
    exec(
        fmt::format("INSERT INTO post_likes (user_id, post_id) SELECT {}, p.id FROM posts p WHERE p.user_id IN {} "
                    "AND p.id % 3 = 0",
                    other, of("nf")));
    // Two popular posts: the viewer's newest liked one, with 30 more likes,
    // and the first author's oldest one (the first a slice counts), with 40.
    accounts("fan", 40);
    const auto first = static_cast<std::int32_t>(count(fmt::format("SELECT MIN(id) FROM {} f", of("nf"))));
    const auto newest_liked = count(fmt::format(
        "SELECT p.id FROM posts p JOIN post_likes pl ON pl.post_id = p.id AND pl.user_id = {} ORDER BY p.created_at "
        "DESC, p.id DESC LIMIT 1",
        viewer));
    const auto oldest = count(fmt::format("SELECT MIN(id) FROM posts WHERE user_id = {}", first));
    exec(fmt::format("INSERT INTO post_likes (user_id, post_id) SELECT id, {} FROM {} f LIMIT 30", newest_liked,
                     of("fan")));
    exec(fmt::format("INSERT INTO post_likes (user_id, post_id) SELECT id, {} FROM {} f", oldest, of("fan")));
    const auto popular_likes =
        count(fmt::format("SELECT COUNT(*) FROM post_likes WHERE post_id IN ({}, {})", newest_liked, oldest));
    auto ctx = test::routine_ctx(*backend_);
    const auto stage = [&] { return count("SELECT stage FROM feed_order_fill"); };
    const auto passed = [&] { return count("SELECT last_user FROM feed_order_fill"); };
    // An author's post the viewer did not like, the oldest first.
    const auto unliked_post = [&](std::int32_t author) {
        return count(
            fmt::format("SELECT MIN(id) FROM posts WHERE user_id = {} AND id NOT IN (SELECT post_id FROM post_likes "
                        "WHERE user_id = {})",
                        author, viewer));
    };
    struct Case {
        const char* name;
        OrderFillSizes sizes;
        bool bounded;  // the budget holds every slice's likes but the popular post's
    };
    const Case cases[] = {
        {"ample budget", {.authors = 3, .posts = 50, .likes = 200, .popular = 20}, true},
        {"small budget", {.authors = 3, .posts = 50, .likes = 7, .popular = 20}, false},
        {"a budget the popular post passes", {.authors = 3, .posts = 50, .likes = 25, .popular = 20}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int pass = 0; pass < 100 && count("SELECT " + std::string(kFeedOrderFillWork)) != 0; ++pass)
            fill_feed_order(ctx);
        for (int step = 0; step < 5000 && renumber_ended_authors_batch(ctx); ++step) {
        }
        const auto numbered_rows = for_you_rows(viewer, 60);
        as_before_the_numbers();
        const auto unnumbered_rows = for_you_rows(viewer, 60);
        std::int64_t rows_when_passed = -1;
        int steps = 0;
        for (bool more = true; more && steps < 500; ++steps) {
            SCOPED_TRACE(steps);
            more = fill_feed_order_batch(ctx, c.sizes);
            // Past the popular post its slice counted first, the counts went on
            // (with a budget above a popular post's count).
            if (steps == 0 && c.sizes.likes > c.sizes.popular) {
                EXPECT_GT(count(fmt::format("SELECT COUNT(*) FROM post_likes WHERE post_user = {} AND post_seq IS NOT "
                                            "NULL",
                                            first)),
                          0);
            }
            if (stage() == 0) {
                const auto upto = static_cast<std::int32_t>(passed());
                if (steps == 1) ok("posts_like", with_token(viewer, {{"postId", unliked_post(upto)}, {"liked", true}}));
                if (steps == 2)
                    ok("posts_like", with_token(viewer, {{"postId", unliked_post(first + 23)}, {"liked", true}}));
                if (steps == 3)
                    exec("INSERT INTO posts (user_id, username, content) VALUES (?, 'x', 'la plus récente')", upto);
                if (steps == 4)
                    exec(
                        "INSERT INTO posts (user_id, username, content, created_at) VALUES (?, 'x', 'en arrière', "
                        "NOW() - INTERVAL 3 HOUR)",
                        first);
                if (steps == 5)
                    exec("INSERT INTO posts (user_id, username, content) VALUES (?, 'x', 'pas encore')", first + 22);
            } else if (rows_when_passed < 0) {
                // The authors' stage is over, the likes' stage not begun.
                if (c.bounded) {
                    EXPECT_EQ(count("SELECT COUNT(*) FROM post_likes WHERE post_user IS NULL OR post_seq IS NULL"),
                              popular_likes);
                }
                rows_when_passed = for_you_rows(viewer, 60);
            }
            EXPECT_EQ(test::feed_numbering_faults(*conn), 0);
            for (const std::int64_t limit : {10, 60})
                EXPECT_EQ(ids(ok("posts_feed_for_you", with_token(viewer, {{"limit", limit}}))),
                          computed_page(*conn, viewer, true, {}, limit));
        }
        EXPECT_EQ(stage(), 2);
        EXPECT_GT(steps, 8);
        EXPECT_EQ(count("SELECT COUNT(*) FROM post_likes pl JOIN posts p ON p.id = pl.post_id WHERE NOT (pl.post_user "
                        "<=> p.user_id AND pl.post_seq <=> p.feed_seq)"),
                  0);
        const auto filled_rows = for_you_rows(viewer, 60);
        if (std::getenv("QZN_TEST_PRINT_ROWS"))
            std::cerr << c.name << ": for you numbered " << numbered_rows << " rows, before the numbers "
                      << unnumbered_rows << ", the authors passed " << rows_when_passed << ", filled " << filled_rows
                      << "\n";
        EXPECT_LT(filled_rows, unnumbered_rows);
        if (c.bounded) {
            EXPECT_LE(rows_when_passed, filled_rows + 10);
        }
    }
}

// The numbering's fill beside likers: two connections like and unlike the
// circle's posts as the client does (the post's row held, then the like and
// the post's count), and now and then write a post, all through the
// authors' stage. No writer loses to anything but a conflict, which runs
// again; the numbers are as the readers of every release read them at
// every stop; once the likes' stage has ended every like holds its post's
// author and number, and the page is the one the rows define.
TEST_F(CircleShapesTest, TheNumberingFillBesideLikersLeavesEveryLikeItsNumber) {
    const auto viewer = user("viewer");
    followed_authors(viewer, "nl", 12, 200, "NOW() - INTERVAL 3 HOUR + INTERVAL (s.seq * 20 + u.id % 17) SECOND");
    accounts("nlk", 40);
    exec(
        fmt::format("INSERT INTO post_likes (user_id, post_id) SELECT u.id, p.id FROM users u JOIN posts p ON "
                    "p.user_id IN {} WHERE u.id IN {} AND (p.id + u.id) % 7 = 0",
                    of("nl"), of("nlk")));
    exec(
        fmt::format("INSERT INTO post_likes (user_id, post_id) SELECT {}, p.id FROM posts p WHERE p.user_id IN {} "
                    "AND p.id % 3 = 0",
                    viewer, of("nl")));
    as_before_the_numbers();
    const auto first_post = count(fmt::format("SELECT MIN(id) FROM posts WHERE user_id IN {}", of("nl")));
    const auto posts_count = count(fmt::format("SELECT COUNT(*) FROM posts WHERE user_id IN {}", of("nl")));
    const auto first_author = static_cast<std::int32_t>(count(fmt::format("SELECT MIN(id) FROM {} f", of("nl"))));
    const auto first_liker = static_cast<std::int32_t>(count(fmt::format("SELECT MIN(id) FROM {} f", of("nlk"))));
    std::atomic<bool> stop{false};
    std::atomic<int> faults{0};
    std::atomic<int> rounds{0};
    const auto writer = [&](unsigned seed) {
        auto own = database().connect();
        std::mt19937 random(seed);
        while (!stop) {
            const auto post = first_post + static_cast<std::int64_t>(random() % posts_count);
            const auto liker = first_liker + static_cast<std::int32_t>(random() % 40);
            try {
                own->exec_text("START TRANSACTION");
                own->query("SELECT id FROM posts WHERE id = ? FOR UPDATE", post);
                const bool unlike =
                    own->exec("DELETE FROM post_likes WHERE user_id = ? AND post_id = ?", liker, post).affected_rows >
                    0;
                if (!unlike)
                    own->exec(
                        "INSERT IGNORE INTO post_likes (user_id, post_id, post_at, post_user) SELECT ?, p.id, "
                        "p.created_at, p.user_id FROM posts p WHERE p.id = ?",
                        liker, post);
                own->exec("UPDATE posts SET likes = GREATEST(0, COALESCE(likes, 0) + ?) WHERE id = ?", unlike ? -1 : 1,
                          post);
                own->exec_text("COMMIT");
                if (random() % 10 == 0)
                    own->exec("INSERT INTO posts (user_id, username, content) VALUES (?, 'x', 'pendant')",
                              first_author + static_cast<std::int32_t>(random() % 12));
            } catch (const db::DbError& e) {
                own->exec_text("ROLLBACK");
                if (!e.is_conflict()) ++faults;
            }
            ++rounds;
        }
    };
    auto one = std::async(std::launch::async, writer, 5u);
    auto two = std::async(std::launch::async, writer, 9u);
    EXPECT_TRUE(test::poll_until([&] { return rounds.load() >= 20; }, std::chrono::milliseconds(5000)));
    auto ctx = test::routine_ctx(*backend_);
    const OrderFillSizes sizes{.authors = 1, .posts = 100, .likes = 300, .popular = 60};
    int batches = 0;
    for (; batches < 500 && count("SELECT stage FROM feed_order_fill") == 0; ++batches) {
        fill_feed_order_batch(ctx, sizes);
        EXPECT_EQ(test::feed_numbering_faults(*conn), 0);
    }
    stop = true;
    one.get();
    two.get();
    EXPECT_EQ(faults.load(), 0);
    EXPECT_GE(batches, 12);
    while (fill_feed_order_batch(ctx, sizes)) {
    }
    EXPECT_EQ(test::feed_numbering_faults(*conn), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM post_likes pl JOIN posts p ON p.id = pl.post_id WHERE NOT (pl.post_user "
                    "<=> p.user_id AND pl.post_seq <=> p.feed_seq)"),
              0);
    for (const std::int64_t limit : {10, 50})
        EXPECT_EQ(ids(ok("posts_feed_for_you", with_token(viewer, {{"limit", limit}}))),
                  computed_page(*conn, viewer, true, {}, limit));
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

// The posts' numbering walks the posts by author, the search's walk by id:
// side by side, over posts whose authors interleave in the ids, neither
// deadlocks with the other (each holds only the rows it writes, the
// numbering in the ids' order), and the numbers come whole. A deadlock of
// the test's database shows as the server's latest one naming its tables.
TEST_F(CircleShapesTest, TheNumberingAndTheSearchWalkSideBySide) {
    accounts("nw", 300);
    posts("u.username REGEXP '^nw[0-9]+$'", 20, "NOW() - INTERVAL (s.seq * 1000 + u.id % 997) SECOND");
    auto ctx = test::routine_ctx(*backend_);
    ensure_feed_heads(ctx);
    // Both walks once first: the steps each runs once a process (the
    // search's triggers) are behind them.
    ensure_search_index(ctx);
    for (int pass = 0; pass < 100 && count("SELECT COUNT(*) FROM search_post_layout WHERE done = 0") != 0; ++pass)
        fill_search_index(ctx);
    for (int pass = 0; pass < 100 && count("SELECT " + std::string(kFeedOrderFillWork)) != 0; ++pass)
        fill_feed_order(ctx);
    const auto database = text("SELECT DATABASE()");
    const auto latest_deadlock = [&] {
        const auto status = conn->query_text("SHOW ENGINE INNODB STATUS").at(0).str(2);
        const auto from = status.find("LATEST DETECTED DEADLOCK");
        if (from == std::string::npos) return std::string();
        return status.substr(from, status.find("TRANSACTIONS\n", from) - from);
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        as_before_the_numbers();
        restart_search_index_fill(ctx);
        const auto before = latest_deadlock();
        const auto work_left = [](Ctx& own, std::string_view work) {
            return own.db().query_one("SELECT " + std::string(work))->i64(0) != 0;
        };
        auto numbering = std::async(std::launch::async, [&] {
            auto own = test::routine_ctx(*backend_);
            for (int pass = 0; pass < 200 && work_left(own, kFeedOrderFillWork); ++pass) fill_feed_order(own);
        });
        auto walk = std::async(std::launch::async, [&] {
            auto own = test::routine_ctx(*backend_);
            for (int pass = 0; pass < 200 && work_left(own, "EXISTS (SELECT 1 FROM search_post_layout WHERE done = 0)");
                 ++pass)
                fill_search_index(own);
        });
        numbering.get();
        walk.get();
        const auto after = latest_deadlock();
        EXPECT_FALSE(after != before && after.find(database) != std::string::npos) << after;
        EXPECT_EQ(count("SELECT COUNT(*) FROM search_post_layout WHERE done = 0"), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM feed_order_fill WHERE stage < 2"), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM posts p WHERE NOT p.feed_seq <=> (SELECT COUNT(*) FROM posts q WHERE "
                        "q.user_id = p.user_id AND (q.created_at < p.created_at OR (q.created_at = p.created_at AND "
                        "q.id <= p.id)))"),
                  0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM feed_author_heads h WHERE h.seq_state <> 1 OR h.seq_top <> (SELECT "
                        "COUNT(*) FROM posts p WHERE p.user_id = h.user_id)"),
                  0);
    }
}

// The same, held at the worst moment: a walk by id holds a post of the
// slice's second author while the numbering writes the slice, then asks for
// a later post of its first author. The numbering holds no post above the
// one it waits for, so the walk gets it at once (an update joined to its
// read held the first author's posts and the two deadlocked).
TEST_F(CircleShapesTest, TheNumberingHoldsNoPostAboveTheOneItWaitsFor) {
    accounts("nh", 50);
    // Oldest first, a post of every author a statement: each author's posts
    // spread over the ids.
    for (int at = 0; at < 8; ++at)
        exec(
            fmt::format("INSERT INTO posts (user_id, username, content, created_at) SELECT id, username, 'p', NOW() - "
                        "INTERVAL {} HOUR FROM users WHERE username REGEXP '^nh[0-9]+$' ORDER BY id",
                        8 - at));
    auto ctx = test::routine_ctx(*backend_);
    ensure_feed_heads(ctx);
    for (int pass = 0; pass < 100 && count("SELECT " + std::string(kFeedOrderFillWork)) != 0; ++pass)
        fill_feed_order(ctx);
    as_before_the_numbers();
    const auto first = count(fmt::format("SELECT MIN(id) FROM {} f", of("nh")));
    const auto held = count(fmt::format("SELECT MIN(id) FROM posts WHERE user_id = {}", first + 1));
    const auto later = count(fmt::format("SELECT MAX(id) FROM posts WHERE user_id = {}", first));
    ASSERT_GT(later, held);
    auto walk = database().connect();
    walk->exec_text("SET SESSION innodb_lock_wait_timeout = 20");
    walk->exec_text("SET TRANSACTION ISOLATION LEVEL READ COMMITTED");
    walk->exec_text("START TRANSACTION");
    walk->exec("SELECT id FROM posts WHERE id = ? FOR UPDATE", held);
    auto numbering = std::async(std::launch::async, [&] {
        auto own = test::routine_ctx(*backend_);
        fill_feed_order(own);
    });
    ASSERT_TRUE(test::wait_for_lock_waits(*conn, "UPDATE posts", 1));
    EXPECT_NO_THROW(walk->exec("SELECT id FROM posts WHERE id = ? FOR UPDATE", later));
    walk->exec_text("COMMIT");
    numbering.get();
    EXPECT_EQ(count("SELECT COUNT(*) FROM feed_order_fill WHERE stage < 2"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM posts p WHERE NOT p.feed_seq <=> (SELECT COUNT(*) FROM posts q WHERE "
                    "q.user_id = p.user_id AND (q.created_at < p.created_at OR (q.created_at = p.created_at AND "
                    "q.id <= p.id)))"),
              0);
}
}  // namespace
}  // namespace qzn
