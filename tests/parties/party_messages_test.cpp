/*
 * Checks party chat through the send, list, edit and delete commands. The fixture builds one
 * group, one party and two text channels, and its helpers turn a caller and a channel into command
 * arguments. The tests judge the command's answer first, then read the tables for effects the
 * answer doesn't carry, such as who deleted a message. Error texts are compared word for word, so
 * a reworded message or a changed order of checks fails here. The id 987654 stands for a row that
 * doesn't exist.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "parties/party_channel_perms.hpp"
#include "party_support.hpp"
#include "staff/content_policy.hpp"

namespace qzn {
namespace {

class PartyMessagesTest : public test::PartyTest {
protected:
    // The base SetUp has to run first, as the context is built from the inherited backend_. The
    // two ensure calls come before the deletes, which need their tables to exist.
    void SetUp() override {
        PartyTest::SetUp();
        auto ctx = test::routine_ctx(*backend_);
        ensure_content_policy_schema(ctx);
        ensure_party_channel_perms_table(ctx);
        sql("DELETE FROM banned_words");
        sql("DELETE FROM moderation_violations");
        sql("DELETE FROM party_channel_role_perms");
        // Emptying the table is not enough: a word list cached during an earlier test could still
        // be applied to this one.
        invalidate_banned_words_cache(ctx);
        host = user("host");
        fan = user("fan");
        other = user("other");
        stranger = user("stranger");
        // These rows build on each other: the party names the group, and join and channel need the
        // party's id. The stranger is put in neither the group nor the party.
        group("G", host);
        id = party("G", host);
        join(id, fan);
        join(id, other);
        chat = channel("chat");
        side = channel("à côté");
    }

    // Inserts the channel row directly and returns its new id. It reads the fixture's party id, so
    // it can't be called before the party is created.
    std::int64_t channel(const std::string& name, const std::string& kind = "text") {
        return static_cast<std::int64_t>(
            conn->exec("INSERT INTO party_channels (party_id, name, kind) VALUES (?, ?, ?)", id, name, kind)
                .last_insert_id);
    }
    // Returns the raw result, so a test can look at a refusal as well as a success. Without
    // reply_to the argument goes out as JSON null.
    test::CallResult send(std::int32_t caller, std::int64_t channel_id, const std::string& content,
                          json reply_to = nullptr) {
        return call(
            "party_chat_send",
            args(caller, {{"channelId", channel_id}, {"content", content}, {"replyToMessageId", std::move(reply_to)}}));
    }
    // For messages that are expected to go through. A refusal is recorded as a failure but doesn't
    // stop the test, and 0 is returned because a refused call has no id to read.
    std::int64_t posted(std::int32_t caller, std::int64_t channel_id, const std::string& content,
                        json reply_to = nullptr) {
        const auto result = send(caller, channel_id, content, std::move(reply_to));
        EXPECT_TRUE(result.ok) << result.error();
        return result.ok ? result.value["id"].get<std::int64_t>() : 0;
    }
    json page(std::int32_t caller, std::int64_t channel_id, json limit = nullptr, json before = nullptr) {
        return ok(
            "party_chat_list",
            args(caller, {{"channelId", channel_id}, {"limit", std::move(limit)}, {"beforeId", std::move(before)}}));
    }

    std::int32_t host = 0, fan = 0, other = 0, stranger = 0;
    std::int64_t id = 0, chat = 0, side = 0;
};

TEST_F(PartyMessagesTest, PagesRunOldestFirstWithinTheirBounds) {
    EXPECT_EQ(page(fan, chat), json::array());
    // Direct inserts keep this test free of the sending rules. The number in the text rises with
    // the id, so a page can be recognised by its first and last text.
    for (int i = 1; i <= 250; ++i) {
        exec("INSERT INTO party_messages (channel_id, party_id, user_id, content) VALUES (?, ?, ?, ?)", chat, id, fan,
             fmt::format("m{}", i));
    }
    struct Case {
        const char* name;
        json limit;
        std::size_t size;
        const char* first;
    };
    // Each page ends at the newest message, so its first text follows from its size: 250 - 50 + 1
    // = 201 by default, and 250 - 200 + 1 = 51 for a limit of 500, which is cut to 200. Zero and
    // negative limits are raised to 1.
    const Case cases[] = {
        {"no limit", nullptr, 50, "m201"},
        {"limit 0", 0, 1, "m250"},
        {"negative limit", -3, 1, "m250"},
        {"limit 500", 500, 200, "m51"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto messages = page(fan, chat, c.limit);
        ASSERT_EQ(messages.size(), c.size);
        EXPECT_EQ(messages.front()["content"], c.first);
        EXPECT_EQ(messages.back()["content"], "m250");
    }
    // beforeId is exclusive: the newest page starts at m201, and asking for what precedes that id
    // gives m151 to m200, with no message repeated or skipped.
    const auto newest = page(fan, chat, 50);
    const auto earlier = page(fan, chat, 50, newest.front()["id"]);
    EXPECT_EQ(earlier.front()["content"], "m151");
    EXPECT_EQ(earlier.back()["content"], "m200");
    // No id is below 1, so this page is empty, and an empty page is an array rather than null or
    // an error.
    EXPECT_EQ(page(fan, chat, 50, 1), json::array());
    EXPECT_EQ(err("party_chat_list", args(stranger, {{"channelId", chat}})), "Tu n'as pas accès à cette partie.");
    EXPECT_EQ(err("party_chat_list", args(fan, {{"channelId", 987654}})), "Canal introuvable.");
}

TEST_F(PartyMessagesTest, SendingChecksTheCallerTheChannelAndTheText) {
    // The word is inserted before this test's first send. Nothing drops the cache afterwards, so a
    // list loaded by an earlier send might not contain it.
    exec("INSERT INTO banned_words (word, lang, active) VALUES ('patate', 'fr', 1)");
    const auto server = channel("serveur", "dedicated");
    const auto in_side = posted(fan, side, "ailleurs");
    // Each é takes two bytes in UTF-8, so this text is 4000 characters but 8000 bytes. It would be
    // refused if the limit counted bytes.
    std::string longest;
    for (int i = 0; i < 4000; ++i) longest += "é";
    struct Case {
        const char* name;
        std::int32_t caller;
        std::int64_t channel_id;
        std::string content;
        const char* error;  // nullptr: posted
    };
    // The padded 4000-character text passes because blanks are trimmed before the length is
    // measured. The banned word is found whatever its case and quoted as stored, but it must stand
    // alone: "patates_douces" is accepted. That case is also the last one posted to chat, which
    // the check after the loop relies on.
    const Case cases[] = {
        {"stranger", stranger, chat, "salut", "Tu n'es pas membre de cette partie."},
        {"blanks only", fan, chat, " \n\t ", "Message vide."},
        {"4001 characters", fan, chat, longest + "a", "Message trop long (max 4000 caractères)."},
        {"banned word", fan, chat, "une Patate !",
         "Ce message contient un mot interdit par la politique de modération : « patate »."},
        {"server channel without MANAGE_SERVER", fan, server, "x",
         "Permission MANAGE_SERVER requise pour le channel serveur."},
        {"no such channel", fan, 987654, "x", "Canal introuvable."},
        {"4000 two-byte characters", fan, chat, "  " + longest + "  ", nullptr},
        {"a banned word inside a longer word", fan, chat, "patates_douces", nullptr},
        {"host in the server channel", host, server, "<b>gras</b>", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Counted anew for each case, since accepted cases add rows that later ones must not be
        // blamed for.
        const auto before = count("SELECT COUNT(*) FROM party_messages");
        const auto result = send(c.caller, c.channel_id, c.content);
        if (c.error) {
            EXPECT_FALSE(result.ok);
            EXPECT_EQ(result.error(), c.error);
            EXPECT_EQ(count("SELECT COUNT(*) FROM party_messages"), before);
        } else {
            ASSERT_TRUE(result.ok) << result.error();
            EXPECT_EQ(count("SELECT COUNT(*) FROM party_messages"), before + 1);
        }
    }
    // One violation for the whole table: the banned word was logged although its message was
    // refused, and the other refusals and the accepted longer word logged nothing.
    EXPECT_EQ(count("SELECT COUNT(*) FROM moderation_violations WHERE source_type = 'party_chat'"), 1);
    EXPECT_EQ(err("party_chat_list", args(fan, {{"channelId", server}})),
              "Permission MANAGE_SERVER requise pour lire le channel serveur.");
    EXPECT_EQ(text("SELECT content FROM party_messages WHERE channel_id = ? ORDER BY id DESC LIMIT 1", chat),
              "patates_douces");

    // A reply to another channel's message is posted without the reply.
    const auto original = posted(other, chat, "question ?");
    const auto sent = send(fan, chat, "  réponse  ", original);
    ASSERT_TRUE(sent.ok) << sent.error();
    // The whole vector is compared, so an added, missing or reordered field fails the test.
    EXPECT_EQ(test::keys_of(sent.value),
              (std::vector<std::string>{"id", "channel_id", "party_id", "user_id", "author_pseudo", "author_nickname",
                                        "author_username_style", "author_avatar", "content", "created_at", "edited_at",
                                        "deleted_at", "reply_to_id", "reply_to_pseudo", "reply_to_content"}));
    EXPECT_EQ(sent.value["content"], "réponse");
    EXPECT_EQ(sent.value["author_pseudo"], "fan");
    EXPECT_EQ(sent.value["reply_to_id"], original);
    EXPECT_EQ(sent.value["reply_to_pseudo"], "other");
    EXPECT_EQ(sent.value["reply_to_content"], "question ?");
    const auto crossed = send(fan, chat, "croisé", in_side);
    ASSERT_TRUE(crossed.ok);
    EXPECT_TRUE(crossed.value["reply_to_id"].is_null());
    EXPECT_TRUE(crossed.value["reply_to_content"].is_null());
}

TEST_F(PartyMessagesTest, ReservedCapabilitiesCloseReadingAndWriting) {
    const auto writers = party_role(id, "rédaction", 2);
    const auto readers = party_role(id, "lecture", 2);
    give_role(id, other, writers);
    // Giving can_send to one role closes writing to members without it. can_view is 0 in this row,
    // so reading stays open to the others.
    exec("INSERT INTO party_channel_role_perms (channel_id, role_id, can_view, can_send) VALUES (?, ?, 0, 1)", chat,
         writers);
    // Here reading is reserved, for a role that is given to nobody. A plain member is therefore
    // shut out, while the host still reads the channel without holding the role.
    exec("INSERT INTO party_channel_role_perms (channel_id, role_id, can_view, can_send) VALUES (?, ?, 1, 0)", side,
         readers);
    EXPECT_EQ(send(fan, chat, "x").error(), "Tu n'as pas la permission d'écrire dans ce salon.");
    posted(other, chat, "x");
    posted(host, chat, "x");
    // Two messages, from the role holder and from the host. The refused one left no row, and fan
    // can still read what he can't write to.
    EXPECT_EQ(page(fan, chat).size(), 2u);
    EXPECT_EQ(err("party_chat_list", args(fan, {{"channelId", side}})), "Tu n'as pas accès à ce salon.");
    EXPECT_EQ(page(host, side), json::array());
}

TEST_F(PartyMessagesTest, EditsAreTheAuthorsAndDeletionIsSoftAndFinal) {
    const auto mine = posted(fan, chat, "premier");
    // The reply is posted while its target still has text, so the listing further down shows what
    // deletion does to a quote already made.
    const auto reply = posted(other, chat, "réponse", mine);
    const auto edit = [&](std::int32_t caller, std::int64_t message_id, const std::string& content) {
        return call("party_chat_edit", args(caller, {{"messageId", message_id}, {"content", content}}));
    };
    const auto remove = [&](std::int32_t caller, std::int64_t message_id) {
        return call("party_chat_delete", args(caller, {{"messageId", message_id}}));
    };
    EXPECT_EQ(edit(other, mine, "x").error(), "Tu ne peux modifier que tes propres messages.");
    EXPECT_EQ(edit(fan, 987654, "x").error(), "Message introuvable.");
    EXPECT_EQ(edit(fan, mine, "  ").error(), "Message vide.");
    const auto edited = edit(fan, mine, " modifié ");
    ASSERT_TRUE(edited.ok) << edited.error();
    EXPECT_EQ(edited.value["content"], "modifié");
    EXPECT_FALSE(edited.value["edited_at"].is_null());

    EXPECT_EQ(remove(other, mine).error(), "Réservé à l'auteur ou à un admin de la party.");
    // The host may delete a message he didn't write, although editing is kept to the author. The
    // row stays: the answer has empty content and a deleted_at time.
    const auto deleted = remove(host, mine);
    ASSERT_TRUE(deleted.ok) << deleted.error();
    EXPECT_EQ(deleted.value["content"], "");
    EXPECT_FALSE(deleted.value["deleted_at"].is_null());
    EXPECT_EQ(count("SELECT deleted_by FROM party_messages WHERE id = ?", mine), host);
    // Deleting again succeeds and changes nothing. The author gets the same answer as the host
    // did, and deleted_by still names the host, who came first.
    EXPECT_EQ(remove(fan, mine).value, deleted.value);
    EXPECT_EQ(count("SELECT deleted_by FROM party_messages WHERE id = ?", mine), host);
    EXPECT_EQ(edit(fan, mine, "encore").error(), "Ce message a été supprimé.");
    // Authorship is checked before deletion: someone else gets the same refusal as on a live
    // message and isn't told that it was deleted.
    EXPECT_EQ(edit(other, mine, "encore").error(), "Tu ne peux modifier que tes propres messages.");

    // A deleted message keeps its place and its edited_at. The reply still points at it and names
    // its author, but the quoted text is now empty.
    const auto listed = page(fan, chat);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0]["content"], "");
    EXPECT_FALSE(listed[0]["edited_at"].is_null());
    EXPECT_EQ(listed[1]["id"], reply);
    EXPECT_EQ(listed[1]["reply_to_content"], "");
    EXPECT_EQ(listed[1]["reply_to_pseudo"], "fan");

    // An author without an account row, and a reply whose target is gone.
    exec(
        "INSERT INTO party_messages (channel_id, party_id, user_id, content, reply_to_message_id) VALUES (?, ?, "
        "987654, 'fantôme', 987654)",
        chat, id);
    // The missing author gets a pseudo made from the id, and the avatar is null. The reply keeps
    // its reply_to_id, but the quoted author and text are null, unlike the empty text quoted from
    // a message that was merely deleted.
    const auto ghost = page(fan, chat).back();
    EXPECT_EQ(ghost["author_pseudo"], "user-987654");
    EXPECT_TRUE(ghost["author_avatar"].is_null());
    EXPECT_EQ(ghost["reply_to_id"], 987654);
    EXPECT_TRUE(ghost["reply_to_pseudo"].is_null());
    EXPECT_TRUE(ghost["reply_to_content"].is_null());
}

}  // namespace
}  // namespace qzn
