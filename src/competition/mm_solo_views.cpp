#include "competition/mm_solo_views.hpp"

#include <algorithm>

#include "competition/mm_solo_tables.hpp"
#include "core/db_steps.hpp"
#include "core/game_slug.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "parties/party_access.hpp"

namespace qzn {

namespace {

constexpr std::int64_t kDefaultLimit = 20;
constexpr std::int64_t kMaxLimit = 100;

constexpr std::string_view kSelectOneRating =
    "SELECT game_slug, rating, games_played, wins, DATE_FORMAT(last_match_at, '%Y-%m-%dT%H:%i:%sZ') AS ts FROM "
    "matchmaking_ratings WHERE user_id = ? AND game_slug = ?";
constexpr std::string_view kSelectAllRatings =
    "SELECT game_slug, rating, games_played, wins, DATE_FORMAT(last_match_at, '%Y-%m-%dT%H:%i:%sZ') AS ts FROM "
    "matchmaking_ratings WHERE user_id = ? ORDER BY rating DESC";

// Each side's newest matches come from its own index, then the two short
// lists are merged: no read of all the player's matches.
constexpr std::string_view kSelectHistory =
    "SELECT m.id, m.party_id, m.game_slug, m.mode, m.player_a, m.player_b, m.rating_a_before, m.rating_b_before, "
    "m.rating_a_after, m.rating_b_after, m.winner_user_id, DATE_FORMAT(m.started_at, '%Y-%m-%dT%H:%i:%sZ') AS sts, "
    "DATE_FORMAT(m.ended_at, '%Y-%m-%dT%H:%i:%sZ') AS ets, ua.username AS pseudo_a, ub.username AS pseudo_b FROM ("
    "(SELECT id FROM matchmaking_matches WHERE player_a = ? ORDER BY started_at DESC, id DESC LIMIT ?) UNION "
    "(SELECT id FROM matchmaking_matches WHERE player_b = ? ORDER BY started_at DESC, id DESC LIMIT ?)) recent "
    "JOIN matchmaking_matches m ON m.id = recent.id LEFT JOIN users ua ON ua.id = m.player_a LEFT JOIN users ub ON "
    "ub.id = m.player_b ORDER BY m.started_at DESC, m.id DESC LIMIT ?";

constexpr std::string_view kSelectLeaderboard =
    "SELECT r.user_id, r.rating, r.games_played, r.wins, u.username AS pseudo FROM matchmaking_ratings r JOIN "
    "group_members gm ON gm.user_id = r.user_id AND gm.group_id = ? JOIN users u ON u.id = r.user_id WHERE "
    "r.game_slug = ? AND r.games_played > 0 ORDER BY r.rating DESC, r.games_played DESC LIMIT ?";

std::int64_t row_limit(const std::optional<std::int64_t>& limit) {
    return limit ? std::clamp<std::int64_t>(*limit, 1, kMaxLimit) : kDefaultLimit;
}

json rating_list_row(const db::Row& row) {
    return rating_row_json(row, str_or(row, "game_slug"));
}

json matchmaking_ratings_get(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto raw_game = a.opt_str("gameSlug");
    const auto caller = require_session(ctx, token);
    ctx.require_db();
    ensure_matchmaking_tables(ctx);
    const auto game = raw_game ? validate_game_slug(*raw_game) : std::nullopt;
    const auto rows = db_step("SELECT ratings", [&] {
        return game ? ctx.db().query(kSelectOneRating, caller, *game) : ctx.db().query(kSelectAllRatings, caller);
    });
    json out = json::array();
    for (const auto& row : rows) out.push_back(rating_list_row(row));
    return out;
}

json history_row_json(const db::Row& row, std::int32_t caller) {
    const bool is_a = i32_or(row, "player_a") == caller;
    const char* me = is_a ? "a" : "b";
    const char* them = is_a ? "b" : "a";
    const auto col = [](const char* prefix, const char* side, const char* suffix) {
        return fmt::format("{}{}{}", prefix, side, suffix);
    };
    const auto winner = opt_i32_or_none(row, "winner_user_id");
    return json{
        {"match_id", i64_or(row, "id")},
        {"party_id", i64_or_null(row, "party_id")},
        {"game_slug", str_or(row, "game_slug")},
        {"mode", str_or(row, "mode", "solo")},
        {"opponent_id", i32_or(row, col("player_", them, ""))},
        {"opponent_pseudo", str_or(row, col("pseudo_", them, ""))},
        {"rating_before", i32_or(row, col("rating_", me, "_before"), kMmDefaultRating)},
        {"rating_after", i32_or_null(row, col("rating_", me, "_after"))},
        {"opponent_rating", i32_or(row, col("rating_", them, "_before"), kMmDefaultRating)},
        {"won", winner ? json(*winner == caller) : json(nullptr)},
        {"started_at", str_or(row, "sts")},
        {"ended_at", text_or_null(row, "ets")},
    };
}

json matchmaking_history(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto raw_limit = a.opt_i64("limit");
    const auto caller = require_session(ctx, token);
    const auto limit = row_limit(raw_limit);
    ctx.require_db();
    ensure_matchmaking_tables(ctx);
    const auto rows =
        db_step("SELECT history", [&] { return ctx.db().query(kSelectHistory, caller, limit, caller, limit, limit); });
    json out = json::array();
    for (const auto& row : rows) out.push_back(history_row_json(row, caller));
    return out;
}

json matchmaking_leaderboard(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto raw_group = a.str("groupId");
    const auto raw_game = a.str("gameSlug");
    const auto raw_limit = a.opt_i64("limit");
    const auto caller = require_session(ctx, token);
    const auto group_id = std::string(trim_ws(raw_group));
    if (group_id.empty()) fail(kMmGroupMissing);
    const auto game = validate_game_slug(raw_game);
    if (!game) fail(kMmInvalidGame);
    const auto limit = row_limit(raw_limit);
    ctx.require_db();
    ensure_matchmaking_tables(ctx);
    require_group_member(ctx, group_id, caller);
    const auto rows =
        db_step("SELECT leaderboard", [&] { return ctx.db().query(kSelectLeaderboard, group_id, *game, limit); });
    json out = json::array();
    std::int32_t rank = 0;
    for (const auto& row : rows) {
        out.push_back(json{
            {"rank", ++rank},
            {"user_id", i32_or(row, "user_id")},
            {"pseudo", str_or(row, "pseudo")},
            {"rating", i32_or(row, "rating", kMmDefaultRating)},
            {"games_played", i32_or(row, "games_played")},
            {"wins", i32_or(row, "wins")},
        });
    }
    return out;
}

}  // namespace

const ModuleDescriptor& mm_solo_views_module() {
    static constexpr CommandBinding kCommands[] = {
        {"matchmaking_ratings_get", matchmaking_ratings_get},
        {"matchmaking_history", matchmaking_history},
        {"matchmaking_leaderboard", matchmaking_leaderboard},
    };
    static constexpr ModuleDescriptor kModule{"mm_solo_views", kCommands};
    return kModule;
}

}  // namespace qzn
