// The moderation of a streamer's channel through the dispatch: the tables,
// the moderator life cycle, bans, chat reports and the moderation log.
#include <gtest/gtest.h>

#include <future>

#include "social/notifications.hpp"
#include "streaming/stream_chat.hpp"
#include "streaming/stream_moderation.hpp"
#include "support/call.hpp"
#include "support/seed.hpp"

namespace qzn {
namespace {

using test::seed_user;
using test::sign_in;

// Runs the moderation commands by name, each carrying a session token, and compares both the
// answer and the rows left behind with what a streamer, a moderator and a viewer should get. The
// commands go through the backend, while the separate connection conn plants rows and reads them
// back, so a test can build states no command would produce, such as a moderator without an
// account. Set-up has a fixed order: ensure the tables, empty them, seed the three accounts, then
// sign them in. Many tests walk a table of steps or cases, and where the steps share one row, each
// starts from the state the previous one left.
class StreamModerationTest : public test::BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        conn = database().connect();
        auto ctx = test::routine_ctx(*backend_);
        ensure_stream_moderation_tables(ctx);
        ensure_notifications_tables(ctx);
        ensure_stream_chat_table(ctx);  // the chat history the reports read lines from
        // Rows are deleted rather than tables dropped, so this has to come after the ensure calls,
        // and before the seeding below, which it would otherwise erase. It also lets tests count
        // whole tables without filtering on their own users.
        for (const char* table : {"users", "user_profiles", "notifications", "stream_moderators", "stream_bans",
                                  "stream_mod_log", "stream_chat_reports", "stream_chat_messages"})
            conn->exec_text(std::string("DELETE FROM ") + table);
        streamer = seed_user(*conn, "zed", "zed@example.test");
        mod = seed_user(*conn, "bob", "bob@example.test");
        viewer = seed_user(*conn, "cat", "cat@example.test");
        streamer_token = sign_in(*backend_, streamer, "zed");
        mod_token = sign_in(*backend_, mod, "bob");
        viewer_token = sign_in(*backend_, viewer, "cat");
    }
    std::int64_t count(std::string_view sql) { return conn->query_one(sql)->i64(0); }
    bool table_exists(std::string_view name) {
        return conn->query_one(
                       "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND "
                       "TABLE_NAME = ?",
                       name)
                   ->i64(0) > 0;
    }
    // Reads the status straight from the table. The word "none" stands for the absence of a row,
    // which lets the step tables express a refused or revoked moderator in the same column as
    // "pending" and "active".
    std::string status_of(std::int32_t s, std::int32_t m) {
        auto row =
            conn->query_one("SELECT status FROM stream_moderators WHERE streamer_id = ? AND moderator_id = ?", s, m);
        return row ? row->str(0) : "none";
    }
    // The streamer's log as "action target detail" lines, oldest first.
    std::vector<std::string> log_lines(std::int32_t s) {
        // Ordering by id gives insertion order even when several entries fall in the same second.
        // A NULL target prints as 0, so each entry still has the same shape, for example "unban
        // 123 panel by 7" for a streamer whose id is 7.
        std::vector<std::string> out;
        for (const auto& r : conn->query("SELECT action, COALESCE(target_user_id, 0), detail, actor_id FROM "
                                         "stream_mod_log WHERE streamer_id = ? ORDER BY id",
                                         s))
            out.push_back(fmt::format("{} {} {} by {}", r.str(0), r.i64(1), r.str(2), r.i64(3)));
        return out;
    }
    // The arguments come in by value, so adding the token changes only the copy and the constant
    // step tables can be reused as they are.
    json with_token(const std::string& token, json args) {
        args["token"] = token;
        return args;
    }
    // Writes the row directly, which leaves no log entry and no notification and accepts ids
    // without an account. Tests that count log lines or need an odd state rely on that.
    void make_moderator(std::int32_t s, std::int32_t m, const char* status = "active") {
        conn->exec("INSERT INTO stream_moderators (streamer_id, moderator_id, status) VALUES (?, ?, ?)", s, m, status);
    }

    std::unique_ptr<db::Connection> conn;
    std::int32_t streamer = 0, mod = 0, viewer = 0;
    std::string streamer_token, mod_token, viewer_token;
};

