/*
 * Tests what may be changed on an existing party, by whom, and what follows from it. The field
 * cases send one update after another to two parties and read the column back from the database.
 * Further tests cover the callers who may update, the search index that must follow title,
 * visibility and deletion, and the lobby name and password with the members who may see them. Most
 * calls go through the commands; raw SQL sets up states the commands would refuse.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>

#include "parties/party_cleanup.hpp"
#include "party_state_support.hpp"
#include "search/reader.hpp"

namespace qzn {
namespace {

// Zero and negative values count as no limit and are stored as NULL, so this refusal concerns 1
// and anything above 256.
constexpr const char* kCapacityRange = "Capacité hors limites (2-256, ou 0 = illimité).";
constexpr const char* kTitleRange = "Titre obligatoire (1-120 caractères).";

// Repeats whole pieces, not bytes: 120 times "é" is 120 characters but 240 bytes in UTF-8, which
// is what the length checks need.
std::string repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

class PartySettingsTest : public test::PartyStateTest {
protected:
    // The token and party id are added to a copy of the fields, so a case's own data stays as
    // written and only the fields it names are sent.
    json update(std::int32_t caller, std::int64_t party_id, json fields) {
        fields["token"] = token(caller);
        fields["partyId"] = party_id;
        return fields;
    }
    // A column name cannot be a bound parameter, so it is formatted into the query and must be a
    // literal chosen by the test. NULL comes back as "<null>", which keeps it apart from an empty
    // string.
    std::string column(const std::string& name, std::int64_t party_id) {
        return text(fmt::format("SELECT COALESCE({}, '<null>') FROM group_parties WHERE id = ?", name), party_id);
    }
};

// Each field alone: what is stored, or the refusal (and nothing stored).
TEST_F(PartySettingsTest, UpdateChecksAndStoresEachField) {
    const auto host = user("host");
    plain_group("G", "Guilde");
    // Two parties are needed because only one that targets a game may become public.
    const auto with_game = seed_party(test::PartySeed("G", host).with_capacity(8).with_game_slug("cs2"));
    const auto without_game = seed_party(test::PartySeed("G", host));

    // `stored` is what the column must hold after the call in either outcome; for a refusal it is
    // the value an earlier case left there.
    struct Case {
        const char* name;
        std::int64_t party_id;
        json fields;
        const char* error;  // nullptr: stored
        const char* column;
        std::string stored;
    };
    const std::string accented = repeat("é", 120);
    // Order matters: the 120 letters stored by the second case are what the later refused titles
    // must leave in place, and 256 plays that part for the capacity. Titles over the limit are
    // refused, while descriptions are cut at 500. Tabs and control characters vanish from a
    // description but line feeds stay. That literal is split after \x01 because the hexadecimal
    // escape would otherwise take in the following "d".
    const Case cases[] = {
        {"title trimmed", with_game, {{"title", "  Nouvelle  "}}, nullptr, "title", "Nouvelle"},
        {"title of 120 accented letters", with_game, {{"title", accented}}, nullptr, "title", accented},
        {"title of 121 characters", with_game, {{"title", accented + "e"}}, kTitleRange, "title", accented},
        {"title of spaces", with_game, {{"title", "   "}}, kTitleRange, "title", accented},
        {"description of spaces", with_game, {{"description", "   "}}, nullptr, "description", "<null>"},
        {"description without controls but line feeds",
         with_game,
         {{"description",
           "a\tb\nc\x01"
           "d\u0085e"}},
         nullptr,
         "description",
         "ab\ncde"},
        {"description of 600 characters",
         with_game,
         {{"description", repeat("x", 600)}},
         nullptr,
         "description",
         repeat("x", 500)},
        {"capacity 0 is no limit", with_game, {{"capacity", 0}}, nullptr, "capacity", "<null>"},
        {"capacity 2", with_game, {{"capacity", 2}}, nullptr, "capacity", "2"},
        {"capacity -3 is no limit", with_game, {{"capacity", -3}}, nullptr, "capacity", "<null>"},
        {"capacity 256", with_game, {{"capacity", 256}}, nullptr, "capacity", "256"},
        {"capacity 1", with_game, {{"capacity", 1}}, kCapacityRange, "capacity", "256"},
        {"capacity 257", with_game, {{"capacity", 257}}, kCapacityRange, "capacity", "256"},
        {"public with a game", with_game, {{"visibility", " public "}}, nullptr, "visibility", "public"},
        {"capitalised Public",
         with_game,
         {{"visibility", "Public"}},
         "Visibilité invalide « Public ».",
         "visibility",
         "public"},
        {"group again", with_game, {{"visibility", "group"}}, nullptr, "visibility", "group"},
        {"public without a game",
         without_game,
         {{"visibility", "public"}},
         "Une partie publique doit cibler un jeu.",
         "visibility",
         "group"},
        {"a bad capacity keeps a good title out",
         with_game,
         {{"title", "Jamais"}, {"capacity", 1}},
         kCapacityRange,
         "title",
         accented},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The caller is the host throughout, so a refusal can only come from the field and not
        // from missing rights.
        const auto result = call("group_party_update", update(host, c.party_id, c.fields));
        if (c.error) {
            EXPECT_FALSE(result.ok);
            EXPECT_EQ(result.error(), c.error);
        } else {
            ASSERT_TRUE(result.ok) << result.error();
            EXPECT_EQ(result.value["id"], c.party_id);
        }
        // Runs for refusals too, which is how the last case shows that a bad capacity keeps the
        // good title from being written.
        EXPECT_EQ(column(c.column, c.party_id), c.stored);
    }
}

TEST_F(PartySettingsTest, UpdateIsForTheHostAndAdminsAndAnswersTheParty) {
    const auto host = user("host");
    const auto listed = user("listed");
    const auto group_admin = user("gadmin");
    const auto fan = user("fan");
    plain_group("G", "Guilde");
    member("G", group_admin, "admin");
    member("G", fan);
    // `listed` is neither in the group nor joined to the party, so his right comes from the
    // party's admin list alone. The ended status shows that a finished party can still be edited.
    const auto id =
        seed_party(test::PartySeed("G", host).with_status("ended").with_admin_user_ids(std::to_string(listed)));
    join_row(id, fan);

    const char* refused = "Réservé au host ou aux admins de la partie.";
    EXPECT_EQ(err("group_party_update", update(fan, id, {{"title", "Non"}})), refused);
    // A party that does not exist gets the same refusal as a missing right, even for someone who
    // hosts another party.
    EXPECT_EQ(err("group_party_update", update(host, 987654, {{"title", "Non"}})), refused);

    // Nothing given: nothing written, the party as it stands.
    const auto same = ok("group_party_update", update(host, id, json::object()));
    // This title was never set in the test; it is the one the seed gives.
    EXPECT_EQ(same["title"], "Soirée");
    EXPECT_EQ(same["status"], "ended");

    // A capacity below the member count is kept; nobody is removed.
    const auto by_admin = ok("group_party_update", update(listed, id, {{"capacity", 2}, {"title", "Par l'admin"}}));
    EXPECT_EQ(by_admin["title"], "Par l'admin");
    EXPECT_EQ(by_admin["capacity"], 2);
    const auto by_group_admin = ok("group_party_update", update(group_admin, id, {{"description", "Salut"}}));
    EXPECT_EQ(by_group_admin["description"], "Salut");
    // The description was sent alone, so the capacity of 2 from the previous call must still be
    // there.
    EXPECT_EQ(by_group_admin["capacity"], 2);
    // Guards the size of the answered record; adding or removing a field means changing this
    // number.
    EXPECT_EQ(by_group_admin.size(), 35u);
}

// The search index follows the title and the visibility the update writes,
// and forgets a deleted party, each in the writer's transaction.
TEST_F(PartySettingsTest, TheSearchIndexFollowsTitleVisibilityAndDeletion) {
    const auto host = user("host");
    plain_group("G", "Guilde");
    const auto id = seed_party(test::PartySeed("G", host));
    // Written straight to the table because the party has no game and the command would refuse to
    // make it public. This bypasses the index, which first learns of the party from the title
    // update below.
    exec("UPDATE group_parties SET visibility = 'public' WHERE id = ?", id);
    auto ctx = test::routine_ctx(*backend_);
    // Looks the text up in the index alone, through a connection from the pool, and reports
    // whether this party is among the entries returned. Reading one batch is enough with a single
    // party in play.
    const auto indexed = [&](const std::string& text) {
        auto conn = ctx.db().acquire();
        SearchWalk walk(*conn, SearchDomain::PartyTitle,
                        pattern_grams(ctx, "%" + text + "%", SearchDomain::PartyTitle));
        for (const auto& entry : walk.next(16))
            if (search_party_id(entry.ref) == id) return true;
        return false;
    };
    ok("group_party_update", update(host, id, {{"title", "Tournoi Minecraft"}}));
    EXPECT_TRUE(indexed("minecraft"));
    // The title holds "Tournoi" and the search asks in capitals, so the index must ignore case.
    EXPECT_TRUE(indexed("TOURNOI"));
    ok("group_party_update", update(host, id, {{"title", "Soirée Valorant"}}));
    // The new title has to replace the old entries, not merely add to them.
    EXPECT_FALSE(indexed("minecraft"));
    EXPECT_TRUE(indexed("valorant"));
    // A party of the group only is not searched: its title leaves.
    ok("group_party_update", update(host, id, {{"visibility", "group"}}));
    EXPECT_FALSE(indexed("valorant"));
    exec("UPDATE group_parties SET visibility = 'public' WHERE id = ?", id);
    // The title is the same as before, yet the update must index it again, because turning the
    // party back to public by SQL left the index empty of it.
    ok("group_party_update", update(host, id, {{"title", "Soirée Valorant"}}));
    EXPECT_TRUE(indexed("valorant"));
    {
        // The transaction is committed and closed before the search below, which reads through a
        // connection of its own.
        auto tx = ctx.db().begin();
        delete_parties_with_dependents(ctx, *tx, {id});
        tx.commit();
    }
    EXPECT_FALSE(indexed("valorant"));
}

// Four viewpoints are compared: the host, an admin known only from the party's list, a joined
// member, and a group member who has not joined.
TEST_F(PartySettingsTest, LobbyNameAndPasswordGoToThePartyOnly) {
    const auto host = user("host");
    const auto listed = user("listed");
    const auto fan = user("fan");
    const auto neighbour = user("neighbour");
    plain_group("G", "Guilde");
    member("G", fan);
    member("G", neighbour);
    const auto id = seed_party(test::PartySeed("G", host).with_admin_user_ids(std::to_string(listed)));
    join_row(id, fan);
    // Same as update() but tied to this party, which is why the call for a missing party below is
    // spelled out by hand.
    const auto lobby = [&](std::int32_t caller, json fields) {
        fields["token"] = token(caller);
        fields["partyId"] = id;
        return fields;
    };

    const char* refused = "Réservé à l'hôte de la partie.";
    EXPECT_EQ(err("matchmaking_lobby_set_join_id", lobby(fan, {{"joinCode", "x"}})), refused);
    EXPECT_EQ(err("matchmaking_lobby_set_join_id", {{"token", token(host)}, {"partyId", 987654}, {"joinCode", "x"}}),
              refused);
    // Both values are too long, and the name is the one reported, so it is checked first.
    EXPECT_EQ(err("matchmaking_lobby_set_join_id",
                  lobby(host, {{"joinCode", repeat("n", 121)}, {"joinPassword", repeat("p", 121)}})),
              "Nom de lobby trop long (max 120).");
    EXPECT_EQ(err("matchmaking_lobby_set_join_id", lobby(host, {{"joinPassword", repeat("p", 121)}})),
              "Mot de passe trop long (max 120).");

    // With its two blanks the name has 122 characters and still passes, so trimming comes before
    // the limit of 120.
    const auto set = ok("matchmaking_lobby_set_join_id",
                        lobby(listed, {{"joinCode", " " + repeat("n", 120) + " "}, {"joinPassword", " secret "}}));
    EXPECT_EQ(set["join_code"], repeat("n", 120));
    // A listed admin without a membership row does not read the password.
    EXPECT_TRUE(set["join_password"].is_null());
    // Read from the table, since the answer above hides the password from the very caller who set
    // it.
    EXPECT_EQ(column("join_password", id), "secret");
    EXPECT_EQ(ok("group_party_get", on_party(fan, id))["join_password"], "secret");
    EXPECT_EQ(ok("group_party_get", on_party(host, id))["join_password"], "secret");
    // The neighbour sees the lobby name but not the password, which takes a place in the party.
    const auto seen = ok("group_party_get", on_party(neighbour, id));
    EXPECT_EQ(seen["join_code"], repeat("n", 120));
    EXPECT_TRUE(seen["join_password"].is_null());

    // A call with only the name clears the password; with neither, both.
    ok("matchmaking_lobby_set_join_id", lobby(host, {{"joinCode", "Lobby"}}));
    EXPECT_EQ(column("join_code", id), "Lobby");
    EXPECT_EQ(column("join_password", id), "<null>");
    // A name made of blanks counts as none and is stored as NULL.
    ok("matchmaking_lobby_set_join_id", lobby(host, {{"joinCode", "   "}}));
    EXPECT_EQ(column("join_code", id), "<null>");
}

}  // namespace
}  // namespace qzn
