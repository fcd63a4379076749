// Two releases on one database: a client made to use the previous layout of
// the posts' search index beside a current one. Every post written through
// either is found through both, before the current one starts, while both
// run, after the previous one stops, through the current one's walk and the
// end of the previous layout; then a client of that layout answers that a
// newer release uses the database. A database the previous layout never
// indexed is not written twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "core/client_releases.hpp"
#include "core/db_steps.hpp"
#include "core/texts.hpp"
#include "search/post_blocks.hpp"
#include "search/post_writes.hpp"
#include "search/queue.hpp"
#include "search/reader.hpp"
#include "search/walks.hpp"
#include "social/post_records.hpp"
#include "search_support.hpp"
#include "support/older_releases.hpp"
#include "support/slow_factor.hpp"

namespace qzn {
namespace {

class SearchReleasesTest : public test::SearchTest {
protected:
    void SetUp() override {
        SearchTest::SetUp();
        author_ = user("author");
    }

    std::unique_ptr<Backend> client(int layout) { return SearchTest::client(layout, window()); }
    static std::chrono::seconds window() {
        return std::chrono::seconds(std::max<long long>(4, test::scaled(std::chrono::seconds(2)).count() / 1000));
    }

    // A post written as the client's writers write one, in a transaction.
    std::int64_t write(Backend& backend, const std::string& body) {
        auto ctx = test::routine_ctx(backend);
        const auto id = db_transaction_step("post", [&] {
            auto tx = ctx.db().begin();
            const auto id = static_cast<std::int64_t>(
                tx->exec("INSERT INTO posts (user_id, username, content, visibility, created_at) VALUES (?, 'x', ?, "
                         "'public', NOW() - INTERVAL 1 DAY)",
                         author_, body)
                    .last_insert_id);
            index_post_for_search(ctx, *tx, id);
            tx.commit();
            return id;
        });
        bodies_[id] = body;
        return id;
    }
    void edit(Backend& backend, std::int64_t id, const std::string& body) {
        auto ctx = test::routine_ctx(backend);
        db_transaction_step("post edit", [&] {
            auto tx = ctx.db().begin();
            tx->exec("UPDATE posts SET content = ? WHERE id = ?", body, id);
            index_post_for_search(ctx, *tx, id);
            tx.commit();
        });
        bodies_[id] = body;
    }

    void remove(Backend& backend, std::int64_t id) {
        auto ctx = test::routine_ctx(backend);
        db_transaction_step("post delete", [&] {
            auto tx = ctx.db().begin();
            tx->exec("DELETE FROM posts WHERE id = ?", id);
            forget_post_for_search(ctx, *tx, id);
            tx.commit();
        });
        bodies_.erase(id);
    }

    // The client's fill until `done` holds (or a bound of passes).
    template <typename Done>
    void fill(Backend& backend, Done&& done) {
        auto ctx = test::routine_ctx(backend);
        for (int pass = 0; pass < 50 && !done(); ++pass) fill_search_index(ctx);
    }
    std::int64_t count(const std::string& query) { return conn->query_one(query)->i64(0); }
    std::int64_t posts_layout(const char* column) {
        return count(std::string("SELECT ") + column + " FROM search_post_layout WHERE id = 1");
    }

