// The posts' lists in blocks: the keys' encoding, and the reader against
// what the posts hold with the fold held at each of its stopping points,
// while posts are written, edited, moved in time and deleted beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <random>
#include <thread>

#include "core/client_releases.hpp"
#include "core/db_steps.hpp"
#include "search/internal.hpp"
#include "search/layouts.hpp"
#include "search/post_blocks.hpp"
#include "search/post_writes.hpp"
#include "search/queue.hpp"
#include "search/reader.hpp"
#include "search/walks.hpp"
#include "social/post_records.hpp"
#include "search_support.hpp"
#include "support/slow_factor.hpp"

namespace qzn {
namespace {

TEST(PostKeysCodec, EveryKeyComesBackAsItWentIn) {
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    std::vector<std::int64_t> spread;
    std::mt19937_64 random(115);
    for (int i = 0; i < 512; ++i) spread.push_back(static_cast<std::int64_t>(random()));
    std::sort(spread.begin(), spread.end(), std::greater<>());
    spread.erase(std::unique(spread.begin(), spread.end()), spread.end());
    const struct {
        const char* name;
        std::vector<std::int64_t> keys;
    } cases[] = {
        {"none", {}},
        {"one", {post_key(1'700'000'000, 42)}},
        {"the ends of the range", {kMax, -1, 0, kMin}},
        {"one second, ids going down",
         {post_key(1'700'000'000, 9), post_key(1'700'000'000, 5), post_key(1'700'000'000, 1)}},
        {"ids going up as time goes back", {post_key(1'700'000'100, 1), post_key(1'700'000'000, 4'000'000'000LL)}},
        {"the first and the last second", {post_key((std::int64_t{1} << 32) - 1, 0xFFFF'FFFF), post_key(0, 0)}},
        {"a block of spread keys", spread},
    };
    for (const auto& c : cases) {
        const auto bytes = encode_post_keys(c.keys);
        EXPECT_EQ(decode_post_keys(bytes), c.keys) << c.name;
    }
    // Neighbours take a few bytes each.
    std::vector<std::int64_t> close;
    for (int i = 0; i < 300; ++i) close.push_back(post_key(1'700'000'000 - 60 * i, 300'000 - 3 * i));
    EXPECT_LE(encode_post_keys(close).size(), close.size() * 4);
    EXPECT_EQ(decode_post_keys(encode_post_keys(close)), close);
}

TEST(PostKeysCodec, ADamagedBlockEndsAtItsDamage) {
    const std::vector<std::int64_t> keys{post_key(1'700'000'300, 7), post_key(1'700'000'200, 6),
                                         post_key(1'700'000'100, 5)};
    auto bytes = encode_post_keys(keys);
    bytes.pop_back();
    EXPECT_EQ(decode_post_keys(bytes), std::vector<std::int64_t>(keys.begin(), keys.end() - 1));
    // Bytes that never end a varint are read once, to their end.
    EXPECT_TRUE(decode_post_keys(std::string(100'000, '\xFF')).empty());
}

class PostBlocksTest : public test::SearchTest {
protected:
    void SetUp() override {
        SearchTest::SetUp();
        author_ = user("author");
    }

    void start(int posts_before = 0) {
        for (int i = 0; i < posts_before; ++i) plain_post(body_of(i), 86'400 + i);
        // A client of this release on the emptied database.
        client_ = client(kPostsSearchLayout, std::chrono::seconds(300));
        ctx_.emplace(client_->runtime, "test");
        for (int pass = 0; pass < 50 && count("SELECT done FROM search_post_layout") == 0; ++pass)
            fill_search_index(*ctx_);
        ASSERT_EQ(count("SELECT done FROM search_post_layout"), 1);
        ASSERT_TRUE(ensure_post_unfold_triggers(*ctx_));
    }

    static std::string body_of(int i) { return test::marine_body(i); }

    // Written as the writers write one, in a transaction.
    std::int64_t write(const std::string& body, std::int64_t seconds_ago) {
        return db_transaction_step("post", [&] {
            auto tx = ctx_->db().begin();
            const auto id = static_cast<std::int64_t>(
                tx->exec("INSERT INTO posts (user_id, username, content, visibility, created_at) VALUES (?, 'x', ?, "
                         "'public', NOW() - INTERVAL ? SECOND)",
                         author_, body, seconds_ago)
                    .last_insert_id);
            index_post_for_search(*ctx_, *tx, id);
            tx.commit();
            return id;
        });
    }
    void change(std::int64_t id, const std::string& statement, const std::string& value) {
        db_transaction_step("post change", [&] {
            auto tx = ctx_->db().begin();
            tx->exec(statement, value, id);
            index_post_for_search(*ctx_, *tx, id);
            tx.commit();
        });
    }
    void edit(std::int64_t id, const std::string& body) {
        change(id, "UPDATE posts SET content = ? WHERE id = ?", body);
    }
    void retime(std::int64_t id, std::int64_t seconds_ago) {
        change(id, "UPDATE posts SET created_at = NOW() - INTERVAL ? SECOND WHERE id = ?", std::to_string(seconds_ago));
    }
    void remove(std::int64_t id) {
        db_transaction_step("post delete", [&] {
            auto tx = ctx_->db().begin();
            tx->exec("DELETE FROM posts WHERE id = ?", id);
            forget_post_for_search(*ctx_, *tx, id);
            tx.commit();
        });
    }
    // Written around the writers: reaches the index through the queue.
    std::int64_t plain_post(const std::string& body, std::int64_t seconds_ago) {
        return static_cast<std::int64_t>(
            conn->exec("INSERT INTO posts (user_id, username, content, visibility, created_at) VALUES (?, 'x', ?, "
                       "'public', NOW() - INTERVAL ? SECOND)",
                       author_, body, seconds_ago)
                .last_insert_id);
    }
    std::vector<std::int64_t> post_ids() {
        std::vector<std::int64_t> out;
        for (const auto& row : conn->query("SELECT id FROM posts ORDER BY id")) out.push_back(row.i64(0));
        return out;
    }

    // One change of the posts, chosen by the seeded draw.
    void mutate() {
        const auto ids = post_ids();
        const auto pick = [&] { return ids[random_() % ids.size()]; };
        switch (ids.empty() ? 0 : random_() % 6) {
            case 0:
                write(body_of(static_cast<int>(random_() % 36)), static_cast<std::int64_t>(random_() % 100'000));
                break;
            case 1: edit(pick(), body_of(static_cast<int>(random_() % 36))); break;
            case 2: retime(pick(), static_cast<std::int64_t>(random_() % 100'000)); break;
            case 3: remove(pick()); break;
            case 4:
                plain_post(body_of(static_cast<int>(random_() % 36)), static_cast<std::int64_t>(random_() % 100'000));
                break;
            default: {
                // A time changed and set back before any fold.
                const auto id = pick();
                const auto was =
                    count("SELECT UNIX_TIMESTAMP(NOW()) - UNIX_TIMESTAMP(created_at) FROM posts WHERE id = " +
                          std::to_string(id));
                retime(id, was + 5000);
                retime(id, was);
            }
        }
        // The queue of the posts written around the writers, as a search
        // drains it.
        search_domain_ready(*ctx_, SearchDomain::PostBody);
    }

    // The entries every list must hold (each post's pieces under its key),
    // and the posts' keys now.
    struct Truth {
        std::map<std::int32_t, std::set<std::int64_t>> lists;
        std::map<std::int64_t, std::int64_t> keys;  // post id: key
    };
    Truth truth() {
        Truth out;
        for (const auto& row :
             conn->query("SELECT post_id, body_key, body FROM search_posts WHERE body_key IS NOT NULL")) {
            out.keys[row.i64(0)] = row.i64(1);
            for (const auto g : post_text_grams(*ctx_, text_of(row.blob(2)))) {
                out.lists[g].insert(row.i64(1));
                pieces_.insert(g);
            }
        }
        return out;
    }
    // A whole list as the reader reads it, a few entries a read.
    std::vector<std::int64_t> listed(std::int32_t gram, std::int64_t ahead) {
        std::vector<std::int64_t> out;
        auto at = std::numeric_limits<std::int64_t>::max();
        for (;;) {
            const auto read = read_post_list(*conn, gram, at, ahead);
            out.insert(out.end(), read.keys.begin(), read.keys.end());
            if (!read.more || read.keys.empty()) return out;
            at = read.keys.back() - 1;
        }
    }
    // Every list holds its posts, once each, newest first, under no key a
    // post has left; the search answers as the scan does.
    void expect_exact(const std::string& when) {
        // The posts written around the writers are indexed first.
        search_domain_ready(*ctx_, SearchDomain::PostBody);
        const auto now = truth();
        for (const auto g : pieces_) {
            for (const auto ahead : {std::int64_t{3}, std::int64_t{1000}}) {
                const auto got = listed(g, ahead);
                ASSERT_TRUE(std::is_sorted(got.begin(), got.end(), std::greater<>())) << when;
                ASSERT_EQ(std::adjacent_find(got.begin(), got.end()), got.end()) << when << ": twice";
                const std::set<std::int64_t> held(got.begin(), got.end());
                const auto wanted = now.lists.find(g);
                if (wanted != now.lists.end())
                    for (const auto key : wanted->second)
                        ASSERT_TRUE(held.contains(key)) << when << ": post " << key_id(key) << " missing";
                for (const auto key : got) {
                    const auto current = now.keys.find(key_id(key));
                    ASSERT_TRUE(current != now.keys.end() && current->second == key)
                        << when << ": post " << key_id(key) << " under a key it left";
                }
            }
        }
        for (const auto* word : {"corsaire", "baleine", "flétan", "marée", "dauphin espadon"}) {
            const auto r = test::call(*client_, "search_global", {{"query", word}, {"limit", 20}});
            ASSERT_TRUE(r.ok) << r.error();
            std::vector<std::string> found;
            for (const auto& p : r.value["posts"])
                found.push_back(p["id"].is_string() ? p["id"].get<std::string>() : p["id"].dump());
            std::vector<std::string> scanned;
            for (const auto& row :
                 conn->query("SELECT id FROM posts WHERE visibility = 'public' AND LOWER(content) LIKE ? ORDER BY "
                             "created_at DESC, id DESC LIMIT 20",
                             fmt::format("%{}%", word)))
                scanned.push_back(row.str(0));
            ASSERT_EQ(found, scanned) << when << ": " << word;
        }
    }

    // Folds until the tail and the records are empty, a batch of the
    // given size at a time, `each` run after every batch.
    template <typename Each>
    void fold_all(std::int64_t rows, std::int64_t records, Each&& each) {
        auto from = std::numeric_limits<std::int32_t>::min();
        for (int batch = 0; batch < 100'000; ++batch) {
            const auto done = fold_post_lists_batch(*ctx_, from, rows, records);
            from = done.rows < rows ? std::numeric_limits<std::int32_t>::min() : done.next_gram;
            each(batch);
            if (count("SELECT COUNT(*) FROM search_post_grams") == 0 &&
                count("SELECT COUNT(*) FROM search_post_unfolds") == 0)
                return;
        }
        FAIL() << "the fold did not end";
    }

    // A client of this release on a database of `posts_before` posts
    // written before it, the posts' walk not begun; with `contracted`, the
    // table layout given up long enough ago for the blocks to be written.
    // Not given up, the table layout has a client of the release before
    // running beside (`table_reader`), or none: this release's fill gives it
    // up at its first pass.
    void start_unwalked(int posts_before, bool contracted, bool table_reader = true) {
        for (int i = 0; i < posts_before; ++i) plain_post(body_of(i * 7 % 36), 86'400 + (i * 37 % 1000));
        if (!contracted && table_reader) older_ = client(kPostsTableLayout, std::chrono::seconds(300));
        client_ = client(kPostsSearchLayout, std::chrono::seconds(300));
        ctx_.emplace(client_->runtime, "test");
        ensure_search_index(*ctx_);
        ensure_search_index_triggers(*ctx_);
        // Written before the index: nothing was queued for them.
        sql("DELETE FROM search_index_pending");
        if (contracted) {
            record_layout_contraction(*conn, kPostsSearchArea, kPostsSearchLayout);
            sql("UPDATE layout_contractions SET contracted_at = UTC_TIMESTAMP(3) - INTERVAL 1 HOUR WHERE area = "
                "'search_posts'");
            ASSERT_TRUE(test::poll_until([&] { return search_lists_fold_due(*ctx_); }, std::chrono::seconds(30),
                                         std::chrono::milliseconds(100)));
        }
        ASSERT_TRUE(ensure_post_unfold_triggers(*ctx_));
    }
    // The walk a batch at a time to its end, `each` run after every batch.
    template <typename Each>
    void walk_all(std::int64_t batch, Each&& each) {
        for (int i = 0; i < 10'000; ++i) {
            if (!walk_posts_batch(*ctx_, batch)) return;
            each(i);
        }
        FAIL() << "the walk did not end";
    }

    // A search meanwhile names each post once.
    void expect_each_post_once() {
        const auto r = test::call(*client_, "search_global", {{"query", "marée"}, {"limit", 50}});
        ASSERT_TRUE(r.ok) << r.error();
        std::set<std::string> once;
        for (const auto& p : r.value["posts"])
            EXPECT_TRUE(once.insert(p["id"].dump()).second) << "post " << p["id"].dump() << " twice";
    }

    std::int32_t author_ = 0;
    std::unique_ptr<Backend> older_;
    std::unique_ptr<Backend> client_;
    std::optional<Ctx> ctx_;
    std::mt19937 random_{115};
    std::set<std::int32_t> pieces_;  // every piece a post held
};

TEST_F(PostBlocksTest, TheListsEqualThePostsAtEveryStopOfTheFold) {
    start(24);
    expect_exact("before any fold");
    const struct { std::int64_t rows, records; } sizes[] = {{1, 1}, {7, 2}, {60, 5}, {5000, 200}};
    for (const auto& size : sizes) {
        for (int i = 0; i < 4; ++i) mutate();
        const auto when = fmt::format("batches of {} rows and {} records", size.rows, size.records);
        fold_all(size.rows, size.records, [&](int batch) {
            if (batch % (size.rows < 60 ? 10 : 1) == 0) expect_exact(fmt::format("{}, batch {}", when, batch));
            if (batch % 3 == 0 && batch < 30) {
                mutate();
                expect_exact(fmt::format("{}, batch {}, then a change", when, batch));
            }
        });
        expect_exact(when + ", folded");
        EXPECT_GT(count("SELECT COUNT(*) FROM search_post_blocks"), 0);
    }
}

// A list past a block's size is cut into blocks of a few hundred; posts
// taken out leave it exact.
TEST_F(PostBlocksTest, AListPastABlockIsCutAndStaysExact) {
    start(1100);
    fold_all(5000, 200, [](int) {});
    expect_exact("1,100 posts folded");
    const auto piece = post_text_grams(*ctx_, "marée");
    const auto blocks = conn->query("SELECT entries, LENGTH(post_keys) FROM search_post_blocks WHERE gram = ?",
                                    std::int64_t{piece.front()});
    EXPECT_GE(blocks.size(), 3u);
    for (const auto& row : blocks) {
        EXPECT_LE(row.i64(0), 512);
        EXPECT_LE(row.i64(1), row.i64(0) * 6);
    }
    const auto ids = post_ids();
    for (std::size_t i = 0; i < ids.size(); i += 2) remove(ids[i]);
    for (std::size_t i = 1; i < ids.size(); i += 10) retime(ids[i], 10 + static_cast<std::int64_t>(i));
    expect_exact("half the posts deleted, some moved, before the fold");
    fold_all(5000, 200, [](int) {});
    expect_exact("half the posts deleted, some moved, folded");
}

// A post folded, then moved in time: found once, in its new place, while
// its record waits, and nothing of its old key is left once folded.
TEST_F(PostBlocksTest, AFoldedPostMovedInTimeIsFoundOnceInItsNewPlace) {
    start(6);
    const auto id = write("corsaire kraken", 500);
    fold_all(5000, 200, [](int) {});
    const auto old_key = count("SELECT body_key FROM search_posts WHERE post_id = " + std::to_string(id));
    retime(id, 200'000);
    EXPECT_GT(count("SELECT COUNT(*) FROM search_post_unfolds"), 0);
    expect_exact("moved, its record waiting");
    fold_all(5000, 200, [](int) {});
    expect_exact("moved, folded");
    std::int64_t left = 0;
    for (const auto& row : conn->query("SELECT post_keys FROM search_post_blocks")) {
        const auto keys = decode_post_keys(text_of(row.blob(0)));
        left += std::count(keys.begin(), keys.end(), old_key);
    }
    EXPECT_EQ(left, 0);
}

// Writers on threads of their own change the posts while the fold runs;
// every answer meanwhile names each post once, and the lists are exact at
// the end.
TEST_F(PostBlocksTest, WritesRacingTheFoldLeaveTheListsExact) {
    start(60);
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int w = 0; w < 3; ++w) {
        writers.emplace_back([&, w] {
            auto ctx = test::routine_ctx(*client_);
            std::mt19937 random(115 + w);
            for (int i = 0; i < 400 && !stop; ++i) {
                if (!test::racing_post_write(ctx, random, author_)) break;
            }
        });
    }
    auto from = std::numeric_limits<std::int32_t>::min();
    for (int batch = 0; batch < 300; ++batch) {
        const auto done = fold_post_lists_batch(*ctx_, from, 50, 5);
        from = done.rows < 50 ? std::numeric_limits<std::int32_t>::min() : done.next_gram;
        expect_each_post_once();
    }
    stop = true;
    for (auto& w : writers) w.join();
    expect_exact("after the race");
    fold_all(5000, 200, [](int) {});
    expect_exact("after the race, folded");
}

// The posts' walk writes its entries into the blocks itself once no
// client reads the tail alone, and into the tail while one may: either
// way each list is the posts' own, in batches of any size, with writers'
// posts, edits, moves in time and deletions, and the fold, between the
// batches.
struct WalkCase {
    bool contracted;
    std::int64_t batch;
    bool changes;
};

class PostWalkTest : public PostBlocksTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(PostWalkTest, TheWalkLeavesTheListsOfThePosts) {
    const auto c = GetParam();
    const auto label = fmt::format("{}, batches of {}{}", c.contracted ? "into the blocks" : "into the tail", c.batch,
                                   c.changes ? ", with changes" : "");
    start_unwalked(900, c.contracted);
    walk_all(c.batch, [&](int batch) {
        if (!c.changes) return;
        mutate();
        if (batch % 4 == 1) fold_post_lists_batch(*ctx_, std::numeric_limits<std::int32_t>::min(), 60, 5);
        if (batch % 5 == 0) expect_exact(fmt::format("{}, batch {}", label, batch));
    });
    ASSERT_EQ(count("SELECT done FROM search_post_layout"), 1);
    expect_exact(label + ", walked");
    const auto tail = count("SELECT COUNT(*) FROM search_post_grams");
    const auto blocks = count("SELECT COUNT(*) FROM search_post_blocks");
    if (!c.contracted && !c.changes) {
        // As before: every entry a row of the tail, nothing in blocks.
        EXPECT_EQ(blocks, 0);
        EXPECT_GT(tail, 900 * 5);
    } else if (!c.changes) {
        EXPECT_EQ(tail, 0);
        EXPECT_GT(blocks, 0);
        for (const auto& row : conn->query("SELECT entries FROM search_post_blocks")) EXPECT_LE(row.i64(0), 512);
    }
    fold_all(5000, 200, [](int) {});
    expect_exact(label + ", walked and folded");
}

INSTANTIATE_TEST_SUITE_P(Walks, PostWalkTest,
                         ::testing::Values(WalkCase{true, 37, false}, WalkCase{true, 2000, false},
                                           WalkCase{true, 23, true}, WalkCase{false, 50, false},
                                           WalkCase{false, 23, true}));

// A walk begun again over posts whose bodies and times changed behind the
// index (their queued rows gone, as after a restore) meets the pieces the
// posts held before: batches of hundreds of such posts write what changed
// and take out what the posts left, into the blocks or into the tail, and
// the lists are the posts' own, then once folded too.
class PostRewalkTest : public PostBlocksTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PostRewalkTest, AWalkBegunAgainOverChangedPostsLeavesTheListsOfThePosts) {
    const bool contracted = GetParam();
    const std::string label = contracted ? "into the blocks" : "into the tail";
    start_unwalked(900, contracted);
    walk_all(2000, [](int) {});
    expect_exact(label + ", walked");
    sql("UPDATE posts SET content = CONCAT(content, ' baleine corsaire') WHERE id % 3 <> 0");
    sql("UPDATE posts SET created_at = created_at - INTERVAL 2 HOUR WHERE id % 5 = 0");
    sql("DELETE FROM search_index_pending");
    sql(std::string(kRestartPostWalk));
    walk_all(2000, [](int) {});
    ASSERT_EQ(count("SELECT done FROM search_post_layout"), 1);
    expect_exact(label + ", walked again");
    fold_all(5000, 200, [](int) {});
    expect_exact(label + ", walked again and folded");
}

INSTANTIATE_TEST_SUITE_P(Rewalks, PostRewalkTest, ::testing::Bool());

// The walk into the blocks on a thread, the fold's loop on another and
// writers on three more: the blocks' lease keeps the walk and the fold
// apart, every answer meanwhile names each post once, and the lists are
// the posts' own at the end.
TEST_F(PostBlocksTest, TheWalkIntoTheBlocksBesideTheFoldAndWritersLeavesTheListsExact) {
    start_unwalked(1500, true);
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int w = 0; w < 3; ++w) {
        threads.emplace_back([&, w] {
            auto ctx = test::routine_ctx(*client_);
            std::mt19937 random(215 + w);
            for (int i = 0; i < 300 && !stop; ++i) {
                if (!test::racing_post_write(ctx, random, author_)) break;
            }
        });
    }
    threads.emplace_back([&] {
        auto ctx = test::routine_ctx(*client_);
        while (!stop) fold_search_post_lists(ctx);
    });
    walk_all(40, [&](int) { expect_each_post_once(); });
    stop = true;
    for (auto& t : threads) t.join();
    expect_exact("after the race");
    fold_all(5000, 200, [](int) {});
    expect_exact("after the race, folded");
}

// A platform's first start records the contraction at its ready line, no
// client of the table layout having run: no client reads the tail alone,
// and the walk writes the blocks at once, not a minute later.
TEST_F(PostBlocksTest, AContractionNoTableLayoutClientSawLetsTheWalkWriteTheBlocksAtOnce) {
    start_unwalked(300, false, false);
    for (int pass = 0; pass < 50 && count("SELECT done FROM search_post_layout") == 0; ++pass) fill_search_index(*ctx_);
    ASSERT_EQ(count("SELECT done FROM search_post_layout"), 1);
    EXPECT_FALSE(search_lists_fold_due(*ctx_));  // the readers' delay is not over
    EXPECT_EQ(count("SELECT COUNT(*) FROM search_posts"), 300);
    EXPECT_EQ(count("SELECT COUNT(*) FROM search_post_grams"), 0);
    EXPECT_GT(count("SELECT COUNT(*) FROM search_post_blocks"), 0);
    expect_exact("walked into the blocks at once");

    // The posts written around the client meanwhile go into the tail, and
    // the fold moves them before the delay is over too.
    const auto id = write(body_of(3), 5);
    EXPECT_GT(count("SELECT COUNT(*) FROM search_post_grams"), 0);
    for (int pass = 0; pass < 20 && count("SELECT COUNT(*) FROM search_post_grams") > 0; ++pass)
        fold_search_post_lists(*ctx_);
    EXPECT_EQ(count("SELECT COUNT(*) FROM search_post_grams"), 0);
    EXPECT_EQ(count(fmt::format("SELECT COUNT(*) FROM search_posts WHERE post_id = {}", id)), 1);
    expect_exact("a written post folded at once");
}

// A client of the table layout that said it runs around the contraction
// may have read its layout still there, and reads the tail alone for a
// while: the walk waits the minute left to it, then writes the blocks
// (rather than walk the posts into the tail at about ninety rows a post
// meanwhile).
TEST_F(PostBlocksTest, ATableLayoutClientSeenAroundTheContractionHoldsTheWalkForTheReadersDelay) {
    start_unwalked(300, false);
    record_layout_contraction(*conn, kPostsSearchArea, kPostsSearchLayout);
    for (int pass = 0; pass < 3; ++pass) fill_search_index(*ctx_);
    EXPECT_EQ(count("SELECT COUNT(*) FROM search_post_grams"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM search_posts"), 0);
    EXPECT_EQ(count("SELECT done FROM search_post_layout"), 0);

    // The readers' delay over: the walk goes on, into the blocks.
    sql("UPDATE layout_contractions SET contracted_at = UTC_TIMESTAMP(3) - INTERVAL 1 HOUR WHERE area = "
        "'search_posts'");
    ASSERT_TRUE(test::poll_until([&] { return search_lists_fold_due(*ctx_); }, std::chrono::seconds(30),
                                 std::chrono::milliseconds(100)));
    for (int pass = 0; pass < 50 && count("SELECT done FROM search_post_layout") == 0; ++pass) fill_search_index(*ctx_);
    ASSERT_EQ(count("SELECT done FROM search_post_layout"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM search_posts"), 300);
    EXPECT_EQ(count("SELECT COUNT(*) FROM search_post_grams"), 0);
    EXPECT_GT(count("SELECT COUNT(*) FROM search_post_blocks"), 0);
    expect_exact("walked into the blocks");
}

}  // namespace
}  // namespace qzn
