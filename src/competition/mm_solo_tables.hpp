#pragma once
// Rated solo matchmaking keeps three tables in the shared database:
// `matchmaking_ratings` (one rating per player and game, 1500 without a row),
// `matchmaking_queue` (one row per request to be matched, never deleted) and
// `matchmaking_matches` (one row per pair made by the pairing pass, settled
// once by a report). This file creates them, once per process, and holds the
// texts and row readers the solo commands share.
#include <cstdint>
#include <string_view>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/db_steps.hpp"
#include "core/json.hpp"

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

// A queue row (columns id, user_id, group_id, game_slug, mode,
// rating_at_join, status, match_id, party_id and the formatted joined_at as
// `ts`) as the front end reads it; an odd column gives its default.
json solo_queue_entry_json(const db::Row& row);

// A rating row (columns rating, games_played, wins and the formatted
// last_match_at as `ts`) for `game_slug`; `rating_fallback` stands for an
// unreadable rating.
json rating_row_json(const db::Row& row, std::string_view game_slug, std::int32_t rating_fallback = kMmDefaultRating);

// One statement of a transaction: a database failure becomes the command's
// failure "{label}: {cause}", except a deadlock, which is passed on as it is
// so that `db_transaction_step` runs the whole transaction again.
template <typename Fn>
auto mm_tx_step(std::string_view label, Fn&& fn) -> decltype(fn()) {
    return tx_step(label, std::forward<Fn>(fn));
}

}  // namespace qzn
