/*
 * Runs the chat commands chat_send_message and chat_messages_list against a real database and
 * compares replies, exact French error sentences and stored rows. The fixture empties the message
 * and notification tables, then builds group "G" with an owner, a member, an outsider and channels
 * 17 and 18. Tests mostly go through its send and list helpers, which add a token for the given
 * user; cases that need a bad token or leave out arguments build the call themselves. Many checks
 * query whole tables without a filter, so they depend on that clean start.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channel_support.hpp"
#include "groups/channel_chat.hpp"
#include "social/notifications.hpp"
#include "support/long_cursors.hpp"

namespace qzn {
namespace {

class ChannelChatTest : public test::ChannelTest {
protected:
    // The tables are ensured before the deletes, since deleting from a missing table would fail.
    // Rows outlive a test, so skipping the deletes would let one test's messages change another's
    // counts.
    void SetUp() override {
        ChannelTest::SetUp();
        auto ctx = test::routine_ctx(*backend_);
        ensure_channel_messages_columns(ctx);
        ensure_notifications_tables(ctx);
        sql("DELETE FROM channel_messages");
        sql("DELETE FROM notifications");
        // These names are part of the expectations: "membre" comes back as author_pseudo, and the
        // mention test writes @owner and @membre.
        owner = user("owner");
        member_id = user("membre");
        outsider = user("dehors");
        group("G", owner);
        member("G", member_id);
        channel(17, "G");
        channel(18, "G", "restreint");
    }
    // Calls that name no client id all share "local-1". That works because the command does not
    // reject a repeated client id.
    test::CallResult send(std::int32_t who, json channel_id, const std::string& content,
                          const std::string& client_id = "local-1") {
        return call("chat_send_message", {{"token", token(who)},
                                          {"channelId", std::move(channel_id)},
                                          {"content", content},
                                          {"clientLocalId", client_id}});
    }
    // An omitted limit or cursor is sent as an explicit JSON null, which the command treats as not
    // given.
    test::CallResult list(std::int32_t who, const std::string& channel_id, json limit = nullptr,
                          json before = nullptr) {
        return call("chat_messages_list",
                    {{"token", token(who)}, {"channelId", channel_id}, {"limit", limit}, {"beforeId", before}});
    }
    std::int32_t owner = 0;
    std::int32_t member_id = 0;
    std::int32_t outsider = 0;
};

TEST_F(ChannelChatTest, ChannelIdsAndTheirChecks) {
    // Channel 18 lets only a role the member lacks see and write in it.
    const auto staff_role = role("G", "Staff");
    role_row(18, staff_role, 1, 1, 0, 0);
    const std::string no_view = "Tu n'as pas accès à ce salon.";
    const std::string no_send = "Tu n'as pas la permission d'écrire dans ce salon.";
    const std::string not_member = "Tu n'es pas membre de ce groupe.";
    struct Case {
        const char* name;
        std::int32_t who;
        std::string channel;
        std::string send_error;  // empty: posted
        std::string list_error;  // empty: listed
        std::string stored;      // the channel id as stored
    };
    // " +17 " is stored as "17", so the id is normalised before it is written, and listing with
    // the same spelling finds the message. The owner passes on channel 18 without being given the
    // Staff role. An id that matches no channel row, such as 999, needs no membership.
    const Case cases[] = {
        {"member", member_id, "17", "", "", "17"},
        {"member, signed form", member_id, " +17 ", "", "", "17"},
        {"owner of restricted", owner, "18", "", "", "18"},
        {"member of restricted", member_id, "18", no_send, no_view, ""},
        {"non-member", outsider, "17", not_member, not_member, ""},
        {"welcome channel", outsider, "demo-channel-bienvenue", "", "", "demo-channel-bienvenue"},
        {"decimal naming no channel", outsider, "999", "", "", "999"},
    };
    for (const auto& c : cases) {
        // Each case starts with no messages, so one accepted post means exactly one stored row and
        // a page of size 1.
        sql("DELETE FROM channel_messages");
        const auto sent = send(c.who, c.channel, "bonjour");
        if (c.send_error.empty()) {
            ASSERT_TRUE(sent.ok) << c.name << ": " << sent.error();
            EXPECT_EQ(sent.value["channel_id"], c.stored) << c.name;
            EXPECT_EQ(text("SELECT channel_id FROM channel_messages"), c.stored) << c.name;
        } else {
            EXPECT_EQ(sent.error(), c.send_error) << c.name;
            // A refusal that came after the insert would still return the right sentence; the row
            // count catches it.
            EXPECT_EQ(count("SELECT COUNT(*) FROM channel_messages"), 0) << c.name;
        }
        const auto listed = list(c.who, c.channel);
        if (c.list_error.empty()) {
            ASSERT_TRUE(listed.ok) << c.name << ": " << listed.error();
            EXPECT_EQ(listed.value.size(), 1u) << c.name;
        } else {
            EXPECT_EQ(listed.error(), c.list_error) << c.name;
        }
    }
    // A channel whose chat is switched off refuses posts.
    settings(17, false, "member", "member");
    // The same member posted here in the first case, so the refusal comes from the settings and
    // not from membership.
    EXPECT_EQ(send(member_id, "17", "x").error(), "Le chat de ce salon est désactivé.");
}

TEST_F(ChannelChatTest, SendValidatesBeforeTheSession) {
    std::string accents;
    // Each "é" takes two bytes in UTF-8, so this is 2000 characters in 4000 bytes; a limit counted
    // in bytes would refuse it.
    for (int i = 0; i < 2000; ++i) accents += "é";
    struct Case {
        const char* name;
        std::string token;
        std::string channel;
        std::string content;
        std::string client_id;
        std::string error;
    };
    // Each of the first four rows pairs one bad input with a token that has no session, and the
    // input error must win. The last row has valid input, so the session error shows.
    const Case cases[] = {
        {"blank channel, no session", "nope", "  ", "x", "c", "channel_id requis"},
        {"blank content, no session", "nope", "17", " \n ", "c", "Message vide"},
        {"2001 characters", "nope", "17", accents + "a", "c", "Message trop long (max 2000 caractères)"},
        {"blank client id", "nope", "17", "x", "   ", "client_local_id requis pour la déduplication"},
        {"no session", "nope", "17", "x", "c", "Session expirée, reconnecte-toi"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            err("chat_send_message",
                {{"token", c.token}, {"channelId", c.channel}, {"content", c.content}, {"clientLocalId", c.client_id}}),
            c.error)
            << c.name;
    EXPECT_EQ(count("SELECT COUNT(*) FROM channel_messages"), 0);

    // 2000 two-byte characters pass; the same client id twice stores twice.
    const auto first = send(member_id, "17", "  " + accents + " ", " local-42 ");
    ASSERT_TRUE(first.ok) << first.error();
    const auto second = send(member_id, "17", "encore", "local-42");
    const std::vector<std::string> keys = {"id",      "channel_id", "author_id", "author_pseudo",
                                           "content", "created_at", "edited_at", "client_local_id"};
    std::size_t i = 0;
    for (auto it = first.value.begin(); it != first.value.end(); ++it) EXPECT_EQ(it.key(), keys[i++]);
    // The text was sent with three surrounding spaces, 2003 characters in all. It passes and comes
    // back bare, so trimming happens before the length check.
    EXPECT_EQ(first.value["content"], accents);
    EXPECT_EQ(first.value["author_id"], std::to_string(member_id));
    EXPECT_EQ(first.value["author_pseudo"], "membre");
    EXPECT_EQ(first.value["client_local_id"], "local-42");
    EXPECT_EQ(second.value["client_local_id"], "local-42");
    EXPECT_NE(first.value["id"], second.value["id"]);
    EXPECT_TRUE(first.value["edited_at"].is_null());
    EXPECT_EQ(first.value["created_at"].get<std::string>().size(), 20u);
}

TEST_F(ChannelChatTest, PagesAndCursors) {
    std::vector<std::string> ids;
    // All five ids are kept in posting order, so ids[3] is the cursor for "m3".
    for (int i = 0; i < 5; ++i) ids.push_back(send(member_id, "17", "m" + std::to_string(i)).value["id"]);
    // This message sits in another channel and must not appear in any page of channel 17.
    send(member_id, "demo-channel-bienvenue", "ailleurs");
    const auto contents = [](const json& page) {
        std::string out;
        for (const auto& m : page) out += m["content"].get<std::string>() + ",";
        return out;
    };
    struct Case {
        json limit;
        json before;
        std::string page;  // or the error
    };
    // A page holds the newest messages below the cursor, shown oldest first: limit 2 before ids[3]
    // gives m1,m2. A limit of 0 still returns one message. "-1" is a valid number with nothing
    // below it, so the page is empty rather than an error.
    const Case cases[] = {
        {nullptr, nullptr, "m0,m1,m2,m3,m4,"},
        {0, nullptr, "m4,"},
        {2, nullptr, "m3,m4,"},
        {1000, "   ", "m0,m1,m2,m3,m4,"},
        {2, ids[3], "m1,m2,"},
        {nullptr, " +" + ids[2] + " ", "m0,m1,"},
        {nullptr, "-1", ""},
        {nullptr, ids[2] + "a", "before_id invalide"},
        {nullptr, "-", "before_id invalide"},
        {nullptr, "+-3", "before_id invalide"},
    };
    for (const auto& c : cases) {
        const auto r = list(member_id, "17", c.limit, c.before);
        EXPECT_EQ(r.ok ? contents(r.value) : r.error(), c.page) << c.limit.dump() << " " << c.before.dump();
    }
    const auto page = list(member_id, "17", 1).value;
    // The client id is returned to the sender in the send reply but is null when messages are
    // listed.
    EXPECT_TRUE(page[0]["client_local_id"].is_null());
    EXPECT_TRUE(page[0]["edited_at"].is_null());
    EXPECT_EQ(err("chat_messages_list", {{"token", "nope"}, {"channelId", " "}}), "channel_id requis");
    EXPECT_EQ(err("chat_messages_list", {{"token", "nope"}, {"channelId", "17"}}), "Session expirée, reconnecte-toi");
    // A negative limit is refused, unlike 0, which is raised to one message.
    EXPECT_FALSE(call("chat_messages_list", {{"token", token(member_id)}, {"channelId", "17"}, {"limit", -1}}).ok);
}

// A cursor of mebibytes is refused with the sentence of any malformed one,
// and the next page is answered.
TEST_F(ChannelChatTest, LongCursorsAreRefusedAndPagingGoesOn) {
    test::unmap_large_blocks_when_freed();
    const auto sent = send(member_id, "17", "bonjour");
    ASSERT_TRUE(sent.ok) << sent.error();
    for (const auto& cursor : test::long_cursors()) {
        SCOPED_TRACE(cursor.name);
        EXPECT_EQ(list(member_id, "17", nullptr, cursor.text).error(), "before_id invalide");
        // Listing again after each refusal shows that the long cursor left the backend able to
        // answer with the same single message.
        const auto page = list(member_id, "17");
        ASSERT_TRUE(page.ok) << page.error();
        ASSERT_EQ(page.value.size(), 1u);
        EXPECT_EQ(page.value[0]["id"], sent.value["id"]);
    }
}

TEST_F(ChannelChatTest, MentionsNotifyOthers) {
    // The text names the owner, the author and a name with no account. Only the owner gets a
    // notification, and the unknown name does not make the send fail.
    ASSERT_TRUE(send(member_id, "17", "salut @owner et @membre et @inconnu").ok);
    const auto notes = [&](std::int32_t who) {
        return count("SELECT COUNT(*) FROM notifications WHERE kind = 'mention' AND user_id = " + std::to_string(who));
    };
    EXPECT_EQ(notes(owner), 1);
    EXPECT_EQ(notes(member_id), 0);
    EXPECT_EQ(text("SELECT payload_json FROM notifications WHERE user_id = " + std::to_string(owner)),
              R"({"channel_id":"17"})");
}

}  // namespace
}  // namespace qzn
