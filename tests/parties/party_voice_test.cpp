/*
 * Runs the voice commands of a party channel against real tables and checks both their answers and
 * the rows they leave. Two tables carry the state: presence rows, which joins and pings create and
 * a heartbeat time keeps alive, and signals, which wait until their addressee collects them. The
 * two meet in sending, which needs a sender with a fresh presence row, while collecting needs
 * none. Tests change rules and age rows with direct SQL between commands, so time limits are
 * checked without waiting.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <set>

#include "parties/party_channel_perms.hpp"
#include "parties/party_roles.hpp"
#include "parties/party_voice.hpp"
#include "party_support.hpp"

namespace qzn {
namespace {

constexpr const char* kBanned = "Tu es temporairement interdit de vocal. Consulte tes avertissements.";
// A sanction that cannot be read refuses with the check's own sentence.
constexpr const char* kUnreadable = "Vérification des sanctions impossible pour le moment, réessaie dans un instant.";
// Refusals are compared by exact text. When several rules would refuse the same call, the sentence
// returned shows which one was applied first.
constexpr const char* kNoVoice = "Tu n'as pas la permission de rejoindre ce vocal.";
constexpr const char* kNotMember = "Tu n'es pas membre de cette partie.";

// Adds voice tables and channel builders to the party fixture. Channels, reservations and most
// rows are written by SQL, so a test can set up states without going through the commands it
// checks.
class PartyVoiceTest : public test::PartyTest {
protected:
    void SetUp() override {
        PartyTest::SetUp();
        auto ctx = test::routine_ctx(*backend_);
        // The tables have to exist before the loop below empties them, because a DELETE on a
        // missing table is an error. Emptying them keeps presence, signals or reservations of an
        // earlier test from changing the counts.
        ensure_party_channel_perms_table(ctx);
        ensure_party_voice_tables(ctx);
        for (const char* table : {"party_voice_presence", "party_voice_signals", "party_channel_role_perms"})
            sql(std::string("DELETE FROM ") + table);
    }
    std::int64_t channel(std::int64_t party_id, const std::string& name, const std::optional<std::string>& kind) {
        if (!kind) {
            // An old row whose kind is NULL reads as text.
            sql("ALTER TABLE party_channels MODIFY kind VARCHAR(16) NULL DEFAULT 'text'");
        }
        // The kind is stored exactly as given, which lets tests create channels of kind "Voice" or
        // "system". An empty optional is written as NULL.
        return static_cast<std::int64_t>(
            conn->exec("INSERT INTO party_channels (party_id, name, kind, position) VALUES (?, ?, ?, 1)", party_id,
                       name, kind)
                .last_insert_id);
    }
    // The same arguments serve join, ping, list, leave and consume, which is why the rules test
    // can run two commands over one table of cases.
    json room(std::int32_t user_id, std::int64_t channel_id) const {
        return args(user_id, {{"channelId", channel_id}});
    }
    std::int64_t presence_rows(std::int64_t channel_id) {
        return count("SELECT COUNT(*) FROM party_voice_presence WHERE channel_id = ?", channel_id);
    }
    // One row that grants can_voice to a role is enough to reserve the channel: an ordinary member
    // without that role is then refused, though no row names that member.
    void reserve_voice(std::int64_t channel_id, std::int64_t role_id) {
        exec(
            "INSERT INTO party_channel_role_perms (channel_id, role_id, can_view, can_send, can_voice, can_stream) "
            "VALUES (?, ?, 0, 0, 1, 0)",
            channel_id, role_id);
    }
    test::CallResult send(std::int32_t from, std::int64_t channel_id, std::int32_t to, const std::string& kind,
                          const std::string& payload) {
        return call("party_voice_send_signal",
                    args(from, {{"channelId", channel_id}, {"toUser", to}, {"kind", kind}, {"payload", payload}}));
    }
};

// Every rule of the channel, as the join and a ping without a row meet it:
// the same refusal, and nothing written.
TEST_F(PartyVoiceTest, JoinAndPingApplyTheChannelRules) {
    const auto host = user("host");
    const auto alice = user("alice");
    const auto speaker = user("speaker");
    const auto outsider = user("outsider");
    group("G", host);
    group("H", host);
    const auto id = party("G", host);
    join(id, alice);
    join(id, speaker);
    const auto text_channel = channel(id, "texte", "text");
    const auto system_channel = channel(id, "logs", "system");
    const auto voice = channel(id, "vocal", "voice");
    const auto hybrid = channel(id, "mixte", "hybrid");
    const auto stream = channel(id, "scène", "stream");
    // Differs from the admitted kind only by its capital letter, so kinds are matched with regard
    // to case.
    const auto upper = channel(id, "Vocal", "Voice");
    const auto restricted = channel(id, "orateurs", "voice");
    const auto speakers = party_role(id, "orateurs", 1);
    give_role(id, speaker, speakers);
    reserve_voice(restricted, speakers);
    // The manager never receives the speakers role. Being let into the reserved channel therefore
    // rests on the permission to manage channels alone.
    const auto manager = user("manager");
    join(id, manager);
    give_role(id, manager, party_role(id, "gestion", party_permission::kManageChannels));

    // before sets up the obstacle and after removes it. Both run around each command, so twice per
    // case, and must leave the database as they found it.
    struct Case {
        const char* name;
        std::int32_t who;
        std::int64_t channel_id;
        std::function<void()> before;
        const char* error;  // nullptr: admitted
        std::function<void()> after;
    };
    const auto nothing = [] {};
    const auto lift = [&] { sql("DELETE FROM user_sanctions"); };
    // Rows with two obstacles fix the order of the rules. A sanctioned outsider is told about
    // membership, so that comes before the ban; a banned member without the role is told about the
    // ban, so that comes before the reservation. A party ban counts when it has no group or names
    // G, but not when it names H, and a stream ban does not count here.
    const Case cases[] = {
        {"no such channel", alice, 987654, nothing, "Channel introuvable.", nothing},
        {"text channel", alice, text_channel, nothing, "Channel non vocal.", nothing},
        {"system channel", alice, system_channel, nothing, "Channel non vocal.", nothing},
        {"kind Voice", alice, upper, nothing, "Channel non vocal.", nothing},
        {"non-member", outsider, voice, nothing, kNotMember, nothing},
        {"non-member and sanctioned", outsider, voice, [&] { sanction(outsider, "party"); }, kNotMember, lift},
        {"party ban", alice, voice, [&] { sanction(alice, "party"); }, kBanned, lift},
        {"party ban of this group", alice, voice, [&] { sanction(alice, "party", "G"); }, kBanned, lift},
        {"party ban of another group", alice, voice, [&] { sanction(alice, "party", "H"); }, nullptr, lift},
        {"stream ban only", alice, voice, [&] { sanction(alice, "stream"); }, nullptr, lift},
        {"ban unreadable", alice, voice, [&] { sql("ALTER TABLE user_sanctions RENAME TO user_sanctions_away"); },
         kUnreadable, [&] { sql("ALTER TABLE user_sanctions_away RENAME TO user_sanctions"); }},
        {"banned and without the role", alice, restricted, [&] { sanction(alice, "party"); }, kBanned, lift},
        {"voice reserved to a role", alice, restricted, nothing, kNoVoice, nothing},
        {"voice reserved, role held", speaker, restricted, nothing, nullptr, nothing},
        {"voice reserved, channel manager", manager, restricted, nothing, nullptr, nothing},
        {"voice reserved, host", host, restricted, nothing, nullptr, nothing},
        {"voice", alice, voice, nothing, nullptr, nothing},
        {"hybrid", alice, hybrid, nothing, nullptr, nothing},
        {"stream", alice, stream, nothing, nullptr, nothing},
    };
    for (const auto& c : cases) {
        for (const char* command : {"party_voice_join", "party_voice_ping"}) {
            SCOPED_TRACE(fmt::format("{}: {}", c.name, command));
            // Emptied before each command, not just each case. Otherwise the ping would find the
            // row left by the join, and the test would not show that an admitted ping creates one
            // itself.
            sql("DELETE FROM party_voice_presence");
            c.before();
            const auto result = call(command, room(c.who, c.channel_id));
            // The result is already held, so the obstacle can go at once. This matters most for
            // the renamed sanctions table, which later cases write to.
            c.after();
            if (c.error) {
                EXPECT_FALSE(result.ok);
                EXPECT_EQ(result.error(), c.error);
                // A refusal is checked against the whole table, not just the channel, so a row
                // written under another channel id would be noticed too.
                EXPECT_EQ(count("SELECT COUNT(*) FROM party_voice_presence"), 0);
            } else {
                EXPECT_TRUE(result.ok) << result.error();
                EXPECT_EQ(presence_rows(c.channel_id), 1);
            }
        }
    }
    // Created after the loop, since this call also changes the column definition to accept NULL.
    const auto old_kind = channel(id, "ancien", std::nullopt);
    EXPECT_EQ(err("party_voice_join", room(alice, old_kind)), "Channel non vocal.");
    EXPECT_EQ(err("party_voice_join", {{"token", "nope"}, {"channelId", voice}}), "Session expirée, reconnecte-toi");
}

TEST_F(PartyVoiceTest, ChannelListsItsParticipantsAndKeepsTheirFlags) {
    const auto host = user("host");
    const auto alice = user("alice");
    const auto neighbour = user("neighbour");
    const auto outsider = user("outsider");
    group("G", host);
    // Neighbour belongs to the group but never joins the party, which makes the later listing a
    // check of group access alone.
    member("G", neighbour);
    const auto id = party("G", host);
    join(id, alice);
    const auto voice = channel(id, "vocal", "voice");
    const auto text_channel = channel(id, "texte", "text");

    EXPECT_EQ(ok("party_voice_list", room(host, voice)), json::array());
    // Joining answers with the participant list, the caller included, so no separate listing is
    // needed.
    const auto first = ok("party_voice_join", room(host, voice));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(test::keys_of(first[0]), (std::vector<std::string>{"channel_id", "user_id", "pseudo", "avatar_url",
                                                                 "muted", "deafened", "joined_at", "last_ping_at"}));
    EXPECT_EQ(first[0]["channel_id"], voice);
    EXPECT_EQ(first[0]["user_id"], host);
    EXPECT_EQ(first[0]["pseudo"], "host");
    EXPECT_TRUE(first[0]["avatar_url"].is_null());
    EXPECT_EQ(first[0]["muted"], false);
    EXPECT_EQ(first[0]["joined_at"].get<std::string>().size(), 20u);
    EXPECT_EQ(first[0]["last_ping_at"].get<std::string>().back(), 'Z');

    // Joining again keeps the flags and the join time.
    EXPECT_TRUE(
        ok("party_voice_set_state", args(host, {{"channelId", voice}, {"muted", true}, {"deafened", true}})).is_null());
    // Without this shift a join that reset the time could land in the same second and go
    // unnoticed. It also places host 20 seconds ahead of alice, which makes the order of the
    // two-person list below certain.
    sql("UPDATE party_voice_presence SET joined_at = NOW() - INTERVAL 20 SECOND");
    const auto joined = text("SELECT joined_at FROM party_voice_presence");
    const auto again = ok("party_voice_join", room(host, voice));
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0]["muted"], true);
    EXPECT_EQ(again[0]["deafened"], true);
    EXPECT_EQ(text("SELECT joined_at FROM party_voice_presence"), joined);

    const auto both = ok("party_voice_join", room(alice, voice));
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0]["user_id"], host);
    EXPECT_EQ(both[1]["user_id"], alice);
    // Whoever may see the party sees who is in its voice: a member of its group too.
    EXPECT_EQ(ok("party_voice_list", room(neighbour, voice)), both);
    EXPECT_EQ(err("party_voice_list", room(outsider, voice)), "Tu n'as pas accès à cette partie.");
    EXPECT_EQ(err("party_voice_list", room(alice, text_channel)), "Channel non vocal.");
    EXPECT_EQ(err("party_voice_list", room(alice, 987654)), "Channel introuvable.");

    // Setting state and leaving never create a row.
    EXPECT_TRUE(
        ok("party_voice_set_state", args(outsider, {{"channelId", voice}, {"muted", true}, {"deafened", false}}))
            .is_null());
    // An outsider who has no row gets the same empty answer as a participant who leaves. The count
    // of 2 confirms that neither call added or removed anything.
    EXPECT_TRUE(ok("party_voice_leave", room(outsider, voice)).is_null());
    EXPECT_EQ(presence_rows(voice), 2);
    // A participant whose account is gone is not listed.
    exec("DELETE FROM users WHERE id = ?", alice);
    EXPECT_EQ(ok("party_voice_list", room(host, voice)).size(), 1u);
    EXPECT_TRUE(ok("party_voice_leave", room(host, voice)).is_null());
    // The row left belongs to alice: the listing skipped her because her account is gone, but did
    // not delete her presence.
    EXPECT_EQ(presence_rows(voice), 1);
}

// The heartbeat window is 45 s; rows are aged two seconds either side of it
// so that a second ticking between the ageing and the listing cannot move a
// row across the edge.
TEST_F(PartyVoiceTest, StaleHeartbeatsArePurgedByTheListing) {
    const auto host = user("host");
    const auto alice = user("alice");
    const auto bob = user("bob");
    group("G", host);
    const auto id = party("G", host);
    join(id, alice);
    join(id, bob);
    const auto voice = channel(id, "vocal", "voice");
    for (auto who : {host, alice, bob}) ok("party_voice_join", room(who, voice));
    // With a 45 s window, 42 s is still fresh and 48 s is stale, so alice stays and bob goes.
    exec("UPDATE party_voice_presence SET last_ping_at = NOW() - INTERVAL 42 SECOND WHERE user_id = ?", alice);
    // The muted flag is set so that the end of the test can tell a new row from an old one. Had
    // the listing merely hidden bob, his ping would revive a row that is still muted.
    exec("UPDATE party_voice_presence SET last_ping_at = NOW() - INTERVAL 48 SECOND, muted = 1 WHERE user_id = ?", bob);
    std::set<std::int32_t> listed;
    // Gathered into a set because the three joins may share a second, which leaves their order
    // open.
    for (const auto& p : ok("party_voice_list", room(host, voice))) listed.insert(p["user_id"].get<std::int32_t>());
    EXPECT_EQ(listed, (std::set<std::int32_t>{host, alice}));
    // A ping after the purge brings the member back with fresh flags.
    EXPECT_TRUE(ok("party_voice_ping", room(bob, voice)).is_null());
    // Rows that joined in the same second come in either order.
    const auto back = ok("party_voice_list", room(host, voice));
    ASSERT_EQ(back.size(), 3u);
    for (const auto& p : back)
        if (p["user_id"] == bob) {
            EXPECT_EQ(p["muted"], false);
        }
}

// The channel's rules hold after the join: the next heartbeat of a member
// they now refuse takes the member out of the channel.
TEST_F(PartyVoiceTest, PingRemovesAMemberTheRulesNowRefuse) {
    const auto host = user("host");
    const auto alice = user("alice");
    group("G", host);
    const auto id = party("G", host);
    join(id, alice);
    const auto voice = channel(id, "vocal", "voice");
    // Alice never receives this role, so reserving the channel for it shuts her out.
    const auto speakers = party_role(id, "orateurs", 1);

    struct Case {
        const char* name;
        std::function<void()> change;
        const char* error;
        std::function<void()> undo;
    };
    // Each undo must restore admission fully, because the next round starts by having alice join
    // again. For the membership case that means joining the party once more.
    const Case cases[] = {
        {"ban", [&] { sanction(alice, "party"); }, kBanned, [&] { sql("DELETE FROM user_sanctions"); }},
        {"capability", [&] { reserve_voice(voice, speakers); }, kNoVoice,
         [&] { sql("DELETE FROM party_channel_role_perms"); }},
        {"no longer a member", [&] { exec("DELETE FROM group_party_members WHERE user_id = ?", alice); }, kNotMember,
         [&] { join(id, alice); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ok("party_voice_join", room(host, voice));
        ok("party_voice_join", room(alice, voice));
        // This ping has to succeed first. It shows that the refusal after change() comes from the
        // changed rule and not from something already wrong.
        EXPECT_TRUE(ok("party_voice_ping", room(alice, voice)).is_null());
        c.change();
        EXPECT_EQ(err("party_voice_ping", room(alice, voice)), c.error);
        // Host and alice were both present, so one remaining row means that the refused ping
        // deleted hers and left the other alone.
        EXPECT_EQ(presence_rows(voice), 1);
        EXPECT_EQ(ok("party_voice_list", room(host, voice)).size(), 1u);
        c.undo();
    }
}

TEST_F(PartyVoiceTest, SignalsReachTheirAddresseeOnceInOrder) {
    const auto host = user("host");
    const auto alice = user("alice");
    const auto bob = user("bob");
    const auto outsider = user("outsider");
    group("G", host);
    const auto id = party("G", host);
    join(id, alice);
    join(id, bob);
    const auto voice = channel(id, "vocal", "voice");
    const auto text_channel = channel(id, "texte", "text");
    // Only alice enters the channel. Bob stays a plain member, which lets the cases show that an
    // addressee need not be present while a sender must be.
    ok("party_voice_join", room(alice, voice));
    // Each "é" takes two bytes in UTF-8, so 32768 of them make exactly 65536 bytes and pass, while
    // 32769 make 65538 and fail. A limit counted in characters would accept both.
    const auto two_byte = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += "é";
        return s;
    };

    // Holds a finished result, not an action: the sends run while the array is being built, from
    // top to bottom, and the loop afterwards only compares. Rows that store a signal therefore
    // also decide the order of collection.
    struct Case {
        const char* name;
        test::CallResult result;
        const char* error;  // nullptr: stored
    };
    const Case cases[] = {
        // To oneself comes first, even with a bad kind and a missing channel.
        {"self", send(alice, 987654, alice, "candidate", std::string(65537, 'a')), "Destinataire invalide."},
        {"kind Offer", send(alice, voice, bob, "Offer", "x"), "Type de signal inconnu."},
        {"kind ICE", send(alice, voice, bob, "ICE", "x"), "Type de signal inconnu."},
        {"kind candidate", send(alice, voice, bob, "candidate", "x"), "Type de signal inconnu."},
        {"65537 bytes", send(alice, voice, bob, "offer", std::string(65537, 'a')),
         "Payload trop volumineux (max 65536 octets)."},
        {"32769 two-byte characters", send(alice, voice, bob, "offer", two_byte(32769)),
         "Payload trop volumineux (max 65536 octets)."},
        {"no such channel", send(alice, 987654, bob, "ice", "x"), "Channel introuvable."},
        {"text channel", send(alice, text_channel, bob, "ice", "x"), "Channel non vocal."},
        {"sender not a member", send(outsider, voice, bob, "ice", "x"), kNotMember},
        {"addressee not a member", send(alice, voice, outsider, "ice", "x"), kNotMember},
        {"sender not in the channel", send(bob, voice, alice, "ice", "x"), "Tu n'es pas dans ce vocal."},
        {"65536 bytes to a member not in the channel", send(alice, voice, bob, "offer", std::string(65536, 'a')),
         nullptr},
        {"32768 two-byte characters", send(alice, voice, bob, "answer", two_byte(32768)), nullptr},
        {"ice", send(alice, voice, bob, "ice", "{}"), nullptr},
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
    // Matches the three rows without an error: offer, answer and ice. The refused sends stored
    // nothing.
    EXPECT_EQ(count("SELECT COUNT(*) FROM party_voice_signals"), 3);

    // A sender whose heartbeat has gone stale no longer signals.
    sql("UPDATE party_voice_presence SET last_ping_at = NOW() - INTERVAL 50 SECOND");
    // Alice's row still exists but is 50 s old, past the 45 s window, so she gets the same refusal
    // as someone who never joined.
    EXPECT_EQ(send(alice, voice, bob, "ice", "x").error(), "Tu n'es pas dans ce vocal.");

    // Bob collects without having joined the channel, and the signals alice sent earlier still
    // arrive although her heartbeat is now stale.
    const auto collected = ok("party_voice_consume_signals", room(bob, voice));
    ASSERT_EQ(collected.size(), 3u);
    EXPECT_EQ(test::keys_of(collected[0]),
              (std::vector<std::string>{"id", "from_user", "kind", "payload", "created_at"}));
    EXPECT_EQ(collected[0]["from_user"], alice);
    EXPECT_EQ(collected[0]["kind"], "offer");
    // The largest payload comes back at full length, so it is not cut on its way through the
    // table.
    EXPECT_EQ(collected[0]["payload"].get<std::string>().size(), 65536u);
    EXPECT_EQ(collected[1]["kind"], "answer");
    EXPECT_EQ(collected[2]["payload"], "{}");
    EXPECT_LT(collected[0]["id"].get<std::int64_t>(), collected[1]["id"].get<std::int64_t>());
    // Collecting removes what it returns, so a second call finds nothing.
    EXPECT_EQ(ok("party_voice_consume_signals", room(bob, voice)), json::array());
}

TEST_F(PartyVoiceTest, ConsumeAnswersTwoHundredAtATimeAndPurgesExpiredSignals) {
    const auto host = user("host");
    const auto bob = user("bob");
    group("G", host);
    const auto id = party("G", host);
    join(id, bob);
    const auto voice = channel(id, "vocal", "voice");
    const auto other = channel(id, "autre", "voice");
    std::string values;
    // Builds a single INSERT of 250 rows, with a comma before each row but the first. The payload
    // is the row's index, which lets the checks below name the exact signal at either end of a
    // batch.
    for (int i = 0; i < 250; ++i)
        values += fmt::format("{}({}, {}, {}, 'ice', '{}')", i ? "," : "", voice, host, bob, i);
    sql("INSERT INTO party_voice_signals (channel_id, from_user, to_user, kind, payload) VALUES " + values);
    const auto first = ok("party_voice_consume_signals", room(bob, voice));
    // The first call takes payloads 0 to 199 and leaves the other 50 for the next, so a long queue
    // is drained over several calls without loss or repetition.
    ASSERT_EQ(first.size(), 200u);
    EXPECT_EQ(first[0]["payload"], "0");
    EXPECT_EQ(first[199]["payload"], "199");
    const auto second = ok("party_voice_consume_signals", room(bob, voice));
    ASSERT_EQ(second.size(), 50u);
    EXPECT_EQ(second[0]["payload"], "200");
    EXPECT_EQ(ok("party_voice_consume_signals", room(bob, voice)), json::array());

    // Anyone's collection in the channel purges what is more than 30 s old,
    // whoever it is for; a younger message stays, and so does an old one of
    // another channel. Aged two seconds either side of the edge.
    exec(
        "INSERT INTO party_voice_signals (channel_id, from_user, to_user, kind, payload, created_at) VALUES (?, ?, ?, "
        "'ice', 'old', NOW() - INTERVAL 32 SECOND), (?, ?, ?, 'ice', 'young', NOW() - INTERVAL 28 SECOND), (?, ?, ?, "
        "'ice', 'elsewhere', NOW() - INTERVAL 32 SECOND)",
        voice, bob, host, voice, bob, host, other, bob, host);
    // Bob gets an empty list because all three messages are addressed to host.
    EXPECT_EQ(ok("party_voice_consume_signals", room(bob, voice)), json::array());
    const auto left = ok("party_voice_consume_signals", room(host, voice));
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]["payload"], "young");
    // This message is as old as the purged one, at 32 s, but belongs to the other channel, which
    // nobody has collected from.
    EXPECT_EQ(count("SELECT COUNT(*) FROM party_voice_signals WHERE channel_id = ?", other), 1);
}

// The table check runs once per process: a signals table left with a
// foreign column by an older client is rebuilt at the first voice command,
// and a column added while the client runs meets no drop at every call.
TEST_F(PartyVoiceTest, DriftedSignalsTableIsRebuiltOnce) {
    const auto host = user("host");
    group("G", host);
    const auto id = party("G", host);
    const auto voice = channel(id, "vocal", "voice");
    sql("DROP TABLE party_voice_signals");
    // Seven expected columns plus legacy_room, so eight before the rebuild.
    sql("CREATE TABLE party_voice_signals (id BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY, channel_id BIGINT NOT NULL, "
        "from_user INT NOT NULL, to_user INT NOT NULL, kind VARCHAR(16) NOT NULL, payload MEDIUMTEXT NOT NULL, "
        "created_at TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, legacy_room VARCHAR(32) NULL)");
    // This row would be delivered to host if the table were merely altered. The empty answer below
    // shows that a rebuild drops the waiting signals along with the foreign column.
    exec("INSERT INTO party_voice_signals (channel_id, from_user, to_user, kind, payload) VALUES (?, 5, ?, 'ice', 'x')",
         voice, host);
    const auto columns = [&] {
        return count(
            "SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = "
            "'party_voice_signals'");
    };
    // SetUp has already had the tables checked, so that record is cleared to make the next voice
    // command check them again.
    test::routine_ctx(*backend_).ensured().clear();
    EXPECT_EQ(ok("party_voice_consume_signals", room(host, voice)), json::array());
    EXPECT_EQ(columns(), 7);
    sql("ALTER TABLE party_voice_signals ADD COLUMN later_note VARCHAR(8) NULL");
    exec("INSERT INTO party_voice_signals (channel_id, from_user, to_user, kind, payload) VALUES (?, 5, ?, 'ice', 'y')",
         voice, host);
    // The signal arrives and the count stays at 8, the seven columns plus later_note. A second
    // rebuild would have lost both the message and the column.
    EXPECT_EQ(ok("party_voice_consume_signals", room(host, voice)).size(), 1u);
    EXPECT_EQ(columns(), 8);
    // Takes the extra column away again, so that the table is back to its seven columns when the
    // test ends.
    sql("ALTER TABLE party_voice_signals DROP COLUMN later_note");
}

}  // namespace
}  // namespace qzn
