// The vote commands through the dispatch: opening with the two captains,
// the six alternating bans and their refusals, an idle turn played by a
// member or by the state call, the mode vote closed by its last voter or
// after 60 s, and the refusals of each phase.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <future>
#include <string>
#include <vector>

#include "mm_vote_support.hpp"

namespace qzn {
namespace {

using test::keys_of;

// These five and de_anubis, banned sixth, are six of the seven cs2 maps, so de_vertigo is what
// remains. The tests below name that last map outright, so a change here must keep it out of the
// list.
const std::vector<std::string> kFirstFive = {"de_dust2", "de_mirage", "de_inferno", "de_nuke", "de_ancient"};

class MmVoteCommandsTest : public test::MmVoteTest {
protected:
    // One refused call. `error` is compared as a whole, so any rewording of a message the players
    // see has to be repeated in the tables.
    struct Case {
        const char* name;
        const char* command;
        json args;
        std::string error;
    };
    // Runs the calls in order against the same database. A case must therefore leave the match as
    // it found it, or the rows after it meet another state. The checks are not fatal, and the
    // trace names the row that failed.
    void expect_errors(const std::vector<Case>& cases) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(err(c.command, c.args), c.error);
        }
    }
    // Only builds the arguments, so that a call expected to be refused can go through err. The
    // fixture's ban goes through ok instead.
    json ban_args(std::int32_t user_id, std::int64_t match_id, const std::string& map) const {
        return args(user_id, {{"matchId", match_id}, {"targetMap", map}});
    }
    json vote_args(std::int32_t user_id, std::int64_t match_id, const std::string& mode) const {
        return args(user_id, {{"matchId", match_id}, {"mode", mode}});
    }
    // Five bans by the captains in turn, then the sixth; the map left is
    // de_vertigo.
    json ban_six(const TeamMatch& m) {
        // Even indexes are team A's: A, B, A, B, A. The sixth ban therefore belongs to team B, and
        // starting with the other captain would be refused as out of turn.
        for (std::size_t i = 0; i < kFirstFive.size(); ++i)
            ban(i % 2 == 0 ? m.team_a[0] : m.team_b[0], m.id, kFirstFive[i]);
        return ban(m.team_b[0], m.id, "de_anubis");
    }
    // Counts the opening too, which is a row of its own at step 0: an opened match without bans
    // gives 1.
    std::int64_t actions(std::int64_t match_id) {
        return count("SELECT COUNT(*) FROM mm_vote_actions WHERE match_id = ?", match_id);
    }
};

