/*
 * Runs the commands for official groups, game lists and recruiting, and checks both their answers
 * and the rows they leave in the database. Each test seeds users and groups, gives a caller's
 * token to a command through args, and compares refusals by their full text. The steps of a test
 * build on each other: what one call writes is the starting point of the next, so moving a call
 * changes what the later ones should find.
 */
#include <gtest/gtest.h>

#include <future>

#include "accounts/audit_trail.hpp"
#include "groups/recruiting.hpp"
#include "membership_support.hpp"

namespace qzn {
namespace {

class OfficialTest : public test::MembershipTest {
protected:
    void SetUp() override {
        // The base comes first: its tables must be ready for the groups and members these tests
        // seed.
        MembershipTest::SetUp();
        auto ctx = test::routine_ctx(*backend_);
        ensure_group_recruit_tables(ctx);
        ensure_admin_audit_table(ctx);
        // Rows left by another test would break exact checks such as the single offer in
        // Recruiting or the two audit rows in GroupKind, which are selected by action alone.
        for (const char* table : {"group_recruit_offers", "group_recruit_applications", "admin_audit_log"})
            sql(std::string("DELETE FROM ") + table);
    }

    // `extra` is taken by value, so one shared object, such as `valorant` or `decision` below, can
    // serve several callers: each call puts its token into a copy.
    json args(std::int32_t uid, json extra = json::object()) {
        extra["token"] = token(uid);
        return extra;
    }
    // An official game group named `name`, listing its name-derived game.
    void official_game(const std::string& id, const std::string& name, const std::string& slug) {
        // The slug is stored as given, not worked out from the name: the catalogue test passes
        // "valorant" for a group named Valorant Two. No member row is written, so the group starts
        // without an owner.
        exec("INSERT INTO `groups` (id, name, privacy, kind, is_official) VALUES (?, ?, 'public', 'game', 1)", id,
             name);
        exec("INSERT INTO group_games (group_id, game, display_name) VALUES (?, ?, ?)", id, slug, name);
    }
    // Reads the table itself instead of calling group_games_list, because that command can rewrite
    // the list of a game group. The order by game makes the result independent of the order of
    // insertion.
    std::vector<std::string> games_of(const std::string& group_id) {
        std::vector<std::string> out;
        for (const auto& row :
             conn->query("SELECT game FROM group_games WHERE group_id = ? ORDER BY game, id", group_id))
            out.push_back(row.str(0));
        return out;
    }
};

// Takes one group from just short of the limits to official. Each limit is tried one below and
// then exactly on it: 19 and 20 members, 13 and 14 days, trust 69 and 70.
TEST_F(OfficialTest, EligibilityRequestAndReview) {
    const auto owner = user("owner");
    const auto staff = user("modo");
    const auto admin = user("admin");
    group("G", owner);
    exec("UPDATE users SET staff_role = 'moderation' WHERE id = ?", staff);
    make_platform_admin(admin);
    // 19 counted members with the owner, one more under a trust ban.
    for (int i = 0; i < 19; ++i) {
        const auto m = user("m" + std::to_string(i));
        member("G", m);
        // The last of the nineteen gets the trust ban, so G has 20 rows but 19 counted members:
        // the owner and m0 to m17.
        if (i == 18) sql(fmt::format("UPDATE group_members SET group_trust_banned = 1 WHERE user_id = {}", m));
    }
    sql("UPDATE `groups` SET created_at = NOW() - INTERVAL 13 DAY WHERE id = 'G'");
    exec("UPDATE users SET tier = 'contributor', trust_score = 69 WHERE id = ?", owner);
    auto info = ok("group_official_eligibility", args(owner, {{"groupId", " G "}}));
    // The expected names are not in alphabetical order, so this also fixes the order of the fields
    // in the answer, not just their presence.
    std::vector<std::string> keys;
    for (const auto& [key, value] : info.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"is_official", "status", "member_count", "min_members", "members_ok",
                                              "age_days", "min_age_days", "age_ok", "owner_tier", "min_tier", "tier_ok",
                                              "owner_trust", "min_trust", "trust_ok", "eligible"}));
    EXPECT_EQ(info["member_count"], 19);
    EXPECT_EQ(info["age_days"], 13);
    EXPECT_FALSE(info["members_ok"]);
    EXPECT_FALSE(info["age_ok"]);
    EXPECT_TRUE(info["tier_ok"]);
    EXPECT_FALSE(info["trust_ok"]);
    EXPECT_EQ(err("group_official_request", args(owner, {{"groupId", "G"}})),
              "Le groupe ne remplit pas encore tous les crit\u00e8res d'\u00e9ligibilit\u00e9.");

