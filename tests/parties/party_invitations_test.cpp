// Party invitations through the dispatch: sending (with its notice), the
// inbox, answering under the rule of joining, withdrawing and the candidates.
#include <gtest/gtest.h>

#include <functional>
#include <future>

#include <fmt/format.h>

#include "party_flow_support.hpp"

namespace qzn::test {
namespace {

// Three accounts cover the cases: the host owns grp-1, the guest is a member of it, and the
// outsider is signed in but belongs to no group.
class PartyInvitations : public PartyFlowTest {
protected:
    void SetUp() override {
        // Has to come first: it prepares the tables and the session backend that the accounts
        // below are written to.
        PartyFlowTest::SetUp();
        host = user("hote");
        guest = user("invite");
        outsider = user("dehors");
        group("grp-1", host);
        member("grp-1", guest);
    }
    // Returns the bare value, the invitation's id on success. It checks nothing itself, so a test
    // that needs the id converts it to an integer or asserts on it.
    json send(std::int32_t from, std::int64_t party_id, std::int32_t to) {
        return call("party_invite_send", {{"token", token(from)}, {"partyId", party_id}, {"toUserId", to}}).value;
    }
    // Returns the whole result, because many tests expect a refusal here and read its text.
    CallResult respond(std::int32_t who, std::int64_t invitation, bool accept) {
        return call("party_invite_respond", {{"token", token(who)}, {"invitationId", invitation}, {"accept", accept}});
    }
    std::int32_t host = 0, guest = 0, outsider = 0;
};

TEST_F(PartyInvitations, SendingIsRefusedWithItsTexts) {
    const auto party_id = party(host);
    join(party_id, guest);
    struct Case {
        const char* what;
        std::int32_t from;
        std::int64_t party;
        std::int32_t to;
        const char* error;
    };
    // The first case is sent by someone outside the party and still gets the sentence about
    // inviting oneself, so that check comes before membership. A party that does not exist is
    // answered like one the sender is not in.
    const Case cases[] = {
        {"oneself", outsider, party_id, outsider, "Tu ne peux pas t'inviter toi-même."},
        {"a sender outside the party", outsider, party_id, guest,
         "Tu dois être membre de la partie pour y inviter quelqu'un."},
        {"a party that does not exist", host, party_id + 100, guest,
         "Tu dois être membre de la partie pour y inviter quelqu'un."},
        {"an invitee already in", host, party_id, guest, "Cette personne est déjà dans la partie."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(err("party_invite_send", {{"token", token(c.from)}, {"partyId", c.party}, {"toUserId", c.to}}),
                  c.error)
            << c.what;
    }
    // A refused send must leave neither an invitation nor a notice behind.
    EXPECT_EQ(count("SELECT COUNT(*) FROM party_invitations"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM notifications"), 0);
}

TEST_F(PartyInvitations, APendingInvitationIsSentOnceWithOneNotice) {
    const auto party_id = party(host, {.title = "Raid du soir"});
    const auto second = user("second");
    // This second sender is in the party but not in grp-1: a place in the party is enough to
    // invite. The invitee is outside the group too, which matters on acceptance and not on
    // sending.
    join(party_id, second);
    const auto first_id = send(host, party_id, outsider);
    // Stops the test here if sending failed, since the id is read as an integer further down.
    ASSERT_TRUE(first_id.is_number_integer()) << first_id.dump();
    // Sending again, or by another member, answers the pending one.
    EXPECT_EQ(send(host, party_id, outsider), first_id);
    EXPECT_EQ(send(second, party_id, outsider), first_id);
    EXPECT_EQ(count("SELECT COUNT(*) FROM party_invitations"), 1);
    // The pending invitation keeps its first sender even after another member has sent it again.
    EXPECT_EQ(text("SELECT from_user_id FROM party_invitations"), std::to_string(host));
    auto notice = conn->query_one("SELECT user_id, kind, title, body, payload_json FROM notifications");
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->i32(0), outsider);
    EXPECT_EQ(notice->str(1), "party_invite");
    EXPECT_EQ(notice->str(2), "hote t'invite à « Raid du soir »");
    EXPECT_TRUE(notice->is_null(3));
    // The payload is compared as text, so the order of its keys and the absence of spaces count.
    // The doubled braces are fmt's escape for a single one.
    EXPECT_EQ(notice->str(4), fmt::format(R"({{"party_id":{},"invitation_id":{},"from_user_id":{}}})", party_id,
                                          first_id.get<std::int64_t>(), host));
    // Once declined, a new send is a new invitation with a new notice.
    ASSERT_TRUE(respond(outsider, first_id.get<std::int64_t>(), false).ok);
    const auto third = send(host, party_id, outsider);
    EXPECT_NE(third, first_id);
    // One notice for the first invitation and one for the third send; the two repeats in between
    // added none.
    EXPECT_EQ(count("SELECT COUNT(*) FROM notifications"), 2);
}

TEST_F(PartyInvitations, TheHostWithoutAMembershipRowAndAGroupAdminMayInvite) {
    const auto party_id = party(host);
    // Seeding the party gave the host a place. Once that row is gone, only the party's own host
    // field gives him the right to invite.
    exec("DELETE FROM group_party_members WHERE user_id = ?", host);
    EXPECT_TRUE(send(host, party_id, outsider).is_number_integer());
    const auto admin = user("admin");
    // An admin of the group who never joins the party.
    member("grp-1", admin, "admin");
    EXPECT_TRUE(send(admin, party_id, guest).is_number_integer());
    // With no name to show, the notice falls back to a title that does not mention the sender.
    exec("UPDATE users SET username = '' WHERE id = ?", admin);
    const auto third = user("troisieme");
    send(admin, party_id, third);
    EXPECT_EQ(text("SELECT title FROM notifications WHERE user_id = ?", third), "Invitation à « Soirée »");
}

// Five invitations are sent and two must be listed. The declined one, the one to the outsider and
// the one whose party was deleted are left out, while an ended party still shows.
TEST_F(PartyInvitations, TheInboxListsPendingInvitationsNewestFirst) {
    const auto open_party = party(host, {.title = "Ouverte"});
    const auto ended_party = party(host, {.status = "ended", .title = "Finie"});
    const auto gone_party = party(host, {.title = "Effacée"});
    const auto declined_party = party(host, {.title = "Déclinée"});
    send(host, open_party, guest);
    // Runs while the first invitation is the only row, so that one alone is aged. Otherwise rows
    // created within the same second would have no sure order.
    exec("UPDATE party_invitations SET created_at = NOW() - INTERVAL 1 HOUR");
    send(host, ended_party, guest);
    send(host, gone_party, guest);
    const auto declined = send(host, declined_party, guest);
    send(host, open_party, outsider);
    respond(guest, declined.get<std::int64_t>(), false);
    // An invitation stays pending when its party is deleted, as the acceptance test below shows,
    // so the inbox has to leave it out by itself.
    exec("DELETE FROM group_parties WHERE id = ?", gone_party);

    const auto inbox = ok("party_invite_inbox", {{"token", token(guest)}});
    ASSERT_EQ(inbox.size(), 2u) << inbox.dump();
    EXPECT_EQ(inbox[0]["party_title"], "Finie");
    EXPECT_EQ(inbox[1]["party_title"], "Ouverte");
    EXPECT_EQ(keys_of(inbox[1]),
              (std::vector<std::string>{"id", "party_id", "party_title", "party_code", "from_user_id", "from_pseudo",
                                        "to_user_id", "status", "created_at"}));
    EXPECT_EQ(inbox[1]["party_code"].get<std::string>().size(), 8u);
    EXPECT_EQ(inbox[1]["from_pseudo"], "hote");
    EXPECT_EQ(inbox[1]["status"], "pending");
    const auto created = inbox[1]["created_at"].get<std::string>();
    // Ten characters of date, the T, eight of time and the Z make 20.
    EXPECT_EQ(created.size(), 20u);
    EXPECT_EQ(created[10], 'T');
    EXPECT_EQ(created.back(), 'Z');
    // An account without invitations gets an empty list, not null.
    EXPECT_EQ(ok("party_invite_inbox", {{"token", token(user("personne"))}}), json::array());
}

TEST_F(PartyInvitations, AcceptingFollowsTheRuleOfJoining) {
    struct Case {
        const char* what;
        PartyFlowSeed seed;
        // Changes the state between the sending and the answer; null when the seed alone sets up
        // the case.
        std::function<void(std::int64_t party, std::int32_t invitee)> before;
        const char* error;  // null: the invitee gets in
    };
    // Takes the second place of a party for two, the host holding the first.
    const auto fill = [&](std::int64_t party_id, std::int32_t) { join(party_id, user("plein")); };
    // Capacity counts the host: with 2 there is one place left, and `fill` takes it. A group party
    // requires the invitee to be in the group at the moment of accepting, even if he was when
    // invited; a public one does not. Closed and ended parties share one sentence.
    const Case cases[] = {
        {"an open group party, invitee in the group", {}, nullptr, nullptr},
        {"a party of unlimited capacity", {.capacity = std::nullopt}, nullptr, nullptr},
        {"room for one more", {.capacity = 2}, nullptr, nullptr},
        {"no room left", {.capacity = 2}, fill, "Partie complète."},
        {"a closed party", {.status = "closed"}, nullptr, "Cette partie est fermée."},
        {"an ended party", {.status = "ended"}, nullptr, "Cette partie est fermée."},
        {"a party that is gone",
         {},
         [&](std::int64_t party_id, std::int32_t) { exec("DELETE FROM group_parties WHERE id = ?", party_id); },
         "Partie introuvable."},
        {"a party ban in that group",
         {},
         [&](std::int64_t, std::int32_t invitee) {
             exec(
                 "INSERT INTO user_sanctions (target_user_id, scope, group_id, reason, created_by) VALUES (?, "
                 "'party', 'grp-1', 'spam', 1)",
                 invitee);
         },
         "Tu es temporairement interdit de parties. Consulte tes avertissements."},
        {"an invitee outside the group of a group party",
         {},
         [&](std::int64_t, std::int32_t invitee) { exec("DELETE FROM group_members WHERE user_id = ?", invitee); },
         "Tu n'es pas membre de ce groupe."},
        {"an invitee outside the group of a public party",
         {.visibility = "public"},
         [&](std::int64_t, std::int32_t invitee) { exec("DELETE FROM group_members WHERE user_id = ?", invitee); },
         nullptr},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A new account for each case, because the bans and the lost group memberships are never
        // undone and would spill into the next one.
        const auto invitee = user("joueur" + std::to_string(++n));
        member("grp-1", invitee);
        const auto party_id = party(host, c.seed);
        // Sent before the obstacle is put in place, so the refusal comes from the answer and not
        // from the sending. The closed and ended parties show that sending does not look at the
        // status.
        const auto invitation = send(host, party_id, invitee).get<std::int64_t>();
        if (c.before) c.before(party_id, invitee);
        const auto r = respond(invitee, invitation, true);
        const auto status = text("SELECT status FROM party_invitations WHERE id = ?", invitation);
        const auto member =
            count("SELECT COUNT(*) FROM group_party_members WHERE party_id = ? AND user_id = ?", party_id, invitee);
        if (c.error) {
            EXPECT_FALSE(r.ok) << c.what;
            EXPECT_EQ(r.error(), c.error) << c.what;
            // A refused acceptance does not use up the invitation, not even when the party is
            // gone.
            EXPECT_EQ(status, "pending") << c.what;
            EXPECT_EQ(member, 0) << c.what;
        } else {
            EXPECT_TRUE(r.ok) << c.what << ": " << r.error();
            EXPECT_EQ(status, "accepted") << c.what;
            EXPECT_EQ(member, 1) << c.what;
            // An acceptance also records when it was given.
            EXPECT_FALSE(text("SELECT responded_at FROM party_invitations WHERE id = ?", invitation).empty());
        }
    }
}

TEST_F(PartyInvitations, ABanThatCannotBeReadRefusesTheAcceptance) {
    const auto party_id = party(host);
    const auto invitation = send(host, party_id, guest).get<std::int64_t>();
    // With the column renamed, the sanctions can no longer be read. The name is put back before
    // the checks below, so they run against the usual table.
    conn->exec_text("ALTER TABLE user_sanctions RENAME COLUMN scope TO scope_gone");
    const auto r = respond(guest, invitation, true);
    conn->exec_text("ALTER TABLE user_sanctions RENAME COLUMN scope_gone TO scope");
    // Refused without telling the guest that he is barred.
    EXPECT_EQ(r.error(), "Vérification des sanctions impossible pour le moment, réessaie dans un instant.");
    // A check that fails must keep the guest out, not let him in.
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_party_members WHERE user_id = ?", guest), 0);
}

TEST_F(PartyInvitations, AnsweringChecksTheAddresseeThenTheStatus) {
    const auto party_id = party(host);
    const auto invitation = send(host, party_id, guest).get<std::int64_t>();
    // The invitation is still pending here, so the refusal can only be about the person answering.
    EXPECT_EQ(respond(outsider, invitation, true).error(), "Cette invitation ne t'est pas adressée.");
    EXPECT_EQ(respond(guest, invitation + 100, true).error(), "Invitation introuvable.");
    ASSERT_TRUE(respond(guest, invitation, false).ok);
    EXPECT_EQ(text("SELECT status FROM party_invitations WHERE id = ?", invitation), "declined");
    // Declining is final: the same invitation cannot be accepted afterwards.
    EXPECT_EQ(respond(guest, invitation, true).error(), "Cette invitation a déjà été traitée.");
    // The invitation is closed by now, yet the outsider is still told that it is not his. This
    // pins the order of the two checks.
    EXPECT_EQ(respond(outsider, invitation, false).error(), "Cette invitation ne t'est pas adressée.");
    // Already a member below capacity: one row, invitation accepted.
    const auto again = send(host, party_id, outsider).get<std::int64_t>();
    // The invitee gets in by another way while the invitation waits. Accepting must then succeed
    // without adding a second membership row.
    join(party_id, outsider);
    // The outsider is not in grp-1, so a group party would refuse him before the membership could
    // matter.
    exec("UPDATE group_parties SET visibility = 'public' WHERE id = ?", party_id);
    ASSERT_TRUE(respond(outsider, again, true).ok);
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_party_members WHERE party_id = ? AND user_id = ?", party_id, outsider),
              1);
}

TEST_F(PartyInvitations, WithdrawingIsForTheSenderAndThePartyAdmins) {
    const auto party_id = party(host);
    const auto sender = user("membre");
    member("grp-1", sender);
    join(party_id, sender);
    // Not a member of the party: the role in the group is enough to withdraw someone else's
    // invitation.
    const auto group_admin = user("admin");
    member("grp-1", group_admin, "admin");
    const auto by_member = send(sender, party_id, guest).get<std::int64_t>();
    const auto cancel = [&](std::int32_t who, std::int64_t id) {
        return call("party_invite_cancel", {{"token", token(who)}, {"invitationId", id}});
    };
    // The invitee cannot withdraw an invitation, only answer it.
    EXPECT_EQ(cancel(guest, by_member).error(), "Tu ne peux pas annuler cette invitation.");
    EXPECT_EQ(cancel(outsider, by_member).error(), "Tu ne peux pas annuler cette invitation.");
    EXPECT_TRUE(cancel(group_admin, by_member).ok);
    EXPECT_EQ(text("SELECT status FROM party_invitations WHERE id = ?", by_member), "cancelled");
    EXPECT_EQ(cancel(sender, by_member).error(), "Cette invitation a déjà été traitée.");
    // The outsider was refused for lack of rights while the invitation was pending and now hears
    // that it is closed. Here the status is checked before the person, the reverse of answering.
    EXPECT_EQ(cancel(outsider, by_member).error(), "Cette invitation a déjà été traitée.");
    EXPECT_EQ(cancel(sender, by_member + 100).error(), "Invitation introuvable.");
    // The earlier invitation was withdrawn by the admin; this one shows that a plain member may
    // withdraw his own.
    const auto own = send(sender, party_id, outsider).get<std::int64_t>();
    EXPECT_TRUE(cancel(sender, own).ok);
}

TEST_F(PartyInvitations, CandidatesAreFriendsForAPublicPartyAndTheGroupOtherwise) {
    const auto friend_in_group = user("ami_groupe");
    const auto friend_outside = user("ami_dehors");
    const auto pending_friend = user("ami_en_attente");
    const auto in_party = user("deja_la");
    member("grp-1", friend_in_group);
    member("grp-1", in_party);
    // A friendship is one row with the smaller id in user_a, whoever asked. befriend(7, 3) stores
    // 3 and 7 with 7 as the initiator.
    const auto befriend = [&](std::int32_t a, std::int32_t b, const char* status) {
        exec("INSERT INTO friendships (user_a, user_b, status, initiator) VALUES (?, ?, ?, ?)", std::min(a, b),
             std::max(a, b), status, a);
    };
    befriend(host, friend_in_group, "accepted");
    befriend(host, friend_outside, "accepted");
    befriend(host, in_party, "accepted");
    befriend(host, pending_friend, "pending");
    // An avatar made of spaces counts as none, so the one from the profile must be shown instead.
    exec("UPDATE users SET avatar_url = '  ' WHERE id = ?", friend_outside);
    exec("INSERT INTO user_profiles (user_id, avatar) VALUES (?, 'https://img.test/a.png')", friend_outside);
    exec("UPDATE users SET nickname = 'Ami' WHERE id = ?", friend_in_group);

    const auto public_party = party(host, {.visibility = "public"});
    join(public_party, in_party);
    const auto second = user("second");
    join(public_party, second);
    // Sent by someone other than the host. The host must still see this friend as already invited.
    send(second, public_party, friend_outside);
    const auto names = [](const json& list) {
        std::vector<std::string> out;
        for (const auto& c : list) out.push_back(c["pseudo"].get<std::string>());
        return out;
    };
    const auto publicly = ok("party_invite_candidates", {{"token", token(host)}, {"partyId", public_party}});
    // Accepted friends only, whether in the group or not: the pending one and the one already in
    // the party are missing. The friend created second comes first, so the order follows the names
    // and not the ids.
    EXPECT_EQ(names(publicly), (std::vector<std::string>{"ami_dehors", "ami_groupe"}));
    EXPECT_EQ(publicly[0]["avatar_url"], "https://img.test/a.png");
    EXPECT_EQ(publicly[0]["already_invited"], true);
    EXPECT_EQ(publicly[1]["already_invited"], false);
    EXPECT_EQ(publicly[1]["nickname"], "Ami");
    EXPECT_EQ(publicly[0]["nickname"], nullptr);
    EXPECT_EQ(keys_of(publicly[0]),
              (std::vector<std::string>{"user_id", "pseudo", "nickname", "avatar_url", "already_invited"}));

    const auto group_party = party(host);
    join(group_party, in_party);
    const auto by_group = ok("party_invite_candidates", {{"token", token(host)}, {"partyId", group_party}});
    // For a group party friendship plays no part: the guest is listed without being a friend, and
    // the friend outside the group is not. The host and the member already in the party are left
    // out.
    EXPECT_EQ(names(by_group), (std::vector<std::string>{"ami_groupe", "invite"}));
    // An unknown party and one the caller may not see get different sentences here, whereas
    // sending answers both alike.
    EXPECT_EQ(err("party_invite_candidates", {{"token", token(host)}, {"partyId", group_party + 100}}),
              "Partie introuvable.");
    EXPECT_EQ(err("party_invite_candidates", {{"token", token(outsider)}, {"partyId", group_party}}),
              "Tu n'as pas accès à cette partie.");
}

TEST_F(PartyInvitations, TwoAcceptancesRacingForTheLastPlaceLetOneIn) {
    // Several rounds give the two threads more chances to overlap.
    for (int round = 0; round < 3; ++round) {
        // Public, so neither invitee needs to be in the group. The host fills one of the two
        // places, which leaves a single one to fight over.
        const auto party_id = party(host, {.visibility = "public", .capacity = 2});
        const auto a = user("a" + std::to_string(round));
        const auto b = user("b" + std::to_string(round));
        const auto inv_a = send(host, party_id, a).get<std::int64_t>();
        const auto inv_b = send(host, party_id, b).get<std::int64_t>();
        // The async policy starts a thread for each answer. The default one may put the call off
        // until get(), and the two would then run one after the other.
        auto first = std::async(std::launch::async, [&] { return respond(a, inv_a, true); });
        auto second = std::async(std::launch::async, [&] { return respond(b, inv_b, true); });
        const auto ra = first.get();
        const auto rb = second.get();
        // Exactly one must get in: two successes would overfill the party, and two refusals would
        // leave the place empty.
        EXPECT_NE(ra.ok, rb.ok) << ra.error() << " / " << rb.error();
        EXPECT_EQ((ra.ok ? rb : ra).error(), "Partie complète.");
        // The host and the winner. Three rows would mean that both answers had counted one member
        // before either added its own.
        EXPECT_EQ(count("SELECT COUNT(*) FROM group_party_members WHERE party_id = ?", party_id), 2);
    }
}

}  // namespace
}  // namespace qzn::test
