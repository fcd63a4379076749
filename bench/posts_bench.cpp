// Posts and feeds at size: 100k users with 50 friends, 30 follows and one
// ten-member group each, 1M posts over 1k cities and 250k more in one big
// city, 2M likes, 500k reactions, 1M comments; a reader who follows 200
// authors of 60 posts each, and one who follows 200 who never posted; circles
// of other shapes: a member of a group of 20,000, one of a group of all
// 100,000, a reader who liked his circle's newest 400 posts, and one whose
// circle's newest 20,000 posts are group channel messages. The feed pages
// (the location and for-you feeds are polled every 6 s, the comments every
// 4 s) run through
// the dispatcher and are compared with a raw SELECT of the same page: p50,
// p95 and their ratio; a newcomer without friends, follows or groups reads
// his two feeds too, and a department without posts is read through 50,001
// city names. One call of each is traced through the server's general
// log: the statements it ran, and the plan of each, which must read no table
// whole; and the rows it read of each table, which must stay within the
// case's bound, whatever the size of the city behind the page. Needs
// QZN_DB_URL (an empty or already seeded database of its own, on an account
// that may switch the general log and the table statistics).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <tuple>

#include "bench_support.hpp"
#include "core/session.hpp"
#include "feed_heads/module.hpp"
#include "social/post_records.hpp"
#include "support/feed_pages.hpp"

