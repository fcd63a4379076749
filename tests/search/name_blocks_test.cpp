// The accounts' lists kept as posting lists: the blocks' codec, the reader
// against the plain scan with the fold held at each of its stopping points
// while accounts are renamed, made and deleted, and a client of the
// release before beside a current one through the contraction.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>
#include <set>

#include "core/client_releases.hpp"
#include "core/db_steps.hpp"
#include "core/texts.hpp"
#include "search/internal.hpp"
#include "search/layouts.hpp"
#include "search/name_blocks.hpp"
#include "search/name_fold.hpp"
#include "search/name_writes.hpp"
#include "search/queue.hpp"
#include "search/reader.hpp"
#include "search/walks.hpp"
#include "groups_support.hpp"
#include "release_clients.hpp"
#include "support/slow_factor.hpp"

namespace qzn {
namespace {

SearchEntry entry(std::string rank, std::string ref) {
    return SearchEntry{std::move(rank), std::move(ref)};
}

TEST(NameBlocksCodec, EntriesComeBackAsWritten) {
    const std::string long_rank(512, '\x7f');
    const std::string arabic = "\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85";  // as bytes of a key
    struct Case {
        const char* label;
        std::vector<SearchEntry> entries;
    };
    const Case cases[] = {
        {"one entry", {entry("\x0e\x33", search_user_ref(1))}},
        {"one order key, several rows",
         {entry("ab", search_user_ref(1)), entry("ab", search_user_ref(2)), entry("ab", search_user_ref(300))}},
        {"keys that share nothing", {entry("", search_user_ref(0)), entry("\xff", std::string(64, '\xff'))}},
        {"the longest keys", {entry(long_rank.substr(0, 511), "a"), entry(long_rank, "a"), entry(long_rank, "b")}},
        {"zero and high bytes",
         {entry(std::string("\0\0", 2), std::string("\0", 1)), entry(std::string("\0\x01", 2), "\x80\x80"),
          entry("\xff\xfe", "\x01")}},
        {"non-ASCII and Arabic keys",
         {entry("caf\xc3\xa9", search_user_ref(7)), entry(arabic, search_user_ref(3)),
          entry(arabic + "\xd9\x8a", search_user_ref(3))}},
    };
    for (const auto& c : cases) {
        const auto bytes = encode_name_entries(c.entries);
        EXPECT_EQ(decode_name_entries(c.entries.front(), bytes, c.entries.size()), c.entries) << c.label;
    }
    // A run of close keys costs a few bytes an entry.
    std::vector<SearchEntry> close;
    for (int i = 0; i < 128; ++i) close.push_back(entry(fmt::format("zorglub_{:05}", i), search_user_ref(1000 + i)));
    EXPECT_LT(encode_name_entries(close).size(), 128u * 12);
}

TEST(NameBlocksCodec, BytesThatAreNoBlockAreRefused) {
    const std::vector<SearchEntry> entries{entry("ab", "1"), entry("abc", "2"), entry("b", "1")};
    const auto bytes = encode_name_entries(entries);
    struct Case {
        const char* label;
        std::string bytes;
        std::size_t count;
    };
    const Case cases[] = {
        {"cut short", bytes.substr(0, bytes.size() - 1), 3},
        {"a count that differs", bytes, 2},
        {"more shared than the key before has",
         std::string("\x09\x00\x00\x01"
                     "1",
                     5),
         2},
        {"a length past the end", std::string("\x00\x7f", 2), 2},
        {"a length without end", std::string(8, '\xff'), 2},
        {"an entry not after the one before", std::string("\x02\x00\x01\x00", 4), 2},
    };
    for (const auto& c : cases)
        EXPECT_THROW(decode_name_entries(entries.front(), c.bytes, c.count), std::runtime_error) << c.label;
}

TEST(NameBlocksCodec, RunsKeepTheBlocksBounded) {
    for (const std::size_t size : {0u, 1u, 160u, 161u, 256u, 300u, 1000u}) {
        std::vector<SearchEntry> entries;
        for (std::size_t i = 0; i < size; ++i) entries.push_back(entry(fmt::format("{:05}", i), "r"));
        std::size_t covered = 0;
        for (const auto run : name_block_runs(entries)) {
            EXPECT_FALSE(run.empty()) << size;
            EXPECT_LE(run.size(), kMostNameBlockEntries) << size;
            EXPECT_EQ(run.data(), entries.data() + covered) << size;
            covered += run.size();
        }
        EXPECT_EQ(covered, size);
    }
}

// A block's entries with others merged in, as the walk and the fold write
// them: the same as the entries merged in order, each once, those refused
// left out, in bounded blocks that start where the next one's run begins.
TEST(NameBlocksCodec, MergedEntriesAreTheUnionInOrderInBoundedBlocks) {
    const auto numbered = [](std::initializer_list<int> numbers) {
        std::vector<SearchEntry> out;
        for (const auto n : numbers) out.push_back(entry(fmt::format("name{:04}", n), search_user_ref(n)));
        return out;
    };
    std::vector<int> many;
    for (int i = 0; i < 300; i += 2) many.push_back(i);
    std::vector<SearchEntry> stored_many;
    for (const auto n : many) stored_many.push_back(entry(fmt::format("name{:04}", n), search_user_ref(n)));
    struct Case {
        const char* label;
        std::vector<SearchEntry> stored;  // none: a new block
        std::vector<SearchEntry> added;
        bool keep_odd_only;
    };
    const Case cases[] = {
        {"into a new block", {}, numbered({3, 5, 9}), false},
        {"between, before and after the stored ones", numbered({10, 20, 30}), numbered({5, 15, 35}), false},
        {"entries it holds already", numbered({10, 20, 30}), numbered({10, 25, 30}), false},
        {"the stored first refused", numbered({10, 21, 30}), numbered({11}), true},
        {"all refused", numbered({10, 20}), numbered({30}), true},
        {"past the largest block", stored_many, numbered({1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 299}), false},
    };
    for (const auto& c : cases) {
        std::set<SearchEntry> expected;
        const auto keep = [&](std::string_view, std::string_view ref) {
            return !c.keep_odd_only || search_user_id(ref) % 2 == 1;
        };
        for (const auto* part : {&c.stored, &c.added})
            for (const auto& e : *part)
                if (keep(e.rank, e.ref)) expected.insert(e);
        std::optional<NameBlock> stored;
        if (!c.stored.empty()) stored = NameBlock{c.stored.front(), c.stored.size(), encode_name_entries(c.stored)};
        const auto blocks = merge_name_entries(stored ? &*stored : nullptr, c.added, keep);
        std::vector<SearchEntry> merged;
        for (const auto& block : blocks) {
            EXPECT_LE(block.count, kMostNameBlockEntries) << c.label;
            const auto entries = decode_name_entries(block.first, block.entries, block.count);
            merged.insert(merged.end(), entries.begin(), entries.end());
        }
        EXPECT_EQ(merged, std::vector<SearchEntry>(expected.begin(), expected.end())) << c.label;
        EXPECT_EQ(blocks.size(), expected.size() > kMostNameBlockEntries ? 2u : expected.empty() ? 0u : 1u) << c.label;
    }
    // A block that does not hold its count is refused, not written over.
    const auto held = numbered({10, 20});
    const NameBlock short_count{held.front(), 3, encode_name_entries(held)};
    EXPECT_THROW(merge_name_entries(&short_count, numbered({15}), [](auto, auto) { return true; }), std::runtime_error);
}

// Whether each list's blocks, read in their keys' order, hold their
// entries once and in order: a block written again under a new first key
// that left its old row would hold entries twice, out of the order.
bool blocks_in_order(db::Connection& conn) {
    std::int64_t domain = -1;
    std::int64_t gram = 0;
    std::optional<SearchEntry> last;
    for (const auto& row : conn.query("SELECT domain, gram, first_rank, first_ref, entries, entry_count FROM "
                                      "search_name_blocks ORDER BY domain, gram, first_rank, first_ref")) {
        if (row.i64(0) != domain || row.i64(1) != gram) last.reset();
        domain = row.i64(0);
        gram = row.i64(1);
        for (auto& e : decode_name_entries(SearchEntry{text_of(row.blob(2)), text_of(row.blob(3))},
                                           text_of(row.blob(4)), static_cast<std::size_t>(row.i64(5)))) {
            if (last && !(*last < e)) return false;
            last = std::move(e);
        }
    }
    return true;
}

class NameBlocksTest : public test::GroupsTest {
protected:
    void SetUp() override {
        GroupsTest::SetUp();
        sql("ALTER TABLE users ADD COLUMN IF NOT EXISTS nickname VARCHAR(64) NULL AFTER username");
        sql("ALTER TABLE users ADD COLUMN IF NOT EXISTS last_city VARCHAR(128) NULL");
        // The tests of this program share a database: what one left goes.
        sql("DELETE FROM users WHERE username LIKE '%zorg%'");
        sql("DELETE FROM search_grams WHERE domain BETWEEN 2 AND 4");
        sql("DELETE FROM search_name_blocks");
        sql("DELETE FROM layout_contractions WHERE area = 'search_posts' AND below_layout > 2");
        // A client of the release before that runs beside this one ran
        // first: this one's fill would give its layout up at once otherwise.
        if (older_first_) previous_ = client(kPostsTableLayout);
        current_ = client(kPostsSearchLayout);
        auto ctx = test::routine_ctx(*current_);
        restart_search_index_fill(ctx);
        while (!search_domain_ready(ctx, SearchDomain::UserName)) fill_search_index(ctx);
    }

