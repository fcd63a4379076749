#include <gtest/gtest.h>

#include <fmt/format.h>

#include <set>

#include "core/errors.hpp"
#include "groups/group_voice_records.hpp"
#include "voice_support.hpp"

namespace qzn {
namespace {

constexpr const char* kVoiceBanned = "Tu es temporairement interdit de vocal. Consulte tes avertissements.";
// A sanction that cannot be read refuses with the check's own sentence.
constexpr const char* kVoiceSanctionsUnreadable =
    "Vérification des sanctions impossible pour le moment, réessaie dans un instant.";
constexpr const char* kNoVoice = "Tu n'as pas la permission de rejoindre ce vocal.";

class GroupVoiceTest : public test::VoiceTest {
protected:
    std::int64_t presence_rows(std::int64_t channel_id) {
        return count(fmt::format("SELECT COUNT(*) FROM group_voice_presence WHERE channel_id = {}", channel_id));
    }
};

// Every rule of the room, as the join and as a ping without a row meet it:
// the same refusal, and nothing written.
TEST_F(GroupVoiceTest, JoinAndPingApplyTheRoomRules) {
    const auto owner = user("owner");
    const auto alice = user("alice");
    const auto outsider = user("outsider");
    const auto moderator = user("modo");
    group("G", owner);
    group("H", owner);
    member("G", alice);
    member("G", moderator, "moderator");
    channel(1, "G", "texte", "text");
    channel(2, "G", "vocal", "voice");
    channel(3, "G", "restreint", "voice");
    channel(4, "G", "coupé", "voice");
    channel(5, "G", "modos", "voice");
    role_row(3, role("G", "Orateurs"), 0, 0, 1, 0);
    voice_settings(4, false, "member", true, "member");
    voice_settings(5, true, "moderator", true, "member");

    struct Case {
        const char* name;
        std::int32_t who;
        std::int64_t channel_id;
        std::function<void()> before;
        const char* error;  // nullptr: admitted
        std::function<void()> after;
    };
    const auto nothing = [] {};
    const Case cases[] = {
        {"no such channel", alice, 99, nothing, "Channel introuvable.", nothing},
        {"text channel", alice, 1, nothing, "Channel non vocal.", nothing},
        {"non-member", outsider, 2, nothing, "Tu n'es pas membre de ce groupe.", nothing},
        {"global party sanction", alice, 2, [&] { sanction(alice, "party"); }, kVoiceBanned,
         [&] { sql("DELETE FROM user_sanctions"); }},
        {"party sanction of another group", alice, 2, [&] { sanction(alice, "party", "H"); }, nullptr,
         [&] { sql("DELETE FROM user_sanctions"); }},
        {"party sanction of this group", alice, 2, [&] { sanction(alice, "party", "G"); }, kVoiceBanned,
         [&] { sql("DELETE FROM user_sanctions"); }},
        {"stream sanction only", alice, 2, [&] { sanction(alice, "stream"); }, nullptr,
         [&] { sql("DELETE FROM user_sanctions"); }},
        {"sanctions unreadable", alice, 2, [&] { sql("ALTER TABLE user_sanctions RENAME TO user_sanctions_away"); },
         kVoiceSanctionsUnreadable, [&] { sql("ALTER TABLE user_sanctions_away RENAME TO user_sanctions"); }},
        {"restricted capability", alice, 3, nothing, kNoVoice, nothing},
        {"restricted capability, owner", owner, 3, nothing, nullptr, nothing},
        {"voice off", alice, 4, nothing, "Le vocal de ce salon est désactivé.", nothing},
        {"voice off, owner", owner, 4, nothing, nullptr, nothing},
        {"minimum role", alice, 5, nothing, kNoVoice, nothing},
        {"minimum role met", moderator, 5, nothing, nullptr, nothing},
        {"open room", alice, 2, nothing, nullptr, nothing},
    };
    for (const auto& c : cases) {
        for (const char* command : {"group_voice_join", "group_voice_ping"}) {
            SCOPED_TRACE(fmt::format("{}: {}", c.name, command));
            sql("DELETE FROM group_voice_presence");
            c.before();
            const auto result = call(command, room(c.who, c.channel_id));
            c.after();
            if (c.error) {
                EXPECT_FALSE(result.ok);
                EXPECT_EQ(result.error(), c.error);
                EXPECT_EQ(count("SELECT COUNT(*) FROM group_voice_presence"), 0);
            } else {
                EXPECT_TRUE(result.ok) << result.error();
                EXPECT_EQ(presence_rows(c.channel_id), 1);
            }
        }
    }
    EXPECT_EQ(err("group_voice_join", {{"token", "nope"}, {"channelId", 2}}), "Session expirée, reconnecte-toi");
}

TEST_F(GroupVoiceTest, RoomListsItsParticipantsAndKeepsTheirFlags) {
    const auto owner = user("owner");
    const auto alice = user("alice");
    const auto outsider = user("outsider");
    group("G", owner);
    member("G", alice);
    channel(2, "G", "vocal", "voice");
    channel(1, "G", "texte", "text");

    const auto first = ok("group_voice_join", room(owner, 2));
    ASSERT_EQ(first.size(), 1u);
    const auto& me = first[0];
    // The record's keys, in order; no avatar gives null; times are 20 characters ending in Z.
    std::vector<std::string> keys;
    for (const auto& [key, value] : me.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"channel_id", "user_id", "pseudo", "avatar_url", "muted", "deafened",
                                              "joined_at", "last_ping_at"}));
    EXPECT_EQ(me["channel_id"], 2);
    EXPECT_EQ(me["user_id"], owner);
    EXPECT_EQ(me["pseudo"], "owner");
    EXPECT_TRUE(me["avatar_url"].is_null());
    EXPECT_EQ(me["joined_at"].get<std::string>().size(), 20u);
    EXPECT_EQ(me["last_ping_at"].get<std::string>().back(), 'Z');

