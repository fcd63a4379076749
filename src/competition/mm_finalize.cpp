#include "competition/mm_finalize.hpp"

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "competition/mm_elo.hpp"
#include "competition/mm_solo_tables.hpp"
#include "competition/mm_team_tables.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/log.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"mm_report tick"};
constexpr Logger kTournamentLog{"tournaments"};

std::atomic<MatchFinishedHook> g_match_finished_hook{nullptr};

// The elapsed time is the database's, as for every other client: one shared
// clock decides when the window is over.
constexpr std::string_view kSelectMatch =
    "SELECT status, winner_team, game_slug, ended_at IS NOT NULL AS has_end, TIMESTAMPDIFF(SECOND, ended_at, "
    "NOW()) AS elapsed, is_tournament, tournament_match_id, team_a_party_id, team_b_party_id FROM mm_team_match "
    "WHERE id = ? LIMIT 1";
constexpr std::string_view kSelectMembers =
    "SELECT user_id, team, rating_before FROM mm_team_match_members WHERE match_id = ?";
// The first write: a match that a dispute or another finalisation has moved
// on changes no row.
constexpr std::string_view kEndMatch =
    "UPDATE mm_team_match SET status = 'ended' WHERE id = ? AND status = 'reporting'";
constexpr std::string_view kMemberResult =
    "UPDATE mm_team_match_members SET rating_after = ?, result = ? WHERE match_id = ? AND user_id = ?";
// A first row takes the rating after the match; an existing row moves by the
// match's change, so a result settled for the same player between the
// report and now is kept.
constexpr std::string_view kAddResult =
    "INSERT INTO matchmaking_ratings (user_id, game_slug, rating, games_played, wins, last_match_at) VALUES (?, ?, ?, "
    "1, ?, NOW()) ON DUPLICATE KEY UPDATE rating = LEAST(3500, GREATEST(100, rating + ?)), games_played = "
    "games_played + 1, wins = wins + VALUES(wins), last_match_at = NOW()";
// `ended_at` is compared as a column, so the selection runs on the index.
// The finalisation's work: matches still in their report window or past it.
constexpr std::string_view kFinalizeWork = "EXISTS (SELECT 1 FROM mm_team_match WHERE status = 'reporting')";
constexpr std::string_view kSelectDue =
    "SELECT id FROM mm_team_match WHERE status = 'reporting' AND ended_at <= NOW() - INTERVAL ? SECOND";
constexpr std::string_view kCreateSweepIndex =
    "CREATE INDEX IF NOT EXISTS idx_mm_team_match_report_due ON mm_team_match (status, ended_at)";

struct Member {
    std::int32_t user_id = 0;
    std::string team;
    std::int32_t rating_before = kMmDefaultRating;
};

struct MemberResult {
    std::int32_t user_id = 0;
    std::int32_t rating_after = 0;
    std::int32_t change = 0;
    const char* result = "lost";
};

std::int32_t team_average(const std::vector<Member>& members, std::string_view team) {
    std::int64_t sum = 0;
    std::int64_t count = 0;
    for (const auto& m : members) {
        if (m.team != team) continue;
        sum += m.rating_before;
        ++count;
    }
    return count == 0 ? kMmDefaultRating : static_cast<std::int32_t>(sum / count);
}

// Both averages are fixed before anyone is rated, so the order of the
// members changes nothing.
std::vector<MemberResult> rate_members(const std::vector<Member>& members, std::string_view winner) {
    const auto avg_a = team_average(members, "A");
    const auto avg_b = team_average(members, "B");
    const bool draw = winner == "draw";
    std::vector<MemberResult> out;
    out.reserve(members.size());
    for (const auto& m : members) {
        const auto opponent = m.team == "A" ? avg_b : avg_a;
        const bool won = !draw && m.team == winner;
        const double score = draw ? 0.5 : (won ? 1.0 : 0.0);
        const auto after = elo_update(m.rating_before, opponent, score).a;
        out.push_back({m.user_id, after, after - m.rating_before, draw ? "draw" : (won ? "won" : "lost")});
    }
    // Rating rows locked in ascending user id: finalisations of matches
    // sharing players take them in the same order.
    std::sort(out.begin(), out.end(), [](const auto& x, const auto& y) { return x.user_id < y.user_id; });
    return out;
}