    // One more member brings the count from 19 to 20, still without the one under the trust ban.
    // With the age and trust below, every condition now holds.
    member("G", user("m19"));
    sql("UPDATE `groups` SET created_at = NOW() - INTERVAL 14 DAY WHERE id = 'G'");
    exec("UPDATE users SET trust_score = 70 WHERE id = ?", owner);
    EXPECT_TRUE(ok("group_official_eligibility", args(owner, {{"groupId", "G"}}))["eligible"]);
    EXPECT_EQ(ok("group_official_request", args(owner, {{"groupId", "G"}})), nullptr);
    EXPECT_EQ(err("group_official_request", args(owner, {{"groupId", "G"}})),
              "Une demande est d\u00e9j\u00e0 en attente de revue.");

    // Refusals, in the order the command checks them.
    EXPECT_EQ(err("group_official_eligibility", {{"token", "nope"}, {"groupId", "  "}}), "Groupe manquant");
    // A moderation role does not replace membership for this command. The platform admin on the
    // next call is no member either, but gets past that check and learns that the group does not
    // exist.
    EXPECT_EQ(err("group_official_eligibility", args(staff, {{"groupId", "G"}})),
              "Groupe introuvable ou tu n'en es pas membre");
    EXPECT_EQ(err("group_official_eligibility", args(admin, {{"groupId", "NONE"}})), "Groupe introuvable");
    EXPECT_EQ(err("group_official_requests_list", args(owner)), "Acc\u00e8s refus\u00e9 : staff Qu3nzo requis.");

    const auto list = ok("group_official_requests_list", args(staff));
    ASSERT_EQ(list.size(), 1U);
    EXPECT_EQ(list[0]["group_id"], "G");
    // G has 21 rows by now; the staff list leaves out the trust-banned member just as the
    // eligibility answer does.
    EXPECT_EQ(list[0]["member_count"], 20);
    EXPECT_EQ(list[0]["requested_by_pseudo"], "owner");
    EXPECT_EQ(list[0]["owner_trust"], 70);

    // A rejection is stored as a status but does not block the group: the owner's next request is
    // accepted at once.
    ok("group_official_review", args(staff, {{"groupId", "G"}, {"approve", false}}));
    EXPECT_EQ(text("SELECT CONCAT(is_official, official_status) FROM `groups` WHERE id = 'G'"), "0rejected");
    ok("group_official_request", args(owner, {{"groupId", "G"}}));
    ok("group_official_review", args(staff, {{"groupId", "G"}, {"approve", true}}));
    // Approval clears the status to NULL. CONCAT with a NULL argument gives NULL, so COALESCE is
    // needed to turn it into the "-" of "1-".
    EXPECT_EQ(text("SELECT CONCAT(is_official, COALESCE(official_status, '-')) FROM `groups` WHERE id = 'G'"), "1-");
    EXPECT_EQ(ok("group_official_requests_list", args(staff)), json::array());
    EXPECT_EQ(err("group_official_request", args(owner, {{"groupId", "G"}})), "Ce groupe est d\u00e9j\u00e0 officiel.");
    // A review needs no pending request nor an existing group.
    EXPECT_EQ(ok("group_official_review", args(staff, {{"groupId", "NONE"}, {"approve", true}})), nullptr);
}