TEST_F(MmVoteCommandsTest, OpeningNamesTheTwoHostsOnce) {
    // Two players a side, so that each team has a member who is not its captain.
    const auto m = voting_match(2);
    const auto a = m.team_a[0];
    const auto outsider = user("outsider");
    auto valorant = voting_match(1, "valorant");
    // This match keeps the 'pending' status that voting_match would have replaced.
    auto pending = team_match(1);
    expect_errors({
        {"bad session", "mm_vote_propose", json{{"token", " "}, {"matchId", m.id}}, "Session expirée, reconnecte-toi"},
        {"match id 0", "mm_vote_propose", args(a, {{"matchId", 0}}), "match_id invalide"},
        {"no such match", "mm_vote_propose", args(a, {{"matchId", m.id + 1000}}), "Match introuvable"},
        {"not a member", "mm_vote_propose", args(outsider, {{"matchId", m.id}}), "Tu n'es pas membre de ce match."},
        {"game without maps", "mm_vote_propose", args(valorant.team_a[0], {{"matchId", valorant.id}}),
         "Aucun pool de maps configuré pour le jeu 'valorant'"},
        {"not voting yet", "mm_vote_propose", args(pending.team_a[0], {{"matchId", pending.id}}),
         "Le match doit être 'vote_in_progress' pour démarrer le vote (état : pending)."},
    });
    // The count covers the whole table, which SetUp has emptied, so zero proves that none of the
    // refusals above wrote a step for any match.
    EXPECT_EQ(count("SELECT COUNT(*) FROM mm_vote_actions"), 0);

    // A team-B member opens: the captains are the parties' hosts, and the
    // opening is recorded under captain A.
    const auto opened = propose(m.team_b[1], m.id);
    EXPECT_EQ(opened["phase"], "banning");
    EXPECT_EQ(opened["captain_a"], a);
    EXPECT_EQ(opened["captain_b"], m.team_b[0]);
    EXPECT_EQ(opened["active_captain"], a);
    EXPECT_EQ(opened["active_team"], "A");
    EXPECT_EQ(opened["current_step"], 1);
    // The turn lasts 30 s. One second of slack allows for the clock moving on between the insert
    // and the reading.
    EXPECT_GE(opened["countdown_secs"].get<int>(), 29);
    EXPECT_EQ(opened["match_id"], m.id);
    // Fatal on purpose, because the next lines index the first action.
    ASSERT_EQ(opened["actions"].size(), 1u);
    // The captains live in the opening's target as "A|B". Later calls read them back from there,
    // which is why this exact form matters.
    EXPECT_EQ(opened["actions"][0]["target"], fmt::format("{}|{}", a, m.team_b[0]));
    EXPECT_EQ(opened["actions"][0]["by_user_id"], a);
    // 20 characters is the length of "YYYY-MM-DDTHH:MM:SSZ", the form the engine's time reader
    // accepts.
    EXPECT_EQ(opened["actions"][0]["acted_at"].get<std::string>().size(), 20u);
    EXPECT_EQ(keys_of(opened).size(), 18u);

    // Opening again, or after the parties' hosts changed, changes nothing.
    exec("UPDATE group_parties SET host_user_id = ? WHERE id = ?", m.team_a[1], m.party_a);
    // The host of party A is now team_a[1], yet captain A stays the same: once the opening is
    // recorded it decides, and the parties are not consulted again.
    const auto again = propose(a, m.id);
    EXPECT_EQ(again["captain_a"], a);
    EXPECT_EQ(actions(m.id), 1);
}

TEST_F(MmVoteCommandsTest, CaptainsFallBackToTheLowestMember) {
    const auto gone = voting_match(2);
    // Only the party goes, and with it the record of its host. Its member rows stay, and the
    // captain is picked among them by smallest user id.
    exec("DELETE FROM group_parties WHERE id = ?", gone.party_a);
    // Taken with min so that the test does not depend on the order in which the fixture created
    // the users.
    const auto lowest = std::min(gone.team_a[0], gone.team_a[1]);
    EXPECT_EQ(propose(gone.team_b[0], gone.id)["captain_a"], lowest);

    const auto empty_b = voting_match(1);
    exec("DELETE FROM group_parties WHERE id = ?", empty_b.party_b);
    // Without member rows either, the fallback has nobody to choose and the opening must fail.
    exec("DELETE FROM group_party_members WHERE party_id = ?", empty_b.party_b);
    // The caller still counts as a member of the match although party rows are missing, so the
    // refusal reached is the one about the captain.
    EXPECT_EQ(err("mm_vote_propose", args(empty_b.team_a[0], {{"matchId", empty_b.id}})),
              "Aucun membre dans la team B — impossible d'élire un capitaine.");
    // Now both teams are empty and the message names team A: its captain is looked for first.
    exec("DELETE FROM group_parties WHERE id = ?", empty_b.party_a);
    exec("DELETE FROM group_party_members WHERE party_id = ?", empty_b.party_a);
    EXPECT_EQ(err("mm_vote_propose", args(empty_b.team_a[0], {{"matchId", empty_b.id}})),
              "Aucun membre dans la team A — impossible d'élire un capitaine.");
    // A failed election leaves no opening behind, not even one with a single captain.
    EXPECT_EQ(actions(empty_b.id), 0);
}

