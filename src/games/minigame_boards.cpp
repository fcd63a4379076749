/*
 * Answers two questions from `minigame_bests`: who leads a game, or all games together, and where
 * the caller stands in one game. The leaderboard turns its optional game, scope and limit into one
 * statement, assembled from fixed pieces with the values bound in the same order, and maps each
 * row to a line. The rank is not stored anywhere: it is worked out on request by counting the
 * players with a higher best.
 */
#include "games/minigame_boards.hpp"

#include <algorithm>
#include <optional>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "games/minigame_store.hpp"

namespace qzn {

namespace {

constexpr std::uint32_t kDefaultLimit = 50;
constexpr std::uint32_t kMaxLimit = 200;

// The newest profile row of each player, so nobody is listed twice. The
// bests lead the join: read along (game, best, time) backwards, the first
// lines found are the answer (the optimizer would otherwise start from a
// scan of `users`).
constexpr std::string_view kBoardHead =
    "SELECT b.user_id, u.username AS pseudo, u.nickname AS nickname, up.avatar AS avatar, up.city AS city, "
    "up.country AS country, b.best_game AS game, b.best_score AS best_score, b.plays AS plays, "
    "DATE_FORMAT(b.last_played, '%Y-%m-%dT%H:%i:%sZ') AS last_played "
    "FROM `minigame_bests` b STRAIGHT_JOIN `users` u ON u.id = b.user_id "
    "LEFT JOIN `user_profiles` up ON up.id = (SELECT p.id FROM `user_profiles` p WHERE p.user_id = b.user_id "
    "ORDER BY p.updated_at DESC, p.id DESC LIMIT 1) WHERE b.game = ?";
// Comes after any filter, so the limit is the last value bound. Players with equal bests are
// ordered by who played most recently.
constexpr std::string_view kBoardTail = " ORDER BY b.best_score DESC, b.last_played DESC LIMIT ?";
// The profile is LEFT JOINed, so a player without one has NULL here. He appears on the unfiltered
// board but drops out as soon as a country or city is asked for.
constexpr std::string_view kCountryIs = " AND up.country = ?";
constexpr std::string_view kCityIs = " AND up.city = ?";

constexpr std::string_view kMine = "SELECT best_score, plays FROM `minigame_bests` WHERE user_id = ? AND game = ?";
// The comparison yields 1 or 0 per row, so the SUM counts the players strictly above the given
// score. Over no rows SUM is NULL, which COALESCE turns into 0.
constexpr std::string_view kStanding =
    "SELECT COUNT(*) AS players, COALESCE(SUM(best_score > ?), 0) AS above FROM `minigame_bests` WHERE game = ?";
constexpr std::string_view kPlayers = "SELECT COUNT(*) FROM `minigame_bests` WHERE game = ?";

// An empty member means no filter on that column; when both are set, a player must match both.
struct Scope {
    std::optional<std::string> country;
    std::optional<std::string> city;
};

// Removes every repetition of the prefix, so "country:country:France" yields "France". The prefix
// must not be empty, or the loop would never end. The result points into `text` and copies
// nothing.
std::string_view strip_prefixes(std::string_view text QZN_LIFETIMEBOUND, std::string_view prefix) {
    while (text.starts_with(prefix)) text.remove_prefix(prefix.size());
    return text;
}

// With a temporary the returned view is valid only until the end of the full expression, so it has
// to be used or copied there.
template <TemporaryString Text>
std::string_view strip_prefixes(Text&& text QZN_LIFETIMEBOUND, std::string_view prefix) {
    return strip_prefixes(std::string_view(text), prefix);
}

// Returns its own copy, so the result may outlive the text it was cut from.
std::optional<std::string> non_empty_trimmed(std::string_view text) {
    const auto trimmed = trim_ws(text);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

// "country:{country}" or "city:{city}[,{country}]"; prefixes compared as
// bytes, case-sensitive, on the untrimmed text. Anything else filters nothing.
Scope parse_scope(const std::optional<std::string>& raw) {
    Scope scope;
    if (!raw) return scope;
    const std::string_view text = *raw;
    if (text.starts_with("country:")) {
        // A prefix followed only by blanks leaves the country unset, which gives the unfiltered
        // board.
        scope.country = non_empty_trimmed(strip_prefixes(text, "country:"));
    } else if (text.starts_with("city:")) {
        const auto rest = trim_ws(strip_prefixes(text, "city:"));
        // Only the first comma separates: "city:Lyon, France" gives city "Lyon" and country
        // "France", while "city:A,B,C" gives city "A" and country "B,C".
        const auto comma = rest.find(',');
        // Without a comma `comma` is npos and substr takes the whole rest as the city.
        scope.city = non_empty_trimmed(rest.substr(0, comma));
        if (comma != std::string_view::npos) scope.country = non_empty_trimmed(rest.substr(comma + 1));
    }
    return scope;
}

// Filled by position in board_line, so the order of these fields and of that initializer must
// change together.
struct BoardLine {
    std::int32_t user_id = 0;
    std::string pseudo;
    std::optional<std::string> nickname;
    std::optional<std::string> avatar;
    std::optional<std::string> city;
    std::optional<std::string> country;
    std::string game;
    std::int64_t best_score = 0;
    std::int64_t plays = 0;
    std::string last_played;
};
constexpr std::string_view record_name(const BoardLine*) {
    return "LeaderboardLine";
}
template <typename V, typename R>
requires same_record<R, BoardLine>
void visit(V& v, R& r) {
    v.field("user_id", r.user_id);
    v.field("pseudo", r.pseudo);
    v.field("nickname", r.nickname);
    v.field("avatar", r.avatar);
    v.field("city", r.city);
    v.field("country", r.country);
    v.field("game", r.game);
    v.field("best_score", r.best_score);
    v.field("plays", r.plays);
    v.field("last_played", r.last_played);
}

struct LeaderboardArgs {
    std::optional<std::string> game;
    std::optional<std::string> scope;
    std::optional<std::uint32_t> limit;
};
constexpr std::string_view record_name(const LeaderboardArgs*) {
    return "LeaderboardArgs";
}
template <typename V, typename R>
requires same_record<R, LeaderboardArgs>
void visit(V& v, R& r) {
    v.field("game", r.game);
    v.field("scope", r.scope);
    v.field("limit", r.limit);
}

struct MyRank {
    std::string game;
    std::int64_t best_score = 0;
    // Starts at 1 for the highest best; 0 means the caller has no best in this game.
    std::int64_t rank = 0;
    std::int64_t plays = 0;
    std::int64_t total_players = 0;
};
constexpr std::string_view record_name(const MyRank*) {
    return "MinigameMyRank";
}
template <typename V, typename R>
requires same_record<R, MyRank>
void visit(V& v, R& r) {
    v.field("game", r.game);
    v.field("best_score", r.best_score);
    v.field("rank", r.rank);
    v.field("plays", r.plays);
    v.field("total_players", r.total_players);
}

// The user id is the one column a line cannot do without: if it is missing or unreadable the whole
// leaderboard call fails. The other columns fall back to an empty or absent value.
BoardLine board_line(const db::Row& row) {
    const auto user_id = row.find("user_id");
    const auto id = user_id ? row.opt_i32(*user_id) : std::nullopt;
    if (!id) fail("minigame_scores leaderboard: user_id illisible");
    return BoardLine{*id,
                     str_or(row, "pseudo"),
                     opt_str_or_none(row, "nickname"),
                     opt_str_or_none(row, "avatar"),
                     opt_str_or_none(row, "city"),
                     opt_str_or_none(row, "country"),
                     str_or(row, "game"),
                     i64_or(row, "best_score"),
                     i64_or(row, "plays"),
                     str_or(row, "last_played")};
}

// Needs no token, as the lines are the same for every caller.
std::vector<BoardLine> minigame_leaderboard(Ctx& ctx, const Caller&, const LeaderboardArgs& r) {
    const auto& raw_game = r.game;
    const auto& raw_scope = r.scope;
    const auto& raw_limit = r.limit;
    ctx.require_db();
    ensure_minigame_tables(ctx);
    // No limit gives 50, 0 is raised to 1 and 500 is cut to 200.
    const auto limit = std::clamp(raw_limit.value_or(kDefaultLimit), std::uint32_t{1}, kMaxLimit);
    // A missing or empty game selects the all-games rows and skips the slug normalization, which
    // is meant for names of single games.
    const std::string game =
        raw_game && !raw_game->empty() ? normalize_minigame_slug(*raw_game) : std::string(kAllGames);
    const auto scope = parse_scope(raw_scope);

    std::string statement(kBoardHead);
    // Values must be pushed in the order their placeholders appear in the text: game, then
    // country, then city, then limit. With "city:Lyon,France" the country is therefore bound
    // before the city, although the scope names it second.
    std::vector<db::Value> values{db::to_value(game)};
    if (scope.country) {
        statement += kCountryIs;
        values.push_back(db::to_value(*scope.country));
    }
    if (scope.city) {
        statement += kCityIs;
        values.push_back(db::to_value(*scope.city));
    }
    statement += kBoardTail;
    values.push_back(db::to_value(limit));
    const auto rows = db_step("minigame_scores leaderboard",
                              [&] { return ctx.db().query(statement, std::span<const db::Value>(values)); });
    std::vector<BoardLine> out;
    for (const auto& row : rows) out.push_back(board_line(row));
    return out;
}

// Reads the caller's own row first, then compares its best with the others. These are separate
// statements, so a score recorded in between can shift the rank.
MyRank minigame_my_rank(Ctx& ctx, const Caller&, const MinigameGameArgs& r) {
    const auto opened = open_minigame_call(ctx, r.token, r.game);
    const auto user_id = opened.user_id;
    const auto& game = opened.game;
    const auto mine = db_step("minigame my best", [&] { return ctx.db().query_one(kMine, user_id, game); });
    // Empty both when the player has no row and when the column cannot be read; either way the
    // call goes on without a rank.
    const auto best = mine ? mine->opt_i64("best_score") : std::nullopt;
    const auto plays = mine ? i64_or(*mine, "plays") : 0;
    std::int64_t rank = 0;
    std::int64_t players = 0;
    if (best) {
        const auto standing =
            db_step("minigame rank lookup", [&] { return ctx.db().query_one(kStanding, *best, game); });
        // Ties share a rank. With bests of 90, 80, 80 and 50, both players at 80 have one player
        // above them and rank 2, and the player at 50 ranks 4.
        rank = (standing ? i64_or(*standing, "above") : 0) + 1;
        players = standing ? i64_or(*standing, "players") : 0;
    } else {
        // Without a best there is nothing to compare, so only the number of players is fetched and
        // the rank stays 0.
        const auto count = db_step("minigame total players", [&] { return ctx.db().query_one(kPlayers, game); });
        players = count ? count->i64(0) : 0;
    }
    return MyRank{game, best.value_or(0), rank, plays, players};
}

}  // namespace

// The static tables keep the returned reference valid for the life of the program.
const ModuleDescriptor& minigame_boards_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "minigame_leaderboard", .fn = bind<minigame_leaderboard>()},
        // The token is checked after the game's slug (open_minigame_call).
        {.name = "minigame_my_rank", .fn = bind<minigame_my_rank>()},
    };
    static constexpr ModuleDescriptor kModule{"minigame_boards", kCommands};
    return kModule;
}

}  // namespace qzn