    // Joining again keeps the flags and the join time; the user is listed once.
    EXPECT_TRUE(
        ok("group_voice_set_state", {{"token", token(owner)}, {"channelId", 2}, {"muted", true}, {"deafened", true}})
            .is_null());
    sql("UPDATE group_voice_presence SET joined_at = NOW() - INTERVAL 20 SECOND");
    const auto joined = text("SELECT joined_at FROM group_voice_presence");
    const auto again = ok("group_voice_join", room(owner, 2));
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0]["muted"], true);
    EXPECT_EQ(again[0]["deafened"], true);
    EXPECT_EQ(text("SELECT joined_at FROM group_voice_presence"), joined);

    // A second member sees both, mute included, in joining order.
    const auto both = ok("group_voice_join", room(alice, 2));
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0]["user_id"], owner);
    EXPECT_EQ(both[1]["user_id"], alice);
    EXPECT_EQ(ok("group_voice_list", room(alice, 2)), both);

    // Listing needs a member and a voice channel; setting state and leaving never create a row.
    EXPECT_EQ(err("group_voice_list", room(outsider, 2)), "Tu n'es pas membre de ce groupe.");
    EXPECT_EQ(err("group_voice_list", room(alice, 1)), "Channel non vocal.");
    EXPECT_TRUE(ok("group_voice_set_state",
                   {{"token", token(outsider)}, {"channelId", 2}, {"muted", true}, {"deafened", false}})
                    .is_null());
    EXPECT_TRUE(ok("group_voice_leave", room(outsider, 2)).is_null());
    EXPECT_EQ(presence_rows(2), 2);

    // Leaving takes the row away.
    EXPECT_TRUE(ok("group_voice_leave", room(alice, 2)).is_null());
    EXPECT_EQ(ok("group_voice_list", room(owner, 2)).size(), 1u);
}

