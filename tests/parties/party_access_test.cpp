/*
 * Checks who may read a party, who counts as its member or as host-or-admin, and which permission
 * bits a caller gets. The same rule can be reached by several routes: checks that query through
 * ctx, overloads that work on facts fetched in one read, and commands called as a client would.
 * The larger tests build one set of users, then run a table of cases through the routes and expect
 * them to agree, so a rule changed in one route alone fails here. Refusals are compared by their
 * text, with an empty string for a pass. Some tests alter rows or rename tables midway, so the
 * order of their statements matters.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "core/errors.hpp"
#include "parties/party_access.hpp"
#include "parties/party_channel_perms.hpp"
#include "parties/party_chat_tables.hpp"
#include "parties/party_roles.hpp"
#include "parties/party_tables.hpp"
#include "party_support.hpp"

namespace qzn {
namespace {

class PartyAccessTest : public test::PartyTest {
protected:
    // The refusal of a require check, or "" when it passes.
    template <typename Fn>
    static std::string refusal(Fn&& fn) {
        // Only CommandError becomes text; any other exception escapes and fails the test. A
        // CommandError with an empty message would look like a pass, which is why callers compare
        // the whole text and not just whether something was thrown.
        try {
            fn();
            return "";
        } catch (const CommandError& e) {
            return e.what();
        }
    }
};

// Pieces are split at commas and trimmed of blanks. Empty pieces and "x" are dropped without
// spoiling the rest, and "+40" reads as 40.
TEST_F(PartyAccessTest, AdminListReadsNumericPiecesOnly) {
    EXPECT_EQ(parse_party_admin_ids("7, 12 ,,x,+40"), (std::vector<std::int32_t>{7, 12, 40}));
    EXPECT_EQ(parse_party_admin_ids(""), (std::vector<std::int32_t>{}));
    // A sign is accepted, so -3 stays, while 99999999999 does not fit in 32 bits and is dropped
    // rather than cut down to some other user's id.
    EXPECT_EQ(parse_party_admin_ids("-3,99999999999, 5"), (std::vector<std::int32_t>{-3, 5}));
    EXPECT_TRUE(is_listed_party_admin("7, 12 ,,x,+40", 40));
    // The lookup compares whole ids, not text: 4 must not match because "40" contains it.
    EXPECT_FALSE(is_listed_party_admin("7, 12 ,,x,+40", 4));
}

// Who may read a party, and who counts as its member or host-or-admin.
TEST_F(PartyAccessTest, ChecksAnswerEachKindOfUser) {
    const auto host = user("host");
    const auto joined = user("joined");
    const auto group_member = user("gmember");
    const auto group_admin = user("gadmin");
    const auto moderator = user("gmodo");
    const auto listed = user("listed");
    const auto platform_owner = user("powner");
    const auto outsider = user("outsider");
    group("G", host);
    member("G", group_member);
    member("G", group_admin, "admin");
    member("G", moderator, "moderator");
    make_platform_owner(platform_owner);
    const auto group_party = party("G", host);
    const auto public_party = party("G", host, "public");
    // Visibility is compared with case, so "Public" does not open the party. The outsider is let
    // into public_party and refused here.
    const auto capital_public = party("G", host, "Public");
    join(group_party, joined);
    exec("UPDATE group_parties SET admin_user_ids = ? WHERE id = ?", fmt::format("7, {} ,,x", listed), group_party);
    exec("UPDATE group_parties SET status = 'ended' WHERE id = ?", group_party);

    // The party was marked ended just above, so the passing rows on group_party also show that
    // access, membership and admin rights do not depend on its status.
    auto ctx = test::routine_ctx(*backend_);
    struct Case {
        const char* name;
        std::int64_t party;
        std::int32_t who;
        bool host_or_admin;
        bool member;
        const char* access;  // "" passes
    };
    // Host-or-admin implies member in these rows, even for the group admin, the listed admin and
    // the platform owner, who never joined the party. A plain group member or moderator may read
    // the party yet is not its member, so reading and membership must stay separate answers.
    const Case cases[] = {
        {"host", group_party, host, true, true, ""},
        {"party member", group_party, joined, false, true, ""},
        {"group member", group_party, group_member, false, false, ""},
        {"group admin", group_party, group_admin, true, true, ""},
        {"group moderator", group_party, moderator, false, false, ""},
        {"listed admin", group_party, listed, true, true, ""},
        {"platform owner", group_party, platform_owner, true, true, ""},
        {"outsider", group_party, outsider, false, false, kNoPartyAccess},
        {"outsider, public party", public_party, outsider, false, false, ""},
        {"outsider, capitalised Public", capital_public, outsider, false, false, kNoPartyAccess},
        {"no such party", 999999, host, false, false, kPartyNotFound},
    };
    // The loop inserts into party_channels, so the chat tables have to exist before it starts.
    ensure_party_chat_tables(ctx);
    auto conn = ctx.db().acquire();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_party_host_or_admin(ctx, c.party, c.who), c.host_or_admin);
        EXPECT_EQ(is_party_member(ctx, c.party, c.who), c.member);
        // The two require checks must refuse with the same words. For party 999999 that is
        // kPartyNotFound, not the no-access text, even when the caller hosts other parties.
        EXPECT_EQ(refusal([&] { require_party_access(ctx, c.party, c.who); }), c.access);
        EXPECT_EQ(refusal([&] { require_party_group_access(ctx, c.party, c.who); }), c.access);
        // The one read a polled channel command makes answers the same.
        const auto facts = read_party_access(*conn, c.party, c.who);
        // These overloads get no ctx, only the facts already read and the user id. Facts for a
        // missing party still come back, and the refusal is raised when they are checked.
        EXPECT_EQ(is_party_host_or_admin(facts, c.who), c.host_or_admin);
        EXPECT_EQ(is_party_member(facts, c.who), c.member);
        EXPECT_EQ(refusal([&] { require_party_access(facts, c.who); }), c.access);
        // The channel is inserted for party 999999 too, where no party row exists. The channel
        // read then still returns a value, with party_id 999999, and its party facts refuse as not
        // found.
        const auto channel_id =
            conn->exec("INSERT INTO party_channels (party_id, name, kind) VALUES (?, 'salon', 'voice')", c.party)
                .last_insert_id;
        const auto channel = read_party_channel_access(*conn, channel_id, c.who, "SELECT party_channel");
        ASSERT_TRUE(channel);
        EXPECT_EQ(channel->party_id, c.party);
        EXPECT_EQ(channel->kind, "voice");
        EXPECT_EQ(refusal([&] { require_party_access(channel->party, c.who); }), c.access);
    }
    // An unknown channel yields an empty result, unlike a known channel whose party is missing, so
    // a caller can tell the two apart.
    EXPECT_FALSE(read_party_channel_access(*conn, 987654321, host, "SELECT party_channel"));
    EXPECT_TRUE(is_group_admin(ctx, "G", group_admin));
    // The platform owner passes for a group that does not exist: a true answer here is no proof
    // that the group is there.
    EXPECT_TRUE(is_group_admin(ctx, "no-such-group", platform_owner));
    EXPECT_FALSE(is_group_admin(ctx, "G", moderator));
    exec("UPDATE group_members SET role = 'Owner' WHERE user_id = ?", host);
    // A role text of "Owner" is not taken as admin, so hosting parties in the group does not make
    // this user a group admin.
    EXPECT_FALSE(is_group_admin(ctx, "G", host));
    // Group names match without regard to case: "g" finds the membership in "G". Party visibility,
    // by contrast, is case-sensitive.
    EXPECT_EQ(refusal([&] { require_group_member(ctx, "g", group_member); }), "");
    EXPECT_EQ(refusal([&] { require_group_member(ctx, "G", outsider); }), kNotPartyGroupMember);
}

// The reads a party screen polls check the caller in the statement that
// reads their rows: each refuses as the checks made one by one refuse, in
// the same order, for every kind of caller and channel.
TEST_F(PartyAccessTest, PolledReadsRefuseAsTheChecksMadeOneByOne) {
    const auto host = user("host");
    const auto joined = user("joined");
    const auto server_hand = user("serverhand");
    const auto reader = user("reader");
    const auto group_member = user("gmember");
    const auto group_admin = user("gadmin");
    const auto listed = user("listed");
    const auto platform_owner = user("powner");
    const auto outsider = user("outsider");
    group("G", host);
    member("G", group_member);
    member("G", group_admin, "admin");
    make_platform_owner(platform_owner);
    const auto closed = party("G", host);
    const auto open = party("G", host, "public");
    for (auto who : {joined, server_hand, reader}) join(closed, who);
    exec("UPDATE group_parties SET admin_user_ids = ? WHERE id = ?", fmt::format("{}", listed), closed);
    auto ctx = test::routine_ctx(*backend_);
    ensure_party_chat_tables(ctx);
    ensure_party_roles_tables(ctx);
    ensure_party_channel_perms_table(ctx);
    party_role(closed, "membre", 3, true);
    give_role(closed, server_hand, party_role(closed, "serveur", party_permission::kManageServer));
    // This role gives the reader his view of the reserved channel; the row that ties the two
    // together is written in channels_of.
    const auto readers = party_role(closed, "lecture", 1);
    give_role(closed, reader, readers);

    struct Channels {
        std::int64_t text, voice, dedicated, reserved;
    };
    // Makes the four channels a case needs in one party. The reserved one is a text channel with a
    // can_view row for the readers role, which belongs to the closed party; in the open party it
    // therefore shuts out the outsider, who holds no role.
    const auto channels_of = [&](std::int64_t party_id) {
        const auto make = [&](const char* kind) {
            return static_cast<std::int64_t>(
                conn->exec("INSERT INTO party_channels (party_id, name, kind) VALUES (?, 'salon', ?)", party_id, kind)
                    .last_insert_id);
        };
        // Braced initialisers run left to right, so the inserts follow the field order of
        // Channels.
        Channels out{make("text"), make("voice"), make("dedicated"), make("text")};
        exec("INSERT INTO party_channel_role_perms (channel_id, role_id, can_view) VALUES (?, ?, 1)", out.reserved,
             readers);
        return out;
    };
    const auto in_closed = channels_of(closed);
    const auto in_open = channels_of(open);

    constexpr const char* kServer = "Permission MANAGE_SERVER requise pour lire le channel serveur.";
    constexpr const char* kNoView = "Tu n'as pas accès à ce salon.";
    struct Case {
        const char* name;
        std::int32_t who;
        std::int64_t party;
        Channels channels;
        const char* party_reads;  // the member, role and assignment lists; "" passes
        const char* dedicated;    // the server channel's messages
        const char* reserved;     // a channel whose view is given to one role
    };
    // The last two columns vary independently. MANAGE_SERVER opens the server channel but not the
    // reserved one, and the reading role does the opposite. Group admin, listed admin and platform
    // owner manage the server yet lack the reserved view; the host alone passes both.
    const Case cases[] = {
        {"host", host, closed, in_closed, "", "", ""},
        {"member", joined, closed, in_closed, "", kServer, kNoView},
        {"member with MANAGE_SERVER", server_hand, closed, in_closed, "", "", kNoView},
        {"member with the reading role", reader, closed, in_closed, "", kServer, ""},
        {"group member", group_member, closed, in_closed, "", kServer, kNoView},
        {"group admin", group_admin, closed, in_closed, "", "", kNoView},
        {"listed admin", listed, closed, in_closed, "", "", kNoView},
        {"platform owner", platform_owner, closed, in_closed, "", "", kNoView},
        {"outsider", outsider, closed, in_closed, kNoPartyAccess, kNoPartyAccess, kNoPartyAccess},
        {"outsider, public party", outsider, open, in_open, "", kServer, kNoView},
    };
    // Gives a command's outcome the same shape as refusal(), an empty string or the error text, so
    // both can be held against one expected column.
    const auto answer = [&](const char* command, const char* key, std::int64_t id, std::int32_t who) {
        const auto result = call(command, args(who, {{key, id}}));
        return result.ok ? std::string() : result.error();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The order fixes which refusal wins: party access, then the server right, then the
        // channel view. The outsider of the closed party fails all three on the dedicated channel
        // and must hear kNoPartyAccess, so swapping the first two steps would answer kServer
        // instead.
        const auto one_by_one = [&](std::int64_t channel_id, bool dedicated) {
            return refusal([&] {
                require_party_access(ctx, c.party, c.who);
                if (dedicated && !can_manage_party_server(ctx, c.party, c.who)) fail(kServer);
                require_party_channel_capability(ctx, c.party, channel_id, c.who, ChannelCapability::View);
            });
        };
        for (const char* command : {"group_party_members", "party_roles_list", "party_role_members_list"}) {
            SCOPED_TRACE(command);
            EXPECT_EQ(answer(command, "partyId", c.party, c.who), c.party_reads);
        }
        EXPECT_EQ(refusal([&] { require_party_access(ctx, c.party, c.who); }), c.party_reads);
        // The party's own lookup refuses a caller outside its group in its own words.
        const auto lookup = std::string(c.party_reads) == kNoPartyAccess ? kNotPartyGroupMember : c.party_reads;
        EXPECT_EQ(answer("group_party_get", "partyId", c.party, c.who), lookup);
        // Rebuilds the lookup's rule from single checks: a public party or a party member passes,
        // and others must belong to the group. Comparing with open stands in for the public test,
        // as it is the one public party here.
        EXPECT_EQ(refusal([&] {
                      if (c.party != open && !is_party_member(ctx, c.party, c.who))
                          require_group_member(ctx, "G", c.who);
                  }),
                  lookup);
        EXPECT_EQ(answer("party_voice_list", "channelId", c.channels.voice, c.who), c.party_reads);
        // The kind is tested before access, so even the outsider of the closed party gets this
        // text and not kNoPartyAccess. On a voice channel the same caller is refused by access.
        EXPECT_EQ(answer("party_voice_list", "channelId", c.channels.text, c.who), "Channel non vocal.");
        EXPECT_EQ(answer("party_chat_list", "channelId", c.channels.text, c.who), c.party_reads);
        EXPECT_EQ(answer("party_chat_list", "channelId", c.channels.dedicated, c.who), c.dedicated);
        EXPECT_EQ(answer("party_chat_list", "channelId", c.channels.reserved, c.who), c.reserved);
        EXPECT_EQ(one_by_one(c.channels.text, false), c.party_reads);
        EXPECT_EQ(one_by_one(c.channels.dedicated, true), c.dedicated);
        EXPECT_EQ(one_by_one(c.channels.reserved, false), c.reserved);
    }
    // The caller hosts real parties, so a missing party must be reported as such and not as a lack
    // of rights.
    for (const char* command :
         {"group_party_get", "group_party_members", "party_roles_list", "party_role_members_list"})
        EXPECT_EQ(answer(command, "partyId", 987654321, host), kPartyNotFound) << command;
    // The two commands word an unknown channel differently, "Channel" against "Canal"; clients see
    // these texts, so merging the lookups must keep both.
    EXPECT_EQ(answer("party_voice_list", "channelId", 987654321, host), "Channel introuvable.");
    EXPECT_EQ(answer("party_chat_list", "channelId", 987654321, host), "Canal introuvable.");
    // A channel whose party is gone reads as a party that does not exist.
    exec("DELETE FROM group_parties WHERE id = ?", open);
    // The channel rows outlive the deleted party. The outsider could read this party while it was
    // public, so the answer now comes from the missing party row.
    EXPECT_EQ(answer("party_voice_list", "channelId", in_open.voice, outsider), kPartyNotFound);
    EXPECT_EQ(answer("party_chat_list", "channelId", in_open.text, outsider), kPartyNotFound);
}

// A database that refuses every statement: the yes-or-no checks say no, the
// require checks refuse.
TEST_F(PartyAccessTest, ChecksFailClosedWhenTablesAreUnreadable) {
    const auto host = user("host");
    group("G", host);
    const auto id = party("G", host);
    // Users, group and party are created before the tables are renamed, so the host would pass
    // each check below if the reads worked.
    auto ctx = test::routine_ctx(*backend_);
    sql("ALTER TABLE group_parties RENAME TO group_parties_away");
    sql("ALTER TABLE group_members RENAME TO group_members_away");
    sql("ALTER TABLE group_party_members RENAME TO group_party_members_away");
    EXPECT_FALSE(is_party_host_or_admin(ctx, id, host));
    EXPECT_FALSE(is_party_member(ctx, id, host));
    // Here the read error itself comes out as a CommandError. rfind with position 0 is a
    // starts-with test, leaving the database's own wording after the prefix unchecked.
    EXPECT_EQ(refusal([&] { require_party_access(ctx, id, host); }).rfind("SELECT party visibility: ", 0), 0u);
    // This check turns the failed read into its ordinary refusal, so the text alone does not tell
    // a non-member from an unreadable table.
    EXPECT_EQ(refusal([&] { require_group_member(ctx, "G", host); }), kNotPartyGroupMember);
    EXPECT_EQ(party_permissions(ctx, id, host), 0);
    // The names are put back for whatever uses the tables next. The checks above are EXPECT, which
    // carries on after a failure; an ASSERT would return early and leave the tables renamed.
    sql("ALTER TABLE group_parties_away RENAME TO group_parties");
    sql("ALTER TABLE group_members_away RENAME TO group_members");
    sql("ALTER TABLE group_party_members_away RENAME TO group_party_members");
}

// The caller's bits: the host every bit, ADMIN widening to every bit, the
// default role for every member, nothing for a visitor.
TEST_F(PartyAccessTest, MasksFollowRolesHostAndDefaultRole) {
    const auto host = user("host");
    const auto plain = user("plain");
    const auto two_roles = user("tworoles");
    const auto admin_bit = user("adminbit");
    const auto visitor = user("visitor");
    const auto outsider = user("outsider");
    group("G", host);
    member("G", visitor);
    const auto id = party("G", host);
    for (auto who : {plain, two_roles, admin_bit}) join(id, who);
    party_role(id, "membre", 3, true);
    const auto speak = party_role(id, "voix", 1);
    const auto console = party_role(id, "console", 128);
    const auto server_admin = party_role(id, "serveur", 96);
    give_role(id, two_roles, speak);
    give_role(id, two_roles, console);
    give_role(id, admin_bit, server_admin);

    struct Case {
        const char* name;
        std::int32_t who;
        // Holds a number for a mask or a string for a refusal, so a single comparison with
        // result.value covers both outcomes.
        json expected;
    };
    // Masks are joined with OR, not added: roles 1 and 128 with the default 3 give 131, where a
    // sum would give 132. Bits 96 with the default would be 99, but ADMIN widens them to 255. The
    // visitor belongs to the group only, so he gets 0 instead of a refusal.
    const Case cases[] = {
        {"host without role", host, 255},
        {"member without role", plain, 3},
        {"two roles and the default", two_roles, 131},
        {"bits 96", admin_bit, 255},
        {"group member outside the party", visitor, 0},
        {"outsider", outsider, "Tu n'as pas accès à cette partie."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = call("party_my_permissions", args(c.who, {{"partyId", id}}));
        EXPECT_EQ(result.value, c.expected);
    }
    EXPECT_EQ(err("party_my_permissions", args(host, {{"partyId", 999999}})), "Partie introuvable.");
    // The party id is valid, so the session refusal comes from the token alone.
    EXPECT_EQ(err("party_my_permissions", {{"token", "nope"}, {"partyId", id}}), "Session expirée, reconnecte-toi");

    // After a host change the former host keeps only what his roles give.
    exec("UPDATE group_parties SET host_user_id = ? WHERE id = ?", plain, id);
    // Host rights follow host_user_id at the time of the call: the new host gets 255 with no role
    // given, and the former one falls back to the default role's 3.
    EXPECT_EQ(ok("party_my_permissions", args(plain, {{"partyId", id}})), 255);
    EXPECT_EQ(ok("party_my_permissions", args(host, {{"partyId", id}})), 3);
}

TEST_F(PartyAccessTest, PublicCodesUseTheCodeAlphabet) {
    auto ctx = test::routine_ctx(*backend_);
    for (int i = 0; i < 50; ++i) {
        const auto code = new_party_public_code(ctx);
        ASSERT_EQ(code.size(), 8u);
        // The next check is not redundant: if one of I, L, O, 0 or 1 were added to
        // kPartyCodeAlphabet, this line would still pass and only that one could catch it.
        EXPECT_EQ(code.find_first_not_of(kPartyCodeAlphabet), std::string::npos) << code;
        EXPECT_EQ(code.find_first_of("ILO01"), std::string::npos) << code;
    }
}

}  // namespace
}  // namespace qzn
