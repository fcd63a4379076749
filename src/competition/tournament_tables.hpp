#pragma once
// Group tournaments keep four tables in the shared database: `tournaments`
// (one row per tournament), `tournament_participants` (the parties entered),
// `tournament_matches` (the bracket or round-robin matches, keyed by the
// tournament and the match id, since every bracket has a WB-R1-M1) and
// `tournament_results_user` (each player's final rank, read by the palmarès).
// This file creates them once per process and holds the records the commands
// answer and the checks of the creation's inputs.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/errors.hpp"
#include "core/json.hpp"
#include "core/records.hpp"

namespace qzn {

inline constexpr const char* kTournamentSessionExpired = "Session expirée, reconnecte-toi.";
inline constexpr const char* kTournamentNotFound = "Tournoi introuvable.";
inline constexpr const char* kTournamentBadGroup = "Groupe invalide.";
inline constexpr std::size_t kTournamentGroupIdBytes = 100;

// The columns `tournament_from_row` reads, in their order, with the times
// formatted by the database ("%Y-%m-%dT%H:%i:%sZ", the stored UTC value).
inline constexpr std::string_view kTournamentColumns =
    "id, group_id, created_by, game, format, max_participants, team_size, state, DATE_FORMAT(starts_at, "
    "'%Y-%m-%dT%H:%i:%sZ') AS starts_at_iso, DATE_FORMAT(finished_at, '%Y-%m-%dT%H:%i:%sZ') AS finished_at_iso, "
    "champion_party_id, DATE_FORMAT(created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at_iso";

// A required column of a tournament row, or the failure "{label}: colonne
// absente ou illisible" for a NULL, missing or unreadable one.
template <typename T>
T required_column(const db::Row& row, std::string_view column, std::string_view label,
                  std::optional<T> (*read)(const db::Row&, std::string_view)) {
    auto value = read(row, column);
    if (!value) fail("{}: colonne absente ou illisible", label);
    return *value;
}

// Creates the four tables in that order, once per process; fails with
// "tournaments create: {e}", "tournament_participants create: {e}",
// "tournament_matches create: {e}" or "tournament_results_user create: {e}"
// (the next call tries again).
void ensure_tournament_tables(Ctx& ctx);

// A group tournament as the commands answer it.
struct Tournament {
    std::int64_t id = 0;
    std::string group_id;
    std::int32_t created_by = 0;
    std::string game;
    std::string format;
    std::int32_t max_participants = 0;
    std::int32_t team_size = 0;
    std::string state;
    std::string starts_at;
    std::optional<std::string> finished_at;
    std::optional<std::int64_t> champion_party_id;
    std::string created_at;
};
constexpr std::string_view record_name(const Tournament*) {
    return "Tournament";
}
template <typename V, typename R>
requires same_record<R, Tournament>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("group_id", r.group_id);
    v.field("created_by", r.created_by);
    v.field("game", r.game);
    v.field("format", r.format);
    v.field("max_participants", r.max_participants);
    v.field("team_size", r.team_size);
    v.field("state", r.state);
    v.field("starts_at", r.starts_at);
    v.field("finished_at", r.finished_at);
    v.field("champion_party_id", r.champion_party_id);
    v.field("created_at", r.created_at);
}

// The `Tournament` record of a row selected with `kTournamentColumns`; an
// unreadable required column fails with "t.id: {e}", "t.group_id: {e}",
// "t.created_by: {e}", "t.game: {e}", "t.format: {e}", "t.max: {e}",
// "t.team_size: {e}" or "t.state: {e}".
Tournament tournament_from_row(const db::Row& row);

// The game in lower case ("cs2", "rust", "minecraft"), or "Jeu non supporté
// (cs2, rust, minecraft attendus).".
std::string normalize_tournament_game(std::string_view text);
// "single_elimination", "double_elimination" or "round_robin", or "Format
// invalide (single_elimination, double_elimination, round_robin).".
std::string normalize_tournament_format(std::string_view text);
// One of the six states in lower case, or "État invalide.".
std::string validate_tournament_state(std::string_view text);
// "YYYY-MM-DD HH:MM:SS" in UTC: a "T" may stand for the space, fractions of
// a second are dropped and a "Z" or an offset such as "-05:00" is applied.
// Anything else fails with "Date invalide (format attendu : YYYY-MM-DD
// HH:MM:SS).".
std::string normalize_starts_at(std::string_view text);

// The caller of a tournament command (the token trimmed), or "Session
// expirée, reconnecte-toi." with its full stop.
std::int32_t require_tournament_session(Ctx& ctx, const SessionToken& token);

// A trimmed group id of 1 to 100 bytes, or "Groupe invalide.".
std::string require_tournament_group_id(std::string_view text);

}  // namespace qzn
