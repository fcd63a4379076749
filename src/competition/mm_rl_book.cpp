#include "competition/mm_rl_book.hpp"

#include <array>

#include "competition/mm_books.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"

namespace qzn {

namespace {

constexpr std::string_view kCreateMatches =
    "CREATE TABLE IF NOT EXISTS mm_rl_matches ("
    "id BIGINT NOT NULL AUTO_INCREMENT, "
    "party_id BIGINT NOT NULL, "
    "match_no INT NOT NULL, "
    "winner_team INT NULL, "
    "created_at TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (id), "
    "UNIQUE KEY uniq_party_match (party_id, match_no), "
    "INDEX idx_rl_match_party (party_id)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

constexpr std::string_view kCreatePlayers =
    "CREATE TABLE IF NOT EXISTS mm_rl_match_players ("
    "id BIGINT NOT NULL AUTO_INCREMENT, "
    "match_id BIGINT NOT NULL, "
    "user_id INT NULL, "
    "player_name VARCHAR(120) NOT NULL, "
    "team INT NOT NULL DEFAULT 0, "
    "goals INT NOT NULL DEFAULT 0, "
    "assists INT NOT NULL DEFAULT 0, "
    "saves INT NOT NULL DEFAULT 0, "
    "shots INT NOT NULL DEFAULT 0, "
    "demos INT NOT NULL DEFAULT 0, "
    "score INT NOT NULL DEFAULT 0, "
    "PRIMARY KEY (id), "
    "INDEX idx_rl_player_match (match_id), "
    "INDEX idx_rl_player_user (user_id)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

constexpr std::string_view kInsertMatch =
    "INSERT INTO mm_rl_matches (party_id, match_no, winner_team) VALUES (?, ?, ?)";

constexpr std::array<std::string_view, 5> kStats = {"goals", "assists", "saves", "shots", "demos"};
constexpr std::size_t kGoals = 0;

constexpr BookGame kRocketLeague{
    .ensured = "mm_rl",
    .matches_table = "mm_rl_matches",
    .create_matches = kCreateMatches,
    .lines_table = "mm_rl_match_players",
    .create_lines = kCreatePlayers,
    .record = "RlPlayerResult",
    .has_steam_id = false,
    .has_map = false,
    .stats = kStats,
    .max_lines = 8,
    .insert_line =
        "INSERT INTO mm_rl_match_players (match_id, user_id, player_name, team, goals, assists, saves, "
        "shots, demos, score) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
    .select_lines =
        "SELECT user_id, player_name, team, goals, assists, saves, shots, demos, score FROM "
        "mm_rl_match_players WHERE match_id = ? ORDER BY score DESC, id ASC",
    .next_match_no = "SELECT COALESCE(MAX(match_no), 0) + 1 FROM mm_rl_matches WHERE party_id = ?",
    .select_matches =
        "SELECT id, match_no, winner_team, DATE_FORMAT(created_at, '%Y-%m-%dT%H:%i:%sZ') AS ts FROM "
        "mm_rl_matches WHERE party_id = ? ORDER BY match_no ASC",
    .select_user_lines =
        "SELECT mp.team, mp.goals, mp.assists, mp.saves, mp.shots, mp.demos, mp.score, m.id AS match_id, "
        "m.party_id, m.match_no, m.winner_team, DATE_FORMAT(m.created_at, '%Y-%m-%dT%H:%i:%sZ') AS ts FROM "
        "mm_rl_match_players mp JOIN mm_rl_matches m ON m.id = mp.match_id WHERE mp.user_id = ? ORDER BY "
        "m.created_at DESC, m.match_no DESC",
    .user_lines_label = "load user rl stats",
};

// Team 1 against every other team number, by the goals of every line sent
// (blank names included); equal sums are a draw.
std::optional<std::int32_t> goals_winner(const std::vector<BookLine>& lines) {
    std::int64_t team_one = 0;
    std::int64_t team_zero = 0;
    for (const auto& line : lines) (line.team == 1 ? team_one : team_zero) += line.stats[kGoals];
    if (team_zero > team_one) return 0;
    if (team_one > team_zero) return 1;
    return std::nullopt;
}

json match_json(std::int64_t id, std::int64_t party_id, std::int32_t match_no,
                const std::optional<std::int32_t>& winner, const std::string& created_at, json players) {
    json out = json::object();
    out["id"] = id;
    out["party_id"] = party_id;
    out["match_no"] = match_no;
    out["winner_team"] = winner ? json(*winner) : json(nullptr);
    out["created_at"] = created_at;
    out["players"] = std::move(players);
    return out;
}

json matchmaking_rl_result_submit(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto party_id = a.i64("partyId");
    const auto lines = read_book_lines(a, "players", kRocketLeague);
    const auto caller = require_session(ctx, token);
    ctx.require_db();
    require_book_host(ctx, party_id, caller);
    check_book_line_count(lines, kRocketLeague);
    ensure_rl_result_tables(ctx);
    const auto winner = goals_winner(lines);
    const auto match_no = next_book_match_no(ctx, kRocketLeague, party_id);
    const auto match_id = store_book_match(ctx, kRocketLeague, party_id, lines, [&](db::Connection& conn) {
        return static_cast<std::int64_t>(conn.exec(kInsertMatch, party_id, match_no, winner).last_insert_id);
    });
    auto players = book_lines_json(load_book_lines(ctx, kRocketLeague, match_id), kRocketLeague);
    return match_json(match_id, party_id, match_no, winner, "", std::move(players));
}

json matchmaking_rl_stats_get(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto party_id = a.i64("partyId");
    require_session(ctx, token);
    ctx.require_db();
    ensure_rl_result_tables(ctx);
    return book_party_stats(ctx, kRocketLeague, party_id, [&](const db::Row& row, json players) {
        return match_json(i64_or(row, "id"), party_id, i32_or(row, "match_no"), opt_i32_or_none(row, "winner_team"),
                          str_or(row, "ts"), std::move(players));
    });
}

json matchmaking_rl_user_stats(Ctx& ctx, const Args& a) {
    const auto caller = require_session(ctx, a);
    ctx.require_db();
    ensure_rl_result_tables(ctx);
    return book_user_stats(ctx, kRocketLeague, caller);
}

}  // namespace

void ensure_rl_result_tables(Ctx& ctx) {
    ensure_book_tables(ctx, kRocketLeague);
}

const ModuleDescriptor& mm_rl_book_module() {
    static constexpr CommandBinding kCommands[] = {
        {"matchmaking_rl_result_submit", matchmaking_rl_result_submit},
        {"matchmaking_rl_stats_get", matchmaking_rl_stats_get},
        {"matchmaking_rl_user_stats", matchmaking_rl_user_stats},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_rl_result_tables", ensure_rl_result_tables}};
    static constexpr ModuleDescriptor kModule{"mm_rl_book", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
