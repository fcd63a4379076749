// The stale-party clean-up pass: its six rules at their edges, the rows that
// go with a deleted party, and ended tournaments kept for their bracket.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "parties/party_channel_perms.hpp"
#include "parties/party_cleanup.hpp"
#include "parties/party_ranks.hpp"
#include "parties/party_share_devices.hpp"
#include "parties/party_stats.hpp"
#include "parties/party_voice.hpp"
#include "parties/share_sessions.hpp"
#include "servers/party_rcon_config.hpp"
#include "servers/party_sftp_config.hpp"
#include "party_flow_support.hpp"

namespace qzn::test {
namespace {

// Each test backdates rows in SQL instead of waiting, runs the pass once or twice, then checks
// which parties are left. The ages are relative to the database clock, through NOW().
class PartyCleanup : public PartyFlowTest {
protected:
    // Calls the clean-up function directly with a fresh routine context, so no user or command
    // takes part in the pass.
    void run_pass() {
        auto ctx = routine_ctx(*backend_);
        cleanup_stale_parties(ctx);
    }
    bool exists(std::int64_t party_id) {
        return count("SELECT COUNT(*) FROM group_parties WHERE id = ?", party_id) == 1;
    }
    // Numbers the hosts and the extra members from one counter, so no two users of the table test
    // share a name.
    int hosts_ = 0;
};

// Every party is seeded before a single pass, so a rule that reaches a party of another type shows
// up in that party's own row.
TEST_F(PartyCleanup, EachRuleAtItsEdges) {
    struct Case {
        const char* what;
        const char* type;
        const char* status;
        int age_minutes;              // since creation
        int members;                  // membership rows, the host's included
        // Left empty, the host's last_login_at is not touched by the test. Such a party must not
        // count as one whose host has gone, however old it is.
        std::optional<int> seen_ago;  // host's last sight in minutes; none: never
        bool deleted;
    };
    constexpr int kDay = 24 * 60;
    // Cases come in pairs on either side of a limit: 23 and 25 hours for a community, 13 and 15
    // days for a dedicated party, 9 and 11 minutes for an absent host. The margin keeps the
    // seconds spent seeding from tipping a case over. A second member protects a community or
    // dedicated party, but five members do not protect a local server. Open matchmaking and
    // tournament parties stay whatever their age or host.
    const Case cases[] = {
        {"ended", "community", "ended", 5, 3, 0, true},
        {"community of 25 h with its host alone", "community", "open", 25 * 60, 1, 0, true},
        {"community of 25 h with two members", "community", "open", 25 * 60, 2, 0, false},
        {"community of 23 h with its host alone", "community", "open", 23 * 60, 1, 0, false},
        {"community without any member row, 25 h", "community", "open", 25 * 60, 0, 0, true},
        {"community, host away 11 min", "community", "open", 5, 1, 11, true},
        {"community, host away 9 min", "community", "open", 5, 1, 9, false},
        {"community of two, host away 11 min", "community", "open", 5, 2, 11, false},
        {"share, host away 11 min", "share", "open", 5, 1, 11, true},
        {"closed share of 25 h, emptied", "share", "closed", 25 * 60, 0, 0, true},
        {"community, host never seen", "community", "open", 5, 1, std::nullopt, false},
        {"dedicated of 15 days alone", "dedicated", "open", 15 * kDay, 1, 0, true},
        {"dedicated of 13 days alone, host seen", "dedicated", "open", 13 * kDay, 1, 0, false},
        {"dedicated, host away 11 min", "dedicated", "open", 5, 1, 11, true},
        {"dedicated of two, host away 11 min", "dedicated", "open", 5, 2, 11, false},
        {"local server of five, host away 11 min", "dedicated_local", "open", 5, 5, 11, true},
        {"local server of five, host away 9 min", "dedicated_local", "open", 5, 5, 9, false},
        {"local server, host never seen", "dedicated_local", "open", 30 * kDay, 1, std::nullopt, false},
        {"matchmaking of 30 days, host gone", "matchmaking", "open", 30 * kDay, 1, 60, false},
        {"tournament of 30 days, host gone", "tournament", "open", 30 * kDay, 0, 60, false},
        {"ended tournament without a bracket", "tournament", "ended", 5, 3, 0, true},
    };
    std::vector<std::int64_t> ids;
    for (const auto& c : cases) {
        // One host per case, because the last sighting is stored on the user and a shared host
        // would carry it from one case to another.
        const auto host = user("hote" + std::to_string(++hosts_));
        if (c.seen_ago) {
            exec("UPDATE users SET last_login_at = NOW() - INTERVAL ? MINUTE WHERE id = ?",
                 static_cast<std::int64_t>(*c.seen_ago), host);
        }
        const auto id = party(host, {.type = c.type, .status = c.status});
        // Backdated after the insert, since the helper takes no creation time.
        exec("UPDATE group_parties SET created_at = NOW() - INTERVAL ? MINUTE WHERE id = ?",
             static_cast<std::int64_t>(c.age_minutes), id);
        // The helper has already entered the host as a member, so zero members means removing that
        // row.
        if (c.members == 0) exec("DELETE FROM group_party_members WHERE party_id = ?", id);
        // Starts at 1 to count the host: five members means four more users join.
        for (int m = 1; m < c.members; ++m) join(id, user("membre" + std::to_string(++hosts_)));
        ids.push_back(id);
    }
    run_pass();
    // The ids were stored in the order of the cases, so one index serves both. A failed
    // expectation does not stop the loop, and each wrong case is named by its description.
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(!exists(ids[i]), cases[i].deleted) << cases[i].what;
    // A second pass finds nothing more.
    const auto left = count("SELECT COUNT(*) FROM group_parties");
    run_pass();
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_parties"), left);
}

// "Host gone" is a host not seen for ten minutes: his client's presence
// heartbeat is a sighting, whenever he signed in, so a host who stays online
// keeps even a party he is alone in.
TEST_F(PartyCleanup, AHostWhoseClientBeatsKeepsHisParty) {
    const auto host = user("hote");
    const auto dedicated = party(host, {.type = "dedicated"});
    // Both types lose a lone host's party once he has been away for ten minutes, so one heartbeat
    // is tested against two rules.
    const auto local = party(host, {.type = "dedicated_local"});
    exec("UPDATE users SET last_login_at = NOW() - INTERVAL 50 MINUTE WHERE id = ?", host);
    // The parties are 40 minutes old and the sign-in 50, so without the heartbeat both would be
    // deleted by the first pass.
    exec("UPDATE group_parties SET created_at = NOW() - INTERVAL 40 MINUTE WHERE host_user_id = ?", host);
    // Must come before the pass: it moves the host's sighting from 50 minutes ago to now. The
    // command answers with null.
    EXPECT_EQ(ok("presence_heartbeat", args(host)), nullptr);
    run_pass();
    EXPECT_TRUE(exists(dedicated));
    EXPECT_TRUE(exists(local));
    // Eleven minutes without a heartbeat: the host is gone.
    exec("UPDATE users SET last_login_at = NOW() - INTERVAL 11 MINUTE WHERE id = ?", host);
    run_pass();
    // Nothing but the sighting has changed since the first pass, so it alone explains why both
    // parties go now.
    EXPECT_FALSE(exists(dedicated));
    EXPECT_FALSE(exists(local));
}

TEST_F(PartyCleanup, AnEndedTournamentStaysSevenDaysAfterItsLastMatch) {
    const auto host = user("hote");
    // Both tournaments are ended and differ only in their matches. Without any match an ended
    // tournament is deleted at once, as the table above shows.
    const auto recent = party(host, {.type = "tournament", .status = "ended"});
    const auto old = party(host, {.type = "tournament", .status = "ended"});
    const auto add_match = [&](std::int64_t party_id, int round, int days_ago) {
        exec(
            "INSERT INTO group_party_matches (party_id, round, slot, player_a, player_b, winner_id, created_at) "
            "VALUES (?, ?, 0, 1, 2, 1, NOW() - INTERVAL ? DAY)",
            party_id, round, static_cast<std::int64_t>(days_ago));
    };
    // The latest match decides. The first tournament has matches 20 and 6 days old and stays, as 6
    // is under 7; the second has 20 and 8 and goes. Going by the oldest match would delete both.
    add_match(recent, 1, 20);
    add_match(recent, 2, 6);
    add_match(old, 1, 20);
    add_match(old, 2, 8);
    run_pass();
    EXPECT_TRUE(exists(recent));
    EXPECT_FALSE(exists(old));
    // The match of 20 days ago is kept too: a tournament's bracket stays whole or goes whole.
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_party_matches WHERE party_id = ?", recent), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_party_matches WHERE party_id = ?", old), 0);
}

