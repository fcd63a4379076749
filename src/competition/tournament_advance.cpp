/*
 * Moves a tournament forward, from one finished team match to the final ranks. The match-finished
 * hook records the winner and places both parties in their next matches; advance_tournament then
 * repeats three passes (close walk-overs, settle matches short of a party, open team matches)
 * until none changes anything, and checks whether the tournament is over. All progress is kept in
 * the database, where a bracket match goes from pending, often through ready or walkover, to
 * finished. State changes are guarded by the expected old state, so of two racing calls one
 * succeeds and the other changes nothing. A match's result and the placing of its parties share a
 * transaction.
 */
#include "competition/tournament_advance.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "competition/mm_finalize.hpp"
#include "competition/mm_solo_tables.hpp"
#include "competition/mm_team_opt_in.hpp"
#include "competition/mm_team_ratings.hpp"
#include "competition/mm_team_tables.hpp"
#include "competition/tournament_tables.hpp"
#include "core/db_steps.hpp"
#include "core/runtime.hpp"

namespace qzn {

namespace {

// A bracket holds at most 63 matches; each round of the advance settles at
// least one of them, so this bounds a run with room to spare.
constexpr int kMaxAdvanceRounds = 128;

// FOR UPDATE holds the row until the transaction ends, so two feeder matches finishing together
// can't both see the same slot as free.
constexpr std::string_view kSelectSlots =
    "SELECT slot1_party_id, slot2_party_id FROM tournament_matches WHERE tournament_id = ? AND id = ? FOR UPDATE";
// The IS NULL guard keeps a filled slot from being overwritten, and the affected row count tells
// the caller whether the party went in.
constexpr std::string_view kSetSlot1 =
    "UPDATE tournament_matches SET slot1_party_id = ? WHERE tournament_id = ? AND id = ? AND slot1_party_id IS NULL";
constexpr std::string_view kSetSlot2 =
    "UPDATE tournament_matches SET slot2_party_id = ? WHERE tournament_id = ? AND id = ? AND slot2_party_id IS NULL";

// A match in this state has its winner, but the winner hasn't moved on yet. One left behind by an
// interrupted run is therefore picked up by the next.
constexpr std::string_view kSelectWalkovers =
    "SELECT id, winner_party_id, next_winner_match_id FROM tournament_matches WHERE tournament_id = ? AND state = "
    "'walkover' AND winner_party_id IS NOT NULL";
constexpr std::string_view kCloseWalkover =
    "UPDATE tournament_matches SET state = 'finished', finished_at = NOW() WHERE tournament_id = ? AND id = ? AND "
    "state = 'walkover'";
// A waiting match short of a party whose feeders have all been decided: no
// second party will ever come.
constexpr std::string_view kSelectStranded =
    "SELECT m.id, m.slot1_party_id, m.slot2_party_id FROM tournament_matches m WHERE m.tournament_id = ? AND "
    "m.state = 'pending' AND m.mm_match_id IS NULL AND (m.slot1_party_id IS NULL OR m.slot2_party_id IS NULL) AND "
    "NOT EXISTS (SELECT 1 FROM tournament_matches f WHERE f.tournament_id = m.tournament_id AND "
    "(f.next_winner_match_id = m.id OR f.next_loser_match_id = m.id) AND f.state <> 'finished')";
// Only marks the winner; close_walkovers passes it on in the next round of the advance.
constexpr std::string_view kStrandedToWalkover =
    "UPDATE tournament_matches SET state = 'walkover', winner_party_id = ? WHERE tournament_id = ? AND id = ? AND "
    "state = 'pending' AND mm_match_id IS NULL";
// Both slots must still be NULL when the update runs, so a match that has received a party isn't
// closed as empty.
constexpr std::string_view kCloseEmpty =
    "UPDATE tournament_matches SET state = 'finished', finished_at = NOW() WHERE tournament_id = ? AND id = ? AND "
    "state = 'pending' AND mm_match_id IS NULL AND slot1_party_id IS NULL AND slot2_party_id IS NULL";
constexpr std::string_view kSelectReady =
    "SELECT m.id, m.slot1_party_id, m.slot2_party_id, t.game, t.team_size, t.group_id FROM tournament_matches m JOIN "
    "tournaments t ON t.id = m.tournament_id WHERE m.tournament_id = ? AND m.state = 'pending' AND m.slot1_party_id "
    "IS NOT NULL AND m.slot2_party_id IS NOT NULL AND m.mm_match_id IS NULL";
// Naming both parties makes the claim fail if a slot changed after the match was read, so the
// averages worked out beforehand belong to the parties that play.
constexpr std::string_view kClaimReady =
    "UPDATE tournament_matches SET state = 'ready', started_at = NOW() WHERE tournament_id = ? AND id = ? AND state "
    "= 'pending' AND mm_match_id IS NULL AND slot1_party_id = ? AND slot2_party_id = ?";
constexpr std::string_view kPartyGroups = "SELECT id, group_id FROM group_parties WHERE id IN (?, ?)";
constexpr std::string_view kInsertTeamMatch =
    "INSERT INTO mm_team_match (game_slug, mode, team_a_party_id, team_b_party_id, team_a_avg_rating, "
    "team_b_avg_rating, status, is_tournament, tournament_match_id, team_a_group_id, team_b_group_id) VALUES (?, ?, "
    "?, ?, ?, ?, 'pending', 1, ?, ?, ?)";
constexpr std::string_view kInsertMember =
    "INSERT IGNORE INTO mm_team_match_members (match_id, user_id, team, rating_before) VALUES (?, ?, ?, ?)";
constexpr std::string_view kLinkTeamMatch =
    "UPDATE tournament_matches SET mm_match_id = ? WHERE tournament_id = ? AND id = ?";

// Asking for 'ready' means that a team match outside any bracket, or a result reported a second
// time, gives no row.
constexpr std::string_view kFindByTeamMatch =
    "SELECT tournament_id, id, slot1_party_id, slot2_party_id, next_winner_match_id, next_loser_match_id FROM "
    "tournament_matches WHERE mm_match_id = ? AND state = 'ready' LIMIT 1 FOR UPDATE";
constexpr std::string_view kRecordWinner =
    "UPDATE tournament_matches SET winner_party_id = ?, state = 'finished', finished_at = NOW() WHERE tournament_id "
    "= ? AND id = ? AND state = 'ready' AND mm_match_id = ?";
// Tells which party came to the first grand final through the winners' bracket; the slots of that
// match don't show it.
constexpr std::string_view kWinnersFinalist =
    "SELECT winner_party_id FROM tournament_matches WHERE tournament_id = ? AND bracket = 'winners' AND "
    "next_winner_match_id = 'GF-M1' LIMIT 1";
// The guard keeps the first elimination time, which later orders parties that went equally far.
constexpr std::string_view kEliminate =
    "UPDATE tournament_participants SET eliminated_at = NOW() WHERE tournament_id = ? AND party_id = ? AND "
    "eliminated_at IS NULL";

// Walk-overs count as open, since their winner still has to be passed on.
constexpr std::string_view kCountOpen =
    "SELECT COUNT(*) FROM tournament_matches WHERE tournament_id = ? AND state IN ('pending', 'ready', 'running', "
    "'walkover')";
// Gives no row once the tournament has finished; otherwise the lock makes finalising calls run one
// after another.
constexpr std::string_view kLockRunning =
    "SELECT game, format FROM tournaments WHERE id = ? AND state = 'running' FOR UPDATE";
// A final closed without parties has no winner and is passed over; among the rest, the highest
// round decides.
constexpr std::string_view kFinalWinner =
    "SELECT winner_party_id FROM tournament_matches WHERE tournament_id = ? AND next_winner_match_id IS NULL AND "
    "winner_party_id IS NOT NULL ORDER BY round DESC LIMIT 1";
constexpr std::string_view kFinishTournament =
    "UPDATE tournaments SET state = 'finished', finished_at = NOW(), champion_party_id = ? WHERE id = ? AND state = "
    "'running'";
// MySQL puts NULL last in a descending sort, so parties never eliminated are read after the
// others. A missing seed becomes 9999 and so loses a tie against lower seeds. JSON_UNQUOTE unwraps
// a lineup stored as a quoted JSON string and leaves the text of a plain array as it is.
constexpr std::string_view kSelectStandings =
    "SELECT party_id, JSON_UNQUOTE(lineup_json) AS lineup, COALESCE(seed, 9999) AS seed FROM tournament_participants "
    "WHERE tournament_id = ? AND checked_in = 1 ORDER BY eliminated_at DESC, party_id ASC";
// Both slots are required, so a walk-over for a lone party counts neither as a win nor as a loss.
constexpr std::string_view kSelectPlayed =
    "SELECT slot1_party_id, slot2_party_id, winner_party_id, bracket, round FROM tournament_matches WHERE "
    "tournament_id = ? AND "
    "winner_party_id IS NOT NULL AND slot1_party_id IS NOT NULL AND slot2_party_id IS NOT NULL";
constexpr std::string_view kSetRank =
    "UPDATE tournament_participants SET final_rank = ? WHERE tournament_id = ? AND party_id = ?";
// The sum is done in SQL on the current rating. A player without a rating row for the game matches
// nothing and gets no bonus.
constexpr std::string_view kRatingBonus =
    "UPDATE matchmaking_ratings SET rating = rating + ? WHERE user_id = ? AND game_slug = ?";
constexpr std::string_view kUpsertResult =
    "INSERT INTO tournament_results_user (user_id, tournament_id, party_id, final_rank, game) VALUES (?, ?, ?, ?, ?) "
    "ON DUPLICATE KEY UPDATE final_rank = VALUES(final_rank)";

// The rating bonus of the four best parties; the others get nothing.
constexpr std::int32_t kBonusByRank[] = {50, 25, 10, 10};
// Must not exceed the length of kBonusByRank, which write_results indexes with rank - 1.
constexpr std::int32_t kRankedPlaces = 4;

// Sizes other than 1, 2 and 3 are entered as "5v5".
std::string_view mode_for_team_size(std::int32_t team_size) {
    switch (team_size) {
        case 1: return "1v1";
        case 2: return "2v2";
        case 3: return "3v3";
        default: return "5v5";
    }
}

// Zero and negative ids are treated like NULL: no party.
std::optional<std::int64_t> positive(const std::optional<std::int64_t>& id) {
    return id && *id > 0 ? id : std::nullopt;
}

// Uses the transaction's own connection, so the lock on the target match lasts until the caller
// commits.
void place(db::Transaction& tx, std::int64_t tournament_id, const std::string& match_id, std::int64_t party_id) {
    tournament_match_slots(*tx, tournament_id, match_id, party_id);
}

void eliminate(db::Transaction& tx, std::int64_t tournament_id, std::int64_t party_id) {
    mm_tx_step("eliminate loser", [&] { tx->exec(kEliminate, tournament_id, party_id); });
}

// --- Walk-overs and stranded matches -----------------------------------------

bool close_walkovers(Ctx& ctx, std::int64_t tournament_id) {
    // This list is read outside the transactions below and may be stale by the time a row is
    // handled; the guarded update decides for each one.
    const auto rows = db_step("walkover fetch", [&] { return ctx.db().query(kSelectWalkovers, tournament_id); });
    bool changed = false;
    for (const auto& row : rows) {
        const auto id = str_or(row, "id");
        const auto winner = i64_or(row, "winner_party_id");
        const auto next = opt_str_or_none(row, "next_winner_match_id");
        changed |= db_transaction_step("walkover finalize", [&] {
            auto tx = ctx.db().begin();
            // The claim: of two runs closing the same walk-over, one passes
            // its winner on.
            if (tx->exec(kCloseWalkover, tournament_id, id).affected_rows != 1) return false;
            // Closing and placing must commit together. If the match were seen as finished before
            // its winner was placed, settle_stranded could take the next match for one that gets
            // no more parties. A walk-over has no loser, so nothing is placed in a losers' match,
            // which may then become stranded itself.
            if (next) place(tx, tournament_id, *next, winner);
            tx.commit();
            return true;
        });
    }
    return changed;
}

// Makes a match a walk-over for its lone party, or closes it when it has none. A first-round match
// with party 12 in one slot, NULL in the other and no feeders is won by 12 here, and the next
// close_walkovers moves 12 on.
bool settle_stranded(Ctx& ctx, std::int64_t tournament_id) {
    const auto rows = db_step("walkover fetch", [&] { return ctx.db().query(kSelectStranded, tournament_id); });
    bool changed = false;
    for (const auto& row : rows) {
        const auto id = str_or(row, "id");
        const auto slot1 = positive(opt_i64_or_none(row, "slot1_party_id"));
        // The query returns matches with at least one NULL slot, so at most one party can be found
        // and trying slot 1 first favours nobody.
        const auto party = slot1 ? slot1 : positive(opt_i64_or_none(row, "slot2_party_id"));
        const auto result = db_step("walkover finalize", [&] {
            if (party) return ctx.db().exec(kStrandedToWalkover, *party, tournament_id, id);
            return ctx.db().exec(kCloseEmpty, tournament_id, id);
        });
        // Zero rows means the match was no longer in the state that was read; that isn't progress
        // and must not keep the advance looping.
        changed |= result.affected_rows == 1;
    }
    return changed;
}

// --- Team matches ------------------------------------------------------------

struct ReadyMatch {
    std::string id;
    std::int64_t slot1 = 0;
    std::int64_t slot2 = 0;
    std::string game;
    std::int32_t team_size = 0;
    // The tournament's group, used for a party whose own group row isn't found.
    std::string group_id;
};

std::map<std::int32_t, std::int32_t> ratings_of(db::Connection& conn, std::string_view game,
                                                const std::vector<std::int32_t>& users) {
    std::map<std::int32_t, std::int32_t> out;
    // An empty list would produce "IN ()", which MySQL rejects as a syntax error.
    if (users.empty()) return out;
    const auto sql =
        fmt::format("SELECT user_id, rating FROM matchmaking_ratings WHERE game_slug = ? AND user_id IN ({})",
                    db::placeholder_list(users.size()));
    // The values must follow the order of the placeholders: the game first, then one per user.
    std::vector<db::Value> values{std::string(game)};
    for (auto u : users) values.emplace_back(std::int64_t{u});
    for (const auto& row : conn.query(sql, std::span<const db::Value>(values)))
        out.try_emplace(i32_or(row, "user_id"), i32_or(row, "rating", kMmDefaultRating));
    return out;
}

// Ratings are fetched once for the whole party, then stored per member as the rating before the
// match. A member without a rating row enters with kMmDefaultRating.
void insert_members(db::Transaction& tx, std::int64_t team_match, std::int64_t party_id, std::string_view team,
                    std::string_view game) {
    const auto members = party_member_ids(*tx, party_id);
    const auto ratings = mm_tx_step("INSERT members (tournament)", [&] { return ratings_of(*tx, game, members); });
    for (auto user : members) {
        const auto found = ratings.find(user);
        const auto rating = found == ratings.end() ? kMmDefaultRating : found->second;
        // A player listed in both parties plays once, for team A.
        mm_tx_step("INSERT members (tournament)",
                   [&] { tx->exec(kInsertMember, team_match, user, std::string(team), rating); });
    }
}

// The team match of one bracket match, with its members and its link, in
// the transaction that claims the bracket match.
bool open_team_match(Ctx& ctx, std::int64_t tournament_id, const ReadyMatch& m) {
    // The averages are worked out before the transaction begins, so its locks aren't held during
    // that work.
    const auto avg_a = party_avg_rating(ctx, m.slot1, m.game);
    const auto avg_b = party_avg_rating(ctx, m.slot2, m.game);
    return db_transaction_step("tournament team match", [&] {
        auto tx = mm_tx_step("tm state ready", [&] { return ctx.db().begin(); });
        const auto claimed =
            mm_tx_step("tm state ready", [&] { return tx->exec(kClaimReady, tournament_id, m.id, m.slot1, m.slot2); });
        // The match was opened by another call or a slot changed since the read. Leaving here,
        // before any insert, prevents a second team match.
        if (claimed.affected_rows != 1) return false;
        std::map<std::int64_t, std::string> groups;
        for (const auto& row : mm_tx_step("party groups", [&] { return tx->query(kPartyGroups, m.slot1, m.slot2); }))
            groups[i64_or(row, "id")] = str_or(row, "group_id");
        const auto group_of = [&](std::int64_t party) {
            const auto found = groups.find(party);
            return found == groups.end() ? m.group_id : found->second;
        };
        const auto team_match = static_cast<std::int64_t>(
            mm_tx_step("INSERT mm_team_match (tournament)", [&] {
                return tx->exec(kInsertTeamMatch, m.game, mode_for_team_size(m.team_size), m.slot1, m.slot2, avg_a,
                                avg_b, m.id, group_of(m.slot1), group_of(m.slot2));
            }).last_insert_id);
        // Team A must be inserted first, because INSERT IGNORE keeps the earlier row of a player
        // found in both parties.
        insert_members(tx, team_match, m.slot1, "A", m.game);
        insert_members(tx, team_match, m.slot2, "B", m.game);
        // The link needs the new id, so it comes last; record_result later finds the bracket match
        // through it. As claim, team match and link commit together, a failure on the way leaves
        // the match pending, to be opened by a later advance.
        mm_tx_step("tm state ready", [&] { tx->exec(kLinkTeamMatch, team_match, tournament_id, m.id); });
        mm_tx_step("tm state ready", [&] { tx.commit(); });
        return true;
    });
}

bool open_ready_matches(Ctx& ctx, std::int64_t tournament_id) {
    const auto rows = db_step("ready fetch", [&] { return ctx.db().query(kSelectReady, tournament_id); });
    bool changed = false;
    for (const auto& row : rows) {
        ReadyMatch m{str_or(row, "id"),   i64_or(row, "slot1_party_id"), i64_or(row, "slot2_party_id"),
                     str_or(row, "game"), i32_or(row, "team_size"),      str_or(row, "group_id")};
        // An id of 0 or less passes the NOT NULL test of the query but names no party.
        if (m.slot1 <= 0 || m.slot2 <= 0) continue;
        changed |= open_team_match(ctx, tournament_id, m);
    }
    return changed;
}

// --- The end of a tournament -------------------------------------------------

struct Standing {
    std::int64_t party_id = 0;
    // Empty when the stored text isn't a list of ids; the party is still ranked, but nobody in it
    // receives an award.
    std::optional<std::vector<std::int32_t>> lineup;
    std::int32_t seed = 0;
    std::int32_t wins = 0;
    std::int32_t losses = 0;
    // How far the party went: its furthest lost match, the grand final
    // above the losers' bracket above the winners' bracket, then by round.
    std::int32_t stage = 0;
};

// A JSON array of user ids, or nothing for anything else.
std::optional<std::vector<std::int32_t>> parse_lineup(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    // With exceptions turned off, malformed JSON gives a discarded value, which isn't an array and
    // is refused by the next test.
    const auto parsed = json::parse(*text, nullptr, false);
    if (!parsed.is_array()) return std::nullopt;
    std::vector<std::int32_t> out;
    for (const auto& e : parsed) {
        // One element of another type refuses the whole lineup, so a party is never rewarded in
        // part.
        if (!e.is_number_integer()) return std::nullopt;
        const auto v = e.get<std::int64_t>();
        // Checked before narrowing to 32 bits, which could turn a large id into that of another
        // user.
        if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
            return std::nullopt;
        out.push_back(static_cast<std::int32_t>(v));
    }
    return out;
}

// The order of the rows matters to the ranking: the stable sorts keep it between parties that
// compare equal.
std::vector<Standing> read_standings(db::Transaction& tx, std::int64_t tournament_id) {
    std::vector<Standing> out;
    for (const auto& row :
         mm_tx_step("participants finalize", [&] { return tx->query(kSelectStandings, tournament_id); }))
        out.push_back(
            {i64_or(row, "party_id"), parse_lineup(opt_str_or_none(row, "lineup")), i32_or(row, "seed"), 0, 0, 0});
    return out;
}

std::int32_t stage_of(std::string_view bracket, std::int32_t round) {
    // A hundred per level keeps the brackets apart while rounds stay below 100: grand final round
    // 1 gives 301, losers' round 5 gives 205 and winners' round 3 gives 103. Any other bracket
    // name counts as the winners' level.
    const std::int32_t level = bracket == "grand_final" ? 3 : bracket == "losers" ? 2 : 1;
    return level * 100 + round;
}

// Every played match of the tournament counted into the standings: a win
// or a loss for each side, and the loser's furthest stage.
void tally_played(db::Transaction& tx, std::int64_t tournament_id, std::vector<Standing>& standings) {
    for (const auto& row :
         mm_tx_step("participants finalize", [&] { return tx->query(kSelectPlayed, tournament_id); })) {
        const auto winner = i64_or(row, "winner_party_id");
        const auto stage = stage_of(str_or(row, "bracket"), i32_or(row, "round"));
        for (const auto side : {i64_or(row, "slot1_party_id"), i64_or(row, "slot2_party_id")}) {
            for (auto& s : standings) {
                // A party missing from the standings, such as one that never checked in, matches
                // no entry and is left out of the count.
                if (s.party_id != side) continue;
                if (side == winner) {
                    ++s.wins;
                } else {
                    ++s.losses;
                    // Taking the maximum makes the order of the rows irrelevant: a party beaten in
                    // winners' round 2 (102) and again in losers' round 4 (204) ends with 204.
                    s.stage = std::max(s.stage, stage);
                }
            }
        }
    }
}

// A round robin ranks by points (3 a win), then wins, then fewer losses,
// then seed.
void rank_round_robin(std::vector<Standing>& standings) {
    std::stable_sort(standings.begin(), standings.end(), [](const Standing& a, const Standing& b) {
        if (a.wins != b.wins) return a.wins > b.wins;  // points are three a win
        if (a.losses != b.losses) return a.losses < b.losses;
        // Parties equal on all three keep the order they were read in.
        return a.seed < b.seed;
    });
}

// An elimination bracket ranks its champion first, then the parties by how
// far they went, then by when they went out, the last ones first (the
// order they were read in): a semi-finalist knocked out before a
// quarter-final of the other half ends still ranks above its loser.
void rank_elimination(std::optional<std::int64_t> champion, std::vector<Standing>& standings) {
    std::stable_sort(standings.begin(), standings.end(), [&](const Standing& a, const Standing& b) {
        const bool a_champion = champion && a.party_id == *champion;
        const bool b_champion = champion && b.party_id == *champion;
        // The champion needs its own test, because a party without a counted loss has stage 0 and
        // would sort last. With an unbeaten champion at 0, a runner-up at 301 and a third party at
        // 204, the ranks come out as 1, 2 and 3 in that order.
        if (a_champion != b_champion) return a_champion;
        return a.stage > b.stage;
    });
}

// One player's share in a ranked party. The awards of all ranked parties are gathered before any
// is written, so that they can be sorted by user across parties.
struct Award {
    std::int32_t user_id;
    std::int64_t party_id;
    std::int32_t rank;
};

void write_results(db::Transaction& tx, std::int64_t tournament_id, const std::string& game,
                   const std::vector<Standing>& standings) {
    std::vector<Award> awards;
    for (std::size_t i = 0; i < standings.size(); ++i) {
        // The rank is the position in the sorted list, so no two parties share one, even when they
        // compared equal.
        const auto rank = static_cast<std::int32_t>(i + 1);
        const auto& s = standings[i];
        mm_tx_step("final_rank update", [&] { tx->exec(kSetRank, rank, tournament_id, s.party_id); });
        // Below fourth place, or without a readable lineup, a party has its rank stored and
        // nothing more.
        if (rank > kRankedPlaces || !s.lineup) continue;
        for (auto user : *s.lineup) awards.push_back({user, s.party_id, rank});
    }
    // Rating rows in ascending user id, as every finalisation takes them; a
    // player in two lineups keeps the better rank, written last.
    std::stable_sort(awards.begin(), awards.end(), [](const Award& a, const Award& b) {
        return a.user_id != b.user_id ? a.user_id < b.user_id : a.rank > b.rank;
    });
    for (const auto& award : awards) {
        // Rank 1 reads index 0 and adds 50, and rank 4 reads index 3 and adds 10; the test above
        // kept lower places out of this list.
        mm_tx_step(fmt::format("ELO bonus user {}", award.user_id),
                   [&] { tx->exec(kRatingBonus, kBonusByRank[award.rank - 1], award.user_id, game); });
        mm_tx_step("results_user upsert",
                   [&] { tx->exec(kUpsertResult, award.user_id, tournament_id, award.party_id, award.rank, game); });
    }
}

// Finishes the tournament when no match is left open. Only the call whose
// guarded update moves it from 'running' writes the ranks, the bonuses and
// the results.
void finish_if_done(Ctx& ctx, std::int64_t tournament_id) {
    // A first count without a lock ends the usual case early, while matches are still being
    // played. It is repeated under the lock before anything is written.
    const auto open = db_step("pending count", [&] { return ctx.db().query_one(kCountOpen, tournament_id); });
    if (!open || open->i64(0) != 0) return;
    db_transaction_step("tournament finalize", [&] {
        auto tx = mm_tx_step("game fetch", [&] { return ctx.db().begin(); });
        const auto t = mm_tx_step("game fetch", [&] { return tx->query_one(kLockRunning, tournament_id); });
        if (!t) return;
        // Matches opened since the count keep the tournament going.
        if (mm_tx_step("pending count", [&] { return tx->query_one(kCountOpen, tournament_id); })->i64(0) != 0) return;
        auto standings = read_standings(tx, tournament_id);
        // Has to run before either ranking, since they sort by the wins, losses and stages filled
        // in here.
        tally_played(tx, tournament_id, standings);
        // Stays empty when there are no standings to lead or no final with a winner; the
        // tournament is finished all the same.
        std::optional<std::int64_t> champion;
        // A round robin has no final, so its champion is known only after sorting. A bracket reads
        // its champion from the final first, because the sort depends on it.
        if (str_or(*t, "format") == "round_robin") {
            rank_round_robin(standings);
            if (!standings.empty()) champion = standings.front().party_id;
        } else {
            const auto final_row =
                mm_tx_step("champion fetch", [&] { return tx->query_one(kFinalWinner, tournament_id); });
            if (final_row) champion = positive(opt_i64_or_none(*final_row, "winner_party_id"));
            rank_elimination(champion, standings);
        }
        const auto finished =
            mm_tx_step("tournament finalize", [&] { return tx->exec(kFinishTournament, champion, tournament_id); });
        if (finished.affected_rows != 1) return;
        // Still inside the transaction, so the finished state, the ranks, the bonuses and the
        // results become visible together.
        write_results(tx, tournament_id, str_or(*t, "game"), standings);
        mm_tx_step("tournament finalize", [&] { tx.commit(); });
    });
}

// Records the bracket winner and moves both parties on, in one transaction;
// false when another call handed this match over first.
std::optional<std::int64_t> record_result(Ctx& ctx, std::int64_t team_match_id, std::int64_t winner) {
    return db_transaction_step("tournament hand-over", [&]() -> std::optional<std::int64_t> {
        auto tx = mm_tx_step("tm find by mm", [&] { return ctx.db().begin(); });
        // The lock makes two reports of the same result take turns; the second then finds the
        // match no longer ready and stops.
        const auto m = mm_tx_step("tm find by mm", [&] { return tx->query_one(kFindByTeamMatch, team_match_id); });
        if (!m) return std::nullopt;
        const auto tournament_id = i64_or(*m, "tournament_id");
        const auto id = str_or(*m, "id");
        const auto recorded = mm_tx_step(
            "tm finalize", [&] { return tx->exec(kRecordWinner, winner, tournament_id, id, team_match_id); });
        if (recorded.affected_rows != 1) return std::nullopt;
        const auto slot1 = i64_or(*m, "slot1_party_id");
        const auto slot2 = i64_or(*m, "slot2_party_id");
        std::optional<std::int64_t> loser;
        // A loser is named only when both slots hold a party and the winner is one of them: slots
        // 11 and 12 with winner 12 give 11. Otherwise nobody is moved down or eliminated.
        if (slot1 > 0 && slot2 > 0 && (winner == slot1 || winner == slot2)) loser = winner == slot1 ? slot2 : slot1;
        const auto next_winner = opt_str_or_none(*m, "next_winner_match_id");
        const auto next_loser = opt_str_or_none(*m, "next_loser_match_id");
        if (id == "GF-M1") {
            // The winners' bracket finalist has not lost yet: winning the
            // first grand final ends the tournament; losing it means a second.
            const auto finalist =
                mm_tx_step("next_l fetch", [&] { return tx->query_one(kWinnersFinalist, tournament_id); });
            // If no finalist row is found, this counts as a win for the finalist, so no second
            // grand final is set up.
            const bool finalist_won = !finalist || i64_or(*finalist, "winner_party_id") == winner;
            if (finalist_won || !loser || !next_loser) {
                // A second grand final, where the bracket has one, gets no party on this path;
                // settle_stranded closes it as empty once this match is finished.
                if (loser) eliminate(tx, tournament_id, *loser);
            } else {
                // Both parties now have one loss, so they meet again in the match named by
                // next_loser_match_id and neither is eliminated yet.
                place(tx, tournament_id, *next_loser, winner);
                place(tx, tournament_id, *next_loser, *loser);
            }
        } else {
            if (next_winner) place(tx, tournament_id, *next_winner, winner);
            // A loser with a further match drops into it; one without is out of the tournament.
            // Exactly one of these two lines applies when there is a loser.
            if (loser && next_loser) place(tx, tournament_id, *next_loser, *loser);
            if (loser && !next_loser) eliminate(tx, tournament_id, *loser);
        }
        // Committed before advance_tournament starts, so its queries see the new state and the
        // filled slots.
        mm_tx_step("tm finalize", [&] { tx.commit(); });
        return tournament_id;
    });
}

void install_hand_over(Runtime&) {
    set_match_finished_hook(on_match_finished);
}

}  // namespace

void tournament_match_slots(db::Connection& conn, std::int64_t tournament_id, std::string_view match_id,
                            std::int64_t party_id) {
    const auto row = mm_tx_step(fmt::format("propagate fetch {}", match_id),
                                [&] { return conn.query_one(kSelectSlots, tournament_id, match_id); });
    if (!row) return;
    // A slot is free only when it is NULL. With both taken by other parties, neither branch below
    // writes anything.
    const auto slot1 = opt_i64_or_none(*row, "slot1_party_id");
    const auto slot2 = opt_i64_or_none(*row, "slot2_party_id");
    // Placing the same party twice changes nothing, so a party can't fill both slots and meet
    // itself.
    if (slot1 == party_id || slot2 == party_id) return;
    const auto set = [&](std::string_view column, std::string_view sql) {
        return mm_tx_step(fmt::format("propagate set {}", column),
                          [&] { return conn.exec(sql, party_id, tournament_id, match_id).affected_rows == 1; });
    };
    // The row is locked, but a slot update that changes nothing still falls
    // back to the other slot rather than losing the party.
    if (!slot1) {
        if (!set("slot1_party_id", kSetSlot1) && !slot2) set("slot2_party_id", kSetSlot2);
    } else if (!slot2) {
        set("slot2_party_id", kSetSlot2);
    }
}

// Runs until a round changes nothing, because one pass can create work for another. For a bye,
// round 1 marks the walk-over, round 2 closes it, places the winner and, if the opponent is
// already there, opens the next match; round 3 finds nothing and ends the loop.
void advance_tournament(Ctx& ctx, std::int64_t tournament_id) {
    ensure_mm_team_tables(ctx);
    ensure_matchmaking_tables(ctx);
    for (int round = 0; round < kMaxAdvanceRounds; ++round) {
        // Walk-overs go first because settle_stranded waits for feeders to be 'finished', and a
        // walk-over isn't yet. The results are joined with |=, which runs all three passes, where
        // || would skip the later ones after a change.
        bool changed = close_walkovers(ctx, tournament_id);
        changed |= settle_stranded(ctx, tournament_id);
        changed |= open_ready_matches(ctx, tournament_id);
        if (!changed) break;
    }
    // Also reached when the round limit ends the loop; the count of open matches then decides
    // whether to finish.
    finish_if_done(ctx, tournament_id);
}

void on_match_finished(Ctx& ctx, std::int64_t team_match_id, std::int64_t winner_party_id) {
    ensure_tournament_tables(ctx);
    const auto tournament_id = record_result(ctx, team_match_id, winner_party_id);
    // Without a tournament id the team match belongs to no bracket match awaiting a result, and
    // there is nothing to advance.
    if (tournament_id) advance_tournament(ctx, *tournament_id);
}

const ModuleDescriptor& tournament_advance_module() {
    // The module's state binding is the place where the hook gets installed; without it, finished
    // team matches would not reach on_match_finished from here.
    static constexpr StateBinding kStates[] = {{"TournamentHandOver", install_hand_over}};
    static constexpr ModuleDescriptor kModule{"tournament_advance", {}, {}, {}, kStates};
    return kModule;
}

}  // namespace qzn
