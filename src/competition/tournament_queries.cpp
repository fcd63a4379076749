#include "competition/tournament_queries.hpp"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "competition/tournament_tables.hpp"
#include "core/db_steps.hpp"
#include "core/errors.hpp"
#include "core/sql_text.hpp"

namespace qzn {

namespace {

constexpr const char* kBadTournamentId = "tournament_id invalide.";
constexpr const char* kBadUserId = "user_id invalide.";

constexpr std::int64_t kDefaultLimit = 50;
constexpr std::int64_t kMaxLimit = 200;
constexpr std::int64_t kPalmaresRows = 200;

constexpr std::string_view kSelect = "SELECT ";
constexpr std::string_view kById = " FROM tournaments WHERE id = ?";
constexpr std::string_view kByGroup = " FROM tournaments WHERE group_id = ? ORDER BY starts_at DESC LIMIT ?";
constexpr std::string_view kByState = " FROM tournaments WHERE state = ? ORDER BY starts_at ASC LIMIT ?";
constexpr std::string_view kSelectById = sql_join<kSelect, kTournamentColumns, kById>;
constexpr std::string_view kSelectByGroup = sql_join<kSelect, kTournamentColumns, kByGroup>;
constexpr std::string_view kSelectByState = sql_join<kSelect, kTournamentColumns, kByState>;

constexpr std::string_view kSelectParticipants =
    "SELECT tp.tournament_id, tp.party_id, DATE_FORMAT(tp.registered_at, '%Y-%m-%dT%H:%i:%sZ') AS registered_at_iso, "
    "tp.checked_in, DATE_FORMAT(tp.checked_in_at, '%Y-%m-%dT%H:%i:%sZ') AS checked_in_at_iso, tp.seed, "
    "tp.avg_elo_at_seed, DATE_FORMAT(tp.eliminated_at, '%Y-%m-%dT%H:%i:%sZ') AS eliminated_at_iso, tp.final_rank, "
    "(SELECT gp.title FROM group_parties gp WHERE gp.id = tp.party_id LIMIT 1) AS party_title FROM "
    "tournament_participants tp WHERE tp.tournament_id = ? ORDER BY COALESCE(tp.seed, 9999) ASC, tp.registered_at "
    "ASC";
constexpr std::string_view kSelectMatches =
    "SELECT id, tournament_id, bracket, round, position, slot1_party_id, slot2_party_id, winner_party_id, "
    "next_winner_match_id, next_loser_match_id, mm_match_id, state, DATE_FORMAT(started_at, '%Y-%m-%dT%H:%i:%sZ') AS "
    "started_at_iso, DATE_FORMAT(finished_at, '%Y-%m-%dT%H:%i:%sZ') AS finished_at_iso FROM tournament_matches WHERE "
    "tournament_id = ? ORDER BY bracket ASC, round ASC, position ASC";
constexpr std::string_view kSelectPalmares =
    "SELECT user_id, tournament_id, party_id, final_rank, game, DATE_FORMAT(finished_at, '%Y-%m-%dT%H:%i:%sZ') AS "
    "finished_iso FROM tournament_results_user WHERE user_id = ? ORDER BY finished_at DESC LIMIT ?";

std::int64_t clamp_limit(const std::optional<std::int64_t>& limit) {
    return limit ? std::clamp(*limit, std::int64_t{1}, kMaxLimit) : kDefaultLimit;
}

std::int64_t require_tournament_id(const Args& a) {
    const auto id = a.i64("tournamentId");
    if (id <= 0) fail(kBadTournamentId);
    return id;
}

void open_tables(Ctx& ctx) {
    ctx.require_db();
    ensure_tournament_tables(ctx);
}

json tournament_list(const db::Rows& rows) {
    json out = json::array();
    for (const auto& row : rows) out.push_back(tournament_from_row(row));
    return out;
}

json participant_json(const db::Row& row) {
    json out;
    out["tournament_id"] = required_column<std::int64_t>(row, "tournament_id", "tp.tid", opt_i64_or_none);
    out["party_id"] = required_column<std::int64_t>(row, "party_id", "tp.pid", opt_i64_or_none);
    out["registered_at"] = opt_str_or_none(row, "registered_at_iso").value_or("");
    out["checked_in"] = bool_or(row, "checked_in");
    out["checked_in_at"] = text_or_null(row, "checked_in_at_iso");
    out["seed"] = i32_or_null(row, "seed");
    out["avg_elo_at_seed"] = i32_or_null(row, "avg_elo_at_seed");
    out["eliminated_at"] = text_or_null(row, "eliminated_at_iso");
    out["final_rank"] = i32_or_null(row, "final_rank");
    out["party_title"] = text_or_null(row, "party_title");
    return out;
}

json match_json(const db::Row& row) {
    json out;
    out["id"] = required_column<std::string>(row, "id", "tm.id", opt_str_or_none);
    out["tournament_id"] = required_column<std::int64_t>(row, "tournament_id", "tm.tid", opt_i64_or_none);
    out["bracket"] = required_column<std::string>(row, "bracket", "tm.bracket", opt_str_or_none);
    out["round"] = required_column<std::int32_t>(row, "round", "tm.round", opt_i32_or_none);
    out["position"] = required_column<std::int32_t>(row, "position", "tm.position", opt_i32_or_none);
    out["slot1_party_id"] = i64_or_null(row, "slot1_party_id");
    out["slot2_party_id"] = i64_or_null(row, "slot2_party_id");
    out["winner_party_id"] = i64_or_null(row, "winner_party_id");
    out["next_winner_match_id"] = text_or_null(row, "next_winner_match_id");
    out["next_loser_match_id"] = text_or_null(row, "next_loser_match_id");
    out["mm_match_id"] = i64_or_null(row, "mm_match_id");
    out["state"] = required_column<std::string>(row, "state", "tm.state", opt_str_or_none);
    out["started_at"] = text_or_null(row, "started_at_iso");
    out["finished_at"] = text_or_null(row, "finished_at_iso");
    return out;
}

struct GameLine {
    std::int32_t played = 0;
    std::int32_t best_rank = 0;
    std::int32_t gold = 0;
};

json palmares_json(const db::Rows& rows) {
    std::int32_t gold = 0;
    std::int32_t silver = 0;
    std::int32_t bronze = 0;
    std::int32_t top8 = 0;
    json entries = json::array();
    // Games in the order they first appear (newest result first), so equal
    // counts keep a stable order.
    std::vector<std::pair<std::string, GameLine>> games;
    for (const auto& row : rows) {
        const auto rank = i32_or(row, "final_rank");
        const auto game = str_or(row, "game");
        if (rank == 1) ++gold;
        if (rank == 2) ++silver;
        if (rank == 3 || rank == 4) ++bronze;
        if (rank >= 5 && rank <= 8) ++top8;
        auto found = std::find_if(games.begin(), games.end(), [&](const auto& g) { return g.first == game; });
        if (found == games.end()) found = games.insert(games.end(), {game, GameLine{}});
        auto& line = found->second;
        ++line.played;
        if (rank > 0) {
            if (line.best_rank == 0 || rank < line.best_rank) line.best_rank = rank;
            if (rank == 1) ++line.gold;
        }
        entries.push_back(json{{"user_id", i32_or(row, "user_id")},
                               {"tournament_id", i64_or(row, "tournament_id")},
                               {"party_id", i64_or(row, "party_id")},
                               {"final_rank", rank},
                               {"game", game},
                               {"finished_at", str_or(row, "finished_iso")}});
    }
    std::stable_sort(games.begin(), games.end(),
                     [](const auto& a, const auto& b) { return a.second.played > b.second.played; });
    json by_game = json::array();
    for (const auto& [game, line] : games)
        by_game.push_back(
            json{{"game", game}, {"played", line.played}, {"best_rank", line.best_rank}, {"gold", line.gold}});
    return json{{"total_tournaments", static_cast<std::int32_t>(rows.size())},
                {"gold", gold},
                {"silver", silver},
                {"bronze", bronze},
                {"top8", top8},
                {"by_game", std::move(by_game)},
                {"entries", std::move(entries)}};
}

json tournament_v1_get(Ctx& ctx, const Args& a) {
    require_tournament_session(ctx, a);
    const auto id = require_tournament_id(a);
    open_tables(ctx);
    const auto row = db_step("tournament fetch", [&] { return ctx.db().query_one(kSelectById, id); });
    if (!row) fail(kTournamentNotFound);
    return tournament_from_row(*row);
}

json tournament_v1_list_by_group(Ctx& ctx, const Args& a) {
    require_tournament_session(ctx, a);
    const auto group = require_tournament_group_id(a.str("groupId"));
    const auto limit = clamp_limit(a.opt_i64("limit"));
    open_tables(ctx);
    return tournament_list(db_step("tournaments list", [&] { return ctx.db().query(kSelectByGroup, group, limit); }));
}

json tournament_v1_list_by_state(Ctx& ctx, const Args& a) {
    require_tournament_session(ctx, a);
    const auto state = validate_tournament_state(a.str("state"));
    const auto limit = clamp_limit(a.opt_i64("limit"));
    open_tables(ctx);
    return tournament_list(
        db_step("tournaments list_by_state", [&] { return ctx.db().query(kSelectByState, state, limit); }));
}

json tournament_v1_participants_list(Ctx& ctx, const Args& a) {
    require_tournament_session(ctx, a);
    const auto id = require_tournament_id(a);
    open_tables(ctx);
    const auto rows = db_step("tournament_participants list", [&] { return ctx.db().query(kSelectParticipants, id); });
    json out = json::array();
    for (const auto& row : rows) out.push_back(participant_json(row));
    return out;
}

json tournament_v1_matches_list(Ctx& ctx, const Args& a) {
    require_tournament_session(ctx, a);
    const auto id = require_tournament_id(a);
    open_tables(ctx);
    const auto rows = db_step("tournament_matches list", [&] { return ctx.db().query(kSelectMatches, id); });
    json out = json::array();
    for (const auto& row : rows) out.push_back(match_json(row));
    return out;
}

json tournament_v1_palmares_get(Ctx& ctx, const Args& a) {
    const auto caller = require_tournament_session(ctx, a);
    const auto target = a.opt_i32("userId").value_or(caller);
    if (target <= 0) fail(kBadUserId);
    open_tables(ctx);
    return palmares_json(
        db_step("palmares fetch", [&] { return ctx.db().query(kSelectPalmares, target, kPalmaresRows); }));
}

}  // namespace

const ModuleDescriptor& tournament_queries_module() {
    static constexpr CommandBinding kCommands[] = {
        {"tournament_v1_get", tournament_v1_get},
        {"tournament_v1_list_by_group", tournament_v1_list_by_group},
        {"tournament_v1_list_by_state", tournament_v1_list_by_state},
        {"tournament_v1_participants_list", tournament_v1_participants_list},
        {"tournament_v1_matches_list", tournament_v1_matches_list},
        {"tournament_v1_palmares_get", tournament_v1_palmares_get},
    };
    static constexpr ModuleDescriptor kModule{"tournament_queries", kCommands};
    return kModule;
}

}  // namespace qzn