TEST_F(StreamModerationTest, TablesAreCreatedOncePerProcess) {
    for (const char* table : {"stream_moderators", "stream_bans", "stream_mod_log", "stream_chat_reports"})
        EXPECT_TRUE(table_exists(table)) << table;
    // STATISTICS holds one row per column of an index, so 13 is the sum of the key widths, not the
    // number of keys. Adding a column to one of these keys, or using one of the names on another
    // table of this schema, changes the count.
    EXPECT_EQ(count("SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() AND "
                    "INDEX_NAME IN ('idx_strmod_mod', 'uniq_ban', 'idx_banned', 'idx_streamer', 'uniq_report', "
                    "'idx_report_streamer')"),
              13);  // every column of the six keys

    // Once ensured, the step does not touch the database again in this
    // process; a new process creates what is missing.
    conn->exec_text("DROP TABLE stream_mod_log");
    // This context comes from the same Backend that already ensured the tables during set-up, so
    // the second call is expected to do nothing and the dropped table stays away.
    auto ctx = test::routine_ctx(*backend_);
    ensure_stream_moderation_tables(ctx);
    EXPECT_FALSE(table_exists("stream_mod_log"));
    // A new Backend object plays the part of a new process, since what has already been ensured is
    // forgotten with the old one. The old object is destroyed by this assignment, hence a context
    // made anew below instead of reusing ctx. The connection conn comes from the database helper
    // and goes on working.
    backend_ = std::make_unique<Backend>([url = database().url()] { return url; }, 4);
    auto fresh = test::routine_ctx(*backend_);
    ensure_stream_moderation_tables(fresh);
    EXPECT_TRUE(table_exists("stream_mod_log"));
}

// Takes one streamer and one candidate through invitation, acceptance, refusal and revocation as a
// single sequence, then checks that the log and the notifications add up to the steps that
// succeeded.
TEST_F(StreamModerationTest, ModeratorLifeCycle) {
    struct Step {
        const char* who;  // "streamer" or "mod"
        const char* command;
        json args;
        std::string error;  // empty: answers null
        std::string status_after;
    };
    // The order matters, because each step acts on the row left by the one before. Of the twelve
    // steps seven succeed and five are refused. The last two fail whatever the row holds: one
    // names the streamer himself, the other an id without an account.
    const Step steps[] = {
        {"streamer", "stream_mod_invite", {{"targetUserId", mod}}, "", "pending"},
        {"streamer", "stream_mod_invite", {{"targetUserId", mod}}, "", "pending"},  // again: refreshed
        {"mod", "stream_mod_respond", {{"streamerId", streamer}, {"accept", true}}, "", "active"},
        {"streamer", "stream_mod_invite", {{"targetUserId", mod}}, "Cet utilisateur est déjà modérateur.", "active"},
        {"mod",
         "stream_mod_respond",
         {{"streamerId", streamer}, {"accept", true}},
         "Aucune invitation de modération en attente.",
         "active"},
        {"streamer", "stream_mod_revoke", {{"moderatorId", mod}}, "", "none"},
        {"mod",
         "stream_mod_respond",
         {{"streamerId", streamer}, {"accept", false}},
         "Aucune invitation de modération en attente.",
         "none"},
        {"streamer", "stream_mod_invite", {{"targetUserId", mod}}, "", "pending"},  // after a revoke
        {"mod", "stream_mod_respond", {{"streamerId", streamer}, {"accept", false}}, "", "none"},
        {"streamer", "stream_mod_revoke", {{"moderatorId", mod}}, "", "none"},  // never invited: still logged
        {"streamer",
         "stream_mod_invite",
         {{"targetUserId", streamer}},
         "Tu ne peux pas te désigner toi-même modérateur.",
         "none"},
        {"streamer", "stream_mod_invite", {{"targetUserId", 999999}}, "Utilisateur introuvable.", "none"},
    };
    for (const auto& s : steps) {
        // Each side of the relation acts with its own session; the streamer invites and revokes,
        // the invited user responds. The token alone tells the command who is acting.
        const auto& token = std::string(s.who) == "mod" ? mod_token : streamer_token;
        auto r = call(s.command, with_token(token, s.args));
        if (s.error.empty()) {
            EXPECT_TRUE(r.ok) << s.command << " " << s.args << ": " << r.error();
            EXPECT_EQ(r.value, nullptr);
        } else {
            EXPECT_EQ(r.error(), s.error) << s.command << " " << s.args;
        }
        // Checked after refused steps as well, so an error that still altered the row would show.
        // Inviting an active moderator, for instance, must leave him "active" and not put him back
        // to "pending".
        EXPECT_EQ(status_of(streamer, mod), s.status_after) << s.command << " " << s.args;
    }
    const auto m = std::to_string(mod);
    const auto by_s = " by " + std::to_string(streamer);
    const auto by_m = " by " + m;
    // Seven lines for the seven successful steps: a refused command writes nothing, while a
    // repeated invitation and a revocation that removes no row each write theirs. The actor is the
    // moderator for accept and refuse, and the streamer for the rest.
    EXPECT_EQ(log_lines(streamer), (std::vector<std::string>{
                                       "mod-invite " + m + " invitation envoyée" + by_s,
                                       "mod-invite " + m + " invitation envoyée" + by_s,
                                       "mod-accept " + m + " invitation acceptée" + by_m,
                                       "mod-remove " + m + " modérateur révoqué" + by_s,
                                       "mod-invite " + m + " invitation envoyée" + by_s,
                                       "mod-refuse " + m + " invitation refusée" + by_m,
                                       "mod-remove " + m + " modérateur révoqué" + by_s,
                                   }));
    // Three invitations succeeded, the first, its repetition and the one after the revocation, and
    // each notified the user again. The doubled quote in the SQL text is one apostrophe in the
    // stored body.
    EXPECT_EQ(count("SELECT COUNT(*) FROM notifications WHERE kind = 'moderator_invite' AND title = 'Invitation "
                    "modérateur' AND body = 'zed t''invite à modérer sa chaîne.'"),
              3);
    auto accepted = conn->query("SELECT user_id, title, body, payload_json FROM notifications WHERE kind = 'system'");
    ASSERT_EQ(accepted.size(), 1u);  // a refusal notifies nobody
    EXPECT_EQ(accepted[0].i32(0), streamer);
    EXPECT_EQ(accepted[0].str(1), "Modérateur accepté");
    EXPECT_EQ(accepted[0].str(2), "bob a accepté de modérer ta chaîne.");
    EXPECT_EQ(accepted[0].str(3), "{}");

    // A token that matches no session is refused before anything else is looked at.
    EXPECT_EQ(err("stream_mod_invite", {{"token", "nobody"}, {"targetUserId", mod}}),
              "Session expirée, reconnecte-toi");
    // Blanks and tabs around a token are dropped before the session is looked up. The list is
    // empty because the last successful steps left no row for this streamer.
    EXPECT_EQ(ok("stream_mod_list", {{"token", "  " + streamer_token + "\t"}, {"streamerId", streamer}}),
              json::array());
}