std::vector<Member> read_members(Ctx& ctx, std::int64_t match_id) {
    const auto rows = db_step("SELECT members for finalize", [&] { return ctx.db().query(kSelectMembers, match_id); });
    std::vector<Member> members;
    members.reserve(rows.size());
    for (const auto& row : rows)
        members.push_back(
            {i32_or(row, "user_id"), str_or(row, "team"), i32_or(row, "rating_before", kMmDefaultRating)});
    return members;
}

// The ratings, results and the end of the match in one transaction; false
// when another call moved the match on first.
bool commit_results(Ctx& ctx, std::int64_t match_id, const std::string& game,
                    const std::vector<MemberResult>& results) {
    return db_transaction_step("finalize", [&] {
        auto tx = mm_tx_step("BEGIN finalize tx", [&] { return ctx.db().begin(); });
        const auto ended = mm_tx_step("UPDATE match ended", [&] { return tx->exec(kEndMatch, match_id); });
        if (ended.affected_rows != 1) return false;  // rolled back as the transaction goes
        for (const auto& r : results) {
            mm_tx_step(fmt::format("UPDATE member {} rating", r.user_id),
                       [&] { tx->exec(kMemberResult, r.rating_after, r.result, match_id, r.user_id); });
            const bool won = std::string_view(r.result) == "won";
            mm_tx_step(fmt::format("UPSERT rating user {}", r.user_id),
                       [&] { tx->exec(kAddResult, r.user_id, game, r.rating_after, won ? 1 : 0, r.change); });
        }
        mm_tx_step("COMMIT finalize", [&] { tx.commit(); });
        return true;
    });
}

void hand_over_tournament_match(Ctx& ctx, std::int64_t match_id, const db::Row& match, std::string_view winner) {
    if (!opt_str_or_none(match, "tournament_match_id")) return;
    const auto winner_party = winner == "A"   ? i64_or(match, "team_a_party_id")
                              : winner == "B" ? i64_or(match, "team_b_party_id")
                                              : 0;
    const auto hook = g_match_finished_hook.load();
    if (winner_party <= 0 || hook == nullptr) return;
    best_effort(kTournamentLog, fmt::format("on_match_finished mm={}", match_id),
                [&] { hook(ctx, match_id, winner_party); });
}

}  // namespace

void set_match_finished_hook(MatchFinishedHook hook) {
    g_match_finished_hook.store(hook);
}

bool finalize_team_match(Ctx& ctx, std::int64_t match_id) {
    const auto match = db_step("SELECT match finalize", [&] { return ctx.db().query_one(kSelectMatch, match_id); });
    if (!match) return false;
    if (str_or(*match, "status") != "reporting" || i64_or(*match, "has_end") != 1 ||
        i64_or(*match, "elapsed") < kDisputeWindowSecs)
        return false;
    const auto winner = opt_str_or_none(*match, "winner_team").value_or("draw");
    const auto members = read_members(ctx, match_id);
    if (members.empty()) fail("Aucun membre — finalize impossible.");
    if (!commit_results(ctx, match_id, str_or(*match, "game_slug"), rate_members(members, winner))) return false;

    // Only the call that ended the match goes on. A tournament match keeps
    // its parties open: the winner plays its next bracket match with it.
    if (i64_or(*match, "is_tournament") == 1) {
        hand_over_tournament_match(ctx, match_id, *match, winner);
    } else {
        db_step("UPDATE close parties", [&] { ctx.db().exec(kCloseMatchParties, match_id, match_id); });
    }
    return true;
}

void ensure_report_sweep_index(Ctx& ctx) {
    ensure_once(ctx, "mm_team_match report index", [&] {
        db_step("mm_team_match report index", [&] { exec_schema_change(*ctx.db().acquire(), kCreateSweepIndex); });
    });
}

void finalize_expired_reports(Ctx& ctx) {
    ctx.require_db();
    ensure_mm_team_tables(ctx);
    ensure_matchmaking_tables(ctx);
    ensure_report_sweep_index(ctx);
    const auto rows = db_step("SELECT pending reports", [&] { return ctx.db().query(kSelectDue, kDisputeWindowSecs); });
    for (const auto& row : rows) {
        const auto id = i64_or(row, "id");
        best_effort(kLog, fmt::format("match {}", id), [&] { finalize_team_match(ctx, id); });
    }
}

const ModuleDescriptor& mm_finalize_module() {
    static constexpr LoopBinding kLoops[] = {
        {"finalize_expired_reports", finalize_expired_reports, kFinalizeWork},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_report_sweep_index", ensure_report_sweep_index}};
    static constexpr ModuleDescriptor kModule{"mm_finalize", {}, kSteps, kLoops};
    return kModule;
}

}  // namespace qzn
