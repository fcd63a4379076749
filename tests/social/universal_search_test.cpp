/*
 * Checks the universal search against a real database, mostly by running the same text through the
 * search and through a plain LIKE query and requiring equal lists in equal order. The fixture
 * starts with an empty character index, so a test can compare results before the fill, after it,
 * and after rows change behind the client's back. Thousands of filler rows push the matches far
 * down the sort order, where a search that only looked at the first rows would miss them. The
 * first two tests use fixed expected values instead, for filters, limits and result shape.
 */
#include <gtest/gtest.h>

#include "core/group_member_counts.hpp"
#include "search/reader.hpp"
#include "search/walks.hpp"
#include "social_support.hpp"

namespace qzn {
namespace {

class UniversalSearchTest : public test::SocialTest {
protected:
    void SetUp() override {
        SocialTest::SetUp();
        sql(test::kGroupColumns);
        sql(test::kMemberColumn);
        sql(test::kGroupParties);
        // The listings' stored column and index, as the parties' bring-up
        // makes them.
        sql("ALTER TABLE group_parties ADD COLUMN live TINYINT(1) AS (status <> 'ended') PERSISTENT, ADD INDEX "
            "idx_party_public_live (visibility, live, created_at)");
        sql("ALTER TABLE users ADD COLUMN IF NOT EXISTS shadowbanned_at DATETIME NULL");
        sql("ALTER TABLE users ADD COLUMN IF NOT EXISTS last_city VARCHAR(128) NULL");
        // Makes the privacy table, then starts it empty.
        ok("universal_search", {{"query", "zzz"}});
        sql("DELETE FROM user_privacy");
        // The character index starts empty and unfilled: until its fill
        // ends, the search scans.
        auto ctx = test::routine_ctx(*backend_);
        // Comes before the DELETE statements, which would fail on a missing table.
        ensure_search_index(ctx);
        for (const char* table : {"search_grams", "search_post_grams", "search_places", "search_posts"})
            sql(std::string("DELETE FROM ") + table);
        restart_search_index_fill(ctx);
    }
    // Indexes every row written so far, as the fill of an existing database.
    void fill() {
        // Starts again from the beginning, so rows inserted since SetUp are covered whatever the
        // earlier state was. One call to fill_search_index need not finish the work, so it is
        // repeated until posts, users, parties and groups all report ready; the loop has no other
        // way out.
        auto ctx = test::routine_ctx(*backend_);
        restart_search_index_fill(ctx);
        while (!search_domain_ready(ctx, SearchDomain::PostBody) || !search_domain_ready(ctx, SearchDomain::UserName) ||
               !search_domain_ready(ctx, SearchDomain::PartyTitle) ||
               !search_domain_ready(ctx, SearchDomain::GroupName))
            fill_search_index(ctx);
    }
    // A limit left out is sent as JSON null, which the search answers with at most 5 rows per
    // list. Tests that compare with a scan pass 12, the LIMIT of the scans.
    json search(const std::string& query, json limit = nullptr) {
        return ok("universal_search", {{"query", query}, {"limit", limit}});
    }
    // Strings are taken without their JSON quotes and other values as their JSON text, so a
    // numeric id 42 becomes "42" and compares equal to the text that row.str(0) gives in the
    // scans.
    std::vector<std::string> column(const json& hits, const char* key) {
        std::vector<std::string> out;
        for (const auto& h : hits) out.push_back(h[key].is_string() ? h[key].get<std::string>() : h[key].dump());
        return out;
    }
    // What a plain scan answers for each list (12 at most), as the search
    // filters its rows.
    std::vector<std::string> scanned_posts(const std::string& pattern) {
        std::vector<std::string> out;
        for (const auto& row : conn->query(
                 "SELECT p.id FROM posts p JOIN users u ON u.id = p.user_id LEFT JOIN user_privacy pv ON pv.user_id = "
                 "p.user_id WHERE p.visibility = 'public' AND p.qu3nzo_seed_key IS NULL AND p.channel_id IS NULL AND "
                 "u.email NOT LIKE '%@%.seed.%' AND u.shadowbanned_at IS NULL AND u.trust_banned = 0 AND "
                 "COALESCE(pv.profile_visibility, 'public') = 'public' AND LOWER(p.content) LIKE ? ORDER BY "
                 "p.created_at DESC, p.id DESC LIMIT 12",
                 pattern))
            out.push_back(row.str(0));
        return out;
    }
    // The joined privacy row may be absent, and an account without one counts as searchable. A
    // shadowban is not tested here, unlike in scanned_posts: it hides an account's posts but not
    // its name.
    std::vector<std::string> scanned_users(const std::string& pattern) {
        std::vector<std::string> out;
        for (const auto& row : conn->query(
                 "SELECT u.username FROM users u LEFT JOIN user_privacy pv ON pv.user_id = u.id WHERE u.trust_banned "
                 "= 0 AND u.trust_permanent_ban = 0 AND u.deletion_scheduled_at IS NULL AND (pv.user_id IS NULL OR "
                 "pv.searchable_in_discover = 1) AND LOWER(u.username) LIKE ? ORDER BY u.username LIMIT 12",
                 pattern))
            out.push_back(row.str(0));
        return out;
    }
    // The comparison status = 'open' yields 1 or 0, so sorting it downwards puts open parties
    // before all other states, and age only decides within each of the two halves.
    std::vector<std::string> scanned_parties(const std::string& pattern) {
        std::vector<std::string> out;
        for (const auto& row :
             conn->query("SELECT id FROM group_parties WHERE visibility = 'public' AND "
                         "LOWER(title) LIKE ? ORDER BY status = 'open' DESC, created_at DESC LIMIT 12",
                         pattern))
            out.push_back(row.str(0));
        return out;
    }
    // The stored username is the fixed 'x', never the author's name, so a hit that shows the real
    // name must have taken it from the account.
    void post(std::int32_t author, const std::string& content, const std::string& visibility = "public") {
        exec("INSERT INTO posts (user_id, username, content, visibility) VALUES (?, 'x', ?, ?)", author, content,
             visibility);
    }
};

TEST_F(UniversalSearchTest, UsersAndTheirFilters) {
    const auto kev = user("kevin");
    user("kevina");
    const auto owner = user("kevowner");
    const auto banned = user("kevbanned");
    const auto hidden = user("kevhidden");
    const auto leaving = user("kevleaving");
    // The search must not reveal this tier: the hit is expected to say "normal", while
    // "contributor" on the next account is shown as it is.
    exec("UPDATE users SET tier = 'owner' WHERE id = ?", owner);
    exec("UPDATE users SET tier = 'contributor', last_city = 'Lyon' WHERE id = ?", kev);
    exec("UPDATE users SET trust_banned = 1 WHERE id = ?", banned);
    exec("UPDATE users SET deletion_scheduled_at = NOW() WHERE id = ?", leaving);
    exec("INSERT INTO user_privacy (user_id, searchable_in_discover) VALUES (?, 0)", hidden);
    // Two profile rows for one account: the hit must appear once and carry the picture of the
    // later row, not 'old.png'.
    exec("INSERT INTO user_profiles (user_id, avatar, updated_at) VALUES (?, 'old.png', NOW() - INTERVAL 1 DAY)", kev);
    exec("INSERT INTO user_profiles (user_id, avatar, wallpaper) VALUES (?, 'new.png', 'w.png')", kev);

    // Leading blanks and signs are dropped and case is ignored, so this searches "kev". Six
    // accounts hold it; the banned, unlisted and leaving ones are filtered out, which leaves three
    // in name order.
    const auto found = search("  @#KEV");
    EXPECT_EQ(column(found["users"], "pseudo"), (std::vector<std::string>{"kevin", "kevina", "kevowner"}));
    EXPECT_EQ(found["users"][0], (json{{"user_id", kev},
                                       {"pseudo", "kevin"},
                                       {"avatar_url", "new.png"},
                                       {"banner_url", "w.png"},
                                       {"city", "Lyon"},
                                       {"tier", "contributor"}}));
    // An account without a profile row or city still comes back, with nulls in those fields.
    EXPECT_EQ(found["users"][1]["avatar_url"], nullptr);
    EXPECT_EQ(found["users"][1]["city"], nullptr);
    EXPECT_EQ(found["users"][2]["tier"], "normal");
    EXPECT_EQ(found["total"], 3);

    struct Limit {
        json asked;
        std::size_t users;
    };
    // Fourteen matches are more than the cap of 12, so each size below is set by the limit and not
    // by a lack of rows.
    for (int i = 0; i < 14; ++i) user("many" + std::to_string(i));
    // No limit means 5, values under 1 are raised to 1, values over 12 are cut to 12, and 7 passes
    // unchanged.
    const Limit limits[] = {{nullptr, 5}, {0, 1}, {-3, 1}, {50, 12}, {7, 7}};
    for (const auto& l : limits) EXPECT_EQ(search("many", l.asked)["users"].size(), l.users) << l.asked;
    // A blank between the signs and the name stays part of the text.
    EXPECT_EQ(search("@ kevin")["users"].size(), 0u);
    // Underscore is a LIKE wildcard.
    EXPECT_EQ(search("kev_n")["users"].size(), 2u);
    // Nothing is left once the signs and blanks are gone. The answer is then empty lists of the
    // usual shape; a pattern built from the empty text would match every row.
    EXPECT_EQ(search(" @#@ "), (json{{"users", json::array()},
                                     {"groups", json::array()},
                                     {"parties", json::array()},
                                     {"posts", json::array()},
                                     {"total", 0},
                                     {"incomplete", json::array()},
                                     {"incomplete_reason", nullptr}}));
}

TEST_F(UniversalSearchTest, OnlyPublicGroupsPartiesAndPosts) {
    const auto author = user("author");
    const auto closed = user("closed");
    const auto shadow = user("shadow");
    const auto seeded = user("seeded");
    // The address fits the '%@%.seed.%' pattern, which marks the account's posts as ones to leave
    // out.
    exec("UPDATE users SET email = 'seeded@demo.seed.test' WHERE id = ?", seeded);
    exec("UPDATE users SET shadowbanned_at = NOW() WHERE id = ?", shadow);
    exec("INSERT INTO user_privacy (user_id, profile_visibility) VALUES (?, 'friends')", closed);
    // Of the seven posts only this one may be found. Each of the others breaks one rule: its own
    // visibility, the author's profile visibility, the shadowban, the seed address or the seed
    // key. Its 13 + 150 = 163 characters also exceed the 140 that the hit's body is cut to.
    post(author, "raid ce soir " + std::string(150, 'x'));
    post(author, "raid entre amis", "friends");
    post(author, "raid abonnés", "followers");
    post(closed, "raid du profil fermé");
    post(shadow, "raid caché");
    post(seeded, "raid de démo");
    exec("INSERT INTO posts (user_id, content, qu3nzo_seed_key) VALUES (?, 'raid semé', 'k')", author);

    sql("INSERT INTO `groups` (id, name, privacy) VALUES ('AAAAAAAAAAAA', 'Raid Club', 'public'), "
        "('BBBBBBBBBBBB', 'Raid secret', 'private'), ('QU3NZO000000', 'Raid officiel', 'public'), "
        "('CCCCCCCCCCCC', 'Raid grand', 'public')");
    sql("INSERT INTO group_members (group_id, user_id) VALUES ('CCCCCCCCCCCC', 1), ('CCCCCCCCCCCC', 2)");
    // Three member rows, two of them trust-banned, give a size of 1. 'Raid grand' has 2 and so
    // sorts first; counting all the rows would give 3 against 2 and reverse the order.
    exec(
        "INSERT INTO group_members (group_id, user_id, group_trust_banned) VALUES ('AAAAAAAAAAAA', 1, 0), "
        "('AAAAAAAAAAAA', 2, 1), ('AAAAAAAAAAAA', 3, 1)");
    // The open public party is a day old, older than the other public ones, so it can lead the
    // list only through its status. The newest open one belongs to the group alone and must not
    // appear.
    exec(
        "INSERT INTO group_parties (group_id, host_user_id, title, status, visibility, created_at) VALUES "
        "('AAAAAAAAAAAA', ?, 'Raid fermé', 'closed', 'public', NOW()), "
        "('AAAAAAAAAAAA', ?, 'Raid ouvert', 'open', 'public', NOW() - INTERVAL 1 DAY), "
        "('AAAAAAAAAAAA', ?, 'Raid du groupe', 'open', 'group', NOW()), "
        "('AAAAAAAAAAAA', ?, 'Raid fini', 'ended', 'public', NOW() - INTERVAL 2 HOUR), "
        "('AAAAAAAAAAAA', ?, 'Raid complet', 'full', 'public', NOW() - INTERVAL 3 HOUR)",
        author, author, author, author, author);

    // The total of 7 checked below is the sum of the lists: 2 groups, 4 parties, 1 post and no
    // users.
    const auto found = search("RAID", 12);
    EXPECT_EQ(column(found["groups"], "name"), (std::vector<std::string>{"Raid grand", "Raid Club"}));
    EXPECT_EQ(found["groups"][1]["member_count"], 1);
    EXPECT_EQ(found["groups"][1]["group_id"], "AAAAAAAAAAAA");
    EXPECT_EQ(column(found["parties"], "title"),
              (std::vector<std::string>{"Raid ouvert", "Raid fermé", "Raid fini", "Raid complet"}));
    EXPECT_TRUE(found["parties"][0]["party_id"].is_number());
    ASSERT_EQ(found["posts"].size(), 1u);
    EXPECT_EQ(found["posts"][0]["username"], "author");
    EXPECT_EQ(found["posts"][0]["body"].get<std::string>().size(), 140u);
    EXPECT_EQ(found["total"], 7);
    // The open ones first, then the others newest first, live or ended.
    EXPECT_EQ(column(search("RAID", 3)["parties"], "title"),
              (std::vector<std::string>{"Raid ouvert", "Raid fermé", "Raid fini"}));

    // A category whose query fails comes back empty; the others still answer.
    sql("DROP TABLE group_parties");
    // With the parties gone the total falls from 7 to 3, the 2 groups and 1 post. The table is
    // dropped for good, so nothing that needs parties can follow in this test.
    const auto partial = search("raid", 12);
    EXPECT_EQ(partial["parties"], json::array());
    EXPECT_EQ(partial["total"], 3);
}

// The users, parties and posts lists read through the character index equal
// the plain scan for every kind of text, though the matching rows lie behind
// thousands of newer posts and parties and of accounts whose names sort
// first; before the index is filled, the scan answers the same.
TEST_F(UniversalSearchTest, UsersAndPostsEqualThePlainScanHoweverFarTheMatch) {
    const auto author = user("author");
    const auto shadow = user("shadow_minecraft");
    const auto closed = user("closed");
    exec("UPDATE users SET shadowbanned_at = NOW() WHERE id = ?", shadow);
    exec("INSERT INTO user_privacy (user_id, profile_visibility) VALUES (?, 'friends')", closed);
    // Two years back puts these posts behind all the filler added later, which is at most 6000
    // seconds old.
    const auto old_post = [&](std::int32_t by, const std::string& content, const std::string& visibility) {
        exec(
            "INSERT INTO posts (user_id, username, content, visibility, created_at) VALUES (?, 'x', ?, ?, NOW() - "
            "INTERVAL 2 YEAR)",
            by, content, visibility);
    };
    // Parties of every state, each a second apart (the scan's order within
    // one second is its own).
    int party_age = 0;
    // Each call raises party_age before using it, so a party created later in the test is one
    // second older than the one before.
    const auto old_party = [&](const std::string& title, const char* status, const char* visibility) {
        exec(
            "INSERT INTO group_parties (group_id, host_user_id, title, status, visibility, created_at) VALUES "
            "('AAAAAAAAAAAA', ?, ?, ?, ?, NOW() - INTERVAL 2 YEAR - INTERVAL ? SECOND)",
            author, title, status, visibility, ++party_age);
    };
    const char* const statuses[] = {"ended", "open", "closed", "full"};
    int nth = 0;
    // Each text becomes one post and two parties in neighbouring states. The first text gives an
    // 'ended' party and an 'open' "(bis)" one; the "(bis)" is a second older, yet must be listed
    // first because it is open.
    for (const auto* body : {"I love Minecraft survie", "Pokémon rouge", "xxfragxx", "今日は東京タワーに行きました",
                             "ポケモンGO", "Run #Speedrun_any% tonight", "50% de réduction", "snake_case rules",
                             "Café crème à Saint-Étienne", "The Witcher 3", "a_b and a%b", "ＡＢＣ wide"}) {
        old_post(author, body, "public");
        old_party(body, statuses[nth % 4], "public");
        old_party(std::string(body) + " (bis)", statuses[(nth + 1) % 4], "public");
        ++nth;
    }
    old_party("Minecraft du groupe", "ended", "group");
    old_party("Minecraft ouvert du groupe", "open", "group");
    // Every fiftieth filler party is open, 60 in all, so the old matches lie behind newer rows
    // among the open parties as well as among the ended ones.
    sql(
        fmt::format("INSERT INTO group_parties (group_id, host_user_id, title, status, visibility, created_at) SELECT "
                    "'AAAAAAAAAAAA', {}, CONCAT('Partie ', seq), IF(seq % 50 = 0, 'open', 'ended'), 'public', NOW() - "
                    "INTERVAL seq SECOND FROM seq_1_to_3000",
                    author));
    // Hidden ones the scan leaves out: the index's candidates must be too.
    old_post(author, "Minecraft entre amis", "friends");
    old_post(shadow, "Minecraft caché", "public");
    old_post(closed, "Minecraft du profil fermé", "public");
    // Public, by a visible author and newer than the other Minecraft posts, so the channel alone
    // must keep it out.
    exec(
        "INSERT INTO posts (user_id, username, content, visibility, channel_id, created_at) VALUES (?, 'x', "
        "'Minecraft du salon', 'public', 1, NOW() - INTERVAL 1 YEAR)",
        author);
    // Newer posts and names sorting first that hold none of the texts.
    sql(
        fmt::format("INSERT INTO posts (user_id, username, content, visibility, created_at) SELECT {}, 'x', "
                    "CONCAT('filler ', seq), 'public', NOW() - INTERVAL seq SECOND FROM seq_1_to_6000",
                    author));
    // Names such as '0000001' sort before any that begin with a letter, so the matching accounts
    // come after 6000 others in name order.
    sql("INSERT INTO users (username, email, password) SELECT LPAD(seq, 7, '0'), CONCAT('f', seq, '@example.test'), "
        "'x' FROM seq_1_to_6000");
    for (const auto* name : {"Pokémaniac", "snake_charmer", "Ana_Lyon", "ÉtienneFan", "東京タワー好き", "ポケモン使い",
                             "MinecraftKing", "ABCdaire", "Café50%"})
        user(name);
    // This account and the unlisted one below hold the searched text on purpose: they would show
    // up if candidates were returned without the account filters.
    const auto banned = user("minecraft_banned");
    exec("UPDATE users SET trust_banned = 1 WHERE id = ?", banned);
    const auto unlisted = user("minecraft_unlisted");
    exec("INSERT INTO user_privacy (user_id, searchable_in_discover) VALUES (?, 0)", unlisted);

    struct Term {
        std::string typed;
        std::string text;  // as the search reads it: without the leading signs, ASCII lowered
    };
    // The wildcards make several terms broader than they look. "a_b" finds the text holding "a%b"
    // too, and "%" becomes the pattern "%%%", which matches every row, so the first 12 in order
    // must agree. In "a\\%" the backslash makes LIKE take the % literally.
    const Term terms[] = {
        {"craft", "craft"},
        {"mon", "mon"},
        {"frag", "frag"},  // inside a word
        {"Minecraft Survie", "minecraft survie"},
        {"the witcher", "the witcher"},  // across a space
        {"pokemon", "pokemon"},
        {"CAFE", "cafe"},
        {"ÉTIENNE", "ÉTIENNE"},  // accents and case
        {"東京タワー", "東京タワー"},
        {"タワー", "タワー"},
        {"ぽけもん", "ぽけもん"},  // no spaces, kana forms
        {"#Speedrun", "speedrun"},
        {"@@ana", "ana"},  // leading signs
        {"50%", "50%"},
        {"a%b", "a%b"},
        {"a_b", "a_b"},
        {"snake_case", "snake_case"},
        {"e_c", "e_c"},
        {"%", "%"},
        {"_", "_"},
        {"a\\%", "a\\%"},  // the wildcards as typed
        {"x", "x"},
        {"é", "é"},
        {"ま", "ま"},
        {"ly", "ly"},
        {"ré", "ré"},
        {"go", "go"},
        {"abc", "abc"},  // short
        {"zzqxv", "zzqxv"},
        {"q", "q"},  // nothing
    };
    // The label tells in a failure which state of the index was in use, since the same terms run
    // in each. Groups are left out here and compared in the next test.
    const auto check_all = [&](const char* when) {
        for (const auto& t : terms) {
            const auto found = search(t.typed, 12);
            const auto pattern = "%" + t.text + "%";
            EXPECT_EQ(column(found["posts"], "post_id"), scanned_posts(pattern)) << when << ": " << t.typed;
            EXPECT_EQ(column(found["users"], "pseudo"), scanned_users(pattern)) << when << ": " << t.typed;
            EXPECT_EQ(column(found["parties"], "party_id"), scanned_parties(pattern)) << when << ": " << t.typed;
        }
    };
    // Has to run before fill(): SetUp left the index empty, and this is the only moment the
    // unfilled state is covered.
    check_all("before the fill");
    fill();
    check_all("through the index");
    // The texts that find something do find it.
    EXPECT_EQ(search("craft", 12)["posts"].size(), 1u);
    // Equal lists could both be empty, so these checks pin real hits. The banned and unlisted
    // accounts are absent, while the shadowbanned one is listed although its post is not.
    EXPECT_EQ(column(search("craft", 12)["users"], "pseudo"),
              (std::vector<std::string>{"MinecraftKing", "shadow_minecraft"}));
    EXPECT_EQ(column(search("craft", 12)["parties"], "title"),
              (std::vector<std::string>{"I love Minecraft survie (bis)", "I love Minecraft survie"}));
}

// The groups list, read through the index's candidates for a rare name and
// in the size order for a common one, equals the plain scan: the public
// groups whose name holds the text, the largest first, then the highest id.
TEST_F(UniversalSearchTest, GroupsEqualThePlainScanForRareAndCommonNames) {
    // The member inserts below join on users, so these accounts must exist first.
    for (int i = 0; i < 40; ++i) user("member" + std::to_string(i));
    // Four hundred groups share a common word; a few have rarer names, one is
    // private and one is the platform's own.
    sql("INSERT INTO `groups` (id, name, privacy) SELECT CONCAT('G', LPAD(seq, 11, '0')), CONCAT('Raid ', seq), "
        "'public' FROM seq_1_to_400");
    // The private group and the one with the excluded id both hold "Minecraft", so a missing
    // filter would show in the "craft" and "minecraft" terms.
    sql("INSERT INTO `groups` (id, name, privacy) VALUES ('R00000000001', 'Minecraft survie', 'public'), "
        "('R00000000002', 'Pokémon Ligue', 'public'), ('R00000000003', '東京タワー部', 'public'), "
        "('R00000000004', 'snake_case club', 'public'), ('R00000000005', '50% gamers', 'public'), "
        "('R00000000006', 'MINECRAFT créatif', 'public'), ('R00000000007', 'Minecraft privé', 'private'), "
        "('QU3NZO000000', 'Minecraft officiel', 'public')");
    // Sizes that break the id order: every seventh group of the common word
    // and the rare ones get members, some of them trust-banned. (No statement
    // that writes the members may read the groups: the counts' triggers
    // write them.)
    sql("INSERT INTO group_members (group_id, user_id) SELECT CONCAT('G', LPAD(s.seq, 11, '0')), u.id FROM "
        "seq_1_to_400 s JOIN users u ON u.id <= s.seq % 13 WHERE s.seq % 7 = 0");
    // The product is taken before the remainder: group 1 gets the accounts with ids up to 5, group
    // 2 up to 10, group 3 up to 4. Sizes thus rise and fall along the ids, and an order by id
    // alone would not pass.
    sql("INSERT INTO group_members (group_id, user_id) SELECT CONCAT('R', LPAD(s.seq, 11, '0')), u.id FROM "
        "seq_1_to_7 s JOIN users u ON u.id <= s.seq * 5 % 11");
    // Account 1 is in each of the rare groups that has members, so their counted size drops below
    // the number of rows. A size taken from plain row counts would differ from the scan's.
    sql("UPDATE group_members SET group_trust_banned = 1 WHERE user_id = 1 AND group_id LIKE 'R%'");
    // Counts the members afresh for each group, so it stays a fair reference once the search reads
    // stored counts. Equal sizes are settled by the highest id, which the many groups without
    // members depend on.
    const auto scanned = [&](const std::string& pattern) {
        std::vector<std::string> out;
        for (const auto& row : conn->query(
                 "SELECT g.name FROM `groups` g WHERE g.privacy = 'public' AND g.id <> 'QU3NZO000000' AND "
                 "LOWER(g.name) LIKE ? ORDER BY (SELECT COUNT(*) FROM group_members gm WHERE gm.group_id = g.id AND "
                 "gm.group_trust_banned = 0) DESC, g.id DESC LIMIT 12",
                 pattern))
            out.push_back(row.str(0));
        return out;
    };
    // The terms range from many matches to none. "raid" fits 400 groups and is cut at 12; "aid 39"
    // fits 11, namely 39 and 390 to 399, and so stays just under the cut.
    const char* terms[] = {"raid", "RAID 1", "aid 39", "craft", "minecraft", "pokemon", "タワー", "snake_",
                           "50%",  "e_c",    "%",      "_",     "zzqxv",     "ai",      "é"};
    const auto check_all = [&](const char* when) {
        for (const auto* typed : terms) {
            auto text = std::string(typed);
            // The scan needs its pattern in lower case. Only the bytes A to Z are changed, so the
            // multi-byte UTF-8 characters of terms such as "タワー" pass through intact.
            for (auto& c : text)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            EXPECT_EQ(column(search(typed, 12)["groups"], "name"), scanned("%" + text + "%")) << when << ": " << typed;
        }
    };
    check_all("before the fill");
    fill();
    check_all("through the index");
    // And once the member counts are kept, read from the size index.
    auto ctx = test::routine_ctx(*backend_);
    restart_group_member_counts(ctx);
    // Each call handles one batch and returns false when no more are needed. The cap of 100 ends
    // the loop even if that never happens, and the assertion after it then fails instead of the
    // test hanging.
    for (int batch = 0; batch < 100 && fill_group_member_counts_batch(ctx); ++batch) {
    }
    // Stops the test here if the counts are not in use, since the last comparison would otherwise
    // repeat the previous one without covering them.
    ASSERT_TRUE(group_member_counts_kept(ctx));
    check_all("with the kept counts");
    EXPECT_EQ(column(search("créatif", 12)["groups"], "name"), (std::vector<std::string>{"MINECRAFT créatif"}));
}

// Rows written around the client (plain SQL) once the fill has ended, older
// than thousands of newer ones: each list equals the plain scan at once, a
// party retitled, hidden or deleted included.
TEST_F(UniversalSearchTest, RowsWrittenAroundTheClientEqualThePlainScan) {
    sql("ALTER TABLE users ADD COLUMN IF NOT EXISTS nickname VARCHAR(64) NULL");
    const auto author = user("author");
    // This party and the post below are the rows that later cases retitle or delete. They exist
    // before the fill, so those cases change entries already in the index.
    exec(
        "INSERT INTO group_parties (group_id, host_user_id, title, status, visibility, created_at) VALUES "
        "('AAAAAAAAAAAA', ?, 'Soirée pirate', 'ended', 'public', NOW() - INTERVAL 2 YEAR)",
        author);
    exec(
        "INSERT INTO posts (user_id, username, content, visibility, created_at) VALUES (?, 'x', 'xxpiratexx', "
        "'public', NOW() - INTERVAL 2 YEAR)",
        author);
    sql(
        fmt::format("INSERT INTO group_parties (group_id, host_user_id, title, status, visibility, created_at) SELECT "
                    "'AAAAAAAAAAAA', {0}, CONCAT('Partie ', seq), 'ended', 'public', NOW() - INTERVAL seq SECOND FROM "
                    "seq_1_to_3000",
                    author));
    sql(fmt::format(
        "INSERT INTO posts (user_id, username, content, visibility, created_at) SELECT {}, 'x', CONCAT('filler ', "
        "seq), 'public', NOW() - INTERVAL seq SECOND FROM seq_1_to_300",
        author));
    // The fill must end before the cases begin: they are about changes that reach a finished index
    // through its queue of pending rows.
    fill();
    const auto queued = [&] { return conn->query_one("SELECT COUNT(*) FROM search_index_pending")->i64(0); };
    // An empty queue at the start means that whatever is counted later came from a case's own
    // statements.
    ASSERT_EQ(queued(), 0);
    struct Case {
        const char* what;
        std::vector<std::string> statements;
        std::vector<std::string> terms;
    };
    // Returns the statement instead of running it, so that the insert happens in its case's turn.
    // Three years back makes the party older than every other one here.
    const auto party = [&](const char* title) {
        return fmt::format(
            "INSERT INTO group_parties (group_id, host_user_id, title, status, visibility, created_at) VALUES "
            "('AAAAAAAAAAAA', {}, '{}', 'ended', 'public', NOW() - INTERVAL 3 YEAR)",
            author, title);
    };
    // The cases share one database and depend on their order: hiding 'Grande Flibuste' needs the
    // first case, and deleting 'Soirée corsaire' needs the retitling. After the retitling,
    // "pirate" must lose the party but still find the post, until the post is deleted too.
    const Case cases[] = {
        {"a party", {party("Grande Flibuste")}, {"flibust", "ibu"}},
        {"a party retitled",
         {"UPDATE group_parties SET title = 'Soirée corsaire' WHERE title = 'Soirée pirate'"},
         {"pirate", "corsaire"}},
        {"a party hidden",
         {"UPDATE group_parties SET visibility = 'group' WHERE title = 'Grande Flibuste'"},
         {"flibust"}},
        {"an old post, inside a word",
         {fmt::format("INSERT INTO posts (user_id, username, content, visibility, created_at) VALUES ({}, 'x', "
                      "'xxboucanierxx', 'public', NOW() - INTERVAL 3 YEAR)",
                      author)},
         {"ucani"}},
        {"a post deleted", {"DELETE FROM posts WHERE content = 'xxpiratexx'"}, {"pirat"}},
        {"a user",
         {"INSERT INTO users (username, email, password) VALUES ('Flibustier_42', 'f@example.test', 'x')"},
         {"flibust"}},
        {"a party deleted", {"DELETE FROM group_parties WHERE title = 'Soirée corsaire'"}, {"corsaire"}},
    };
    for (const auto& c : cases) {
        for (const auto& statement : c.statements) sql(statement);
        // Shows that a plain SQL write is noted for the index without any call to the client.
        EXPECT_GT(queued(), 0) << c.what;
        for (const auto& term : c.terms) {
            // The search comes first and must already reflect the change; no fill is run between
            // the statement and this line.
            const auto found = search(term, 12);
            const auto pattern = "%" + term + "%";
            EXPECT_EQ(column(found["posts"], "post_id"), scanned_posts(pattern)) << c.what << ": " << term;
            EXPECT_EQ(column(found["users"], "pseudo"), scanned_users(pattern)) << c.what << ": " << term;
            EXPECT_EQ(column(found["parties"], "party_id"), scanned_parties(pattern)) << c.what << ": " << term;
        }
        // Only searches and plain reads ran since the queue was seen filled, so the searches
        // themselves must have worked it off. It also gives the next case an empty queue to start
        // from.
        EXPECT_EQ(queued(), 0) << c.what;
    }
}

}  // namespace
}  // namespace qzn