// Checks that the name shown in an invitation reaches the notification body as it is and the JSON
// payload properly escaped, and that an inviter without an account sends nothing.
TEST_F(StreamModerationTest, InvitationPayloadCarriesTheNameAsJson) {
    struct Case {
        std::string name;  // empty: the inviter's account row is gone, and its session with it
        std::string pseudo;
    };
    // The second name mixes a quote, a backslash, an escape character, a tab and a backspace,
    // which would break the payload if it were pasted in unescaped. None of the names contains a
    // space, which the blank check further down depends on.
    const Case cases[] = {
        {"Zed", "Zed"},
        {"Z\"e\\d\x1b\t\b", "Z\"e\\d\x1b\t\b"},
        {"", "(inconnu)"},
    };
    for (const auto& c : cases) {
        conn->exec_text("DELETE FROM notifications");
        // This id has no row in users. Signing it in still yields a token, but the command answers
        // with the expired session error, so the account is looked up as well as the session.
        std::int32_t inviter = 424242;
        std::string token = sign_in(*backend_, inviter, "ghost");
        if (!c.name.empty()) {
            // The session was opened under the name "zed" and only the users row changes here.
            // Finding the new name in the body and payload shows that it is read from the table at
            // the time of the invitation.
            conn->exec("UPDATE users SET username = ? WHERE id = ?", c.name, streamer);
            inviter = streamer;
            token = streamer_token;
        }
        if (c.name.empty()) {
            EXPECT_EQ(err("stream_mod_invite", {{"token", token}, {"targetUserId", viewer}}),
                      "Session expirée, reconnecte-toi");
            EXPECT_EQ(count("SELECT COUNT(*) FROM notifications"), 0);
            continue;
        }
        ok("stream_mod_invite", {{"token", token}, {"targetUserId", viewer}});
        auto row = conn->query_one("SELECT body, payload_json FROM notifications WHERE user_id = ?", viewer);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->str(0), c.pseudo + " t'invite à modérer sa chaîne.");
        const auto payload = json::parse(row->str(1));
        // Comparing the dumped text pins the order of the keys along with their values, and shows
        // that streamer_id is a number here, whereas the list commands answer ids as strings.
        EXPECT_EQ(payload.dump(), json({{"streamer_id", inviter}, {"streamer_pseudo", c.pseudo}}).dump());
        // Since the names have no space, both searches find nothing and agree. A space after a
        // colon or comma in the payload would give a position on the left only. A name with a
        // space in it would make this comparison meaningless.
        EXPECT_EQ(row->str(1).find(' '), c.pseudo.find(' '));  // no blank of its own
        // The next case invites the same viewer, so the row goes away to give it a first
        // invitation rather than a refreshed one.
        conn->exec_text("DELETE FROM stream_moderators");
    }
    EXPECT_EQ(json_quote("a\x08z\x7f\xc3\xa9"), "\"a\\u0008z\x7f\xc3\xa9\"");
}

