/*
 * Seeds players, groups, parties, streams and posts straight into the tables, then asks the
 * backend for its city, country and globe directories and compares the answers. The fixture's
 * player() writes the place, login time and status that the queries later filter and sort on. Rows
 * that must stay hidden sit beside rows that must show, so each expected size also proves an
 * exclusion. Several tests depend on order: the calls expected to fail or to count zero parties
 * run before the optional group columns and party table are created.
 */
#include <gtest/gtest.h>

#include "social_support.hpp"

namespace qzn {
namespace {

using test::kGroupColumns;
using test::kGroupParties;
using test::kMemberColumn;

// Adds helpers for placing players on the map to the shared social fixture. The statements write
// to the tables directly, so a test can build states such as a login in the future.
class DirectoriesTest : public test::SocialTest {
protected:
    // A player living in `city` (country France, code FR) who logged in `ago` seconds ago.
    std::int32_t player(const std::string& name, const std::string& city, std::optional<int> ago = std::nullopt,
                        const std::string& status = "") {
        // The country code is stored as ' fr ', padded and in lower case. Lookups by code and the
        // 'FR' in globe rows therefore hold only if blanks are trimmed and case is ignored.
        const auto id = user(name);
        exec("UPDATE users SET last_city = ?, last_country = 'France', last_country_code = ' fr ' WHERE id = ?", city,
             id);
        // Without `ago` this update is skipped and no login time is written. A negative value
        // lands in the future: -60 gives NOW() plus one minute.
        if (ago) exec("UPDATE users SET last_login_at = NOW() - INTERVAL ? SECOND WHERE id = ?", *ago, id);
        // An empty status writes no user_profiles row at all, which is a different case from a
        // stored 'offline'.
        if (!status.empty()) exec("INSERT INTO user_profiles (user_id, last_status) VALUES (?, ?)", id, status);
        return id;
    }
    // Reduces the cards to one text field in answer order, so a comparison checks both the content
    // and the sorting. Group cards are read by passing "id" as the key.
    std::vector<std::string> names(const json& cards, const char* key = "username") {
        std::vector<std::string> out;
        for (const auto& c : cards) out.push_back(c[key].get<std::string>());
        return out;
    }
};

// Seven Lyon players must be listed and three hidden: the trust-banned one, the one with a seed
// address and the one scheduled for deletion. The owner lives in Paris, so he is missing from the
// city answer but raises the country answer to eight.
TEST_F(DirectoriesTest, PlayersWithPresenceAndFilters) {
    player("recent_away", "Lyon", 100, "away");
    player("recent_offline", " Lyon ", 100, "offline");
    player("recent_noprofile", "Lyon", 100);
    player("recent_invisible", "Lyon", 100, "invisible");
    // A login 331 seconds old is too old to count as present, while 100 seconds is recent enough.
    // The stored 'online' does not rescue it.
    player("stale", "Lyon", 331, "online");
    player("future", "Lyon", -60, "online");
    player("never", "Lyon");
    const auto banned = player("banned", "Lyon", 10);
    exec("UPDATE users SET trust_banned = 1 WHERE id = ?", banned);
    const auto seeded = player("seeded", "Lyon", 10);
    exec("UPDATE users SET email = 'x@bot.seed.test' WHERE id = ?", seeded);
    const auto leaving = player("leaving", "Lyon", 10);
    exec("UPDATE users SET deletion_scheduled_at = NOW() WHERE id = ?", leaving);
    const auto owner = player("owner", "Paris", 5);
    exec("UPDATE users SET tier = 'owner' WHERE id = ?", owner);

    // Blanks surround the city here and also in the row of recent_offline, so both sides of the
    // comparison must be trimmed for the count to reach 7.
    const auto lyon = ok("city_players", {{"city", "  Lyon "}});
    std::map<std::string, std::string> status;
    for (const auto& c : lyon) status[c["username"]] = c["status"];
    EXPECT_EQ(lyon.size(), 7u);
    EXPECT_EQ(status["recent_away"], "away");
    // With a recent login, a stored 'offline' or a missing profile still reads as online. To be
    // shown offline in spite of the login, the player has to store 'invisible'.
    EXPECT_EQ(status["recent_offline"], "online");
    EXPECT_EQ(status["recent_noprofile"], "online");
    EXPECT_EQ(status["recent_invisible"], "offline");
    EXPECT_EQ(status["stale"], "offline");
    EXPECT_EQ(status["future"], "offline");
    // Present players first, never-seen last.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NE(lyon[i]["status"], "offline");
    EXPECT_EQ(lyon[6]["username"], "never");
    // City cards leave last_city null, whereas country cards fill it, as the owner's "Paris" shows
    // below.
    EXPECT_EQ(lyon[0]["last_city"], nullptr);

    const auto paris = ok("country_players", {{"countryCode", " fr "}, {"limit", 1000}});
    EXPECT_EQ(paris.size(), 8u);
    for (const auto& c : paris) {
        if (c["username"] == "owner") {
            // The stored tier 'owner' must not reach the public card; it is answered as "normal".
            EXPECT_EQ(c["tier"], "normal");
            EXPECT_EQ(c["last_city"], "Paris");
        }
    }
    struct LimitCase {
        json limit;
        std::size_t size;
    };
    // A null limit stands for leaving the argument out, which returns all 7. Zero and negative
    // limits give an empty list rather than the default, and 2 cuts the list to two cards.
    for (const auto& c : {LimitCase{nullptr, 7u}, LimitCase{0, 0u}, LimitCase{-3, 0u}, LimitCase{2, 2u}}) {
        json args = {{"city", "Lyon"}};
        if (!c.limit.is_null()) args["limit"] = c.limit;
        EXPECT_EQ(ok("city_players", args).size(), c.size) << c.limit.dump();
    }
}

TEST_F(DirectoriesTest, GroupsAndPartiesWithCountryFallback) {
    // Without the late group columns, and before any party table, both fail with their own text.
    player("founder", "Lyon");
    // rfind with start position 0 can match only at the beginning, so a result of 0 means the
    // error text starts with this prefix. The database's own message after it is left unchecked.
    EXPECT_EQ(err("city_parties", {{"city", "Lyon"}}).rfind("DB city_parties city: ", 0), 0u);
    EXPECT_EQ(err("city_groups", {{"city", "Lyon"}}).rfind("DB city_groups city: ", 0), 0u);
    sql(kGroupColumns);
    sql(kMemberColumn);
    sql(kGroupParties);
    const auto founder = count("SELECT id FROM users WHERE username = 'founder'");
    const auto far = player("far", "Marseille");
    const auto banned = player("banned_host", "Lyon");
    exec("UPDATE users SET trust_banned = 1 WHERE id = ?", banned);
    // Only G1 qualifies for Lyon: G2 is of kind 'game', G3 is private and the creator of G4 lives
    // in Marseille. The blank group_type of G1 must come out as "gaming".
    exec(
        "INSERT INTO `groups` (id, name, created_by, privacy, kind, group_type) VALUES ('G1', 'Lyon crew', ?, "
        "'public', 'community', '  '), ('G2', 'Jeu', ?, 'public', 'game', NULL), ('G3', 'Secret', ?, 'private', "
        "'community', NULL), ('G4', 'Sud', ?, 'public', 'community', 'sport')",
        founder, founder, founder, far);
    // Three membership rows are written, but the third is flagged group_trust_banned, so
    // member_count must be 2.
    exec(
        "INSERT INTO group_members (group_id, user_id, group_trust_banned) VALUES ('G1', 1, 0), ('G1', 2, 0), "
        "('G1', 3, 1)");
    // Lyon has a group of its own, so the country is not used to widen the answer; otherwise G4
    // would appear too.
    auto groups = ok("city_groups", {{"city", "Lyon"}, {"country", "France"}});
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(
        groups[0].dump(),
        R"({"id":"G1","name":"Lyon crew","icon":null,"banner_url":null,"theme_accent":null,"group_type":"gaming","member_count":2,"city":"Lyon","country":"France"})");
    // Nantes has no group, so the search falls back to the whole country and finds G1 and G4. With
    // a blank country, as in the next check, there is nothing to fall back to and the answer is an
    // empty array.
    EXPECT_EQ(names(ok("city_groups", {{"city", "Nantes"}, {"country", " France "}}), "id"),
              (std::vector<std::string>{"G1", "G4"}));
    EXPECT_EQ(ok("city_groups", {{"city", "Nantes"}, {"country", " "}}), json::array());

    // The second party is visible to its group only and the third has a banned host, which leaves
    // the first. Its blank game and NULL capacity exercise the defaults "Autre" and 8.
    exec(
        "INSERT INTO group_parties (group_id, host_user_id, title, game_slug, capacity, visibility) VALUES ('G1', "
        "?, 'Soirée', ' ', NULL, 'public'), ('G1', ?, 'Privée', 'cs2', 5, 'group'), ('G1', ?, 'Bannie', 'cs2', 5, "
        "'public')",
        founder, founder, banned);
    const auto parties = ok("city_parties", {{"city", "Lyon"}});
    ASSERT_EQ(parties.size(), 1u);
    EXPECT_EQ(parties[0]["name"], "Soirée");
    EXPECT_EQ(parties[0]["game"], "Autre");
    EXPECT_EQ(parties[0]["max_players"], 8);
}

TEST_F(DirectoriesTest, GlobeCountsPlacesAndPostsOnlyCities) {
    EXPECT_EQ(ok("globe_stats"), json::array());
    player("a", "Paris", 100, "away");
    // "paris " differs from "Paris" in case and by a trailing blank, yet both players must be
    // counted in the single Paris row.
    player("b", "paris ", 100, "offline");
    player("c", "Lyon");
    const auto nowhere = user("nowhere");  // no stored place: France, FR
    (void)nowhere;
    const auto seeded = player("seeded", "Paris");
    exec("UPDATE users SET email = 's@x.seed.y' WHERE id = ?", seeded);
    // Bruxelles, Alger and Berlin have posts but no players, and each still gets a row. Belgique
    // and Algérie are turned into BE and DZ, while Allemagne yields an empty code.
    exec(
        "INSERT INTO posts (user_id, content, city, department, country) VALUES (1, 'x', 'Paris', 'Île-de-France', "
        "'France'), (1, 'y', 'Bruxelles', NULL, 'Belgique'), (1, 'z', 'Alger', NULL, 'Algérie'), (1, 'w', "
        "'Berlin', NULL, 'Allemagne')");
    auto globe = ok("globe_stats");
    std::map<std::string, json> by_city;
    for (const auto& r : globe) by_city[r["city"].get<std::string>()] = r;
    // Indexing a std::map with a missing key inserts a null entry, so presence is asserted before
    // the row is read.
    ASSERT_TRUE(by_city.count("Paris"));
    EXPECT_EQ(by_city["Paris"]["members"], 2);
    // Both Paris players logged in 100 seconds ago, but just one counts as online here. The player
    // cards would show both as present, so the two rules must not be assumed equal.
    EXPECT_EQ(by_city["Paris"]["online"], 1);
    EXPECT_EQ(by_city["Paris"]["posts"], 1);
    EXPECT_EQ(by_city["Paris"]["department"], "Île-de-France");
    EXPECT_EQ(by_city["Paris"]["parties"], 0);  // no party table yet
    EXPECT_EQ(by_city[""]["country"], "France");
    EXPECT_EQ(by_city[""]["country_code"], "FR");
    EXPECT_EQ(by_city["Bruxelles"]["country_code"], "BE");
    EXPECT_EQ(by_city["Alger"]["country_code"], "DZ");
    EXPECT_EQ(by_city["Berlin"]["country_code"], "");
    EXPECT_EQ(by_city["Berlin"]["members"], 0);
    // Position 1 is right after the opening brace, so city and country must be the first two keys,
    // in that order.
    EXPECT_EQ(by_city["Berlin"].dump().find("\"city\":\"Berlin\",\"country\":\"Allemagne\""), 1u);

    sql(kGroupColumns);
    sql(kGroupParties);
    const auto host = count("SELECT id FROM users WHERE username = 'c'");
    exec("UPDATE users SET trust_banned = 1 WHERE id = ?", host);
    // The stream is live and the party public, but their host is banned at this point. Neither may
    // bring the Lyon row back until the ban is lifted.
    exec("INSERT INTO streams (stream_id, streamer_user_id, status) VALUES ('s-lyon', ?, 'live')", host);
    exec("INSERT INTO group_parties (group_id, host_user_id, title, visibility) VALUES ('G', ?, 'p', 'public')", host);
    const auto a = count("SELECT id FROM users WHERE username = 'a'");
    exec(
        "INSERT INTO `groups` (id, name, created_by, privacy, kind) VALUES ('G1', 'g', ?, 'public', 'community'), "
        "('G2', 'g', ?, 'public', 'game')",
        a, a);
    globe = ok("globe_stats");
    // Without this clear, the Lyon row from the first call would remain and the absence check
    // below would fail.
    by_city.clear();
    for (const auto& r : globe) by_city[r["city"].get<std::string>()] = r;
    EXPECT_EQ(by_city["Paris"]["groups"], 1);
    EXPECT_FALSE(by_city.count("Lyon"));  // its only player is trust-banned now
    exec("UPDATE users SET trust_banned = 0 WHERE id = ?", host);
    globe = ok("globe_stats");
    for (const auto& r : globe)
        if (r["city"] == "Lyon") {
            EXPECT_EQ(r["streams"], 1);
            EXPECT_EQ(r["parties"], 1);
        }
}

// The directories show presence by the same rule as the presence query: a
// player who hides his status, or who is in a blocked pair with the asker, is
// shown offline and listed among the absent players.
TEST_F(DirectoriesTest, PresenceAsTheAskerMaySeeIt) {
    const auto asker = user("asker");
    ok("presence_query", {{"token", token(asker)}, {"userIds", json::array({asker})}});
    // Leaves no privacy rows behind, so the one inserted for `hides` is the only setting in play.
    sql("DELETE FROM user_privacy");
    const auto hides = player("hides", "Lyon", 20, "busy");
    const auto blocked = player("blocked", "Lyon", 30, "away");
    player("shown", "Lyon", 40, "");
    player("gone", "Lyon", 4000, "online");
    exec("INSERT INTO user_privacy (user_id, show_online_status) VALUES (?, 0)", hides);
    // LEAST and GREATEST put the smaller id in user_a whatever order the accounts were created in.
    // The initiator is the other player, so the asker is affected by a block he did not start.
    exec(
        "INSERT INTO friendships (user_a, user_b, status, initiator) VALUES (LEAST(?, ?), GREATEST(?, ?), "
        "'blocked', ?)",
        asker, blocked, asker, blocked, blocked);
    const auto statuses = [&](const json& cards) {
        std::vector<std::string> out;
        for (const auto& c : cards)
            out.push_back(c["username"].get<std::string>() + ":" + c["status"].get<std::string>());
        return out;
    };
    // Without a token there is no asker, so the block has no effect, but the privacy setting still
    // does. Within the present and the absent players the latest login comes first: 30 then 40
    // seconds, followed by 20 then 4000.
    EXPECT_EQ(statuses(ok("city_players", {{"city", "Lyon"}})),
              (std::vector<std::string>{"blocked:away", "shown:online", "hides:offline", "gone:offline"}));
    // For the asker, the blocked player moves to the absent group and is placed by login time
    // between 20 and 4000 seconds.
    EXPECT_EQ(statuses(ok("city_players", {{"city", "Lyon"}, {"token", token(asker)}})),
              (std::vector<std::string>{"shown:online", "hides:offline", "blocked:offline", "gone:offline"}));
    EXPECT_EQ(statuses(ok("country_players", {{"countryCode", "fr"}, {"token", token(asker)}})),
              (std::vector<std::string>{"shown:online", "hides:offline", "blocked:offline", "gone:offline"}));
}

}  // namespace
}  // namespace qzn
