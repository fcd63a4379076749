/*
 * Checks the per-channel permission rows, which reserve viewing, writing, voice or streaming in a
 * channel for chosen roles. A capability is open until some row of the channel grants it; from
 * then on a user needs a granting role, or must be host, ADMIN or channel manager. The tests write
 * rows directly or through the commands, then compare the capability check, the guard, the listing
 * helper and the command answers. They count rows over the whole table, so it is emptied before
 * each test.
 */
#include <gtest/gtest.h>

#include <string>

#include "parties/party_channel_perms.hpp"
#include "parties/party_roles.hpp"
#include "party_support.hpp"

namespace qzn {
namespace {

constexpr const char* kRefused = "Permission refusée pour cette action.";

// Fixture for rows keyed by channel and role. Its helpers either write straight to the tables,
// skipping the commands' permission tests, or build the arguments for a command call.
class PartyChannelPermsTest : public test::PartyTest {
protected:
    void SetUp() override {
        PartyTest::SetUp();
        auto ctx = test::routine_ctx(*backend_);
        // The table must exist before the DELETE, which would otherwise fail on a database where
        // no command has created it yet.
        ensure_party_channel_perms_table(ctx);
        sql("DELETE FROM party_channel_role_perms");
    }
    std::int64_t channel(std::int64_t party_id, const std::string& name) {
        return static_cast<std::int64_t>(
            conn->exec("INSERT INTO party_channels (party_id, name, kind) VALUES (?, ?, 'text')", party_id, name)
                .last_insert_id);
    }
    // Sets only the view and send flags; can_voice and can_stream keep their column defaults. No
    // check is made that the role belongs to the channel's party.
    void grant(std::int64_t channel_id, std::int64_t role_id, bool view, bool send) {
        exec("INSERT INTO party_channel_role_perms (channel_id, role_id, can_view, can_send) VALUES (?, ?, ?, ?)",
             channel_id, role_id, view, send);
    }
    json on_channel(std::int32_t caller, std::int64_t channel_id, json extra = json::object()) {
        extra["channelId"] = channel_id;
        return args(caller, std::move(extra));
    }
    // Sends all four flags each time, so a flag left out by the caller goes as false and does not
    // keep the stored value.
    json set_args(std::int32_t caller, std::int64_t channel_id, std::int64_t role_id, bool view, bool send,
                  bool voice = false, bool stream = false) {
        return on_channel(
            caller, channel_id,
            {{"roleId", role_id}, {"canView", view}, {"canSend", send}, {"canVoice", voice}, {"canStream", stream}});
    }
    bool capable(std::int64_t party_id, std::int64_t channel_id, std::int32_t user_id, ChannelCapability cap) {
        auto ctx = test::routine_ctx(*backend_);
        return party_channel_capabilities(ctx, party_id, channel_id, user_id, cap);
    }
};

// The rule, case by case: who passes a capability reserved or not.
TEST_F(PartyChannelPermsTest, CapabilityRule) {
    const auto host = user("host");
    const auto holder = user("holder");
    const auto plain = user("plain");
    const auto manager = user("manager");
    const auto admin = user("admin");
    const auto elsewhere = user("elsewhere");
    const auto outsider = user("outsider");
    group("G", host);
    const auto id = party("G", host);
    const auto other = party("G", host);
    for (auto u : {holder, plain, manager, admin, elsewhere}) join(id, u);
    // The role carries no permission bits, so whoever passes through it does so because of the
    // channel row and not through a party-wide right.
    const auto vip = party_role(id, "vip", 0);
    const auto base = party_role(id, "membre", 3, true);
    give_role(id, holder, vip);
    give_role(id, manager, party_role(id, "salons", party_permission::kManageChannels));
    give_role(id, admin, party_role(id, "chef", party_permission::kAdmin));
    // The same role id held in another party does not count.
    give_role(other, elsewhere, vip);

    const auto open = channel(id, "ouvert");
    const auto reserved = channel(id, "vip");
    const auto members = channel(id, "membres");
    // Reserves view on one channel and send on the other, each leaving the remaining capabilities
    // open. That is how "plain" can send in the vip channel he may not view.
    grant(reserved, vip, true, false);
    grant(members, base, false, true);

    struct Case {
        const char* name;
        std::int64_t channel_id;
        std::int32_t user_id;
        ChannelCapability cap;
        bool expected;
    };
    // The first row shows that this check does not test party access: a stranger passes on an open
    // channel, so callers must check access separately. The default role counts for party members
    // without being given, but not for the outsider. Holding vip through another party does not
    // help, even though that user has joined this one.
    const Case cases[] = {
        {"no row: open to a stranger", open, outsider, ChannelCapability::View, true},
        {"no row: open to a member", open, plain, ChannelCapability::Stream, true},
        {"reserved view, role held", reserved, holder, ChannelCapability::View, true},
        {"reserved view, role lacking", reserved, plain, ChannelCapability::View, false},
        {"reserved view, role held elsewhere", reserved, elsewhere, ChannelCapability::View, false},
        {"reserved view leaves send open", reserved, plain, ChannelCapability::Send, true},
        {"manager passes", reserved, manager, ChannelCapability::View, true},
        {"ADMIN passes", reserved, admin, ChannelCapability::View, true},
        {"host passes", reserved, host, ChannelCapability::View, true},
        {"base role: every member", members, plain, ChannelCapability::Send, true},
        {"base role: not a stranger", members, outsider, ChannelCapability::Send, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(capable(id, c.channel_id, c.user_id, c.cap), c.expected);
    }

    // A rule that cannot be read refuses, for the command and the guard.
    sql("RENAME TABLE party_channel_role_perms TO party_channel_role_perms_away");
    // This channel has no rows and was open to the same user a moment ago. A failed read must not
    // be mistaken for "no rows", or each error would open the channel.
    EXPECT_FALSE(capable(id, open, plain, ChannelCapability::View));
    auto ctx = test::routine_ctx(*backend_);
    try {
        require_party_channel_capability(ctx, id, open, plain, ChannelCapability::Send);
        // ADD_FAILURE records the failure without throwing or returning, so the test still reaches
        // the statement that restores the table.
        ADD_FAILURE() << "the guard let a failing read through";
    } catch (const CommandError& e) {
        EXPECT_STREQ(e.what(), "Tu n'as pas la permission d'écrire dans ce salon.");
    }
    // The command succeeds with four false flags instead of passing the read error on.
    EXPECT_EQ(ok("party_channel_my_caps", on_channel(plain, open)),
              (json{{"can_view", false}, {"can_send", false}, {"can_voice", false}, {"can_stream", false}}));
    try {
        // The helper has to throw here: an empty list means that nothing is hidden, so returning
        // one after a failed read would expose the reserved channels.
        party_channels_hidden_from(ctx, id, plain);
        ADD_FAILURE() << "the listing helper hid nothing on a failing read";
    } catch (const CommandError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("SELECT party_channel_role_perms: ", 0), 0u) << e.what();
    }
    sql("RENAME TABLE party_channel_role_perms_away TO party_channel_role_perms");

    // The listing helper: channels whose view the user lacks.
    EXPECT_EQ(party_channels_hidden_from(ctx, id, plain), std::vector<std::int64_t>{reserved});
    // The holder passes by his role, the manager by his permission. The channel "membres" is
    // absent from the lists above and below because its row reserves send, not view.
    EXPECT_TRUE(party_channels_hidden_from(ctx, id, holder).empty());
    EXPECT_TRUE(party_channels_hidden_from(ctx, id, manager).empty());
    EXPECT_EQ(party_channels_hidden_from(ctx, id, outsider), std::vector<std::int64_t>{reserved});
}

TEST_F(PartyChannelPermsTest, CommandsReadAndWriteRows) {
    const auto host = user("host");
    const auto plain = user("plain");
    const auto outsider = user("outsider");
    group("G", host);
    const auto id = party("G", host);
    const auto other = party("G", host);
    join(id, plain);
    const auto vip = party_role(id, "vip", 0);
    // Same name as the first role but owned by the other party, so the refusal below must rest on
    // the role's id and party, not its name.
    const auto foreign = party_role(other, "vip", 0);
    const auto room = channel(id, "salon");

    EXPECT_EQ(err("party_channel_my_caps", on_channel(plain, 987654)), "Channel introuvable.");
    EXPECT_EQ(err("party_channel_perms_get", on_channel(plain, room)), kRefused);
    // The permission test comes before the role test; nothing is written.
    EXPECT_EQ(err("party_channel_perms_set", set_args(plain, room, foreign, true, false)), kRefused);
    // The host has the permission, so the foreign role is now what stops him. For the plain member
    // the same role was hidden behind the permission refusal.
    EXPECT_EQ(err("party_channel_perms_set", set_args(host, room, foreign, true, false)),
              "Rôle inconnu pour cette partie.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM party_channel_role_perms"), 0);