// The streamer invites again while the invited user accepts: whatever the
// interleaving, an acceptance is never turned back into an invitation.
TEST_F(StreamModerationTest, InvitationRacingAnAcceptanceKeepsTheModeratorActive) {
    // One round may well run the two commands one after the other, so the race is repeated to give
    // different interleavings a chance. Every round starts again from a single pending row.
    for (int round = 0; round < 25; ++round) {
        conn->exec_text("DELETE FROM stream_moderators");
        make_moderator(streamer, mod, "pending");
        // The async policy is required: with the default one the library may put off both calls
        // until get(), and they would then run in turn on this thread.
        auto invite = std::async(std::launch::async, [&] {
            return call("stream_mod_invite", {{"token", streamer_token}, {"targetUserId", mod}});
        });
        auto accept = std::async(std::launch::async, [&] {
            return call("stream_mod_respond", {{"token", mod_token}, {"streamerId", streamer}, {"accept", true}});
        });
        // Both results are collected before anything is asserted, so neither command is still at
        // work when the status is read.
        const auto invited = invite.get();
        const auto accepted = accept.get();
        ASSERT_TRUE(accepted.ok) << accepted.error();
        // Either outcome is right for the invitation. If it came first it refreshed the pending
        // row; if it came after the acceptance it must be refused, and with this message only.
        if (!invited.ok) {
            EXPECT_EQ(invited.error(), "Cet utilisateur est déjà modérateur.");
        }
        ASSERT_EQ(status_of(streamer, mod), "active") << "round " << round;
    }
}

// Covers what the moderator list shows to the streamer and to others, in which order, and how
// names and avatars are found when the account or a single profile row cannot be counted on.
TEST_F(StreamModerationTest, ModeratorListsOrderAndRights) {
    const auto amy = seed_user(*conn, "amy", "amy@example.test");
    make_moderator(streamer, mod, "active");
    make_moderator(streamer, amy, "pending");
    make_moderator(streamer, viewer, "active");
    make_moderator(streamer, 777777, "active");  // account gone
    // Two profile rows per user check that a moderator is still listed once. For bob the later
    // date decides; for cat the dates are equal and the row inserted last is expected to win.
    conn->exec(
        "INSERT INTO user_profiles (user_id, avatar, updated_at) VALUES (?, 'old.png', '2026-01-01 00:00:00'), "
        "(?, 'new.png', '2026-02-01 00:00:00'), (?, 'tie-low.png', '2026-03-01 00:00:00'), "
        "(?, 'tie-high.png', '2026-03-01 00:00:00')",
        mod, mod, viewer, viewer);
    // With one creation date for all rows, the order seen below cannot come from it: active
    // moderators precede pending ones, and among the active the deleted account comes first, then
    // bob, then cat.
    conn->exec_text("UPDATE stream_moderators SET created_at = '2026-05-01 10:00:00'");

    auto own = ok("stream_mod_list", {{"token", streamer_token}, {"streamerId", streamer}});
    ASSERT_EQ(own.size(), 4u);
    // The expected time is computed by the database itself, so both sides go through its time zone
    // handling, and is multiplied by 1000 because the command answers milliseconds. The id is a
    // string, and a missing account gives a placeholder name and a null avatar.
    EXPECT_EQ(own[0].dump(),
              json({{"user_id", "777777"},
                    {"pseudo", "(supprimé)"},
                    {"avatar_url", nullptr},
                    {"status", "active"},
                    {"created_at", conn->query_one("SELECT UNIX_TIMESTAMP('2026-05-01 10:00:00') * 1000")->i64(0)}})
                  .dump());
    EXPECT_EQ(own[1]["pseudo"], "bob");
    EXPECT_EQ(own[1]["avatar_url"], "new.png");
    EXPECT_EQ(own[2]["pseudo"], "cat");
    EXPECT_EQ(own[2]["avatar_url"], "tie-high.png");
    EXPECT_EQ(own[3]["pseudo"], "amy");
    EXPECT_EQ(own[3]["status"], "pending");

    // Anyone but the streamer gets the active moderators only: of the four rows amy's pending one
    // is left out, which makes three.
    auto others = ok("stream_mod_list", {{"token", viewer_token}, {"streamerId", streamer}});
    ASSERT_EQ(others.size(), 3u);
    for (const auto& row : others) EXPECT_EQ(row["status"], "active");
    // A numeric argument sent as a string is rejected even if it holds digits. Finding the text at
    // position 0 is a prefix test, so the rest of the message may change freely.
    EXPECT_EQ(
        err("stream_mod_list", {{"token", viewer_token}, {"streamerId", "1"}}).rfind("invalid args `streamerId`", 0),
        0u);

    // A moderator revoking "the streamer" only writes into his own log.
    ok("stream_mod_revoke", {{"token", mod_token}, {"moderatorId", streamer}});
    // The caller's own id is always taken as the channel, so this revoke looked for the streamer
    // among bob's moderators. It found none, left bob's own rights on the streamer's channel
    // alone, and still logged one line, in bob's log.
    EXPECT_EQ(status_of(streamer, mod), "active");
    EXPECT_EQ(log_lines(mod).size(), 1u);
}