// The polled listing checks the channel and the caller in the statement that
// reads the room: it refuses as the checks made one by one refuse, in the same
// order, for every kind of caller and channel.
TEST_F(GroupVoiceTest, ListingRefusesAsTheChecksMadeOneByOne) {
    const auto owner = user("owner");
    const auto admin = user("admin");
    const auto moderator = user("modo");
    const auto plain = user("plain");
    const auto distrusted = user("distrusted");
    const auto banned = user("banned");
    const auto elsewhere = user("elsewhere");
    const auto outsider = user("outsider");
    group("G", owner);
    group("H", elsewhere);
    member("G", admin, "admin");
    member("G", moderator, "moderator");
    member("G", plain);
    member("G", distrusted);
    exec("UPDATE group_members SET group_trust_banned = 1 WHERE group_id = 'G' AND user_id = ?", distrusted);
    exec("INSERT INTO group_bans (group_id, user_id) VALUES ('G', ?)", banned);
    channel(1, "G", "texte", "text");
    channel(2, "G", "vocal", "voice");
    channel(3, "H", "ailleurs", "voice");
    // A voice channel left behind by a group that is gone.
    channel(4, "gone", "orphelin", "voice");
    ok("group_voice_join", room(owner, 2));

    constexpr const char* kNotMember = "Tu n'es pas membre de ce groupe.";
    constexpr const char* kNotVoice = "Channel non vocal.";
    constexpr const char* kNoChannel = "Channel introuvable.";
    struct Case {
        const char* name;
        std::int32_t who;
        std::int64_t channel_id;
        const char* error;  // "" passes
    };
    const Case cases[] = {
        {"owner", owner, 2, ""},
        {"admin", admin, 2, ""},
        {"moderator", moderator, 2, ""},
        {"member", plain, 2, ""},
        {"member the group distrusts", distrusted, 2, ""},
        {"banned", banned, 2, kNotMember},
        {"member of another group", elsewhere, 2, kNotMember},
        {"outsider", outsider, 2, kNotMember},
        {"outsider, text channel", outsider, 1, kNotVoice},
        {"member, text channel", plain, 1, kNotVoice},
        {"member, another group's room", plain, 3, kNotMember},
        {"its own member, that room", elsewhere, 3, ""},
        {"group gone", owner, 4, kNotMember},
        {"no such channel", owner, 99, kNoChannel},
    };
    auto ctx = test::routine_ctx(*backend_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = call("group_voice_list", room(c.who, c.channel_id));
        EXPECT_EQ(result.ok ? std::string() : result.error(), c.error);
        EXPECT_EQ(refusal([&] { require_group_member_strict(ctx, require_voice_channel(ctx, c.channel_id), c.who); }),
                  c.error);
        if (result.ok) {
            EXPECT_EQ(result.value.size(), c.channel_id == 2 ? 1u : 0u);
        }
    }
    EXPECT_EQ(err("group_voice_list", {{"token", "nope"}, {"channelId", 2}}), "Session expirée, reconnecte-toi");
}

// The listing is polled by every member looking at the room: while every
// heartbeat is fresh it only reads, and it deletes once it meets a stale row.
// The pool of a client that runs one command at a time holds one connection,
// whose own counter tells what it sent.
TEST_F(GroupVoiceTest, ListingWritesOnlyWhenItMeetsAStaleRow) {
    const auto owner = user("owner");
    const auto alice = user("alice");
    group("G", owner);
    member("G", alice);
    channel(2, "G", "vocal", "voice");
    for (auto who : {owner, alice}) ok("group_voice_join", room(who, 2));
    auto ctx = test::routine_ctx(*backend_);
    const auto deletes = [&] {
        auto pooled = ctx.db().acquire();
        const auto rows = pooled->query_text("SHOW SESSION STATUS LIKE 'Com_delete'");
        return rows.empty() ? std::int64_t{-1} : std::stoll(rows.front().str(1));
    };
    const auto listed = [&] { return ok("group_voice_list", room(owner, 2)).size(); };

    const auto before = deletes();
    ASSERT_EQ(ctx.db().size(), 1u);
    EXPECT_EQ(listed(), 2u);
    EXPECT_EQ(listed(), 2u);
    ASSERT_EQ(ctx.db().size(), 1u);
    EXPECT_EQ(deletes(), before);

    exec("UPDATE group_voice_presence SET last_ping_at = NOW() - INTERVAL 47 SECOND WHERE user_id = ?", alice);
    EXPECT_EQ(listed(), 1u);
    ASSERT_EQ(ctx.db().size(), 1u);
    EXPECT_EQ(deletes(), before + 1);
    EXPECT_EQ(presence_rows(2), 1);
    EXPECT_EQ(listed(), 1u);
    EXPECT_EQ(deletes(), before + 1);
}