TEST_F(OfficialTest, OwnerAccountActions) {
    const auto owner = user("owner");
    const auto platform = user("qu3nzo");
    const auto super_admin = user("sa");
    group("G", owner);
    exec("UPDATE users SET tier = 'owner' WHERE id = ?", platform);
    // A super admin with the tier "official" is still refused by both commands; the tier "owner"
    // is what lets the platform account through.
    exec("UPDATE users SET staff_role = 'super_admin', tier = 'official' WHERE id = ?", super_admin);
    for (const auto& command : {"admin_group_set_official", "admin_group_quenzo_take_ownership"}) {
        EXPECT_EQ(err(command, args(super_admin, {{"groupId", "G"}, {"isOfficial", true}})),
                  "R\u00e9serv\u00e9 Owner Qu3nzo.");
    }
    ok("admin_group_set_official", args(platform, {{"groupId", "G"}, {"isOfficial", true}}));
    EXPECT_EQ(count("SELECT is_official FROM `groups` WHERE id = 'G'"), 1);
    // The second run meets a group that has already been taken over. It must succeed too and leave
    // the former owner an admin, not lower him again.
    for (int run = 0; run < 2; ++run) ok("admin_group_quenzo_take_ownership", args(platform, {{"groupId", "G"}}));
    EXPECT_EQ(role("G", owner), "admin");
    // is_official was already set by the call above, so this shows that the takeover keeps it; the
    // new part is created_by becoming NULL.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `groups` WHERE id = 'G' AND created_by IS NULL AND is_official = 1"), 1);
}