namespace posts_bench {

using qzn::json;
using qzn::bench::bench_url;
using qzn::bench::dispatch;

// QZN_POSTS_BENCH_SCALE=N divides the platform's sizes below by N (the
// circle shapes keep theirs, and every bound stays): a first run of the
// shapes in minutes, on a database of its own.
int scaled(int full) {
    static const int by = [] {
        const char* text = std::getenv("QZN_POSTS_BENCH_SCALE");
        const int n = text ? std::atoi(text) : 1;
        return n > 1 ? n : 1;
    }();
    return std::max(1, full / by);
}

const int kUsers = scaled(100'000);
constexpr int kFriendPairsEach = 25;  // 50 friends each
constexpr int kFollowsEach = 30;
constexpr int kGroupSize = 10;
const int kPosts = scaled(1'000'000);
constexpr int kCities = 1'000;
const int kLikes = scaled(2'000'000);
const int kReactions = scaled(500'000);
const int kComments = scaled(1'000'000);
constexpr int kHotComments = 300;
const int kBigCityPosts = scaled(250'000);  // Lyon's, four seconds apart, by anybody
constexpr int kCircleAuthors = 200;         // followed by the circle reader, and as many silent ones by the quiet one
constexpr int kCirclePostsEach = 60;

struct World {
    std::unique_ptr<qzn::Backend> backend;
    std::int32_t viewer = 0;  // an ordinary user in the middle of the graph
    std::int32_t friend_id = 0;
    std::int64_t hot_post = 0;  // a friend's post with a long thread
    std::string token;
    std::int32_t newcomer = 0;  // no friend, follow or group yet, one post
    std::string newcomer_token;
    std::int32_t circler = 0;  // follows 200 authors of 60 posts each
    std::string circler_token;
    std::int32_t quiet = 0;  // follows 200 authors who never posted
    std::string quiet_token;
    // Circles of other shapes: a member of a group of 20,000 and one of a
    // group of everybody but the ordinary viewer (100,000); a reader of the 200 circle authors who
    // liked their newest 400 posts; and a reader of 100 authors whose newest
    // 200 posts each are group channel messages.
    std::int32_t grouped = 0;
    std::string grouped_token;
    std::int32_t crowded = 0;
    std::string crowded_token;
    std::int32_t liker = 0;
    std::string liker_token;
    std::int32_t channeler = 0;
    std::string channeler_token;
    std::int32_t oncer = 0;  // of the group of 20,000 one-post authors
};

// The circle reader and the 200 authors he follows, whose posts interleave
// in time (a minute or so apart, the newest a few minutes old), and the
// quiet reader with his 200 silent ones.
void seed_circles(qzn::db::Connection& conn) {
    std::cerr << "[bench] seeding the circles (once)…\n";
    const auto run = [&](const std::string& statement) { conn.exec_text(statement); };
    run("INSERT INTO users (username, email, password) VALUES ('circler', 'circler@bench.test', 'x'), ('quiet', "
        "'quiet@bench.test', 'x')");
    for (const char* kind : {"ca", "qa"})
        run(
            fmt::format("INSERT INTO users (username, email, password) SELECT CONCAT('{0}', seq), CONCAT('{0}', seq, "
                        "'@bench.test'), 'x' FROM seq_0_to_{1}",
                        kind, kCircleAuthors - 1));
    run("INSERT INTO user_follows (follower_id, followee_id) SELECT r.id, a.id FROM users r JOIN users a ON "
        "(r.username = 'circler' AND a.username LIKE 'ca%') OR (r.username = 'quiet' AND a.username LIKE 'qa%')");
    run(fmt::format(
        "INSERT INTO posts (user_id, username, content, city, country, visibility, created_at) SELECT a.id, "
        "a.username, CONCAT('cercle ', a.username, ' ', s.seq), 'Cercleville', 'France', 'public', NOW() - INTERVAL "
        "5 MINUTE - INTERVAL (s.seq * {0} + CAST(SUBSTRING(a.username, 3) AS UNSIGNED) * 7 % {0}) * 61 SECOND FROM "
        "users a JOIN seq_0_to_{1} s WHERE a.username LIKE 'ca%'",
        kCircleAuthors, kCirclePostsEach - 1));
    run("ANALYZE TABLE posts, user_follows");
}

const int kGroupOf = scaled(20'000);
constexpr int kChannelAuthors = 100;
constexpr int kChannelPostsEach = 200;  // the newest, in a group channel
constexpr int kOpenPostsEach = 20;      // older, outside channels
constexpr int kLikedNewest = 400;

void seed_shapes(qzn::db::Connection& conn, std::int32_t first) {
    std::cerr << "[bench] seeding the circle shapes (once)…\n";
    const auto run = [&](const std::string& statement) { conn.exec_text(statement); };
    run("INSERT INTO users (username, email, password) VALUES ('grouped', 'grouped@bench.test', 'x'), ('crowded', "
        "'crowded@bench.test', 'x'), ('liker', 'liker@bench.test', 'x'), ('channeler', 'channeler@bench.test', 'x')");
    run(fmt::format(
        "INSERT INTO group_members (group_id, user_id) SELECT 'B20K', id FROM users WHERE id BETWEEN {0} AND {0} + "
        "{1} - 1 OR username = 'grouped'",
        first, kGroupOf));
    run(fmt::format(
        "INSERT INTO group_members (group_id, user_id) SELECT 'BALL', id FROM users WHERE (id BETWEEN {0} AND {0} + "
        "{1} - 1 AND id <> {2}) OR username = 'crowded'",
        first, kUsers, first + kUsers / 2));
    run("INSERT INTO user_follows (follower_id, followee_id) SELECT r.id, a.id FROM users r JOIN users a ON "
        "r.username = 'liker' AND a.username LIKE 'ca%'");
    run(fmt::format(
        "INSERT INTO post_likes (user_id, post_id) SELECT r.id, n.id FROM users r JOIN (SELECT p.id FROM posts p "
        "JOIN users a ON a.id = p.user_id WHERE a.username LIKE 'ca%' ORDER BY p.created_at DESC, p.id DESC LIMIT "
        "{}) n WHERE r.username = 'liker'",
        kLikedNewest));
    run(fmt::format(
        "INSERT INTO users (username, email, password) SELECT CONCAT('ch', seq), CONCAT('ch', seq, '@bench.test'), "
        "'x' FROM seq_0_to_{}",
        kChannelAuthors - 1));
    run("INSERT INTO user_follows (follower_id, followee_id) SELECT r.id, a.id FROM users r JOIN users a ON "
        "r.username = 'channeler' AND a.username LIKE 'ch%' AND a.username <> 'channeler'");
    for (const auto& [count, channel, newest] :
         {std::tuple{kOpenPostsEach, "NULL", "1 DAY"}, std::tuple{kChannelPostsEach, "77", "1 MINUTE"}})
        run(fmt::format(
            "INSERT INTO posts (user_id, username, content, city, country, visibility, channel_id, created_at) SELECT "
            "a.id, a.username, CONCAT('salon ', a.username, ' ', s.seq), 'Salonville', 'France', 'public', {2}, "
            "NOW() - INTERVAL {3} - INTERVAL (s.seq * {0} + CAST(SUBSTRING(a.username, 3) AS UNSIGNED)) * 7 SECOND "
            "FROM users a JOIN seq_0_to_{1} s WHERE a.username LIKE 'ch%' AND a.username <> 'channeler'",
            kChannelAuthors, count - 1, channel, newest));
    run("ANALYZE TABLE posts, post_likes, user_follows, group_members");
}

const int kSmallGroups = scaled(100'000);
const int kOnceAuthors = scaled(20'000);

// A platform of many small groups (100,000 of two members, every user in
// one of them), and a group of 20,000 accounts that each posted once with
// its reader: the server then takes a group's heads for many, which planned
// a check of each head's author as a copy of every account.
void seed_platform_groups(qzn::db::Connection& conn, std::int32_t first) {
    std::cerr << "[bench] seeding the platform's small groups and a group of one-post authors (once)…\n";
    const auto run = [&](const std::string& statement) { conn.exec_text(statement); };
    run(fmt::format(
        "INSERT IGNORE INTO group_members (group_id, user_id) SELECT CONCAT('S', s.seq), {0} + (s.seq * 2 + k.seq) % "
        "{1} FROM seq_0_to_{2} s JOIN seq_0_to_1 k",
        first, kUsers, kSmallGroups - 1));
    run("INSERT INTO users (username, email, password) VALUES ('oncer', 'oncer@bench.test', 'x')");
    run(fmt::format(
        "INSERT INTO users (username, email, password) SELECT CONCAT('one', seq), CONCAT('one', seq, '@bench.test'), "
        "'x' FROM seq_0_to_{}",
        kOnceAuthors - 1));
    run("INSERT INTO posts (user_id, username, content, visibility, created_at) SELECT u.id, u.username, 'une fois', "
        "'public', NOW() - INTERVAL 1 HOUR - INTERVAL u.id % 86400 SECOND FROM users u WHERE u.username REGEXP "
        "'^one[0-9]+$'");
    run("INSERT INTO group_members (group_id, user_id) SELECT 'ONCE', id FROM users WHERE username REGEXP "
        "'^one[0-9]+$' OR username = 'oncer'");
    run("ANALYZE TABLE posts, group_members, users");
    // Written straight into the tables: the heads are filled again, as an
    // existing database is.
    run("DELETE FROM feed_heads_fill");
}

void seed(qzn::db::Connection& conn, std::int32_t first) {
    std::cerr << "[bench] seeding (once)…\n";
    const auto run = [&](const std::string& statement) { conn.exec_text(statement); };
    run(fmt::format(
        "INSERT INTO users (username, email, password, last_login_at) SELECT CONCAT('u', seq), CONCAT('u', seq, "
        "'@bench.test'), 'x', NOW() - INTERVAL (seq * 7919 % 3600) SECOND FROM seq_0_to_{}",
        kUsers - 1));
    run("INSERT INTO user_profiles (user_id, bio, avatar, last_status) SELECT id, 'bio', CONCAT('https://a.test/', "
        "id), 'online' FROM users");
    // A second, older profile row for one user in ten: the readers must pick the newest.
    run("INSERT INTO user_profiles (user_id, bio, last_status, updated_at) SELECT id, 'old', 'busy', NOW() - "
        "INTERVAL 1 DAY FROM users WHERE id % 10 = 0");
    run("INSERT INTO user_privacy (user_id, profile_visibility) SELECT id, IF(id % 50 = 0, 'private', 'friends') "
        "FROM users WHERE id % 10 = 3 OR id % 50 = 0");
    // Each user befriends the next 25 (in id order, wrapping): 50 friends each.
    run(fmt::format(
        "INSERT IGNORE INTO friendships (user_a, user_b, status, initiator) SELECT LEAST(u.id, v.id), GREATEST(u.id, "
        "v.id), 'accepted', u.id FROM users u JOIN seq_1_to_{} s JOIN users v ON v.id = {} + (u.id - {} + s.seq) % {}",
        kFriendPairsEach, first, first, kUsers));
    run(fmt::format(
        "INSERT IGNORE INTO user_follows (follower_id, followee_id) SELECT u.id, {} + (u.id - {} + s.seq * 97) % {} "
        "FROM users u JOIN seq_1_to_{} s",
        first, first, kUsers, kFollowsEach));
    run(fmt::format("INSERT INTO group_members (group_id, user_id) SELECT CONCAT('G', (id - {}) DIV {}), id FROM users",
                    first, kGroupSize));
    // Ten posts per user, each user in one city; three seconds apart, the
    // last written newest. A user's first post is for friends, his second for
    // followers; a few are seeded demo posts.
    run(fmt::format(
        "INSERT INTO posts (user_id, username, content, city, department, country, visibility, qu3nzo_seed_key, "
        "created_at) SELECT {0} + seq % {1}, CONCAT('u', seq % {1}), CONCAT('post ', seq), CONCAT('Ville', seq % "
        "{2}), CONCAT('Dept', seq % {2} % 100), IF(seq % {2} < {2} * 9 DIV 10, 'France', 'Belgique'), CASE seq DIV "
        "{1} WHEN 0 THEN 'friends' WHEN 1 THEN 'followers' ELSE 'public' END, IF(seq % 997 = 0, CONCAT('seed', seq), "
        "NULL), NOW() - INTERVAL ({3} - seq) * 3 SECOND FROM seq_0_to_{4}",
        first, kUsers, kCities, kPosts, kPosts - 1));
    const auto first_post = conn.query_one("SELECT MIN(id) FROM posts")->i64(0);
    // One user in ten reposts an older post in his sixth; one in fifty asks
    // a poll in his fourth.
    run(fmt::format(
        "UPDATE posts SET original_post_id = id - 5000 WHERE id - {0} BETWEEN 5 * {1} AND 6 * {1} - 1 AND id % 10 = 0",
        first_post, kUsers));
    run(fmt::format(
        "UPDATE posts SET media_type = 'poll' WHERE id - {0} BETWEEN 3 * {1} AND 4 * {1} - 1 AND id % 50 = 7",
        first_post, kUsers));
    run("INSERT INTO posts_polls (post_id, question, options, expires_at) SELECT id, 'Q ?', '[\"a\",\"b\",\"c\"]', "
        "NOW() + INTERVAL 1 DAY FROM posts WHERE media_type = 'poll'");
    run(fmt::format(
        "INSERT IGNORE INTO posts_poll_votes (post_id, user_id, option_index) SELECT p.id, {0} + (p.id * 31 + s.seq "
        "* 977) % {1}, s.seq % 3 FROM posts p JOIN seq_1_to_50 s WHERE p.media_type = 'poll'",
        first, kUsers));
    run(
        fmt::format("INSERT IGNORE INTO post_likes (user_id, post_id) SELECT {} + seq % {}, {} + seq * 7919 % {} FROM "
                    "seq_1_to_{}",
                    first, kUsers, first_post, kPosts, kLikes));
    run(fmt::format(
        "INSERT IGNORE INTO post_reactions (post_id, user_id, kind) SELECT {} + seq * 104729 % {}, {} + seq % {}, "
        "ELT(1 + seq % 4, 'like', 'love', 'laugh', 'wow') FROM seq_1_to_{}",
        first_post, kPosts, first, kUsers, kReactions));
    run(fmt::format(
        "INSERT INTO post_comments (post_id, user_id, username, content, created_at) SELECT {} + seq * 7 % {}, {} + "
        "seq % {}, CONCAT('u', seq % {}), 'commentaire', NOW() - INTERVAL seq SECOND FROM seq_1_to_{}",
        first_post, kPosts, first, kUsers, kUsers, kComments));
    run("ANALYZE TABLE posts, post_likes, post_comments, friendships, user_follows, group_members, user_profiles");
}

World& world() {
    static World w = [] {
        // Seeding a million rows at a time takes longer than a command's
        // statement may.
        qzn::db::LongStatements long_statements;
        World out;
        out.backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 4);
        // The whole bring-up, also on a database that has only its base
        // tables (the feeds read the late columns), before the pool serves a
        // connection: it refuses one to a database without them.
        qzn::bench::prepare_database(out.backend->runtime);
        auto conn = out.backend->runtime.pool.get()->acquire();
        qzn::Ctx ctx(out.backend->runtime, "bench");
        qzn::ensure_post_tables(ctx);
        if (conn->query_one("SELECT COUNT(*) FROM users")->i64(0) < kUsers) {
            seed(*conn,
                 1 + static_cast<std::int32_t>(conn->query_one("SELECT COALESCE(MAX(id), 0) FROM users")->i64(0)));
        }
        const auto first = static_cast<std::int32_t>(conn->query_one("SELECT MIN(id) FROM users")->i64(0));
        out.viewer = first + kUsers / 2;
        out.friend_id = out.viewer + 1;
        out.hot_post = conn->query_one(
                               "SELECT MAX(id) FROM posts WHERE user_id = ? AND visibility = 'public' AND "
                               "original_post_id IS NULL",
                               out.friend_id)
                           ->i64(0);
        if (conn->query_one("SELECT COUNT(*) FROM post_comments WHERE post_id = ?", out.hot_post)->i64(0) <
            kHotComments) {
            conn->exec_text(fmt::format(
                "INSERT INTO post_comments (post_id, user_id, username, content, created_at) SELECT {}, {} + seq, "
                "CONCAT('u', seq), 'fil', NOW() - INTERVAL seq MINUTE FROM seq_1_to_{}",
                out.hot_post, first, kHotComments));
            // The viewer liked half of his friends' posts: the for-you feed leaves them out.
            conn->exec_text(fmt::format(
                "INSERT IGNORE INTO post_likes (user_id, post_id) SELECT {0}, id FROM posts WHERE user_id BETWEEN {1} "
                "AND {2} AND id % 2 = 0",
                out.viewer, out.viewer + 1, out.viewer + kFriendPairsEach));
        }
        if (conn->query_one("SELECT COUNT(*) FROM users WHERE username = 'newcomer'")->i64(0) == 0) {
            conn->exec_text(
                "INSERT INTO users (username, email, password) VALUES ('newcomer', 'newcomer@bench.test', 'x')");
            conn->exec_text(
                "INSERT INTO posts (user_id, username, content, city, country) SELECT id, username, 'bonjour', "
                "'Ville0', 'France' FROM users WHERE username = 'newcomer'");
        }
        if (conn->query_one("SELECT COUNT(*) FROM posts WHERE city = 'Lyon'")->i64(0) == 0) {
            conn->exec_text(fmt::format(
                "INSERT INTO posts (user_id, username, content, city, department, country, visibility, created_at) "
                "SELECT {0} + seq * 7 % {1}, CONCAT('u', seq * 7 % {1}), CONCAT('lyon ', seq), 'Lyon', 'Rhône', "
                "'France', 'public', NOW() - INTERVAL seq * 4 SECOND FROM seq_0_to_{2}",
                first, kUsers, kBigCityPosts - 1));
            conn->exec_text("ANALYZE TABLE posts");
        }
        out.newcomer =
            static_cast<std::int32_t>(conn->query_one("SELECT id FROM users WHERE username = 'newcomer'")->i64(0));
        if (conn->query_one("SELECT COUNT(*) FROM users WHERE username = 'circler'")->i64(0) == 0) seed_circles(*conn);
        out.circler =
            static_cast<std::int32_t>(conn->query_one("SELECT id FROM users WHERE username = 'circler'")->i64(0));
        out.quiet = static_cast<std::int32_t>(conn->query_one("SELECT id FROM users WHERE username = 'quiet'")->i64(0));
        if (conn->query_one("SELECT COUNT(*) FROM users WHERE username = 'grouped'")->i64(0) == 0)
            seed_shapes(*conn, first);
        const auto user_id = [&](const char* name) {
            return static_cast<std::int32_t>(conn->query_one("SELECT id FROM users WHERE username = ?", name)->i64(0));
        };
        if (conn->query_one("SELECT COUNT(*) FROM users WHERE username = 'oncer'")->i64(0) == 0)
            seed_platform_groups(*conn, first);
        out.oncer = user_id("oncer");
        out.grouped = user_id("grouped");
        out.crowded = user_id("crowded");
        out.liker = user_id("liker");
        out.channeler = user_id("channeler");
        auto& sessions = *out.backend->runtime.states.find<qzn::SessionState>();
        out.token = qzn::generate_session_token();
        out.newcomer_token = qzn::generate_session_token();
        qzn::insert_session(sessions, out.token, out.viewer, "viewer");
        qzn::insert_session(sessions, out.newcomer_token, out.newcomer, "newcomer");
        out.circler_token = qzn::generate_session_token();
        out.quiet_token = qzn::generate_session_token();
        qzn::insert_session(sessions, out.circler_token, out.circler, "circler");
        qzn::insert_session(sessions, out.quiet_token, out.quiet, "quiet");
        for (auto [id, token, name] :
             {std::tuple{out.grouped, &out.grouped_token, "grouped"},
              std::tuple{out.crowded, &out.crowded_token, "crowded"}, std::tuple{out.liker, &out.liker_token, "liker"},
              std::tuple{out.channeler, &out.channeler_token, "channeler"}}) {
            *token = qzn::generate_session_token();
            qzn::insert_session(sessions, *token, id, name);
        }
        return out;
    }();
    return w;
}

struct Case {
    const char* label;
    const char* command;
    std::function<json(const World&)> args;
    std::function<std::string(const World&)> raw;  // the same page, read directly
    std::int64_t max_rows;                         // the most rows one call may read of a table
};

constexpr const char* kPageColumns = "SELECT p.id, p.user_id, p.content, p.created_at FROM posts p WHERE ";
constexpr const char* kNewest = " ORDER BY p.created_at DESC, p.id DESC LIMIT ";

std::string place_page(const std::string& condition, int limit) {
    return kPageColumns + condition + " AND p.channel_id IS NULL" + kNewest + std::to_string(limit);
}

// The viewer's friends, followed users and group peers, as one derived table.
std::string circle_of(std::int32_t viewer) {
    return fmt::format(
        "(SELECT user_b AS id FROM friendships WHERE user_a = {0} AND status = 'accepted' UNION SELECT user_a FROM "
        "friendships WHERE user_b = {0} AND status = 'accepted' UNION SELECT followee_id FROM user_follows WHERE "
        "follower_id = {0} UNION SELECT peer.user_id FROM group_members mine JOIN group_members peer ON "
        "peer.group_id = mine.group_id WHERE mine.user_id = {0} AND peer.user_id <> {0})",
        viewer);
}

// The posts of the viewer's circle, newest first.
std::string circle_page(std::int32_t viewer) {
    return fmt::format(
        "SELECT p.id, p.user_id, p.content, p.created_at FROM {} circle JOIN posts p ON p.user_id = circle.id WHERE "
        "p.channel_id IS NULL{}50",
        circle_of(viewer), kNewest);
}

// The newest posts of the fellow members of one group, read from the newest
// posts of everybody.
std::string group_page(std::int32_t viewer, const std::string& group) {
    return fmt::format(
        "SELECT p.id, p.user_id, p.content, p.created_at FROM posts p WHERE p.channel_id IS NULL AND p.user_id <> {} "
        "AND EXISTS(SELECT 1 FROM group_members g WHERE g.group_id = '{}' AND g.user_id = p.user_id){}50",
        viewer, group, kNewest);
}

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"feed_city", "posts_feed",
         [](const World& w) {
             return json{{"token", w.token}, {"city", "Ville7"}};
         },
         [](const World&) { return place_page("p.city_key = 'ville7'", 30); }, 1000},
        {"feed_country", "posts_feed",
         [](const World& w) {
             return json{{"token", w.token}, {"country", "France"}, {"countryIso", "FR"}};
         },
         [](const World&) { return place_page("p.country_key = 'france'", 30); }, 1000},
        // A department without posts and 50,001 city names, all but one the
        // same name without posts: each different name is read once.
        {"feed_city_names", "posts_feed",
         [](const World& w) {
             json names(50'000, "x");
             names.push_back("Ville7");
             return json{{"token", w.token}, {"department", "Nulle part"}, {"cityNames", names}};
         },
         [](const World&) { return place_page("p.city_key = 'ville7'", 30); }, 1000},
        {"feed_global", "posts_feed",
         [](const World& w) {
             return json{{"token", w.token}};
         },
         [](const World&) { return place_page("1=1", 30); }, 1000},
        {"feed_following", "posts_feed_following",
         [](const World& w) {
             return json{{"token", w.token}};
         },
         [](const World& w) { return circle_page(w.viewer); }, 10000},
        {"feed_for_you", "posts_feed_for_you",
         [](const World& w) {
             return json{{"token", w.token}, {"matchedCities", {"Ville0", "Ville1"}}};
         },
         [](const World& w) {
             return fmt::format(
                 "SELECT p.id, p.user_id, p.content, p.created_at FROM (SELECT cp.id FROM {} circle JOIN posts cp ON "
                 "cp.user_id = circle.id UNION SELECT id FROM posts WHERE user_id = {} UNION SELECT id FROM posts "
                 "WHERE city_key IN ('ville0', 'ville1')) candidate JOIN posts p ON p.id = candidate.id WHERE "
                 "p.channel_id IS NULL AND NOT EXISTS (SELECT 1 FROM post_likes pl WHERE pl.post_id = p.id AND "
                 "pl.user_id = {}){}50",
                 circle_of(w.viewer), w.viewer, w.viewer, kNewest);
         },
         10000},
        // A city of 250k posts: the page reads no more of it than it shows.
        {"for_you_big_city", "posts_feed_for_you",
         [](const World& w) {
             return json{{"token", w.token}, {"matchedCities", {"Lyon"}}, {"limit", 50}};
         },
         [](const World& w) {
             return fmt::format(
                 "SELECT p.id, p.user_id, p.content, p.created_at FROM (SELECT cp.id FROM {} circle JOIN posts cp ON "
                 "cp.user_id = circle.id UNION SELECT id FROM posts WHERE user_id = {} UNION (SELECT id FROM posts "
                 "WHERE city_key = 'lyon' AND channel_id IS NULL ORDER BY created_at DESC, id DESC LIMIT 50)) "
                 "candidate JOIN posts p ON p.id = candidate.id WHERE p.channel_id IS NULL AND NOT EXISTS (SELECT 1 "
                 "FROM post_likes pl WHERE pl.post_id = p.id AND pl.user_id = {}){}50",
                 circle_of(w.viewer), w.viewer, w.viewer, kNewest);
         },
         10000},
        // A newcomer's circle is empty: his feeds must not walk every post.
        {"following_newcomer", "posts_feed_following",
         [](const World& w) {
             return json{{"token", w.newcomer_token}};
         },
         [](const World& w) { return circle_page(w.newcomer); }, 1000},
        {"for_you_newcomer", "posts_feed_for_you",
         [](const World& w) {
             return json{{"token", w.newcomer_token}};
         },
         [](const World& w) { return place_page(fmt::format("p.user_id = {}", w.newcomer), 50); }, 1000},
        // 200 followed authors of 60 posts each: a page of 50 reads about as
        // much of their 12,000 posts as it shows, with or without cities.
        {"following_circle", "posts_feed_following",
         [](const World& w) {
             return json{{"token", w.circler_token}, {"limit", 50}};
         },
         [](const World& w) { return circle_page(w.circler); }, 1500},
        {"for_you_circle", "posts_feed_for_you",
         [](const World& w) {
             return json{{"token", w.circler_token}, {"matchedCities", json::array()}, {"limit", 50}};
         },
         [](const World& w) { return circle_page(w.circler); }, 1500},
        {"for_you_circle_big_city", "posts_feed_for_you",
         [](const World& w) {
             return json{{"token", w.circler_token}, {"matchedCities", {"Lyon"}}, {"limit", 50}};
         },
         [](const World& w) { return circle_page(w.circler); }, 1500},
        // 200 followed authors who never posted.
        {"following_quiet", "posts_feed_following",
         [](const World& w) {
             return json{{"token", w.quiet_token}, {"limit", 50}};
         },
         [](const World& w) { return circle_page(w.quiet); }, 500},
        {"for_you_quiet", "posts_feed_for_you",
         [](const World& w) {
             return json{{"token", w.quiet_token}, {"matchedCities", json::array()}, {"limit", 50}};
         },
         [](const World& w) { return circle_page(w.quiet); }, 500},
        // A member of a group of 20,000, and of one of everybody: a page
        // reads as much as it shows, not the group.
        {"following_group_20k", "posts_feed_following",
         [](const World& w) {
             return json{{"token", w.grouped_token}, {"limit", 50}};
         },
         [](const World& w) { return group_page(w.grouped, "B20K"); }, 10000},
        {"for_you_group_20k", "posts_feed_for_you",
         [](const World& w) {
             return json{{"token", w.grouped_token}, {"matchedCities", json::array()}, {"limit", 50}};
         },
         [](const World& w) { return group_page(w.grouped, "B20K"); }, 10000},
        {"following_group_100k", "posts_feed_following",
         [](const World& w) {
             return json{{"token", w.crowded_token}, {"limit", 50}};
         },
         [](const World& w) { return group_page(w.crowded, "BALL"); }, 10000},
        {"for_you_group_100k", "posts_feed_for_you",
         [](const World& w) {
             return json{{"token", w.crowded_token}, {"matchedCities", json::array()}, {"limit", 50}};
         },
         [](const World& w) { return group_page(w.crowded, "BALL"); }, 10000},
        // The circle's newest 400 posts liked: the for-you page is made of
        // older ones.
        {"for_you_liked_400", "posts_feed_for_you",
         [](const World& w) {
             return json{{"token", w.liker_token}, {"matchedCities", json::array()}, {"limit", 50}};
         },
         [](const World& w) { return circle_page(w.liker); }, 10000},
        // The circle's newest 20,000 posts are channel messages.
        {"following_channels", "posts_feed_following",
         [](const World& w) {
             return json{{"token", w.channeler_token}, {"limit", 50}};
         },
         [](const World& w) { return circle_page(w.channeler); }, 10000},
        {"for_you_channels", "posts_feed_for_you",
         [](const World& w) {
             return json{{"token", w.channeler_token}, {"matchedCities", json::array()}, {"limit", 50}};
         },
         [](const World& w) { return circle_page(w.channeler); }, 10000},
        {"by_author", "posts_by_author",
         [](const World& w) {
             return json{{"token", w.token}, {"targetUserId", w.friend_id}};
         },
         [](const World& w) { return place_page(fmt::format("p.user_id = {}", w.friend_id), 20); }, 1000},
        {"comments_list", "posts_comments_list",
         [](const World& w) {
             return json{{"token", w.token}, {"postId", w.hot_post}};
         },
         [](const World& w) {
             return fmt::format(
                 "SELECT c.id, c.user_id, c.username, c.content, c.created_at FROM post_comments c WHERE c.post_id = "
                 "{} ORDER BY c.created_at, c.id LIMIT 100",
                 w.hot_post);
         },
         1000},
    };
    return all;
}

// --- The circle feeds at every shape ------------------------------------------

// The viewers of the shapes a circle takes, each in a world of his own
// within the big one (whose million posts are newer than most of theirs).
struct Shapes {
    std::int32_t silent = 0;        // a group of 2,500 who never post, three friends with 60 posts 1-2 days old
    std::int32_t follows = 0;       // 2,001 follows of silent users, the same three friends
    std::int32_t ordinary = 0;      // a group of 2,100, 100 of whom post ten times in 30 days
    std::int32_t lost = 0;          // a friend whose 11 posts sit among the platform's newest
    std::int32_t liking = 0;        // 1,999 followed authors whose newest 6,000 posts he liked
    std::int32_t hidden = 0;        // a group of 1,500 whose newer posts are for friends only
    std::int32_t many = 0;          // 5,000 follows, one in 25 of whom posts twice, and the three friends
    std::int32_t outside = 0;       // the three friends, and 20,000 likes of the platform's newest posts
    std::int32_t friendly = 0;      // the 5,000 of `many` as friends
    std::int32_t group_liking = 0;  // of the group of 20,000, who liked its newest 1,500 posts
    std::int32_t uneven = 0;        // 1,999 followed authors of 3 or 20 posts whose newest 6,000 he liked
};
constexpr int kManyFollows = 5000;
constexpr int kLikedOutside = 20'000;
constexpr int kLikedOfFriends = 5;
constexpr int kLikedOfNamed = 6000;
constexpr int kLikedOfGroup = 1500;

Shapes seed_circle_shapes(qzn::db::Connection& conn) {
    qzn::db::LongStatements long_statements;
    const auto run = [&](const std::string& statement) { conn.exec_text(statement); };
    const auto id_of = [&](const std::string& name) {
        return static_cast<std::int32_t>(conn.query_one("SELECT id FROM users WHERE username = ?", name)->i64(0));
    };
    const auto of = [](const std::string& prefix) {
        return fmt::format("(SELECT id FROM users WHERE username REGEXP '^{}[0-9]+$')", prefix);
    };
    if (conn.query_one("SELECT COUNT(*) FROM users WHERE username = 'shape_silent'")->i64(0) == 0) {
        std::cerr << "[bench] seeding the circle shapes of the walk (once)…\n";
        run("INSERT INTO users (username, email, password) SELECT CONCAT('shape_', n), CONCAT('shape_', n, "
            "'@bench.test'), 'x' FROM (SELECT 'silent' AS n UNION SELECT 'follows' UNION SELECT 'ordinary' UNION "
            "SELECT 'lost' UNION SELECT 'liking' UNION SELECT 'hidden') v");
        for (const auto& [prefix, count] : {std::pair{"shf", 3}, std::pair{"shl", 1}, std::pair{"shs", 2500},
                                            std::pair{"sho", 2100}, std::pair{"shn", 1999}, std::pair{"shh", 1500}})
            run(
                fmt::format("INSERT INTO users (username, email, password) SELECT CONCAT('{0}', seq), CONCAT('{0}', "
                            "seq, '@bench.test'), 'x' FROM seq_0_to_{1}",
                            prefix, count - 1));
        // Oldest first when asked, as clients write them: the triggers then
        // number each author's posts in their order. Written newest first,
        // an author's numbers end at his second post, and the posts of his
        // the viewer liked are read one by one instead of passed over.
        const auto posts = [&](const std::string& prefix, int each, const std::string& at,
                               const std::string& audience = "'public'", const std::string& city = "NULL",
                               bool oldest_first = false) {
            run(
                fmt::format("INSERT INTO posts (user_id, username, content, visibility, city, created_at) SELECT u.id, "
                            "u.username, CONCAT('forme ', s.seq), {}, {}, {} FROM users u JOIN seq_0_to_{} s WHERE "
                            "u.username REGEXP '^{}[0-9]+$'{}",
                            audience, city, at, each - 1, prefix, oldest_first ? " ORDER BY 6, 1" : ""));
        };
        posts("shf", 20, "NOW() - INTERVAL 1 DAY - INTERVAL (s.seq * 60 + u.id % 60) MINUTE");
        for (const char* viewer : {"shape_silent", "shape_follows"})
            run(
                fmt::format("INSERT INTO friendships (user_a, user_b, status, initiator) SELECT LEAST(v.id, f.id), "
                            "GREATEST(v.id, f.id), 'accepted', v.id FROM users v JOIN {} f WHERE v.username = '{}'",
                            of("shf"), viewer));
        run(
            fmt::format("INSERT INTO group_members (group_id, user_id) SELECT 'SHAPE_SILENT', id FROM {} f UNION "
                        "SELECT 'SHAPE_SILENT', id FROM users WHERE username = 'shape_silent'",
                        of("shs")));
        run(fmt::format(
            "INSERT INTO user_follows (follower_id, followee_id) SELECT v.id, f.id FROM users v JOIN (SELECT "
            "id FROM {} s LIMIT 2001) f WHERE v.username = 'shape_follows'",
            of("shs")));
        run(
            fmt::format("INSERT INTO group_members (group_id, user_id) SELECT 'SHAPE_ORDINARY', id FROM {} f UNION "
                        "SELECT 'SHAPE_ORDINARY', id FROM users WHERE username = 'shape_ordinary'",
                        of("sho")));
        run("INSERT INTO posts (user_id, username, content, visibility, created_at) SELECT u.id, u.username, "
            "CONCAT('forme ', s.seq), 'public', NOW() - INTERVAL (s.seq * 3) DAY - INTERVAL (u.id % 1000) MINUTE FROM "
            "users u JOIN seq_0_to_9 s WHERE u.username REGEXP '^sho[0-9]+$' AND u.id % 21 = 0");
        posts("shl", 11, "NOW() - INTERVAL (10000 + s.seq * 35) SECOND");
        run(
            fmt::format("INSERT INTO friendships (user_a, user_b, status, initiator) SELECT LEAST(v.id, f.id), "
                        "GREATEST(v.id, f.id), 'accepted', v.id FROM users v JOIN {} f WHERE v.username = 'shape_lost'",
                        of("shl")));
        run(
            fmt::format("INSERT INTO user_follows (follower_id, followee_id) SELECT v.id, f.id FROM users v JOIN {} f "
                        "WHERE v.username = 'shape_liking'",
                        of("shn")));
        posts("shn", 4, "NOW() - INTERVAL 3 HOUR - INTERVAL (s.seq * 2000 + u.id % 1999) SECOND", "'public'", "NULL",
              true);
        run(fmt::format(
            "INSERT INTO post_likes (user_id, post_id) SELECT v.id, n.id FROM users v JOIN (SELECT p.id FROM "
            "posts p WHERE p.user_id IN {} ORDER BY p.created_at DESC, p.id DESC LIMIT {}) n WHERE "
            "v.username = 'shape_liking'",
            of("shn"), kLikedOfNamed));
        run(
            fmt::format("INSERT INTO group_members (group_id, user_id) SELECT 'SHAPE_HIDDEN', id FROM {} f UNION "
                        "SELECT 'SHAPE_HIDDEN', id FROM users WHERE username = 'shape_hidden'",
                        of("shh")));
        posts("shh", 5, "NOW() - INTERVAL (s.seq * 10 + u.id % 7) MINUTE", "'friends'");
        posts("shh", 3, "NOW() - INTERVAL 2 DAY - INTERVAL (s.seq * 60 + u.id % 60) MINUTE");
        // A sparse city: one post a day for 30 days.
        run("INSERT INTO posts (user_id, username, content, visibility, city, created_at) SELECT u.id, u.username, "
            "CONCAT('rare ', s.seq), 'public', 'Rareville', NOW() - INTERVAL s.seq DAY - INTERVAL 7 HOUR FROM users u "
            "JOIN seq_0_to_29 s WHERE u.username = 'shl0'");
        run("ANALYZE TABLE posts, post_likes, user_follows, group_members, friendships");
        // Written straight into the tables: the heads are filled again, as
        // an existing database is.
        run("DELETE FROM feed_heads_fill");
    }
    if (conn.query_one("SELECT COUNT(*) FROM users WHERE username = 'shape_many'")->i64(0) == 0) {
        std::cerr << "[bench] seeding the shapes of many follows and of likes outside the circle (once)…\n";
        run("INSERT INTO users (username, email, password) VALUES ('shape_many', 'shape_many@bench.test', 'x'), "
            "('shape_outside', 'shape_outside@bench.test', 'x')");
        run(
            fmt::format("INSERT INTO users (username, email, password) SELECT CONCAT('shm', seq), CONCAT('shm', seq, "
                        "'@bench.test'), 'x' FROM seq_0_to_{}",
                        kManyFollows - 1));
        run(
            fmt::format("INSERT INTO user_follows (follower_id, followee_id) SELECT v.id, f.id FROM users v JOIN {} f "
                        "WHERE v.username = 'shape_many'",
                        of("shm")));
        run("INSERT INTO posts (user_id, username, content, visibility, created_at) SELECT u.id, u.username, "
            "CONCAT('forme ', s.seq), 'public', NOW() - INTERVAL 2 HOUR - INTERVAL (s.seq * 86400 + u.id * 37 % "
            "80000) SECOND FROM users u JOIN seq_0_to_1 s WHERE u.username REGEXP '^shm[0-9]+$' AND u.id % 25 = 0");
        for (const char* viewer : {"shape_many", "shape_outside"})
            run(
                fmt::format("INSERT INTO friendships (user_a, user_b, status, initiator) SELECT LEAST(v.id, f.id), "
                            "GREATEST(v.id, f.id), 'accepted', v.id FROM users v JOIN {} f WHERE v.username = '{}'",
                            of("shf"), viewer));
        // The platform's newest posts, none of the circle's, then the
        // friends' newest few.
        run(
            fmt::format("INSERT INTO post_likes (user_id, post_id) SELECT v.id, n.id FROM users v JOIN (SELECT p.id "
                        "FROM posts p WHERE p.channel_id IS NULL ORDER BY p.created_at DESC, p.id DESC LIMIT {}) n "
                        "WHERE v.username = 'shape_outside'",
                        kLikedOutside));
        run(
            fmt::format("INSERT INTO post_likes (user_id, post_id) SELECT v.id, n.id FROM users v JOIN (SELECT p.id "
                        "FROM posts p WHERE p.user_id IN {} ORDER BY p.created_at DESC, p.id DESC LIMIT {}) n WHERE "
                        "v.username = 'shape_outside'",
                        of("shf"), kLikedOfFriends));
        run("ANALYZE TABLE posts, post_likes, user_follows, friendships");
        run("DELETE FROM feed_heads_fill");
    }
    if (conn.query_one("SELECT COUNT(*) FROM users WHERE username = 'shape_friendly'")->i64(0) == 0) {
        std::cerr << "[bench] seeding the shape of many friends (once)…\n";
        run("INSERT INTO users (username, email, password) VALUES ('shape_friendly', 'shape_friendly@bench.test', "
            "'x')");
        run(
            fmt::format("INSERT INTO friendships (user_a, user_b, status, initiator) SELECT LEAST(v.id, f.id), "
                        "GREATEST(v.id, f.id), 'accepted', v.id FROM users v JOIN {} f WHERE v.username = "
                        "'shape_friendly'",
                        of("shm")));
        run("ANALYZE TABLE friendships");
    }
    if (conn.query_one("SELECT COUNT(*) FROM users WHERE username = 'shape_group_liking'")->i64(0) == 0) {
        std::cerr << "[bench] seeding the shape of a group whose newest posts were liked (once)…\n";
        run("INSERT INTO users (username, email, password) VALUES ('shape_group_liking', "
            "'shape_group_liking@bench.test', 'x')");
        run("INSERT INTO group_members (group_id, user_id) SELECT 'B20K', id FROM users WHERE username = "
            "'shape_group_liking'");
        run(
            fmt::format("INSERT INTO post_likes (user_id, post_id) SELECT v.id, n.id FROM users v JOIN (SELECT p.id "
                        "FROM group_members g JOIN posts p ON p.user_id = g.user_id WHERE g.group_id = 'B20K' AND "
                        "p.channel_id IS NULL ORDER BY p.created_at DESC, p.id DESC LIMIT {}) n WHERE v.username = "
                        "'shape_group_liking'",
                        kLikedOfGroup));
        run("ANALYZE TABLE post_likes, group_members");
    }
    if (conn.query_one("SELECT COUNT(*) FROM users WHERE username = 'shape_uneven'")->i64(0) == 0) {
        // One author in ten with 20 posts, the others with 3, all of which
        // the viewer liked: their runs of liked posts reach their first.
        std::cerr << "[bench] seeding the shape of a liked circle of uneven authors (once)…\n";
        run("INSERT INTO users (username, email, password) VALUES ('shape_uneven', 'shape_uneven@bench.test', 'x')");
        run("INSERT INTO users (username, email, password) SELECT CONCAT('shu', seq), CONCAT('shu', seq, "
            "'@bench.test'), 'x' FROM seq_0_to_1998");
        run(
            fmt::format("INSERT INTO user_follows (follower_id, followee_id) SELECT v.id, f.id FROM users v JOIN {} f "
                        "WHERE v.username = 'shape_uneven'",
                        of("shu")));
        run("INSERT INTO posts (user_id, username, content, visibility, created_at) SELECT u.id, u.username, "
            "CONCAT('forme ', s.seq), 'public', NOW() - INTERVAL 4 HOUR - INTERVAL (s.seq * 2000 + u.id % 1999) "
            "SECOND FROM users u JOIN seq_0_to_19 s WHERE u.username REGEXP '^shu[0-9]+$' AND s.seq < IF(u.id % 10 = "
            "0, 20, 3) ORDER BY 5, 1");
        run(fmt::format(
            "INSERT INTO post_likes (user_id, post_id) SELECT v.id, n.id FROM users v JOIN (SELECT p.id FROM "
            "posts p WHERE p.user_id IN {} ORDER BY p.created_at DESC, p.id DESC LIMIT {}) n WHERE "
            "v.username = 'shape_uneven'",
            of("shu"), kLikedOfNamed));
        run("ANALYZE TABLE posts, post_likes, user_follows");
        run("DELETE FROM feed_heads_fill");
    }
    return {id_of("shape_silent"),   id_of("shape_follows"),      id_of("shape_ordinary"), id_of("shape_lost"),
            id_of("shape_liking"),   id_of("shape_hidden"),       id_of("shape_many"),     id_of("shape_outside"),
            id_of("shape_friendly"), id_of("shape_group_liking"), id_of("shape_uneven")};
}

// The server's handler reads so far (every row an index step or a table
// read gave), all connections together: the benchmark's database is its own.
std::int64_t handler_reads(qzn::db::Connection& conn) {
    return conn
        .query_one(
            "SELECT CAST(SUM(VARIABLE_VALUE) AS SIGNED) FROM information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME "
            "LIKE 'HANDLER\\_READ\\_%'")
        ->i64(0);
}

// The statements the server has run so far for its clients, all
// connections together (this one's own reads of it included).
std::int64_t statements_run(qzn::db::Connection& conn) {
    return conn
        .query_one(
            "SELECT CAST(SUM(VARIABLE_VALUE) AS SIGNED) FROM information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME IN "
            "('COM_SELECT', 'COM_STMT_EXECUTE', 'COM_INSERT', 'COM_UPDATE', 'COM_DELETE', 'COM_REPLACE')")
        ->i64(0);
}
// The rows one more call read of each index, by the server's table
// statistics (switched on for it), printed: where a page over its bound
// read them.
void print_index_reads(qzn::db::Connection& conn, qzn::Backend& backend, const std::string& label,
                       const std::string& command, const json& args) {
    const auto so_far = [&] {
        conn.exec_text("FLUSH TABLES");
        std::map<std::string, std::int64_t> out;
        for (const auto& row : conn.query_text("SELECT CONCAT(TABLE_NAME, '.', INDEX_NAME), ROWS_READ FROM "
                                               "information_schema.INDEX_STATISTICS WHERE TABLE_SCHEMA = DATABASE()"))
            out[row.str(0)] = row.i64(1);
        return out;
    };
    conn.exec_text("SET GLOBAL userstat = 1");
    const auto before = so_far();
    dispatch(backend, command, args);
    for (const auto& [index, rows] : so_far()) {
        const auto it = before.find(index);
        const auto read = rows - (it == before.end() ? 0 : it->second);
        if (read > 0) std::cerr << "[circle]     " << label << " read " << read << " rows of " << index << "\n";
    }
}

// The statements one call may run, whatever its circle's shape.
constexpr std::int64_t kMostStatements = 300;

// Not a timing: each shape's page through both circle feeds, compared with
// the page its rows define, and the handler reads of one call, which must
// stay within 10,000 (for you, plus the liked posts it passes over), in at
// most 300 statements, on every run: as filled, after ANALYZE TABLE of the
// tables the pages read sampling 1, 2, 1 and 4 pages an index, after a full
// one, as a fresh table's statistics and with one row per key (the plans
// are named: the reads must not move). A page over its bound prints the
// rows it read of each index. The heads are filled first when they are not
// (timed, in batches). The handler reads are the server's: the database's
// server runs nothing else meanwhile.
void BM_CircleShapes(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    auto conn = w.backend->runtime.pool.get()->acquire();
    qzn::Ctx ctx(w.backend->runtime, "bench");
    auto start = qzn::bench::Clock::now();
    qzn::ensure_feed_heads(ctx);
    std::cerr << "[bench] heads ready in " << qzn::bench::micros_since(start) / 1e6 << " s\n";
    const auto shapes = seed_circle_shapes(*conn);
    start = qzn::bench::Clock::now();
    qzn::fill_feed_heads(ctx);
    std::cerr << "[bench] heads filled again in " << qzn::bench::micros_since(start) / 1e6 << " s\n";
    conn->exec_text("ANALYZE TABLE feed_group_heads, feed_author_heads");
    // The relations' flags as a database written before them holds them (all
    // read), then set again by the fill's passes, as the clients' loop runs
    // them (timed); the pages below read through what it set.
    {
        qzn::db::LongStatements long_statements;
        conn->exec_text("UPDATE user_follows SET followee_shows = 1 WHERE followee_shows = 0");
        conn->exec_text(
            "UPDATE friendships SET user_a_shows = 1, user_b_shows = 1 WHERE user_a_shows = 0 OR "
            "user_b_shows = 0");
    }
    conn->exec_text(
        "UPDATE feed_relations_fill SET stage = 0, last_follower = -2147483648, last_followee = "
        "-2147483648, last_friendship = 0");
    start = qzn::bench::Clock::now();
    int passes = 0;
    while (conn->query_one("SELECT " + std::string(qzn::kFeedRelationsFillWork))->i64(0) != 0) {
        qzn::fill_feed_relations(ctx);
        ++passes;
    }
    std::cerr
        << "[bench] relations' flags filled again in " << qzn::bench::micros_since(start) / 1e6 << " s (" << passes
        << " passes of "
        << conn->query_one("SELECT (SELECT COUNT(*) FROM user_follows) + (SELECT COUNT(*) FROM friendships)")->i64(0)
        << " relations)\n";
    // The posts' numbers, as the clients' loop fills them on a database
    // written before them, and numbers again the authors whose numbers
    // ended (timed).
    const auto number_all = [&](const char* what) {
        const auto ended = conn->query_one("SELECT COUNT(*) FROM feed_author_heads WHERE seq_state = 2")->i64(0);
        const auto started = qzn::bench::Clock::now();
        int numbering_passes = 0;
        while (conn->query_one("SELECT " + std::string(qzn::kFeedOrderFillWork))->i64(0) != 0) {
            qzn::fill_feed_order(ctx);
            ++numbering_passes;
        }
        const auto took = qzn::bench::micros_since(started) / 1e6;
        std::cerr << "[bench] " << what << " in " << took << " s (" << numbering_passes << " passes, " << ended
                  << " authors whose numbers had ended)\n";
        return took;
    };
    state.counters["numbered_s"] = number_all("posts numbered");
    struct Shape {
        const char* label;
        std::int32_t viewer;
        std::int64_t limit;
        std::string city;
        std::int64_t liked_passed;  // liked posts the for-you page may pass over
    };
    const Shape all[] = {
        {"silent_group", shapes.silent, 50, "", 0},
        {"silent_group_100", shapes.silent, 100, "", 0},
        {"silent_group_sparse_city", shapes.silent, 50, "Rareville", 0},
        {"follows_2001", shapes.follows, 50, "", 0},
        {"follows_5000", shapes.many, 50, "", 0},
        {"friends_5000", shapes.friendly, 50, "", 0},
        {"likes_outside_20000", shapes.outside, 50, "", kLikedOfFriends},
        {"ordinary_group", shapes.ordinary, 50, "", 0},
        {"lost_friend", shapes.lost, 50, "", 0},
        {"named_liked_6000", shapes.liking, 50, "", kLikedOfNamed},
        {"uneven_liked_6000", shapes.uneven, 50, "", kLikedOfNamed},
        {"hidden_group", shapes.hidden, 50, "", 0},
        {"group_20k", w.grouped, 50, "", 0},
        {"group_20k_once", w.oncer, 50, "", 0},
        {"group_20k_liked_1500", shapes.group_liking, 50, "", kLikedOfGroup},
        {"group_100k", w.crowded, 50, "", 0},
        {"liked_400", w.liker, 50, "", 400},
        {"channels", w.channeler, 50, "", 0},
    };
    auto& sessions = *w.backend->runtime.states.find<qzn::SessionState>();
    std::vector<std::string> tokens;
    for (const auto& shape : all) {
        tokens.push_back(qzn::generate_session_token());
        qzn::insert_session(sessions, tokens.back(), shape.viewer, shape.label);
    }
    // The pages the rows define, read once: the rows do not change between
    // the runs below, only the statistics the server plans with.
    std::map<std::string, std::vector<std::int64_t>> defined;
    int faults = 0;
    // One shape's page under the statistics of the moment: its reads
    // checked against its bound (when `bounded`), the most of all runs kept.
    const auto measure_one = [&](std::size_t s, bool for_you, const std::string& moment, bool bounded,
                                 std::string_view kept_as = "") {
        const auto& shape = all[s];
        json args{{"token", tokens[s]}, {"limit", shape.limit}};
        if (for_you) args["matchedCities"] = shape.city.empty() ? json::array() : json{shape.city};
        const char* command = for_you ? "posts_feed_for_you" : "posts_feed_following";
        dispatch(*w.backend, command, args);
        const auto statements_before = statements_run(*conn);
        const auto before = handler_reads(*conn);
        const auto started = qzn::bench::Clock::now();
        const auto page = dispatch(*w.backend, command, args);
        const auto took = qzn::bench::micros_since(started) / 1000;
        const auto reads = handler_reads(*conn) - before;
        // Less the three reads of the counters themselves.
        const auto statements = statements_run(*conn) - statements_before - 3;
        std::vector<std::int64_t> got;
        for (const auto& item : page) got.push_back(item["id"].get<std::int64_t>());
        const auto label = fmt::format("{}_{}{}", shape.label, for_you ? "for_you" : "following",
                                       !kept_as.empty() ? kept_as
                                       : bounded        ? ""
                                                        : "_unnumbered");
        if (!defined.contains(label))
            defined[label] = qzn::test::computed_page(
                *conn, shape.viewer, for_you,
                shape.city.empty() ? std::vector<std::string>{} : std::vector<std::string>{shape.city}, shape.limit);
        const auto& expected = defined[label];
        // For you may pass over the posts the viewer liked, each once.
        const auto bound = 10'000 + (for_you ? shape.liked_passed : 0);
        const bool over = bounded && (reads > bound || statements > kMostStatements);
        std::cerr << "[circle] (" << moment << ") " << label << ": " << got.size() << "/" << expected.size()
                  << " posts, " << reads << " handler reads (bound " << bound << "), " << statements << " statements, "
                  << took << " ms" << (got == expected ? "" : " PAGE DIFFERS") << (over ? " OVER ITS BOUND" : "")
                  << "\n";
        if (over) print_index_reads(*conn, *w.backend, label, command, args);
        auto& most_reads = state.counters[label + "_reads"];
        most_reads = std::max<double>(most_reads, static_cast<double>(reads));
        auto& most_statements = state.counters[label + "_statements"];
        most_statements = std::max<double>(most_statements, static_cast<double>(statements));
        faults += (got != expected) + over;
    };
    const auto measure = [&](const std::string& moment) {
        for (std::size_t s = 0; s < std::size(all); ++s)
            for (const bool for_you : {false, true}) measure_one(s, for_you, moment, true);
    };
    // The named circle's authors whose numbers ended (each one's oldest post
    // moved a second back in time, as a post written back in time ends
    // them): their liked posts are read one by one until the loop numbers
    // them again (timed), then passed over.
    const auto named_liked = static_cast<std::size_t>(
        std::find_if(std::begin(all), std::end(all),
                     [](const Shape& shape) { return std::string_view(shape.label) == "named_liked_6000"; }) -
        std::begin(all));
    {
        qzn::db::LongStatements long_statements;
        conn->exec_text(
            "UPDATE posts p JOIN (SELECT q.user_id, MIN(q.id) AS id FROM posts q JOIN users u ON u.id = q.user_id "
            "WHERE u.username REGEXP '^shn[0-9]+$' AND q.created_at = (SELECT MIN(r.created_at) FROM posts r WHERE "
            "r.user_id = q.user_id) GROUP BY q.user_id) o ON o.id = p.id SET p.created_at = p.created_at - INTERVAL 1 "
            "SECOND");
    }
    measure_one(named_liked, true, "numbers ended", false);
    state.counters["renumbered_s"] = number_all("named circle numbered again");
    measure_one(named_liked, true, "numbered again", true);
    // The platform as a database written before the numbers holds it (no
    // post numbered, no like with its post's author), through a first
    // start's numbering fill (timed), held once its authors' stage has
    // passed every author and before its likes' stage (whose slices reach
    // the named circle's viewer last): the likes were numbered with their
    // posts, and the page passes over the runs again.
    const auto as_before_the_numbers = [&] {
        qzn::db::LongStatements long_statements;
        conn->exec_text("UPDATE posts SET feed_seq = NULL WHERE feed_seq IS NOT NULL");
        conn->exec_text(
            "UPDATE feed_author_heads SET seq_state = 0, seq_top = 0, seq_top_at = NULL, seq_top_id = NULL");
        conn->exec_text("UPDATE post_likes SET post_user = NULL, post_seq = NULL WHERE post_user IS NOT NULL");
        conn->exec_text(
            "UPDATE feed_order_fill SET stage = 0, last_user = -2147483648, last_liker = -2147483648, last_liked = 0, "
            "last_swept = -2147483648");
    };
    as_before_the_numbers();
    measure_one(named_liked, true, "before the numbers", false);
    {
        const auto started = qzn::bench::Clock::now();
        int batches = 0;
        const auto stage = [&] { return conn->query_one("SELECT stage FROM feed_order_fill")->i64(0); };
        while (stage() == 0 && qzn::fill_feed_order_batch(ctx)) ++batches;
        state.counters["order_fill_authors_s"] = qzn::bench::micros_since(started) / 1e6;
        std::cerr << "[bench] the numbering's authors' stage in " << qzn::bench::micros_since(started) / 1e6 << " s ("
                  << batches << " batches), likes left to the likes' stage: "
                  << conn->query_one("SELECT COUNT(*) FROM post_likes WHERE post_user IS NULL")->i64(0) << "\n";
        measure_one(named_liked, true, "the numbering's authors passed", true, "_fill_authors_passed");
        while (qzn::fill_feed_order_batch(ctx)) ++batches;
        state.counters["order_fill_s"] = qzn::bench::micros_since(started) / 1e6;
        std::cerr << "[bench] the numbering's fill in " << qzn::bench::micros_since(started) / 1e6 << " s (" << batches
                  << " batches)\n";
        measure_one(named_liked, true, "the numbering filled", true);
    }
    // Half of the viewer's likes written by plain SQL once the fill has
    // ended (numbered by the triggers), beside the half the fill numbered:
    // the likes of the circle's newer 3,000 posts, then of the older 3,000,
    // then of one post in two, taken away and written again. The liked
    // posts stay the same, and so does the page.
    {
        const auto viewer = all[named_liked].viewer;
        conn->exec_text("CREATE TEMPORARY TABLE bench_liked_again (id BIGINT PRIMARY KEY)");
        // The half `range` of the circle's posts (newest first) keeps of
        // them, the likes of which are taken away, then written again.
        const auto choose = [&](const char* range, const char* kept) {
            conn->exec_text("DELETE FROM bench_liked_again");
            conn->exec_text(fmt::format(
                "INSERT INTO bench_liked_again (id) SELECT n.id FROM (SELECT p.id FROM posts p JOIN users u ON u.id "
                "= p.user_id WHERE u.username REGEXP '^shn[0-9]+$' ORDER BY p.created_at DESC, p.id DESC {}) n "
                "WHERE {}",
                range, kept));
        };
        const auto unlike = [&] {
            conn->exec_text(fmt::format(
                "DELETE pl FROM post_likes pl JOIN bench_liked_again n ON n.id = pl.post_id WHERE pl.user_id = {}",
                viewer));
        };
        const auto like_again = [&](const char* moment) {
            conn->exec_text(fmt::format(
                "INSERT INTO post_likes (user_id, post_id) SELECT {}, n.id FROM bench_liked_again n", viewer));
            std::cerr << "[bench] " << moment << ": "
                      << conn->query_one(fmt::format("SELECT COUNT(*) FROM post_likes pl JOIN bench_liked_again n ON "
                                                     "n.id = pl.post_id WHERE pl.user_id = {}",
                                                     viewer))
                             ->i64(0)
                      << " likes written again, "
                      << conn->query_one(fmt::format("SELECT COUNT(*) FROM post_likes pl JOIN posts p ON p.id = "
                                                     "pl.post_id WHERE pl.user_id = {} AND NOT (pl.post_user <=> "
                                                     "p.user_id AND pl.post_seq <=> p.feed_seq)",
                                                     viewer))
                             ->i64(0)
                      << " of his likes not numbered as their posts\n";
        };
        struct Half {
            const char* moment;
            const char* range;
            const char* kept;
        };
        const Half halves[] = {
            {"the newer half liked again after the fill", "LIMIT 3000", "TRUE"},
            {"the older half liked again after the fill", "LIMIT 3000 OFFSET 3000", "TRUE"},
            {"one in two liked again after the fill", "LIMIT 6000", "n.id % 2 = 0"},
        };
        for (const auto& [moment, range, kept] : halves) {
            choose(range, kept);
            unlike();
            like_again(moment);
            measure_one(named_liked, true, moment, true, "_half_after_fill");
        }
        // The same likes, the older half written after a fill whose walk
        // did not meet the circle's authors: their heads rows made only
        // after its authors' stage (as the heads' fill makes a missing one),
        // and the fill ended before any sweep, as a release before the sweep
        // ends it: their posts unnumbered, their likes with their authors
        // only. Then the loop's pass sweeps them to the renumbering (timed),
        // and the page reads as the walked circle's.
        choose("LIMIT 3000 OFFSET 3000", "TRUE");
        unlike();
        as_before_the_numbers();
        conn->exec_text(
            "DELETE h FROM feed_author_heads h JOIN users u ON u.id = h.user_id WHERE u.username REGEXP "
            "'^shn[0-9]+$'");
        const auto stage = [&] { return conn->query_one("SELECT stage FROM feed_order_fill")->i64(0); };
        while (stage() == 0 && qzn::fill_feed_order_batch(ctx)) {
        }
        conn->exec_text("DELETE FROM feed_heads_fill");
        qzn::fill_feed_heads(ctx);
        while (stage() < 2 && qzn::fill_feed_order_batch(ctx)) {
        }
        like_again("the older half liked after a fill whose walk missed the circle");
        std::cerr << "[bench] the circle's authors unnumbered: "
                  << conn->query_one(
                             "SELECT COUNT(*) FROM feed_author_heads h JOIN users u ON u.id = h.user_id "
                             "WHERE u.username REGEXP '^shn[0-9]+$' AND h.seq_state <> 1")
                         ->i64(0)
                  << "\n";
        measure_one(named_liked, true, "a walk that missed the circle ended unswept", false, "_unmet_unswept");
        state.counters["unmet_numbered_s"] = number_all("the unmet circle swept and numbered");
        measure_one(named_liked, true, "a walk that missed the circle swept", true, "_unmet_swept");
        conn->exec_text("DROP TEMPORARY TABLE bench_liked_again");
    }
    // The tables the pages read: the statistics the server plans them with.
    const std::vector<std::string> tables = {
        "posts",          "post_likes",       "user_follows",      "friendships",
        "group_members",  "feed_group_heads", "feed_author_heads", "feed_relations_raise",
        "users",          "user_privacy",     "user_profiles",     "post_bookmarks",
        "post_reactions", "posts_polls",      "posts_poll_votes"};
    const auto analyze = [&] {
        qzn::db::LongStatements long_statements;
        for (const auto& table : tables) conn->exec_text("ANALYZE TABLE `" + table + "`");
    };
    for (auto _ : state) {
        measure("as filled");
        // ANALYZE TABLE between runs, sampling few pages of each index (as
        // the server's own statistics of a moment may be): each run plans
        // with statistics of its own, which must not change the bound.
        const auto sampled = conn->query_one("SELECT @@GLOBAL.innodb_stats_persistent_sample_pages")->i64(0);
        for (const std::int64_t pages : {std::int64_t{1}, std::int64_t{2}, std::int64_t{1}, std::int64_t{4}}) {
            conn->exec_text(fmt::format("SET GLOBAL innodb_stats_persistent_sample_pages = {}", pages));
            analyze();
            measure(fmt::format("ANALYZE TABLE of {} pages", pages));
        }
        conn->exec_text(fmt::format("SET GLOBAL innodb_stats_persistent_sample_pages = {}", sampled));
        // Then after a full ANALYZE TABLE, as a fresh table's statistics
        // (one row, a row per key) and with one row per value of every key.
        qzn::bench::under_other_statistics(*conn, tables, [&](const std::string& moment) {
            measure(moment);
            return tables;
        });
    }
    state.counters["faults"] = faults;
    if (faults) state.SkipWithError("a circle page differs from its rows, or reads or runs more than its bound");
}
BENCHMARK(BM_CircleShapes)->Iterations(1)->Unit(benchmark::kMillisecond);

// One iteration is one call through the dispatcher and one raw read of the
// same page; the counters give both distributions and the ratio of medians.
void BM_Page(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const auto& c = cases()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(c.label);
    const auto args = c.args(w);
    const auto raw = c.raw(w);
    qzn::bench::time_against_raw(state, *w.backend, c.command, args, raw);
}
BENCHMARK(BM_Page)->DenseRange(0, 22)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Not a timing: one call of each command with the server's general log on.
// Prints the statements it ran and every plan row of them, counts the
// statements per call, and fails when a plan reads a whole table. The server
// writes the values into a logged statement only when it was prepared with
// the log on: the calls go through a back end of their own, started then.
void BM_PostsStatementsAndPlans(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    qzn::bench::trace_cases(
        state, *w.backend,
        [&](qzn::SessionState& sessions) {
            qzn::insert_session(sessions, w.token, w.viewer, "viewer");
            qzn::insert_session(sessions, w.newcomer_token, w.newcomer, "newcomer");
            qzn::insert_session(sessions, w.circler_token, w.circler, "circler");
            qzn::insert_session(sessions, w.quiet_token, w.quiet, "quiet");
            qzn::insert_session(sessions, w.grouped_token, w.grouped, "grouped");
            qzn::insert_session(sessions, w.crowded_token, w.crowded, "crowded");
            qzn::insert_session(sessions, w.liker_token, w.liker, "liker");
            qzn::insert_session(sessions, w.channeler_token, w.channeler, "channeler");
        },
        cases(), w);
}
BENCHMARK(BM_PostsStatementsAndPlans)->Iterations(1);

}  // namespace posts_bench