// The heartbeat window is 45 s. The rows are aged two seconds either side of
// it, so that a second ticking between the ageing and the listing cannot
// move a row across the edge.
TEST_F(GroupVoiceTest, StaleHeartbeatsArePurgedByTheListing) {
    const auto owner = user("owner");
    const auto alice = user("alice");
    const auto bob = user("bob");
    group("G", owner);
    member("G", alice);
    member("G", bob);
    channel(2, "G", "vocal", "voice");
    for (auto who : {owner, alice, bob}) ok("group_voice_join", room(who, 2));
    exec("UPDATE group_voice_presence SET last_ping_at = NOW() - INTERVAL 43 SECOND WHERE user_id = ?", alice);
    exec("UPDATE group_voice_presence SET last_ping_at = NOW() - INTERVAL 47 SECOND WHERE user_id = ?", bob);
    std::set<std::int32_t> listed;
    for (const auto& p : ok("group_voice_list", room(owner, 2))) listed.insert(p["user_id"].get<std::int32_t>());
    EXPECT_EQ(listed, (std::set<std::int32_t>{owner, alice}));
    // A ping after the purge brings the member back with fresh flags.
    EXPECT_TRUE(ok("group_voice_ping", room(bob, 2)).is_null());
    EXPECT_EQ(ok("group_voice_list", room(owner, 2)).size(), 3u);
}

