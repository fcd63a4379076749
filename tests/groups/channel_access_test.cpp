/*
 * Checks who may read, post in and list group channels, by calling the commands as many kinds of
 * caller and comparing the exact refusal text. The first test holds a hand-written table of
 * expected outcomes; the second has no such table and instead compares the single-step entry check
 * with the separate checks it stands for; the third covers channel ids that arrive as text. Each
 * test builds its own groups, roles and channels first, and the expectations depend on those rows,
 * so a change to the setup has to be carried into the tables.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "channel_support.hpp"
#include "core/errors.hpp"
#include "groups/channel_perms.hpp"
#include "groups/channel_rules.hpp"
#include "groups/channel_tables.hpp"

namespace qzn {
namespace {

class ChannelAccessTest : public test::ChannelTest {};

constexpr const char* kReadRefused = "Tu n'as pas accès à ce salon.";
constexpr const char* kSendRefused = "Tu n'as pas la permission d'écrire dans ce salon.";
constexpr const char* kChatOff = "Le chat de ce salon est désactivé.";
constexpr const char* kReadNotMember = "Tu dois être membre du groupe pour voir ce channel";
constexpr const char* kSendNotMember = "Tu dois être membre du groupe pour publier dans ce channel";

// One letter per caller, in the order owner, role holder, plain member,
// channel manager (custom role), moderator, outsider: '.' passes,
// 'V'/'S' the capability or minimum-role refusal, 'C' chat switched off,
// 'M' not a member.
std::string expected_text(char code, bool send) {
    switch (code) {
        case 'V': return kReadRefused;
        case 'S': return kSendRefused;
        case 'C': return kChatOff;
        // 'M' is the one code whose text differs between reading and posting; the others ignore
        // send.
        case 'M': return send ? kSendNotMember : kReadNotMember;
        // The empty string stands for success, matching the "" that the tests substitute when a
        // call is ok.
        default: return "";
    }
}

TEST_F(ChannelAccessTest, ReadingPostingListingAndCapsAcrossCallers) {
    const auto owner = user("owner");
    const auto holder = user("holder");
    const auto plain = user("plain");
    const auto manager = user("manager");
    const auto moderator = user("moder");
    const auto outsider = user("outsider");
    group("G", owner);
    // The outsider owns another group, which shows that rank held elsewhere gives nothing in G.
    group("H", outsider);
    for (auto u : {holder, plain, manager}) member("G", u);
    member("G", moderator, "moderator");
    const auto writers = role("G", "Rédacteurs", R"(["send_messages"])");
    const auto managers = role("G", "Gérants", R"(["manage_channels"])");
    const auto elsewhere = role("H", "Ailleurs");
    grant("G", holder, writers);
    grant("G", manager, managers);
    // An assignment recorded in another group does not count.
    grant("H", plain, writers);
    grant("H", plain, elsewhere);

    channel(10, "G", "ouvert");
    channel(11, "G", "ecriture");
    // This row reserves sending for the writers role and leaves viewing open. The plain member and
    // the moderator can read but not post, so the moderator rank does not replace the role, while
    // the manager passes through manage_channels without holding it.
    role_row(11, writers, 0, 1, 0, 0);
    channel(12, "G", "lecture");
    // Here only viewing is reserved. Posting is checked on its own, so the plain member and the
    // moderator are refused the feed yet may still post, which is why the send column for channel
    // 12 refuses the outsider alone.
    role_row(12, writers, 1, 0, 0, 0);
    channel(13, "G", "grades");
    // The first role is the minimum for reading, the second for posting. The moderator therefore
    // reads but cannot post, and the manager passes both although only a plain member by rank.
    settings(13, true, "moderator", "admin");
    channel(14, "G", "muet");
    // With chat switched off, reading and posting are both refused, except to the owner and the
    // manager.
    settings(14, false, "member", "member");

    struct Case {
        std::int64_t channel;
        const char* read;
        const char* send;
        const char* caps_view;  // group_channel_my_caps, one digit per caller
        const char* caps_send;
    };
    // The capability columns reflect role rows only: channels 13 and 14 report 1 for everyone,
    // even where the minimum role or the chat switch refuses the actual call. The outsider also
    // gets 1 wherever no role row restricts the channel.
    const Case cases[] = {
        {10, ".....M", ".....M", "111111", "111111"}, {11, ".....M", "..S.SM", "111111", "110100"},
        {12, "..V.VM", ".....M", "110100", "111111"}, {13, ".VV..M", ".SS.SM", "111111", "111111"},
        {14, ".CC.CM", ".CC.CM", "111111", "111111"},
    };
    const std::int32_t callers[] = {owner, holder, plain, manager, moderator, outsider};
    int posted = 0;
    for (const auto& c : cases) {
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(fmt::format("channel {} caller {}", c.channel, i));
            const auto who = callers[i];
            // Empties the log so that no pass sees the actions recorded by the passes before it.
            sql("DELETE FROM user_action_log");
            auto feed = call("posts_feed_channel", {{"token", token(who)}, {"channelId", c.channel}});
            EXPECT_EQ(feed.ok ? "" : feed.error(), expected_text(c.read[i], false));
            auto post =
                call("posts_create",
                     {{"token", token(who)}, {"content", "salut"}, {"scope", "channel"}, {"channelId", c.channel}});
            EXPECT_EQ(post.ok ? "" : post.error(), expected_text(c.send[i], true));
            posted += post.ok ? 1 : 0;
            const auto caps = ok("group_channel_my_caps", {{"token", token(who)}, {"channelId", c.channel}});
            // The comparison is on the dumped text, so key order matters as well as the values.
            // Voice and stream stay true because no role row here reserves them.
            EXPECT_EQ(caps.dump(), fmt::format(R"({{"can_view":{},"can_send":{},"can_voice":true,"can_stream":true}})",
                                               c.caps_view[i] == '1', c.caps_send[i] == '1'));
        }
    }
    // Refused posts must leave no row behind. The send column has 5, 3, 5, 2 and 2 passes for
    // channels 10 to 14, so 17 posts are expected.
    EXPECT_EQ(count("SELECT COUNT(*) FROM posts WHERE channel_id IS NOT NULL"), posted);

    // The list keeps the channels each caller may view.
    const auto names = [&](std::int32_t who) {
        std::string out;
        for (const auto& ch : ok("channels_list", {{"token", token(who)}, {"groupId", " G "}}))
            out += ch["id"].get<std::string>() + " ";
        return out;
    };
    // The lists agree with the caps_view column, not the read column: the plain member loses
    // channel 12, but still sees 13 and 14, whose feeds refuse them.
    EXPECT_EQ(names(owner), "10 11 12 13 14 ");
    EXPECT_EQ(names(holder), "10 11 12 13 14 ");
    EXPECT_EQ(names(manager), "10 11 12 13 14 ");
    EXPECT_EQ(names(plain), "10 11 13 14 ");
    EXPECT_EQ(names(moderator), "10 11 13 14 ");
    EXPECT_EQ(err("channels_list", {{"token", token(outsider)}, {"groupId", "G"}}), "Tu n'es pas membre de ce groupe");
    // Both the token and the group are bad here; the answer shows that the blank group is reported
    // first.
    EXPECT_EQ(err("channels_list", {{"token", "nope"}, {"groupId", "  "}}), "Groupe manquant");
}

// The channel feed, polled by its readers, reads the channel, the membership
// and the rules in one statement (the view heartbeat the channel and the
// membership): for every caller, channel and use it refuses
// as the checks made one by one refuse, in the same order.
TEST_F(ChannelAccessTest, OneReadEntryRefusesAsTheChecksMadeOneByOne) {
    const auto owner = user("owner");
    const auto admin = user("admin");
    const auto moderator = user("moder");
    const auto plain = user("plain");
    const auto holder = user("holder");
    const auto manager = user("manager");
    const auto guild = user("guild");
    const auto distrusted = user("distrust");
    const auto staff_member = user("staffin");
    const auto staff = user("staff");
    const auto banned = user("banned");
    const auto outsider = user("outsider");
    group("G", owner);
    group("H", outsider);
    member("G", admin, "admin");
    member("G", moderator, "moderator");
    for (auto u : {plain, holder, manager, guild, distrusted, staff_member}) member("G", u);
    exec("UPDATE group_members SET group_trust_banned = 1 WHERE group_id = 'G' AND user_id = ?", distrusted);
    // The banned caller has a ban row but no membership row, so the membership check already turns
    // them away.
    exec("INSERT INTO group_bans (group_id, user_id) VALUES ('G', ?)", banned);
    // One platform admin belongs to the group and the other does not, so platform rank is compared
    // both with and without membership.
    make_platform_admin(staff_member);
    make_platform_admin(staff);
    const auto readers = role("G", "Lecteurs", R"(["send_messages"])");
    grant("G", holder, readers);
    grant("G", manager, role("G", "Gérants", R"(["manage_channels"])"));
    grant("G", guild, role("G", "Guilde", R"(["manage_guild"])"));
    // A second role whose permissions are not valid JSON, held beside a valid one, so both paths
    // have to deal with unparsable text for the same caller.
    grant("G", guild, role("G", "Vide", "pas du json"));
    // The same role held in another group counts for nothing.
    grant("H", plain, readers);

    channel(10, "G", "ouvert");
    channel(11, "G", "lecture");
    role_row(11, readers, 1, 1, 1, 1);
    channel(12, "G", "grades");
    settings(12, true, "moderator", "admin");
    channel(13, "G", "muet");
    settings(13, false, "member", "member");
    channel(14, "G", "vocal", "voice");
    // Voice is allowed from moderator up while streaming is switched off, which gives the Voice
    // and Stream uses different rules on the same channel.
    sql("INSERT INTO channel_settings (channel_id, allow_voice, min_role_voice, allow_stream, min_role_stream) "
        "VALUES (14, 1, 'moderator', 0, 'member')");
    // Channel 99 is never created and covers the missing case.
    const std::int64_t channels[] = {10, 11, 12, 13, 14, 99};
    const std::int32_t callers[] = {owner, admin,      moderator,    plain, holder, manager,
                                    guild, distrusted, staff_member, staff, banned, outsider};
    auto ctx = test::routine_ctx(*backend_);
    constexpr const char* kMissing = "missing";
    constexpr const char* kOutsider = "outsider";
    // Four uses, six channels and twelve callers give 288 comparisons, so the trace above each
    // failure is what identifies the combination.
    for (auto use : {ChannelUse::Read, ChannelUse::Send, ChannelUse::Voice, ChannelUse::Stream}) {
        for (auto channel_id : channels) {
            for (auto who : callers) {
                SCOPED_TRACE(fmt::format("use {} channel {} caller {}", static_cast<int>(use), channel_id, who));
                const auto one_by_one = refusal([&] {
                    const auto group = find_channel_group(ctx, channel_id);
                    // The markers are made-up texts that let a missing channel and a missing
                    // membership be compared as strings alongside the real rule refusals.
                    if (!group) fail(kMissing);
                    if (count(fmt::format("SELECT COUNT(*) FROM group_members WHERE group_id = '{}' AND user_id = {}",
                                          *group, who)) == 0)
                        fail(kOutsider);
                    require_channel_rules(ctx, channel_id, who, use);
                });
                const auto folded = refusal([&] {
                    // enter_channel returns a value for a missing channel or an outsider, whereas
                    // a rule refusal has to arrive as an error to match the other path. The first
                    // two results are turned into the same markers used above.
                    switch (enter_channel(ctx, channel_id, who, use)) {
                        case ChannelEntry::Missing: fail(kMissing);
                        case ChannelEntry::Outsider: fail(kOutsider);
                        case ChannelEntry::Admitted: break;
                    }
                });
                EXPECT_EQ(folded, one_by_one);
                // The feed is a read, so its answer can only be compared with the Read outcome;
                // the heartbeat takes no use and needs checking just once per channel and caller.
                if (use != ChannelUse::Read) continue;
                auto feed = call("posts_feed_channel", {{"token", token(who)}, {"channelId", channel_id}});
                // The feed words the two markers in its own way; rule refusals and the empty
                // success text pass through unchanged.
                const auto expected = one_by_one == kMissing    ? std::string("Channel introuvable")
                                      : one_by_one == kOutsider ? std::string(kReadNotMember)
                                                                : one_by_one;
                EXPECT_EQ(feed.ok ? "" : feed.error(), expected);
                // The view heartbeat asks the channel and the membership alone.
                const auto heartbeat = refusal([&] {
                    const auto group = find_channel_group(ctx, channel_id);
                    if (!group) fail("Channel supprimé");
                    require_group_role(ctx, *group, who);
                });
                const auto ping =
                    call("channel_presence_ping", {{"token", token(who)}, {"channelId", std::to_string(channel_id)}});
                EXPECT_EQ(ping.ok ? "" : ping.error(), heartbeat);
            }
        }
    }
    // The feed without a session: the channel first, then the membership.
    EXPECT_EQ(err("posts_feed_channel", {{"token", nullptr}, {"channelId", 10}}), kReadNotMember);
    // Even without a session the missing channel is reported as such, so the channel lookup comes
    // before the membership check.
    EXPECT_EQ(err("posts_feed_channel", {{"token", nullptr}, {"channelId", 99}}), "Channel introuvable");
    EXPECT_EQ(err("posts_feed_channel", {{"token", "nope"}, {"channelId", 10}}), kReadNotMember);
}

TEST_F(ChannelAccessTest, TextChannelIdsCheckTheChannelTheyNameAndNothingElse) {
    const auto owner = user("owner");
    const auto plain = user("plain");
    group("G", owner);
    member("G", plain);
    const auto writers = role("G", "Rédacteurs");
    channel(10, "G", "dix");
    // Channels 10 and 17 both reserve sending for a role the plain member lacks. If "1e1" were
    // read as 10, or "0x11" as 17, that member would be refused, and the misreading would show.
    role_row(10, writers, 0, 1, 0, 0);
    channel(17, "G", "dix-sept");
    role_row(17, writers, 0, 1, 0, 0);
    auto ctx = test::routine_ctx(*backend_);

    struct Case {
        const char* text;
        std::optional<std::int64_t> parsed;  // nothing: passes without a check
    };
    // Surrounding spaces, a plus sign and leading zeros are accepted. The twenty-digit number
    // exceeds the 64-bit range and yields nothing instead of being clamped. 4242 parses but names
    // no channel, and it still passes with its id returned.
    const Case cases[] = {{"17", 17},          {"+17", 17},           {"017", 17},
                          {" 17 ", 17},        {"1e1", std::nullopt}, {"0x11", std::nullopt},
                          {"-", std::nullopt}, {"", std::nullopt},    {"99999999999999999999", std::nullopt},
                          {"4242", 4242}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The owner passes every check and gets the id to bind.
        EXPECT_EQ(require_channel_capability_if_group(ctx, c.text, owner, ChannelCapability::Send), c.parsed);
        // The plain member is refused on channel 17 only; "1e1" is not channel 10.
        try {
            const auto id = require_channel_capability_if_group(ctx, c.text, plain, ChannelCapability::Send);
            // Each outcome checks the other: returning normally is right only when the id is not
            // 17, and the handler below accepts a refusal only when it is. A wrong pass and a
            // wrong refusal both fail.
            EXPECT_TRUE(!c.parsed || *c.parsed != 17);
            EXPECT_EQ(id, c.parsed);
        } catch (const CommandError& e) {
            EXPECT_EQ(c.parsed, std::optional<std::int64_t>(17));
            EXPECT_STREQ(e.what(), kSendRefused);
        }
    }

    // Presence binds the parsed id: "+17" is channel 17, "1e1" names none.
    ok("channel_presence_ping", {{"token", token(plain)}, {"channelId", " +17 "}});
    EXPECT_EQ(err("channel_presence_ping", {{"token", token(plain)}, {"channelId", "1e1"}}), "Channel invalide");
    // One row for 17 and none for 10 show that the accepted ping was stored under the parsed
    // number and the refused one wrote nothing.
    EXPECT_EQ(count("SELECT COUNT(*) FROM channel_view_presence WHERE channel_id = 17"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM channel_view_presence WHERE channel_id = 10"), 0);
    // Leaving with an unparsable id succeeds quietly, unlike the ping. The next call spells 17 as
    // "017" and must still remove the row stored through " +17 ".
    ok("channel_presence_leave", {{"token", token(plain)}, {"channelId", "1e1"}});
    ok("channel_presence_leave", {{"token", token(plain)}, {"channelId", "017"}});
    EXPECT_EQ(count("SELECT COUNT(*) FROM channel_view_presence"), 0);
}

}  // namespace
}  // namespace qzn
