/*
 * Moves group tournaments from registration to a running bracket, with all progress kept in the
 * tables so that a pass resumes from whatever it finds there. tournaments_tick fetches ids without
 * a lock, and the step given each id checks the state again before it writes: the start under a
 * row lock, the replay in its WHERE clause. A start ranks the checked-in parties, maps their seeds
 * to slots, inserts the matches and only then changes the state. The advance runs after that
 * commit, outside the start's transaction. Replays come before the stuck fetch, so a match put
 * back to pending can be advanced in the same pass.
 */
#include "competition/tournament_tick.hpp"

#include <algorithm>
#include <map>
#include <string>

#include <fmt/format.h>

#include "competition/mm_solo_tables.hpp"
#include "competition/mm_team_opt_in.hpp"
#include "competition/mm_team_ratings.hpp"
#include "competition/mm_team_tables.hpp"
#include "competition/tournament_advance.hpp"
#include "competition/tournament_bracket.hpp"
#include "competition/tournament_tables.hpp"
#include "core/db_steps.hpp"
#include "core/log.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"tournaments tick"};

// Every step of the tick works on tournaments in one of these states.
constexpr std::string_view kTickWork =
    "EXISTS (SELECT 1 FROM tournaments WHERE state IN ('registration', 'check_in', 'running'))";
// There is no lower bound on starts_at: a tournament still in registration after its start time
// passes through check_in too, and kSelectDue can pick it up in the same pass.
constexpr std::string_view kOpenCheckIn =
    "UPDATE tournaments SET state = 'check_in' WHERE state = 'registration' AND starts_at <= NOW() + INTERVAL 30 "
    "MINUTE";
constexpr std::string_view kSelectDue = "SELECT id FROM tournaments WHERE state = 'check_in' AND starts_at <= NOW()";
// Running tournaments the advance has work in: a walk-over to pass on, a
// match whose two parties wait for their team match, a match that can only
// hold one party (or none), or no open match left. The start and every
// hand-over advance their tournament at once; this catches what a failed or
// interrupted one left behind.
constexpr std::string_view kSelectStuck =
    "SELECT DISTINCT t.id FROM tournaments t JOIN tournament_matches m ON m.tournament_id = t.id WHERE t.state = "
    "'running' AND (m.state = 'walkover' OR (m.state = 'pending' AND m.mm_match_id IS NULL AND ((m.slot1_party_id "
    "IS NOT NULL AND m.slot2_party_id IS NOT NULL) OR NOT EXISTS (SELECT 1 FROM tournament_matches f WHERE "
    "f.tournament_id = m.tournament_id AND (f.next_winner_match_id = m.id OR f.next_loser_match_id = m.id) AND "
    "f.state <> 'finished')))) UNION SELECT t.id FROM tournaments t WHERE t.state = 'running' AND NOT EXISTS "
    "(SELECT 1 FROM tournament_matches m WHERE m.tournament_id = t.id AND m.state IN ('pending', 'ready', "
    "'running', 'walkover'))";
// Bracket matches whose team match is over without a hand-over: disputed or
// abandoned ones are played again, ended ones are handed over.
constexpr std::string_view kSelectReplays =
    "SELECT tm.tournament_id, tm.id, tm.mm_match_id, m.status, m.winner_team, m.team_a_party_id, m.team_b_party_id "
    "FROM tournaments t JOIN tournament_matches tm ON tm.tournament_id = t.id AND tm.state = 'ready' JOIN "
    "mm_team_match m ON m.id = tm.mm_match_id WHERE t.state = 'running' AND m.status IN ('ended', 'ended_disputed', "
    "'abandoned')";
// The last two conditions repeat what the fetch saw. If the match has since left 'ready' or been
// given another team match, no row changes and the newer state stands.
constexpr std::string_view kReplay =
    "UPDATE tournament_matches SET state = 'pending', mm_match_id = NULL, started_at = NULL WHERE tournament_id = ? "
    "AND id = ? AND state = 'ready' AND mm_match_id = ?";