TEST_F(MmVoteCommandsTest, CaptainsBanInTurnUntilOneMapIsLeft) {
    const auto m = voting_match(2);
    const auto a = m.team_a[0];
    const auto b = m.team_b[0];
    EXPECT_EQ(err("mm_vote_ban_map", ban_args(a, m.id, "de_dust2")),
              "Vote pas initialisé — appelle mm_vote_propose d'abord.");
    propose(a, m.id);
    // None of these refusals uses up the turn: the accepted ban that follows is still step 1. A
    // malformed name gets "Map invalide", while a well-formed one missing from the pool is quoted
    // back in the message.
    expect_errors({
        {"match id -1", "mm_vote_ban_map", ban_args(a, -1, "de_dust2"), "match_id invalide"},
        {"inner space", "mm_vote_ban_map", ban_args(a, m.id, "de dust2"), "Map invalide"},
        {"65 characters", "mm_vote_ban_map", ban_args(a, m.id, std::string(65, 'm')), "Map invalide"},
        {"blank", "mm_vote_ban_map", ban_args(a, m.id, "   "), "Map invalide"},
        {"accented", "mm_vote_ban_map", ban_args(a, m.id, "d\xc3\xa9_dust2"), "Map invalide"},
        {"outside the pool", "mm_vote_ban_map", ban_args(a, m.id, "de_cache"), "Map 'de_cache' hors du pool 7 maps."},
        {"team B during A's turn", "mm_vote_ban_map", ban_args(b, m.id, "de_dust2"),
         fmt::format("Tour du capitaine team A (user {}). Pas encore le tien.", a)},
        {"team A's other member", "mm_vote_ban_map", ban_args(m.team_a[1], m.id, "de_dust2"),
         fmt::format("Tour du capitaine team A (user {}). Pas encore le tien.", a)},
        {"no such match", "mm_vote_ban_map", ban_args(a, m.id + 1000, "de_dust2"), "Match introuvable"},
    });

    // Trimmed and lower-cased.
    const auto first = ban(a, m.id, " De_Dust2 ");
    // Braces around a single string build a json array of one element, which is what the state
    // holds here.
    EXPECT_EQ(first["banned_maps"], json{"de_dust2"});
    EXPECT_EQ(first["active_team"], "B");
    EXPECT_EQ(first["active_captain"], b);
    EXPECT_EQ(first["current_step"], 2);
    // Sent by captain B, whose turn it is, so the call gets past the turn check. The name is
    // normalised before it is compared with the bans, hence the lower-case form in the message.
    EXPECT_EQ(err("mm_vote_ban_map", ban_args(b, m.id, "DE_DUST2")), "Map 'de_dust2' déjà bannie.");
    EXPECT_EQ(err("mm_vote_ban_map", ban_args(a, m.id, "de_mirage")),
              fmt::format("Tour du capitaine team B (user {}). Pas encore le tien.", b));

    // Starts at 1 because de_dust2 is already banned. Index 1 is B's and index 4 is A's, which
    // leaves the sixth ban to B.
    for (std::size_t i = 1; i < kFirstFive.size(); ++i) ban(i % 2 == 0 ? a : b, m.id, kFirstFive[i]);
    const auto sixth = ban(b, m.id, "de_anubis");
    EXPECT_EQ(sixth["phase"], "mode_voting");
    EXPECT_EQ(sixth["selected_map"], "de_vertigo");
    // The mode vote is open to every member, so there is no active team and the step number drops
    // to 0.
    EXPECT_EQ(sixth["active_team"], nullptr);
    EXPECT_EQ(sixth["current_step"], 0);
    // The sixth ban starts a new 60 s countdown, again read with one second of slack.
    EXPECT_GE(sixth["countdown_secs"].get<int>(), 59);
    std::vector<std::string> teams;
    // `step > 0` leaves out the opening, which is recorded under team A and would put an extra "A"
    // in front of the sequence.
    for (const auto& row : conn->query("SELECT team, by_user_id FROM mm_vote_actions WHERE match_id = ? AND step > 0 "
                                       "ORDER BY step",
                                       m.id)) {
        teams.push_back(row.str(0));
        EXPECT_EQ(row.i32(1), row.str(0) == "A" ? a : b);
    }
    EXPECT_EQ(teams, (std::vector<std::string>{"A", "B", "A", "B", "A", "B"}));
    // The map left is also stored on the match's own row, and not merely worked out from the log
    // for the reply.
    EXPECT_EQ(text("SELECT selected_map FROM mm_team_match WHERE id = ?", m.id), "de_vertigo");
    EXPECT_EQ(err("mm_vote_ban_map", ban_args(a, m.id, "de_vertigo")), "La map est déjà sélectionnée.");

    // Six bans recorded and no map (written by hand): no seventh.
    exec("UPDATE mm_team_match SET selected_map = NULL WHERE id = ?", m.id);
    EXPECT_EQ(err("mm_vote_ban_map", ban_args(a, m.id, "de_vertigo")), "Tous les bans sont déjà faits.");
    exec("UPDATE mm_team_match SET status = 'running' WHERE id = ?", m.id);
    // The log is the same as for the previous refusal and only the status changed, so the status
    // is checked before the number of bans.
    EXPECT_EQ(err("mm_vote_ban_map", ban_args(a, m.id, "de_vertigo")), "Phase ban interdite (état match : running).");
    EXPECT_EQ(err("mm_vote_propose", args(a, {{"matchId", m.id}})),
              "Le match doit être 'vote_in_progress' pour démarrer le vote (état : running).");

    // A corrupted opening.
    const auto corrupt = voting_match(1);
    exec(
        "INSERT INTO mm_vote_actions (match_id, step, team, action, target, by_user_id) VALUES (?, 0, 'A', 'init', "
        "'12|x', 0)",
        corrupt.id);
    // "12|x" has a readable first captain and an unreadable second. The ban is refused as a whole
    // rather than played with one captain.
    EXPECT_EQ(err("mm_vote_ban_map", ban_args(corrupt.team_a[0], corrupt.id, "de_dust2")),
              "Init corrompu — capitaines illisibles.");
}

