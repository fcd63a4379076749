// The global search read through its character index: each list equals a
// plain scan of the table for every kind of text, however old the match,
// and every write, rename and deletion keeps the index.
#include <gtest/gtest.h>

#include <algorithm>

#include "accounts/passwords.hpp"
#include "core/search_index.hpp"
#include "core/text.hpp"
#include "groups/global_search.hpp"
#include "social/post_records.hpp"
#include "social/presence.hpp"
#include "social/profile_columns.hpp"
#include "groups_support.hpp"

namespace qzn {
namespace {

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
        for (const char* table : {"user_profiles", "user_privacy", "search_grams", "search_places", "search_posts"})
            sql(std::string("DELETE FROM ") + table);
        restart_search_index_fill(ctx);
    }

    // Indexes every row written so far (the fill of an existing database).
    void fill() {
        auto ctx = test::routine_ctx(*backend_);
        restart_search_index_fill(ctx);
        while (!search_domain_ready(ctx, SearchDomain::PostBody) || !search_domain_ready(ctx, SearchDomain::UserName) ||
               !search_domain_ready(ctx, SearchDomain::GroupName) ||
               !search_domain_ready(ctx, SearchDomain::GroupDescription))
            fill_search_index(ctx);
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

    // The first column of each row, as text.
    std::vector<std::string> column(const std::string& query, const std::string& pattern) {
        std::vector<std::string> out;
        for (const auto& row : conn->query(query, pattern)) out.push_back(row.str(0));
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

TEST_F(GlobalSearchIndexTest, EveryListEqualsThePlainScanHoweverOldTheMatch) {
    const auto author = user("author");
    for (const auto* body : {"I love Minecraft survie", "Pokémon rouge", "xxfragxx", "今日は東京タワーに行きました",
                             "ポケモンGO", "Run #Speedrun_any% tonight", "50% de réduction", "snake_case rules",
                             "Café crème", "The Witcher 3", "a_b and a%b", "ＡＢＣ wide"})
        post(author, body, "Saint-Étienne", "France");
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
    };
    for (const std::string term : terms) {
        auto q = to_lower_unicode(term);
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
    // The places are counted on write: the empty search reads the counts.
    const auto all = ok("search_global", {{"query", ""}, {"limit", 3}});
    EXPECT_EQ(all["cities"][0], (json{{"name", "Paris"}, {"country", "France"}, {"post_count", 12000}}));
    EXPECT_EQ(all["countries"], (json::array({json{{"name", "France"}, {"post_count", 12014}}})));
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

}  // namespace
}  // namespace qzn