// The row lock makes concurrent starts take turns. The second one waits for the first to commit,
// then finds the state is no longer 'check_in' and gets no row.
constexpr std::string_view kLockCheckIn =
    "SELECT game, format, max_participants FROM tournaments WHERE id = ? AND state = 'check_in' FOR UPDATE";
// This order decides the seeds of parties with equal ratings, because the later sort is stable;
// party_id settles equal registration times.
constexpr std::string_view kSelectCheckedIn =
    "SELECT party_id FROM tournament_participants WHERE tournament_id = ? AND checked_in = 1 ORDER BY registered_at "
    "ASC, party_id ASC";
constexpr std::string_view kCancel = "UPDATE tournaments SET state = 'cancelled', finished_at = NOW() WHERE id = ?";
constexpr std::string_view kSetSeed =
    "UPDATE tournament_participants SET seed = ?, avg_elo_at_seed = ?, lineup_json = ? WHERE tournament_id = ? AND "
    "party_id = ?";
constexpr std::string_view kInsertMatch =
    "INSERT INTO tournament_matches (id, tournament_id, bracket, round, position, slot1_party_id, slot2_party_id, "
    "winner_party_id, next_winner_match_id, next_loser_match_id, state) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
// The state condition lets the caller tell from the affected row count whether the transition
// really happened.
constexpr std::string_view kSetRunning =
    "UPDATE tournaments SET state = 'running', bracket_json = ? WHERE id = ? AND state = 'check_in'";

// A checked-in party on its way to a seed. The seed stays 0 until the entries are sorted, after
// which entry i holds seed i + 1.
struct SeedEntry {
    std::int64_t party_id = 0;
    PartyLineup lineup;
    std::int32_t seed = 0;
};

// Half the places rounded up, never below two: 8 places need 4 parties, 5 need 3, and 2 need 2
// although half would be 1.
std::int32_t minimum_parties(std::int32_t places) {
    return std::max((places + 1) / 2, 2);
}

// Produces a JSON array such as [12,7], or [] for a party without members.
std::string lineup_text(const std::vector<std::int32_t>& users) {
    return json(users).dump();
}

// Slot number to party: bracket positions in an elimination bracket, seeds
// in a round robin.
std::map<std::uint32_t, std::int64_t> slot_map(const std::vector<SeedEntry>& entries, bool round_robin,
                                               std::uint32_t places) {
    std::map<std::uint32_t, std::int64_t> out;
    if (round_robin) {
        // A round robin has no bracket positions to fill, so the seed itself is the slot number.
        for (const auto& e : entries) out[static_cast<std::uint32_t>(e.seed)] = e.party_id;
        return out;
    }
    // order[p] is the seed that plays at position p + 1. With an order of 1, 4, 3, 2 and three
    // entries, slots 1, 3 and 4 are filled and slot 2 gets no key, since there is no seed 4.
    const auto order = bracket_seed_order(places);
    for (std::size_t p = 0; p < order.size(); ++p) {
        const auto s = order[p];
        // entries must already be sorted by seed, as s - 1 is used as an index. The check on s >=
        // 1 also keeps that unsigned subtraction from wrapping.
        if (s >= 1 && s <= entries.size()) out[static_cast<std::uint32_t>(p + 1)] = entries[s - 1].party_id;
    }
    return out;
}

// Gives no party in two cases: the match names no slot, or the slot it names was left empty by
// slot_map.
std::optional<std::int64_t> party_in(const std::map<std::uint32_t, std::int64_t>& slots,
                                     const std::optional<std::uint32_t>& slot) {
    if (!slot) return std::nullopt;
    const auto found = slots.find(*slot);
    return found == slots.end() ? std::nullopt : std::optional<std::int64_t>(found->second);
}