TEST_F(MmVoteCommandsTest, AnIdleTurnIsPlayedByAMemberUnderTheCaptain) {
    const auto m = voting_match(2);
    const auto outsider = user("outsider");
    propose(m.team_a[0], m.id);
    // One second past the 30 s of a turn, so the first turn, team A's, is overdue.
    age_votes(m.id, 31);
    // An overdue turn is open to members of the match only.
    EXPECT_EQ(err("mm_vote_ban_map", ban_args(outsider, m.id, "de_dust2")), "Tu n'es pas membre de ce match.");
    // The caller is neither a captain nor on the team whose turn it is, which shows that any
    // member of the match may play it.
    const auto played = ban(m.team_b[1], m.id, "de_inferno");
    // Index 0 is the opening, so index 1 is the first ban. It is recorded under team A and its
    // captain, not under the caller.
    EXPECT_EQ(played["actions"][1]["team"], "A");
    EXPECT_EQ(played["actions"][1]["by_user_id"], m.team_a[0]);
    // The next turn has its own 30 s.
    EXPECT_EQ(err("mm_vote_ban_map", ban_args(m.team_a[1], m.id, "de_nuke")),
              fmt::format("Tour du capitaine team B (user {}). Pas encore le tien.", m.team_b[0]));
}

TEST_F(MmVoteCommandsTest, TheStateCallPlaysAnIdleTurnOnce) {
    const auto m = voting_match(1);
    // Belongs to neither team: reading the state does not require membership, unlike opening,
    // banning or voting.
    const auto watcher = user("watcher");
    EXPECT_EQ(err("mm_vote_state", args(watcher, {{"matchId", m.id + 1000}})), "Match introuvable");
    const auto before = state(watcher, m.id);
    EXPECT_EQ(before["phase"], "not_started");
    // The state takes its match id from the log's rows, so an empty log gives 0 even though the
    // match exists.
    EXPECT_EQ(before["match_id"], 0);
    EXPECT_EQ(before["map_pool"].size(), 7u);

    propose(m.team_a[0], m.id);
    // Reading a turn that still has time left must not play it.
    EXPECT_EQ(state(watcher, m.id)["banned_maps"], json::array());
    age_votes(m.id, 31);
    // Two readers at once on the overdue turn: one ban row stands.
    auto one = std::async(std::launch::async, [&] {
        // The launch policy forces a thread of its own. Without it the call could be deferred
        // until get() and the two readers would simply run one after the other.
        return call("mm_vote_state", args(watcher, {{"matchId", m.id}}));
    });
    auto two = std::async(std::launch::async, [&] {
        return call("mm_vote_state", args(m.team_b[0], {{"matchId", m.id}}));
    });
    const auto r1 = one.get();
    const auto r2 = two.get();
    // Both callers must succeed: the one that loses the race gets the state, not an error.
    EXPECT_TRUE(r1.ok) << r1.error();
    EXPECT_TRUE(r2.ok) << r2.error();
    // The opening and one ban. A third row would mean that the second reader had also played a
    // turn.
    EXPECT_EQ(actions(m.id), 2);
    const auto after = state(watcher, m.id);
    // Match ids grow, so the first idle turn of this match is only known to
    // pick within the pool; its captain is team A's.
    EXPECT_EQ(after["banned_maps"].size(), 1u);
    EXPECT_EQ(after["actions"][1]["by_user_id"], m.team_a[0]);
    EXPECT_EQ(after["actions"][1]["team"], "A");
    EXPECT_EQ(after["active_team"], "B");
    EXPECT_GE(after["countdown_secs"].get<int>(), 29);
}