// The room's rules hold after the join: the next heartbeat of a member they
// now refuse takes the member out of the room.
TEST_F(GroupVoiceTest, PingRemovesAMemberTheRulesNowRefuse) {
    const auto owner = user("owner");
    const auto alice = user("alice");
    group("G", owner);
    member("G", alice);
    channel(2, "G", "vocal", "voice");

    struct Case {
        const char* name;
        std::function<void()> change;
        const char* error;
        std::function<void()> undo;
    };
    const Case cases[] = {
        {"sanction", [&] { sanction(alice, "party", "G"); }, kVoiceBanned, [&] { sql("DELETE FROM user_sanctions"); }},
        {"capability", [&] { role_row(2, role("G", "Orateurs"), 0, 0, 1, 0); }, kNoVoice,
         [&] { sql("DELETE FROM group_channel_role_perms"); }},
        {"voice off", [&] { voice_settings(2, false, "member", true, "member"); },
         "Le vocal de ce salon est désactivé.", [&] { sql("DELETE FROM channel_settings"); }},
        {"minimum role", [&] { voice_settings(2, true, "admin", true, "member"); }, kNoVoice,
         [&] { sql("DELETE FROM channel_settings"); }},
        {"no longer a member", [&] { exec("DELETE FROM group_members WHERE user_id = ?", alice); },
         "Tu n'es pas membre de ce groupe.", [&] { member("G", alice); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ok("group_voice_join", room(owner, 2));
        ok("group_voice_join", room(alice, 2));
        EXPECT_TRUE(ok("group_voice_ping", room(alice, 2)).is_null());
        c.change();
        EXPECT_EQ(err("group_voice_ping", room(alice, 2)), c.error);
        EXPECT_EQ(presence_rows(2), 1);
        EXPECT_EQ(ok("group_voice_list", room(owner, 2)).size(), 1u);
        c.undo();
    }
}

TEST_F(GroupVoiceTest, SignalsReachTheirAddresseeOnceInOrder) {
    const auto owner = user("owner");
    const auto alice = user("alice");
    const auto bob = user("bob");
    const auto outsider = user("outsider");
    group("G", owner);
    member("G", alice);
    member("G", bob);
    channel(2, "G", "vocal", "voice");
    channel(1, "G", "texte", "text");
    ok("group_voice_join", room(alice, 2));
    const auto send = [&](std::int32_t from, std::int64_t channel_id, std::int32_t to, const std::string& kind,
                          const std::string& payload) {
        return call(
            "group_voice_send_signal",
            {{"token", token(from)}, {"channelId", channel_id}, {"toUser", to}, {"kind", kind}, {"payload", payload}});
    };

    struct Case {
        const char* name;
        test::CallResult result;
        const char* error;  // nullptr: stored
    };
    const Case cases[] = {
        // To oneself comes first, even with a bad kind and a missing channel.
        {"self", send(alice, 99, alice, "candidate", "x"), "Destinataire invalide."},
        {"kind Offer", send(alice, 2, bob, "Offer", "x"), "Type de signal inconnu."},
        {"kind ICE", send(alice, 2, bob, "ICE", "x"), "Type de signal inconnu."},
        {"kind candidate", send(alice, 2, bob, "candidate", "x"), "Type de signal inconnu."},
        {"kind empty", send(alice, 2, bob, "", "x"), "Type de signal inconnu."},
        {"65537 bytes", send(alice, 2, bob, "offer", std::string(65537, 'a')),
         "Payload trop volumineux (max 65536 octets)."},
        {"32769 two-byte characters",
         send(alice, 2, bob, "offer",
              [] {
                  std::string s;
                  for (int i = 0; i < 32769; ++i) s += "é";
                  return s;
              }()),
         "Payload trop volumineux (max 65536 octets)."},
        {"no such channel", send(alice, 99, bob, "ice", "x"), "Channel introuvable."},
        {"text channel", send(alice, 1, bob, "ice", "x"), "Channel non vocal."},
        {"addressee not a member", send(alice, 2, outsider, "ice", "x"), "Tu n'es pas membre de ce groupe."},
        {"sender not a member", send(outsider, 2, bob, "ice", "x"), "Tu n'es pas membre de ce groupe."},
        {"sender not in the room", send(bob, 2, alice, "ice", "x"), "Tu n'es pas dans ce vocal."},
        {"65536 bytes to a member not in the room", send(alice, 2, bob, "offer", std::string(65536, 'a')), nullptr},
        {"empty payload", send(alice, 2, bob, "answer", ""), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.error) {
            EXPECT_FALSE(c.result.ok);
            EXPECT_EQ(c.result.error(), c.error);
        } else {
            EXPECT_TRUE(c.result.ok) << c.result.error();
        }
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_voice_signals"), 2);

    // A sender whose heartbeat has gone stale no longer signals.
    sql("UPDATE group_voice_presence SET last_ping_at = NOW() - INTERVAL 50 SECOND");
    EXPECT_EQ(send(alice, 2, bob, "ice", "x").error(), "Tu n'es pas dans ce vocal.");

    const auto collected = ok("group_voice_consume_signals", room(bob, 2));
    ASSERT_EQ(collected.size(), 2u);
    std::vector<std::string> keys;
    for (const auto& [key, value] : collected[0].items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "from_user", "kind", "payload", "created_at"}));
    EXPECT_EQ(collected[0]["from_user"], alice);
    EXPECT_EQ(collected[0]["kind"], "offer");
    EXPECT_EQ(collected[0]["payload"].get<std::string>().size(), 65536u);
    EXPECT_EQ(collected[1]["kind"], "answer");
    EXPECT_LT(collected[0]["id"].get<std::int64_t>(), collected[1]["id"].get<std::int64_t>());
    EXPECT_EQ(ok("group_voice_consume_signals", room(bob, 2)), json::array());
}

TEST_F(GroupVoiceTest, ConsumeAnswersTwoHundredAtATimeAndPurgesExpiredSignals) {
    const auto owner = user("owner");
    const auto bob = user("bob");
    group("G", owner);
    member("G", bob);
    channel(2, "G", "vocal", "voice");
    // 250 pending for bob, straight in the table.
    std::string values;
    for (int i = 0; i < 250; ++i) values += fmt::format("{}(2, {}, {}, 'ice', '{}')", i ? "," : "", owner, bob, i);
    sql("INSERT INTO group_voice_signals (channel_id, from_user, to_user, kind, payload) VALUES " + values);
    const auto first = ok("group_voice_consume_signals", room(bob, 2));
    ASSERT_EQ(first.size(), 200u);
    EXPECT_EQ(first[0]["payload"], "0");
    EXPECT_EQ(first[199]["payload"], "199");
    const auto second = ok("group_voice_consume_signals", room(bob, 2));
    ASSERT_EQ(second.size(), 50u);
    EXPECT_EQ(second[0]["payload"], "200");
    EXPECT_EQ(ok("group_voice_consume_signals", room(bob, 2)), json::array());

    // Anyone's consume in the room purges what is more than 30 s old, whoever
    // it is for; a younger signal stays. Aged two seconds either side of the edge.
    exec(
        "INSERT INTO group_voice_signals (channel_id, from_user, to_user, kind, payload, created_at) VALUES (2, ?, ?, "
        "'ice', 'old', NOW() - INTERVAL 32 SECOND), (2, ?, ?, 'ice', 'young', NOW() - INTERVAL 28 SECOND)",
        bob, owner, bob, owner);
    EXPECT_EQ(ok("group_voice_consume_signals", room(bob, 2)), json::array());
    const auto left = ok("group_voice_consume_signals", room(owner, 2));
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]["payload"], "young");
}