void insert_matches(db::Transaction& tx, std::int64_t tournament_id, const Bracket& bracket,
                    const std::map<std::uint32_t, std::int64_t>& slots) {
    for (const auto& m : bracket.matches) {
        const auto a = party_in(slots, m.slot1_seed);
        const auto b = party_in(slots, m.slot2_seed);
        // Only a first-round match can be a walk-over from the start; later
        // matches wait for their feeders.
        std::optional<std::int64_t> winner;
        // One party facing an empty slot wins at once, so a set and b empty makes a the winner.
        // Two empty slots give no winner and the match is stored as pending, a case kSelectStuck
        // covers.
        if (m.bracket != "grand_final" && m.round == 1 && (a.has_value() != b.has_value())) winner = a ? a : b;
        mm_tx_step(fmt::format("match insert {}", m.id), [&] {
            tx->exec(kInsertMatch, m.id, tournament_id, m.bracket, m.round, m.position, a, b, winner,
                     m.next_winner_match_id, m.next_loser_match_id, winner ? "walkover" : "pending");
        });
    }
}

// The start's transaction; true when the tournament is now running.
bool start_in_transaction(Ctx& ctx, std::int64_t tournament_id) {
    return db_transaction_step("tournament start", [&] {
        auto tx = mm_tx_step("tournament fetch", [&] { return ctx.db().begin(); });
        const auto t = mm_tx_step("tournament fetch", [&] { return tx->query_one(kLockCheckIn, tournament_id); });
        if (!t) return false;
        const auto game = str_or(*t, "game");
        const auto format = str_or(*t, "format");
        const auto places = i32_or(*t, "max_participants");
        const auto rows = mm_tx_step("participants fetch", [&] { return tx->query(kSelectCheckedIn, tournament_id); });
        // Cancelling is committed here, yet the answer is false, because the caller advances only
        // a tournament that is running.
        if (static_cast<std::int64_t>(rows.size()) < minimum_parties(places)) {
            mm_tx_step("cancel tournament", [&] { tx->exec(kCancel, tournament_id); });
            mm_tx_step("cancel tournament", [&] { tx.commit(); });
            return false;
        }
        std::vector<SeedEntry> entries;
        for (const auto& row : rows) {
            const auto party = i64_or(row, "party_id");
            if (party <= 0) continue;
            // The ratings are read through the transaction's own connection, and the same lineup
            // is later stored with the seed, so the saved average is the one that decided the
            // ranking.
            entries.push_back({party, party_lineup_rating(*tx, party, game), 0});
        }
        // Equal averages keep the registration order.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const auto& a, const auto& b) { return a.lineup.avg_rating > b.lineup.avg_rating; });
        for (std::size_t i = 0; i < entries.size(); ++i) {
            auto& e = entries[i];
            // Seeds start at 1 for the highest average. Parties registered with 1500, 1700 and
            // 1500 get seeds 2, 1 and 3.
            e.seed = static_cast<std::int32_t>(i + 1);
            mm_tx_step("seed update", [&] {
                tx->exec(kSetSeed, e.seed, e.lineup.avg_rating, lineup_text(e.lineup.user_ids), tournament_id,
                         e.party_id);
            });
        }
        const bool round_robin = format == "round_robin";
        const auto id_text = std::to_string(tournament_id);
        // A round robin is sized by the parties present, so it has no empty places. An elimination
        // bracket is sized by max_participants, and the places nobody took become the empty slots
        // of slot_map.
        const auto bracket = round_robin
                                 ? generate_round_robin(id_text, static_cast<std::uint32_t>(entries.size()))
                                 : tournament_generate_bracket(id_text, static_cast<std::uint32_t>(places), format);
        insert_matches(tx, tournament_id, bracket, slot_map(entries, round_robin, static_cast<std::uint32_t>(places)));
        const auto document = bracket_json(bracket).dump();
        const auto moved =
            mm_tx_step("running transition", [&] { return tx->exec(kSetRunning, document, tournament_id); });
        // Returning before the commit abandons the seeds and matches written above along with the
        // transition.
        if (moved.affected_rows != 1) return false;
        mm_tx_step("running transition", [&] { tx.commit(); });
        return true;
    });
}