TEST_F(MmVoteCommandsTest, TheFirstIdleTurnOfMatchOneBansDeNuke) {
    // The map chosen for an idle turn depends on the match id, so the match is renumbered to 1 to
    // make the pick predictable. The engine's own test expects the same de_nuke for match 1, step
    // 1.
    const auto m = voting_match(1);
    exec("UPDATE mm_vote_actions SET match_id = 1 WHERE match_id = ?", m.id);
    exec("UPDATE mm_team_match_members SET match_id = 1 WHERE match_id = ?", m.id);
    exec("UPDATE mm_team_match SET id = 1 WHERE id = ?", m.id);
    // Opened after the renumbering, so the opening is written under match 1.
    propose(m.team_a[0], 1);
    // 40 s is past one turn. The reading still plays a single ban, because the next turn counts
    // its time from that ban.
    age_votes(1, 40);
    const auto s = state(m.team_b[0], 1);
    EXPECT_EQ(s["banned_maps"], json{"de_nuke"});
    EXPECT_EQ(s["actions"][1]["by_user_id"], m.team_a[0]);
}

TEST_F(MmVoteCommandsTest, MembersVoteAModeAndTheLastVoterCloses) {
    const auto m = voting_match(2);
    const auto a = m.team_a[0];
    propose(a, m.id);
    EXPECT_EQ(err("mm_vote_cast_mode", vote_args(a, m.id, "casual")),
              "Map pas encore sélectionnée — phase ban en cours.");
    ban_six(m);
    const auto outsider = user("outsider");
    // "survival" is well formed and refused by the pool only, whereas the first three are refused
    // as malformed before any pool is looked at.
    expect_errors({
        {"empty", "mm_vote_cast_mode", vote_args(a, m.id, ""), "Mode invalide"},
        {"33 bytes", "mm_vote_cast_mode", vote_args(a, m.id, std::string(33, 'c')), "Mode invalide"},
        {"inner space", "mm_vote_cast_mode", vote_args(a, m.id, "wing man"), "Mode invalide"},
        {"outside the pool", "mm_vote_cast_mode", vote_args(a, m.id, "survival"), "Mode 'survival' hors pool 3 modes."},
        {"not a member", "mm_vote_cast_mode", vote_args(outsider, m.id, "casual"), "Tu n'es pas membre de ce match."},
        {"match id 0", "mm_vote_cast_mode", vote_args(a, 0, "casual"), "match_id invalide"},
    });

    // Trimmed and lower-cased like a map name.
    const auto first = vote(m.team_b[0], m.id, " Casual ");
    EXPECT_EQ(first["mode_votes"], (json::array({json{{"user_id", m.team_b[0]}, {"team", "B"}, {"mode", "casual"}}})));
    // Step 0 is the opening and 1 to 6 are the bans, so the first mode vote is step 7.
    EXPECT_EQ(first["actions"].back()["step"], 7);
    // A change of mind replaces the vote, at a later step.
    const auto changed = vote(m.team_b[0], m.id, "wingman");
    EXPECT_EQ(changed["mode_votes"].size(), 1u);
    EXPECT_EQ(changed["mode_votes"][0]["mode"], "wingman");
    EXPECT_GT(changed["actions"].back()["step"].get<int>(), 7);

    // Casual from two team-B members against competitive from one member of
    // each team: a tie at two, won on team A's vote.
    vote(m.team_b[0], m.id, "casual");
    vote(m.team_b[1], m.id, "casual");
    vote(m.team_a[1], m.id, "competitive");
    // Three of the four members have voted, so the vote is still open. The repeated votes of
    // team_b[0] count as one voter.
    EXPECT_EQ(match_status(m.id), "vote_in_progress");
    // The fourth voter closes the vote within this same call, long before the 60 s are over.
    const auto last = vote(a, m.id, "Competitive");
    EXPECT_EQ(last["phase"], "done");
    // By name alone "casual" would come first, so this result can only come from the two team-A
    // votes for competitive.
    EXPECT_EQ(last["selected_mode"], "competitive");
    EXPECT_EQ(last["countdown_secs"], 0);
    EXPECT_EQ(match_status(m.id), "running");
    EXPECT_EQ(err("mm_vote_cast_mode", vote_args(a, m.id, "casual")), "Vote mode interdit (état match : running).");
    EXPECT_EQ(state(a, m.id)["phase"], "done");
}

