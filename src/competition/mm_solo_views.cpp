/*
 * Answers the read-only commands on ratings, history and leaderboard. Each command normalises its
 * arguments, makes sure the database and the solo tables are there, runs its SELECT and maps the
 * rows to records in the order the query gave. Sorting, merging and row limits are left to the
 * SQL; the mapping adds what the rows don't hold directly, such as the caller's side of a match or
 * a rank. The record_name and visit functions beside each record give its name and field names to
 * generic visitors.
 */
#include "competition/mm_solo_views.hpp"

#include <algorithm>

#include "competition/mm_solo_tables.hpp"
#include "core/db_steps.hpp"
#include "core/game_slug.hpp"
#include "core/binding.hpp"
#include "core/text.hpp"
#include "parties/party_access.hpp"

namespace qzn {

namespace {

constexpr std::int64_t kDefaultLimit = 20;
constexpr std::int64_t kMaxLimit = 100;

// At most one row, since user and game form the table's primary key. The Z is literal text: MySQL
// renders a TIMESTAMP in the session's time zone, so the mark holds only for a session in UTC.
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

// The join on group_members keeps only the group's members, and games_played > 0 leaves out rows
// without a counted match. Unlike the history's LEFT JOIN, the inner join on users drops a rating
// whose user row is gone.
constexpr std::string_view kSelectLeaderboard =
    "SELECT r.user_id, r.rating, r.games_played, r.wins, u.username AS pseudo FROM matchmaking_ratings r JOIN "
    "group_members gm ON gm.user_id = r.user_id AND gm.group_id = ? JOIN users u ON u.id = r.user_id WHERE "
    "r.game_slug = ? AND r.games_played > 0 ORDER BY r.rating DESC, r.games_played DESC LIMIT ?";

// A given limit is brought into range rather than refused: 0 or -5 becomes 1, 500 becomes 100, 35
// stays, and an absent one gives 20.
std::int64_t row_limit(const std::optional<std::int64_t>& limit) {
    return limit ? std::clamp<std::int64_t>(*limit, 1, kMaxLimit) : kDefaultLimit;
}

MatchmakingRating rating_list_row(const db::Row& row) {
    return rating_row_of(row, str_or(row, "game_slug"));
}

struct RatingsArgs {
    SessionToken token;
    std::optional<std::string> game_slug;
};
constexpr std::string_view record_name(const RatingsArgs*) {
    return "RatingsArgs";
}
template <typename V, typename R>
requires same_record<R, RatingsArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("gameSlug", r.game_slug);
}

struct SoloHistoryArgs {
    SessionToken token;
    std::optional<std::int64_t> limit;
};
constexpr std::string_view record_name(const SoloHistoryArgs*) {
    return "SoloHistoryArgs";
}
template <typename V, typename R>
requires same_record<R, SoloHistoryArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("limit", r.limit);
}

struct LeaderboardArgs {
    SessionToken token;
    std::string group_id;
    std::string game_slug;
    std::optional<std::int64_t> limit;
};
constexpr std::string_view record_name(const LeaderboardArgs*) {
    return "LeaderboardArgs";
}
template <typename V, typename R>
requires same_record<R, LeaderboardArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("groupId", r.group_id);
    v.field("gameSlug", r.game_slug);
    v.field("limit", r.limit);
}

// One of the caller's solo matches, seen from his side.
struct SoloHistoryLine {
    std::int64_t match_id = 0;
    std::optional<std::int64_t> party_id;
    std::string game_slug;
    std::string mode;
    std::int32_t opponent_id = 0;
    std::string opponent_pseudo;
    std::int32_t rating_before = kMmDefaultRating;
    // Empty while no new rating is stored for the caller's side, which tells an open match from
    // one that left the rating unchanged.
    std::optional<std::int32_t> rating_after;
    std::int32_t opponent_rating = kMmDefaultRating;
    // Three states: empty while no winner is stored, otherwise whether the caller is that winner.
    std::optional<bool> won;
    std::string started_at;
    std::optional<std::string> ended_at;
};
constexpr std::string_view record_name(const SoloHistoryLine*) {
    return "SoloHistoryLine";
}
template <typename V, typename R>
requires same_record<R, SoloHistoryLine>
void visit(V& v, R& r) {
    v.field("match_id", r.match_id);
    v.field("party_id", r.party_id);
    v.field("game_slug", r.game_slug);
    v.field("mode", r.mode);
    v.field("opponent_id", r.opponent_id);
    v.field("opponent_pseudo", r.opponent_pseudo);
    v.field("rating_before", r.rating_before);
    v.field("rating_after", r.rating_after);
    v.field("opponent_rating", r.opponent_rating);
    v.field("won", r.won);
    v.field("started_at", r.started_at);
    v.field("ended_at", r.ended_at);
}

struct LeaderboardLine {
    std::int32_t rank = 0;
    std::int32_t user_id = 0;
    std::string pseudo;
    std::int32_t rating = kMmDefaultRating;
    std::int32_t games_played = 0;
    std::int32_t wins = 0;
};
constexpr std::string_view record_name(const LeaderboardLine*) {
    return "LeaderboardLine";
}
template <typename V, typename R>
requires same_record<R, LeaderboardLine>
void visit(V& v, R& r) {
    v.field("rank", r.rank);
    v.field("user_id", r.user_id);
    v.field("pseudo", r.pseudo);
    v.field("rating", r.rating);
    v.field("games_played", r.games_played);
    v.field("wins", r.wins);
}

