// The circle feeds' kept heads over circles of every shape: the pages they
// answer, their fills and the posts' numbering and renumbering.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <random>

#include "feeds_support.hpp"
#include "feed_heads/module.hpp"
#include "search/tables.hpp"
#include "search/walks.hpp"
#include "support/feed_numbers.hpp"
#include "support/lock_waits.hpp"
#include "support/older_releases.hpp"
#include "support/slow_factor.hpp"

namespace qzn {
namespace {

using test::computed_page;
using test::FeedsTest;
using test::holds;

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
    // A viewer who follows 1,999 accounts named `prefix`0, ..., the rows read
    // by each table counted.
    std::int32_t named_circle_viewer(const std::string& prefix) {
        sql("SET GLOBAL userstat = 1");
        const auto viewer = user("viewer");
        accounts(prefix, 1999);
        exec(fmt::format("INSERT INTO user_follows (follower_id, followee_id) SELECT {}, id FROM {} f", viewer,
                         of(prefix)));
        return viewer;
    }
    // Every like holds its post's author and number, and the viewer's for-you
    // page of a circle whose newest 6,000 posts he liked reads within its
    // bound, and within a few rows of `first`, the page of the first case
    // (which sets it).
    void expect_liked_page_within_bound(const char* name, std::int32_t viewer, std::int64_t& first) {
        EXPECT_EQ(count("SELECT COUNT(*) FROM post_likes pl JOIN posts p ON p.id = pl.post_id WHERE NOT (pl.post_user "
                        "<=> p.user_id AND pl.post_seq <=> p.feed_seq)"),
                  0);
        const auto rows = for_you_rows(viewer, 50);
        if (std::getenv("QZN_TEST_PRINT_ROWS")) std::cerr << name << ": " << rows << " rows\n";
        EXPECT_LE(rows, 10'000 + kRowsPerLikedPassed * 6000);
        if (first < 0) first = rows;
        EXPECT_LE(rows, first + 50);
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
        // Its walk, its likes and its sweep of the authors ended.
        EXPECT_EQ(stage(), 3);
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

// A named circle of 1,999 authors of four posts each whose newest 6,000 posts
// the viewer liked, his likes written every way: by plain SQL before the
// numbers (numbered by their fill), by plain SQL or as the client writes them
// after the fill (numbered by the triggers), half and half, and of posts
// written after the fill newest first (which ends their authors' numbers) once
// the renumbering has passed them. Once the numbering has passed the authors
// the page reads within its bound each time, as the one numbered by the fill
// alone reads, and it is the page the rows define.
TEST_F(CircleShapesTest, AForYouPageReadsWithinItsBoundHoweverItsLikesWereWritten) {
    const auto viewer = named_circle_viewer("bw");
    auto ctx = test::routine_ctx(*backend_);
    const auto number_all = [&] {
        for (int pass = 0; pass < 100 && count("SELECT " + std::string(kFeedOrderFillWork)) != 0; ++pass)
            fill_feed_order(ctx);
        ASSERT_EQ(count("SELECT " + std::string(kFeedOrderFillWork)), 0);
    };
    // Post `s.seq` of each author, newest first, in the order asked.
    const auto write_posts = [&](int from, int each, const std::string& order) {
        exec(fmt::format(
            "INSERT INTO posts (user_id, username, content, created_at) SELECT u.id, u.username, CONCAT('p ', s.seq), "
            "NOW() - INTERVAL 3 HOUR - INTERVAL ((s.seq + {}) * 2000 + u.id % 1999) SECOND FROM users u JOIN "
            "seq_0_to_{} s WHERE u.id IN {} {}",
            from, each - 1, of("bw"), order));
    };
    const std::string newest = fmt::format(
        "SELECT p.id FROM posts p WHERE p.user_id IN {} ORDER BY p.created_at DESC, p.id DESC LIMIT 6000", of("bw"));
    constexpr const char* kPlainLikes =
        "INSERT IGNORE INTO post_likes (user_id, post_id) SELECT {}, p.id FROM posts p JOIN ({}) n ON n.id = p.id "
        "WHERE {}";
    constexpr const char* kClientLikes =
        "INSERT IGNORE INTO post_likes (user_id, post_id, post_at, post_user) SELECT {}, p.id, p.created_at, "
        "p.user_id FROM posts p JOIN ({}) n ON n.id = p.id WHERE {}";
    struct Case {
        const char* name;
        const char* before;  // the liked posts whose likes were written before the numbers
        const char* after;   // how the others' were written after the fill
        bool posts_after;    // the two newest posts of each author written after the fill, newest first
    };
    const Case cases[] = {
        {"every like before the numbers", "TRUE", kPlainLikes, false},
        {"the older half before, the newer by plain SQL after",
         "p.created_at < NOW() - INTERVAL 3 HOUR - INTERVAL 3000 SECOND", kPlainLikes, false},
        {"the newer half before, the older by plain SQL after",
         "p.created_at >= NOW() - INTERVAL 3 HOUR - INTERVAL 3000 SECOND", kPlainLikes, false},
        {"one in two before, the others by plain SQL after", "p.id % 2 = 0", kPlainLikes, false},
        {"one in two before, the others as the client writes them", "p.id % 2 = 1", kClientLikes, false},
        {"the newest posts written after the fill, newest first, and liked by plain SQL", "p.content = 'p 0'",
         kPlainLikes, true},
    };
    std::int64_t numbered_by_the_fill = -1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sql(fmt::format("DELETE FROM posts WHERE user_id IN {}", of("bw")));
        sql("DELETE FROM post_likes");
        write_posts(c.posts_after ? 2 : 0, c.posts_after ? 2 : 4, "ORDER BY 4, 1");
        exec(fmt::format(kPlainLikes, viewer, newest, c.before));
        as_before_the_numbers();
        number_all();
        if (c.posts_after) write_posts(0, 2, "");
        exec(fmt::format(fmt::runtime(c.after), viewer, newest, "TRUE"));
        ASSERT_EQ(count("SELECT COUNT(*) FROM post_likes"), 6000);
        number_all();
        EXPECT_EQ(count("SELECT COUNT(*) FROM feed_author_heads WHERE seq_state <> 1"), 0);
        expect_liked_page_within_bound(c.name, viewer, numbered_by_the_fill);
    }
}

// The same circle whose authors' heads rows the numbering's walk did not
// meet: their posts written before the numbers showed to nobody (emptied
// texts) and had no row when the fill passed them, their texts written back
// after its end by plain SQL (their heads then made by the triggers); or
// their rows made again by the heads' fill after the numbering of a release
// before the sweep ended, as such a database holds them. The clients' loop
// numbers them within seconds, and the page then reads within the bound of
// the circle the walk numbered.
TEST_F(CircleShapesTest, AnAuthorTheNumberingsWalkDidNotMeetIsNumberedSoonAfter) {
    const auto viewer = named_circle_viewer("nm");
    auto ctx = test::routine_ctx(*backend_);
    const auto unnumbered = [&] {
        return count(
            fmt::format("SELECT COUNT(*) FROM feed_author_heads WHERE user_id IN {} AND seq_state <> 1", of("nm")));
    };
    const auto numbered_by_the_loop = [&] {
        return test::poll_until([&] { return count("SELECT " + std::string(kFeedOrderFillWork)) == 0; },
                                std::chrono::seconds(30), std::chrono::milliseconds(100));
    };
    enum class Reach { Walked, ShownAfterTheEnd, RowMadeAfterTheEnd };
    const struct {
        const char* name;
        Reach reach;
    } cases[] = {
        {"every heads row met by the walk", Reach::Walked},
        {"the posts shown only after the numbering's end", Reach::ShownAfterTheEnd},
        {"the heads rows made again after the numbering of a release before the sweep", Reach::RowMadeAfterTheEnd},
    };
    std::int64_t walked = -1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sql(fmt::format("DELETE FROM posts WHERE user_id IN {}", of("nm")));
        sql("DELETE FROM post_likes");
        const bool shown_later = c.reach == Reach::ShownAfterTheEnd;
        exec(fmt::format(
            "INSERT INTO posts (user_id, username, content, created_at) SELECT u.id, u.username, {}, NOW() - INTERVAL "
            "3 HOUR - INTERVAL (s.seq * 2000 + u.id % 1999) SECOND FROM users u JOIN seq_0_to_3 s WHERE u.id IN {} "
            "ORDER BY 4, 1",
            shown_later ? "''" : "CONCAT('p ', s.seq)", of("nm")));
        as_before_the_numbers();
        if (c.reach != Reach::Walked) sql(fmt::format("DELETE FROM feed_author_heads WHERE user_id IN {}", of("nm")));
        if (c.reach == Reach::RowMadeAfterTheEnd) {
            // The numbering as the release before the sweep ends it, then the
            // heads made again by their fill.
            for (int batch = 0; batch < 100 && count("SELECT stage FROM feed_order_fill") < 2; ++batch)
                fill_feed_order_batch(ctx);
            ASSERT_EQ(count("SELECT stage FROM feed_order_fill"), 2);
            sql("DELETE FROM feed_heads_fill");
            fill_feed_heads(ctx);
        } else {
            test::RunningLoops loops(*backend_, {"fill_feed_order"});
            ASSERT_TRUE(numbered_by_the_loop());
        }
        if (shown_later) sql(fmt::format("UPDATE posts SET content = CONCAT('p ', id) WHERE user_id IN {}", of("nm")));
        exec(
            fmt::format("INSERT INTO post_likes (user_id, post_id) SELECT {}, p.id FROM posts p WHERE p.user_id IN {} "
                        "ORDER BY p.created_at DESC, p.id DESC LIMIT 6000",
                        viewer, of("nm")));
        {
            test::RunningLoops loops(*backend_, {"fill_feed_order"});
            EXPECT_TRUE(numbered_by_the_loop());
        }
        EXPECT_EQ(unnumbered(), 0);
        EXPECT_EQ(count(fmt::format("SELECT COUNT(*) FROM feed_author_heads WHERE user_id IN {}", of("nm"))), 1999);
        expect_liked_page_within_bound(c.name, viewer, walked);
    }
}

// A circle of authors all of whose posts the viewer liked, beside a few
// whose oldest post he did not like, one whose numbers ended (a post written
// back in time) and one of older posts he liked none of. A run of liked
// posts that reaches an author's post numbered 1 leaves nothing of his to
// read: the page reads the posts of the authors it shows, and is the page
// the rows define.
TEST_F(CircleShapesTest, ALikedRunDownToAnAuthorsFirstPostEndsHisPosts) {
    sql("SET GLOBAL userstat = 1");
    const auto viewer = user("viewer");
    const std::string last_hour = "NOW() - INTERVAL 1 HOUR + INTERVAL (s.seq * 600 + u.id % 500) SECOND";
    followed_authors(viewer, "al", 200, 3, last_hour);
    followed_authors(viewer, "ao", 20, 3, last_hour);
    followed_authors(viewer, "ae", 1, 3, last_hour);
    followed_authors(viewer, "sh", 1, 60, "NOW() - INTERVAL 1 DAY + INTERVAL s.seq MINUTE");
    exec(
        fmt::format("INSERT INTO posts (user_id, username, content, created_at) SELECT id, username, 'plus tôt', "
                    "NOW() - INTERVAL 2 HOUR FROM users WHERE id IN {}",
                    of("ae")));
    exec(fmt::format(
        "INSERT INTO post_likes (user_id, post_id) SELECT {}, p.id FROM posts p WHERE p.user_id IN {} OR p.user_id "
        "IN {} OR (p.user_id IN {} AND p.content <> 'p 0')",
        viewer, of("al"), of("ae"), of("ao")));
    ASSERT_EQ(count(fmt::format("SELECT COUNT(*) FROM feed_author_heads WHERE seq_state = 1 AND (user_id IN {} OR "
                                "user_id IN {} OR user_id IN {})",
                                of("al"), of("ao"), of("sh"))),
              221);
    ASSERT_EQ(
        count(fmt::format("SELECT COUNT(*) FROM feed_author_heads WHERE seq_state <> 1 AND user_id IN {}", of("ae"))),
        1);
    const auto posts_read = [&] {
        return count(
            "SELECT COALESCE(SUM(ROWS_READ), 0) FROM information_schema.TABLE_STATISTICS WHERE TABLE_SCHEMA = "
            "DATABASE() AND TABLE_NAME = 'posts'");
    };
    sql("FLUSH TABLES");
    const auto before = posts_read();
    const auto page = ids(ok("posts_feed_for_you", with_token(viewer, {{"limit", 50}})));
    sql("FLUSH TABLES");
    const auto read = posts_read() - before;
    EXPECT_EQ(page, computed_page(*conn, viewer, true, {}, 50));
    EXPECT_EQ(page.size(), 50u);
    if (std::getenv("QZN_TEST_PRINT_ROWS")) std::cerr << "posts read: " << read << "\n";
    // The 20 oldest posts shown, each looked up by its number, the 30 of the
    // older author in chunks that double, the ended author's few (about 200
    // rows): not two more for each of the 200 authors whose posts he all
    // liked.
    EXPECT_LE(read, 300);
}

}  // namespace
}  // namespace qzn
