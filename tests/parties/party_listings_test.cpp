/*
 * Checks the commands that list parties, for one group and across all groups, and the one that
 * reads a single party. The tests seed parties with chosen ages, status, visibility and game, then
 * compare the returned ids or titles in order, which covers filtering, sorting and page size at
 * once. Three tests also measure work: they add thousands of ended parties newer than the live
 * ones and compare the server's count of rows read before and after one list call. For that
 * difference to mean anything, statistics must be switched on and a first call made beforehand.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "party_state_support.hpp"

namespace qzn {
namespace {

class PartyListingsTest : public test::PartyStateTest {
protected:
    std::vector<std::int64_t> ids(const json& list) {
        std::vector<std::int64_t> out;
        for (const auto& party : list) out.push_back(party["id"].get<std::int64_t>());
        return out;
    }
    json group_list(std::int32_t caller, const std::string& group_id) {
        return ok("group_party_list", {{"token", token(caller)}, {"groupId", group_id}});
    }
    json global_list(std::int32_t caller) { return ok("parties_global_list", {{"token", token(caller)}}); }
    // `count` open public parties of the group hosted by `host`, older than every other seeded party.
    void many_public(const std::string& group_id, std::int32_t host, int how_many) {
        // The age is 100000 seconds plus the sequence number, so 'vieille 1' is the newest of the
        // batch and a higher number means an older party. The count goes into the table name of
        // the sequence engine, which cannot be a bound parameter.
        exec(fmt::format("INSERT INTO group_parties (group_id, host_user_id, title, visibility, created_at) SELECT ?, "
                         "?, CONCAT('vieille ', seq), 'public', NOW() - INTERVAL (100000 + seq) SECOND FROM "
                         "seq_1_to_{}",
                         how_many),
             group_id, host);
    }
};

TEST_F(PartyListingsTest, GroupListShowsTheGroupsPartiesNewestFirst) {
    const auto host = user("host");
    const auto fan = user("fan");
    const auto owner = user("owner");
    plain_group("G", "Guilde");
    plain_group("H", "Autre");
    member("G", fan);
    member("G", host);
    make_platform_owner(owner);
    // The second argument is the age in seconds: 300 here is the oldest of the four parties of G.
    const auto older = seed_party(test::PartySeed("G", host).with_status("closed"), 300);
    const auto full = seed_party(test::PartySeed("G", host).with_capacity(2), 200);
    // The host already holds a seat, so this one row fills the capacity of 2 and the party reads
    // as full without the test setting a status.
    join_row(full, fan);
    const auto ended = seed_party(test::PartySeed("G", host).with_status("ended"), 100);
    const auto newest = seed_party(test::PartySeed("G", host).with_visibility("public").with_game_slug("cs2"), 10);
    seed_party(test::PartySeed("H", host).with_visibility("public").with_game_slug("cs2"), 5);
    (void)ended;

    const auto list = group_list(fan, " G ");
    EXPECT_EQ(ids(list), (std::vector<std::int64_t>{newest, full, older}));
    EXPECT_EQ(list[1]["status"], "full");
    EXPECT_EQ(list[1]["current_count"], 2);
    EXPECT_EQ(list[2]["status"], "closed");
    EXPECT_TRUE(list[0]["group_name"].is_null());

    // The group check comes before the session; only a membership row lets a caller in.
    EXPECT_EQ(err("group_party_list", {{"token", "nope"}, {"groupId", "   "}}), "Groupe manquant");
    EXPECT_EQ(err("group_party_list", {{"token", token(owner)}, {"groupId", "G"}}), "Tu n'es pas membre de ce groupe.");

    // At most 100, the most recent.
    many_public("G", host, 100);
    const auto capped = group_list(fan, "G");
    // Three live parties come first (the closed one counts as live), which leaves 97 places for
    // the batch: the last entry is 'vieille 97'.
    ASSERT_EQ(capped.size(), 100u);
    EXPECT_EQ(capped[0]["id"], newest);
    EXPECT_EQ(capped[99]["title"], "vieille 97");
}

// An official game group also lists the public parties of its game from
// every group; a plain game group or a community lists its own only.
TEST_F(PartyListingsTest, OfficialGameGroupListsThePublicPartiesOfItsGame) {
    const auto host = user("host");
    const auto fan = user("fan");
    // GAME and PLAIN share a name and are told apart by the last argument. The colon, the spaces
    // and the apostrophe have to collapse into single hyphens for the name to match the slug
    // below.
    plain_group("GAME", "Counter Strike: Global 'Offensive", "game", true);
    plain_group("PLAIN", "Counter Strike: Global 'Offensive", "game", false);
    plain_group("G", "Guilde");
    plain_group("H", "Autre");
    for (const char* g : {"GAME", "PLAIN"}) member(g, fan);
    const auto slug = "counter-strike-global-offensive";
    // This party is given no game slug and is not public; it is listed because it belongs to GAME.
    const auto own = seed_party(test::PartySeed("GAME", host), 50);
    const auto elsewhere = seed_party(test::PartySeed("G", host).with_visibility("public").with_game_slug(slug), 40);
    const auto other_case = seed_party(
        test::PartySeed("H", host).with_visibility("public").with_game_slug("Counter-Strike-Global-Offensive"), 30);
    // Three near misses follow: not public, ended, and of another game. They are newer than the
    // expected entries from G and H, so a leak would show up in the ids.
    seed_party(test::PartySeed("G", host).with_game_slug(slug), 20);
    seed_party(test::PartySeed("G", host).with_status("ended").with_visibility("public").with_game_slug(slug), 10);
    seed_party(test::PartySeed("G", host).with_visibility("public").with_game_slug("rocket-league"), 5);
    const auto plain_own = seed_party(test::PartySeed("PLAIN", host).with_visibility("public").with_game_slug(slug), 1);

    EXPECT_EQ(ids(group_list(fan, "GAME")), (std::vector<std::int64_t>{plain_own, other_case, elsewhere, own}));
    EXPECT_EQ(ids(group_list(fan, "PLAIN")), (std::vector<std::int64_t>{plain_own}));
}

TEST_F(PartyListingsTest, GlobalListShowsWhatTheCallerMaySee) {
    const auto host = user("host");
    const auto fan = user("fan");
    const auto loner = user("loner");
    plain_group("G", "Guilde");
    plain_group("CS", "Counter Strike 2", "game", true);
    exec("UPDATE `groups` SET icon = 'https://cdn.test/cs.png', banner_url = '' WHERE id = 'CS'");
    exec("UPDATE `groups` SET icon = '' WHERE id = 'G'");
    member("G", fan);
    const auto group_only = seed_party(test::PartySeed("G", host), 50);
    const auto public_one =
        seed_party(test::PartySeed("G", host).with_visibility("public").with_game_slug("counter-strike-2"), 40);
    // The loner is no member of G, so hosting is his sole claim to see this party; the fan sees it
    // through his membership.
    const auto loner_own = seed_party(test::PartySeed("G", loner), 30);
    // No group has the id GONE. The party is listed all the same, with null for the group's name.
    const auto orphan = seed_party(test::PartySeed("GONE", host).with_visibility("public"), 20);
    seed_party(test::PartySeed("G", host).with_status("ended").with_visibility("public"), 10);
    exec("UPDATE group_parties SET join_password = 'secret' WHERE id IN (?, ?)", public_one, loner_own);

    const auto for_fan = global_list(fan);
    EXPECT_EQ(ids(for_fan), (std::vector<std::int64_t>{orphan, loner_own, public_one, group_only}));
    const auto for_loner = global_list(loner);
    // The loner's list lacks group_only: neither its group, its host nor its visibility lets him
    // in.
    EXPECT_EQ(ids(for_loner), (std::vector<std::int64_t>{orphan, loner_own, public_one}));

    const auto& shown = for_loner[2];
    EXPECT_EQ(shown["group_name"], "Guilde");
    EXPECT_TRUE(shown["group_icon_url"].is_null());
    EXPECT_EQ(shown["group_kind"], "community");
    EXPECT_EQ(shown["game_group_name"], "Counter Strike 2");
    EXPECT_EQ(shown["game_group_icon_url"], "https://cdn.test/cs.png");
    // The same password was set on both parties: the loner gets it for the one he hosts and null
    // for the other.
    EXPECT_TRUE(shown["join_password"].is_null());
    EXPECT_EQ(for_loner[1]["join_password"], "secret");
    EXPECT_TRUE(for_loner[0]["group_name"].is_null());
    EXPECT_TRUE(for_loner[0]["game_group_name"].is_null());

    // At most 200, the most recent.
    many_public("G", host, 200);
    const auto capped = global_list(loner);
    ASSERT_EQ(capped.size(), 200u);
    EXPECT_EQ(capped[0]["id"], orphan);
    // Three parties he may see are newer than the batch, so 197 of its 200 fit on the page.
    EXPECT_EQ(capped[199]["title"], "vieille 197");
    EXPECT_EQ(err("parties_global_list", {{"token", "nope"}}), "Session expirée, reconnecte-toi");
}

// Ended parties wait for the clean-up (an ended tournament a week): however
// many there are, the list reads the live public ones only, newest first,
// as far as its page.
TEST_F(PartyListingsTest, TheGlobalListWalksNoEndedParty) {
    // Switched on first: a table's reads made while it is off are counted
    // later, by whichever statement next uses that table.
    sql("SET GLOBAL userstat = 1");
    const auto host = user("host");
    const auto loner = user("loner");
    plain_group("G", "Guilde");
    many_public("G", host, 210);
    // These 3000 rows are at most 3000 seconds old and the live ones more than 100000, so a walk
    // by date alone would meet every ended party before the first live one.
    exec(
        "INSERT INTO group_parties (group_id, host_user_id, title, visibility, status, created_at) SELECT 'G', ?, "
        "CONCAT('finie ', seq), 'public', 'ended', NOW() - INTERVAL seq SECOND FROM seq_1_to_3000",
        host);
    // Refreshes the statistics the optimizer picks its index by, after so many rows were added at
    // once.
    sql("ANALYZE TABLE group_parties");
    const auto rows_read = [&] {
        return count(
            "SELECT COALESCE(SUM(ROWS_READ), 0) FROM information_schema.TABLE_STATISTICS WHERE TABLE_SCHEMA = "
            "DATABASE() AND TABLE_NAME = 'group_parties'");
    };
    // Absorbs reads of earlier statements that are still to be counted, so the difference covers
    // the second call alone.
    global_list(loner);
    const auto before = rows_read();
    const auto list = global_list(loner);
    const auto read = rows_read() - before;
    ASSERT_EQ(list.size(), 200u);
    EXPECT_EQ(list[0]["title"], "vieille 1");
    EXPECT_EQ(list[199]["title"], "vieille 200");
    EXPECT_LT(read, 1000);
    // The index the walk takes is there for a table made before it.
    EXPECT_EQ(count("SELECT COUNT(DISTINCT INDEX_NAME) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = "
                    "DATABASE() AND TABLE_NAME = 'group_parties' AND INDEX_NAME = 'idx_party_public_live'"),
              1);
}

// The caller's groups and his own parties are read as the public ones are:
// a group of the caller's with thousands of ended parties newer than its
// live ones, hosted by somebody else or by the caller himself, costs its
// page of live parties only.
TEST_F(PartyListingsTest, TheGlobalListWalksNoEndedPartyOfTheCallersGroup) {
    sql("SET GLOBAL userstat = 1");
    const auto organiser = user("organiser");
    const auto other = user("other");
    const auto fan = user("fan");
    plain_group("G", "Guilde");
    member("G", organiser);
    member("G", fan);
    // Both live parties are days old, behind all 3000 ended ones. Neither caller hosts both, so
    // membership of G has to supply the rest of the list.
    const auto older = seed_party(test::PartySeed("G", organiser), 200000);
    const auto oldest = seed_party(test::PartySeed("G", other), 300000);
    struct Case {
        const char* name;
        std::int32_t host;  // of the ended parties
        std::int32_t caller;
    };
    const Case cases[] = {
        {"ended parties of another host, read by a member", other, fan},
        {"ended parties of the caller's own", organiser, organiser},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's rows, so each case measures the ended parties of one host.
        exec("DELETE FROM group_parties WHERE status = 'ended'");
        exec(
            "INSERT INTO group_parties (group_id, party_type, host_user_id, title, status, created_at) SELECT 'G', "
            "'tournament', ?, CONCAT('finie ', seq), 'ended', NOW() - INTERVAL seq SECOND FROM seq_1_to_3000",
            c.host);
        sql("ANALYZE TABLE group_parties");
        global_list(c.caller);
        const auto before = rows_read_of("group_parties");
        const auto list = global_list(c.caller);
        const auto read = rows_read_of("group_parties") - before;
        EXPECT_EQ(ids(list), (std::vector<std::int64_t>{older, oldest}));
        EXPECT_LT(read, 1000);
    }
}

// A group's list, and an official game group's with the public parties of
// its game from every group, read as far as their page of live parties,
// whatever the ended ones newer than it (the group's own and its game's).
TEST_F(PartyListingsTest, TheGroupListWalksNoEndedParty) {
    sql("SET GLOBAL userstat = 1");
    const auto host = user("host");
    const auto fan = user("fan");
    const auto slug = "counter-strike-2";
    plain_group("GAME", "Counter Strike 2", "game", true);
    plain_group("G", "Guilde");
    plain_group("H", "Autre");
    for (const char* g : {"GAME", "G"}) member(g, fan);
    many_public("GAME", host, 60);
    many_public("G", host, 110);
    // With the slug set, these 60 qualify twice, as the group's own and as public parties of its
    // game; the expected 61 shows that none is listed twice.
    exec("UPDATE group_parties SET game_slug = ? WHERE group_id = 'GAME'", slug);
    // Its age of 3500 seconds puts it after the ended parties, at most 3000 seconds old, and ahead
    // of the live ones, which are over 100000; that makes it the first entry of GAME.
    const auto elsewhere = seed_party(test::PartySeed("H", host).with_visibility("public").with_game_slug(slug), 3500);
    exec("UPDATE group_parties SET title = 'ailleurs' WHERE id = ?", elsewhere);
    for (const char* g : {"GAME", "G", "H"})
        exec(
            "INSERT INTO group_parties (group_id, host_user_id, title, visibility, game_slug, status, created_at) "
            "SELECT ?, ?, CONCAT('finie ', seq), 'public', ?, 'ended', NOW() - INTERVAL seq SECOND FROM "
            "seq_1_to_3000",
            g, host, slug);
    sql("ANALYZE TABLE group_parties");
    struct Case {
        const char* group;
        std::size_t listed;
        const char* first;
        const char* last;
    };
    // G has 110 live parties and stops at its page of 100. GAME has its own 60 and the one from H.
    const Case cases[] = {
        {"G", 100, "vieille 1", "vieille 100"},
        {"GAME", 61, "ailleurs", "vieille 60"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        group_list(fan, c.group);
        const auto before = rows_read_of("group_parties");
        const auto list = group_list(fan, c.group);
        const auto read = rows_read_of("group_parties") - before;
        ASSERT_EQ(list.size(), c.listed);
        EXPECT_EQ(list.front()["title"], c.first);
        EXPECT_EQ(list.back()["title"], c.last);
        EXPECT_LT(read, 1000);
    }
}

TEST_F(PartyListingsTest, GetAnswersOnePartyToThoseWhoMayReadIt) {
    const auto host = user("host");
    const auto neighbour = user("neighbour");
    const auto outsider = user("outsider");
    plain_group("G", "Guilde");
    member("G", neighbour);
    // The lists leave an ended party out, but reading it by its id still works for a group member.
    const auto id = seed_party(test::PartySeed("G", host).with_status("ended"));
    const auto got = ok("group_party_get", on_party(neighbour, id));
    EXPECT_EQ(got["id"], id);
    EXPECT_EQ(got["status"], "ended");
    EXPECT_EQ(err("group_party_get", on_party(outsider, id)), "Tu n'es pas membre de ce groupe.");
    EXPECT_EQ(err("group_party_get", on_party(outsider, 987654)), "Partie introuvable.");
    // Visibility alone decides here: the outsider, refused above, can now read the party though it
    // is still ended.
    exec("UPDATE group_parties SET visibility = 'public' WHERE id = ?", id);
    EXPECT_EQ(ok("group_party_get", on_party(outsider, id))["id"], id);
}

}  // namespace
}  // namespace qzn
