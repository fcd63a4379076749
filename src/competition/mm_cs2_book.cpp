#include "competition/mm_cs2_book.hpp"

#include <array>

#include "competition/mm_books.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"

namespace qzn {

namespace {

constexpr std::string_view kCreateMatches =
    "CREATE TABLE IF NOT EXISTS mm_cs2_matches ("
    "id BIGINT NOT NULL AUTO_INCREMENT, "
    "party_id BIGINT NOT NULL, "
    "match_no INT NOT NULL, "
    "map VARCHAR(64) NOT NULL DEFAULT '', "
    "winner_team INT NULL, "
    "rounds_ct INT NOT NULL DEFAULT 0, "
    "rounds_t INT NOT NULL DEFAULT 0, "
    "created_at TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (id), "
    "UNIQUE KEY uniq_party_match (party_id, match_no), "
    "INDEX idx_cs2_match_party (party_id)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

constexpr std::string_view kCreatePlayers =
    "CREATE TABLE IF NOT EXISTS mm_cs2_match_players ("
    "id BIGINT NOT NULL AUTO_INCREMENT, "
    "match_id BIGINT NOT NULL, "
    "user_id INT NULL, "
    "player_name VARCHAR(120) NOT NULL, "
    "steam_id VARCHAR(32) NULL, "
    "team INT NOT NULL DEFAULT 0, "
    "kills INT NOT NULL DEFAULT 0, "
    "deaths INT NOT NULL DEFAULT 0, "
    "assists INT NOT NULL DEFAULT 0, "
    "headshots INT NOT NULL DEFAULT 0, "
    "score INT NOT NULL DEFAULT 0, "
    "PRIMARY KEY (id), "
    "INDEX idx_cs2_player_match (match_id), "
    "INDEX idx_cs2_player_user (user_id)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

constexpr std::string_view kInsertMatch =
    "INSERT INTO mm_cs2_matches (party_id, match_no, map, winner_team, rounds_ct, rounds_t) VALUES (?, ?, ?, ?, ?, "
    "?)";

constexpr std::array<std::string_view, 4> kStats = {"kills", "deaths", "assists", "headshots"};

constexpr BookGame kCounterStrike{
    .ensured = "mm_cs2",
    .matches_table = "mm_cs2_matches",
    .create_matches = kCreateMatches,
    .lines_table = "mm_cs2_match_players",
    .create_lines = kCreatePlayers,
    .record = "Cs2PlayerResult",
    .has_steam_id = true,
    .has_map = true,
    .stats = kStats,
    .max_lines = 10,
    .insert_line =
        "INSERT INTO mm_cs2_match_players (match_id, user_id, player_name, steam_id, team, kills, deaths, "
        "assists, headshots, score) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
    .select_lines =
        "SELECT user_id, player_name, steam_id, team, kills, deaths, assists, headshots, score FROM "
        "mm_cs2_match_players WHERE match_id = ? ORDER BY score DESC, kills DESC, id ASC",
    .next_match_no = "SELECT COALESCE(MAX(match_no), 0) + 1 FROM mm_cs2_matches WHERE party_id = ?",
    .select_matches =
        "SELECT id, match_no, map, winner_team, rounds_ct, rounds_t, DATE_FORMAT(created_at, "
        "'%Y-%m-%dT%H:%i:%sZ') AS ts FROM mm_cs2_matches WHERE party_id = ? ORDER BY match_no ASC",
    .select_user_lines =
        "SELECT mp.team, mp.kills, mp.deaths, mp.assists, mp.headshots, mp.score, m.id AS match_id, m.party_id, "
        "m.match_no, m.map, m.winner_team, DATE_FORMAT(m.created_at, '%Y-%m-%dT%H:%i:%sZ') AS ts FROM "
        "mm_cs2_match_players mp JOIN mm_cs2_matches m ON m.id = mp.match_id WHERE mp.user_id = ? ORDER BY "
        "m.created_at DESC, m.match_no DESC",
    .user_lines_label = "load user cs2 stats",
};

// Team 0 plays the side counted in `rounds_ct`, team 1 the side counted in
// `rounds_t`; equal rounds are a draw.
std::optional<std::int32_t> rounds_winner(std::int32_t rounds_ct, std::int32_t rounds_t) {
    if (rounds_ct > rounds_t) return 0;
    if (rounds_t > rounds_ct) return 1;
    return std::nullopt;
}

json match_json(std::int64_t id, std::int64_t party_id, std::int32_t match_no, const std::string& map,
                const std::optional<std::int32_t>& winner, std::int32_t rounds_ct, std::int32_t rounds_t,
                const std::string& created_at, json players) {
    json out = json::object();
    out["id"] = id;
    out["party_id"] = party_id;
    out["match_no"] = match_no;
    out["map"] = map;
    out["winner_team"] = winner ? json(*winner) : json(nullptr);
    out["rounds_ct"] = rounds_ct;
    out["rounds_t"] = rounds_t;
    out["created_at"] = created_at;
    out["players"] = std::move(players);
    return out;
}

json matchmaking_cs2_result_submit(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto party_id = a.i64("partyId");
    const auto map_arg = a.str("map");
    const auto rounds_ct = a.i32("roundsCt");
    const auto rounds_t = a.i32("roundsT");
    const auto lines = read_book_lines(a, "players", kCounterStrike);
    const auto caller = require_session(ctx, token);
    ctx.require_db();
    require_book_host(ctx, party_id, caller);
    check_book_line_count(lines, kCounterStrike);
    ensure_cs2_result_tables(ctx);
    const std::string map(trim_ws(map_arg));
    const auto winner = rounds_winner(rounds_ct, rounds_t);
    const auto match_no = next_book_match_no(ctx, kCounterStrike, party_id);
    const auto match_id = store_book_match(ctx, kCounterStrike, party_id, lines, [&](db::Connection& conn) {
        return static_cast<std::int64_t>(
            conn.exec(kInsertMatch, party_id, match_no, map, winner, rounds_ct, rounds_t).last_insert_id);
    });
    auto players = book_lines_json(load_book_lines(ctx, kCounterStrike, match_id), kCounterStrike);
    return match_json(match_id, party_id, match_no, map, winner, rounds_ct, rounds_t, "", std::move(players));
}

json matchmaking_cs2_stats_get(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto party_id = a.i64("partyId");
    require_session(ctx, token);
    ctx.require_db();
    ensure_cs2_result_tables(ctx);
    return book_party_stats(ctx, kCounterStrike, party_id, [&](const db::Row& row, json players) {
        return match_json(i64_or(row, "id"), party_id, i32_or(row, "match_no"), str_or(row, "map"),
                          opt_i32_or_none(row, "winner_team"), i32_or(row, "rounds_ct"), i32_or(row, "rounds_t"),
                          str_or(row, "ts"), std::move(players));
    });
}

json matchmaking_cs2_user_stats(Ctx& ctx, const Args& a) {
    const auto caller = require_session(ctx, a);
    ctx.require_db();
    ensure_cs2_result_tables(ctx);
    return book_user_stats(ctx, kCounterStrike, caller);
}

}  // namespace

void ensure_cs2_result_tables(Ctx& ctx) {
    ensure_book_tables(ctx, kCounterStrike);
}

const ModuleDescriptor& mm_cs2_book_module() {
    static constexpr CommandBinding kCommands[] = {
        {"matchmaking_cs2_result_submit", matchmaking_cs2_result_submit},
        {"matchmaking_cs2_stats_get", matchmaking_cs2_stats_get},
        {"matchmaking_cs2_user_stats", matchmaking_cs2_user_stats},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_cs2_result_tables", ensure_cs2_result_tables}};
    static constexpr ModuleDescriptor kModule{"mm_cs2_book", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
