/*
 * Runs the party creation command against a test database and compares the answer and the stored
 * rows with fixed expectations. Table-driven tests send one request per case and match either an
 * exact refusal sentence or the party created. The first group uses a token without a session, so
 * what it sees comes from the argument checks alone; the others sign accounts in and seed groups,
 * games and sanctions first. Cases of one test share its database, so rows and sanctions left by a
 * case are still there for the next unless the case removes them.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <regex>

#include "party_support.hpp"

namespace qzn {
namespace {

// Expected both for a ban without a group and for a ban naming the party's own group.
constexpr const char* kBanned = "Tu es temporairement interdit de parties. Consulte tes avertissements.";
// A sanction that cannot be read refuses with the check's own sentence.
constexpr const char* kUnreadable = "Vérification des sanctions impossible pour le moment, réessaie dans un instant.";

class PartyCreationTest : public test::PartyTest {
protected:
    // Builds the arguments of a signed-in request. `extra` is taken by value, so the case table
    // keeps its own copy unchanged. The group and kind overwrite the same keys in `extra`, while
    // the title is filled in only when the case gives none.
    json create(std::int32_t who, const std::string& group, const std::string& kind, json extra = json::object()) {
        extra["groupId"] = group;
        extra["partyType"] = kind;
        if (!extra.contains("title")) extra["title"] = "Soirée";
        return args(who, std::move(extra));
    }
};

// Arguments refused before the session and the database, in the order the
// checks run.
TEST_F(PartyCreationTest, ArgumentRulesAnswerBeforeTheSession) {
    // This token opens no session. The last case of the table, whose arguments are all valid, gets
    // the session refusal, which shows that the other sentences were given before the session was
    // looked at.
    const json bad_token = {{"token", "nope"}};
    struct Case {
        const char* name;
        json args;
        const char* error;
    };
    // Merges a case's fields over the bad token. The default title is added only when the key is
    // absent, so the blank and the 121-character titles reach the check as written.
    const auto with = [&](json extra) {
        json out = bad_token;
        out.update(extra);
        if (!out.contains("title")) out["title"] = "Soirée";
        return out;
    };
    // " Raid " is quoted back as « raid », so the kind is trimmed and lower-cased before it is
    // judged. Matchmaking with an unknown game is refused as a kind, not as a game. 1 and 257 sit
    // just outside the general range of 2 to 256, whereas 8 for CS2 lies inside it and falls to
    // the game's own rule. Rocket League at 1 breaks both ranges and must answer with the game's
    // sentence, so that rule has to win over the general one.
    const Case cases[] = {
        {"blank group", with({{"groupId", "   "}, {"partyType", "community"}}), "Groupe manquant"},
        {"unknown kind", with({{"groupId", "G"}, {"partyType", " Raid "}}),
         "Type de partie « raid » pas encore disponible."},
        {"matchmaking without a known game",
         with({{"groupId", "G"}, {"partyType", "matchmaking"}, {"gameSlug", "dota"}}),
         "Type de partie « matchmaking » pas encore disponible."},
        {"121 characters", with({{"groupId", "G"}, {"partyType", "community"}, {"title", std::string(121, 'a')}}),
         "Titre obligatoire (1-120 caractères)."},
        {"blank title", with({{"groupId", "G"}, {"partyType", "community"}, {"title", "  "}}),
         "Titre obligatoire (1-120 caractères)."},
        {"capacity 1", with({{"groupId", "G"}, {"partyType", "community"}, {"capacity", 1}}),
         "Capacité hors limites (2-256)."},
        {"capacity 257", with({{"groupId", "G"}, {"partyType", "community"}, {"capacity", 257}}),
         "Capacité hors limites (2-256)."},
        {"cs2 capacity 8", with({{"groupId", "G"}, {"partyType", "matchmaking"}, {"gameSlug", "CS2"}, {"capacity", 8}}),
         "Capacité Counter-Strike 2 : 3v3 (6) ou 5v5 (10 joueurs)."},
        {"rocket league capacity 9",
         with({{"groupId", "G"}, {"partyType", "matchmaking"}, {"gameSlug", "rocket-league"}, {"capacity", 9}}),
         "Capacité Rocket League : 2 à 8 joueurs max."},
        {"rocket league capacity 1",
         with({{"groupId", "G"}, {"partyType", "matchmaking"}, {"gameSlug", "rocket-league"}, {"capacity", 1}}),
         "Capacité Rocket League : 2 à 8 joueurs max."},
        {"valid arguments reach the session", with({{"groupId", "G"}, {"partyType", "community"}}),
         "Session expirée, reconnecte-toi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(err("group_party_create", c.args), c.error);
    }
    // A fractional capacity never reaches the command.
    EXPECT_NE(err("group_party_create", with({{"groupId", "G"}, {"partyType", "community"}, {"capacity", 2.5}}))
                  .find("capacity"),
              std::string::npos);
}

// Each accepted creation: the stored kind, game, capacity and visibility.
TEST_F(PartyCreationTest, CreatesEachKindWithItsRules) {
    // G has a single game, written with a capital, and the cases expect it back as "valorant". TWO
    // has two games, so a party created there without a usable game has no single one to fall back
    // on and stores null.
    const auto admin = user("admin");
    const auto alice = user("alice");
    group("G", admin);
    member("G", alice);
    game("G", "Valorant");
    group("TWO", admin);
    game("TWO", "valorant");
    game("TWO", "apex");
    member("TWO", alice);

    // `game` and `capacity` are json rather than a string and a number so that a case can expect
    // null.
    struct Case {
        const char* name;
        std::int32_t who;
        std::string group;
        std::string kind;
        json extra;
        std::string kind_stored;
        json game;
        json capacity;
        std::string visibility;
    };
    // Matchmaking fills in a missing capacity, 10 for cs2 and 8 for rocket-league, while a
    // community party keeps null. The game's capacity rule binds matchmaking only: a community cs2
    // party may hold 3. A slug with an accent or an inner space counts as no slug, so "Général"
    // becomes the group's valorant in G, and "a b" becomes null in TWO. Kinds and slugs are
    // lower-cased, but visibility is matched exactly, which leaves "Public" as "group".
    const Case cases[] = {
        {"community, group game", alice, "G", "community", json::object(), "community", "valorant", nullptr, "group"},
        {"community 256 with cs2",
         alice,
         "G",
         "community",
         {{"gameSlug", "cs2"}, {"capacity", 256}},
         "community",
         "cs2",
         256,
         "group"},
        {"community cs2 capacity 3",
         alice,
         "G",
         "community",
         {{"gameSlug", "cs2"}, {"capacity", 3}},
         "community",
         "cs2",
         3,
         "group"},
        {"matchmaking CS2 default",
         alice,
         "G",
         " Matchmaking ",
         {{"gameSlug", "CS2"}},
         "matchmaking",
         "cs2",
         10,
         "group"},
        {"matchmaking counter-strike-2 at 6",
         alice,
         "G",
         "matchmaking",
         {{"gameSlug", "counter-strike-2"}, {"capacity", 6}},
         "matchmaking",
         "counter-strike-2",
         6,
         "group"},
        {"matchmaking rocket league default",
         alice,
         "G",
         "matchmaking",
         {{"gameSlug", "rocket-league"}},
         "matchmaking",
         "rocket-league",
         8,
         "group"},
        {"accented game falls back",
         alice,
         "G",
         "share",
         {{"gameSlug", "Général"}},
         "share",
         "valorant",
         nullptr,
         "group"},
        {"inner space falls back, two games",
         alice,
         "TWO",
         "community",
         {{"gameSlug", "a b"}},
         "community",
         nullptr,
         nullptr,
         "group"},
        {"public with a game",
         alice,
         "G",
         "community",
         {{"visibility", "public"}, {"gameSlug", "apex"}},
         "community",
         "apex",
         nullptr,
         "public"},
        {"capitalised Public stays group",
         alice,
         "TWO",
         "community",
         {{"visibility", "Public"}},
         "community",
         nullptr,
         nullptr,
         "group"},
        {"dedicated",
         alice,
         "G",
         "dedicated",
         {{"connectionInfo", "  1.2.3.4:27015 "}},
         "dedicated",
         "valorant",
         nullptr,
         "group"},
        {"tournament by the group owner", admin, "G", "tournament", json::object(), "tournament", "valorant", nullptr,
         "group"},
        {"host group in lower case, public without game",
         alice,
         " qu3nzo000000 ",
         "community",
         {{"visibility", "public"}},
         "community",
         nullptr,
         nullptr,
         "public"},
    };
    // Eight characters from an alphabet without I, L, O, 0 and 1.
    const std::regex code_pattern("^[ABCDEFGHJKMNPQRSTUVWXYZ2-9]{8}$");
    // The parties pile up from case to case, so the queries in the loop filter on the new party's
    // id. The checks after the loop rely on those rows still being there.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto party = ok("group_party_create", create(c.who, c.group, c.kind, c.extra));
        // Pins the number of fields in the answer: adding or dropping one means changing this
        // count too.
        EXPECT_EQ(test::keys_of(party).size(), 35u);
        EXPECT_EQ(party["party_type"], c.kind_stored);
        EXPECT_EQ(party["game_slug"], c.game);
        EXPECT_EQ(party["capacity"], c.capacity);
        EXPECT_EQ(party["visibility"], c.visibility);
        EXPECT_EQ(party["status"], "open");
        EXPECT_EQ(party["current_count"], 1);
        EXPECT_EQ(party["created_at"], "");
        EXPECT_EQ(party["host_user_id"], c.who);
        EXPECT_TRUE(std::regex_match(party["public_code"].get<std::string>(), code_pattern));
        const auto id = party["id"].get<std::int64_t>();
        // The answer is compared with the row itself, so a code that was returned but never stored
        // would fail here.
        EXPECT_EQ(text("SELECT public_code FROM group_parties WHERE id = ?", id), party["public_code"]);
        // Creating a party also seats its host, which is what the current_count of 1 above stands
        // for.
        EXPECT_EQ(count("SELECT COUNT(*) FROM group_party_members WHERE party_id = ? AND user_id = ?", id, c.who), 1);
        // Default channel, and the server channel for a dedicated party.
        const bool dedicated = c.kind_stored == "dedicated";
        // One ordered string checks names, kinds, positions, the default flag and the number of
        // rows together; an extra channel would lengthen it and fail.
        EXPECT_EQ(text("SELECT GROUP_CONCAT(CONCAT(name, ':', kind, ':', position, ':', is_default) ORDER BY position) "
                       "FROM party_channels WHERE party_id = ?",
                       id),
                  dedicated ? "général:hybrid:0:1,serveur:dedicated:1:0" : "général:hybrid:0:1");
        // Four default roles, the host holding "owner".
        EXPECT_EQ(text("SELECT GROUP_CONCAT(CONCAT(name, ':', permissions) ORDER BY position) FROM party_roles WHERE "
                       "party_id = ?",
                       id),
                  "owner:255,admin:31,modérateur:19,membre:3");
        EXPECT_EQ(text("SELECT r.name FROM party_role_members m JOIN party_roles r ON r.id = m.role_id WHERE "
                       "m.party_id = ? AND m.user_id = ?",
                       id, c.who),
                  "owner");
    }
    // The host group row exists under the upper-case id; the party keeps the text sent.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `groups` WHERE id = 'QU3NZO000000' AND is_official = 1"), 1);
    // The binary collation makes the comparison sensitive to case. Under a case-insensitive one
    // the upper-case id would match as well and the check would prove nothing. The leading space
    // that was sent is gone from the stored id.
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_parties WHERE group_id = 'qu3nzo000000' COLLATE utf8mb4_bin"), 1);
    // No id is needed because the table above creates a single dedicated party. Its address was
    // sent with spaces around it.
    EXPECT_EQ(text("SELECT connection_info FROM group_parties WHERE party_type = 'dedicated'"), "1.2.3.4:27015");
}

// The refusals that need the session and the database.
TEST_F(PartyCreationTest, RefusesWhatTheGroupOrModerationForbids) {
    // H exists only to carry a ban that must not reach G. NOGAME has no game, so a public party
    // there has nothing to fall back on, unlike one in G.
    const auto admin = user("admin");
    const auto alice = user("alice");
    const auto outsider = user("outsider");
    group("G", admin);
    group("H", admin);
    group("NOGAME", admin);
    member("G", alice);
    member("NOGAME", alice);
    game("G", "valorant");
    // Switches off one kind only; the community cases in G still have to pass this check.
    exec("UPDATE `groups` SET party_flag_share = 0 WHERE id = 'G'");

    // `before` puts the obstacle in place just ahead of the call and `after` removes it.
    struct Case {
        const char* name;
        std::int32_t who;
        std::string group;
        std::string kind;
        json extra;
        std::function<void()> before;
        const char* error;  // nullptr: created
        std::function<void()> after;
    };
    const auto nothing = [] {};
    // Without this a ban would outlive its case: the platform-wide one would also refuse the party
    // that a ban in H has to let through.
    const auto lift = [&] { sql("DELETE FROM user_sanctions"); };
    // An address made of spaces counts as missing, and dedicated_local needs one as much as
    // dedicated does. Renaming the sanctions table makes the ban check fail outright, and the
    // creation must then be refused rather than let through, with a sentence other than the ban's.
    const Case cases[] = {
        {"not a member", outsider, "G", "community", json::object(), nothing, "Tu n'es pas membre de ce groupe.",
         nothing},
        {"kind switched off", alice, "G", "share", json::object(), nothing,
         "Ce type de partie est désactivé pour ce groupe.", nothing},
        {"tournament by a member", alice, "G", "tournament", json::object(), nothing,
         "Création de tournoi réservée aux admins du groupe.", nothing},
        {"tournament in the host group by a user", alice, "QU3NZO000000", "tournament", json::object(), nothing,
         "Création de tournoi réservée aux admins du groupe.", nothing},
        {"dedicated without address",
         alice,
         "G",
         "dedicated_local",
         {{"connectionInfo", "   "}},
         nothing,
         "Adresse du serveur obligatoire (host:port ou IP).",
         nothing},
        {"public without game",
         alice,
         "NOGAME",
         "community",
         {{"visibility", "public"}},
         nothing,
         "Une partie publique doit cibler un jeu (pas « Général »).",
         nothing},
        {"platform-wide party ban", alice, "G", "community", json::object(), [&] { sanction(alice, "party"); }, kBanned,
         lift},
        {"party ban of this group", alice, "G", "community", json::object(), [&] { sanction(alice, "party", "G"); },
         kBanned, lift},
        {"party ban of another group", alice, "G", "community", json::object(), [&] { sanction(alice, "party", "H"); },
         nullptr, lift},
        {"sanctions unreadable", alice, "G", "community", json::object(),
         [&] { sql("ALTER TABLE user_sanctions RENAME TO user_sanctions_away"); }, kUnreadable,
         [&] { sql("ALTER TABLE user_sanctions_away RENAME TO user_sanctions"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each case, since the accepted one adds a row. A refusal must leave the
        // count as it was.
        const auto before = count("SELECT COUNT(*) FROM group_parties");
        c.before();
        const auto result = call("group_party_create", create(c.who, c.group, c.kind, c.extra));
        // The state is restored before the checks, so the next case starts from the usual tables
        // whatever they report.
        c.after();
        if (c.error) {
            EXPECT_FALSE(result.ok);
            EXPECT_EQ(result.error(), c.error);
            EXPECT_EQ(count("SELECT COUNT(*) FROM group_parties"), before);
        } else {
            EXPECT_TRUE(result.ok) << result.error();
        }
    }
}

TEST_F(PartyCreationTest, CleansTextsAndCopiesTheHostsPlace) {
    const auto alice = user("alice");
    group("G", alice);
    // The spaces around the city and the nickname must be gone from the answer. No latitude or
    // avatar is set, and both must come back as null.
    exec("UPDATE users SET last_city = '  Lyon ', last_country_code = 'FR', nickname = '  Ali  ' WHERE id = ?", alice);
    // 250 characters, the first a control character. The expected 200 x show that it is removed
    // before the cut; cutting first would leave 199.
    const auto long_address = std::string("\x01") + std::string(249, 'x');
    // The tab is dropped and the line break kept: 20 characters become 19, the 600 added make 619,
    // and the cut brings them to 500. The text is plain ASCII, so size() counts characters as well
    // as bytes.
    std::string description = "ligne\tune\nligne deux";
    description += std::string(600, 'd');
    // The title is 120 characters but 121 bytes in UTF-8, so it passes only if the limit counts
    // characters.
    const auto party = ok("group_party_create", args(alice, {{"groupId", "G"},
                                                             {"partyType", "dedicated"},
                                                             {"title", std::string(119, 'a') + "é"},
                                                             {"connectionInfo", long_address},
                                                             {"description", description}}));
    EXPECT_EQ(party["connection_info"], std::string(200, 'x'));
    const auto stored = party["description"].get<std::string>();
    // rfind with position 0 tests the start of the text only.
    EXPECT_EQ(stored.rfind("ligneune\nligne deux", 0), 0u);
    EXPECT_EQ(stored.size(), 500u);
    EXPECT_EQ(party["location_city"], "Lyon");
    EXPECT_EQ(party["location_country"], "FR");
    EXPECT_TRUE(party["location_latitude"].is_null());
    EXPECT_EQ(party["host_pseudo"], "alice");
    EXPECT_EQ(party["host_nickname"], "Ali");
    EXPECT_TRUE(party["host_avatar_url"].is_null());
    EXPECT_TRUE(party["join_password"].is_null());
}

}  // namespace
}  // namespace qzn
