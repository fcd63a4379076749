#pragma once
// Personal quests: every signed-in user keeps the quests the front end offers
// him (a task of a city, with its texts, a reward text and a duration in
// hours) in `user_quests`, under a key `uid` the front end chooses, and
// advances them step by step until they are complete, or cancels them. At
// most ten run at once. A reward is a text shown to the player: completing a
// quest credits nothing anywhere.
//
// A quest runs while it is neither completed nor cancelled and its period
// (`accepted_at` + `duration_hours`) is not over by the database's clock;
// expiry is never written into a row. Every command answers quests as
// `QuestRow` objects with camelCase keys: id (digits as a string), uid, city,
// templateId, kind, title, description, reward, durationHours, progressStep,
// progressTotal, acceptedAt, completedAt, cancelledAt.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/db_steps.hpp"
#include "core/json.hpp"
#include "core/module.hpp"

namespace qzn {

// How many quests a player may have running at once.
inline constexpr std::int64_t kMaxActiveQuests = 10;
// The largest progress total a quest or a quest slot takes; a larger one is
// lowered to it.
inline constexpr std::int32_t kMaxProgressTotal = 1000000;

// What the database layer says of a read that expected one row and found
// none; the quest and quest-slot reads answer it after their label.
inline constexpr std::string_view kNoRowReturned =
    "no rows returned by a query that expected to return at least one row";

// The one row `sql` answers; fails "{label}: {e}", with the row-not-found
// text when there is none.
template <typename... T>
db::Row fetch_one_row(Ctx& ctx, std::string_view label, std::string_view sql, T&&... values) {
    return db_step(label, [&] {
        auto found = ctx.db().query_one(sql, std::forward<T>(values)...);
        if (!found) throw db::DbError(std::string(kNoRowReturned));
        return std::move(*found);
    });
}

// Appends the task fields a quest and a quest slot share, in their order:
// templateId, kind, title, description, reward, durationHours, progressStep,
// progressTotal (unreadable: empty texts, 24 hours, step 0, total 1).
void append_quest_task_fields(json& out, const db::Row& row);

// Locks the player's account row until the transaction ends, so that the
// player's limited writes (quest activations, slot claims) run one after
// another and each sees what the one before it committed; fails "{label}:
// {e}" (a deadlock is passed on for the transaction to run again).
void lock_player_row(db::Connection& tx, std::int32_t user_id, std::string_view label);

// Creates `user_quests` once per process; fails "user_quests create: {e}".
void ensure_user_quests_table(Ctx& ctx);

// The kind when it is exactly "social", "gaming", "event" or "creative" (the
// caller trims it first); else fails "kind invalide
// (social|gaming|event|creative)".
std::string validate_quest_kind(std::string_view kind);

// A `QuestRow` from a row of the quest column list; an unreadable column
// takes its default (id 0, empty texts, 24 hours, step 0, total 1, null end
// times).
json quest_from_row(const db::Row& row);

// The caller's quest under `uid`; fails "quests fetch_one: {e}", also when he
// has none under it.
json fetch_user_quest(Ctx& ctx, std::int32_t user_id, std::string_view uid);

const ModuleDescriptor& quests_module();

}  // namespace qzn
