/*
 * Pairs waiting team entries into matches. Each pass loads the waiting rows in sorted order,
 * compares every entry with those after it, and hands each fitting pair to a transaction that
 * inserts the match, claims both queue rows and records the players. The passes share no memory:
 * the queue table's status column is the only arbiter between runners, so the claim's row count
 * decides whether a match stands. An error in one pair is logged and the pass goes on with the
 * next.
 */
#include "competition/mm_team_pairing.hpp"

#include <algorithm>
#include <cstdlib>

#include "competition/mm_solo_tables.hpp"
#include "competition/mm_team_ratings.hpp"
#include "competition/mm_team_tables.hpp"
#include "core/db_steps.hpp"
#include "core/log.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"mm_teams tick"};

// A pass pairs waiting teams: none waiting, no pass.
constexpr std::string_view kPairingWork = "EXISTS (SELECT 1 FROM mm_team_queue WHERE status = 'waiting')";
// The sort puts entries of one group, game and format side by side in rising average, so the first
// fit found for an entry is its nearest free neighbour above, not the best pairing overall. With
// fresh entries at 1400, 1490 and 1500, 1400 takes 1490 (gap 90, window 100) and 1500 is left
// waiting.
constexpr std::string_view kSelectTeamWaiting =
    "SELECT id, party_id, group_id, game_slug, mode, team_size, avg_rating_at_join, UNIX_TIMESTAMP(joined_at) AS "
    "joined_ts FROM mm_team_queue WHERE status = 'waiting' ORDER BY group_id, game_slug, mode, avg_rating_at_join, "
    "joined_at";
constexpr std::string_view kSelectNow = "SELECT UNIX_TIMESTAMP() AS now_ts";
constexpr std::string_view kInsertMatch =
    "INSERT INTO mm_team_match (game_slug, mode, team_a_party_id, team_b_party_id, team_a_avg_rating, "
    "team_b_avg_rating, status, team_a_group_id, team_b_group_id) VALUES (?, ?, ?, ?, ?, ?, 'pending', ?, ?)";
// Both entries or neither: one that is no longer waiting (withdrawn, or
// taken by another runner) leaves the pair undone.
constexpr std::string_view kClaimPair =
    "UPDATE mm_team_queue SET status = 'matched', match_id = ? WHERE id IN (?, ?) AND status = 'waiting'";
// The players of both parties with their rating for the game (a player has
// at most one rating row per game), by user id.
constexpr std::string_view kSelectPlayers =
    "SELECT m.party_id, m.user_id, r.rating FROM group_party_members m LEFT JOIN matchmaking_ratings r ON r.user_id "
    "= m.user_id AND r.game_slug = ? WHERE m.party_id IN (?, ?) ORDER BY m.user_id ASC";
constexpr std::string_view kSelectTeamQueueStatus = "SELECT status FROM mm_team_queue WHERE id = ? LIMIT 1";

constexpr std::int32_t kBaseWindow = 100;
constexpr std::int32_t kWindowStep = 50;
constexpr std::int64_t kWindowPeriodSecs = 30;

// Taken means the claim did not get both rows. An exception is a third case: best_effort then
// gives a result that equals neither value, which the pass relies on.
enum class PairOutcome { Made, Taken };

struct Player {
    std::int32_t user_id = 0;
    std::int32_t rating = kUnratedRating;
};

// One member row per player, team A's first: a player of both parties is
// recorded once, in team A (the later row is ignored).
void insert_players(db::Connection& tx, std::int64_t match_id, const std::vector<Player>& team_a,
                    const std::vector<Player>& team_b) {
    // Without a player the statement would end at VALUES, which is not valid SQL.
    if (team_a.empty() && team_b.empty()) return;
    std::string sql = "INSERT IGNORE INTO mm_team_match_members (match_id, user_id, team, rating_before) VALUES ";
    std::vector<db::Value> values;
    values.reserve((team_a.size() + team_b.size()) * 4);
    const auto add = [&](const std::vector<Player>& players, std::string_view team) {
        for (const auto& player : players) {
            // The separator depends on whether any value was added so far, not on the team, so the
            // list stays well formed when team A is empty and team B supplies the first row.
            sql += values.empty() ? "(?, ?, ?, ?)" : ", (?, ?, ?, ?)";
            values.emplace_back(match_id);
            values.emplace_back(std::int64_t{player.user_id});
            values.emplace_back(std::string(team));
            values.emplace_back(std::int64_t{player.rating});
        }
    };
    add(team_a, "A");
    add(team_b, "B");
    mm_tx_step("INSERT mm_team_match_members", [&] { tx.exec(sql, std::span<const db::Value>(values)); });
}

// The match is inserted before the claim because the claim writes the new match id into both queue
// rows. All statements share one transaction, so no match is left behind without its two claimed
// entries.
PairOutcome make_match(Ctx& ctx, const TeamWaitingEntry& a, const TeamWaitingEntry& b) {
    return db_transaction_step("pair", [&] {
        auto tx = ctx.db().begin();
        const auto match_id = mm_tx_step("INSERT mm_team_match", [&] {
            return static_cast<std::int64_t>(tx->exec(kInsertMatch, a.game_slug, a.mode, a.party_id, b.party_id,
                                                      a.avg_rating_at_join, b.avg_rating_at_join, a.group_id,
                                                      b.group_id)
                                                 .last_insert_id);
        });
        const auto claimed =
            mm_tx_step("UPDATE mm_team_queue matched", [&] { return tx->exec(kClaimPair, match_id, a.id, b.id); });
        // Two waiting rows give a count of 2; if one was withdrawn in the meantime the count is 1,
        // and leaving without a commit also gives the other row its waiting status back.
        if (claimed.affected_rows != 2) return PairOutcome::Taken;  // the match goes with the rollback
        const auto rows = mm_tx_step("SELECT party members",
                                     [&] { return tx->query(kSelectPlayers, a.game_slug, a.party_id, b.party_id); });
        std::vector<Player> team_a, team_b;
        for (const auto& row : rows) {
            // The LEFT JOIN keeps players without a rating row; their rating then falls back to
            // kUnratedRating, so they still get a member row.
            Player player{i32_or(row, "user_id"), i32_or(row, "rating", kUnratedRating)};
            (i64_or(row, "party_id") == a.party_id ? team_a : team_b).push_back(player);
        }
        insert_players(*tx, match_id, team_a, team_b);
        tx.commit();
        return PairOutcome::Made;
    });
}