    std::unique_ptr<Backend> client(int layout) {
        return test::release_client(database().url(), layout, std::chrono::seconds(4));
    }

    // The account's row written as its writers write it, with its entries.
    template <typename Write>
    void write(Backend& backend, Write&& change) {
        auto ctx = test::routine_ctx(backend);
        db_transaction_step("account", [&] {
            auto tx = ctx.db().begin();
            const auto id = change(*tx);
            index_user_for_search(ctx, *tx, id);
            tx.commit();
        });
    }
    std::int64_t account(Backend& backend, const std::string& name, const std::string& nickname = "") {
        std::int64_t id = 0;
        write(backend, [&](db::Connection& tx) {
            id = static_cast<std::int64_t>(
                tx.exec("INSERT INTO users (username, email, password, nickname) VALUES (?, ?, 'x', NULLIF(?, ''))",
                        name, name + "@example.test", nickname)
                    .last_insert_id);
            return id;
        });
        return id;
    }
    void rename(std::int64_t id, const std::string& name, const std::string& nickname) {
        rename(*current_, id, name, nickname);
    }
    void rename(Backend& backend, std::int64_t id, const std::string& name, const std::string& nickname) {
        write(backend, [&](db::Connection& tx) {
            tx.exec("UPDATE users SET username = ?, nickname = NULLIF(?, '') WHERE id = ?", name, nickname, id);
            return id;
        });
    }
    void remove(std::int64_t id) {
        auto ctx = test::routine_ctx(*current_);
        db_transaction_step("account", [&] {
            auto tx = ctx.db().begin();
            tx->exec("DELETE FROM users WHERE id = ?", id);
            forget_user_for_search(ctx, *tx, id);
            tx.commit();
        });
    }