std::vector<MatchmakingRating> matchmaking_ratings_get(Ctx& ctx, const Caller& me, const RatingsArgs& r) {
    const auto caller = me.user_id;
    ctx.require_db();
    ensure_matchmaking_tables(ctx);
    // Two cases fold into one nullopt here, an absent game and a rejected one, and the choice of
    // query below depends on it alone.
    const auto game = r.game_slug ? validate_game_slug(*r.game_slug) : std::nullopt;
    const auto rows = db_step("SELECT ratings", [&] {
        return game ? ctx.db().query(kSelectOneRating, caller, *game) : ctx.db().query(kSelectAllRatings, caller);
    });
    std::vector<MatchmakingRating> out;
    out.reserve(rows.size());
    // A player without a rating row gets an empty list, not a line with the default 1500.
    for (const auto& row : rows) out.push_back(rating_list_row(row));
    return out;
}

SoloHistoryLine history_line_of(const db::Row& row, std::int32_t caller) {
    // The query returns only matches the caller played, so when he is not player_a he is player_b.
    const bool is_a = i32_or(row, "player_a") == caller;
    const char* me = is_a ? "a" : "b";
    const char* them = is_a ? "b" : "a";
    // Builds a column name from the side: for a caller who is player_b, `me` is "b", so his own
    // rating is read from `rating_b_before` and the opponent's from `rating_a_before`. The results
    // must match the columns and aliases of kSelectHistory.
    const auto col = [](const char* prefix, const char* side, const char* suffix) {
        return fmt::format("{}{}{}", prefix, side, suffix);
    };
    const auto winner = opt_i32_or_none(row, "winner_user_id");
    // Filled by position, in the order of SoloHistoryLine's fields. The opponent's rating is the
    // one he had before the match, not his present one.
    return SoloHistoryLine{i64_or(row, "id"),
                           opt_i64_or_none(row, "party_id"),
                           str_or(row, "game_slug"),
                           str_or(row, "mode", "solo"),
                           i32_or(row, col("player_", them, "")),
                           str_or(row, col("pseudo_", them, "")),
                           i32_or(row, col("rating_", me, "_before"), kMmDefaultRating),
                           opt_i32_or_none(row, col("rating_", me, "_after")),
                           i32_or(row, col("rating_", them, "_before"), kMmDefaultRating),
                           winner ? std::optional<bool>(*winner == caller) : std::nullopt,
                           str_or(row, "sts"),
                           opt_str_or_none(row, "ets")};
}

std::vector<SoloHistoryLine> matchmaking_history(Ctx& ctx, const Caller& me, const SoloHistoryArgs& r) {
    const auto caller = me.user_id;
    const auto limit = row_limit(r.limit);
    ctx.require_db();
    ensure_matchmaking_tables(ctx);
    // The limit is bound three times, once per side and once for the merged list. With 20, each
    // side yields at most 20 ids, so at most 40 rows are joined and sorted before the last LIMIT
    // keeps 20. UNION also removes an id found on both sides.
    const auto rows =
        db_step("SELECT history", [&] { return ctx.db().query(kSelectHistory, caller, limit, caller, limit, limit); });
    std::vector<SoloHistoryLine> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(history_line_of(row, caller));
    return out;
}

std::vector<LeaderboardLine> matchmaking_leaderboard(Ctx& ctx, const Caller& me, const LeaderboardArgs& r) {
    const auto caller = me.user_id;
    const auto group_id = std::string(trim_ws(r.group_id));
    if (group_id.empty()) fail(kMmGroupMissing);
    const auto game = validate_game_slug(r.game_slug);
    if (!game) fail(kMmInvalidGame);
    const auto limit = row_limit(r.limit);
    ctx.require_db();
    ensure_matchmaking_tables(ctx);
    // Must come before the board is read: a caller who fails this check gets the error and no line
    // of the group.
    require_group_member(ctx, group_id, caller);
    const auto rows =
        db_step("SELECT leaderboard", [&] { return ctx.db().query(kSelectLeaderboard, group_id, *game, limit); });
    std::vector<LeaderboardLine> out;
    out.reserve(rows.size());
    std::int32_t rank = 0;
    for (const auto& row : rows) {
        // The rank is the position in the sorted result, so players equal in rating and games
        // still get different ranks, such as 3 and 4.
        out.push_back(LeaderboardLine{++rank, i32_or(row, "user_id"), str_or(row, "pseudo"),
                                      i32_or(row, "rating", kMmDefaultRating), i32_or(row, "games_played"),
                                      i32_or(row, "wins")});
    }
    return out;
}

}  // namespace

const ModuleDescriptor& mm_solo_views_module() {
    // Static storage is needed: the function returns a reference to kModule, which is built from
    // kCommands, and both must outlive the call.
    static constexpr CommandBinding kCommands[] = {
        {.name = "matchmaking_ratings_get", .fn = bind<matchmaking_ratings_get>(), .needs = Needs::Session},
        {.name = "matchmaking_history", .fn = bind<matchmaking_history>(), .needs = Needs::Session},
        {.name = "matchmaking_leaderboard", .fn = bind<matchmaking_leaderboard>(), .needs = Needs::Session},
    };
    static constexpr ModuleDescriptor kModule{"mm_solo_views", kCommands};
    return kModule;
}

}  // namespace qzn
