/*
 * Settles a solo match on the word of either player. One transaction reads the match, works out
 * both Elo changes, closes the match, adds each change to the players' ratings and ends the party.
 * Closing comes before the ratings because it is the gate: its update only succeeds while no
 * winner is set, so one match is counted once however many reports arrive.
 */
#include "competition/mm_solo_report.hpp"

#include <algorithm>
#include <array>

#include "competition/mm_elo.hpp"
#include "competition/mm_solo_tables.hpp"
#include "core/db_steps.hpp"
#include "core/binding.hpp"

namespace qzn {

namespace {

// A plain read without a lock: two reports sent together may both find no winner here, and the
// conditional update below lets one through.
constexpr std::string_view kSelectSoloMatch =
    "SELECT player_a, player_b, game_slug, rating_a_before, rating_b_before, winner_user_id, party_id FROM "
    "matchmaking_matches WHERE id = ? LIMIT 1";
// The first write: a match already settled changes no row.
constexpr std::string_view kSettle =
    "UPDATE matchmaking_matches SET rating_a_after = ?, rating_b_after = ?, winner_user_id = ?, ended_at = NOW() "
    "WHERE id = ? AND winner_user_id IS NULL";
// A player without a row is rated 1500 before the match.
constexpr std::string_view kAddResult =
    "INSERT INTO matchmaking_ratings (user_id, game_slug, rating, games_played, wins, last_match_at) VALUES (?, ?, ?, "
    "1, ?, NOW()) ON DUPLICATE KEY UPDATE rating = LEAST(3500, GREATEST(100, rating + ?)), games_played = "
    "games_played + 1, wins = wins + VALUES(wins), last_match_at = NOW()";
constexpr std::string_view kEndParty = "UPDATE group_parties SET status = 'ended' WHERE id = ?";
// Run inside the settling transaction, so it sees the rating that transaction has just written.
constexpr std::string_view kSelectMine =
    "SELECT rating, games_played, wins, DATE_FORMAT(last_match_at, '%Y-%m-%dT%H:%i:%sZ') AS ts FROM "
    "matchmaking_ratings WHERE user_id = ? AND game_slug = ? LIMIT 1";

// The change is a signed difference, added to whatever rating the player holds by now. If he
// queued at 1500, has since reached 1540 and gains 16 here, the match records 1516 and his rating
// becomes 1556.
struct PlayerResult {
    std::int32_t user_id = 0;
    std::int32_t change = 0;
    bool won = false;
};

struct SoloReportArgs {
    SessionToken token;
    std::int64_t match_id = 0;
    // Seen from the caller's side, not from player_a's.
    bool won = false;
};
constexpr std::string_view record_name(const SoloReportArgs*) {
    return "SoloReportArgs";
}
template <typename V, typename R>
requires same_record<R, SoloReportArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("matchId", r.match_id);
    v.field("won", r.won);
}

// The reporter's rating in the match's game once it is settled.
MatchmakingRating matchmaking_match_report(Ctx& ctx, const Caller& me, const SoloReportArgs& r) {
    const auto match_id = r.match_id;
    const auto won = r.won;
    const auto caller = me.user_id;
    ctx.require_db();
    ensure_matchmaking_tables(ctx);

    // The match is read again on each rerun, so a report that lost a deadlock to the other
    // player's finds the winner set and answers that the match is closed.
    return db_transaction_step("UPDATE match settle", [&] {
        auto tx = ctx.db().begin();
        const auto match =
            mm_tx_step("SELECT match for report", [&] { return tx->query_one(kSelectSoloMatch, match_id); });
        if (!match) fail(kMmMatchNotFound);
        if (opt_i32_or_none(*match, "winner_user_id")) fail(kMmMatchClosed);
        const auto player_a = i32_or(*match, "player_a");
        const auto player_b = i32_or(*match, "player_b");
        if (caller != player_a && caller != player_b) fail(kMmNotPlayer);
        const auto game = str_or(*match, "game_slug");
        // The ratings frozen at pairing, not the current ones: the result does not depend on the
        // order in which a player's matches are settled.
        const auto before_a = i32_or(*match, "rating_a_before", kMmDefaultRating);
        const auto before_b = i32_or(*match, "rating_b_before", kMmDefaultRating);

        // Saying "I won" makes the reporter the winner, "I lost" the other.
        const bool a_wins = (caller == player_a) == won;
        // If player_b reports a loss, the comparison is false == false, so player_a wins; if he
        // reports a win, it is false == true and player_b wins.
        const auto winner = a_wins ? player_a : player_b;
        // The last argument is player_a's score. A report is won or lost, so a draw cannot be
        // expressed.
        const auto after = elo_update(before_a, before_b, a_wins ? 1.0 : 0.0);
        const auto settled = mm_tx_step(
            "UPDATE match settle", [&] { return tx->exec(kSettle, after.a, after.b, winner, match_id).affected_rows; });
        // No changed row means another report settled the match after the read above. Failing here
        // leaves both ratings untouched.
        if (settled != 1) fail(kMmMatchClosed);

        // Rows locked in ascending user id: two reports of matches sharing
        // players take them in the same order.
        std::array<PlayerResult, 2> results{PlayerResult{player_a, after.a - before_a, a_wins},
                                            PlayerResult{player_b, after.b - before_b, !a_wins}};
        std::sort(results.begin(), results.end(),
                  [](const PlayerResult& x, const PlayerResult& y) { return x.user_id < y.user_id; });
        for (const auto& result : results) {
            mm_tx_step("UPSERT rating", [&] {
                // Two forms of the same result: the clamped default plus change is for a first
                // row, the bare change for an existing one. With a change of +16, a new player is
                // stored at 1516, while one at 3495 stops at 3500.
                tx->exec(kAddResult, result.user_id, game, clamp_rating(std::int64_t{kMmDefaultRating} + result.change),
                         result.won ? 1 : 0, result.change);
            });
        }
        if (const auto party = opt_i64_or_none(*match, "party_id"))
            mm_tx_step("UPDATE party ended", [&] { tx->exec(kEndParty, *party); });
        const auto mine = mm_tx_step("SELECT my rating", [&] { return tx->query_one(kSelectMine, caller, game); });
        mm_tx_step("COMMIT match settle", [&] { tx.commit(); });
        // Checked after the commit, so the settlement stands even when this fails.
        if (!mine) fail("Rating introuvable après update");
        return rating_row_of(*mine, game, caller == player_a ? after.a : after.b);
    });
}

}  // namespace

// Registers no schema step of its own; the command ensures the matchmaking tables itself.
const ModuleDescriptor& mm_solo_report_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "matchmaking_match_report", .fn = bind<matchmaking_match_report>(), .needs = Needs::Session},
    };
    static constexpr ModuleDescriptor kModule{"mm_solo_report", kCommands};
    return kModule;
}

}  // namespace qzn
