/*
 * Drives the channel commands by name with JSON arguments and compares replies and error texts as
 * exact strings, using row counts to show what was stored or left alone. The tests cover role rows
 * and who may write them, then read marks, presence and occupancy, then subscriptions and their
 * price. Users, groups and roles are seeded through the fixture helpers, and SQL sets the times
 * that a command would take from the clock. Within a test the steps share their rows, so a later
 * count depends on what the earlier calls left behind.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "channel_support.hpp"
#include "core/errors.hpp"
#include "groups/channel_subs.hpp"

namespace qzn {
namespace {

// Adds nothing to the fixture. Its SetUp runs before each test and empties the role row, read
// mark, presence and post tables, which is what lets the tests compare absolute counts.
class ChannelPermsTest : public test::ChannelTest {};

TEST_F(ChannelPermsTest, ManagersWriteRoleRowsThatGrantAndRestrict) {
    const auto owner = user("owner");
    const auto moderator = user("moder");
    const auto guild = user("guild");
    group("G", owner);
    group("H", owner);
    member("G", moderator, "moderator");
    member("G", guild);
    // The manage_guild key reaches this user through a custom role alone, as his membership is
    // seeded without a rank. The moderator is the reverse: a rank and no custom role, and he is
    // refused below.
    const auto guild_role = role("G", "Gestion", R"(["manage_guild"])");
    grant("G", guild, guild_role);
    const auto second = role("G", "Deux");
    const auto first = role("G", "Un");
    // Group H has the same owner as G, so refusing this role on a channel of G can only be about
    // the role's group, not about the caller's rights.
    const auto foreign = role("H", "Autre");
    channel(5, "G");
    // Voice and stream are fixed to false, so passing false for both view and send makes all four
    // flags false, which is the request that deletes a row.
    const auto set = [&](std::int32_t who, std::int64_t channel_id, std::int64_t role_id, bool view, bool send) {
        return call("group_channel_perms_set", {{"token", token(who)},
                                                {"channelId", channel_id},
                                                {"roleId", role_id},
                                                {"canView", view},
                                                {"canSend", send},
                                                {"canVoice", false},
                                                {"canStream", false}});
    };
    const auto get = [&](std::int32_t who, std::int64_t channel_id) {
        return call("group_channel_perms_get", {{"token", token(who)}, {"channelId", channel_id}});
    };

    // Rows come back by role id whatever the order of writing; a manage_guild
    // holder manages channels too.
    EXPECT_TRUE(set(owner, 5, second, false, true).ok);
    EXPECT_TRUE(set(guild, 5, first, true, false).ok);
    // "Deux" was made first: its row comes first.
    EXPECT_EQ(get(owner, 5).value.dump(),
              fmt::format(R"([{{"role_id":{},"can_view":false,"can_send":true,"can_voice":false,"can_stream":false}},)"
                          R"({{"role_id":{},"can_view":true,"can_send":false,"can_voice":false,"can_stream":false}}])",
                          second, first));

    // All four false deletes the row; a role without a row stays rowless.
    EXPECT_TRUE(set(owner, 5, second, false, false).ok);
    EXPECT_TRUE(set(owner, 5, guild_role, false, false).ok);
    // Two rows were written, the one of "Deux" was deleted and the write for guild_role added
    // none: 2 - 1 + 0 = 1.
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_channel_role_perms"), 1);

    // Holds the finished result, not the arguments: the calls run in list order while the array is
    // being filled, before the loop starts. The trace therefore names the case for the checks, not
    // for the call.
    struct Case {
        const char* name;
        test::CallResult result;
        const char* error;
    };
    const Case refusals[] = {
        {"moderator set", set(moderator, 5, first, true, true), "Permission MANAGE_CHANNELS requise."},
        {"moderator get", get(moderator, 5), "Permission MANAGE_CHANNELS requise."},
        {"role of another group", set(owner, 5, foreign, true, true), "Rôle inconnu pour ce groupe."},
        {"no such role", set(owner, 5, 999999, true, true), "Rôle inconnu pour ce groupe."},
        {"no such channel (set)", set(owner, 77, first, true, true), "Channel introuvable."},
        {"no such channel (get)", get(owner, 77), "Channel introuvable."},
        {"no session", call("group_channel_perms_get", {{"token", "nope"}, {"channelId", 5}}),
         "Session expirée, reconnecte-toi"},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.result.ok);
        EXPECT_EQ(c.result.error(), c.error);
    }
    // Still the row of "Un" alone: the refused writes for the foreign role and for id 999999 added
    // nothing.
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_channel_role_perms"), 1);
    // A channel id that names no group channel is governed by nothing.
    EXPECT_EQ(ok("group_channel_my_caps", {{"token", token(moderator)}, {"channelId", 77}}).dump(),
              R"({"can_view":true,"can_send":true,"can_voice":true,"can_stream":true})");
}

TEST_F(ChannelPermsTest, ReadMarksPresenceAndOccupancy) {
    const auto owner = user("owner");
    const auto plain = user("plain");
    const auto outsider = user("outsider");
    group("G", owner);
    member("G", plain);
    channel(8, "G", "general");
    // The posts are 10, 9 and 8 minutes old and written by the owner, not by the reader. Being in
    // the past, they all fall before a mark taken at the current time.
    for (int i = 0; i < 3; ++i)
        exec(
            "INSERT INTO posts (user_id, username, content, channel_id, created_at) VALUES (?, 'owner', 'x', 8, "
            "NOW() - INTERVAL ? MINUTE)",
            owner, 10 - i);
    // Reads the first channel of the reply, so the test seeds a single channel in G. The count is
    // the one seen by `plain`, whose token is sent.
    const auto unread = [&] {
        return ok("channels_list", {{"token", token(plain)}, {"groupId", "G"}})[0]["unreadCount"].get<std::int64_t>();
    };
    EXPECT_EQ(unread(), 3);
    // A mark at the time of the last post leaves nothing unread (strictly later only).
    exec("INSERT INTO channel_reads (user_id, channel_id, last_read_at) SELECT ?, 8, MAX(created_at) FROM posts",
         plain);
    EXPECT_EQ(unread(), 0);
    // Removes the mark written by SQL, so that the next zero has to come from channel_mark_read
    // itself.
    exec("DELETE FROM channel_reads");
    ok("channel_mark_read", {{"token", token(plain)}, {"channelId", 8}});
    EXPECT_EQ(unread(), 0);
    // Marking works on any id, and refuses ids below 1 before the session.
    ok("channel_mark_read", {{"token", token(plain)}, {"channelId", 4040}});
    EXPECT_EQ(err("channel_mark_read", {{"token", "nope"}, {"channelId", 0}}), "channel_id invalide");
    // The marks of `plain` on 8 and on 4040, an id with no channel. The refused id 0 left no row.
    EXPECT_EQ(count("SELECT COUNT(*) FROM channel_reads"), 2);

    // Presence: two pings keep one row; outsiders and deleted channels are refused.
    ok("channel_presence_ping", {{"token", token(plain)}, {"channelId", "8"}});
    ok("channel_presence_ping", {{"token", token(plain)}, {"channelId", "8"}});
    EXPECT_EQ(err("channel_presence_ping", {{"token", token(outsider)}, {"channelId", "8"}}),
              "Tu n'es pas membre de ce groupe");
    // The ping words an unknown channel as deleted, while occupancy below answers "Channel
    // introuvable" for the same id.
    EXPECT_EQ(err("channel_presence_ping", {{"token", token(plain)}, {"channelId", "9"}}), "Channel supprimé");
    EXPECT_EQ(err("channel_presence_ping", {{"token", token(plain)}, {"channelId", "  "}}), "Channel manquant");
    // Leaving succeeds with a null value even for an unknown token and a blank channel, both of
    // which other presence calls refuse. The row of `plain` stays, as the count shows.
    EXPECT_TRUE(ok("channel_presence_leave", {{"token", "nope"}, {"channelId", " "}}).is_null());
    EXPECT_EQ(count("SELECT COUNT(*) FROM channel_view_presence"), 1);

    // Occupancy: a heartbeat within 45 s is listed, an older one purged (two
    // seconds either side: the call lands a moment after the rows are written).
    const auto viewer_at = [&](std::int32_t who, int age) {
        exec(
            "REPLACE INTO channel_view_presence (channel_id, user_id, last_ping_at) VALUES (8, ?, NOW() - INTERVAL ? "
            "SECOND)",
            who, age);
    };
    // An age of 43 s leaves 2 s before the limit, so a call delayed longer than that would fail
    // the test. The owner's 48 s are past the limit from the start, and delay only ages them
    // further.
    viewer_at(plain, 43);
    viewer_at(owner, 48);
    EXPECT_EQ(ok("channel_occupancy", {{"token", token(owner)}, {"channelId", " 8 "}}).dump(),
              fmt::format(R"([{{"userId":{},"pseudo":"plain","avatarUrl":null}}])", plain));
    // Reading the occupancy is what deletes: of the two rows just written, the owner's stale one
    // is gone, although the owner is the caller.
    EXPECT_EQ(count("SELECT COUNT(*) FROM channel_view_presence"), 1);
    struct Case {
        const char* token_of;
        const char* channel;
        const char* error;
    };
    // The first two cases vary the caller on a valid channel, the others vary the channel for a
    // caller with full rights. Being a present viewer does not help `plain`, who lacks
    // manage_channels.
    const Case refusals[] = {
        {"plain", "8", "Permission insuffisante (manage_channels requis)"},
        {"outsider", "8", "Tu n'es pas membre de ce groupe"},
        {"owner", "huit", "Channel invalide"},
        {"owner", "", "Channel manquant"},
        {"owner", "9", "Channel introuvable"},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.channel);
        // Turns the name in the table into a user id; a name other than "plain" or "owner" falls
        // through to the outsider.
        const auto who = std::string(c.token_of) == "plain"   ? plain
                         : std::string(c.token_of) == "owner" ? owner
                                                              : outsider;
        EXPECT_EQ(err("channel_occupancy", {{"token", token(who)}, {"channelId", c.channel}}), c.error);
    }
}

TEST_F(ChannelPermsTest, RunningSubscriptionsLongestFirst) {
    const auto fan = user("fan");
    const auto ana = user("ana");
    const auto bo = user("bo");
    const auto gone = user("gone");
    const auto late = user("late");
    EXPECT_EQ(ok("channel_subs_get", {{"token", token(fan)}}).dump(), "[]");
    // This table is not in the list that ChannelTest empties, so the test clears it before
    // seeding.
    sql("DELETE FROM channel_subscriptions");
    // The expiry is spliced into the statement because it is an SQL expression; bound as a
    // parameter it would arrive as text and not be evaluated. Pass literals only.
    const auto subscribe = [&](std::int32_t streamer, int months, const std::string& expires) {
        exec(
            "INSERT INTO channel_subscriptions (subscriber_id, streamer_id, months_total, expires_at) VALUES (?, ?, "
            "?, " +
                expires + ")",
            fan, streamer, months);
    };
    subscribe(ana, 3, "NOW() + INTERVAL 1 HOUR");
    subscribe(bo, 5, "NOW() + INTERVAL 10 DAY");
    // The expired subscription (9 months) and the one to a deleted account (7) have the highest
    // totals, so either would head the list if it got through. Of the two left, `bo` leads `ana`
    // with 5 months against 3 and 10 days against 1 hour.
    subscribe(late, 9, "NOW() - INTERVAL 1 SECOND");
    subscribe(gone, 7, "NOW() + INTERVAL 10 DAY");
    // Deleted after subscribing, so the list must leave this streamer out whether or not the row
    // goes with the account.
    exec("DELETE FROM users WHERE id = ?", gone);
    const auto list = ok("channel_subs_get", {{"token", token(fan)}});
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["streamer_id"], bo);
    EXPECT_EQ(list[1]["streamer_name"], "ana");
    // The expiry was computed by the database from its own clock, so the expected value is read
    // back from there, in milliseconds. The tier of 1 in the reply was not given in the insert
    // either.
    const auto expires = count(
        fmt::format("SELECT UNIX_TIMESTAMP(expires_at) * 1000 FROM channel_subscriptions WHERE streamer_id = {}", ana));
    EXPECT_EQ(list[1].dump(), fmt::format(R"({{"streamer_id":{},"streamer_name":"ana","tier":1,"months_total":3,)"
                                          R"("expires_at":{}}})",
                                          ana, expires));
    EXPECT_EQ(err("channel_subs_get", {{"token", "nope"}}), "Session expirée, reconnecte-toi");
    EXPECT_EQ(subscription_tier_price(1), 1000);
    // The values lie on both sides of the one valid tier. ADD_FAILURE is reached only if no
    // exception came, and it prints the tier that was accepted.
    for (int tier : {0, 2, -1}) {
        try {
            subscription_tier_price(tier);
            ADD_FAILURE() << tier;
        } catch (const CommandError& e) {
            EXPECT_STREQ(e.what(), "Palier d'abonnement invalide (1 attendu).");
        }
    }
}

}  // namespace
}  // namespace qzn
