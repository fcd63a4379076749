/*
 * Drives the group conversation calls through the backend: creating, sending, marking as read,
 * listing conversations and paging messages. Limits are tested on both sides, with the accepted
 * case next to the refused one, and table counts show what a refusal left behind. The fixture
 * empties the tables before each test, since many expectations are absolute counts. The last test
 * measures the rows the database reads, not just the answer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "relations_support.hpp"
#include "accounts/antibot.hpp"
#include "social/dm_groups.hpp"
#include "staff/content_policy.hpp"

namespace qzn {
namespace {

// Gives each test three accounts and empty conversation tables. The create and send helpers return
// the raw result so that refusals can be examined, while groups() goes through ok() and is meant
// for lists that must succeed.
class DmGroupsTest : public test::RelationsTest {
protected:
    // The base setup runs first because backend_ is used right after it. The ensure calls come
    // before the DELETE loop, which needs the tables to exist.
    void SetUp() override {
        RelationsTest::SetUp();
        auto ctx = test::routine_ctx(*backend_);
        ensure_dm_group_tables(ctx);
        ensure_content_policy_schema(ctx);
        ensure_antibot_schema(ctx);
        for (const char* table :
             {"dm_groups", "dm_group_members", "dm_group_messages", "user_action_log", "banned_words"})
            sql(std::string("DELETE FROM ") + table);
        alice = user("alice");
        bob = user("bob");
        carol = user("carol");
    }
    // `members` names the others; the caller is identified by the token and becomes the owner.
    test::CallResult create(std::int32_t who, const std::string& name, json members) {
        return call("dm_group_create", {{"token", token(who)}, {"name", name}, {"memberIds", std::move(members)}});
    }
    // The group is passed as json, so an id taken from an earlier answer goes back unchanged and a
    // test can also send -1.
    test::CallResult send(std::int32_t who, json group, const std::string& content) {
        return call("dm_group_send", {{"token", token(who)}, {"groupId", std::move(group)}, {"content", content}});
    }
    json groups(std::int32_t who) { return ok("dm_group_list", {{"token", token(who)}}); }
    std::int32_t alice = 0;
    std::int32_t bob = 0;
    std::int32_t carol = 0;
};

TEST_F(DmGroupsTest, CreateFiltersMembersAndAnswersTheConversation) {
    std::vector<std::int32_t> many;
    for (int i = 0; i < 50; ++i) many.push_back(user("m" + std::to_string(i)));
    // With the caller, 49 others make exactly 50 members, the largest group accepted. All 50 would
    // make 51 and be refused.
    const std::vector<std::int32_t> forty_nine(many.begin(), many.begin() + 49);
    struct Case {
        const char* name;
        std::string group_name;
        json members;
        std::string error;  // empty: created
    };
    const std::string name120(120, 'n');
    // In the "caller and a twice" case the caller, the repeated bob, 0 and -3 are dropped, which
    // leaves one other member where two are needed. An unknown account and a blocked one get the
    // same text. The padded 120-character name is accepted, so its length is taken after trimming.
    const Case cases[] = {
        {"blank name", "   ", {bob, carol}, "Donne un nom au groupe."},
        {"121 characters", name120 + "é", {bob, carol}, "Nom trop long (max 120 caractères)."},
        {"caller and a twice", "G", {alice, bob, bob, 0, -3}, "Un groupe nécessite au moins 2 autres membres."},
        {"50 others", "G", many, "Trop de membres (max 50)."},
        {"no account", "G", {bob, 777777}, "Tu ne peux pas ajouter cet utilisateur."},
        {"blocked member", "G", {bob, carol}, "Tu ne peux pas ajouter cet utilisateur."},
        {"49 others", "G", forty_nine, ""},
        {"120 characters", " " + name120 + " ", {carol, bob, bob}, ""},
    };
    for (const auto& c : cases) {
        // The pair is set again for every case. If the block outlived its own case, the last one,
        // which also adds carol, would be refused.
        set_pair(alice, carol, std::string(c.name) == "blocked member" ? "blocked" : "none", carol);
        const auto before = count("SELECT COUNT(*) FROM dm_groups");
        const auto r = create(alice, c.group_name, c.members);
        if (c.error.empty()) {
            EXPECT_TRUE(r.ok) << c.name << ": " << r.error();
        } else {
            EXPECT_EQ(r.error(), c.error) << c.name;
            // A refused creation must leave no conversation row behind.
            EXPECT_EQ(count("SELECT COUNT(*) FROM dm_groups"), before) << c.name;
        }
    }
    // The two accepted cases add 49 others plus alice, then carol and bob plus alice. The
    // duplicate bob gets no second row.
    EXPECT_EQ(count("SELECT COUNT(*) FROM dm_group_members"), 50 + 3);

    const auto made = create(alice, "  Les trois ", {carol, bob}).value;
    EXPECT_EQ(made["name"], "Les trois");
    EXPECT_EQ(made["owner_id"], alice);
    EXPECT_TRUE(made["avatar_url"].is_null());
    EXPECT_TRUE(made["last_message"].is_null());
    EXPECT_TRUE(made["last_author"].is_null());
    EXPECT_TRUE(made["last_at"].is_null());
    EXPECT_EQ(made["unread_count"], 0);
    EXPECT_EQ(made["created_at"].get<std::string>().size(), 20u);
    ASSERT_EQ(made["members"].size(), 3u);
    // The owner is listed first although the request named carol and bob. Comparing dumps also
    // fixes the key order inside a member.
    EXPECT_EQ(made["members"][0].dump(), json({{"user_id", alice}, {"pseudo", "alice"}, {"avatar", nullptr}}).dump());
    const std::vector<std::string> keys = {"id",           "name",        "owner_id", "avatar_url",   "members",
                                           "last_message", "last_author", "last_at",  "unread_count", "created_at"};
    std::size_t i = 0;
    // Iterates the answer in its own order, so moving a key fails the test even if all values are
    // right.
    for (auto it = made.begin(); it != made.end(); ++it) EXPECT_EQ(it.key(), keys[i++]);
}

TEST_F(DmGroupsTest, SendChecksAndUnreadCounts) {
    const auto id = create(alice, "Trio", {bob, carol}).value["id"];
    const auto outsider = user("dave");
    std::string long_accents;
    // Each "é" takes two bytes in UTF-8, so the text is 8000 bytes long but 4000 characters. Its
    // acceptance proves that the limit counts characters.
    for (int i = 0; i < 4000; ++i) long_accents += "é";
    struct Case {
        const char* name;
        std::int32_t who;
        json group;
        std::string content;
        std::string error;
    };
    // An outsider and an unknown conversation get the same answer, so the caller cannot tell
    // whether the id exists. The accepted case comes last and leaves the single message counted
    // below.
    const Case cases[] = {
        {"blank", alice, id, "  \n", "Message vide."},
        {"4001", alice, id, long_accents + "x", "Message trop long (max 4000 caractères)."},
        {"outsider", outsider, id, "salut", "Tu n'es pas membre de ce groupe."},
        {"no such conversation", alice, 987654, "salut", "Tu n'es pas membre de ce groupe."},
        {"4000", alice, id, long_accents, ""},
    };
    for (const auto& c : cases) {
        const auto r = send(c.who, c.group, c.content);
        if (c.error.empty()) {
            EXPECT_TRUE(r.ok) << c.name << ": " << r.error();
        } else {
            EXPECT_EQ(r.error(), c.error) << c.name;
        }
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM dm_group_messages"), 1);
    EXPECT_FALSE(send(alice, -1, "x").ok);
    // The content is empty too, yet the session error is what comes back: the token is checked
    // before the message.
    EXPECT_EQ(err("dm_group_send", {{"token", "nope"}, {"groupId", id}, {"content", ""}}),
              "Session expirée, reconnecte-toi");

    // A banned word is refused like in the channel chat.
    sql("INSERT INTO banned_words (word, lang, active) VALUES ('patate', 'fr', 1)");
    // The restart comes after the insert, so the send below meets a backend that started with the
    // word already in the table.
    restart(Settings::from_environment());
    EXPECT_NE(send(bob, id, "une patate").error().find("patate"), std::string::npos);

    const auto sent = send(bob, id, "  Salut ").value;
    // The id and created_at are copied from the answer itself, so their values are not tested. The
    // trimmed content, the sender fields and the key order are.
    EXPECT_EQ(sent.dump(), json({{"id", sent["id"]},
                                 {"group_id", id},
                                 {"sender_id", bob},
                                 {"sender_pseudo", "bob"},
                                 {"content", "Salut"},
                                 {"created_at", sent["created_at"]}})
                               .dump());
    // The sender's own messages never count; the others' do until read.
    const auto unread = [&](std::int32_t who) { return groups(who)[0]["unread_count"].get<std::int64_t>(); };
    // Bob never marked the conversation as read, yet alice's long message does not count for him,
    // so sending also moves his own read position. Alice has only "Salut" unread, and carol has
    // both messages. The refused "patate" message is in none of these counts.
    EXPECT_EQ(unread(bob), 0);
    EXPECT_EQ(unread(alice), 1);
    EXPECT_EQ(unread(carol), 2);
    EXPECT_EQ(ok("dm_group_mark_read", {{"token", token(carol)}, {"groupId", id}}), nullptr);
    // Marking again with nothing new to read must succeed in the same way.
    EXPECT_EQ(ok("dm_group_mark_read", {{"token", token(carol)}, {"groupId", id}}), nullptr);
    EXPECT_EQ(unread(carol), 0);
    EXPECT_EQ(groups(carol)[0]["last_message"], "Salut");
    // last_author holds the sender's user id, not a name.
    EXPECT_EQ(groups(carol)[0]["last_author"], bob);
    EXPECT_EQ(err("dm_group_mark_read", {{"token", token(outsider)}, {"groupId", id}}),
              "Tu n'es pas membre de ce groupe.");
}

TEST_F(DmGroupsTest, ListOrderMembersAndNewestMessages) {
    EXPECT_EQ(groups(alice), json::array());
    const auto quiet_old = create(alice, "Ancien", {bob, carol}).value["id"];
    const auto busy = create(alice, "Actif", {bob, carol}).value["id"];
    const auto quiet_new = create(alice, "Récent", {bob, carol}).value["id"];
    // Conversations created one after another can share the same second. Moving this one back an
    // hour gives the two silent conversations a definite order, newest first.
    exec("UPDATE dm_groups SET created_at = NOW() - INTERVAL 1 HOUR WHERE id = ?", quiet_old.get<std::uint64_t>());
    ASSERT_TRUE(send(bob, busy, "hop").ok);
    // A member without an account stays in the table but is not listed.
    exec("INSERT INTO dm_group_members (group_id, user_id) VALUES (?, 55555)", busy.get<std::uint64_t>());
    // The conversation with a message leads the list. The silent ones follow by creation time,
    // with a null last_message.
    const auto list = groups(carol);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]["id"], busy);
    EXPECT_EQ(list[1]["id"], quiet_new);
    EXPECT_EQ(list[2]["id"], quiet_old);
    EXPECT_EQ(list[0]["members"].size(), 3u);
    EXPECT_TRUE(list[1]["last_message"].is_null());

    // Together with "hop" this makes 121 messages, enough to tell the default page of 100 from the
    // whole conversation.
    for (int i = 0; i < 120; ++i)
        exec("INSERT INTO dm_group_messages (group_id, sender_id, content) VALUES (?, ?, ?)", busy.get<std::uint64_t>(),
             alice, std::to_string(i));
    const auto page = [&](json limit) {
        return ok("dm_group_messages_list", {{"token", token(bob)}, {"groupId", busy}, {"limit", limit}});
    };
    struct Case {
        json limit;
        std::size_t size;
    };
    // A null limit falls back to 100, 0 and -1 are raised to 1, and 10000 returns all 121. Even
    // the one-message page must end with "119", so the newest messages are picked first and then
    // shown oldest to newest.
    for (const auto& c : {Case{nullptr, 100}, Case{0, 1}, Case{-1, 1}, Case{10000, 121}}) {
        const auto got = page(c.limit);
        ASSERT_EQ(got.size(), c.size) << c.limit.dump();
        EXPECT_EQ(got.back()["content"], "119") << c.limit.dump();
    }
    // A page of two holds "118" and then "119".
    EXPECT_EQ(page(2)[0]["content"], "118");
    EXPECT_EQ(err("dm_group_messages_list", {{"token", token(user("eve"))}, {"groupId", busy}}),
              "Tu n'es pas membre de ce groupe.");
}

// The list is every client's 5-second poll: each conversation's newest
// message is one step of its index, however long the conversation, and a
// read conversation costs no walk through its messages.
TEST_F(DmGroupsTest, TheListReadsNoLongConversationThrough) {
    // Turns on MariaDB's per-table usage statistics, which have to be counting before the measured
    // call.
    sql("SET GLOBAL userstat = 1");
    const auto long_one = create(alice, "Longue", {bob, carol}).value["id"].get<std::uint64_t>();
    const auto short_one = create(alice, "Courte", {bob, carol}).value["id"].get<std::uint64_t>();
    // seq_1_to_3000 is a virtual table of MariaDB's Sequence engine, so one statement writes m1 to
    // m3000 without 3000 round trips.
    exec(
        "INSERT INTO dm_group_messages (group_id, sender_id, content) SELECT ?, ?, CONCAT('m', seq) FROM "
        "seq_1_to_3000",
        long_one, bob);
    ASSERT_TRUE(send(bob, json(short_one), "dernier").ok);
    // Carol has read both.
    exec("UPDATE dm_group_members SET last_read_id = (SELECT MAX(id) FROM dm_group_messages) WHERE user_id = ?", carol);
    // Refreshes the index statistics after the bulk insert, so the query plan is chosen from the
    // real table size.
    sql("ANALYZE TABLE dm_group_messages");
    // An unmeasured first call keeps any work done just once out of the figure. The counter
    // accumulates, so the cost is the difference between two readings.
    groups(carol);
    const auto before = rows_read_of("dm_group_messages");
    const auto list = groups(carol);
    const auto read = rows_read_of("dm_group_messages") - before;
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["id"], short_one);
    EXPECT_EQ(list[0]["last_message"], "dernier");
    EXPECT_EQ(list[1]["last_message"], "m3000");
    EXPECT_EQ(list[1]["unread_count"], 0);
    // The table holds 3001 messages, so walking through the long conversation even once would far
    // exceed this bound.
    EXPECT_LT(read, 100);
}

}  // namespace
}  // namespace qzn