// A failed read or a vanished row counts as no longer waiting. The pass then stops looking for a
// partner for this entry, and a later pass can pick it up again if it does wait.
bool still_waiting(Ctx& ctx, std::int64_t entry_id) {
    const auto row =
        best_effort(kLog, "SELECT entry status", [&] { return ctx.db().query_one(kSelectTeamQueueStatus, entry_id); });
    return row && *row && str_or(**row, "status") == "waiting";
}

// Join times come from the database as Unix seconds, so the present is read from the same clock
// rather than the host's. If no row comes back the result is 0, every wait is then counted as
// none, and all windows stay at 100.
std::int64_t database_now(Ctx& ctx) {
    auto row = db_step("SELECT now", [&] { return ctx.db().query_one(kSelectNow); });
    return row ? std::max<std::int64_t>(0, i64_or(*row, "now_ts")) : 0;
}

}  // namespace

TeamWaitingEntry TeamWaitingEntry::from_row(const db::Row& row) {
    return TeamWaitingEntry{i64_or(row, "id"),
                            i64_or(row, "party_id"),
                            str_or(row, "group_id"),
                            str_or(row, "game_slug"),
                            str_or(row, "mode"),
                            i32_or(row, "team_size", 1),
                            i32_or(row, "avg_rating_at_join", kUnratedRating),
                            i64_or(row, "joined_ts")};
}

std::int32_t team_rating_window(std::int64_t now, std::int64_t joined_ts) {
    const auto waited = std::max<std::int64_t>(0, now - joined_ts);
    // Whole periods only: 75 seconds waited give 75 / 30 = 2 steps and a window of 200. The cap
    // keeps the result within 32 bits, as 100 + 50 * 40,000,000 = 2,000,000,100 is still below the
    // int32 maximum.
    const auto steps = std::min<std::int64_t>(waited / kWindowPeriodSecs, 40'000'000);
    return static_cast<std::int32_t>(kBaseWindow + kWindowStep * steps);
}

bool team_entries_fit(const TeamWaitingEntry& a, const TeamWaitingEntry& b, std::int64_t now) {
    if (a.group_id != b.group_id || a.game_slug != b.game_slug || a.mode != b.mode || a.team_size != b.team_size ||
        a.party_id == b.party_id)
        return false;
    // Widened to 64 bits before subtracting, so that two extreme averages cannot overflow.
    const auto gap = std::llabs(static_cast<long long>(a.avg_rating_at_join) - b.avg_rating_at_join);
    // The longer wait decides for both sides. An entry at 1500 that has just joined fits one at
    // 1680 that has waited 60 seconds: the gap is 180, the windows are 100 and 200.
    const auto window = std::max(team_rating_window(now, a.joined_ts), team_rating_window(now, b.joined_ts));
    return gap <= window;
}

void pair_team_queue(Ctx& ctx) {
    ctx.require_db();
    ensure_mm_team_tables(ctx);
    ensure_matchmaking_tables(ctx);
    const auto rows = db_step("SELECT waiting team queue", [&] { return ctx.db().query(kSelectTeamWaiting); });
    if (rows.size() < 2) return;
    std::vector<TeamWaitingEntry> entries;
    entries.reserve(rows.size());
    for (const auto& row : rows) entries.push_back(TeamWaitingEntry::from_row(row));
    const auto now = database_now(ctx);
    // Marks entries that are matched or known to be gone, by index into entries, so that the rest
    // of the pass skips them without asking the database again.
    std::vector<bool> used(entries.size(), false);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (used[i]) continue;
        for (std::size_t j = i + 1; j < entries.size(); ++j) {
            if (used[j] || !team_entries_fit(entries[i], entries[j], now)) continue;
            const auto outcome =
                best_effort(kLog, fmt::format("pair p{} + p{} failed", entries[i].party_id, entries[j].party_id),
                            [&] { return make_match(ctx, entries[i], entries[j]); });
            if (outcome == PairOutcome::Made) {
                used[i] = used[j] = true;
                break;
            }
            // Taken or failed: the pair is undone as a whole. Entry i may
            // still fit a later one in this pass, unless it is the one that
            // stopped waiting.
            if (outcome == PairOutcome::Taken && !still_waiting(ctx, entries[i].id)) break;
            // Entry i was still waiting, so j is taken to be the one that went and is not offered
            // to later entries. After an exception neither is marked, and both can be tried with
            // others.
            if (outcome == PairOutcome::Taken) used[j] = true;
        }
    }
}

const ModuleDescriptor& mm_team_pairing_module() {
    // The pass is bound together with kPairingWork, the condition that tells whether there is
    // anything to pair.
    static constexpr LoopBinding kLoops[] = {
        {"pair_team_queue", pair_team_queue, kPairingWork},
    };
    static constexpr ModuleDescriptor kModule{"mm_team_pairing", {}, {}, kLoops};
    return kModule;
}

}  // namespace qzn
