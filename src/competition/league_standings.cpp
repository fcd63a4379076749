/*
 * Answers two session commands with a game's best-rated players, one as a plain list and one with
 * each player's current run of results. Both check the game name, make sure the tables and index
 * exist, then run the same ranked query with their own limit. The ladder goes on to fetch recent
 * finished matches of the players it found and hands them to ladder_streaks, which does no
 * database work. That second read is optional: the board is returned without it.
 */
#include "competition/league_standings.hpp"

#include <algorithm>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "competition/league_tournaments.hpp"
#include "competition/mm_solo_tables.hpp"
#include "core/db_steps.hpp"
#include "core/binding.hpp"
#include "core/log.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"leagues"};

constexpr std::int64_t kStandingRows = 200;
constexpr std::int64_t kLadderRows = 100;
// Finished matches read for the whole ladder together, not per player; a run is counted only as
// far back as these rows reach.
constexpr std::int64_t kLadderResults = 4000;

// Both boards read a game's ratings best first, ties by wins; this index
// hands them over in that order so only the rows shown are read.
constexpr std::string_view kBoardIndex =
    "ALTER TABLE `matchmaking_ratings` ADD INDEX IF NOT EXISTS `idx_mm_ratings_league` (`game_slug`, `rating`, "
    "`wins`)";

// The ratings lead the join: read best first along the index, each joined
// to its user, they stop at the limit (driven from the users instead, the
// whole table would be read and sorted).
constexpr std::string_view kSelectBoard =
    "SELECT STRAIGHT_JOIN u.username, r.user_id, r.rating, r.games_played, r.wins FROM matchmaking_ratings r JOIN "
    "users u ON u.id = r.user_id WHERE r.game_slug = ? ORDER BY r.rating DESC, r.wins DESC LIMIT ?";

// The matchmaking tables come first because the index is added to one of them. This serves both as
// the module's schema step and as the start of a board read, where ensure_once keeps the ALTER
// from being sent on each request.
void open_tables(Ctx& ctx) {
    ctx.require_db();
    ensure_matchmaking_tables(ctx);
    ensure_once(ctx, "league_boards", [&] {
        db_step("matchmaking_ratings league index", [&] { exec_schema_change(*ctx.db().acquire(), kBoardIndex); });
    });
}

// The token is read first, then the game; the session is checked after.
struct LeagueBoardArgs {
    SessionToken token;
    std::string game;
};
constexpr std::string_view record_name(const LeagueBoardArgs*) {
    return "LeagueBoardArgs";
}
template <typename V, typename R>
requires same_record<R, LeagueBoardArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("game", r.game);
}

// A player of a game's standings.
struct LeagueStanding {
    std::string username;
    std::int32_t rating = 0;
    std::int32_t wins = 0;
    std::int32_t losses = 0;
    bool is_self = false;
};
constexpr std::string_view record_name(const LeagueStanding*) {
    return "LeagueStanding";
}
template <typename V, typename R>
requires same_record<R, LeagueStanding>
void visit(V& v, R& r) {
    v.field("username", r.username);
    v.field("rating", r.rating);
    v.field("wins", r.wins);
    v.field("losses", r.losses);
    v.field("isSelf", r.is_self);
}

// A player of the ladder: the standing and the current run of wins (above
// 0) or losses (below).
struct LeagueLadderLine {
    std::string username;
    std::int32_t rating = 0;
    std::int32_t wins = 0;
    std::int32_t losses = 0;
    bool is_self = false;
    std::int32_t streak = 0;
};
constexpr std::string_view record_name(const LeagueLadderLine*) {
    return "LeagueLadderLine";
}
template <typename V, typename R>
requires same_record<R, LeagueLadderLine>
void visit(V& v, R& r) {
    v.field("username", r.username);
    v.field("rating", r.rating);
    v.field("wins", r.wins);
    v.field("losses", r.losses);
    v.field("isSelf", r.is_self);
    v.field("streak", r.streak);
}

// The board's game and tables; then its rows best first.
db::Rows read_board(Ctx& ctx, const std::string& game, std::string_view label, std::int64_t limit) {
    open_tables(ctx);
    return db_step(label, [&] { return ctx.db().query(kSelectBoard, game, limit); });
}

// Losses are not stored but derived: 10 games with 7 wins give 3, and a row with more wins than
// games gives 0 rather than a negative number. A game counted as played and not won is a loss
// here.
LeagueStanding standing_of(const db::Row& row, std::int32_t caller) {
    const auto wins = i32_or(row, "wins");
    const auto losses = std::max(0, i32_or(row, "games_played") - wins);
    return LeagueStanding{str_or(row, "username"), i32_or(row, "rating", kMmDefaultRating), wins, losses,
                          i32_or(row, "user_id") == caller};
}