TEST_F(PartyCleanup, TheRowsOfADeletedPartyGoWithIt) {
    {
        // These tables are created on demand, so they must exist before rows can be put in them.
        // The block ends this context before the pass makes its own.
        auto ctx = routine_ctx(*backend_);
        ensure_party_channel_perms_table(ctx);
        ensure_party_voice_tables(ctx);
        ensure_party_ranks_table(ctx);
        ensure_party_stats_table(ctx);
        ensure_party_rcon_table(ctx);
        ensure_party_sftp_table(ctx);
        ensure_share_sessions_table(ctx);
        ensure_party_share_devices_table(ctx);
    }
    const auto host = user("hote");
    const auto guest = user("invite");
    // The two parties are seeded alike and differ in status, so the live one shows whether the
    // deletion takes rows that belong to another party.
    const auto stale = party(host, {.status = "ended"});
    const auto live = party(host);
    // A row in every dependent table this database has, for both parties;
    // tables keyed by channel are counted through the party's channel.
    struct Seeded {
        // Kept because the tables filled in the second loop refer to the role and the channel by
        // id.
        std::int64_t role = 0;
        std::int64_t channel = 0;
    };
    std::map<std::int64_t, Seeded> seeded;
    for (const auto party_id : {stale, live}) {
        join(party_id, guest);
        exec("INSERT INTO group_party_matches (party_id, round, slot, player_a) VALUES (?, 1, 0, ?)", party_id, host);
        exec("INSERT INTO party_invitations (party_id, from_user_id, to_user_id) VALUES (?, ?, ?)", party_id, host,
             guest);
        exec("INSERT INTO party_transfer_offers (party_id, from_user_id, to_user_id) VALUES (?, ?, ?)", party_id, host,
             guest);
        auto& ids = seeded[party_id];
        ids.role = static_cast<std::int64_t>(
            conn->exec("INSERT INTO party_roles (party_id, name, permissions) VALUES (?, 'membre', 3)", party_id)
                .last_insert_id);
        exec("INSERT INTO party_role_members (party_id, user_id, role_id) VALUES (?, ?, ?)", party_id, guest, ids.role);
        exec("INSERT INTO party_channel_categories (party_id, name) VALUES (?, 'Salons')", party_id);
        ids.channel = static_cast<std::int64_t>(
            conn->exec("INSERT INTO party_channels (party_id, name, kind) VALUES (?, 'général', 'hybrid')", party_id)
                .last_insert_id);
        exec("INSERT INTO party_messages (channel_id, party_id, user_id, content) VALUES (?, ?, ?, 'salut')",
             ids.channel, party_id, guest);
    }
    // Lets the test run on a database that lacks some of the optional tables: they are neither
    // seeded nor checked.
    const auto has_table = [&](const std::string& table) {
        return count(
                   "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND "
                   "TABLE_NAME = ?",
                   table) == 1;
    };
    // A table without a party_id column is taken to be keyed by channel. party_messages has both
    // columns and is therefore counted by party. A table that does not exist would also answer
    // true here, so has_table must be asked first.
    const auto by_channel = [&](const std::string& table) {
        return count(
                   "SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND "
                   "TABLE_NAME = ? AND COLUMN_NAME = 'party_id'",
                   table) == 0;
    };
    // Runs after the first loop because these rows need the role and channel ids collected there.
    for (const auto party_id : {stale, live}) {
        const auto& ids = seeded[party_id];
        if (has_table("party_channel_role_perms"))
            exec("INSERT INTO party_channel_role_perms (channel_id, role_id, can_view) VALUES (?, ?, 1)", ids.channel,
                 ids.role);
        if (has_table("party_voice_presence"))
            exec("INSERT INTO party_voice_presence (channel_id, user_id) VALUES (?, ?)", ids.channel, guest);
        if (has_table("party_voice_signals"))
            exec(
                "INSERT INTO party_voice_signals (channel_id, from_user, to_user, kind, payload) VALUES (?, ?, ?, "
                "'ice', '{}')",
                ids.channel, host, guest);
        if (has_table("party_member_ranks"))
            exec("INSERT INTO party_member_ranks (party_id, user_id, `rank`, assigned_by) VALUES (?, ?, 'mod', ?)",
                 party_id, guest, host);
        if (has_table("party_player_stats"))
            exec(
                "INSERT INTO party_player_stats (party_id, player_key, baseline_json, last_live_json) VALUES (?, "
                "'joueur', '{}', '{}')",
                party_id);
        exec(
            "INSERT INTO party_rcon_configs (party_id, game, host, port, password_keychain_key) VALUES (?, 'cs2', "
            "'127.0.0.1', 27015, CONCAT('party-rcon-', ?))",
            party_id, party_id);
        exec(
            "INSERT INTO party_sftp_configs (party_id, host, username, password_keychain_key) VALUES (?, "
            "'127.0.0.1', 'jeu', CONCAT('party-sftp-', ?))",
            party_id, party_id);
        exec("INSERT INTO share_sessions (party_id, host_user_id, session_code) VALUES (?, ?, CONCAT('S', ?))",
             party_id, host, party_id);
        exec(
            "INSERT INTO party_share_devices (party_id, user_id, device_kind, device_local_id, device_label) VALUES "
            "(?, ?, 'mouse', 'system', 'Souris')",
            party_id, guest);
    }
    run_pass();
    EXPECT_FALSE(exists(stale));
    EXPECT_TRUE(exists(live));
    // Follows the list of dependent tables instead of naming them again. A table added to that
    // list and present in the database also needs an insert above, or the check on the live party
    // fails for lack of rows.
    for (const auto& dependent : party_dependent_tables()) {
        const auto table = std::string(dependent.table);
        if (!has_table(table)) continue;
        const auto rows = [&](std::int64_t party_id) {
            return by_channel(table)
                       ? count("SELECT COUNT(*) FROM " + table + " WHERE channel_id = ?", seeded[party_id].channel)
                       : count("SELECT COUNT(*) FROM " + table + " WHERE party_id = ?", party_id);
        };
        // Reported with the table name, since the loop gives no other hint of which one kept its
        // rows.
        EXPECT_EQ(rows(stale), 0) << table;
        // Guards two ways: the pass must not touch the live party's rows, and a table that was
        // never seeded cannot pass just by being empty.
        EXPECT_GT(rows(live), 0) << table;
    }
}

TEST_F(PartyCleanup, APassWithoutTheTablesOfLaterFeaturesStillRuns) {
    const auto host = user("hote");
    const auto stale = party(host, {.status = "ended"});
    // Takes away one table the pass would otherwise clear for a deleted party. Its absence must
    // neither stop the pass nor keep the ended party alive.
    conn->exec_text("DROP TABLE party_messages");
    run_pass();
    EXPECT_FALSE(exists(stale));
}

}  // namespace
}  // namespace qzn::test