TEST_F(MmVoteCommandsTest, TheModeVoteClosesSixtySecondsAfterTheLastBan) {
    const auto m = voting_match(2);
    propose(m.team_a[0], m.id);
    ban_six(m);
    // Nobody voted: nothing is chosen and the match waits.
    age_votes(m.id, 61);
    // The deadline has passed by a second, and the countdown stops at 0 instead of going negative.
    auto s = state(m.team_a[0], m.id);
    EXPECT_EQ(s["phase"], "mode_voting");
    EXPECT_EQ(s["countdown_secs"], 0);
    EXPECT_EQ(match_status(m.id), "vote_in_progress");

    // A vote after the deadline is still accepted as long as the match is open. One voter out of
    // four cannot close it by number, so what closes it here is the elapsed time.
    vote(m.team_b[1], m.id, "wingman");
    s = state(m.team_a[0], m.id);
    EXPECT_EQ(s["phase"], "done");
    EXPECT_EQ(s["selected_mode"], "wingman");
    EXPECT_EQ(match_status(m.id), "running");
}

TEST_F(MmVoteCommandsTest, AModeVoteNotYetDueStaysOpen) {
    const auto m = voting_match(2);
    propose(m.team_a[0], m.id);
    ban_six(m);
    vote(m.team_b[1], m.id, "wingman");
    // Every step moves back, the last ban included, and the countdown runs from that ban: 60 - 50
    // leaves 10 s, or 9 if a second passes before the reading.
    age_votes(m.id, 50);
    const auto s = state(m.team_a[0], m.id);
    EXPECT_EQ(s["phase"], "mode_voting");
    EXPECT_GE(s["countdown_secs"].get<int>(), 9);
    EXPECT_LE(s["countdown_secs"].get<int>(), 10);
}

}  // namespace
}  // namespace qzn