// Checks that bans are listed and lifted per channel, with the caller's session deciding which
// channel is meant.
TEST_F(StreamModerationTest, BansListAndLift) {
    // The viewer is banned from two channels, the streamer's and bob's, so a query that forgot the
    // channel would return or remove too much. The user 888888 has no account.
    conn->exec(
        "INSERT INTO stream_bans (streamer_id, banned_user_id, reason, created_by, created_at) VALUES "
        "(?, ?, 'spam', ?, '2026-05-01 10:00:00'), (?, 888888, '', ?, '2026-05-02 10:00:00'), "
        "(?, ?, 'other chat', ?, '2026-05-03 10:00:00')",
        streamer, viewer, mod, streamer, streamer, mod, viewer, mod);
    // A second profile row would double the ban if it were simply joined. The list must keep one
    // entry and take the newer avatar.
    conn->exec(
        "INSERT INTO user_profiles (user_id, avatar, updated_at) VALUES (?, 'a.png', '2026-01-01 00:00:00'), "
        "(?, 'b.png', '2026-02-01 00:00:00')",
        viewer, viewer);
    auto bans = ok("stream_bans_list", {{"token", streamer_token}});
    ASSERT_EQ(bans.size(), 2u);
    // The latest ban comes first: 888888 was banned on 2 May, the viewer on 1 May.
    EXPECT_EQ(bans[0]["user_id"], "888888");
    EXPECT_EQ(bans[0]["pseudo"], "(supprimé)");
    EXPECT_EQ(bans[0]["avatar_url"], nullptr);
    EXPECT_EQ(bans[1]["user_id"], std::to_string(viewer));
    EXPECT_EQ(bans[1]["pseudo"], "cat");
    EXPECT_EQ(bans[1]["avatar_url"], "b.png");
    EXPECT_EQ(bans[1]["reason"], "spam");
    // The answer keeps its keys in the order they were written, so this compares their order and
    // also proves that no further field slips in.
    EXPECT_EQ(std::vector<std::string>({"user_id", "pseudo", "avatar_url", "reason", "created_at"}), [&] {
        std::vector<std::string> keys;
        for (const auto& [k, v] : bans[1].items()) keys.push_back(k);
        return keys;
    }());
    // A moderator sees only his own chat's bans.
    EXPECT_EQ(ok("stream_bans_list", {{"token", mod_token}}).size(), 1u);

    EXPECT_EQ(ok("stream_ban_lift", {{"token", streamer_token}, {"bannedUserId", viewer}}), nullptr);
    EXPECT_EQ(ok("stream_ban_lift", {{"token", streamer_token}, {"bannedUserId", 123}}), nullptr);  // not banned
    EXPECT_EQ(ok("stream_bans_list", {{"token", streamer_token}}).size(), 1u);
    // The inner query finds the streamer through the ban of 888888, which has not been lifted. The
    // count is then what remains in other channels, that is bob's ban of the same viewer.
    EXPECT_EQ(count("SELECT COUNT(*) FROM stream_bans WHERE streamer_id <> (SELECT MIN(streamer_id) FROM stream_bans "
                    "WHERE banned_user_id = 888888)"),
              1);  // the moderator's own ban stays
    // Lifting a ban that does not exist succeeds and is logged like a real one, so the log records
    // the request and not the removal of a row.
    const auto s = std::to_string(streamer);
    EXPECT_EQ(log_lines(streamer), (std::vector<std::string>{"unban " + std::to_string(viewer) + " panel by " + s,
                                                             "unban 123 panel by " + s}));
    EXPECT_EQ(err("stream_ban_lift", {{"token", streamer_token}, {"bannedUserId", std::to_string(viewer)}})
                  .rfind("invalid args `bannedUserId`", 0),
              0u);
}

