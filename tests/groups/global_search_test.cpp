// The global search read through its character index: each list equals a
// plain scan of the table for every kind of text, however old the match,
// and every write, rename and deletion keeps the index.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "accounts/passwords.hpp"
#include "core/group_member_counts.hpp"
#include "core/text.hpp"
#include "groups/global_search.hpp"
#include "search/post_writes.hpp"
#include "search/internal.hpp"
#include "search/queue.hpp"
#include "search/reader.hpp"
#include "search/walks.hpp"
#include "social/post_records.hpp"
#include "social/presence.hpp"
#include "social/profile_columns.hpp"
#include "groups_support.hpp"
#include "search/release_clients.hpp"
#include "support/slow_factor.hpp"

namespace qzn {
namespace {

std::vector<std::string> texts_of(const json& hits, const char* key);
std::vector<std::string> sorted(std::vector<std::string> v);

class GlobalSearchIndexTest : public test::GroupsTest {
protected:
    void SetUp() override {
        GroupsTest::SetUp();
        auto ctx = test::routine_ctx(*backend_);
        ensure_username_style_column(ctx);
        ensure_presence_rule_tables(ctx);
        ensure_post_tables(ctx);
        ensure_search_index(ctx);
        sql("ALTER TABLE users ADD COLUMN IF NOT EXISTS nickname VARCHAR(64) NULL AFTER username");
        for (const char* table :
             {"user_profiles", "user_privacy", "search_grams", "search_post_grams", "search_places", "search_posts",
              "search_index_pending", "search_short_counts", "search_post_short", "search_short_pending"})
            sql(std::string("DELETE FROM ") + table);
        sql("UPDATE search_short_fill SET next_after = 0, done = 0");
        restart_search_index_fill(ctx);
    }

    // Indexes every row written so far (the fill of an existing database).
    void fill() {
        auto ctx = test::routine_ctx(*backend_);
        restart_search_index_fill(ctx);
        while (!search_domain_ready(ctx, SearchDomain::PostBody) || !search_domain_ready(ctx, SearchDomain::UserName) ||
               !search_domain_ready(ctx, SearchDomain::GroupName) ||
               !search_domain_ready(ctx, SearchDomain::GroupDescription) ||
               count("SELECT COUNT(*) FROM search_index_fill WHERE domain = 10 AND done = 0") > 0 ||
               count("SELECT COUNT(*) FROM search_short_fill WHERE done = 0") > 0) {
            fill_search_index(ctx);
            fill_search_short_pieces(ctx);
        }
    }

    std::int64_t post(std::int32_t author, const std::string& content, const char* city = nullptr,
                      const char* country = nullptr) {
        return static_cast<std::int64_t>(
            conn->exec("INSERT INTO posts (user_id, username, content, visibility, city, country, created_at) VALUES "
                       "(?, 'x', ?, 'public', ?, ?, NOW() - INTERVAL 2 YEAR)",
                       author, content, city ? std::optional<std::string>(city) : std::nullopt,
                       country ? std::optional<std::string>(country) : std::nullopt)
                .last_insert_id);
    }

    // Every list of the search for `term` equals the plain scan.
    void expect_as_scanned(const std::string& term, const std::string& when) {
        const auto q = to_lower_unicode(term);
        const auto pattern = "%" + q + "%";
        const auto found = ok("search_global", {{"query", term}, {"limit", 20}});
        EXPECT_EQ(texts_of(found["posts"], "id"), scanned_posts(pattern)) << when << ": " << term;
        EXPECT_EQ(texts_of(found["users"], "username"), scanned_users(pattern)) << when << ": " << term;
        EXPECT_EQ(sorted(texts_of(found["groups"], "id")), scanned_groups(pattern)) << when << ": " << term;
        EXPECT_EQ(cities_of(found), scanned_cities(pattern)) << when << ": " << term;
    }
    // The cities of the empty search (every one, by their kept counts)
    // equal the plain count.
    void expect_counts_as_scanned(const std::string& when) {
        EXPECT_EQ(cities_of(ok("search_global", {{"query", ""}, {"limit", 50}})), scanned_cities("%")) << when;
    }
    static std::vector<std::string> cities_of(const json& found) {
        std::vector<std::string> out;
        for (const auto& c : found["cities"])
            out.push_back(to_lower_unicode(c["name"].get<std::string>()) + ":" + c["post_count"].dump());
        std::sort(out.begin(), out.end());
        return out;
    }
    std::int64_t queued() { return count("SELECT COUNT(*) FROM search_index_pending"); }
    // Thirty accounts "zed00" to "zed29" written before the triggers, their
    // walk set back to its start (as a first start finds them).
    void write_names_before_their_walk() {
        for (int i = 0; i < 30; ++i)
            exec("INSERT INTO users (username, email, password) VALUES (?, ?, 'x')", fmt::format("zed{:02}", i),
                 fmt::format("zed{}@example.test", i));
        auto ctx = test::routine_ctx(*backend_);
        ensure_search_index_triggers(ctx);
        sql("DELETE FROM search_index_pending");
        restart_search_index_fill(ctx);
    }

    // The walk of the posts (of the names) held as if it had passed the
    // rows up to `through` only.
    void hold_post_walk(std::int64_t through) {
        exec("UPDATE search_post_layout SET done = 0, next_after = UNHEX(LPAD(HEX(?), 16, '0')) WHERE id = 1", through);
    }
    void hold_names_walk(std::int64_t through) {
        exec("UPDATE search_index_fill SET done = 0, next_after = UNHEX(LPAD(HEX(?), 16, '0')) WHERE domain = 2",
             through);
    }
    // The walk of the groups' names held past the ids up to `through`.
    void hold_groups_walk(const std::string& through) {
        exec("UPDATE search_index_fill SET done = 0, next_after = ? WHERE domain = ?", through,
             static_cast<std::int64_t>(SearchDomain::GroupName));
    }
    // The groups' member counts kept, so that the groups are read on their
    // size index.
    void keep_member_counts() {
        auto ctx = test::routine_ctx(*backend_);
        restart_group_member_counts(ctx);
        for (int batch = 0; batch < 1'000 && fill_group_member_counts_batch(ctx); ++batch) {
        }
        ASSERT_TRUE(group_member_counts_kept(ctx));
    }
    // A client whose lists read at most `rows` rows of a table past the
    // index.
    std::unique_ptr<Backend> bounded_client(std::int64_t rows) {
        auto settings = Settings::from_environment();
        settings.search_scan_rows = rows;
        return std::make_unique<Backend>([url = database().url()] { return url; }, 2, std::move(settings));
    }
    static bool said_cut(const json& found, const char* list) {
        const auto& cut = found["incomplete"];
        return std::find(cut.begin(), cut.end(), json(list)) != cut.end();
    }
    // The place of row `i` of `rows` in a list's order when the first half
    // is the part a walk held half-way passed: that half on the even places,
    // the other on the odd ones, so that a read of the list's first rows
    // meets both.
    static int alternating_place(int i, int rows) { return i < rows / 2 ? 2 * i : 2 * (i - rows / 2) + 1; }

    // A search while a walk is held half-way: a client that reads at most
    // `bound` rows past the index looks for `term`, `limit` rows a page.
    struct HeldWalkCase {
        std::int64_t bound;
        std::string term;
        std::int64_t limit;
        std::size_t shown;  // the rows listed: the plain scan's first ones
        bool cut;           // whether the list says the bound cut it
    };
    // Each case's list `list` (its rows' `key`) is the first `shown` rows of
    // `scanned(term)`, and it is named among the cut ones (the walk's reason
    // given) exactly when the case says.
    template <typename Scan>
    void expect_held_walk_pages(const char* list, const char* key, std::initializer_list<HeldWalkCase> cases,
                                Scan&& scanned) {
        for (const auto& c : cases) {
            const auto label = fmt::format("bound {}, \"{}\", limit {}", c.bound, c.term, c.limit);
            const auto found =
                test::call(*bounded_client(c.bound), "search_global", {{"query", c.term}, {"limit", c.limit}});
            ASSERT_TRUE(found.ok) << label << ": " << found.error();
            const auto listed = texts_of(found.value[list], key);
            auto expected = scanned(c.term);
            expected.resize(std::min(expected.size(), c.shown));
            EXPECT_EQ(listed, expected) << label;
            EXPECT_EQ(listed.size(), c.shown) << label;
            EXPECT_EQ(said_cut(found.value, list), c.cut) << label;
            if (c.cut) EXPECT_EQ(found.value["incomplete_reason"], "indexing") << label;
        }
    }

    // The first column of each row, as text.
    template <typename... Bound>
    std::vector<std::string> column(const std::string& query, const Bound&... bound) {
        std::vector<std::string> out;
        for (const auto& row : conn->query(query, bound...)) out.push_back(row.str(0));
        return out;
    }