    EXPECT_TRUE(ok("party_channel_perms_set", set_args(host, room, vip, false, true, false, true)).is_null());
    EXPECT_EQ(ok("party_channel_perms_get", on_channel(host, room)),
              json::parse(R"([{"role_id":)" + std::to_string(vip) +
                          R"(,"can_view":false,"can_send":true,"can_voice":false,"can_stream":true}])"));
    // The row grants send and stream to vip, so those two become false for the outsider, while
    // view and voice, granted to nobody, stay open. He gets an answer and not an access refusal.
    const auto caps = ok("party_channel_my_caps", on_channel(outsider, room));
    EXPECT_EQ(test::keys_of(caps), (std::vector<std::string>{"can_view", "can_send", "can_voice", "can_stream"}));
    EXPECT_EQ(caps, (json{{"can_view", true}, {"can_send", false}, {"can_voice", true}, {"can_stream", false}}));

    // A later set replaces the row; all four false removes it.
    ok("party_channel_perms_set", set_args(host, room, vip, true, false));
    // Packs two flags into one number: view 1 and send 0 give 1. Had the new values been merged
    // with the earlier send flag, the result would be 3.
    EXPECT_EQ(count("SELECT can_view + 2 * can_send FROM party_channel_role_perms WHERE role_id = ?", vip), 1);
    ok("party_channel_perms_set", set_args(host, room, vip, false, false));
    EXPECT_EQ(count("SELECT COUNT(*) FROM party_channel_role_perms"), 0);
    // With the row gone the command returns an empty array, not null, and the channel is open
    // again.
    EXPECT_EQ(ok("party_channel_perms_get", on_channel(host, room)), json::array());
}

TEST_F(PartyChannelPermsTest, RowsOfARoleOrAChannelGoTogether) {
    const auto host = user("host");
    group("G", host);
    const auto id = party("G", host);
    const auto vip = party_role(id, "vip", 0);
    const auto staff = party_role(id, "staff", 0);
    const auto a = channel(id, "a");
    const auto b = channel(id, "b");
    grant(a, vip, true, false);
    grant(b, vip, true, false);
    grant(a, staff, false, true);

    // Three rows exist. Removing vip must clear it from both channels and leave only staff on "a";
    // a delete limited to one channel would leave 2.
    delete_channel_perms_of_role(*conn, vip);
    EXPECT_EQ(count("SELECT COUNT(*) FROM party_channel_role_perms"), 1);
    // The remaining row belongs to another role, so this shows that the channel delete does not
    // depend on which role holds the row.
    delete_channel_perms_of_channel(*conn, a);
    EXPECT_EQ(count("SELECT COUNT(*) FROM party_channel_role_perms"), 0);
}

}  // namespace
}  // namespace qzn
