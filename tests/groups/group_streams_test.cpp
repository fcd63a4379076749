/*
 * Exercises the registry of who is streaming in a group's channels, through the publish, list and
 * unpublish commands. Publishing checks the request, the session, membership, sanctions and the
 * channel's rules, then writes a row to group_stream_publishers; listing reads recent rows back
 * with names and avatars, and unpublishing deletes the caller's own. The tests prepare groups,
 * channels and sanctions in the database, send commands as different users, and check both the
 * reply and the table. Since that table is shared by every step of a test, rows are cleared or
 * counted deliberately between steps.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "voice_support.hpp"

namespace qzn {
namespace {

// Answers a platform-wide stream sanction and one limited to the group alike.
constexpr const char* kBanned = "Tu es temporairement interdit de diffuser. Consulte tes avertissements.";
// A sanction that cannot be read refuses with the check's own sentence.
constexpr const char* kUnreadable = "Vérification des sanctions impossible pour le moment, réessaie dans un instant.";
// Covers two refusals: a capability restricted to a role the caller lacks, and a rank below the
// channel's minimum.
constexpr const char* kNoStream = "Tu n'as pas la permission de diffuser dans ce salon.";

class GroupStreamsTest : public test::VoiceTest {
protected:
    // Returns the raw result, so that a case can inspect a refusal as well as a success.
    test::CallResult publish(std::int32_t who, const std::string& group_id, const std::string& channel_id,
                             bool webcam = false) {
        return call("group_stream_publish",
                    {{"token", token(who)}, {"groupId", group_id}, {"channelId", channel_id}, {"withWebcam", webcam}});
    }
    // Goes through the helper for successful calls; expected refusals use err directly instead.
    json list(std::int32_t who, const std::string& group_id) {
        return ok("group_stream_list", {{"token", token(who)}, {"groupId", group_id}});
    }
};

TEST_F(GroupStreamsTest, PublishAppliesMembershipSanctionsAndTheChannelRules) {
    const auto owner = user("owner");
    const auto alice = user("alice");
    const auto outsider = user("outsider");
    group("G", owner);
    group("H", owner);
    member("G", alice);
    channel(1, "G", "texte", "text");
    channel(2, "G", "vocal", "voice");
    channel(3, "G", "restreint", "voice");
    channel(4, "G", "coupé", "voice");
    channel(5, "G", "admins", "voice");
    channel(6, "H", "ailleurs", "voice");
    // Channel 3 gets a row for a role Alice does not hold, which is enough to refuse her the
    // stream; the owner passes without holding it.
    role_row(3, role("G", "Streamers"), 0, 0, 0, 1);
    // The last two arguments are the stream switch and its minimum role: channel 4 has streaming
    // off, channel 5 has it on but for admins only.
    voice_settings(4, true, "member", false, "member");
    voice_settings(5, true, "member", true, "admin");

    // Blank ids come before the session.
    const auto blank = [&](const std::string& command, json args) {
        // The token is invalid on purpose: if the session were checked first, its error would hide
        // the one about the blank id.
        args["token"] = "nope";
        return err(command, std::move(args));
    };
    EXPECT_EQ(blank("group_stream_publish", {{"groupId", " "}, {"channelId", "2"}, {"withWebcam", true}}),
              "group_id et channel_id obligatoires.");
    EXPECT_EQ(blank("group_stream_publish", {{"groupId", "G"}, {"channelId", "\t"}, {"withWebcam", true}}),
              "group_id et channel_id obligatoires.");
    EXPECT_EQ(blank("group_stream_unpublish", {{"channelId", "  "}}), "channel_id obligatoire.");
    // 100 characters fit the registry; 101 are refused before anything is written.
    EXPECT_EQ(
        err("group_stream_publish",
            {{"token", token(alice)}, {"groupId", "G"}, {"channelId", std::string(101, 'x')}, {"withWebcam", false}}),
        "group_id et channel_id : 100 caractères au plus.");
    // "é" takes two bytes in UTF-8, so this id is 200 bytes long and still accepted: the limit
    // counts characters.
    std::string hundred;
    for (int i = 0; i < 100; ++i) hundred += "é";
    EXPECT_TRUE(publish(alice, "G", hundred).ok);
    sql("DELETE FROM group_stream_publishers");
    EXPECT_EQ(blank("group_stream_list", {{"groupId", "  "}}), "group_id obligatoire.");
    // The counterpart of the blank cases: with a usable id, the same bad token does produce the
    // session error.
    EXPECT_EQ(blank("group_stream_list", {{"groupId", "G"}}), "Session expirée, reconnecte-toi");

    // One publish attempt: `before` prepares the database just ahead of the call, and `error` is
    // the exact sentence expected.
    struct Case {
        const char* name;
        std::int32_t who;
        const char* group_id;
        const char* channel_id;
        std::function<void()> before;
        const char* error;  // nullptr: stored
    };
    const auto nothing = [] {};
    // A numeric id must name a voice channel of that very group, so 6, 99 and 1 all fail with one
    // sentence. Text such as "lobby" names no channel and is accepted as a free room. A sanction
    // blocks only when it concerns streams and is either global or tied to this group, and one
    // that cannot be read blocks too.
    const Case cases[] = {
        {"non-member", outsider, "G", "2", nothing, "Tu n'es pas membre de ce groupe."},
        {"global stream sanction", alice, "G", "2", [&] { sanction(alice, "stream"); }, kBanned},
        {"stream sanction of this group", alice, "G", "2", [&] { sanction(alice, "stream", "G"); }, kBanned},
        {"stream sanction of another group", alice, "G", "2", [&] { sanction(alice, "stream", "H"); }, nullptr},
        {"party sanction only", alice, "G", "2", [&] { sanction(alice, "party"); }, nullptr},
        {"sanctions unreadable", alice, "G", "2",
         [&] { sql("ALTER TABLE user_sanctions CHANGE scope scope_away VARCHAR(16) NOT NULL"); }, kUnreadable},
        {"another group's channel", alice, "G", "6", nothing, "Channel introuvable."},
        {"no such channel", alice, "G", "99", nothing, "Channel introuvable."},
        {"text channel", alice, "G", "1", nothing, "Channel introuvable."},
        {"restricted capability", alice, "G", "3", nothing, kNoStream},
        {"restricted capability, owner", owner, "G", "3", nothing, nullptr},
        {"stream off", alice, "G", "4", nothing, "Le stream de ce salon est désactivé."},
        {"minimum role", alice, "G", "5", nothing, kNoStream},
        {"open channel", alice, "G", "2", nothing, nullptr},
        {"a room that is no channel", alice, "G", "lobby", nothing, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting empty makes the checks below exact: no row after a refusal, and a single one
        // after a success.
        sql("DELETE FROM group_stream_publishers");
        c.before();
        const auto result = publish(c.who, c.group_id, c.channel_id);
        // Cleanup comes before the checks, so a failing case leaves no sanction behind for the
        // next. The delete names no column and therefore works even while scope is renamed.
        sql("DELETE FROM user_sanctions");
        // The rename is undone only where it happened, since changing a column that does not exist
        // is an SQL error.
        if (count("SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = "
                  "'user_sanctions' AND COLUMN_NAME = 'scope_away'") > 0)
            sql("ALTER TABLE user_sanctions CHANGE scope_away scope VARCHAR(16) NOT NULL");
        if (c.error) {
            EXPECT_FALSE(result.ok);
            EXPECT_EQ(result.error(), c.error);
            EXPECT_EQ(count("SELECT COUNT(*) FROM group_stream_publishers"), 0);
        } else {
            EXPECT_TRUE(result.ok) << result.error();
            EXPECT_EQ(text("SELECT channel_id FROM group_stream_publishers"), c.channel_id);
        }
    }
}

TEST_F(GroupStreamsTest, ListShowsLiveRegistrationsForSixHours) {
    const auto owner = user("owner");
    const auto alice = user("alice");
    const auto outsider = user("outsider");
    group("G", owner);
    member("G", alice);
    // The names sort the opposite way to the ids, so ordering by id would be caught.
    channel(2, "G", "b-vocal", "voice");
    channel(3, "G", "a-vocal", "voice");
    // Alice has two profile rows; the list must take the newer avatar and still show her once per
    // registration.
    exec(
        "INSERT INTO user_profiles (user_id, avatar, updated_at) VALUES (?, 'old.png', NOW() - INTERVAL 1 DAY), (?, "
        "'new.png', NOW())",
        alice, alice);

    EXPECT_EQ(list(owner, "G"), json::array());
    EXPECT_EQ(err("group_stream_list", {{"token", token(outsider)}, {"groupId", "G"}}),
              "Tu n'es pas membre de ce groupe.");

    // A numeric id is kept in its plain form; publishing again refreshes the row.
    EXPECT_TRUE(publish(alice, "G", "+2", true).ok);
    // "+2" and "2" reach the same row, and the second call also replaces the webcam flag, which is
    // checked as false further down.
    EXPECT_TRUE(publish(alice, "G", "2", false).ok);
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_stream_publishers"), 1);
    // Moves Alice's start back so that she sorts before the owner in the same channel; within one
    // second the two could tie.
    sql("UPDATE group_stream_publishers SET started_at = NOW() - INTERVAL 1 MINUTE");
    EXPECT_TRUE(publish(owner, "G", "2").ok);
    EXPECT_TRUE(publish(owner, "G", "3").ok);
    EXPECT_TRUE(publish(owner, "G", "lobby").ok);

    const auto live = list(alice, "G");
    ASSERT_EQ(live.size(), 4u);
    std::vector<std::string> keys;
    // The order of the keys is compared too, and it is not alphabetical: sorted, started_at would
    // come third.
    for (const auto& [key, value] : live[0].items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"channel_id", "channel_name", "user_id", "user_pseudo", "user_avatar",
                                              "with_webcam", "started_at"}));
    // The room that names no channel comes first, then channels by name, earliest start first.
    EXPECT_EQ(live[0]["channel_id"], "lobby");
    EXPECT_TRUE(live[0]["channel_name"].is_null());
    // The owner has no profile row, and the registration is listed all the same, with a null
    // avatar.
    EXPECT_TRUE(live[0]["user_avatar"].is_null());
    EXPECT_EQ(live[1]["channel_name"], "a-vocal");
    EXPECT_EQ(live[2]["channel_name"], "b-vocal");
    EXPECT_EQ(live[2]["user_id"], alice);
    EXPECT_EQ(live[2]["user_pseudo"], "alice");
    EXPECT_EQ(live[2]["user_avatar"], "new.png");
    EXPECT_EQ(live[2]["with_webcam"], false);
    EXPECT_EQ(live[2]["started_at"].get<std::string>().size(), 20u);
    EXPECT_EQ(live[3]["user_id"], owner);

    // Older than six hours: kept but not listed, until published again.
    exec("UPDATE group_stream_publishers SET started_at = NOW() - INTERVAL 7 HOUR WHERE user_id = ?", alice);
    // Alice's row has expired from the list, leaving the owner's three, while the table still
    // holds four.
    EXPECT_EQ(list(owner, "G").size(), 3u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_stream_publishers"), 4);
    // Publishing again renews the start time of the existing row, which brings it back into the
    // list.
    EXPECT_TRUE(publish(alice, "G", "2").ok);
    EXPECT_EQ(list(owner, "G").size(), 4u);

    // Unpublishing removes only the caller's own row, under either form of the id.
    EXPECT_TRUE(ok("group_stream_unpublish", {{"token", token(alice)}, {"channelId", "+2"}}).is_null());
    // Alice has no row in the lobby, yet the call succeeds, and the owner's registration there
    // must survive it.
    EXPECT_TRUE(ok("group_stream_unpublish", {{"token", token(alice)}, {"channelId", "lobby"}}).is_null());
    // Four rows less Alice's one leaves the owner's three.
    EXPECT_EQ(list(owner, "G").size(), 3u);
}

}  // namespace
}  // namespace qzn