    // What a plain scan of each table answers for the pattern.
    std::vector<std::string> scanned_posts(const std::string& pattern) {
        return column(
            "SELECT p.id FROM posts p JOIN users u ON u.id = p.user_id WHERE p.visibility = 'public' AND "
            "p.qu3nzo_seed_key IS NULL AND p.channel_id IS NULL AND LOWER(p.content) LIKE ? ORDER BY p.created_at "
            "DESC, p.id DESC LIMIT 20",
            pattern);
    }
    std::vector<std::string> scanned_users(const std::string& pattern) {
        std::vector<std::string> out;
        for (const auto& row : conn->query("SELECT username FROM users WHERE LOWER(username) LIKE ? OR "
                                           "LOWER(COALESCE(nickname, '')) LIKE ? OR LOWER(COALESCE(last_city, '')) "
                                           "LIKE ? ORDER BY username LIMIT 20",
                                           pattern, pattern, pattern))
            out.push_back(row.str(0));
        return out;
    }
    std::vector<std::string> scanned_groups(const std::string& pattern) {
        return column("SELECT id FROM `groups` WHERE privacy = 'public' AND LOWER(name) LIKE ? ORDER BY id", pattern);
    }
    // The groups whose name holds `term` in the list's order: an exact name
    // first, then the largest.
    std::vector<std::string> scanned_groups_by_size(const std::string& term) {
        return column(
            "SELECT id FROM `groups` WHERE privacy = 'public' AND LOWER(name) LIKE ? ORDER BY (LOWER(name) = ?) DESC, "
            "member_count DESC, id DESC LIMIT 20",
            "%" + term + "%", term);
    }
    std::vector<std::string> scanned_cities(const std::string& pattern) {
        return column(
            "SELECT CONCAT(LOWER(MIN(TRIM(city))), ':', COUNT(*)) FROM posts WHERE visibility = 'public' AND city IS "
            "NOT NULL AND TRIM(city) <> '' AND LOWER(TRIM(city)) LIKE ? GROUP BY LOWER(TRIM(city)), country ORDER BY "
            "1",
            pattern);
    }
};

std::vector<std::string> texts_of(const json& hits, const char* key) {
    std::vector<std::string> out;
    for (const auto& hit : hits) out.push_back(hit[key].is_string() ? hit[key].get<std::string>() : hit[key].dump());
    return out;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

std::vector<std::int64_t> sorted_ids(std::vector<std::int64_t> v) {
    std::sort(v.begin(), v.end());
    return v;
}

TEST_F(GlobalSearchIndexTest, EveryListEqualsThePlainScanHoweverOldTheMatch) {
    const auto author = user("author");
    for (const auto* body : {"I love Minecraft survie", "Pokémon rouge", "xxfragxx", "今日は東京タワーに行きました",
                             "ポケモンGO", "Run #Speedrun_any% tonight", "50% de réduction", "snake_case rules",
                             "Café crème", "The Witcher 3", "a_b and a%b", "ＡＢＣ wide"})
        post(author, body, "Saint-Étienne", "France");
    // Punctuation inside a text: the posts are listed under no piece across it.
    for (const auto* body : {"Aujourd'hui l'équipe gagne, enfin ! 3-1", "ou bien... (ou pas)", "uu vacuum"})
        post(author, body);
    // Phrases of common words, in their order or not, across punctuation,
    // around a one-letter word, with two spaces.
    for (const auto* body : {"Zelda ce soir on joue", "ce soir, Zelda", "Zelda, ce soir !", "soir ce Zelda",
                             "Ça va il y a Zelda", "ce  soir zelda ce", "ZÉLDA CE SOIRÉE"})
        post(author, body);
    // The same words across a line end, a tab, spaces around a line end.
    for (const auto* body : {"Zelda\r\nce soir", "zelda\r\nce matin", "Zelda\nce soir", "Zelda\rce soir",
                             "Zelda\tce soir", "Zelda \r\n ce soir", "Zelda  \n  ce soir"})
        post(author, body);
    post(author, "Lyon again", " Lyon ", "France");
    post(author, "Lyon", "lyon", "France");
    // Many newer posts that hold none of the texts searched.
    sql(fmt::format(
        "INSERT INTO posts (user_id, username, content, visibility, city, country, created_at) SELECT {}, 'x', "
        "CONCAT('filler ', seq), 'public', 'Paris', 'France', NOW() - INTERVAL seq SECOND FROM seq_1_to_12000",
        author));
    const auto pokefan = user("pokefan");
    exec("UPDATE users SET nickname = 'Maître Pokémon', last_city = 'Kyōto' WHERE id = ?", pokefan);
    user("snake_charmer");
    user("Ana_Lyon");
    exec(
        "INSERT INTO `groups` (id, name, privacy) VALUES ('M1', 'Minecraft Survie FR', 'public'), ('M2', 'Les "
        "Pokémon', 'public'), ('M3', 'Minecraft privé', 'private'), ('M4', '東京タワー部', 'public')");
    fill();

    const char* terms[] = {
        "craft",  // inside a word
        "mon",
        "frag",
        "minecraft survie",
        "the witcher",  // across a space
        "pokemon",
        "CAFE",
        "ÉTIENNE",
        "kyoto",  // accents and case
        "東京タワー",
        "タワー",
        "ぽけもん",  // scripts without spaces, kana forms
        "#speedrun",
        "#Speedrun_any%",  // a tag
        "50%",
        "a%b",
        "a_b",
        "snake_case",
        "e_c",  // the wildcards as typed
        "x",
        "é",
        "ま",
        "ly",
        "ré",
        "go",
        "abc",  // one and two characters
        "zzqxv",
        "q",  // nothing
        "d'hui",
        "l'équipe",
        "gagne, enfin !",
        "3-1",
        "... (",
        "e, e",  // across punctuation
        "zelda ce soir",
        "ce soir",
        "da ce so",
        "soir on",
        "zelda, ce soir",
        "a, ce s",
        "il y a",
        "y a z",
        "ca va",
        "ce  soir",
        "e soir",
        "lda ce",  // phrases
        "zelda\r\nce",
        "zelda\nce",
        "zelda\rce",
        "zelda\tce",
        "a\r\nc",
        " \r\nce",
        "da \r\n ce",
        "zelda  \n  ce",
        "zelda\n",
        "\nce",  // across a line end, a tab
        "ou",
        "uu",
        "e c",
        "n",
        ",",  // pieces without a list of their own: the newest posts are read
    };
    for (const std::string term : terms) {
        auto q = to_lower_unicode(trim_ws(term));
        const bool tag = q.front() == '#';
        while (!q.empty() && q.front() == '#') q.erase(0, 1);
        const auto pattern = "%" + q + "%";
        const auto found = ok("search_global", {{"query", term}, {"limit", 20}});
        EXPECT_EQ(texts_of(found["posts"], "id"), scanned_posts(tag ? "%#" + q + "%" : pattern)) << term;
        EXPECT_EQ(texts_of(found["users"], "username"), scanned_users(pattern)) << term;
        EXPECT_EQ(sorted(texts_of(found["groups"], "id")), scanned_groups(pattern)) << term;
        std::vector<std::string> cities;
        for (const auto& c : found["cities"])
            cities.push_back(to_lower_unicode(c["name"].get<std::string>()) + ":" + c["post_count"].dump());
        EXPECT_EQ(sorted(cities), scanned_cities(pattern)) << term;
    }
    // A post written across a line end once the index is filled is found
    // the same way (queued by the triggers, indexed before the read).
    post(author, "ZELDA\r\nCE SOIR");
    for (const std::string term : {"zelda\r\nce", "a\r\nc", "da\r\nce so"}) expect_as_scanned(term, "written after");
    // The places are counted on write: the empty search reads the counts.
    const auto all = ok("search_global", {{"query", ""}, {"limit", 3}});
    EXPECT_EQ(all["cities"][0], (json{{"name", "Paris"}, {"country", "France"}, {"post_count", 12000}}));
    EXPECT_EQ(all["countries"], (json::array({json{{"name", "France"}, {"post_count", 12014}}})));
}

// While the walk of the posts runs, a search reads the posts it passed
// through the index and the others from the table, newest first, bounded:
// each list is the plain scan's first rows, down to where both reads
// reached, and one the bound cut before it was full says so. The passed and
// the other posts alternate in the page's order (the passed half the lower
// ids), so that both reads find some of each page.
TEST_F(GlobalSearchIndexTest, AWalkHeldHalfWayAnswersThePlainScansFirstRowsAndSaysTheCut) {
    const auto author = user("author");
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 60; ++i) {
        const auto place = alternating_place(i, 60);
        ids.push_back(static_cast<std::int64_t>(
            conn->exec("INSERT INTO posts (user_id, username, content, visibility, city, country, created_at) VALUES "
                       "(?, 'x', ?, 'public', 'Brest', 'France', NOW() - INTERVAL ? MINUTE)",
                       author, fmt::format("entry {}{}", i, i % 3 == 0 ? " zircon" : ""), place)
                .last_insert_id));
    }
    fill();
    hold_post_walk(ids[29]);
    expect_held_walk_pages("posts", "id",
                           {
                               // The 12 newest posts read, half of them passed: two of each read.
                               {12, "zircon", 20, 4, true},
                               // A page full before the read's end is whole.
                               {12, "zircon", 3, 3, false},
                               // Read whole: every post that holds it (one in three).
                               {10'000, "zircon", 20, 20, false},
                               // Held by none: the read says it did not reach every post.
                               {12, "zzqxv", 20, 0, true},
                               {10'000, "zzqxv", 20, 0, false},
                           },
                           [&](const std::string& term) { return scanned_posts("%" + term + "%"); });
    // The places wait for the walk's counts beside more posts than the
    // bound, and say so; beside fewer they are counted at the call.
    const auto few = test::call(*bounded_client(12), "search_global", {{"query", ""}, {"limit", 8}});
    ASSERT_TRUE(few.ok) << few.error();
    EXPECT_TRUE(few.value["cities"].empty());
    EXPECT_TRUE(said_cut(few.value, "cities") && said_cut(few.value, "countries"));
    EXPECT_EQ(cities_of(ok("search_global", {{"query", ""}, {"limit", 8}})), (std::vector<std::string>{"brest:60"}));
    // Once the walk has ended the index answers alone, whole.
    fill();
    const auto after = test::call(*bounded_client(12), "search_global", {{"query", "zircon"}, {"limit", 20}});
    ASSERT_TRUE(after.ok) << after.error();
    EXPECT_EQ(texts_of(after.value["posts"], "id"), scanned_posts("%zircon%"));
    EXPECT_TRUE(after.value["incomplete"].empty());
}

// The same for the accounts while the walk of their names runs: by name, the
// passed (even numbers) and the other accounts (odd) alternating.
TEST_F(GlobalSearchIndexTest, AWalkOfTheNamesHeldHalfWayAnswersThePlainScansFirstRows) {
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 40; ++i) {
        const auto place = alternating_place(i, 40);
        ids.push_back(
            static_cast<std::int64_t>(conn->exec("INSERT INTO users (username, email, password) VALUES (?, ?, 'x')",
                                                 fmt::format("gem{:02}", place), fmt::format("gem{}@example.test", i))
                                          .last_insert_id));
    }
    sql("DELETE FROM search_index_pending");
    fill();
    hold_names_walk(ids[19]);
    expect_held_walk_pages("users", "username",
                           {
                               // The 12 first names read: six passed, found through the index, and
                               // six others.
                               {12, "gem", 20, 12, true},
                               // All ten there are, but the read stopped before the table's end.
                               {12, "gem0", 20, 10, true},
                               {12, "zzqxv", 20, 0, true},
                               {10'000, "gem", 20, 20, false},
                               {10'000, "gem0", 20, 10, false},
                               {10'000, "zzqxv", 20, 0, false},
                           },
                           [&](const std::string& term) { return scanned_users("%" + term + "%"); });
}

// The accounts' walk goes in their names' order, three accounts a
// transaction here; at every stop the pages of a client that reads few rows
// past the index and of one that reads them all are the plain scan's first
// rows in that order (by name, then id), the first cut when it says so.
// Names tie in the collation (an accent apart) and the ids run against the
// names; renames across the walk's place, written around the client, are
// found at their new name.
TEST_F(GlobalSearchIndexTest, TheWalkByNameAnswersThePlainScanAtEveryStop) {
    for (int i = 0; i < 30; ++i) {
        const auto k = (i * 7) % 30;
        exec("INSERT INTO users (username, email, password) VALUES (?, ?, 'x')",
             fmt::format("{}{:02}", k % 2 == 0 ? "gem" : "g\u00e9m", k / 2), fmt::format("walk{}@example.test", k));
    }
    auto ctx = test::routine_ctx(*backend_);
    // As the loop's pass, the triggers first (their making would set the
    // fill back to its start).
    ensure_search_index_triggers(ctx);
    sql("DELETE FROM search_index_pending");
    restart_search_index_fill(ctx);
    const auto expect_pages = [&](const std::string& when) {
        for (const std::int64_t bound : {4, 10'000}) {
            for (const std::string term : {"gem", "gem0", "g\u00e9m1", "zzqxv"}) {
                const auto label = fmt::format("{}, bound {}, \"{}\"", when, bound, term);
                const auto found = test::call(*bounded_client(bound), "search_global", {{"query", term}, {"limit", 8}});
                ASSERT_TRUE(found.ok) << label << ": " << found.error();
                const auto listed = texts_of(found.value["users"], "username");
                const auto pattern = "%" + to_lower_unicode(term) + "%";
                const auto all = column(
                    "SELECT username FROM users WHERE LOWER(username) LIKE ? ORDER BY username, id LIMIT 8", pattern);
                std::vector<std::string> first(
                    all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(all.size(), listed.size())));
                EXPECT_EQ(sorted(listed), sorted(first)) << label;
                // Cut exactly when the bound stopped the read of a page
                // left short (of an empty one too: the rows past the bound
                // are not known).
                if (listed.size() < all.size()) EXPECT_TRUE(said_cut(found.value, "users")) << label;
                if (said_cut(found.value, "users")) EXPECT_LT(listed.size(), 8u) << label;
                if (bound == 10'000) EXPECT_EQ(listed.size(), all.size()) << label;
            }
        }
    };
    expect_pages("before the walk");
    for (int step = 1; walk_users_by_name(ctx, 3); ++step) {
        ASSERT_LT(step, 40);
        if (step == 4) {
            // One it passed goes past its place, one it has not reached
            // comes before it.
            sql("UPDATE users SET username = 'gemzz' WHERE email = 'walk0@example.test'");
            sql("UPDATE users SET username = 'gem000' WHERE email = 'walk28@example.test'");
        }
        expect_pages(fmt::format("step {}", step));
        if (HasFatalFailure()) return;
    }
    EXPECT_TRUE(search_domain_ready(ctx, SearchDomain::UserName));
    expect_pages("after the walk");
}

// During the accounts' walk a page cut by the read's bound still holds the
// account named exactly by the text (any case), wherever its name falls in
// the names' order: before the walk begins and with the walk held part-way.
// A text that names no account answers the plain scan's first rows alone.
TEST_F(GlobalSearchIndexTest, AnExactNameIsFoundDuringTheWalkOfTheNames) {
    write_names_before_their_walk();
    auto ctx = test::routine_ctx(*backend_);
    struct Case {
        std::string term;
        std::vector<std::string> among;  // what the page holds besides the plain scan's first rows
    };
    const Case cases[] = {{"zed29", {"zed29"}}, {"ZED17", {"zed17"}}, {"zed2", {}}, {"zzqxv", {}}};
    const auto expect_pages = [&](const std::string& when) {
        for (const auto& c : cases) {
            const auto label = fmt::format("{}, \"{}\"", when, c.term);
            const auto found = test::call(*bounded_client(4), "search_global", {{"query", c.term}, {"limit", 8}});
            ASSERT_TRUE(found.ok) << label << ": " << found.error();
            auto listed = texts_of(found.value["users"], "username");
            EXPECT_TRUE(said_cut(found.value, "users")) << label;
            for (const auto& name : c.among) {
                const auto at = std::find(listed.begin(), listed.end(), name);
                ASSERT_NE(at, listed.end()) << label;
                listed.erase(at);
            }
            const auto all = scanned_users("%" + to_lower_unicode(c.term) + "%");
            ASSERT_LE(listed.size(), all.size()) << label;
            EXPECT_EQ(listed,
                      std::vector<std::string>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(listed.size())))
                << label;
        }
    };
    expect_pages("before the walk");
    ASSERT_TRUE(walk_users_by_name(ctx, 3));
    ASSERT_TRUE(walk_users_by_name(ctx, 3));
    expect_pages("walk held part-way");
}

// The walk by name beside clients of earlier releases, which walk the same
// fill by id: one that ends it first ends the walk by name, and a fill set
// back to its start (its triggers made again after rows were written around
// them) makes the walk by name begin again, so a name changed meanwhile
// behind its place is indexed as it is now.
TEST_F(GlobalSearchIndexTest, TheWalkByNameEndsWithTheWalkByIdAndBeginsAgainWithTheFill) {
    for (int i = 0; i < 20; ++i)
        exec("INSERT INTO users (username, email, password) VALUES (?, ?, 'x')", fmt::format("pair{:02}", 19 - i),
             fmt::format("pair{}@example.test", i));
    auto ctx = test::routine_ctx(*backend_);
    // As the loop's pass, the triggers first (their making would set the
    // fill back to its start).
    ensure_search_index_triggers(ctx);
    sql("DELETE FROM search_index_pending");
    restart_search_index_fill(ctx);
    const auto found_names = [&](const std::string& term) {
        return sorted(texts_of(ok("search_global", {{"query", term}, {"limit", 12}})["users"], "username"));
    };
    // Ended by id: the walk by name stops, and the index answers alone.
    ASSERT_TRUE(walk_users_by_name(ctx, 4));
    while (walk_users_by_id(ctx)) {
    }
    EXPECT_FALSE(walk_users_by_name(ctx, 4));
    EXPECT_TRUE(search_domain_ready(ctx, SearchDomain::UserName));
    EXPECT_EQ(found_names("pair1"), sorted(column("SELECT username FROM users WHERE username LIKE 'pair1%'")));

    // Ended by id half-way through the walk by name, which then gives up
    // its place at the loop's next pass: set back to its start later, and
    // walked by id past where it stood, the walk by name begins again, and
    // a name it had passed, changed with nothing queued to come before it,
    // is found as it is.
    const auto place_kept = [&] { return count("SELECT COUNT(*) FROM search_name_walk WHERE fill_seen IS NOT NULL"); };
    restart_search_index_fill(ctx);
    ASSERT_TRUE(walk_users_by_name(ctx, 4));
    ASSERT_TRUE(walk_users_by_name(ctx, 4));
    while (walk_users_by_id(ctx)) {
    }
    EXPECT_EQ(place_kept(), 1);
    fill_search_index(ctx);
    EXPECT_EQ(place_kept(), 0);
    sql("UPDATE users SET username = 'aapair' WHERE username = 'pair01'");
    sql("DELETE FROM search_index_pending");
    restart_search_index_fill(ctx);
    exec("UPDATE search_index_fill SET next_after = UNHEX(LPAD(HEX(?), 16, '0')) WHERE domain = 2",
         count("SELECT MAX(id) FROM users") - 5);
    while (walk_users_by_name(ctx, 4)) {
    }
    ASSERT_TRUE(search_domain_ready(ctx, SearchDomain::UserName));
    EXPECT_EQ(found_names("aapair"), std::vector<std::string>{"aapair"});

    // Set back to its start half-way through the walk by name: a name it
    // passed, changed with nothing queued, is found at its new name.
    restart_search_index_fill(ctx);
    ASSERT_TRUE(walk_users_by_name(ctx, 4));
    ASSERT_TRUE(walk_users_by_name(ctx, 4));
    sql("UPDATE users SET username = 'aaapair' WHERE username = 'pair02'");
    sql("DELETE FROM search_index_pending");
    restart_search_index_fill(ctx);
    while (walk_users_by_name(ctx, 4)) {
    }
    ASSERT_TRUE(search_domain_ready(ctx, SearchDomain::UserName));
    EXPECT_EQ(found_names("aaapair"), std::vector<std::string>{"aaapair"});
    EXPECT_EQ(found_names("pair0"), sorted(column("SELECT username FROM users WHERE username LIKE 'pair0%'")));
}

// The groups' walk held half-way: the groups it passed are read through the
// index, the others on the size index, at most the bound's rows; the page is
// the plain scan's first rows (an exact name first, then the largest), and
// one the bound cut before it was full says so. The passed and the other
// groups alternate in the size order, an exact name on either side.
TEST_F(GlobalSearchIndexTest, AWalkOfTheGroupsHeldHalfWayAnswersThePlainScansFirstRows) {
    for (int i = 0; i < 40; ++i) {
        const auto name =
            i == 5 || i == 30 ? std::string(i == 5 ? "Cercle" : "cercle") : fmt::format("Cercle {:02}", i);
        exec("INSERT INTO `groups` (id, name, privacy) VALUES (?, ?, 'public')", fmt::format("W{:02}", i), name);
    }
    sql("DELETE FROM search_index_pending");
    fill();
    keep_member_counts();
    if (HasFatalFailure()) return;
    for (int i = 0; i < 40; ++i) {
        const auto place = alternating_place(i, 40);
        exec("UPDATE `groups` SET member_count = ? WHERE id = ?", 100 - place, fmt::format("W{:02}", i));
    }
    hold_groups_walk("W19");
    expect_held_walk_pages("groups", "id",
                           {
                               // The two exact names, then the others of the 12 largest read (one
                               // of them an exact name): six passed, found through the index, and
                               // five others.
                               {12, "cercle", 20, 13, true},
                               // Those of the passed part above where the read stopped.
                               {12, "cercle 0", 20, 5, true},
                               {12, "zzqxv", 20, 0, true},
                               {10'000, "cercle", 20, 20, false},
                               {10'000, "cercle 0", 20, 9, false},
                               {10'000, "zzqxv", 20, 0, false},
                           },
                           [&](const std::string& term) { return scanned_groups_by_size(term); });
}

// With a bound larger than a batch, the read of a table past the index goes
// on a batch after the last row read: the names and the groups that only the
// second batch reaches are listed, and those past the bound are not, the
// list saying so. No row is passed by the walks here.
TEST_F(GlobalSearchIndexTest, AReadPastTheIndexGoesOnAfterTheLastRowOfEachBatch) {
    sql("INSERT INTO users (username, email, password) SELECT CONCAT('bulk', LPAD(seq, 4, '0')), CONCAT('bulk', seq, "
        "'@example.test'), 'x' FROM seq_0_to_1499");
    // By size (every group empty), the highest id first.
    sql("INSERT INTO `groups` (id, name, privacy) SELECT CONCAT('B', LPAD(seq, 4, '0')), CONCAT('Bloc ', LPAD(seq, 4, "
        "'0')), 'public' FROM seq_0_to_1499");
    sql("DELETE FROM search_index_pending");
    fill();
    keep_member_counts();
    if (HasFatalFailure()) return;
    hold_names_walk(0);
    hold_groups_walk("");
    expect_held_walk_pages("users", "username",
                           {
                               // bulk1000 to bulk1099, past the first thousand names.
                               {1'100, "bulk10", 20, 20, false},
                               // bulk1400 on, past the bound.
                               {1'100, "bulk14", 20, 0, true},
                               {10'000, "bulk14", 20, 20, false},
                           },
                           [&](const std::string& term) { return scanned_users("%" + term + "%"); });
    expect_held_walk_pages("groups", "id",
                           {
                               // B0499 to B0400, past the thousand largest.
                               {1'100, "bloc 04", 20, 20, false},
                               // B0099 down, past the bound.
                               {1'100, "bloc 00", 20, 0, true},
                               {10'000, "bloc 00", 20, 20, false},
                           },
                           [&](const std::string& term) { return scanned_groups_by_size(term); });
}

// A text of one or two characters holds none of the pieces the posts are
// listed under: the counts of the posts' short pieces answer "none" for one
// no post holds, and the lists of the pieces few posts hold find the rest,
// each exact, without reading the posts; a post written around the client's
// writers (an earlier release's writer, which knows nothing of the counts)
// is counted through the triggers' queue.
TEST_F(GlobalSearchIndexTest, ShortTextsAreAnsweredFromTheIndex) {
    sql("SET GLOBAL userstat = 1");
    const auto author = user("author");
    for (const auto* body : {"uu vacuum", "Zelda ce soir", "xq rare", "a, b"}) post(author, body);
    for (int i = 0; i < 30; ++i) post(author, fmt::format("filler {}", i));
    fill();
    const auto posts_read = [&](const std::string& term) {
        const auto before = rows_read_of("posts");
        const auto found = ok("search_global", {{"query", term}, {"limit", 20}});
        const auto read = rows_read_of("posts") - before;
        EXPECT_EQ(texts_of(found["posts"], "id"), scanned_posts("%" + to_lower_unicode(term) + "%")) << term;
        EXPECT_TRUE(found["incomplete"].empty()) << term;
        return read;
    };
    struct Case {
        const char* term;
        bool held;
    };
    const Case cases[] = {{"qx", false}, {"ж", false}, {"x q", false}, {"k", false}, {"uu", true},
                          {"xq", true},  {"q", true},  {"a,", true},   {", b", true}};
    for (const auto& c : cases) {
        const auto read = posts_read(c.term);
        // "none" reads no post; a text held reads its posts by id.
        if (!c.held) EXPECT_EQ(read, 0) << c.term;
        if (c.held)
            EXPECT_LE(read, 4 * static_cast<std::int64_t>(scanned_posts(std::string("%") + c.term + "%").size()))
                << c.term;
    }
    // A post an earlier release's writer wrote: queued for the index, which
    // its writer empties, and for the counts, which it leaves.
    post(author, "kz");
    sql("DELETE FROM search_index_pending");
    EXPECT_EQ(count("SELECT COUNT(*) FROM search_short_pending"), 1);
    posts_read("kz");
    posts_read("k");
    EXPECT_EQ(count("SELECT COUNT(*) FROM search_short_pending"), 0);
    // While the counts are not whole (their walk begun again), a short
    // text is read from the posts, as exact.
    sql("UPDATE search_short_fill SET done = 0, next_after = 0");
    EXPECT_GT(posts_read("qx"), 0);
    fill();
    EXPECT_EQ(posts_read("qx"), 0);
}

// A text made of a few pieces repeated ("4242424", "hahaha"): the index
// holds how often each three-character piece comes in a text (up to three
// times), so the walk reads the rows holding the repeats, where it read
// every row holding each piece once. Each list still equals the scan.
TEST_F(GlobalSearchIndexTest, RepeatedPiecesAreFoundAsScannedAndNarrowTheWalk) {
    // A client of the release before runs beside: the walk writes the
    // tail, whose rows this walk reads.
    const auto older = test::release_client(database().url(), kPostsTableLayout, std::chrono::seconds(300));
    const auto author = user("author");
    sql(fmt::format(
        "INSERT INTO posts (user_id, username, content, visibility, created_at) SELECT {}, 'x', CONCAT(IF(seq % 2 = "
        "0, 'salut u4242 n', 'haha 424242 ha '), seq), 'public', NOW() - INTERVAL seq MINUTE FROM seq_1_to_600",
        author));
    const auto hit = post(author, "xx4242424xx et hahaha");
    post(author, "AAAA aaa");
    post(author, "ÀÀàa");
    post(author, "abcXabc");
    user("z4242424");
    user("u424242");
    fill();
    for (const std::string term :
         {"4242424", "424242", "hahaha", "haha", "aaaa", "aaa", "abcabc", "abcxabc", "ààaa", "42424242", "2424"})
        expect_as_scanned(term, "indexed");
    const auto found = ok("search_global", {{"query", "4242424"}, {"limit", 20}});
    EXPECT_EQ(texts_of(found["posts"], "id"), std::vector<std::string>{std::to_string(hit)});
    // The walk of the posts' bodies reads a few entries, not the 600 rows
    // that hold "424" and "242".
    auto ctx = test::routine_ctx(*backend_);
    SearchWalk walk(*conn, SearchDomain::PostBody, pattern_grams(ctx, "%4242424%", SearchDomain::PostBody));
    EXPECT_EQ(walk.next(20).size(), 1u);
    EXPECT_LT(walk.rows_read(), 40);
}

// A database filled before the repeats were kept is filled again once,
// scanning meanwhile (exact), then answers through the index again.
TEST_F(GlobalSearchIndexTest, AFillMadeBeforeTheRepeatsIsMadeAgain) {
    const auto author = user("author");
    const auto hit = post(author, "ha hahaha");
    post(author, "haha");
    fill();
    // As a database filled by an earlier client leaves it: the body's
    // entries without their repeats.
    sql("UPDATE search_index_fill SET repeats = 0");
    sql("DELETE FROM search_grams");
    exec("INSERT INTO posts (user_id, username, content, visibility) VALUES (?, 'x', 'hahaha encore', 'public')",
         author);
    {
        // The next client to start.
        Backend next([url = database().url()] { return url; }, 2);
        auto started = test::routine_ctx(next);
        ensure_search_index(started);
    }
    auto ctx = test::routine_ctx(*backend_);
    // (The posts' own table kept its repeats.)
    EXPECT_FALSE(search_domain_ready(ctx, SearchDomain::UserName));
    expect_as_scanned("hahaha", "while filled again");
    EXPECT_EQ(count("SELECT COUNT(*) FROM search_index_fill WHERE repeats = 0"), 0);
    fill();
    EXPECT_TRUE(search_domain_ready(ctx, SearchDomain::UserName));
    expect_as_scanned("hahaha", "filled again");
    const auto posts = texts_of(ok("search_global", {{"query", "hahaha"}, {"limit", 20}})["posts"], "id");
    EXPECT_NE(std::find(posts.begin(), posts.end(), std::to_string(hit)), posts.end());
}

// A database whose posts were indexed in the table of every text by the
// release before (before the posts had their own), whose clients stopped
// long ago: the next client reads those lists while it walks its posts
// into their own table, then gives them up, reads its own table and takes
// the old rows out, post by post; exact at every step.
TEST_F(GlobalSearchIndexTest, PostsIndexedInTheSharedTableMoveToTheirOwn) {
    const auto author = user("author");
    std::vector<std::int64_t> ids;
    for (const auto* body : {"ha hahaha", "Le chat dort", "xx4242424xx", "今日は東京タワー", "Une équipe, enfin"})
        ids.push_back(post(author, body));
    const auto settings = [](int layout) {
        auto s = Settings::from_environment();
        s.search_posts_layout = layout;
        s.release_heartbeat = std::chrono::seconds(1);
        s.release_window = std::chrono::seconds(2);
        return s;
    };
    const auto url = database().url();
    // As the release before leaves it: the posts' pieces in the shared
    // table, filled by its own fill.
    for (const char* statement :
         {"DELETE FROM search_post_layout", "DELETE FROM search_post_grams", "DELETE FROM search_posts",
          "DELETE FROM search_places", "DELETE FROM search_grams", "DELETE FROM search_index_fill WHERE domain = 1"})
        sql(statement);
    {
        Backend previous([url] { return url; }, 2, settings(1));
        auto ctx = test::routine_ctx(previous);
        ensure_search_index(ctx);
        for (int pass = 0; pass < 100 && !search_domain_ready(ctx, SearchDomain::PostBody); ++pass)
            fill_search_index(ctx);
    }
    ASSERT_GT(count("SELECT COUNT(*) FROM search_grams WHERE domain = 1"), 0);
    // It stopped long ago.
    sql("DELETE FROM client_releases");
    const auto written = post(author, "écrit pendant le passage");
    const char* terms[] = {"hahaha", "chat", "4242424", "東京", "équipe", "écrit", "e", "zzqxv"};
    Backend next([url] { return url; }, 2, settings(2));
    const auto expect_found = [&](const std::string& when) {
        for (const std::string term : terms) {
            const auto found = test::call(next, "search_global", {{"query", term}, {"limit", 20}});
            ASSERT_TRUE(found.ok) << found.error();
            EXPECT_EQ(texts_of(found.value["posts"], "id"), scanned_posts("%" + to_lower_unicode(term) + "%"))
                << when << ": " << term;
        }
    };
    auto ctx = test::routine_ctx(next);
    ensure_search_index(ctx);
    expect_found("while moved");
    EXPECT_EQ(count("SELECT contracted FROM search_post_layout"), 0);
    // The walk, then the old rows a batch of posts at a time, several
    // passes of the loop.
    EXPECT_TRUE(test::poll_until(
        [&] {
            fill_search_index(ctx);
            expect_found("moving");
            return count("SELECT COUNT(*) FROM search_grams WHERE domain = 1") == 0;
        },
        std::chrono::seconds(60)));
    EXPECT_EQ(count("SELECT contracted FROM search_post_layout"), 1);
    EXPECT_EQ(count("SELECT below_layout FROM layout_contractions WHERE area = 'search_posts'"), 2);
    EXPECT_TRUE(search_domain_ready(ctx, SearchDomain::PostBody));
    EXPECT_EQ(count("SELECT COUNT(*) FROM search_posts WHERE body_key IS NOT NULL"),
              static_cast<std::int64_t>(ids.size()) + 1);
    expect_found("moved");
    const auto found = texts_of(ok("search_global", {{"query", "écrit"}, {"limit", 20}})["posts"], "id");
    EXPECT_EQ(found, std::vector<std::string>{std::to_string(written)});
}

// A database whose posts were indexed before their phrase windows walks
// them once more to add them; meanwhile the index answers without them
// (exact: a phrase reads every post holding its words), then with them.
TEST_F(GlobalSearchIndexTest, PostsIndexedBeforeTheirPhraseWindowsGetThem) {
    const auto author = user("author");
    const auto hit = post(author, "Zelda ce soir on joue");
    const auto apart = post(author, "Zelda joue ce soir");
    fill();
    std::vector<std::int64_t> with;
    {
        // Asked on a client of its own: a client that saw the windows filled
        // requires them from then on.
        Backend filled([url = database().url()] { return url; }, 2);
        auto ctx = test::routine_ctx(filled);
        with = pattern_grams(ctx, "%zelda ce soir%", SearchDomain::PostBody);
    }
    // As an earlier client leaves it: no phrase windows, nor their fill.
    sql("DELETE FROM search_index_fill WHERE domain = 10");
    Backend next([url = database().url()] { return url; }, 2);
    auto started = test::routine_ctx(next);
    ensure_search_index(started);
    const auto without = pattern_grams(started, "%zelda ce soir%", SearchDomain::PostBody);
    std::vector<std::int64_t> windows;
    std::set_difference(with.begin(), with.end(), without.begin(), without.end(), std::back_inserter(windows));
    ASSERT_FALSE(windows.empty());
    for (const auto gram : windows) exec("DELETE FROM search_post_grams WHERE gram = ?", gram);
    const auto walked = [&](Ctx& c) {
        SearchWalk walk(*conn, SearchDomain::PostBody, pattern_grams(c, "%zelda ce soir%", SearchDomain::PostBody));
        std::vector<std::int64_t> ids;
        for (const auto& entry : walk.next(20)) ids.push_back(search_post_id(entry.ref));
        return sorted_ids(ids);
    };
    EXPECT_TRUE(search_domain_ready(started, SearchDomain::PostBody));
    EXPECT_EQ(walked(started), sorted_ids({hit, apart}));
    expect_as_scanned("zelda ce soir", "while the windows are added");
    for (int pass = 0; pass < 20 && count("SELECT COUNT(*) FROM search_index_fill WHERE domain = 10 AND done = 0") > 0;
         ++pass)
        fill_search_index(started);
    EXPECT_EQ(pattern_grams(started, "%zelda ce soir%", SearchDomain::PostBody), with);
    EXPECT_EQ(walked(started), std::vector<std::int64_t>{hit});
    expect_as_scanned("zelda ce soir", "windows added");
}

// A database that never had an index walks its posts once: the first walk
// writes every piece with the phrase windows, and the steps meant for the
// fills of earlier clients (the repeats, the posts' own table) leave the
// rows it starts from as they are.
TEST_F(GlobalSearchIndexTest, ANeverIndexedDatabaseWalksItsPostsOnce) {
    const auto author = user("author");
    const auto hit = post(author, "Zelda ce soir on joue");
    post(author, "Zelda joue ce soir");
    sql("DROP TABLE search_index_fill");
    Backend next([url = database().url()] { return url; }, 2);
    auto started = test::routine_ctx(next);
    ensure_search_index(started);
    EXPECT_EQ(count("SELECT COUNT(*) FROM search_index_fill WHERE domain = 10 AND done = 1"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM search_index_fill WHERE domain <> 10 AND done = 1"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM search_index_fill WHERE repeats = 0 OR post_table = 0"), 0);
    // A second start (another client) changes nothing.
    {
        Backend other([url = database().url()] { return url; }, 2);
        auto again = test::routine_ctx(other);
        ensure_search_index(again);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM search_index_fill WHERE domain = 10 AND done = 1"), 1);
    for (int pass = 0; pass < 20 && !search_domain_ready(started, SearchDomain::PostBody); ++pass)
        fill_search_index(started);
    ASSERT_TRUE(search_domain_ready(started, SearchDomain::PostBody));
    // The posts' own walk (the previous layout's row is its clients') ended
    // with the windows already done.
    EXPECT_EQ(count("SELECT COUNT(*) FROM search_index_fill WHERE done = 0 AND domain = 10"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM search_post_layout WHERE done = 0"), 0);
    SearchWalk walk(*conn, SearchDomain::PostBody, pattern_grams(started, "%zelda ce soir%", SearchDomain::PostBody));
    std::vector<std::int64_t> ids;
    for (const auto& entry : walk.next(20)) ids.push_back(search_post_id(entry.ref));
    EXPECT_EQ(ids, std::vector<std::int64_t>{hit});
    expect_as_scanned("zelda ce soir", "filled once");
}

// The index's tables keep compressed pages; tables an earlier client made
// plain are rebuilt so by the loop, their rows kept, and the search answers
// as before and after. The names' blocks keep plain pages, and are rebuilt
// plain where the release before made them compressed.
TEST_F(GlobalSearchIndexTest, PlainTablesOfAnEarlierClientAreCompressedInPlace) {
    const auto row_format = [&](const char* table) {
        return conn
            ->query_one(
                "SELECT ROW_FORMAT FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND "
                "TABLE_NAME = ?",
                std::string(table))
            ->str(0);
    };
    const char* tables[] = {"search_post_grams", "search_posts", "search_grams"};
    for (const auto* table : tables) EXPECT_EQ(row_format(table), "Compressed") << table;
    EXPECT_EQ(row_format("search_name_blocks"), "Dynamic");
    // A block of a piece no text has, which the rebuild keeps.
    sql("INSERT INTO search_name_blocks (domain, gram, first_rank, first_ref, entry_count, entries) VALUES (2, -1, "
        "'zz', 'zz', 1, '')");
    const auto author = user("author");
    for (const auto* body : {"Zelda ce soir on joue", "ha hahaha", "今日は東京タワー"}) post(author, body);
    fill();
    const auto rows = [&] {
        return count("SELECT COUNT(*) FROM search_post_grams") * 1000 + count("SELECT COUNT(*) FROM search_grams");
    };
    const auto before = rows();
    ASSERT_GT(before, 0);
    // As an earlier client made them.
    for (const auto* table : tables) sql(std::string("ALTER TABLE ") + table + " ROW_FORMAT=DYNAMIC KEY_BLOCK_SIZE=0");
    for (const auto* table : tables) ASSERT_EQ(row_format(table), "Dynamic") << table;
    sql("ALTER TABLE search_name_blocks ROW_FORMAT=COMPRESSED KEY_BLOCK_SIZE=8");
    ASSERT_EQ(row_format("search_name_blocks"), "Compressed");
    for (const std::string term : {"zelda ce soir", "hahaha", "東京", "author"}) expect_as_scanned(term, "plain");
    Backend next([url = database().url()] { return url; }, 2);
    auto started = test::routine_ctx(next);
    fill_search_index(started);
    for (const auto* table : tables) EXPECT_EQ(row_format(table), "Compressed") << table;
    EXPECT_EQ(row_format("search_name_blocks"), "Dynamic");
    EXPECT_EQ(count("SELECT COUNT(*) FROM search_name_blocks WHERE gram = -1"), 1);
    EXPECT_EQ(rows(), before);
    for (const std::string term : {"zelda ce soir", "hahaha", "東京", "author"}) expect_as_scanned(term, "compressed");
}

// A post's rows follow its body piece by piece, and its key when its time
// changes: a walk of its old pieces finds it no more.
TEST_F(GlobalSearchIndexTest, AnEditedPostKeepsOnlyTheRowsOfItsBody) {
    // A client of the release before runs beside: the walk writes the
    // tail, whose rows this test follows.
    const auto older = test::release_client(database().url(), kPostsTableLayout, std::chrono::seconds(300));
    const auto author = user("author");
    const auto id = post(author, "renard argenté");
    fill();
    auto ctx = test::routine_ctx(*backend_);
    const auto rows_of = [&] {
        return count(
            fmt::format("SELECT COUNT(*) FROM search_post_grams WHERE post_key = (SELECT body_key FROM "
                        "search_posts WHERE post_id = {})",
                        id));
    };
    const auto walked = [&](const std::string& text) {
        SearchWalk walk(*conn, SearchDomain::PostBody, pattern_grams(ctx, "%" + text + "%", SearchDomain::PostBody));
        return walk.next(20).size();
    };
    const auto before = rows_of();
    EXPECT_GT(before, 0);
    struct Case {
        const char* what;
        const char* statement;
        const char* gone;
        const char* there;
    };
    const Case cases[] = {
        {"body edited", "UPDATE posts SET content = 'loup argenté' WHERE id = ?", "renard", "loup"},
        {"time moved", "UPDATE posts SET created_at = created_at - INTERVAL 1 DAY WHERE id = ?", "renard", "argenté"},
        {"made private", "UPDATE posts SET visibility = 'friends' WHERE id = ?", "argenté", "zzqxv"},
        {"made public again", "UPDATE posts SET visibility = 'public' WHERE id = ?", "renard", "argenté"},
    };
    for (const auto& c : cases) {
        exec(c.statement, id);
        EXPECT_TRUE(search_domain_ready(ctx, SearchDomain::PostBody));
        EXPECT_EQ(walked(c.gone), 0u) << c.what;
        EXPECT_EQ(walked(c.there), std::string_view(c.there) == "zzqxv" ? 0u : 1u) << c.what;
        expect_as_scanned(c.there, c.what);
    }
    // Every row the post wrote is under its key now; deleting it takes them out.
    EXPECT_EQ(count("SELECT COUNT(*) FROM search_post_grams"), rows_of());
    exec("DELETE FROM posts WHERE id = ?", id);
    EXPECT_TRUE(search_domain_ready(ctx, SearchDomain::PostBody));
    EXPECT_EQ(count("SELECT COUNT(*) FROM search_post_grams"), 0);
}

TEST_F(GlobalSearchIndexTest, EveryWriteRenameAndDeletionKeepsTheIndex) {
    sql("ALTER TABLE users ADD COLUMN IF NOT EXISTS twofa_secret VARCHAR(64) NULL");
    const auto ana = user("ana");
    exec("UPDATE users SET password = ? WHERE id = ?", hash_password("Secret-Pass-1"), ana);
    fill();
    const auto search = [&](const std::string& term) { return ok("search_global", {{"query", term}}); };
    const auto as = [&](json args) {
        args["token"] = token(ana);
        return args;
    };

    const auto group_id = ok("group_create", as({{"name", "Les Loups Garous"}}))["id"].get<std::string>();
    EXPECT_EQ(texts_of(search("garou")["groups"], "id"), std::vector<std::string>{group_id});
    ok("group_update", as({{"groupId", group_id}, {"name", "Les Renards"}}));
    EXPECT_TRUE(search("garou")["groups"].empty());
    EXPECT_EQ(texts_of(search("renard")["groups"], "id"), std::vector<std::string>{group_id});

    const auto post_id = ok(
        "posts_create",
        as({{"content", "Premier raid du soir"}, {"scope", "city"}, {"city", "Quimper"}, {"country", "France"}}))["id"];
    EXPECT_EQ(search("raid du")["posts"][0]["id"], post_id);
    EXPECT_EQ(search("quimp")["cities"], (json{{{"name", "Quimper"}, {"country", "France"}, {"post_count", 1}}}));
    // The post's place is the author's latest city.
    EXPECT_EQ(texts_of(search("quimp")["users"], "username"), std::vector<std::string>{"ana"});
    ok("posts_update", as({{"postId", post_id}, {"content", "Sortie au lac"}}));
    EXPECT_TRUE(search("raid")["posts"].empty());
    EXPECT_EQ(search("au lac")["posts"][0]["id"], post_id);
    ok("posts_delete", as({{"postId", post_id}}));
    EXPECT_TRUE(search("au lac")["posts"].empty());
    EXPECT_TRUE(search("quimp")["cities"].empty());
    EXPECT_TRUE(search("fran")["countries"].empty());

    ok("profile_save", as({{"data", {{"nickname", "Louve"}}}}));
    EXPECT_EQ(texts_of(search("louv")["users"], "username"), std::vector<std::string>{"ana"});

    ok("group_delete", as({{"groupId", group_id}, {"confirmName", "Les Renards"}}));
    EXPECT_TRUE(search("renard")["groups"].empty());

    // A deleted account is renamed: its old names are found no more.
    ok("gdpr_delete_account", as({{"confirmPassword", "Secret-Pass-1"}}));
    EXPECT_TRUE(search("louv")["users"].empty());
    EXPECT_TRUE(search("ana")["users"].empty());
}

// Without a text the users shown present come first, then the others, each
// by latest login (then the highest id), and the newest posts shown: both
// are walked from their time index a batch at a time, across batches of
// hidden accounts and posts, and equal the plain sort of every row.
TEST_F(GlobalSearchIndexTest, TheEmptySearchEqualsThePlainSortOfEveryRow) {
    const auto author = user("author");
    // 120 accounts whose logins share seconds, some present, some shown
    // invisible, some never signed in, one seen in the future, some that the
    // search never lists.
    sql("INSERT INTO users (username, email, password, last_login_at) SELECT CONCAT('p', seq), CONCAT('p', seq, "
        "'@example.test'), 'x', CASE WHEN seq % 11 = 0 THEN NULL WHEN seq = 7 THEN NOW() + INTERVAL 1 HOUR ELSE NOW() "
        "- INTERVAL (seq % 40) * 20 SECOND END FROM seq_1_to_120");
    sql("INSERT INTO user_profiles (user_id, last_status) SELECT id, IF(id % 3 = 0, 'invisible', 'online') FROM "
        "users WHERE username LIKE 'p%'");
    sql("UPDATE users SET trust_banned = 1 WHERE username IN ('p5', 'p45', 'p85')");
    sql("UPDATE users SET email = CONCAT(username, '@x.seed.test') WHERE username IN ('p6', 'p46')");
    // Posts sharing seconds, a third of them hidden from a signed-out reader.
    sql(fmt::format(
        "INSERT INTO posts (user_id, username, content, visibility, created_at) SELECT {}, 'x', CONCAT('post ', "
        "seq), IF(seq % 3 = 0, 'friends', 'public'), NOW() - INTERVAL (seq DIV 4) SECOND FROM seq_1_to_150",
        author));
    exec("UPDATE users SET last_login_at = NULL WHERE id = ?", author);
    fill();
    const auto expected_users = [&](std::int64_t limit) {
        std::vector<std::string> out;
        for (const auto& row : conn->query(
                 "SELECT u.username FROM users u LEFT JOIN user_profiles up ON up.user_id = u.id WHERE u.trust_banned "
                 "= 0 AND u.email NOT LIKE '%@%.seed.%' ORDER BY COALESCE(u.last_login_at BETWEEN NOW() - "
                 "INTERVAL 330 SECOND AND NOW() AND COALESCE(up.last_status, 'offline') <> 'invisible', 0) DESC, "
                 "u.last_login_at "
                 "DESC, u.id DESC LIMIT ?",
                 limit))
            out.push_back(row.str(0));
        return out;
    };
    const auto expected_posts = [&](std::int64_t limit) {
        std::vector<std::string> out;
        for (const auto& row : conn->query("SELECT id FROM posts WHERE visibility = 'public' ORDER BY created_at "
                                           "DESC, id DESC LIMIT ?",
                                           limit))
            out.push_back(row.str(0));
        return out;
    };
    for (const std::int64_t limit : {1, 3, 8, 20}) {
        const auto found = ok("search_global", {{"query", ""}, {"limit", limit}});
        EXPECT_EQ(texts_of(found["users"], "username"), expected_users(limit)) << limit;
        EXPECT_EQ(texts_of(found["posts"], "id"), expected_posts(limit)) << limit;
    }
    // Only the accounts that never signed in are left to fill the page.
    sql("UPDATE users SET last_login_at = NULL");
    const auto found = ok("search_global", {{"query", ""}, {"limit", 20}});
    EXPECT_EQ(texts_of(found["users"], "username"), expected_users(20));
}

// A platform of many accounts that never signed in (5,000, a few that the
// search never lists among the newest): the empty search lists the newest of
// them, the highest id first, reading a page's worth of them, not all.
TEST_F(GlobalSearchIndexTest, TheEmptySearchReadsTheNeverSignedInAsFarAsItsPage) {
    sql("SET GLOBAL userstat = 1");
    sql("INSERT INTO users (username, email, password, last_login_at) SELECT CONCAT('n', seq), CONCAT('n', seq, "
        "'@example.test'), 'x', IF(seq % 1000 = 0, NOW() - INTERVAL seq SECOND, NULL) FROM seq_1_to_5000");
    sql("UPDATE users SET trust_banned = 1 WHERE username IN ('n4999', 'n4990')");
    sql("UPDATE users SET email = CONCAT(username, '@x.seed.test') WHERE username = 'n4997'");
    sql("ANALYZE TABLE users");
    const auto expected = [&](std::int64_t limit) {
        std::vector<std::string> out;
        for (const auto& row : conn->query(
                 "SELECT u.username FROM users u WHERE u.trust_banned = 0 AND u.email NOT LIKE '%@%.seed.%' ORDER BY "
                 "u.last_login_at IS NULL, u.last_login_at DESC, u.id DESC LIMIT ?",
                 limit))
            out.push_back(row.str(0));
        return out;
    };
    for (const std::int64_t limit : {3, 8, 20}) {
        SCOPED_TRACE(limit);
        ok("search_global", {{"query", ""}, {"limit", limit}});
        const auto before = rows_read_of("users");
        const auto found = ok("search_global", {{"query", ""}, {"limit", limit}});
        const auto read = rows_read_of("users") - before;
        EXPECT_EQ(texts_of(found["users"], "username"), expected(limit));
        EXPECT_LT(read, 500) << "rows of users read";
    }
}

// The public browse's text filter reads the index's candidates of the
// groups' names and descriptions when the text is rare and the groups in
// their size order when it is common; until the descriptions are indexed
// (a database whose fill had ended before they were) it scans. Every answer
// equals the plain scan, a description edited included.
TEST_F(GlobalSearchIndexTest, TheBrowseTextFilterEqualsThePlainScan) {
    const auto ana = user("ana");
    const auto bob = user("bob");
    exec(
        "INSERT INTO `groups` (id, name, description, privacy) VALUES ('D1', 'Les Loups', 'Meute de chasseurs du "
        "soir', 'public'), ('D2', 'Minecraft FR', 'Serveur survie créatif', 'public'), ('D3', 'Café Joueurs', NULL, "
        "'public'), ('D4', 'Privé', 'Meute privée', 'private'), ('D5', '東京タワー部', 'タワーの会', 'public'), "
        "('D6', '50% off', 'a_b and a%b', 'public'), ('QU3NZO000000', 'Qu3nzo', 'Meute officielle', 'public')");
    // Many groups sharing a word of their descriptions, of different sizes.
    sql("INSERT INTO `groups` (id, name, description, privacy) SELECT CONCAT('G', LPAD(seq, 4, '0')), CONCAT('Groupe "
        "', seq), CONCAT('Une communauté numéro ', seq), 'public' FROM seq_1_to_400");
    sql(
        fmt::format("INSERT INTO group_members (group_id, user_id) SELECT CONCAT('G', LPAD(seq, 4, '0')), {} FROM "
                    "seq_1_to_400 WHERE seq % 7 = 0",
                    bob));
    add_member("D2", ana);
    add_member("D1", bob);
    const auto edited = group(bob, "Les Renards");
    fill();
    // As a database whose fill had ended before the descriptions were
    // indexed: their domain left to fill.
    sql("DELETE FROM search_grams WHERE domain = 8");
    sql("UPDATE search_index_fill SET next_after = '', done = 0 WHERE domain = 8");

    const auto scanned = [&](const std::string& text) {
        const auto pattern = "%" + text + "%";
        std::vector<std::string> out;
        for (const auto& row : conn->query(
                 "SELECT g.name FROM `groups` g WHERE g.privacy = 'public' AND g.id <> 'QU3NZO000000' AND NOT EXISTS "
                 "(SELECT 1 FROM group_members me WHERE me.group_id = g.id AND me.user_id = ?) AND (g.name LIKE ? OR "
                 "COALESCE(g.description, '') LIKE ?) ORDER BY (SELECT COUNT(*) FROM group_members mc WHERE "
                 "mc.group_id = g.id AND mc.group_trust_banned = 0) DESC, g.name ASC LIMIT 50",
                 ana, pattern, pattern))
            out.push_back(row.str(0));
        return out;
    };
    const auto browse = [&](const std::string& text) {
        std::vector<std::string> out;
        for (const auto& g : ok("group_browse_public", {{"token", token(ana)}, {"query", text}}))
            out.push_back(g["name"].get<std::string>());
        return out;
    };
    const char* texts[] = {
        "meute",       // a description only, a private group's and the platform's left out
        "CHASSEUR",    // case
        "creatif",     // accents
        "survie",      // the caller's own group left out
        "café",        // a name, no description
        "タワー",      // names and descriptions without spaces
        "numéro 12",   // a few descriptions
        "Groupe 3",    // a few names
        "communauté",  // every numbered group: the size order
        "50%",
        "a_b",  // the wildcards as typed
        "o",    // one character, in most groups
        "zzqxv",      "renard",
        "tanière",  // the edited group, before and after
    };
    const auto check_all = [&](const std::string& when) {
        for (const std::string text : texts) EXPECT_EQ(browse(text), scanned(text)) << text << " " << when;
    };
    check_all("before the descriptions are indexed");
    auto ctx = test::routine_ctx(*backend_);
    while (!search_domain_ready(ctx, SearchDomain::GroupDescription)) fill_search_index(ctx);
    EXPECT_GT(count("SELECT COUNT(*) FROM search_grams WHERE domain = 8"), 0);
    check_all("once they are");
    ok("group_update", {{"token", token(bob)}, {"groupId", edited}, {"description", "La tanière des renards"}});
    EXPECT_EQ(browse("tanière"), std::vector<std::string>{"Les Renards"});
    ok("group_update", {{"token", token(bob)}, {"groupId", edited}, {"description", "Le terrier"}});
    EXPECT_TRUE(browse("tanière").empty());
    EXPECT_EQ(browse("terrier"), std::vector<std::string>{"Les Renards"});
    check_all("after the edits");
}

// Rows written around the client (plain SQL) once the fill has ended: the
// triggers queue them, and a search indexes the few it finds queued before
// it reads, so every list equals the plain scan right away.
TEST_F(GlobalSearchIndexTest, RowsWrittenAroundTheClientAreFoundAsThePlainScanFindsThem) {
    const auto author = user("author");
    const auto edited = post(author, "Un matou au soleil", "Vannes", "France");
    const auto gone = post(author, "Le menhir penché", "Carnac", "France");
    post(author, "Déjà là à Carnac", "Carnac", "France");
    sql("INSERT INTO `groups` (id, name, privacy) VALUES ('R1', 'Les Anciens', 'public')");
    // Posts newer than every one written below.
    sql(fmt::format(
        "INSERT INTO posts (user_id, username, content, visibility, created_at) SELECT {}, 'x', CONCAT('filler ', "
        "seq), 'public', NOW() - INTERVAL seq SECOND FROM seq_1_to_300",
        author));
    fill();
    ASSERT_EQ(queued(), 0);
    const auto ids = [&](const std::string& statement) {
        return fmt::format(fmt::runtime(statement), fmt::arg("author", author), fmt::arg("edited", edited),
                           fmt::arg("gone", gone));
    };
    struct Case {
        const char* what;
        std::vector<std::string> statements;
        std::vector<std::string> terms;
    };
    const Case cases[] = {
        {"an old post, found inside longer words",
         {"INSERT INTO posts (user_id, username, content, visibility, city, country, created_at) VALUES ({author}, "
          "'x', 'xxMinecraftyy et Pokémon', 'public', 'Lorient', 'France', NOW() - INTERVAL 3 YEAR)"},
         {"craft", "mon", "lorient"}},
        {"posts counted in a city",
         {"INSERT INTO posts (user_id, username, content, visibility, city, country, created_at) SELECT {author}, 'x', "
          "CONCAT('quai ', seq), 'public', ' Lorient ', 'France', NOW() - INTERVAL 1 YEAR FROM seq_1_to_3"},
         {"lorient", "quai"}},
        {"a user",
         {"INSERT INTO users (username, email, password) VALUES ('Zorglub_Fan', 'zf@example.test', 'x')"},
         {"zorglub", "fan"}},
        {"a nickname and a city",
         {"UPDATE users SET nickname = 'Maître Zorg', last_city = 'Kyōto' WHERE id = {author}"},
         {"zorg", "kyoto", "maitre"}},
        {"a group renamed",
         {"UPDATE `groups` SET name = 'Les Nouveaux Bretons' WHERE id = 'R1'"},
         {"anciens", "bretons"}},
        {"a body edited",
         {"UPDATE posts SET content = 'Un chaton au soleil' WHERE id = {edited}"},
         {"matou", "chaton"}},
        {"a post made private", {"UPDATE posts SET visibility = 'friends' WHERE id = {edited}"}, {"chaton", "vannes"}},
        {"a post moved to another city",
         {"UPDATE posts SET city = 'Lorient' WHERE id = {gone}"},
         {"carnac", "lorient"}},
        {"a post deleted", {"DELETE FROM posts WHERE id = {gone}"}, {"menhir", "lorient"}},
        {"a user renamed and one deleted",
         {"UPDATE users SET username = 'Zorglub_Ami' WHERE username = 'Zorglub_Fan'",
          "INSERT INTO users (username, email, password) VALUES ('Zorglub_Parti', 'zp@example.test', 'x')",
          "DELETE FROM users WHERE username = 'Zorglub_Parti'"},
         {"zorglub", "fan", "ami"}},
        {"a group's description",
         {"UPDATE `groups` SET description = 'Le repaire des korrigans' WHERE id = 'R1'"},
         {"korrigan", "bretons"}},
        {"a group deleted", {"DELETE FROM `groups` WHERE id = 'R1'"}, {"bretons", "korrigan"}},
    };
    // The public browse's text filter reads the same index.
    const auto browsed = [&](const std::string& text) {
        std::vector<std::string> out;
        for (const auto& g : ok("group_browse_public", {{"token", token(author)}, {"query", text}}))
            out.push_back(g["id"].get<std::string>());
        return sorted(out);
    };
    const auto browse_scanned = [&](const std::string& text) {
        return column(
            "SELECT id FROM `groups` WHERE privacy = 'public' AND (name LIKE ? OR COALESCE(description, '') LIKE ?) "
            "ORDER BY id",
            "%" + text + "%", "%" + text + "%");
    };
    for (const auto& c : cases) {
        for (const auto& statement : c.statements) sql(ids(statement));
        EXPECT_GT(queued(), 0) << c.what;
        for (const auto& term : c.terms) {
            expect_as_scanned(term, c.what);
            EXPECT_EQ(browsed(term), browse_scanned(term)) << c.what << ": " << term;
        }
        expect_counts_as_scanned(c.what);
        // The searches indexed what was queued.
        EXPECT_EQ(queued(), 0) << c.what;
    }
}

// More rows queued than a search indexes before it reads (a seed written
// by SQL): the search scans, exact, and the fill's loop drains the queue in
// batches, after which the index answers again.
TEST_F(GlobalSearchIndexTest, AQueueOverItsBoundIsScannedThenDrainedByTheLoop) {
    const auto author = user("author");
    fill();
    // (This suite has no parties' table, whose fill waits for it.)
    sql("UPDATE search_index_fill SET done = 1");
    const auto work = [&] { return count(fmt::format("SELECT {}", kSearchFillWork)); };
    EXPECT_EQ(work(), 0);
    sql(fmt::format(
        "INSERT INTO posts (user_id, username, content, visibility, city, country, created_at) SELECT {}, 'x', "
        "CONCAT('lot ', seq, IF(seq % 500 = 0, ' xxlointainxx', '')), 'public', IF(seq % 2 = 0, 'Brest', NULL), "
        "'France', NOW() - INTERVAL 2 YEAR - INTERVAL seq SECOND FROM seq_1_to_3000",
        author));
    sql("INSERT INTO users (username, email, password) SELECT CONCAT('lointain_', seq), CONCAT('l', seq, "
        "'@example.test'), 'x' FROM seq_1_to_50");
    ASSERT_EQ(queued(), 3050);
    auto ctx = test::routine_ctx(*backend_);
    EXPECT_EQ(work(), 1);
    const char* terms[] = {"ointa", "lot 12", "brest", "lointain_4"};
    for (const std::string term : terms) expect_as_scanned(term, "queued");
    expect_counts_as_scanned("queued");
    EXPECT_FALSE(search_domain_ready(ctx, SearchDomain::PostBody));
    EXPECT_FALSE(search_domain_ready(ctx, SearchDomain::UserName));
    // Only the loop takes them.
    EXPECT_EQ(queued(), 3050);
    for (int pass = 0; pass < 100 && queued() > 0; ++pass) fill_search_index(ctx);
    EXPECT_EQ(queued(), 0);
    EXPECT_EQ(work(), 0);
    EXPECT_TRUE(search_domain_ready(ctx, SearchDomain::PostBody));
    EXPECT_TRUE(search_domain_ready(ctx, SearchDomain::UserName));
    EXPECT_EQ(count("SELECT COUNT(*) FROM search_posts"), 3000);
    for (const std::string term : terms) expect_as_scanned(term, "drained");
    expect_counts_as_scanned("drained");
}

// Rows queued while a long fill runs are indexed beside it, in the fill's
// first pass, not once it ends.
TEST_F(GlobalSearchIndexTest, TheQueueDrainsBesideALongFill) {
    const auto author = user("author");
    fill();
    // Many more posts than a pass fills, written before the client (so not
    // queued), and a few accounts written around it (queued).
    sql(fmt::format(
        "INSERT INTO posts (user_id, username, content, visibility, created_at) SELECT {}, 'x', CONCAT('lot "
        "', seq), 'public', NOW() - INTERVAL 2 YEAR - INTERVAL seq SECOND FROM seq_1_to_60000",
        author));
    sql("DELETE FROM search_index_pending");
    sql("UPDATE search_index_fill SET next_after = '', done = 0 WHERE domain = 1");
    sql("INSERT INTO users (username, email, password) SELECT CONCAT('lointain_', seq), CONCAT('l', seq, "
        "'@example.test'), 'x' FROM seq_1_to_50");
    ASSERT_EQ(queued(), 50);
    auto ctx = test::routine_ctx(*backend_);
    fill_search_index(ctx);
    ASSERT_EQ(count("SELECT done FROM search_index_fill WHERE domain = 1"), 0) << "the fill ended in one pass";
    EXPECT_EQ(queued(), 0);
    EXPECT_TRUE(search_domain_ready(ctx, SearchDomain::UserName));
    expect_as_scanned("lointain_4", "drained beside the fill");
}

// Rows written around the client are indexed at the drain's own pace: one
// pass of the loop drains a queue far longer than its share of a pass (it
// stops early only at its bound, the next pass going on at once), rather
// than a few seconds of it a turn.
TEST_F(GlobalSearchIndexTest, OnePassDrainsTheQueueWhileRowsWait) {
    const auto author = user("author");
    fill();
    sql("UPDATE search_index_fill SET done = 1");
    sql(fmt::format(
        "INSERT INTO posts (user_id, username, content, visibility, created_at) SELECT {}, 'x', CONCAT('lot ', seq, "
        "' of many words written around the client'), 'public', NOW() - INTERVAL 2 YEAR - INTERVAL seq SECOND FROM "
        "seq_1_to_8000",
        author));
    sql("INSERT INTO users (username, email, password) SELECT CONCAT('lointain_', seq), CONCAT('l', seq, "
        "'@example.test'), 'x' FROM seq_1_to_2000");
    ASSERT_EQ(queued(), 10'000);
    auto ctx = test::routine_ctx(*backend_);
    const auto start = std::chrono::steady_clock::now();
    fill_search_index(ctx);
    const auto took = std::chrono::steady_clock::now() - start;
    if (took < std::chrono::seconds(45)) {
        EXPECT_EQ(queued(), 0) << "the pass ended with rows waiting";
    }
    const auto budget = test::scaled(std::chrono::seconds(60));
    while (queued() > 0 && std::chrono::steady_clock::now() - start < budget) fill_search_index(ctx);
    EXPECT_EQ(queued(), 0);
    expect_as_scanned("lot 7999 of", "drained");
    expect_as_scanned("lointain_1999", "drained");
}

// The accounts a first start's fill changes while their walk runs (the
// nicknames of most of them) are queued by the triggers; those the walk
// has still to read (past its place by name) are only taken out of the
// queue, and are indexed by the walk as they are then, while those it
// passed are indexed by the drain. At the walk's end every list equals the
// plain scan.
TEST_F(GlobalSearchIndexTest, AccountsChangedAheadOfTheWalkAreLeftToIt) {
    write_names_before_their_walk();
    auto ctx = test::routine_ctx(*backend_);
    ASSERT_TRUE(walk_users_by_name(ctx, 10));
    sql("UPDATE users SET nickname = CONCAT('nick', username) WHERE nickname IS NULL");
    ASSERT_EQ(queued(), 30);
    // Only the ten the walk passed are indexed now.
    const auto indexed_before = count("SELECT COUNT(DISTINCT ref) FROM search_grams WHERE domain = 3");
    EXPECT_EQ(drain_queue(ctx, Queued::User, 100, AheadOfWalk::LeftToTheWalk), 30);
    EXPECT_EQ(queued(), 0);
    EXPECT_EQ(count("SELECT COUNT(DISTINCT ref) FROM search_grams WHERE domain = 3") - indexed_before, 10);
    while (walk_users_by_name(ctx, 10)) {
    }
    ASSERT_TRUE(search_domain_ready(ctx, SearchDomain::UserName));
    for (const std::string term : {"nickzed0", "nickzed2", "zed1", "nickzed29"}) expect_as_scanned(term, "walked");
}

// Searches that find the same few rows queued index them at once, each in
// its transaction: the losers of their conflicts run again and find the rows
// taken, and every answer equals the plain scan.
TEST_F(GlobalSearchIndexTest, SearchesDrainingTheSameQueueAtOnceAllAnswerExactly) {
    const auto author = user("author");
    fill();
    for (int round = 0; round < 3; ++round) {
        sql(fmt::format(
            "INSERT INTO posts (user_id, username, content, visibility, city, country, created_at) SELECT {}, 'x', "
            "CONCAT('xxcourse', {}, 'xx ', seq), 'public', 'Rennes', 'France', NOW() - INTERVAL 1 YEAR - INTERVAL "
            "seq SECOND FROM seq_1_to_15",
            author, round));
        const auto term = fmt::format("course{}", round);
        std::vector<test::CallResult> answers(6);
        std::vector<std::thread> searches;
        for (auto& answer : answers)
            searches.emplace_back([&] {
                answer = test::call(*backend_, "search_global", {{"query", term}, {"limit", 20}});
            });
        for (auto& search : searches) search.join();
        for (const auto& answer : answers) {
            ASSERT_TRUE(answer.ok) << answer.error();
            EXPECT_EQ(texts_of(answer.value["posts"], "id"), scanned_posts("%" + term + "%")) << round;
        }
        EXPECT_EQ(queued(), 0) << round;
        expect_counts_as_scanned(fmt::format("round {}", round));
    }
}

// An account without the TRIGGER right: nothing fails, the index answers as
// its writers leave it (exact for what they write) and a row written around
// them is found once the fill walks the rows again. A client whose account
// may make the triggers makes them and fills again, for the rows written
// before.
TEST_F(GlobalSearchIndexTest, WithoutTheTriggerRightTheIndexAnswersAsItsWritersLeaveIt) {
    const auto author = user("author");
    for (const char* noun : {"post", "user", "group", "party"}) {
        for (const char* what : {"added", "changed", "removed"})
            sql(fmt::format("DROP TRIGGER IF EXISTS search_{}_{}", noun, what));
    }
    const auto account = database().name();
    sql("DROP USER IF EXISTS '" + account + "'@'127.0.0.1'");
    sql("CREATE USER '" + account + "'@'127.0.0.1' IDENTIFIED BY 'sans-trigger'");
    sql("GRANT SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, INDEX, DROP, REFERENCES ON `" + account + "`.* TO '" +
        account + "'@'127.0.0.1'");
    const auto full = test::server_url();
    const auto url = "mysql://" + account + ":sans-trigger" + full.substr(full.find('@')) + account;
    // The queue's triggers, and apart those recording the posts of a given-up
    // layout's clients (made at once on a fresh database).
    const auto search_triggers = [&](const char* late = "NOT") {
        return count(fmt::format(
            "SELECT COUNT(*) FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE() AND TRIGGER_NAME LIKE "
            "'search\\_%' AND TRIGGER_NAME {} LIKE 'search\\_late\\_%'",
            late));
    };
    const auto scanned_for = [&](const std::string& term) { return scanned_posts("%" + term + "%"); };
    const auto found_by = [&](Backend& backend, const std::string& term) {
        const auto found = test::call(backend, "search_global", {{"query", term}, {"limit", 20}});
        EXPECT_TRUE(found.ok) << found.error();
        return found.ok ? texts_of(found.value["posts"], "id") : std::vector<std::string>{"failed"};
    };
    const auto fill_with = [&](Backend& backend) {
        auto ctx = test::routine_ctx(backend);
        for (int pass = 0; pass < 100 && !(search_domain_ready(ctx, SearchDomain::PostBody) &&
                                           search_domain_ready(ctx, SearchDomain::UserName) &&
                                           search_domain_ready(ctx, SearchDomain::GroupName));
             ++pass)
            fill_search_index(ctx);
    };
    {
        Backend limited([url] { return url; }, 2);
        auto ctx = test::routine_ctx(limited);
        restart_search_index_fill(ctx);
        fill_with(limited);
        EXPECT_EQ(search_triggers() + search_triggers(""), 0);
        // As a writer of the client does, in its transaction.
        {
            auto tx = ctx.db().begin();
            const auto id = static_cast<std::int64_t>(
                tx->exec("INSERT INTO posts (user_id, username, content, visibility, created_at) VALUES (?, 'x', "
                         "'xxcorsairxx', 'public', NOW() - INTERVAL 2 YEAR)",
                         author)
                    .last_insert_id);
            index_post_for_search(ctx, *tx, id);
            tx.commit();
        }
        EXPECT_EQ(found_by(limited, "corsair"), scanned_for("corsair"));
        post(author, "xxflibustierxx");
        EXPECT_EQ(queued(), 0);
        restart_search_index_fill(ctx);
        fill_with(limited);
        EXPECT_EQ(found_by(limited, "flibust"), scanned_for("flibust"));
        EXPECT_EQ(found_by(limited, "corsair"), scanned_for("corsair"));
    }
    post(author, "xxboucanierxx");
    Backend allowed([url = database().url()] { return url; }, 2);
    auto ctx = test::routine_ctx(allowed);
    ensure_search_index_triggers(ctx);
    // Three on each table of the index (this suite has no parties' table).
    EXPECT_EQ(search_triggers(), 3 * count("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = "
                                           "DATABASE() AND TABLE_NAME IN ('posts', 'users', 'groups', "
                                           "'group_parties')"));
    EXPECT_EQ(search_triggers(""), 3);
    EXPECT_FALSE(search_domain_ready(ctx, SearchDomain::PostBody));
    EXPECT_EQ(found_by(allowed, "boucan"), scanned_for("boucan"));
    fill_with(allowed);
    EXPECT_EQ(found_by(allowed, "boucan"), scanned_for("boucan"));
    post(author, "xxforbanxx");
    EXPECT_EQ(found_by(allowed, "forban"), scanned_for("forban"));
    EXPECT_EQ(queued(), 0);
    sql("DROP USER '" + account + "'@'127.0.0.1'");
}

}  // namespace
}  // namespace qzn