    std::vector<std::string> found(Backend& backend, const std::string& term) {
        const auto r = test::call(backend, "search_global", {{"query", term}, {"limit", 20}});
        EXPECT_TRUE(r.ok) << r.error();
        std::vector<std::string> ids;
        if (r.ok)
            for (const auto& p : r.value["posts"])
                ids.push_back(p["id"].is_string() ? p["id"].get<std::string>() : p["id"].dump());
        return ids;
    }
    std::vector<std::string> scanned(const std::string& term) {
        std::vector<std::string> ids;
        for (const auto& row : conn->query("SELECT id FROM posts WHERE visibility = 'public' AND LOWER(content) LIKE ? "
                                           "ORDER BY created_at DESC, id DESC LIMIT 20",
                                           "%" + term + "%"))
            ids.push_back(row.str(0));
        return ids;
    }
    // Each post by a word of its own, and all of them by the word they
    // share, found through `backend` as a scan finds them.
    void expect_found(Backend& backend, const std::string& when) {
        EXPECT_EQ(found(backend, "corsaire"), scanned("corsaire")) << when;
        for (const auto& [id, body] : bodies_) {
            const auto word = body.substr(body.rfind(' ') + 1);
            EXPECT_EQ(found(backend, word), std::vector<std::string>{std::to_string(id)}) << when << ": " << word;
        }
    }
    std::int64_t previous_rows_of(std::int64_t id) {
        return count("SELECT COUNT(*) FROM search_grams WHERE domain = 1 AND ref = 0x" + hex_ref(id));
    }
    static std::string hex_ref(std::int64_t id) {
        std::string out;
        for (const auto c : search_post_ref(id)) out += fmt::format("{:02x}", static_cast<unsigned char>(c));
        return out;
    }