TEST_F(OfficialTest, GroupKind) {
    const auto owner = user("owner");
    const auto staff = user("modo");
    group("G", owner);
    exec("UPDATE users SET staff_role = 'moderation' WHERE id = ?", staff);
    // The group helper names no kind, so this is the kind of a group for which none was chosen.
    EXPECT_EQ(ok("group_get_kind", args(owner, {{"groupId", "G"}})), "community");
    // The id is used as written here: a leading space is enough to miss the group, whereas
    // group_official_eligibility accepted " G ".
    EXPECT_EQ(err("group_get_kind", args(owner, {{"groupId", " G"}})), "Groupe introuvable.");
    struct Case {
        std::int32_t caller;
        const char* group;
        const char* kind;
        const char* answer;  // the kind, or the error
    };
    // The order of the rows matters, as all act on the same G: it becomes a game group, is set to
    // game again, then returns to community. The second row has both a bad kind and an unknown
    // group and gets the kind error, so the kind is checked first. " Game " shows that spaces and
    // case are folded.
    const Case cases[] = {
        {owner, "G", "game",
         "Acc\u00e8s refus\u00e9 : consulter les logs de mod\u00e9ration n\u00e9cessite un r\u00f4le staff."},
        {staff, "NONE", "guild", "kind doit valoir 'game' ou 'community'."},
        {staff, "NONE", "game", "Groupe introuvable."},
        {staff, "G", " Game ", "game"},
        {staff, "G", "game", "game"},
        {staff, "G", "community", "community"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        auto result = call("group_set_kind", args(c.caller, {{"groupId", c.group}, {"kind", c.kind}}));
        EXPECT_EQ(result.ok ? result.value.get<std::string>() : result.error(), c.answer);
    }
    // Two changes, two mirrored audit rows; setting the same kind writes none.
    EXPECT_EQ(text("SELECT GROUP_CONCAT(CONCAT(before_value, '>', after_value, ' ', note) ORDER BY id) FROM "
                   "admin_audit_log WHERE action = 'group_set_kind'"),
              "community>game group:G,game>community group:G");
}

TEST_F(OfficialTest, GameSlugsAndTheGameList) {
    const auto owner = user("owner");
    const auto moderator = user("mod");
    group("G", owner);
    member("G", moderator, "moderator");
    struct Case {
        const char* game;
        const char* answer;  // the stored slug, or the error
    };
    // The cases below keep only pointers into these two strings, so both must live until the loop
    // ends. They sit on either side of the limit: 64 characters pass, 65 do not.
    const std::string slug64(64, 'a');
    const std::string slug65(65, 'a');
    const Case cases[] = {
        {"  Star-Drift ", "star-drift"},
        {"star drift", "Slug : a-z, 0-9, tirets et underscores uniquement."},
        {"\u00e9pique", "Slug : a-z, 0-9, tirets et underscores uniquement."},
        {"   ", "Slug de jeu invalide (1\u201364 caract\u00e8res)."},
        {slug65.c_str(), "Slug de jeu invalide (1\u201364 caract\u00e8res)."},
        {slug64.c_str(), slug64.c_str()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.game);
        auto result = call("group_game_add", args(owner, {{"groupId", "G"}, {"game", c.game}}));
        EXPECT_EQ(result.ok ? result.value["game"].get<std::string>() : result.error(), c.answer);
    }
    EXPECT_EQ(err("group_game_add", args(moderator, {{"groupId", "G"}, {"game", "x"}})),
              "Permission insuffisante (owner/admin requis)");
    const std::string long_server(129, 's');
    auto added = ok("group_game_add", args(owner, {{"groupId", "G"}, {"game", "x"}, {"serverId", long_server}}));
    // A server id of 129 characters does not refuse the call: the game is added and the id comes
    // back as null.
    EXPECT_EQ(added["server_id"], nullptr);
    // Three games were stored: star-drift, the slug of 64 letters and x. The refused ones left no
    // row.
    EXPECT_EQ(ok("group_games_list", {{"groupId", "G"}}).size(), 3U);

    // A game group lists its own game only: the listing drops the others and
    // puts the own game back.
    sql("INSERT INTO `groups` (id, name, kind) VALUES ('S', 'Star Drift: Pilot''s Cut', 'game')");
    sql("INSERT INTO group_games (group_id, game) VALUES ('S', 'alpha-league')");
    // The membership gives this user the rights for the add and remove calls on S below; without
    // it they would meet the permission refusal instead.
    add_member("S", owner, "owner");
    const auto listed = ok("group_games_list", {{"groupId", "S"}});
    ASSERT_EQ(listed.size(), 1U);
    // The own slug comes from the group's name: letters go to lower case, the colon and the
    // apostrophe disappear and spaces become hyphens, so "Star Drift: Pilot's Cut" gives
    // star-drift-pilots-cut.
    EXPECT_EQ(listed[0]["game"], "star-drift-pilots-cut");
    EXPECT_EQ(listed[0]["display_name"], "Star Drift: Pilot's Cut");
    EXPECT_EQ(err("group_game_add", args(owner, {{"groupId", "S"}, {"game", "valorant"}})),
              "Ce groupe est lui-m\u00eame un jeu \u2014 il ne peut pas en contenir d'autres.");
    const auto own_id = listed[0]["id"].get<std::int64_t>();
    EXPECT_EQ(err("group_game_remove", args(owner, {{"groupId", "S"}, {"gameId", 0}})), "game_id invalide");
    ok("group_game_remove", args(owner, {{"groupId", "S"}, {"gameId", own_id}}));
    // Even the own game can be removed. The check must read the table: a call to group_games_list
    // would put the row back before answering.
    EXPECT_EQ(games_of("S"), std::vector<std::string>{});
}

TEST_F(OfficialTest, SettingSeveralGames) {
    const auto owner = user("owner");
    const auto admin = user("admin");
    group("G", owner);
    // This admin is not a member of G; his platform role alone lets him set its games below.
    make_platform_admin(admin);
    // Over a thousand known games: the last one is still found.
    sql("INSERT INTO `groups` (id, name, privacy, kind, is_official) SELECT CONCAT('OG', seq), CONCAT('Game ', seq), "
        "'public', 'game', 1 FROM seq_1_to_1100");
    // seq_1_to_1100 is a virtual table of MariaDB's Sequence engine that yields the numbers 1 to
    // 1100, so the database must provide that engine.
    sql("INSERT INTO group_games (group_id, game, display_name) SELECT CONCAT('OG', seq), CONCAT('game-', seq), "
        "CONCAT('Game ', seq) FROM seq_1_to_1100");
    // A community group naming a game makes it no known game.
    sql("INSERT INTO `groups` (id, name) VALUES ('C', 'Secret')");
    sql("INSERT INTO group_games (group_id, game) VALUES ('C', 'secret')");

    auto answer = ok("group_games_set_multi",
                     args(admin, {{"groupId", "G"}, {"gameSlugs", {" GAME-1100 ", "", "game-1100", "game-7"}}}));
    // Four entries give two games: the blank one is dropped, and " GAME-1100 " folds to the same
    // slug as "game-1100".
    ASSERT_EQ(answer.size(), 2U);
    EXPECT_EQ(answer[0]["game"], "game-1100");
    EXPECT_EQ(answer[0]["display_name"], "Game 1100");
    // An unknown slug refuses the whole call before anything is written.
    EXPECT_EQ(err("group_games_set_multi", args(owner, {{"groupId", "G"}, {"gameSlugs", {"game-3", "secret"}}})),
              "Jeu 'secret' refus\u00e9 : tu dois \u00eatre membre du groupe officiel Qu3nzo correspondant.");
    // game-3 is known and stood before the refused slug, yet it was not added.
    EXPECT_EQ(games_of("G"), (std::vector<std::string>{"game-1100", "game-7"}));
    // Already listed games are not added twice.
    ok("group_games_set_multi", args(owner, {{"groupId", "G"}, {"gameSlugs", {"game-7", "game-3"}}}));
    // The command adds to the list and removes nothing: game-1100 was not named in this call and
    // stays. The owner belongs to none of the OG groups, so a known game is enough for him.
    EXPECT_EQ(games_of("G"), (std::vector<std::string>{"game-1100", "game-3", "game-7"}));
    // The list is empty here and in the next call, so both refusals come from the group or the
    // caller, not from a slug.
    EXPECT_EQ(err("group_games_set_multi", args(admin, {{"groupId", "OG1"}, {"gameSlugs", json::array()}})),
              "Ce groupe est lui-m\u00eame un jeu \u2014 il ne peut pas en contenir d'autres.");
    EXPECT_EQ(err("group_games_set_multi", args(user("x"), {{"groupId", "G"}, {"gameSlugs", json::array()}})),
              "Permission insuffisante (owner/admin requis)");
}

TEST_F(OfficialTest, GroupOfADetectedGame) {
    const auto player = user("player");
    const auto staff = user("staff");
    const auto banned = user("banned");
    make_platform_admin(staff);
    const json valorant = {{"gameSlug", " Valorant "}, {"gameDisplayName", " Valorant "}};
    // A same-named community group is not the game's group.
    sql("INSERT INTO `groups` (id, name, privacy) VALUES ('C', 'valorant', 'public')");
    // An ordinary player gets an answer rather than an error when the game has no group: an empty
    // id and the trimmed display name, with nothing created.
    auto none = ok("group_for_game_find_or_create", args(player, valorant));
    EXPECT_EQ(none, (json{{"group_id", ""}, {"name", "Valorant"}, {"was_created", false}, {"is_member", false}}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_members"), 0);
    EXPECT_EQ(games_of("C"), std::vector<std::string>{});

    auto created = ok("group_for_game_find_or_create", args(staff, valorant));
    const auto id = created["group_id"].get<std::string>();
    EXPECT_EQ(id.size(), 12U);
    EXPECT_TRUE(created["was_created"]);
    EXPECT_TRUE(created["is_member"]);
    EXPECT_EQ(games_of(id), std::vector<std::string>{"valorant"});
    // Whoever causes the group to be created joins it as a plain member, not as its owner.
    EXPECT_EQ(role(id, staff), "member");

    // The first run makes the player a member, the second finds him already in; both must answer
    // alike, and the game must still be listed once.
    for (int run = 0; run < 2; ++run) {
        auto found = ok("group_for_game_find_or_create", args(player, valorant));
        EXPECT_EQ(found["group_id"], id);
        EXPECT_FALSE(found["was_created"]);
        EXPECT_TRUE(found["is_member"]);
    }
    EXPECT_EQ(games_of(id), std::vector<std::string>{"valorant"});
    exec("INSERT INTO group_bans (group_id, user_id) VALUES (?, ?)", id, banned);
    // A ban does not make the command fail: the group is still found, but the caller is not added
    // to it.
    EXPECT_FALSE(ok("group_for_game_find_or_create", args(banned, valorant))["is_member"]);
    EXPECT_EQ(role(id, banned), "none");

    EXPECT_EQ(err("group_for_game_find_or_create", args(player, {{"gameSlug", " "}, {"gameDisplayName", "X"}})),
              "game_slug et game_display_name sont obligatoires");
    EXPECT_EQ(err("group_for_game_find_or_create", args(player, {{"gameSlug", "a b"}, {"gameDisplayName", "X"}})),
              "Slug : a-z, 0-9, tirets et underscores uniquement.");

    // Staff make or promote an official game group; the owner account turns
    // any group into one listing exactly its own game.
    EXPECT_EQ(err("admin_create_official_game_group", {{"token", "x"}, {"gameSlug", "a b"}, {"gameDisplayName", "X"}}),
              "Slug : a-z, 0-9, tirets et underscores uniquement.");
    sql("INSERT INTO `groups` (id, name) VALUES ('D', 'Chess Club')");
    EXPECT_EQ(
        ok("admin_create_official_game_group", args(staff, {{"gameSlug", "Chess"}, {"gameDisplayName", "Chess Club"}})),
        "D");
    EXPECT_EQ(text("SELECT CONCAT(kind, is_official) FROM `groups` WHERE id = 'D'"), "game1");
    // D was matched by its name, "Chess Club", which equals the display name, and was promoted in
    // place. The promotion writes no game row, not even for the slug it was given.
    EXPECT_EQ(games_of("D"), std::vector<std::string>{});
    const auto platform = user("qu3nzo");
    exec("UPDATE users SET tier = 'owner' WHERE id = ?", platform);
    sql("INSERT INTO `groups` (id, name) VALUES ('K', 'King''s Road: Rise')");
    sql("INSERT INTO group_games (group_id, game) VALUES ('K', 'a'), ('K', 'b'), ('K', 'c')");
    EXPECT_EQ(err("admin_group_set_as_game", args(staff, {{"groupId", "K"}, {"mark", true}})),
              "R\u00e9serv\u00e9 Owner Qu3nzo.");
    ok("admin_group_set_as_game", args(platform, {{"groupId", "K"}, {"mark", true}}));
    // Marking replaces the whole list: a, b and c go, and the slug made from "King's Road: Rise"
    // is the one row left.
    EXPECT_EQ(games_of("K"), std::vector<std::string>{"kings-road-rise"});
    ok("admin_group_set_as_game", args(platform, {{"groupId", "K"}, {"mark", false}}));
    // Removing the mark restores the kind only; the group stays official.
    EXPECT_EQ(text("SELECT CONCAT(kind, is_official) FROM `groups` WHERE id = 'K'"), "community1");
}

TEST_F(OfficialTest, GameOwnersAndCatalogue) {
    const auto owner = user("owner");
    const auto both = user("both");
    const auto outsider = user("outsider");
    group("G", owner);
    member("G", both);
    // V1 stores its slug with a capital while G lists "valorant", so the owners below are found
    // only if case is ignored. V2 lists the same game, which puts `both` in two matching groups.
    official_game("V1", "Valorant", "Valorant");
    official_game("V2", "Valorant Two", "valorant");
    sql("INSERT INTO `groups` (id, name, kind, is_official) VALUES ('U', 'Chess', 'game', 0)");
    sql("INSERT INTO group_games (group_id, game) VALUES ('U', 'chess')");
    member("V1", both);
    member("V2", both);
    member("V1", outsider);
    member("U", owner);
    // Inserted with valorant first and without a display name, to show that the answer is sorted
    // by slug and falls back to the slug as the name.
    sql("INSERT INTO group_games (group_id, game, display_name) VALUES ('G', 'valorant', NULL), ('G', 'chess', "
        "'Chess')");
    exec("UPDATE users SET avatar_url = '  a.png ' WHERE id = ?", both);
    const auto owners = ok("group_game_owners", args(owner, {{"groupId", "G"}}));
    // chess has no owners although the group's owner is in U, because U is not official. `both`
    // appears once despite his two groups, with the spaces around his avatar removed. The outsider
    // is in V1 but not in G, so he is left out.
    EXPECT_EQ(owners, json::parse(R"([{"slug":"chess","display_name":"Chess","owners":[]},
        {"slug":"valorant","display_name":"valorant","owners":[{"user_id":)" +
                                  std::to_string(both) + R"(,"pseudo":"both","avatar":"a.png"}]}])"));
    EXPECT_EQ(err("group_game_owners", args(outsider, {{"groupId", "G"}})), "Tu n'es pas membre de ce groupe.");
    const auto catalogue = ok("groups_list_my_official_games", args(outsider));
    // The outsider belongs to V1 only and still gets V2, so the catalogue is not limited to the
    // caller's own groups. The unofficial U is missing.
    ASSERT_EQ(catalogue.size(), 2U);
    EXPECT_EQ(
        catalogue[1],
        (json{{"slug", "valorant-two"}, {"display_name", "Valorant Two"}, {"group_id", "V2"}, {"icon_url", nullptr}}));
}

TEST_F(OfficialTest, Recruiting) {
    const auto owner = user("owner");
    const auto applicant = user("applicant");
    const auto banned = user("banned");
    const auto plain = user("plain");
    group("G", owner);
    member("G", plain);
    // With auto_on_join set, this role should reach the applicant when he is accepted; the count
    // of one custom role after the decision relies on it.
    sql("INSERT INTO group_custom_roles (group_id, name, permissions_json, auto_on_join) VALUES ('G', 'Recrue', "
        "'[]', 1)");
    exec("INSERT INTO group_bans (group_id, user_id) VALUES ('G', ?)", banned);

    EXPECT_EQ(err("group_recruit_offer_create", args(owner, {{"groupId", "G"}, {"title", "  "}})),
              "Le titre de l'offre est obligatoire");
    EXPECT_EQ(err("group_recruit_offer_create", args(plain, {{"groupId", "G"}, {"title", "x"}})),
              "Permission insuffisante (manage_guild requis)");
    const auto offer = ok("group_recruit_offer_create",
                          args(owner, {{"groupId", "G"}, {"title", std::string(130, 'e')}, {"description", " "}}));
    // A title of 130 letters is cut to 120 instead of being refused, and a blank description is
    // stored as none. The letter takes one byte, so size() counts characters here.
    EXPECT_EQ(offer["title"].get<std::string>().size(), 120U);
    EXPECT_EQ(offer["description"], nullptr);
    // Recruiting ids arrive as strings, unlike the numeric ids of the game list, but are sent back
    // as numbers, hence the conversion.
    const auto offer_id = std::stoll(offer["id"].get<std::string>());

    struct Case {
        std::int32_t caller;
        std::int64_t offer;
        const char* error;
    };
    // The id after the only offer does not exist and gets the same answer as an offer that is no
    // longer open. The last two rows name the open offer, so there it is the caller's own standing
    // that refuses.
    const Case refusals[] = {
        {applicant, 0, "Param\u00e8tres invalides"},
        {applicant, offer_id + 1, "Cette offre n'est plus ouverte"},
        {plain, offer_id, "Tu es d\u00e9j\u00e0 membre de ce groupe"},
        {banned, offer_id, "Tu es banni de ce groupe"},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(err("group_recruit_apply", args(c.caller, {{"groupId", "G"}, {"offerId", c.offer}})), c.error);
    }
    ok("group_recruit_apply", args(applicant, {{"groupId", "G"}, {"offerId", offer_id}, {"message", " Salut "}}));
    const auto offers = ok("group_recruit_offers_list", args(applicant, {{"groupId", "G"}}));
    ASSERT_EQ(offers.size(), 1U);
    // One application is counted, so the refused attempts above stored nothing. has_applied is
    // about the caller, which is why the applicant asks for this list.
    EXPECT_EQ(offers[0]["application_count"], 1);
    EXPECT_TRUE(offers[0]["has_applied"]);
    const auto applications = ok("group_recruit_applications_list", args(owner, {{"groupId", "G"}}));
    ASSERT_EQ(applications.size(), 1U);
    EXPECT_EQ(applications[0]["message"], "Salut");
    const auto application_id = std::stoll(applications[0]["id"].get<std::string>());

    // Two managers decide at once: one decision is taken, the other finds
    // nothing pending.
    const auto admin = user("admin");
    // The second decision needs a caller who also has the right to decide; otherwise it would fail
    // on permission and there would be no race.
    member("G", admin, "admin");
    const json decision = {{"groupId", "G"}, {"applicationId", application_id}, {"accept", true}};
    // std::launch::async gives each call a thread of its own. The default policy may put off the
    // work until get(), and the two decisions would then run one after the other.
    auto first =
        std::async(std::launch::async, [&] { return call("group_recruit_application_decide", args(owner, decision)); });
    auto second =
        std::async(std::launch::async, [&] { return call("group_recruit_application_decide", args(admin, decision)); });
    const auto a = first.get();
    const auto b = second.get();
    EXPECT_NE(a.ok, b.ok);
    // Picks the result of the losing call, whichever of the two it is; the line above has made
    // sure that exactly one failed.
    EXPECT_EQ((a.ok ? b : a).error(), "Aucune candidature en attente pour cet id");
    EXPECT_EQ(role("G", applicant), "member");
    // One role and one notification show that the effects of the acceptance happened once, not
    // once for each manager.
    EXPECT_EQ(count(fmt::format("SELECT COUNT(*) FROM group_member_custom_roles WHERE user_id = {}", applicant)), 1);
    EXPECT_EQ(count(fmt::format("SELECT COUNT(*) FROM notifications WHERE user_id = {}", applicant)), 1);
    EXPECT_EQ(text(fmt::format("SELECT CONCAT(kind, ' ', body, ' ', payload_json) FROM notifications WHERE user_id = "
                               "{}",
                               applicant)),
              "group_recruit_accepted Tu as rejoint \u00ab Groupe G \u00bb apr\u00e8s ta candidature. "
              "{\"group_id\":\"G\"}");
    // A decision is final: a later refusal by the owner finds nothing pending.
    EXPECT_EQ(err("group_recruit_application_decide",
                  args(owner, {{"groupId", "G"}, {"applicationId", application_id}, {"accept", false}})),
              "Aucune candidature en attente pour cet id");

    ok("group_recruit_offer_close", args(owner, {{"groupId", "G"}, {"offerId", offer_id}}));
    // A closed offer leaves the list even for someone who applied to it.
    EXPECT_EQ(ok("group_recruit_offers_list", args(applicant, {{"groupId", "G"}})), json::array());
}

}  // namespace
}  // namespace qzn
