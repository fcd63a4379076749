#pragma once
// Rated solo matchmaking keeps three tables in the shared database:
// `matchmaking_ratings` (one rating per player and game, 1500 without a row),
// `matchmaking_queue` (one row per request to be matched, never deleted) and
// `matchmaking_matches` (one row per pair made by the pairing pass, settled
// once by a report). This file creates them, once per process, and holds the
// texts and row readers the solo commands share.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/db_steps.hpp"
#include "core/json.hpp"
#include "core/records.hpp"

namespace qzn {

inline constexpr const char* kMmGroupMissing = "Groupe manquant";
inline constexpr const char* kMmInvalidGame = "Jeu invalide (alphanumérique, max 64 caractères)";
inline constexpr const char* kMmAlreadyQueued =
    "Tu es déjà en file d'attente. Quitte-la avant d'en démarrer une nouvelle.";
inline constexpr const char* kMmMatchNotFound = "Match introuvable";
inline constexpr const char* kMmMatchClosed = "Ce match a déjà été clôturé.";
inline constexpr const char* kMmNotPlayer = "Tu n'es pas joueur de ce match.";

// A player without a rating row for a game counts as rated this.
inline constexpr std::int32_t kMmDefaultRating = 1500;
// Every rating stays within these bounds.
inline constexpr std::int32_t kMmMinRating = 100;
inline constexpr std::int32_t kMmMaxRating = 3500;

// Creates the three tables in that order, once per process; fails with
// "matchmaking_ratings create: {e}", "matchmaking_queue create: {e}" or
// "matchmaking_matches create: {e}" (the tables made before stay, and the
// next call tries again).
void ensure_matchmaking_tables(Ctx& ctx);

// A player's entry in the solo queue.
struct SoloQueueEntry {
    std::int64_t id = 0;
    std::int32_t user_id = 0;
    std::string group_id;
    std::string game_slug;
    std::string mode;
    std::int32_t rating_at_join = kMmDefaultRating;
    std::string status;
    std::string joined_at;
    std::optional<std::int64_t> match_id;
    std::optional<std::int64_t> party_id;
};
constexpr std::string_view record_name(const SoloQueueEntry*) {
    return "SoloQueueEntry";
}
template <typename V, typename R>
requires same_record<R, SoloQueueEntry>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("user_id", r.user_id);
    v.field("group_id", r.group_id);
    v.field("game_slug", r.game_slug);
    v.field("mode", r.mode);
    v.field("rating_at_join", r.rating_at_join);
    v.field("status", r.status);
    v.field("joined_at", r.joined_at);
    v.field("match_id", r.match_id);
    v.field("party_id", r.party_id);
}

// A player's rating in one game.
struct MatchmakingRating {
    std::string game_slug;
    std::int32_t rating = kMmDefaultRating;
    std::int32_t games_played = 0;
    std::int32_t wins = 0;
    std::optional<std::string> last_match_at;
};
constexpr std::string_view record_name(const MatchmakingRating*) {
    return "MatchmakingRating";
}
template <typename V, typename R>
requires same_record<R, MatchmakingRating>
void visit(V& v, R& r) {
    v.field("game_slug", r.game_slug);
    v.field("rating", r.rating);
    v.field("games_played", r.games_played);
    v.field("wins", r.wins);
    v.field("last_match_at", r.last_match_at);
}

// A queue row (columns id, user_id, group_id, game_slug, mode,
// rating_at_join, status, match_id, party_id and the formatted joined_at as
// `ts`) as the front end reads it; an odd column gives its default.
SoloQueueEntry solo_queue_entry_of(const db::Row& row);

// A rating row (columns rating, games_played, wins and the formatted
// last_match_at as `ts`) for `game_slug`; `rating_fallback` stands for an
// unreadable rating.
MatchmakingRating rating_row_of(const db::Row& row, std::string_view game_slug,
                                std::int32_t rating_fallback = kMmDefaultRating);

// One statement of a transaction: a database failure becomes the command's
// failure "{label}: {cause}", except a deadlock, which is passed on as it is
// so that `db_transaction_step` runs the whole transaction again.
template <typename Fn>
auto mm_tx_step(std::string_view label, Fn&& fn) -> decltype(fn()) {
    return tx_step(label, std::forward<Fn>(fn));
}

}  // namespace qzn