    std::int32_t author_ = 0;
    std::map<std::int64_t, std::string> bodies_;
};

TEST_F(SearchReleasesTest, PostsOfBothReleasesAreFoundThroughBothAtEveryStep) {
    // The previous release makes the database and its posts.
    auto previous = client(1);
    for (const auto* word : {"albatros", "baleine", "cachalot"}) write(*previous, std::string("corsaire ") + word);
    fill(*previous, [&] { return count("SELECT done FROM search_index_fill WHERE domain = 1") == 1; });
    expect_found(*previous, "before the current one starts");

    // The current one starts beside it: both layouts are written, both
    // clients read the previous one, and its rows stay.
    auto current = client(2);
    EXPECT_EQ(posts_layout("contracted"), 0);
    const auto mine = write(*current, "corsaire dauphin");
    write(*previous, "corsaire espadon");
    EXPECT_GT(previous_rows_of(mine), 0);
    for (int round = 0; round < 3; ++round) {
        fill(*current, [&] { return posts_layout("done") == 1; });
        fill(*previous, [] { return false; });
        expect_found(*current, "both running, through the current one");
        expect_found(*previous, "both running, through the previous one");
    }
    // Its walk ended while the previous client runs: the layout stays.
    EXPECT_EQ(posts_layout("done"), 1);
    EXPECT_EQ(posts_layout("contracted"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM layout_contractions WHERE area = 'search_posts'"), 0);

    // The previous client writes and edits after the walk passed, then
    // stops.
    const auto edited = bodies_.begin()->first;
    edit(*previous, edited, "corsaire goéland");
    write(*previous, "corsaire flétan");
    expect_found(*previous, "the previous one's last posts");
    previous.reset();
    write(*current, "corsaire hareng");
    // Once it is out of the window: the walk again, the previous layout
    // given up, its rows taken out; exact at every step.
    bool contracted = false;
    EXPECT_TRUE(test::poll_until(
        [&] {
            auto ctx = test::routine_ctx(*current);
            fill_search_index(ctx);
            expect_found(*current, contracted ? "taking the previous rows out" : "catching up");
            contracted = posts_layout("contracted") == 1;
            return contracted && count("SELECT COUNT(*) FROM search_grams WHERE domain = 1") == 0;
        },
        window() * 4 + std::chrono::seconds(60), std::chrono::milliseconds(200)));
    EXPECT_EQ(count("SELECT below_layout FROM layout_contractions WHERE area = 'search_posts'"), kPostsTableLayout);
    const auto after = write(*current, "corsaire iguane");
    EXPECT_EQ(previous_rows_of(after), 0);
    expect_found(*current, "the previous layout given up");

    // A client of the previous layout started now says so where it would
    // answer empty lists; what it writes is still found by the current one.
    auto late = client(1);
    const auto refused = test::call(*late, "search_global", {{"query", "corsaire"}, {"limit", 20}});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error(), texts::kNewerReleaseInUse);
    const auto palette = test::call(*late, "universal_search", {{"query", "corsaire"}});
    EXPECT_EQ(palette.error(), texts::kNewerReleaseInUse);
    write(*late, "corsaire jaguar");
    expect_found(*current, "a post of the previous layout after it was given up, before any pass");
    fill(*current, [&] { return count("SELECT COUNT(*) FROM search_grams WHERE domain = 1") == 0; });
    expect_found(*current, "a post of the previous layout after it was given up");
}

// A client of e9e35fa0 (the previous layout, which writes no row of the
// releases) makes the database and its posts, and this release starts
// beside it: the claims of the loops' turns by a holder no row names keep
// the previous layout written, read and kept, so the older client finds its
// posts to the end, and this release finds them too.
TEST_F(SearchReleasesTest, AReleaseThatNamesNoneKeepsThePreviousLayoutWhileItClaimsTurns) {
    auto previous = client(1);
    stop_client_heartbeat(previous->runtime);
    sql("DELETE FROM client_releases");
    test::OlderTurnKeeper keeper(database().url(), test::loops_of_e9e35fa0());
    for (const auto* word : {"albatros", "baleine", "cachalot"}) write(*previous, std::string("corsaire ") + word);
    fill(*previous, [&] { return count("SELECT done FROM search_index_fill WHERE domain = 1") == 1; });
    ASSERT_TRUE(test::poll_until(
        [&] {
            return count(
                       "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND "
                       "TABLE_NAME = 'background_task_turns'") == 1 &&
                   count("SELECT COUNT(*) FROM background_task_turns WHERE claimed_by IS NOT NULL") > 0;
        },
        std::chrono::seconds(10)));
    expect_found(*previous, "before the current one starts");

    auto current = SearchTest::client(kPostsSearchLayout, window());
    // Well past the window, its walk ended again and again.
    const auto until = std::chrono::steady_clock::now() + 3 * window();
    for (int round = 0; round < 3 || std::chrono::steady_clock::now() < until; ++round) {
        fill(*current, [&] { return posts_layout("done") == 1; });
        expect_found(*previous, "through the older client, round " + std::to_string(round));
        expect_found(*current, "through the current one, round " + std::to_string(round));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    EXPECT_EQ(posts_layout("contracted"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM layout_contractions WHERE area = 'search_posts'"), 0);
    EXPECT_GT(count("SELECT COUNT(*) FROM search_grams WHERE domain = 1"), 0);
}

// A user who updates late: a client of the previous layout started again
// once the current one gave that layout up writes, edits and deletes posts.
// The current client's next search finds each as it stands, with no pass of
// its loop between; the late client answers that a newer release uses the
// database; nothing of the given-up layout is left behind.
TEST_F(SearchReleasesTest, AnOlderClientStartedAgainAfterTheContractionIsFoundAtOnce) {
    auto current = client(2);
    ASSERT_EQ(posts_layout("contracted"), 1);
    write(*current, "corsaire albatros");
    fill(*current, [&] { return posts_layout("done") == 1; });

    auto late = client(1);
    for (const auto* command : {"search_global", "universal_search"}) {
        const auto refused = test::call(*late, command, {{"query", "corsaire"}, {"limit", 20}});
        EXPECT_FALSE(refused.ok) << command;
        EXPECT_EQ(refused.error(), texts::kNewerReleaseInUse) << command;
    }
    const auto written = write(*late, "corsaire baleine");
    expect_found(*current, "written by the late client");
    edit(*late, written, "corsaire cachalot");
    EXPECT_TRUE(found(*current, "baleine").empty());
    expect_found(*current, "edited by the late client");
    const auto gone = write(*late, "corsaire dauphin");
    expect_found(*current, "a second post of the late client");
    remove(*late, gone);
    expect_found(*current, "deleted by the late client");
    // The current layout holds nothing of the deleted post, the given-up one
    // nothing at all, and nothing waits.
    EXPECT_EQ(count("SELECT COUNT(*) FROM search_posts WHERE post_id = " + std::to_string(gone)), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM search_post_grams WHERE post_key & 0xFFFFFFFF = " + std::to_string(gone)), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM search_grams WHERE domain = 1"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM search_late_posts"), 0);
    // Its own writes are found by the current client as they always were.
    write(*current, "corsaire espadon");
    expect_found(*current, "the current client's post beside the late one");
}

// Clients of the table layout beside clients of the blocks. Every post
// written through either is found through both while both run, and nothing
// is folded; once the table layout's clients are gone its end is recorded
// and the fold moves the lists into blocks, every post found at each pass.
// A client of the table layout started again then says that a newer
// release uses the database, and what it writes, edits and deletes (a
// folded post too) is found by the current one at once; a current client
// started again finds every post.
TEST_F(SearchReleasesTest, TheTableLayoutsClientsAndTheBlocksShareTheDatabaseThroughTheFold) {
    auto table = client(kPostsTableLayout);
    auto current = client(kPostsSearchLayout);
    const auto fold = [](Backend& backend) {
        auto ctx = test::routine_ctx(backend);
        fold_search_post_lists(ctx);
    };
    for (const auto* word : {"albatros", "baleine"}) write(*table, std::string("corsaire ") + word);
    for (const auto* word : {"cachalot", "dauphin"}) write(*current, std::string("corsaire ") + word);
    fill(*current, [&] { return posts_layout("done") == 1; });
    for (int round = 0; round < 3; ++round) {
        fold(*current);
        expect_found(*current, "both running, through the current one");
        expect_found(*table, "both running, through the table layout's");
    }
    EXPECT_EQ(count("SELECT below_layout FROM layout_contractions WHERE area = 'search_posts'"), kPostsTableLayout);
    EXPECT_EQ(count("SELECT COUNT(*) FROM search_post_blocks"), 0);

    // The table layout's client edits a post, writes one and stops.
    const auto edited = bodies_.begin()->first;
    edit(*table, edited, "corsaire espadon");
    write(*table, "corsaire flétan");
    table.reset();
    write(*current, "corsaire goéland");
    EXPECT_TRUE(test::poll_until(
        [&] {
            fold(*current);
            expect_found(*current, "through the end of the table layout and the fold");
            return count("SELECT below_layout FROM layout_contractions WHERE area = 'search_posts'") ==
                       kPostsSearchLayout &&
                   count("SELECT COUNT(*) FROM search_post_blocks") > 0 &&
                   count("SELECT COUNT(*) FROM search_post_grams") == 0;
        },
        window() * 4 + std::chrono::seconds(60), std::chrono::milliseconds(200)));
    expect_found(*current, "folded");

    // A user who updates late.
    auto late = client(kPostsTableLayout);
    for (const auto* command : {"search_global", "universal_search"}) {
        const auto refused = test::call(*late, command, {{"query", "corsaire"}, {"limit", 20}});
        EXPECT_FALSE(refused.ok) << command;
        EXPECT_EQ(refused.error(), texts::kNewerReleaseInUse) << command;
    }
    const auto written = write(*late, "corsaire hareng");
    expect_found(*current, "written by the late client, before any pass");
    edit(*late, written, "corsaire iguane");
    edit(*late, edited, "corsaire jaguar");
    expect_found(*current, "edited by the late client, a folded post too, before any pass");
    const auto gone = std::next(bodies_.begin(), 2)->first;
    remove(*late, gone);
    expect_found(*current, "a folded post deleted by the late client, before any pass");
    fold(*current);
    expect_found(*current, "the late client's posts folded");
    EXPECT_EQ(count("SELECT COUNT(*) FROM search_post_unfolds"), 0);
    late.reset();
    current.reset();
    auto again = client(kPostsSearchLayout);
    expect_found(*again, "a current client started again");
}

// A layout given up later is dated when it is: the readers of the one
// given up before have until then, not since the earlier date.
TEST_F(SearchReleasesTest, AHigherContractionIsDatedWhenItIsRecorded) {
    auto current = client(kPostsSearchLayout);
    sql("UPDATE layout_contractions SET contracted_at = '2020-01-01' WHERE area = 'search_posts'");
    const auto dated = [&] {
        return count("SELECT YEAR(contracted_at) FROM layout_contractions WHERE area = 'search_posts'");
    };
    record_layout_contraction(*conn, kPostsSearchArea, kPostsSearchLayout);
    EXPECT_GT(dated(), 2020);
    sql("UPDATE layout_contractions SET contracted_at = '2021-01-01' WHERE area = 'search_posts'");
    record_layout_contraction(*conn, kPostsSearchArea, kPostsTableLayout);
    EXPECT_EQ(dated(), 2021);
    EXPECT_EQ(count("SELECT below_layout FROM layout_contractions WHERE area = 'search_posts'"), kPostsSearchLayout);
}

// Rows no release wrote are not believed: a sighting of the previous layout
// dated in 2099 holds no contraction back, and a contraction to a layout no
// running release has refuses no search; a contraction is read again, so
// one taken away no longer counts.
TEST_F(SearchReleasesTest, AForgedSightingOrContractionIsNotBelieved) {
    auto previous = client(1);
    write(*previous, "corsaire albatros");
    fill(*previous, [&] { return count("SELECT done FROM search_index_fill WHERE domain = 1") == 1; });
    sql("INSERT INTO client_releases (client_key, release_name, posts_search_layout, started_at, seen_at) VALUES "
        "(REPEAT('f', 32), 'forged', 1, UTC_TIMESTAMP(3), '2099-01-01 00:00:00')");
    auto current = client(2);
    write(*current, "corsaire baleine");
    previous.reset();
    EXPECT_TRUE(test::poll_until(
        [&] {
            auto ctx = test::routine_ctx(*current);
            fill_search_index(ctx);
            return posts_layout("contracted") == 1;
        },
        window() * 4 + std::chrono::seconds(60), std::chrono::milliseconds(200)));
    expect_found(*current, "contracted beside a sighting dated in 2099");

    const auto searches = [&] { return test::call(*current, "search_global", {{"query", "baleine"}}); };
    const auto cache = release_cache_time(current->runtime.settings) + std::chrono::milliseconds(200);
    sql("UPDATE layout_contractions SET below_layout = 99 WHERE area = 'search_posts'");
    // Through twice the time the client keeps what it read, every search
    // answers.
    const auto until = std::chrono::steady_clock::now() + 2 * cache;
    do {
        const auto answer = searches();
        EXPECT_TRUE(answer.ok) << answer.error();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < until);
    // A newer release that says it runs is believed, and no longer once its
    // contraction is gone.
    sql("INSERT INTO client_releases (client_key, release_name, posts_search_layout, started_at, seen_at) VALUES "
        "(REPEAT('e', 32), 'newer', 3, UTC_TIMESTAMP(3), UTC_TIMESTAMP(3))");
    sql("UPDATE layout_contractions SET below_layout = 3 WHERE area = 'search_posts'");
    EXPECT_TRUE(test::poll_until([&] { return searches().error() == texts::kNewerReleaseInUse; },
                                 std::chrono::seconds(10), std::chrono::milliseconds(100)));
    sql("DELETE FROM layout_contractions");
    EXPECT_TRUE(
        test::poll_until([&] { return searches().ok; }, std::chrono::seconds(10), std::chrono::milliseconds(100)));
}

// A database the previous layout never indexed: the current client writes
// its own table only, and the previous layout is given up at once.
TEST_F(SearchReleasesTest, AFreshDatabaseIsNotWrittenTwice) {
    auto current = client(2);
    EXPECT_EQ(posts_layout("contracted"), 1);
    EXPECT_EQ(count("SELECT below_layout FROM layout_contractions WHERE area = 'search_posts'"), kPostsTableLayout);
    const auto id = write(*current, "corsaire kraken");
    fill(*current, [&] { return posts_layout("done") == 1; });
    EXPECT_EQ(count("SELECT COUNT(*) FROM search_grams WHERE domain = 1"), 0);
    EXPECT_GT(count("SELECT COUNT(*) FROM search_post_grams"), 0);
    EXPECT_EQ(previous_rows_of(id), 0);
    expect_found(*current, "fresh");
    auto previous = client(1);
    EXPECT_EQ(test::call(*previous, "search_global", {{"query", "kraken"}}).error(), texts::kNewerReleaseInUse);
}

}  // namespace
}  // namespace qzn