// The player list goes into the statement twice, so the values must be the game, then all the
// players, then all of them again: for players 7 and 9 that is game, 7, 9, 7, 9. The caller makes
// sure there is at least one player, as IN needs a non-empty list.
std::vector<LadderResult> recent_results(Ctx& ctx, const std::string& game, const std::vector<std::int32_t>& players) {
    const auto list = db::placeholder_list(players.size());
    // The statement's shape depends only on how many players the ladder has.
    const auto sql =
        "SELECT player_a, player_b, winner_user_id FROM matchmaking_matches WHERE game_slug = ? AND ended_at IS NOT "
        "NULL AND (player_a IN (" +
        list + ") OR player_b IN (" + list + ")) ORDER BY ended_at DESC LIMIT " + std::to_string(kLadderResults);
    std::vector<db::Value> values;
    values.reserve(1 + 2 * players.size());
    values.emplace_back(game);
    for (int pass = 0; pass < 2; ++pass)
        for (auto id : players) values.emplace_back(static_cast<std::int64_t>(id));
    std::vector<LadderResult> out;
    for (const auto& row : ctx.db().acquire()->query(sql, std::span<const db::Value>(values)))
        out.push_back({i32_or(row, "player_a"), i32_or(row, "player_b"), opt_i32_or_none(row, "winner_user_id")});
    return out;
}

std::vector<LeagueStanding> league_standings(Ctx& ctx, const Caller& me, const LeagueBoardArgs& r) {
    // An unknown game fails here, before the database is touched.
    const auto game = normalize_league_game(r.game);
    const auto rows = read_board(ctx, game, "league_standings", kStandingRows);
    std::vector<LeagueStanding> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(standing_of(row, me.user_id));
    return out;
}

std::vector<LeagueLadderLine> league_ladder(Ctx& ctx, const Caller& me, const LeagueBoardArgs& r) {
    const auto game = normalize_league_game(r.game);
    const auto rows = read_board(ctx, game, "league_ladder", kLadderRows);
    std::vector<std::int32_t> players;
    // A row without a usable user id still appears on the board but takes no part in the streaks.
    // The list can therefore be shorter than the rows, which is why streaks are looked up by user
    // id and not by position.
    for (const auto& row : rows)
        if (const auto id = i32_or(row, "user_id"); id != 0) players.push_back(id);
    std::unordered_map<std::int32_t, std::int32_t> streak_of;
    if (!players.empty()) {
        // Without the results the ladder is still worth showing, streaks at 0.
        const auto results =
            best_effort(kLog, "league_ladder results", [&] { return recent_results(ctx, game, players); });
        if (results) {
            const auto streaks = ladder_streaks(players, *results);
            for (std::size_t i = 0; i < players.size(); ++i) streak_of.emplace(players[i], streaks[i]);
        }
    }
    std::vector<LeagueLadderLine> out;
    out.reserve(rows.size());
    for (const auto& row : rows) {
        const auto line = standing_of(row, me.user_id);
        const auto found = streak_of.find(i32_or(row, "user_id"));
        out.push_back(LeagueLadderLine{line.username, line.rating, line.wins, line.losses, line.is_self,
                                       found == streak_of.end() ? 0 : found->second});
    }
    return out;
}

}  // namespace

// Walks the results once and extends each player's run until a result breaks it. Take players 1
// and 2 and, newest first: 1 beats 2, 1 beats 3, 3 beats 2, 2 beats 1. Player 1 counts 1, 2 and
// stops at the loss; player 2 counts -1, -2 and stops at the win. The order of the input is relied
// on, not checked.
std::vector<std::int32_t> ladder_streaks(const std::vector<std::int32_t>& players,
                                         const std::vector<LadderResult>& newest_first) {
    const std::unordered_set<std::int32_t> ladder(players.begin(), players.end());
    std::unordered_map<std::int32_t, std::int32_t> streak;
    std::unordered_set<std::int32_t> finished;
    for (const auto& result : newest_first) {
        // Once each distinct player's run has ended, older results can change nothing.
        if (finished.size() >= ladder.size()) break;
        for (const auto p : {result.player_a, result.player_b}) {
            // The other side of a match may be off the ladder, and a player whose run has ended
            // must not start another.
            if (!ladder.contains(p) || finished.contains(p)) continue;
            if (!result.winner) {
                // When this is the player's newest result, streak has no entry for them and the
                // final lookup gives 0.
                finished.insert(p);
                continue;
            }
            const bool won = *result.winner == p;
            // A missing entry starts at 0, which marks the player's first result; after that the
            // value is never 0 again.
            auto& s = streak[p];
            if (s == 0) {
                s = won ? 1 : -1;
            } else if (s > 0 && won) {
                ++s;
            } else if (s < 0 && !won) {
                --s;
            } else {
                // The breaking result is not counted; the run keeps the length it had.
                finished.insert(p);
            }
        }
    }
    std::vector<std::int32_t> out;
    out.reserve(players.size());
    for (auto p : players) {
        const auto found = streak.find(p);
        out.push_back(found == streak.end() ? 0 : found->second);
    }
    return out;
}

// The tables are static, so the returned reference and the bindings behind it last as long as the
// process.
const ModuleDescriptor& league_standings_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "league_standings", .fn = bind<league_standings>(), .needs = Needs::Session},
        {.name = "league_ladder", .fn = bind<league_ladder>(), .needs = Needs::Session},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_league_boards_index", open_tables}};
    static constexpr ModuleDescriptor kModule{"league_standings", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