// A report takes its author, name and text from the stored chat line when the message id leads to
// one, and falls back on what the reporter sent when it does not.
TEST_F(StreamModerationTest, ReportsAreFiledFromTheChatHistory) {
    const auto line = conn->exec(
                              "INSERT INTO stream_chat_messages (stream_id, user_id, pseudo, content) VALUES "
                              "('live-1', ?, 'cat', 'the real line')",
                              viewer)
                          .last_insert_id;
    // A stored line whose name is blank still supplies the author and the text, but the name then
    // comes from the report itself.
    const auto blank_name = conn->exec(
                                    "INSERT INTO stream_chat_messages (stream_id, user_id, pseudo, content) VALUES "
                                    "('live-1', ?, '  ', 'blank name')",
                                    viewer)
                                .last_insert_id;
    struct Case {
        json message_id;  // null: absent
        // An empty optional expects NULL in the column, which is different from an id that was
        // read but leads to no message.
        std::optional<std::int64_t> stored_id;
        std::optional<std::int32_t> author;
        std::string pseudo;
        std::string excerpt;
    };
    const std::string id = std::to_string(line);
    // Ids are trimmed and may carry a sign, but must be a number to the last character, so the id
    // followed by "a" is dropped. The value -3 reads as a number and is stored, although no line
    // has it, so the author stays NULL and the text sent is kept.
    const Case cases[] = {
        {nullptr, std::nullopt, std::nullopt, "shown", "shown text"},
        {"", std::nullopt, std::nullopt, "shown", "shown text"},
        {"abc", std::nullopt, std::nullopt, "shown", "shown text"},
        {id + "a", std::nullopt, std::nullopt, "shown", "shown text"},
        {"+", std::nullopt, std::nullopt, "shown", "shown text"},
        {" " + id + " ", line, viewer, "cat", "the real line"},
        {"+" + id, line, viewer, "cat", "the real line"},
        {"-3", -3, std::nullopt, "shown", "shown text"},
        {std::to_string(blank_name), blank_name, viewer, "shown", "blank name"},
        {static_cast<std::int64_t>(line), line, viewer, "cat", "the real line"},  // as a JSON number
    };
    for (const auto& c : cases) {
        // Several cases lead to the same line and the same reporter, and filing again updates the
        // existing report. Emptying the table makes each case a first filing and leaves one row to
        // read.
        conn->exec_text("DELETE FROM stream_chat_reports");
        json args = {{"token", viewer_token},
                     {"streamerId", streamer},
                     {"targetPseudo", "  shown "},
                     {"messageExcerpt", " shown text "},
                     {"reason", "  spam  "}};
        // A null in the table means the argument is not sent at all, so the key is left out rather
        // than passed as null.
        if (!c.message_id.is_null()) args["messageId"] = c.message_id;
        EXPECT_EQ(ok("stream_chat_report", args), nullptr);
        auto row = conn->query_one(
            "SELECT message_id, target_user_id, target_pseudo, message_excerpt, reason, status, "
            "reporter_id FROM stream_chat_reports");
        ASSERT_TRUE(row) << c.message_id;
        EXPECT_EQ(row->opt_i64(0), c.stored_id) << c.message_id;
        EXPECT_EQ(row->opt_i32(1), c.author) << c.message_id;
        EXPECT_EQ(row->str(2), c.pseudo) << c.message_id;
        EXPECT_EQ(row->str(3), c.excerpt) << c.message_id;
        EXPECT_EQ(row->str(4), "spam");
        EXPECT_EQ(row->str(5), "pending");
        EXPECT_EQ(row->i32(6), viewer);
    }
    // Lengths are cut by characters; an empty reason is kept empty; reports
    // without a message id never collide.
    conn->exec_text("DELETE FROM stream_chat_reports");
    // An accented letter takes two bytes, so 70 of them are 140 bytes. A cut made by bytes would
    // keep half as many letters, or split one in the middle, and the character counts below would
    // differ.
    const std::string e = "\xc3\xa9";
    std::string long_name, long_text, long_reason;
    for (int i = 0; i < 70; ++i) long_name += e;
    for (int i = 0; i < 600; ++i) long_text += e;
    for (int i = 0; i < 300; ++i) long_reason += e;
    // Both reports have the same reporter and channel and no message id, yet two rows must remain.
    // The second one sends an empty reason, which has to be accepted.
    for (int i = 0; i < 2; ++i)
        ok("stream_chat_report", {{"token", viewer_token},
                                  {"streamerId", 0},
                                  {"targetPseudo", long_name},
                                  {"messageExcerpt", long_text},
                                  {"reason", i == 0 ? long_reason : ""}});
    auto rows = conn->query(
        "SELECT CHAR_LENGTH(target_pseudo), CHAR_LENGTH(message_excerpt), CHAR_LENGTH(reason) FROM stream_chat_reports "
        "ORDER BY id");
    ASSERT_EQ(rows.size(), 2u);
    // The inputs of 70, 600 and 300 characters are cut to 64, 512 and 280.
    EXPECT_EQ(rows[0].i64(0), 64);
    EXPECT_EQ(rows[0].i64(1), 512);
    EXPECT_EQ(rows[0].i64(2), 280);
    EXPECT_EQ(rows[1].i64(2), 0);
}