    // The table layout given up, and long enough ago for the fold.
    void contract() {
        record_layout_contraction(*conn, kPostsSearchArea, kPostsSearchLayout);
        auto ctx = test::routine_ctx(*current_);
        ASSERT_TRUE(test::poll_until([&] { return search_lists_fold_due(ctx); }, std::chrono::seconds(30),
                                     std::chrono::milliseconds(100)));
    }
    // One batch of each domain; the rows moved.
    std::int64_t fold(std::int64_t most) {
        auto ctx = test::routine_ctx(*current_);
        std::int64_t moved = 0;
        for (const auto domain : {SearchDomain::UserName, SearchDomain::UserNickname, SearchDomain::UserCity})
            moved += fold_name_batch(ctx, domain, most);
        return moved;
    }

    // The accounts the index's walk of `domain` finds for `term`, each
    // checked as the callers check a candidate, in the walk's order.
    std::vector<std::int64_t> walked(SearchDomain domain, const std::string& term) {
        auto ctx = test::routine_ctx(*current_);
        const auto pattern = "%" + term + "%";
        auto read = ctx.db().acquire();
        SearchWalk walk(*read, domain, pattern_grams(ctx, pattern, domain));
        std::vector<std::int64_t> out;
        for (auto entries = walk.next(7); !entries.empty(); entries = walk.next(7)) {
            for (const auto& e : entries) {
                const auto id = search_user_id(e.ref);
                const auto kept = conn->query_one(
                    fmt::format("SELECT COUNT(*) FROM users WHERE id = ? AND LOWER(COALESCE({}, '')) LIKE ?",
                                column_of(domain)),
                    id, pattern);
                if (kept->i64(0) > 0) out.push_back(id);
            }
        }
        return out;
    }
    std::vector<std::int64_t> scanned(SearchDomain domain, const std::string& term) {
        std::vector<std::int64_t> out;
        for (const auto& row :
             conn->query(fmt::format("SELECT id FROM users WHERE LOWER(COALESCE({}, '')) LIKE ? ORDER BY "
                                     "WEIGHT_STRING(username), id",
                                     column_of(domain)),
                         "%" + term + "%"))
            out.push_back(row.i64(0));
        return out;
    }
    static const char* column_of(SearchDomain domain) {
        return domain == SearchDomain::UserName ? "username" : "nickname";
    }
    void expect_exact(const std::string& when) {
        for (const auto domain : {SearchDomain::UserName, SearchDomain::UserNickname}) {
            for (const auto* term : {"zorg", "org0", "g01", "_ab", "renamed", "nick", "ick1", "zz", "elod",
                                     "\u0633\u0644\u0627", "\u00df"})
                EXPECT_EQ(walked(domain, term), scanned(domain, term))
                    << when << ", \"" << term << "\" in domain " << static_cast<int>(domain);
        }
    }

