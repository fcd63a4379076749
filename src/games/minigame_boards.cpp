#include "games/minigame_boards.hpp"

#include <algorithm>
#include <optional>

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
constexpr std::string_view kBoardTail = " ORDER BY b.best_score DESC, b.last_played DESC LIMIT ?";
constexpr std::string_view kCountryIs = " AND up.country = ?";
constexpr std::string_view kCityIs = " AND up.city = ?";

constexpr std::string_view kMine = "SELECT best_score, plays FROM `minigame_bests` WHERE user_id = ? AND game = ?";
constexpr std::string_view kStanding =
    "SELECT COUNT(*) AS players, COALESCE(SUM(best_score > ?), 0) AS above FROM `minigame_bests` WHERE game = ?";
constexpr std::string_view kPlayers = "SELECT COUNT(*) FROM `minigame_bests` WHERE game = ?";

struct Scope {
    std::optional<std::string> country;
    std::optional<std::string> city;
};

std::string_view strip_prefixes(std::string_view text, std::string_view prefix) {
    while (text.starts_with(prefix)) text.remove_prefix(prefix.size());
    return text;
}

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
        scope.country = non_empty_trimmed(strip_prefixes(text, "country:"));
    } else if (text.starts_with("city:")) {
        const auto rest = trim_ws(strip_prefixes(text, "city:"));
        const auto comma = rest.find(',');
        scope.city = non_empty_trimmed(rest.substr(0, comma));
        if (comma != std::string_view::npos) scope.country = non_empty_trimmed(rest.substr(comma + 1));
    }
    return scope;
}

json board_line(const db::Row& row) {
    const auto user_id = row.find("user_id");
    const auto id = user_id ? row.opt_i32(*user_id) : std::nullopt;
    if (!id) fail("minigame_scores leaderboard: user_id illisible");
    return json{
        {"user_id", *id},
        {"pseudo", str_or(row, "pseudo")},
        {"nickname", text_or_null(row, "nickname")},
        {"avatar", text_or_null(row, "avatar")},
        {"city", text_or_null(row, "city")},
        {"country", text_or_null(row, "country")},
        {"game", str_or(row, "game")},
        {"best_score", i64_or(row, "best_score")},
        {"plays", i64_or(row, "plays")},
        {"last_played", str_or(row, "last_played")},
    };
}

json minigame_leaderboard(Ctx& ctx, const Args& a) {
    const auto raw_game = a.opt_str("game");
    const auto raw_scope = a.opt_str("scope");
    const auto raw_limit = a.opt_u32("limit");
    ctx.require_db();
    ensure_minigame_tables(ctx);
    const auto limit = std::clamp(raw_limit.value_or(kDefaultLimit), std::uint32_t{1}, kMaxLimit);
    const std::string game =
        raw_game && !raw_game->empty() ? normalize_minigame_slug(*raw_game) : std::string(kAllGames);
    const auto scope = parse_scope(raw_scope);

    std::string statement(kBoardHead);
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
    json out = json::array();
    for (const auto& row : rows) out.push_back(board_line(row));
    return out;
}

json minigame_my_rank(Ctx& ctx, const Args& a) {
    const auto token = read_token(a, TokenForm::AsGiven);
    const auto raw_game = a.str("game");
    const auto opened = open_minigame_call(ctx, token, raw_game);
    const auto user_id = opened.user_id;
    const auto& game = opened.game;
    const auto mine = db_step("minigame my best", [&] { return ctx.db().query_one(kMine, user_id, game); });
    const auto best = mine ? mine->opt_i64("best_score") : std::nullopt;
    const auto plays = mine ? i64_or(*mine, "plays") : 0;
    std::int64_t rank = 0;
    std::int64_t players = 0;
    if (best) {
        const auto standing =
            db_step("minigame rank lookup", [&] { return ctx.db().query_one(kStanding, *best, game); });
        rank = (standing ? i64_or(*standing, "above") : 0) + 1;
        players = standing ? i64_or(*standing, "players") : 0;
    } else {
        const auto count = db_step("minigame total players", [&] { return ctx.db().query_one(kPlayers, game); });
        players = count ? count->i64(0) : 0;
    }
    return json{
        {"game", game}, {"best_score", best.value_or(0)}, {"rank", rank}, {"plays", plays}, {"total_players", players},
    };
}

}  // namespace

const ModuleDescriptor& minigame_boards_module() {
    static constexpr CommandBinding kCommands[] = {
        {"minigame_leaderboard", minigame_leaderboard},
        {"minigame_my_rank", minigame_my_rank},
    };
    static constexpr ModuleDescriptor kModule{"minigame_boards", kCommands};
    return kModule;
}

}  // namespace qzn
