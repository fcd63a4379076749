/*
 * Checks how players enter and leave a party, how a host ends one, and what the member list
 * returns. A seeded party already has its host seated, so the counts include him, and the tests
 * follow the member rows and the status column from command to command. Leaving as host and
 * closing are different paths: the first gives the status closed and empties the party, the second
 * gives ended and keeps the members. Much of the setup writes rows directly, for instance a new
 * host or an offer already declined, so no other command has to work first.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <future>
#include <vector>

#include "party_state_support.hpp"

namespace qzn {
namespace {

// Results are compared with these sentences whole, so a reworded message in a command fails the
// tests here.
constexpr const char* kBanned = "Tu es temporairement interdit de parties. Consulte tes avertissements.";
// A sanction that cannot be read refuses with the check's own sentence.
constexpr const char* kUnreadable = "Vérification des sanctions impossible pour le moment, réessaie dans un instant.";
constexpr const char* kNotGroupMember = "Tu n'es pas membre de ce groupe.";
constexpr const char* kClosed = "Cette partie est fermée.";
constexpr const char* kFull = "Partie complète.";

class PartyMembershipTest : public test::PartyStateTest {
protected:
    std::int64_t members(std::int64_t party_id) {
        return count("SELECT COUNT(*) FROM group_party_members WHERE party_id = ?", party_id);
    }
    std::string status(std::int64_t party_id) {
        return text("SELECT status FROM group_parties WHERE id = ?", party_id);
    }
};

// Every rule of joining, one party per case; a refused join writes nothing.
TEST_F(PartyMembershipTest, JoinAppliesTheRuleOfTheParty) {
    const auto host = user("host");
    const auto fan = user("fan");
    const auto stranger = user("stranger");
    const auto listed = user("listed");
    plain_group("G", "Guilde");
    plain_group("H", "Autre");
    member("G", host, "owner");
    member("G", fan);

    const auto nothing = [] {};
    const auto clear_bans = [&] { sql("DELETE FROM user_sanctions"); };
    // The seed is only a description until the loop inserts it. The before and after steps bracket
    // the call, and the users are shared between cases, so whatever before changes outside the
    // party itself has to be undone by after.
    struct Case {
        const char* name;
        test::PartySeed seed;
        std::int32_t who;
        std::function<void()> before;
        const char* error;  // nullptr: admitted
        std::function<void()> after;
    };
    // Some cases turn on one detail. The admin list '7, {} ,,x,+40' has blanks, empty items and a
    // letter, and the id in it still counts. The visibility 'Public' is not taken for 'public'.
    // The ended party has seven places free, so its status alone explains the refusal. The query
    // for the full party takes MAX(id), which is the party just seeded; user 999 joins the host
    // there and makes two of two.
    const Case cases[] = {
        {"open group party, group member", test::PartySeed("G", host), fan, nothing, nullptr, nothing},
        {"group party, outsider", test::PartySeed("G", host), stranger, nothing, kNotGroupMember, nothing},
        {"group party, listed admin outside the group",
         test::PartySeed("G", host).with_admin_user_ids(fmt::format("7, {} ,,x,+40", listed)), listed, nothing, nullptr,
         nothing},
        {"public party, user in no group", test::PartySeed("G", host).with_visibility("public"), stranger, nothing,
         nullptr, nothing},
        {"capitalised Public is a group party", test::PartySeed("G", host).with_visibility("Public"), stranger, nothing,
         kNotGroupMember, nothing},
        {"closed party", test::PartySeed("G", host).with_status("closed"), fan, nothing, kClosed, nothing},
        {"ended party with room", test::PartySeed("G", host).with_status("ended").with_capacity(8), fan, nothing,
         kClosed, nothing},
        {"last place", test::PartySeed("G", host).with_capacity(2), fan, nothing, nullptr, nothing},
        {"full party", test::PartySeed("G", host).with_capacity(2), fan,
         [&] { sql("INSERT INTO group_party_members (party_id, user_id) SELECT MAX(id), 999 FROM group_parties"); },
         kFull, nothing},
        {"platform party ban, public party", test::PartySeed("G", host).with_visibility("public"), stranger,
         [&] { sanction(stranger, "party"); }, kBanned, clear_bans},
        {"party ban of the party's group", test::PartySeed("G", host), fan, [&] { sanction(fan, "party", "G"); },
         kBanned, clear_bans},
        {"party ban of another group", test::PartySeed("G", host), fan, [&] { sanction(fan, "party", "H"); }, nullptr,
         clear_bans},
        {"sanctions unreadable", test::PartySeed("G", host).with_visibility("public"), fan,
         [&] { sql("ALTER TABLE user_sanctions RENAME TO user_sanctions_away"); }, kUnreadable,
         [&] { sql("ALTER TABLE user_sanctions_away RENAME TO user_sanctions"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto id = seed_party(c.seed);
        c.before();
        const auto before = members(id);
        const auto result = call("group_party_join", on_party(c.who, id));
        // Undone before anything is checked: the fan's ban in G would otherwise refuse his join in
        // the next case, which expects him to be let in.
        c.after();
        if (c.error) {
            EXPECT_FALSE(result.ok);
            EXPECT_EQ(result.error(), c.error);
            EXPECT_EQ(members(id), before);
        } else {
            EXPECT_TRUE(result.ok) << result.error();
            EXPECT_TRUE(result.value.is_null());
            EXPECT_EQ(count("SELECT COUNT(*) FROM group_party_members WHERE party_id = ? AND user_id = ?", id, c.who),
                      1);
        }
    }

    // No party, a negative or zero id included.
    for (const std::int64_t missing : {987654, -3, 0}) {
        EXPECT_EQ(err("group_party_join", on_party(fan, missing)), "Partie introuvable.");
    }
    EXPECT_EQ(err("group_party_join", {{"token", " nope "}, {"partyId", 1}}), "Session expirée, reconnecte-toi");
    EXPECT_FALSE(call("group_party_join", {{"token", token(fan)}, {"partyId", "abc"}}).ok);
}

TEST_F(PartyMembershipTest, JoiningAgainKeepsTheFirstJoinTime) {
    const auto host = user("host");
    const auto fan = user("fan");
    plain_group("G", "Guilde");
    member("G", fan);
    const auto id = seed_party(test::PartySeed("G", host).with_capacity(3));
    // The seat is an hour old, so a join that rewrote the time would give a different text.
    join_row(id, fan, 3600);
    const auto joined = text("SELECT joined_at FROM group_party_members WHERE user_id = ?", fan);
    // The token may come with white space around it.
    EXPECT_TRUE(ok("group_party_join", {{"token", " " + token(fan) + "\n"}, {"partyId", id}}).is_null());
    EXPECT_EQ(members(id), 2);
    EXPECT_EQ(text("SELECT joined_at FROM group_party_members WHERE user_id = ?", fan), joined);
    // A seated member takes no new place: joining a full party he is in
    // succeeds, while a newcomer is refused.
    join_row(id, user("third"));
    // Host, fan and third now fill the three places. The check for an existing seat has to win
    // over the check for room, or the fan would be refused here.
    EXPECT_TRUE(ok("group_party_join", on_party(fan, id)).is_null());
    EXPECT_EQ(members(id), 3);
    const auto late = user("late");
    member("G", late);
    EXPECT_EQ(err("group_party_join", on_party(late, id)), kFull);
    // Accepting an invitation to a full party he already sits in works too.
    ok("party_invite_inbox", {{"token", token(fan)}});  // makes the invitations table
    // Writes the pending invitation directly, to a player who already has a seat; accepting it
    // must settle the invitation without adding a fourth row.
    sql(
        fmt::format("INSERT INTO party_invitations (party_id, from_user_id, to_user_id, status) VALUES ({}, {}, {}, "
                    "'pending')",
                    id, host, fan));
    const auto invitation = count("SELECT MAX(id) FROM party_invitations");
    EXPECT_TRUE(
        ok("party_invite_respond", {{"token", token(fan)}, {"invitationId", invitation}, {"accept", true}}).is_null());
    EXPECT_EQ(text("SELECT status FROM party_invitations WHERE id = ?", invitation), "accepted");
    EXPECT_EQ(members(id), 3);
}

// Two players race for the last place: exactly one gets in, every round.
TEST_F(PartyMembershipTest, TwoRacingJoinsNeverPassTheCapacity) {
    const auto host = user("host");
    plain_group("G", "Guilde");
    std::vector<std::int32_t> players;
    for (int i = 0; i < 16; ++i) {
        players.push_back(user(fmt::format("p{}", i)));
        member("G", players.back());
    }
    // Round r uses players 2r and 2r + 1, for example 6 and 7 in round 3, so each round has two
    // newcomers. With the host seated, a capacity of 2 leaves one place.
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        const auto id = seed_party(test::PartySeed("G", host).with_capacity(2));
        // std::launch::async forces a thread of its own for each call; the default policy could
        // run them one after the other and there would be no race.
        auto first = std::async(std::launch::async, [&] {
            return test::call(*backend_, "group_party_join", on_party(players[2 * round], id));
        });
        auto second = std::async(std::launch::async, [&] {
            return test::call(*backend_, "group_party_join", on_party(players[2 * round + 1], id));
        });
        const auto a = first.get();
        const auto b = second.get();
        EXPECT_NE(a.ok, b.ok) << a.error() << " / " << b.error();
        // Picks the loser's result. The exact sentence matters: a database error such as a
        // deadlock would also be a failure, but not the expected one.
        EXPECT_EQ((a.ok ? b : a).error(), kFull);
        EXPECT_EQ(members(id), 2);
    }
}

TEST_F(PartyMembershipTest, LeavingTakesOneMemberOutAndTheHostClosesTheParty) {
    const auto host = user("host");
    const auto fan = user("fan");
    const auto other = user("other");
    const auto stranger = user("stranger");
    plain_group("G", "Guilde");
    for (auto id : {fan, other}) member("G", id);
    const auto id = seed_party(test::PartySeed("G", host));
    join_row(id, fan);
    join_row(id, other);

    // A caller who is not in the party, and a party that does not exist: null, nothing changes.
    EXPECT_TRUE(ok("group_party_leave", on_party(stranger, id)).is_null());
    EXPECT_TRUE(ok("group_party_leave", on_party(fan, 987654)).is_null());
    EXPECT_EQ(members(id), 3);

    EXPECT_TRUE(ok("group_party_leave", on_party(fan, id)).is_null());
    EXPECT_EQ(members(id), 2);
    EXPECT_EQ(status(id), "open");

    // The host leaving closes the party and takes everyone out, himself included.
    EXPECT_TRUE(ok("group_party_leave", on_party(host, id)).is_null());
    EXPECT_EQ(status(id), "closed");
    EXPECT_EQ(members(id), 0);
    // The party is closed with all its places free, so the refusal comes from the status.
    EXPECT_EQ(err("group_party_join", on_party(fan, id)), kClosed);
}

TEST_F(PartyMembershipTest, OnlyTheCurrentHostClosesAndClosingCancelsPendingOffers) {
    const auto creator = user("creator");
    const auto heir = user("heir");
    const auto fan = user("fan");
    plain_group("G", "Guilde");
    for (auto id : {heir, fan}) member("G", id);
    const auto id = seed_party(test::PartySeed("G", creator));
    join_row(id, heir);
    join_row(id, fan);
    // Two offers are prepared, one pending and one already declined with a date in 2020. Closing
    // may touch the first alone.
    exec("INSERT INTO party_transfer_offers (party_id, from_user_id, to_user_id, status) VALUES (?, ?, ?, 'pending')",
         id, creator, fan);
    exec(
        "INSERT INTO party_transfer_offers (party_id, from_user_id, to_user_id, status, responded_at) VALUES (?, ?, "
        "?, 'declined', '2020-01-01 00:00:00')",
        id, creator, heir);

    EXPECT_EQ(err("group_party_close", on_party(fan, id)), "Seul le créateur de la partie peut la fermer.");
    EXPECT_EQ(err("group_party_close", on_party(fan, 987654)), "Partie introuvable.");

    // After a host transfer the new host closes; the creator no longer can.
    exec("UPDATE group_parties SET host_user_id = ? WHERE id = ?", heir, id);
    EXPECT_EQ(err("group_party_close", on_party(creator, id)), "Seul le créateur de la partie peut la fermer.");
    EXPECT_TRUE(ok("group_party_close", on_party(heir, id)).is_null());
    EXPECT_EQ(status(id), "ended");
    EXPECT_EQ(members(id), 3);
    EXPECT_EQ(text("SELECT status FROM party_transfer_offers WHERE to_user_id = ?", fan), "cancelled");
    // The cancelled offer is stamped with a time as well, while the declined one keeps its status
    // and its date.
    EXPECT_NE(text("SELECT responded_at FROM party_transfer_offers WHERE to_user_id = ?", fan), "");
    EXPECT_EQ(text("SELECT status FROM party_transfer_offers WHERE to_user_id = ?", heir), "declined");
    EXPECT_EQ(text("SELECT responded_at FROM party_transfer_offers WHERE to_user_id = ?", heir), "2020-01-01 00:00:00");

    // Closing again is no error; a missing offers table does not stop a close.
    sql("DROP TABLE party_transfer_offers");
    EXPECT_TRUE(ok("group_party_close", on_party(heir, id)).is_null());
    EXPECT_EQ(status(id), "ended");
}

TEST_F(PartyMembershipTest, MemberListPutsTheHostFirstWithTheMarks) {
    const auto host = user("host");
    const auto early = user("early");
    const auto late = user("late");
    const auto ghost = user("ghost");
    const auto outsider = user("outsider");
    const auto neighbour = user("neighbour");
    plain_group("G", "Guilde");
    member("G", neighbour);
    // The admin list names late between blanks, an empty item and a word. The host is not in it,
    // yet the list below must mark him as admin.
    const auto id = seed_party(test::PartySeed("G", host).with_admin_user_ids(fmt::format(" {} ,,word", late)));
    // The host becomes the latest to join. Sorted by time alone he would come last, after early at
    // 300 seconds and late at 200, so his first place has to come from being host.
    sql("UPDATE group_party_members SET joined_at = NOW()");
    join_row(id, early, 300);
    join_row(id, late, 200);
    join_row(id, ghost, 100);
    // The seat of ghost stays while the account goes: four rows are stored and the list must
    // return three.
    exec("DELETE FROM users WHERE id = ?", ghost);
    // Both nicknames are cleaned on reading: '  Tôt  ' comes back as 'Tôt', and one made of blanks
    // gives way to the name 'late'.
    exec("UPDATE users SET nickname = '  Tôt  ' WHERE id = ?", early);
    exec("UPDATE users SET nickname = '   ', avatar_url = 'https://cdn.test/a.png' WHERE id = ?", late);
    // Two profile rows for one user: the one with the newer updated_at must win, and early must
    // still appear once.
    exec(
        "INSERT INTO user_profiles (user_id, username_style, updated_at) VALUES (?, 'old', '2020-01-01'), (?, "
        "'new', '2021-01-01')",
        early, early);

    const auto list = ok("group_party_members", on_party(neighbour, id));
    ASSERT_EQ(list.size(), 3u);
    std::vector<std::string> keys;
    for (const auto& [key, value] : list[0].items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"user_id", "pseudo", "nickname", "username_style", "avatar_url",
                                              "is_host", "is_admin", "joined_at"}));
    EXPECT_EQ(list[0]["user_id"], host);
    EXPECT_EQ(list[0]["is_host"], true);
    EXPECT_EQ(list[0]["is_admin"], true);
    EXPECT_EQ(list[0]["nickname"], "host");
    EXPECT_TRUE(list[0]["username_style"].is_null());
    // A stored time such as 2020-01-01 00:00:00 has 19 characters, so 20 means that the answer has
    // a text form of its own.
    EXPECT_EQ(list[0]["joined_at"].get<std::string>().size(), 20u);
    EXPECT_EQ(list[1]["user_id"], early);
    EXPECT_EQ(list[1]["nickname"], "Tôt");
    EXPECT_EQ(list[1]["username_style"], "new");
    EXPECT_EQ(list[1]["is_admin"], false);
    EXPECT_EQ(list[2]["user_id"], late);
    EXPECT_EQ(list[2]["nickname"], "late");
    EXPECT_EQ(list[2]["avatar_url"], "https://cdn.test/a.png");
    EXPECT_EQ(list[2]["is_host"], false);
    EXPECT_EQ(list[2]["is_admin"], true);

    // The neighbour above could read the list without a seat, through his membership of the group;
    // the outsider has neither.
    EXPECT_EQ(err("group_party_members", on_party(outsider, id)), "Tu n'as pas accès à cette partie.");
    EXPECT_EQ(err("group_party_members", on_party(outsider, 987654)), "Partie introuvable.");
    exec("UPDATE group_parties SET visibility = 'public' WHERE id = ?", id);
    EXPECT_EQ(ok("group_party_members", on_party(outsider, id)).size(), 3u);
}

}  // namespace
}  // namespace qzn