// Copies the ids into a vector of its own, so the callers' loops can range over it after the
// fetched rows are gone. Ids that are missing or not positive are dropped.
std::vector<std::int64_t> ids_of(const db::Rows& rows) {
    std::vector<std::int64_t> out;
    for (const auto& row : rows) {
        const auto id = i64_or(row, "id");
        if (id > 0) out.push_back(id);
    }
    return out;
}

// Bracket matches whose team match is over while the bracket still waits
// for it.
void replay_or_hand_over(Ctx& ctx) {
    const auto rows = db_step("replay fetch", [&] { return ctx.db().query(kSelectReplays); });
    for (const auto& row : rows) {
        const auto tournament_id = i64_or(row, "tournament_id");
        const auto id = str_or(row, "id");
        const auto mm = i64_or(row, "mm_match_id");
        const auto winner = str_or(row, "winner_team");
        // Each match is attempted separately, so a failure is logged and the remaining rows still
        // get their turn.
        best_effort(kLog, fmt::format("replay t={} {}", tournament_id, id), [&] {
            // Both conditions are needed for a hand-over. An 'ended' match whose winner is neither
            // A nor B names no party to pass on, so it is played again like a disputed one.
            if (str_or(row, "status") == "ended" && (winner == "A" || winner == "B")) {
                on_match_finished(ctx, mm, i64_or(row, winner == "A" ? "team_a_party_id" : "team_b_party_id"));
            } else {
                db_step("replay", [&] { ctx.db().exec(kReplay, tournament_id, id, mm); });
            }
        });
    }
}

}  // namespace

PartyLineup party_lineup_rating(db::Connection& conn, std::int64_t party_id, std::string_view game) {
    PartyLineup out;
    // Ids that are not positive are left out before the average is taken, so they affect neither
    // the rating nor the stored lineup.
    for (auto user : party_member_ids(conn, party_id))
        if (user > 0) out.user_ids.push_back(user);
    out.avg_rating = members_average_rating(conn, game, out.user_ids);
    return out;
}

void seed_and_start_tournament(Ctx& ctx, std::int64_t tournament_id) {
    ensure_tournament_tables(ctx);
    // False covers a cancelled tournament as well as one another client already started; neither
    // is advanced from here.
    if (start_in_transaction(ctx, tournament_id)) advance_tournament(ctx, tournament_id);
}

void tournaments_tick(Ctx& ctx) {
    ctx.require_db();
    ensure_tournament_tables(ctx);
    // The replay query joins mm_team_match, so the team match tables have to be ensured along with
    // the tournament ones before the statements below run.
    ensure_mm_team_tables(ctx);
    ensure_matchmaking_tables(ctx);
    db_step("registration→check_in", [&] { ctx.db().exec(kOpenCheckIn); });
    // A tournament that fails to start is logged and keeps its place in check_in, so the next pass
    // selects it again.
    for (auto id : ids_of(db_step("check_in due fetch", [&] { return ctx.db().query(kSelectDue); })))
        best_effort(kLog, fmt::format("seed t={}", id), [&] { seed_and_start_tournament(ctx, id); });
    replay_or_hand_over(ctx);
    for (auto id : ids_of(db_step("running fetch", [&] { return ctx.db().query(kSelectStuck); })))
        best_effort(kLog, fmt::format("advance t={}", id), [&] { advance_tournament(ctx, id); });
}

// The loop table and the descriptor are static because the returned reference must stay valid
// after the call.
const ModuleDescriptor& tournament_tick_module() {
    static constexpr LoopBinding kLoops[] = {{"tournaments_tick", tournaments_tick, kTickWork}};
    static constexpr ModuleDescriptor kModule{"tournament_tick", {}, {}, kLoops};
    return kModule;
}

}  // namespace qzn