// Follows reports about one chat line through the rights of a pending and then an active
// moderator, the allowed status changes, the order of the list and a second filing.
TEST_F(StreamModerationTest, ReportsRightsResolutionAndRefiling) {
    const auto line = conn->exec(
                              "INSERT INTO stream_chat_messages (stream_id, user_id, pseudo, content) VALUES "
                              "('live-1', ?, 'cat', 'rude')",
                              viewer)
                          .last_insert_id;
    // Every report points at the same stored line, so the "x" texts must give way to the name and
    // words of the history. Reports are told apart by their reason.
    const auto file = [&](const std::string& token, std::int32_t s, const std::string& reason) {
        ok("stream_chat_report", {{"token", token},
                                  {"streamerId", s},
                                  {"messageId", std::to_string(line)},
                                  {"targetPseudo", "x"},
                                  {"messageExcerpt", "x"},
                                  {"reason", reason}});
    };
    // The filing order sets the order expected from the list later on, where the newest pending
    // report comes first.
    file(viewer_token, streamer, "first");
    file(streamer_token, mod, "on the moderator's own chat");
    file(mod_token, streamer, "second");
    const auto first = conn->query_one("SELECT id FROM stream_chat_reports WHERE reason = 'first'")->i64(0);

    // A pending moderator reaches nothing of the streamer's.
    make_moderator(streamer, mod, "pending");
    // Bob still sees the report on his own channel, of which he is the streamer. Only those of the
    // channel he has not yet accepted are withheld.
    auto pending_view = ok("stream_chat_reports_list", {{"token", mod_token}});
    ASSERT_EQ(pending_view.size(), 1u);
    EXPECT_EQ(pending_view[0]["streamer_id"], std::to_string(mod));
    EXPECT_EQ(err("stream_chat_report_resolve", {{"token", mod_token}, {"reportId", first}, {"status", "dismissed"}}),
              "Signalement introuvable ou accès refusé.");

    conn->exec_text("UPDATE stream_moderators SET status = 'active'");
    struct Step {
        json status;
        std::string error;
        std::string stored;
    };
    // The statuses are trimmed but compared with their case. Setting the status a report already
    // has must succeed, even though no value changes, and a settled report may go back to pending.
    const Step steps[] = {
        {" dismissed ", "", "dismissed"},
        {"dismissed", "", "dismissed"},  // the status it already has
        {"Dismissed", "Statut invalide.", "dismissed"},
        {"", "Statut invalide.", "dismissed"},
        {"actioned", "", "actioned"},
        {"pending", "", "pending"},
    };
    for (const auto& s : steps) {
        auto r = call("stream_chat_report_resolve", {{"token", mod_token}, {"reportId", first}, {"status", s.status}});
        if (s.error.empty()) {
            EXPECT_TRUE(r.ok) << s.status << ": " << r.error();
        } else {
            EXPECT_EQ(r.error(), s.error) << s.status;
        }
        auto row = conn->query_one("SELECT status, resolved_by FROM stream_chat_reports WHERE id = ?", first);
        EXPECT_EQ(row->str(0), s.stored) << s.status;
        // The first step records bob as resolver. Refused steps leave him there, and so does the
        // return to pending, which reopens the report without clearing who last handled it.
        EXPECT_EQ(row->opt_i32(1), std::optional<std::int32_t>(mod)) << s.status;  // kept back at pending
    }
    // Both the token and the status are wrong here, and the session error wins, so the session is
    // checked first.
    EXPECT_EQ(err("stream_chat_report_resolve", {{"token", "gone"}, {"reportId", first}, {"status", "Nope"}}),
              "Session expirée, reconnecte-toi");
    // Having filed the report gives the viewer no right to settle it. The message is the same as
    // for an unknown id, so the answer does not reveal whether a report exists.
    EXPECT_EQ(err("stream_chat_report_resolve", {{"token", viewer_token}, {"reportId", first}, {"status", "actioned"}}),
              "Signalement introuvable ou accès refusé.");
    EXPECT_EQ(err("stream_chat_report_resolve", {{"token", mod_token}, {"reportId", 99999999}, {"status", "actioned"}}),
              "Signalement introuvable ou accès refusé.");

    // The active moderator sees both channels, pending first, newest first.
    ok("stream_chat_report_resolve", {{"token", streamer_token}, {"reportId", first}, {"status", "actioned"}});
    // The streamer has just settled "first", so it drops behind the two pending reports, of which
    // "second" was filed last.
    auto mixed = ok("stream_chat_reports_list", {{"token", mod_token}});
    ASSERT_EQ(mixed.size(), 3u);
    EXPECT_EQ(mixed[0]["reason"], "second");
    EXPECT_EQ(mixed[1]["reason"], "on the moderator's own chat");
    EXPECT_EQ(mixed[2]["reason"], "first");
    EXPECT_EQ(mixed[2]["status"], "actioned");
    EXPECT_EQ(mixed[2]["streamer_pseudo"], "zed");
    EXPECT_EQ(mixed[2]["reporter_pseudo"], "cat");
    EXPECT_EQ(mixed[2]["target_pseudo"], "cat");
    EXPECT_EQ(mixed[2]["message_excerpt"], "rude");
    EXPECT_EQ(mixed[2]["id"], first);

    // Filing again brings a settled report back to pending, resolver kept.
    file(viewer_token, streamer, "again");
    // Filing again by the same reporter on the same line reuses the row, so the id still finds it
    // with a new reason. The resolver is now the streamer, who settled it last.
    auto refiled = conn->query_one("SELECT status, reason, resolved_by FROM stream_chat_reports WHERE id = ?", first);
    EXPECT_EQ(refiled->str(0), "pending");
    EXPECT_EQ(refiled->str(1), "again");
    EXPECT_EQ(refiled->i32(2), streamer);
    EXPECT_EQ(count("SELECT COUNT(*) FROM stream_chat_reports"), 3);
}

