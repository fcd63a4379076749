/*
 * Drives the party channel and category commands and checks three things: the reply, the exact
 * French refusal, and the rows left in the database. Each test starts from one group party with a
 * host, a manager whose role carries bit 4, a plain member and an outsider. States that the
 * commands would refuse or repair are written straight to the tables, then a command runs and the
 * rows are read back. A new party has no channel row until the first listing creates "général", so
 * tests whose positions or counts include it call the listing first.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <future>
#include <optional>
#include <string>
#include <vector>

#include "parties/party_channel_perms.hpp"
#include "party_support.hpp"

namespace qzn {
namespace {

// Category commands answer with this same text, and creating a category in an unknown party does
// too, so a change of wording touches several tests.
constexpr const char* kChannelsRefused = "Permission refusée pour cette action.";
// Names clash when they are equal without regard to case and the kind is the same: "SALON" voice
// meets "salon" voice, while "salon" stream is accepted beside it.
constexpr const char* kTaken = "Ce nom est déjà pris dans cette partie.";

// Holds the cast and the shortcuts shared by the tests below. The insert helpers go straight to
// the tables, while listing() and create() go through the commands, so choosing between them
// decides whether the rules under test apply.
class PartyChannelsTest : public test::PartyTest {
protected:
    // The base set-up comes first because the rest needs its backend and helpers. The permissions
    // table must be ensured before the DELETE, which would fail on a missing table; emptying it
    // keeps rows of an earlier test from hiding channels here.
    void SetUp() override {
        PartyTest::SetUp();
        auto ctx = test::routine_ctx(*backend_);
        ensure_party_channel_perms_table(ctx);
        sql("DELETE FROM party_channel_role_perms");
        host = user("host");
        manager = user("manager");
        fan = user("fan");
        stranger = user("stranger");
        group("G", host);
        id = party("G", host);
        join(id, manager);
        join(id, fan);
        // Bit 4 is what lets the manager create, rename, file and reorder channels in this party.
        // It does not cover the dedicated channel, which also asks for bit 64.
        give_role(id, manager, party_role(id, "gestion", 4));
    }

    // Skips the command's checks on names, kinds and the number of channels, so a test can plant
    // duplicates or a dedicated channel at a chosen position. The id is cast to the signed type
    // that the tests hand on in JSON and SQL arguments.
    std::int64_t channel(std::int64_t party_id, const std::string& name, const std::string& kind = "text",
                         int position = 0, bool is_default = false) {
        return static_cast<std::int64_t>(
            conn->exec("INSERT INTO party_channels (party_id, name, position, is_default, kind) VALUES (?, ?, ?, ?, ?)",
                       party_id, name, position, is_default, kind)
                .last_insert_id);
    }
    std::int64_t category(std::int64_t party_id, const std::string& name, int position = 0) {
        return static_cast<std::int64_t>(
            conn->exec("INSERT INTO party_channel_categories (party_id, name, position) VALUES (?, ?, ?)", party_id,
                       name, position)
                .last_insert_id);
    }
    // Not a plain read: the command behind it also creates "général", removes duplicates and
    // restores lost channels, so calling it can change the rows a test counts afterwards.
    json listing(std::int32_t caller, std::int64_t party_id) {
        return ok("party_channels_list", args(caller, {{"partyId", party_id}}));
    }
    // Keeps the order of the reply, so comparing the result checks the order of the channels as
    // well as their names.
    std::vector<std::string> names(const json& channels) {
        std::vector<std::string> out;
        for (const auto& c : channels) out.push_back(c["name"].get<std::string>());
        return out;
    }
    // Always targets the fixture's party and returns the raw result, so success and refusal can
    // both be examined. The values are taken by copy, which lets the case table pass its entries
    // without having them changed.
    test::CallResult create(std::int32_t caller, json extra) {
        extra["partyId"] = id;
        return call("party_channel_create", args(caller, std::move(extra)));
    }

    std::int32_t host = 0, manager = 0, fan = 0, stranger = 0;
    std::int64_t id = 0;
};

TEST_F(PartyChannelsTest, ListingAnswersWhatTheCallerMaySeeAndRepairsOnlyWhenDue) {
    // Nothing has inserted a channel yet, so the single row in this reply was made by the listing
    // itself, here called by a member without any role.
    const auto first = listing(fan, id);
    ASSERT_EQ(first.size(), 1u);
    // Comparing vectors pins the order of the keys too, so a field added, removed or moved in the
    // reply fails here.
    EXPECT_EQ(test::keys_of(first[0]),
              (std::vector<std::string>{"id", "party_id", "name", "position", "is_default", "created_at", "kind",
                                        "category_id", "emoji", "color"}));
    EXPECT_EQ(first[0]["name"], "général");
    EXPECT_EQ(first[0]["kind"], "hybrid");
    EXPECT_EQ(first[0]["is_default"], true);
    EXPECT_TRUE(first[0]["category_id"].is_null());
    // Twenty characters ending in Z fit a UTC time in whole seconds: YYYY-MM-DD is 10, T is 1,
    // HH:MM:SS is 8 and Z is 1. A fraction of a second would make it longer.
    EXPECT_EQ(first[0]["created_at"].get<std::string>().size(), 20u);
    EXPECT_EQ(first[0]["created_at"].get<std::string>().back(), 'Z');
    // An outsider of an existing party and a member asking for an unknown id get different
    // refusals.
    EXPECT_EQ(err("party_channels_list", args(stranger, {{"partyId", id}})), "Tu n'as pas accès à cette partie.");
    EXPECT_EQ(err("party_channels_list", args(fan, {{"partyId", 987654}})), "Partie introuvable.");

    // Duplicates (as left by older clients) keep their oldest row only.
    const auto kept = channel(id, "chat", "text", 1);
    // Same name but another kind, so this row is no duplicate and has to survive.
    const auto voice = channel(id, "chat", "voice", 2);
    // Differs from the first "chat" by case alone and has the same kind and a higher id, which
    // makes it the row to remove.
    const auto younger = channel(id, "Chat", "text", 3);
    EXPECT_EQ(names(listing(fan, id)), (std::vector<std::string>{"général", "chat", "chat"}));
    // Counting in the table shows that the duplicate was deleted for good and not just left out of
    // the reply.
    EXPECT_EQ(count("SELECT COUNT(*) FROM party_channels WHERE id IN (?, ?)", kept, voice), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM party_channels WHERE id = ?", younger), 0);

    // A listing with nothing to repair leaves the rows as they are.
    sql("UPDATE party_channels SET position = 5 WHERE name = 'chat' AND kind = 'voice'");
    // The snapshot lists id:position pairs in id order. Positions now run 0, 1, 5, and the gap
    // must stay: a listing that renumbered the channels would change the 5.
    const auto before = text("SELECT GROUP_CONCAT(id, ':', position ORDER BY id) FROM party_channels");
    listing(fan, id);
    EXPECT_EQ(text("SELECT GROUP_CONCAT(id, ':', position ORDER BY id) FROM party_channels"), before);

    // "général" moved away goes back to position 0 as the default.
    sql("UPDATE party_channels SET position = 4, is_default = 0 WHERE name = 'général'");
    // At position 4 it would sort behind "chat" at 1, so finding it first shows that the repair
    // ran before the reply was built.
    EXPECT_EQ(listing(fan, id)[0]["name"], "général");
    EXPECT_EQ(count("SELECT position FROM party_channels WHERE name = 'général' AND party_id = ?", id), 0);
}

TEST_F(PartyChannelsTest, AChannelReservedToARoleIsListedForItsHoldersAndManagers) {
    // Creates "général" at position 0 before the reserved channel takes position 1.
    listing(host, id);
    const auto reserved = channel(id, "réservé", "text", 1);
    const auto vip = party_role(id, "vip", 1);
    const auto holder = user("holder");
    join(id, holder);
    give_role(id, holder, vip);
    // One can_view row is enough to reserve the channel to that role. "général" has no such row
    // and stays visible to every caller below.
    exec("INSERT INTO party_channel_role_perms (channel_id, role_id, can_view) VALUES (?, ?, 1)", reserved, vip);
    EXPECT_EQ(names(listing(fan, id)), (std::vector<std::string>{"général"}));
    EXPECT_EQ(names(listing(holder, id)), (std::vector<std::string>{"général", "réservé"}));
    // Neither the manager nor the host holds the vip role: the manager sees the channel through
    // bit 4, the host without any role.
    EXPECT_EQ(names(listing(manager, id)), (std::vector<std::string>{"général", "réservé"}));
    EXPECT_EQ(names(listing(host, id)), (std::vector<std::string>{"général", "réservé"}));
}

TEST_F(PartyChannelsTest, TheServerChannelShowsOnlyToThoseWhoManageTheServer) {
    // A second party, of type dedicated, with no channel inserted by the test. Its first listing
    // has to create both "général" and the server channel.
    const auto dedicated = party("G", host, "group", "dedicated");
    join(dedicated, fan);
    join(dedicated, manager);
    // Roles belong to one party, so the manager's bit 4 from the fixture does not count here. Bit
    // 64 alone makes the server channel visible.
    give_role(dedicated, manager, party_role(dedicated, "serveur", 64));
    EXPECT_EQ(names(listing(host, dedicated)), (std::vector<std::string>{"général", "serveur"}));
    EXPECT_EQ(names(listing(manager, dedicated)), (std::vector<std::string>{"général", "serveur"}));
    EXPECT_EQ(names(listing(fan, dedicated)), (std::vector<std::string>{"général"}));
    // A lost server channel comes back at the next listing.
    sql("DELETE FROM party_channels WHERE kind = 'dedicated'");
    EXPECT_EQ(names(listing(host, dedicated)), (std::vector<std::string>{"général", "serveur"}));
}

TEST_F(PartyChannelsTest, CreationValidatesEachValueInOrder) {
    listing(host, id);  // "général"
    // Each "é" takes two bytes in UTF-8, so this name has 48 characters but 96 bytes. It is
    // accepted below, which shows that the limit of 48 counts characters.
    std::string e48;
    for (int i = 0; i < 48; ++i) e48 += "é";
    struct Case {
        const char* name;
        std::int32_t caller;
        json extra;
        const char* error;  // nullptr: created
    };
    // The cases run in order on the same party and build on each other: "SALON" is refused only
    // because " salon " with kind " voice " was trimmed and stored two cases earlier. Inputs with
    // several faults fix the order of the checks, for instance an empty name is reported before a
    // bad emoji or colour.
    const Case cases[] = {
        {"member without MANAGE_CHANNELS", fan, {{"name", "x"}}, kChannelsRefused},
        {"blank name", manager, {{"name", "   "}}, "Nom de canal vide."},
        {"49 characters", manager, {{"name", std::string(49, 'a')}}, "Nom trop long (max 48 caractères)."},
        {"name wins over emoji and colour",
         manager,
         {{"name", ""}, {"emoji", "a\nb"}, {"color", "nope"}},
         "Nom de canal vide."},
        {"line break inside the emoji", manager, {{"name", "a"}, {"emoji", "a\nb"}}, "Emoji invalide (saut de ligne)."},
        {"256-character emoji",
         manager,
         {{"name", "a"}, {"emoji", std::string(256, 'e')}},
         "Emoji trop long (max 255 caractères)."},
        {"five-digit colour", manager, {{"name", "a"}, {"color", "#A1B2C"}}, "Couleur invalide (attendu #rrggbb)."},
        {"colour without #", manager, {{"name", "a"}, {"color", "ffaa00"}}, "Couleur invalide (attendu #rrggbb)."},
        {"capital kind",
         manager,
         {{"name", "a"}, {"kind", "Voice"}},
         "Type de channel invalide (text|voice|system|hybrid|dedicated)."},
        {"empty kind",
         manager,
         {{"name", "a"}, {"kind", ""}},
         "Type de channel invalide (text|voice|system|hybrid|dedicated)."},
        {"dedicated without MANAGE_SERVER", manager, {{"name", "srv"}, {"kind", "dedicated"}}, kChannelsRefused},
        {"48 accented characters", manager, {{"name", e48}}, nullptr},
        {"kind with blanks", manager, {{"name", " salon "}, {"kind", " voice "}, {"color", "#FFAA00"}}, nullptr},
        {"same name, other kind", manager, {{"name", "salon"}, {"kind", "stream"}, {"emoji", "\n🎮\n"}}, nullptr},
        {"same name and kind", manager, {{"name", "SALON"}, {"kind", "voice"}}, kTaken},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each case, since every accepted case adds a row. It serves both branches:
        // a refusal must leave it unchanged, a creation must use it as the position.
        const auto before = count("SELECT COUNT(*) FROM party_channels WHERE party_id = ?", id);
        const auto result = create(c.caller, c.extra);
        if (c.error) {
            EXPECT_FALSE(result.ok);
            EXPECT_EQ(result.error(), c.error);
            EXPECT_EQ(count("SELECT COUNT(*) FROM party_channels WHERE party_id = ?", id), before);
        } else {
            ASSERT_TRUE(result.ok) << result.error();
            // With "général" alone the count is 1, so the first channel created gets position 1,
            // and the next two get 2 and 3.
            EXPECT_EQ(result.value["position"], before);
        }
    }
    const auto all = listing(host, id);
    // "général" plus the three accepted cases; the refused ones left nothing.
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[2]["name"], "salon");
    EXPECT_EQ(all[2]["kind"], "voice");
    // Colours are accepted in either case and stored in lower case.
    EXPECT_EQ(all[2]["color"], "#ffaa00");
    EXPECT_EQ(all[3]["kind"], "stream");
    // Line breaks around the emoji are trimmed away, whereas one in the middle is refused, as the
    // "a\nb" cases show.
    EXPECT_EQ(all[3]["emoji"], "🎮");
    EXPECT_TRUE(all[3]["color"].is_null());
}

TEST_F(PartyChannelsTest, APartyHoldsEightChannelsEvenWhenTwoCreateAtOnce) {
    listing(host, id);  // "général"
    // Six channels plus "général" make seven, which leaves exactly one free place for the race.
    for (int i = 1; i < 7; ++i) ASSERT_TRUE(create(host, {{"name", fmt::format("c{}", i)}}).ok);
    // Two managers race for the eighth place: one wins, the other meets the limit.
    auto a = std::async(std::launch::async, [&] { return create(host, {{"name", "x"}}); });
    // The two names differ, so the loser cannot be refused for a name already taken, only for the
    // limit. A count and an insert that were not held together would let both requests see seven
    // channels and end with nine.
    auto b = std::async(std::launch::async, [&] { return create(manager, {{"name", "y"}}); });
    // Both results are collected before any check, so the count below is read when neither request
    // is still running.
    const auto ra = a.get();
    const auto rb = b.get();
    // Different outcomes mean exactly one success; two successes or two refusals both fail here.
    EXPECT_NE(ra.ok, rb.ok);
    EXPECT_EQ((ra.ok ? rb : ra).error(), "Limite atteinte (8 canaux max par partie).");
    EXPECT_EQ(count("SELECT COUNT(*) FROM party_channels WHERE party_id = ?", id), 8);
    EXPECT_EQ(create(host, {{"name", "z"}}).error(), "Limite atteinte (8 canaux max par partie).");
}

TEST_F(PartyChannelsTest, RenamingChecksTheServerRightAndKeepsNamesUnique) {
    listing(host, id);
    // The count helper serves here to read a single integer, the id of the default channel.
    const auto general = count("SELECT id FROM party_channels WHERE party_id = ? AND name = 'général'", id);
    const auto chat = channel(id, "chat", "text", 1);
    // Gives the channel an emoji and a colour so that the next rename, which sends neither, has
    // something to clear.
    exec("UPDATE party_channels SET emoji = '🎮', color = '#ffffff' WHERE id = ?", chat);
    channel(id, "autre", "text", 2);
    const auto server = channel(id, "serveur", "dedicated", 3);
    // Holds bit 64 without bit 4, the reverse of the manager, so the two halves of the right on
    // the server channel can be tested apart.
    const auto server_only = user("server_only");
    join(id, server_only);
    give_role(id, server_only, party_role(id, "serveur", 64));
    const auto rename = [&](std::int32_t caller, std::int64_t channel_id, json extra) {
        extra["channelId"] = channel_id;
        return call("party_channel_rename", args(caller, std::move(extra)));
    };
    // The default channel may be renamed, although it cannot be deleted.
    EXPECT_TRUE(rename(manager, general, {{"name", "accueil"}}).ok);
    EXPECT_TRUE(rename(manager, chat, {{"name", " discussion "}}).ok);
    // A rename replaces all three values: the name is trimmed, and the emoji and colour missing
    // from the request become NULL, shown as "-".
    EXPECT_EQ(text("SELECT CONCAT(name, '|', COALESCE(emoji, '-'), '|', COALESCE(color, '-')) FROM party_channels "
                   "WHERE id = ?",
                   chat),
              "discussion|-|-");
    // Keeping its own name while changing the colour must pass, so the check for a taken name may
    // not count the channel itself.
    EXPECT_TRUE(rename(manager, chat, {{"name", "discussion"}, {"color", "#ABCDEF"}}).ok);
    EXPECT_EQ(rename(manager, chat, {{"name", "AUTRE"}}).error(), kTaken);
    // Bit 4 alone is not enough for the server channel, and just below bit 64 alone is not either.
    // The two refusals differ, which tells the caller which right is absent.
    EXPECT_EQ(rename(manager, server, {{"name", "srv"}}).error(),
              "Permission MANAGE_SERVER requise pour modifier le channel serveur.");
    EXPECT_EQ(rename(server_only, server, {{"name", "srv"}}).error(), kChannelsRefused);
    EXPECT_EQ(rename(manager, 987654, {{"name", "x"}}).error(), "Canal introuvable.");
    EXPECT_TRUE(rename(host, server, {{"name", "srv"}}).ok);
    // Also shows that the refused rename to "AUTRE" wrote nothing, since it carried no colour and
    // would have cleared this one.
    EXPECT_EQ(text("SELECT color FROM party_channels WHERE id = ?", chat), "#abcdef");
}

TEST_F(PartyChannelsTest, DeletingIsForPartyAdminsAndTakesMessagesAndCapabilityRows) {
    listing(host, id);
    const auto general = count("SELECT id FROM party_channels WHERE party_id = ? AND name = 'général'", id);
    const auto chat = channel(id, "chat", "text", 1);
    const auto other = channel(id, "autre", "text", 2);
    const auto role_admin = user("role_admin");
    join(id, role_admin);
    // A role with bit 32 does not make its holder a party admin for this command: both of his
    // attempts are refused below.
    const auto admin_role = party_role(id, "adm", 32);
    give_role(id, role_admin, admin_role);
    // Both channels get the same rows, so the second one reveals a deletion that reaches too far.
    for (auto channel_id : {chat, other}) {
        exec("INSERT INTO party_messages (channel_id, party_id, user_id, content) VALUES (?, ?, ?, 'a')", channel_id,
             id, fan);
        exec(
            "INSERT INTO party_channel_role_perms (channel_id, role_id, can_view, can_send, can_voice, can_stream) "
            "VALUES (?, ?, 1, 1, 1, 1)",
            channel_id, admin_role);
    }
    // Marks the message as deleted while its row stays, so the later count of zero proves that
    // such rows are removed along with the channel.
    exec("UPDATE party_messages SET deleted_at = NOW() WHERE channel_id = ?", chat);
    const auto remove = [&](std::int32_t caller, std::int64_t channel_id) {
        return call("party_channel_delete", args(caller, {{"channelId", channel_id}}));
    };
    EXPECT_EQ(remove(role_admin, chat).error(), "Réservé aux admins de la party.");
    // The right is checked before the default channel is protected, so this caller gets the admin
    // refusal and the host gets the other one.
    EXPECT_EQ(remove(role_admin, general).error(), "Réservé aux admins de la party.");
    EXPECT_EQ(remove(host, general).error(), "Le canal par défaut ne peut pas être supprimé.");
    EXPECT_EQ(remove(host, 987654).error(), "Canal introuvable.");
    ASSERT_TRUE(remove(host, chat).ok);
    EXPECT_EQ(count("SELECT COUNT(*) FROM party_channels WHERE id = ?", chat), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM party_messages WHERE channel_id = ?", chat), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM party_channel_role_perms WHERE channel_id = ?", chat), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM party_messages WHERE channel_id = ?", other), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM party_channel_role_perms WHERE channel_id = ?", other), 1);
}

TEST_F(PartyChannelsTest, ReorderingWritesEveryItemOrNone) {
    // No listing runs in this test, so "général" is never created and the layout strings hold just
    // a, b and c.
    const auto a = channel(id, "a", "text", 0);
    const auto b = channel(id, "b", "text", 1);
    const auto c = channel(id, "c", "text", 2);
    const auto mine = category(id, "Jeux");
    // Another party in the same group: sharing the group must not make its categories or channels
    // reachable from this one.
    const auto elsewhere_party = party("G", stranger);
    const auto foreign_category = category(elsewhere_party, "Ailleurs");
    const auto foreign_channel = channel(elsewhere_party, "x", "text", 7);
    const auto reorder = [&](std::int32_t caller, json items) {
        return call("party_channels_reorder", args(caller, {{"partyId", id}, {"items", std::move(items)}}));
    };
    // Writes each channel as name:category:position, with 0 for no category, so the start reads
    // "a:0:0,b:0:1,c:0:2". Ordering by id keeps the text stable unless a stored value changes.
    const auto layout = [&] {
        return text(
            "SELECT GROUP_CONCAT(name, ':', COALESCE(category_id, 0), ':', position ORDER BY id) FROM "
            "party_channels WHERE party_id = ?",
            id);
    };
    const auto start = layout();
    // The right is checked even when there is nothing to move; the manager's empty list is then
    // accepted.
    EXPECT_EQ(reorder(fan, json::array()).error(), kChannelsRefused);
    EXPECT_TRUE(reorder(manager, json::array()).ok);
    // The third item names another party's category: nothing is written.
    EXPECT_EQ(reorder(manager, json::array({{{"channel_id", a}, {"category_id", mine}, {"position", 5}},
                                            {{"channel_id", b}, {"position", 6}},
                                            {{"channel_id", c}, {"category_id", foreign_category}, {"position", 0}}}))
                  .error(),
              "Une catégorie cible n'appartient pas à cette partie.");
    EXPECT_EQ(layout(), start);
    // Arrays of two or four elements are refused before anything is written.
    for (const auto& bad : {json::array({a, nullptr}), json::array({a, nullptr, 1, 2})}) {
        // The valid object comes first for the same reason: b would move to 9 if items were
        // handled one by one.
        const auto result = reorder(manager, json::array({{{"channel_id", b}, {"position", 9}}, bad}));
        EXPECT_FALSE(result.ok);
        EXPECT_NE(result.error().find("items"), std::string::npos) << result.error();
    }
    EXPECT_EQ(layout(), start);
    // An item may be an object or an array of channel, category and position, and one request may
    // mix both forms. The channel of the other party does not fail the request; it is skipped and
    // keeps position 7.
    ASSERT_TRUE(reorder(manager, json::array({{{"channel_id", c}, {"category_id", mine}, {"position", 0}},
                                              json::array({a, mine, 1}),
                                              {{"channel_id", b}, {"category_id", nullptr}, {"position", 0}},
                                              {{"channel_id", foreign_channel}, {"position", 0}}}))
                    .ok);
    EXPECT_EQ(layout(), fmt::format("a:{0}:1,b:0:0,c:{0}:0", mine));
    EXPECT_EQ(count("SELECT position FROM party_channels WHERE id = ?", foreign_channel), 7);

    // Filing one channel keeps its position.
    const auto file = [&](std::int64_t channel_id, json category_id) {
        return call("party_channel_set_category",
                    args(manager, {{"channelId", channel_id}, {"categoryId", std::move(category_id)}}));
    };
    // Filing checks the category's party just as reordering does, but with its own message.
    EXPECT_EQ(file(b, foreign_category).error(), "La catégorie n'appartient pas à cette partie.");
    EXPECT_TRUE(file(b, mine).ok);
    // A null category takes the channel out of its category.
    EXPECT_TRUE(file(a, nullptr).ok);
    EXPECT_EQ(layout(), fmt::format("a:0:1,b:{0}:0,c:{0}:0", mine));
}

TEST_F(PartyChannelsTest, CategoriesKeepTheirPositionsAndReleaseTheirChannels) {
    const auto create_category = [&](std::int32_t caller, std::int64_t party_id, const std::string& name) {
        return call("party_category_create", args(caller, {{"partyId", party_id}, {"name", name}}));
    };
    const auto first = create_category(manager, id, "  Jeux  ");
    ASSERT_TRUE(first.ok) << first.error();
    // Compares the complete reply, borrowing only the id from it, so an extra or missing key
    // fails. The blanks around the name are gone.
    EXPECT_EQ(first.value, json({{"id", first.value["id"]}, {"party_id", id}, {"name", "Jeux"}, {"position", 0}}));
    // Unlike channels, two categories may bear the same name. This one takes position 1.
    const auto middle = create_category(manager, id, "Jeux").value["id"].get<std::int64_t>();
    EXPECT_EQ(create_category(manager, id, "Vocal").value["position"], 2);
    // The empty name is not reported, because the right is checked first.
    EXPECT_EQ(create_category(fan, id, "").error(), kChannelsRefused);
    EXPECT_EQ(create_category(host, 987654, "x").error(), kChannelsRefused);
    EXPECT_EQ(create_category(manager, id, " ").error(), "Nom de canal vide.");
    EXPECT_EQ(create_category(manager, id, std::string(49, 'c')).error(), "Nom trop long (max 48 caractères).");

    const auto chat = channel(id, "chat", "text", 3);
    exec("UPDATE party_channels SET category_id = ? WHERE id = ?", middle, chat);
    // Without extra values the argument is a null JSON value, which is made an object before the
    // id is put in.
    const auto by_id = [&](const char* command, std::int32_t caller, std::int64_t category_id, json extra = {}) {
        if (extra.is_null()) extra = json::object();
        extra["categoryId"] = category_id;
        return call(command, args(caller, std::move(extra)));
    };
    // Existence is checked before rights, so even an outsider learns that the category is unknown.
    EXPECT_EQ(by_id("party_category_delete", stranger, 987654).error(), "Catégorie introuvable.");
    EXPECT_EQ(by_id("party_category_rename", stranger, 987654, {{"name", "x"}}).error(), "Catégorie introuvable.");
    EXPECT_EQ(by_id("party_category_delete", fan, middle).error(), kChannelsRefused);
    EXPECT_TRUE(by_id("party_category_rename", manager, middle, {{"name", "Jeux"}}).ok);
    ASSERT_TRUE(by_id("party_category_delete", manager, middle).ok);
    // Positions 0 and 2 remain after the deletion, and the new category gets 3, one past the
    // highest. Using the number of rows would give 2 and collide with "Vocal".
    EXPECT_EQ(create_category(manager, id, "Après").value["position"], 3);
    // Deleting the category empties the channel's reference to it but keeps the channel and its
    // position 3.
    EXPECT_EQ(text("SELECT CONCAT(COALESCE(category_id, 0), ':', position) FROM party_channels WHERE id = ?", chat),
              "0:3");

    const auto listed = ok("party_categories_list", args(fan, {{"partyId", id}}));
    std::vector<std::string> seen;
    for (const auto& c : listed)
        seen.push_back(fmt::format("{}@{}", c["name"].get<std::string>(), c["position"].get<int>()));
    // The gap at 1 stays: deleting a category does not renumber the others.
    EXPECT_EQ(seen, (std::vector<std::string>{"Jeux@0", "Vocal@2", "Après@3"}));
    EXPECT_EQ(err("party_categories_list", args(stranger, {{"partyId", id}})), "Tu n'as pas accès à cette partie.");
    EXPECT_EQ(err("party_categories_list", args(fan, {{"partyId", 987654}})), "Partie introuvable.");
}

}  // namespace
}  // namespace qzn
