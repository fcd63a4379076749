// Host transfer through the dispatch: offers, answers, withdrawals and the
// inbox, with the guards that keep one pending offer and one host.
#include <gtest/gtest.h>

#include <future>

#include "party_flow_support.hpp"

namespace qzn::test {
namespace {

// SetUp runs anew for each test, so each one starts with a party that host owns and that heir and
// other have joined. The helpers take the acting user as an argument and return the raw result, so
// a test can act as the wrong person and read the refusal text.
class PartyTransfers : public PartyFlowTest {
protected:
    void SetUp() override {
        PartyFlowTest::SetUp();
        host = user("hote");
        heir = user("heritier");
        other = user("autre");
        group("grp-1", host);
        party_id = party(host, {.title = "Ma partie"});
        join(party_id, heir);
        join(party_id, other);
    }
    CallResult offer(std::int32_t from, std::int64_t party, std::int32_t to) {
        return call("group_party_transfer_offer", {{"token", token(from)}, {"partyId", party}, {"toUserId", to}});
    }
    CallResult respond(std::int32_t who, std::int64_t offer_id, bool accept) {
        return call("group_party_transfer_respond", {{"token", token(who)}, {"offerId", offer_id}, {"accept", accept}});
    }
    CallResult cancel(std::int32_t who, std::int64_t offer_id) {
        return call("group_party_transfer_cancel", {{"token", token(who)}, {"offerId", offer_id}});
    }
    // Offers from host on the fixture's party, whoever the addressee is. at("id") throws when the
    // answer carries no id, so a refused offer stops the test here instead of handing a made-up id
    // to later steps.
    std::int64_t offer_id(std::int32_t to) { return offer(host, party_id, to).value.at("id").get<std::int64_t>(); }
    // The id comes back as text, which is why callers compare it with std::to_string of a user id.
    std::string host_of(std::int64_t party) {
        return text("SELECT host_user_id FROM group_parties WHERE id = ?", party);
    }
    std::string status_of(std::int64_t offer) {
        return text("SELECT status FROM party_transfer_offers WHERE id = ?", offer);
    }
    std::int32_t host = 0, heir = 0, other = 0;
    std::int64_t party_id = 0;
};

TEST_F(PartyTransfers, OffersAreRefusedWithTheirTexts) {
    const auto listed_admin = user("admin_liste");
    const auto group_admin = user("admin_groupe");
    member("grp-1", group_admin, "admin");
    join(party_id, listed_admin);
    // The admin list is written straight into the column. This user has also joined the party, so
    // the refusal below can only come from not being its host.
    exec("UPDATE group_parties SET admin_user_ids = ? WHERE id = ?", std::to_string(listed_admin), party_id);
    const auto ended = party(host, {.status = "ended"});
    join(ended, heir);
    const auto outsider = user("dehors");
    struct Case {
        const char* what;
        std::int32_t from;
        std::int64_t party;
        std::int32_t to;
        const char* error;
    };
    // Two rows share the ended party: heir hears that only the creator may transfer, while host
    // hears that the party is over. This fixes the order of the guards, with the host check before
    // the status check.
    const Case cases[] = {
        {"a party admin", listed_admin, party_id, heir, "Seul le créateur de la partie peut transférer."},
        {"a group admin", group_admin, party_id, heir, "Seul le créateur de la partie peut transférer."},
        {"a non-host of an ended party", heir, ended, other, "Seul le créateur de la partie peut transférer."},
        {"the host of an ended party", host, ended, heir, "Cette partie est terminée."},
        {"to himself", host, party_id, host, "Tu es déjà host."},
        {"to someone outside", host, party_id, outsider, "Le joueur cible n'est pas dans la partie."},
        {"a missing party", host, party_id + 100, heir, "Partie introuvable."},
    };
    for (const auto& c : cases) EXPECT_EQ(offer(c.from, c.party, c.to).error(), c.error) << c.what;
    // A refusal must leave no trace, not even a closed offer row.
    EXPECT_EQ(count("SELECT COUNT(*) FROM party_transfer_offers"), 0);
}

TEST_F(PartyTransfers, AnOfferAnswersItsRecordAndReplacesTheOlderOne) {
    const auto first = offer(host, party_id, other);
    ASSERT_TRUE(first.ok) << first.error();
    // Comparing the whole list makes an added field fail as surely as a missing one.
    EXPECT_EQ(keys_of(first.value), (std::vector<std::string>{"id", "party_id", "party_title", "from_user_id",
                                                              "from_pseudo", "to_user_id", "status", "created_at"}));
    EXPECT_EQ(first.value["party_title"], "Ma partie");
    EXPECT_EQ(first.value["from_user_id"], host);
    EXPECT_EQ(first.value["from_pseudo"], "hote");
    EXPECT_EQ(first.value["to_user_id"], other);
    EXPECT_EQ(first.value["status"], "pending");
    // Twenty characters is the length of a UTC time such as 2024-01-31T12:00:00Z: ten for the
    // date, one for the T, eight for the time and one for the Z.
    EXPECT_EQ(first.value["created_at"].get<std::string>().size(), 20u);
    const auto first_id = first.value["id"].get<std::int64_t>();

    // This offer goes to a different member, so the replacement applies per party and not per
    // addressee. The older row is kept as cancelled with its response time filled in, leaving one
    // pending.
    const auto second_id = offer_id(heir);
    EXPECT_EQ(status_of(first_id), "cancelled");
    EXPECT_FALSE(text("SELECT responded_at FROM party_transfer_offers WHERE id = ?", first_id).empty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM party_transfer_offers WHERE status = 'pending'"), 1);
    // The same closed offer gives two texts: its addressee learns it was already handled, while
    // its sender gets the wording shared with an offer that is not found.
    EXPECT_EQ(respond(other, first_id, true).error(), "Cette offre a déjà été traitée.");
    EXPECT_EQ(cancel(host, first_id).error(), "Offre introuvable ou déjà traitée.");
    EXPECT_EQ(status_of(second_id), "pending");
}

TEST_F(PartyTransfers, AcceptingMovesTheHostAndNothingElse) {
    exec("UPDATE group_parties SET admin_user_ids = '7, 12' WHERE id = ?", party_id);
    const auto id = offer_id(heir);
    // Neither of these refusals may close the offer, because the same id is accepted just after
    // them.
    EXPECT_EQ(respond(host, id, true).error(), "Cette offre ne t'est pas adressée.");
    EXPECT_EQ(respond(heir, id + 100, true).error(), "Offre introuvable.");
    const auto r = respond(heir, id, true);
    ASSERT_TRUE(r.ok) << r.error();
    EXPECT_EQ(r.value, nullptr);
    EXPECT_EQ(host_of(party_id), std::to_string(heir));
    EXPECT_EQ(status_of(id), "accepted");
    EXPECT_FALSE(text("SELECT responded_at FROM party_transfer_offers WHERE id = ?", id).empty());
    // The former host loses the role but stays a member, with exactly one membership row.
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_party_members WHERE party_id = ? AND user_id = ?", party_id, host), 1);
    EXPECT_EQ(text("SELECT admin_user_ids FROM group_parties WHERE id = ?", party_id), "7, 12");
    // By now the host has changed too, yet the answer speaks of a handled offer and not of an
    // obsolete one, so the status is checked before the host. The next line shows the addressee
    // check coming earlier still.
    EXPECT_EQ(respond(heir, id, true).error(), "Cette offre a déjà été traitée.");
    EXPECT_EQ(respond(host, id, true).error(), "Cette offre ne t'est pas adressée.");
}

TEST_F(PartyTransfers, AStaleOfferOrAnAddresseeWhoLeftChangesNothing) {
    // The host changed meanwhile (another offer accepted on another path).
    const auto id = offer_id(heir);
    exec("UPDATE group_parties SET host_user_id = ? WHERE id = ?", other, party_id);
    // The refusal leaves the offer pending instead of closing it, which is what allows the decline
    // below.
    EXPECT_EQ(respond(heir, id, true).error(), "L'host a changé entre temps — offre obsolète.");
    EXPECT_EQ(status_of(id), "pending");
    EXPECT_EQ(host_of(party_id), std::to_string(other));
    // Still listed and still declinable.
    EXPECT_EQ(ok("group_party_transfer_inbox", {{"token", token(heir)}}).size(), 1u);
    EXPECT_TRUE(respond(heir, id, false).ok);
    EXPECT_EQ(status_of(id), "declined");

    // The host is put back first because offer_id always offers as host, and an offer from anyone
    // else would be refused.
    exec("UPDATE group_parties SET host_user_id = ? WHERE id = ?", host, party_id);
    const auto left = offer_id(heir);
    exec("DELETE FROM group_party_members WHERE user_id = ?", heir);
    EXPECT_EQ(respond(heir, left, true).error(), "Le joueur cible n'est pas dans la partie.");
    EXPECT_EQ(host_of(party_id), std::to_string(host));
    EXPECT_EQ(status_of(left), "pending");
}

TEST_F(PartyTransfers, DecliningAndWithdrawing) {
    const auto id = offer_id(heir);
    // The addressee can't withdraw an offer, only answer it. The attempt leaves it open, since the
    // decline that follows succeeds.
    EXPECT_EQ(cancel(heir, id).error(), "Seul l'émetteur de l'offre peut l'annuler.");
    EXPECT_TRUE(respond(heir, id, false).ok);
    EXPECT_EQ(status_of(id), "declined");
    EXPECT_EQ(host_of(party_id), std::to_string(host));
    EXPECT_EQ(cancel(host, id).error(), "Offre introuvable ou déjà traitée.");
    const auto again = offer_id(heir);
    EXPECT_TRUE(cancel(host, again).ok);
    EXPECT_EQ(status_of(again), "cancelled");
    EXPECT_EQ(respond(heir, again, true).error(), "Cette offre a déjà été traitée.");
}

TEST_F(PartyTransfers, TheInboxListsPendingOffersOfLivePartiesNewestFirst) {
    const auto second_party = party(host, {.title = "Deuxième"});
    join(second_party, heir);
    const auto ended_party = party(host, {.title = "Finie"});
    join(ended_party, heir);
    offer_id(heir);
    // No WHERE is needed because only the first offer exists yet. Moving it back an hour before
    // the others are made settles the order; otherwise all of them could share the same second.
    exec("UPDATE party_transfer_offers SET created_at = NOW() - INTERVAL 1 HOUR");
    offer(host, second_party, heir);
    offer(host, ended_party, heir);
    // The party ends after its offer is made, since an offer on an ended party is refused. Its row
    // stays pending, so heir has three pending offers and the inbox shows two.
    exec("UPDATE group_parties SET status = 'ended' WHERE id = ?", ended_party);
    const auto inbox = ok("group_party_transfer_inbox", {{"token", token(heir)}});
    ASSERT_EQ(inbox.size(), 2u) << inbox.dump();
    EXPECT_EQ(inbox[0]["party_title"], "Deuxième");
    EXPECT_EQ(inbox[1]["party_title"], "Ma partie");
    EXPECT_EQ(inbox[1]["from_pseudo"], "hote");
    EXPECT_EQ(ok("group_party_transfer_inbox", {{"token", token(other)}}), json::array());
    EXPECT_EQ(err("group_party_transfer_inbox", {{"token", "  nope  "}}), "Session expirée, reconnecte-toi");
    // Spaces around a valid token are ignored, so this call succeeds.
    EXPECT_TRUE(call("group_party_transfer_inbox", {{"token", " " + token(heir) + " "}}).ok);
}

TEST_F(PartyTransfers, TwoAcceptancesOfOffersFromOneHostChangeItOnce) {
    // An offer accepted after its replacement was accepted finds the host
    // changed; only one of two racing answers moves the party.
    const auto id = offer_id(heir);
    // The explicit launch policy starts a thread for each answer. With the default policy the
    // calls could be deferred until get() and run one after the other.
    auto a = std::async(std::launch::async, [&] { return respond(heir, id, true); });
    auto b = std::async(std::launch::async, [&] { return respond(heir, id, true); });
    const auto ra = a.get();
    const auto rb = b.get();
    // Unequal flags mean exactly one success, whichever thread wins. The next line then picks the
    // loser: rb when ra succeeded, ra otherwise.
    EXPECT_NE(ra.ok, rb.ok);
    EXPECT_EQ((ra.ok ? rb : ra).error(), "Cette offre a déjà été traitée.");
    EXPECT_EQ(host_of(party_id), std::to_string(heir));
}

}  // namespace
}  // namespace qzn::test