// The table check runs once per process: a signals table left with a foreign
// column by an older client is rebuilt at the first voice command, and a
// column added while the client runs is not met with a drop at every call.
TEST_F(GroupVoiceTest, DriftedSignalsTableIsRebuiltOnce) {
    const auto owner = user("owner");
    group("G", owner);
    channel(2, "G", "vocal", "voice");
    sql("DROP TABLE group_voice_signals");
    sql("CREATE TABLE group_voice_signals (id BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY, channel_id BIGINT NOT NULL, "
        "from_user INT NOT NULL, to_user INT NOT NULL, kind VARCHAR(16) NOT NULL, payload MEDIUMTEXT NOT NULL, "
        "created_at TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, legacy_room VARCHAR(32) NULL)");
    exec("INSERT INTO group_voice_signals (channel_id, from_user, to_user, kind, payload) VALUES (2, 5, ?, 'ice', 'x')",
         owner);
    const auto columns = [&] {
        return count(
            "SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = "
            "'group_voice_signals'");
    };
    // As after a restart: the table check has not run in this process yet.
    test::routine_ctx(*backend_).ensured().clear();
    EXPECT_EQ(ok("group_voice_consume_signals", room(owner, 2)), json::array());
    EXPECT_EQ(columns(), 7);
    sql("ALTER TABLE group_voice_signals ADD COLUMN later_note VARCHAR(8) NULL");
    exec("INSERT INTO group_voice_signals (channel_id, from_user, to_user, kind, payload) VALUES (2, 5, ?, 'ice', 'y')",
         owner);
    EXPECT_EQ(ok("group_voice_consume_signals", room(owner, 2)).size(), 1u);
    EXPECT_EQ(columns(), 8);
    sql("ALTER TABLE group_voice_signals DROP COLUMN later_note");
}

}  // namespace
}  // namespace qzn