    // The names the search command of `backend` finds for `term`, and the
    // plain scan's.
    std::vector<std::string> found(Backend& backend, const std::string& term) {
        const auto r = test::call(backend, "search_global", {{"query", term}, {"limit", 20}});
        EXPECT_TRUE(r.ok) << r.error();
        std::vector<std::string> out;
        if (r.ok)
            for (const auto& u : r.value["users"]) out.push_back(u["username"].get<std::string>());
        return out;
    }
    std::vector<std::string> scanned_names(const std::string& term) {
        std::vector<std::string> out;
        for (const auto& row :
             conn->query("SELECT username FROM users WHERE LOWER(username) LIKE ? ORDER BY username LIMIT 20",
                         "%" + term + "%"))
            out.push_back(row.str(0));
        return out;
    }
    void expect_found(Backend& backend, const std::string& when) {
        for (const auto* term : {"zorg", "pre", "cur", "late"})
            EXPECT_EQ(found(backend, term), scanned_names(term)) << when << ": " << term;
    }
    // `n` accounts of two-part names, a third with a nickname, then names
    // of other scripts and accents the order holds equal.
    std::vector<std::int64_t> accounts(int n) {
        const char* words[] = {"ab", "cd", "ef", "gh"};
        std::vector<std::int64_t> ids;
        for (int i = 0; i < n; ++i)
            ids.push_back(account(*current_, fmt::format("zorg{:03}_{}", i, words[i % 4]),
                                  i % 3 == 0 ? fmt::format("nick{}", i) : std::string()));
        for (const auto* name : {"zorg\u00c9lodie", "zorgelodie2", "zorg_\u0633\u0644\u0627\u0645", "zorg\u00df"})
            ids.push_back(account(*current_, name, "nick\u0633\u0644\u0627\u0645"));
        return ids;
    }
    void fold_all() {
        while (fold(100'000) > 0) {
        }
    }

    bool older_first_ = false;
    std::unique_ptr<Backend> previous_;  // with older_first_
    std::unique_ptr<Backend> current_;
};

// The fold held after each batch, accounts renamed, made or deleted before
// the next: the walk answers as the scan at every stop, with each account
// once and in its place; then the tail is empty and the blocks bounded.
TEST_F(NameBlocksTest, TheReaderAnswersThePlainScanAtEveryStopOfTheFold) {
    auto ids = accounts(240);
    // Before the contraction nothing folds.
    {
        auto ctx = test::routine_ctx(*current_);
        fold_search_names(ctx);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM search_name_blocks"), 0);
    contract();

    std::size_t next = 0;
    int made = 0;
    struct Case {
        const char* label;
        std::int64_t batch;
        std::function<void()> race;
    };
    const Case cases[] = {
        {"the whole tail in one batch", 100'000, [] {}},
        {"renamed, to another place in the order", 37,
         [this, &ids, &next] {
             const auto id = ids[next++ * 7 % ids.size()];
             rename(id, fmt::format("zorg{}_renamed", 999 - id % 500), fmt::format("nick{}", id));
         }},
        {"renamed back and forth", 37,
         [this, &ids, &next] {
             const auto id = ids[next++ * 11 % ids.size()];
             rename(id, fmt::format("azorg{}", id), "");
             rename(id, fmt::format("zorg{:03}_ab", id % 1000), fmt::format("nick{}", id));
         }},
        {"new accounts", 37,
         [this, &made] { account(*current_, fmt::format("zorg{:03}_zz", 500 + made++), "nickzz"); }},
        {"deleted accounts", 37,
         [this, &ids, &next] {
             const auto at = next++ * 13 % ids.size();
             remove(ids[at]);
             ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(at));
         }},
    };
    for (const auto& c : cases) {
        // Fresh tail rows for the case to fold.
        for (int i = 0; i < 4; ++i) c.race();
        expect_exact(std::string(c.label) + ", before the fold");
        for (int stop = 1; fold(c.batch) > 0; ++stop) {
            if (stop <= 6) c.race();
            expect_exact(fmt::format("{}, stop {}", c.label, stop));
            EXPECT_TRUE(blocks_in_order(*conn)) << c.label << ", stop " << stop;
        }
        EXPECT_EQ(count("SELECT COUNT(*) FROM search_grams WHERE domain BETWEEN 2 AND 4"), 0) << c.label;
        expect_exact(std::string(c.label) + ", folded");
    }
    EXPECT_GT(count("SELECT COUNT(*) FROM search_name_blocks"),
              count("SELECT COUNT(DISTINCT domain, gram) FROM search_name_blocks"));
    EXPECT_LE(count("SELECT MAX(entry_count) FROM search_name_blocks"), kMostNameBlockEntries);
}

// The fold, registrations and nickname changes at once, each in its own
// thread, while a reader walks: no call fails, and no walk answers an
// account twice (an entry moved into its block meanwhile is met once).
// Then renames beside the fold (a walk may meet a renamed account at both
// places, with or without blocks); once they stop, the walk answers as
// the scan.
TEST_F(NameBlocksTest, WritesAndTheFoldAtOnceLeaveTheListsExact) {
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 120; ++i) ids.push_back(account(*current_, fmt::format("zorg{:03}_ab", i)));
    contract();
    std::atomic<bool> running{true};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    const auto start = [&](auto work) {
        threads.emplace_back([&, work] {
            try {
                for (int round = 0; running.load(); ++round) work(round);
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
                ++failures;
            }
        });
    };
    const auto stop = [&] {
        running.store(false);
        for (auto& t : threads) t.join();
        threads.clear();
        running.store(true);
    };
    const auto folding = [&](int) {
        if (fold(29) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    start(folding);
    start([&](int round) { account(*current_, fmt::format("zorg9{:03}_new", round)); });
    start([&](int round) {
        const auto id = ids[static_cast<std::size_t>(round * 17) % ids.size()];
        write(*current_, [&](db::Connection& tx) {
            tx.exec("UPDATE users SET nickname = ? WHERE id = ?", fmt::format("nick{}", round), id);
            return id;
        });
    });
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
         std::chrono::steady_clock::now() < until;) {
        const auto found = walked(SearchDomain::UserName, "zorg");
        const std::set<std::int64_t> once(found.begin(), found.end());
        EXPECT_EQ(once.size(), found.size()) << "an account answered twice";
        EXPECT_GE(found.size(), ids.size());
    }
    stop();
    start(folding);
    start([&](int round) {
        const auto id = ids[static_cast<std::size_t>(round * 17) % ids.size()];
        rename(id, fmt::format("zorg{:03}_{}", (id * 7 + round) % 1000, round % 2 ? "ab" : "cd"), "");
    });
    std::this_thread::sleep_for(std::chrono::seconds(2));
    stop();
    EXPECT_EQ(failures.load(), 0);
    expect_exact("after the race");
    fold_all();
    expect_exact("after the race, folded");
}

// A client of the release before (the posts' table layout) beside a current
// one: names written through either are found through both until the
// contraction; after it the fold moves them into blocks, the older client
// says that a newer release uses the database, and what it still writes is
// found by the current one at once, and once folded.
class NameBlocksBesideAnOlderClientTest : public NameBlocksTest {
protected:
    NameBlocksBesideAnOlderClientTest() { older_first_ = true; }
};

TEST_F(NameBlocksBesideAnOlderClientTest, NamesOfBothReleasesAreFoundThroughBothThenThroughTheCurrentOne) {
    auto& previous = previous_;
    std::vector<std::int64_t> theirs;
    for (int i = 0; i < 6; ++i) {
        theirs.push_back(account(*previous, fmt::format("zorgpre{}", i)));
        account(*current_, fmt::format("zorgcur{}", i));
    }
    rename(*previous, theirs[0], "zorgpre0x", "");
    rename(*current_, theirs[1], "azorgcur1x", "");
    {
        // The loop's pass: nothing is due.
        auto ctx = test::routine_ctx(*current_);
        fold_search_names(ctx);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM search_name_blocks"), 0);
    expect_found(*previous, "both running, through the previous one");
    expect_found(*current_, "both running, through the current one");

    contract();
    fold_all();
    EXPECT_GT(count("SELECT COUNT(*) FROM search_name_blocks"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM search_grams WHERE domain BETWEEN 2 AND 4"), 0);
    expect_found(*current_, "folded");
    EXPECT_EQ(test::call(*previous, "search_global", {{"query", "zorg"}}).error(), texts::kNewerReleaseInUse);
    EXPECT_EQ(test::call(*previous, "universal_search", {{"query", "zorg"}}).error(), texts::kNewerReleaseInUse);

    // What the older client still writes: found at once, and once folded.
    account(*previous, "zorglate1");
    rename(*previous, theirs[2], "zorglate2", "");
    expect_found(*current_, "written by the older client after the contraction");
    fold_all();
    expect_found(*current_, "written by the older client after the contraction, folded");
}

}  // namespace
}  // namespace qzn