// Fills the log and the reports past the largest page to check how the limit argument is bounded,
// then reads the newest log entries.
TEST_F(StreamModerationTest, ListLimitsAndTheLog) {
    // Odd entries are the streamer's, even ones come from an id without an account, and every
    // third has no target. Entry 504 is even and divisible by 3, so it has neither a known actor
    // nor a target; entry 503 has both.
    for (int i = 0; i < 505; ++i)
        conn->exec(
            "INSERT INTO stream_mod_log (streamer_id, actor_id, action, target_user_id, detail) VALUES (?, ?, "
            "'unban', ?, ?)",
            streamer, i % 2 ? streamer : 555555, i % 3 ? std::optional<std::int32_t>(viewer) : std::nullopt,
            std::to_string(i));
    // These reports carry no message id, so 505 filings by one person stay 505 rows, five more
    // than the highest limit returns.
    for (int i = 0; i < 505; ++i)
        conn->exec("INSERT INTO stream_chat_reports (streamer_id, reporter_id, reason) VALUES (?, ?, 'r')", streamer,
                   viewer);
    struct Case {
        json limit;  // null: absent
        std::size_t rows;
    };
    // Limits are brought into the range 1 to 500 instead of being refused: -5 and 0 give one row,
    // 501 gives 500. An absent limit means 100.
    for (const auto& c :
         {Case{nullptr, 100}, Case{0, 1}, Case{1, 1}, Case{-5, 1}, Case{2, 2}, Case{501, 500}, Case{100000, 500}}) {
        json args = {{"token", streamer_token}};
        if (!c.limit.is_null()) args["limit"] = c.limit;
        EXPECT_EQ(ok("stream_mod_log_list", args).size(), c.rows) << c.limit;
        EXPECT_EQ(ok("stream_chat_reports_list", args).size(), c.rows) << c.limit;
    }
    // An explicit null counts as absent. The loop above leaves the key out for its null case, so
    // this form needs a check of its own.
    EXPECT_EQ(ok("stream_mod_log_list", {{"token", streamer_token}, {"limit", nullptr}}).size(), 100u);
    auto log = ok("stream_mod_log_list", {{"token", streamer_token}, {"limit", 3}});
    EXPECT_EQ(log[0]["detail"], "504");  // newest first
    // An actor whose account is not found gets a placeholder name, whereas an entry without a
    // target answers null, so the two situations can be told apart.
    EXPECT_EQ(log[0]["actor_pseudo"], "(inconnu)");
    EXPECT_EQ(log[0]["target_pseudo"], nullptr);  // no target
    EXPECT_EQ(log[1]["actor_pseudo"], "zed");
    EXPECT_EQ(log[1]["target_pseudo"], "cat");
    EXPECT_EQ(log[0]["action"], "unban");
    EXPECT_TRUE(log[0]["created_at"].is_number_integer());
    // A moderator never reads the streamer's log.
    EXPECT_EQ(ok("stream_mod_log_list", {{"token", mod_token}}), json::array());
    EXPECT_EQ(ok("stream_bans_list", {{"token", mod_token}}), json::array());
}

}  // namespace
}  // namespace qzn
