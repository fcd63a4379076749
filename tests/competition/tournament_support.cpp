/*
 * Drives a group tournament through its life for the tests, mixing real commands with direct table
 * edits. Creation, registration and check-in run as commands, while states, start times and match
 * results are written straight into the tables so no test waits on the clock. start_with() chains
 * enter(), a start moved into the past and one tick(); play() then follows a bracket match to its
 * team match, reports a winner and finalises it. Parties should come from parties(), because it
 * fills hosts_, which decides the user that each registration and check-in is sent as.
 */
#include "tournament_support.hpp"

#include "competition/mm_finalize.hpp"
#include "competition/tournament_tables.hpp"
#include "competition/tournament_tick.hpp"

namespace qzn::test {

void TournamentTest::SetUp() {
    MmTeamTest::SetUp();
    auto ctx = routine_ctx(*backend_);
    // The tables have to exist before the deletes below. Emptying them matters because some tests
    // count tournament_matches rows without naming a tournament.
    ensure_tournament_tables(ctx);
    for (const char* table :
         {"tournaments", "tournament_participants", "tournament_matches", "tournament_results_user"})
        sql(std::string("DELETE FROM ") + table);
}

void TournamentTest::TearDown() {
    MmTeamTest::TearDown();
}

std::int64_t TournamentTest::tournament(const std::string& format, int places, int team_size, const std::string& game,
                                        const std::string& starts_at) {
    const auto t = ok("tournament_v1_create", args(owner, {{"groupId", "G1"},
                                                           {"game", game},
                                                           {"format", format},
                                                           {"maxParticipants", places},
                                                           {"teamSize", team_size},
                                                           {"startsAt", starts_at}}));
    return t.at("id").get<std::int64_t>();
}

std::vector<std::int64_t> TournamentTest::parties(int count, int size, const std::string& game) {
    std::vector<std::int64_t> out;
    for (int i = 0; i < count; ++i) {
        // The counter is shared by hosts and members and runs on across calls, so names stay
        // distinct within a test: parties(2, 2) first makes hote1, joueur2, hote3 and joueur4.
        const auto host = user("hote" + std::to_string(++next_user_));
        std::vector<std::int32_t> others;
        // Starts at 1 because the host already counts towards `size`; a party of one gets no other
        // members.
        for (int k = 1; k < size; ++k) others.push_back(user("joueur" + std::to_string(++next_user_)));
        const auto id = team(host, others, game);
        hosts_.emplace_back(id, host);
        out.push_back(id);
    }
    return out;
}

std::int32_t TournamentTest::host_of_cached(std::int64_t party_id) const {
    for (const auto& [party, host] : hosts_)
        if (party == party_id) return host;
    // A party that parties() did not make is entered as `owner`, with no error raised here.
    return owner;
}

void TournamentTest::enter(std::int64_t tournament_id, const std::vector<std::int64_t>& party_ids, bool check_in) {
    for (auto p : party_ids) ok("tournament_v1_register_party", entry_args(tournament_id, p));
    if (!check_in) return;
    // One state covers the whole tournament, so every registration is done before it moves on to
    // check-in.
    set_state(tournament_id, "check_in");
    for (auto p : party_ids) ok("tournament_v1_checkin_party", entry_args(tournament_id, p));
}

void TournamentTest::set_state(std::int64_t tournament_id, const std::string& state) {
    exec("UPDATE tournaments SET state = ? WHERE id = ?", state, tournament_id);
}

void TournamentTest::starts_in(std::int64_t tournament_id, int minutes) {
    // A negative value puts the start in the past: -1 makes it one minute ago, hence due at the
    // next tick.
    exec("UPDATE tournaments SET starts_at = NOW() + INTERVAL ? MINUTE WHERE id = ?", std::int64_t{minutes},
         tournament_id);
}

void TournamentTest::tick() {
    auto ctx = routine_ctx(*backend_);
    tournaments_tick(ctx);
}

void TournamentTest::start_with(std::int64_t tournament_id, const std::vector<std::int64_t>& party_ids) {
    enter(tournament_id, party_ids);
    starts_in(tournament_id, -1);
    tick();
}

std::string TournamentTest::match_state(std::int64_t tournament_id, const std::string& match_id) {
    return text("SELECT state FROM tournament_matches WHERE tournament_id = ? AND id = ?", tournament_id, match_id);
}

std::int64_t TournamentTest::slot(std::int64_t tournament_id, const std::string& match_id, int which) {
    // An empty slot reads as 0. Any `which` other than 1 reads the second slot.
    return count(which == 1 ? "SELECT COALESCE(slot1_party_id, 0) FROM tournament_matches WHERE tournament_id = ? "
                              "AND id = ?"
                            : "SELECT COALESCE(slot2_party_id, 0) FROM tournament_matches WHERE tournament_id = ? "
                              "AND id = ?",
                 tournament_id, match_id);
}

std::int64_t TournamentTest::team_match_of(std::int64_t tournament_id, const std::string& match_id) {
    return count("SELECT COALESCE(mm_match_id, 0) FROM tournament_matches WHERE tournament_id = ? AND id = ?",
                 tournament_id, match_id);
}

void TournamentTest::report_aged(std::int64_t team_match, std::int64_t winner_party) {
    // 400 seconds is past the five-minute report window. A winner that is not team A's party is
    // written as 'B', even if it does not play in this match.
    exec(
        "UPDATE mm_team_match SET status = 'reporting', winner_team = IF(team_a_party_id = ?, 'A', 'B'), ended_at = "
        "NOW() - INTERVAL 400 SECOND WHERE id = ?",
        winner_party, team_match);
}

void TournamentTest::finalize(std::int64_t team_match) {
    auto ctx = routine_ctx(*backend_);
    finalize_team_match(ctx, team_match);
}

void TournamentTest::play(std::int64_t tournament_id, const std::string& match_id, std::int64_t winner_party) {
    const auto mm = team_match_of(tournament_id, match_id);
    // Leaves play() only; the calling test carries on after the failure.
    ASSERT_GT(mm, 0) << match_id << " has no team match";
    report_aged(mm, winner_party);
    finalize(mm);
}

std::vector<std::string> TournamentTest::ready_matches(std::int64_t tournament_id) {
    std::vector<std::string> out;
    // Ids sort as text, so an M10 would come before an M2 of the same round.
    for (const auto& row :
         conn->query("SELECT id FROM tournament_matches WHERE tournament_id = ? AND state = 'ready' ORDER BY id",
                     tournament_id))
        out.push_back(row.str(0));
    return out;
}

}  // namespace qzn::test
