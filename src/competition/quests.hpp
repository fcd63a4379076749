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
// `QuestRow` records (below).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/db_steps.hpp"
#include "core/json.hpp"
#include "core/module.hpp"
#include "core/records.hpp"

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

// The task fields a quest and a quest slot share, in their order (visited
// inline in both records).
struct QuestTask {
    std::string template_id;
    std::string kind;
    std::string title;
    std::string description;
    std::string reward;
    std::int32_t duration_hours = 24;
    std::int32_t progress_step = 0;
    std::int32_t progress_total = 1;
};
constexpr std::string_view record_name(const QuestTask*) {
    return "QuestTask";
}
template <typename V, typename R>
requires same_record<R, QuestTask>
void visit(V& v, R& r) {
    v.field("templateId", r.template_id);
    v.field("kind", r.kind);
    v.field("title", r.title);
    v.field("description", r.description);
    v.field("reward", r.reward);
    v.field("durationHours", r.duration_hours);
    v.field("progressStep", r.progress_step);
    v.field("progressTotal", r.progress_total);
}

// The task fields of a quest or slot row (unreadable: empty texts, 24 hours,
// step 0, total 1).
QuestTask quest_task_of(const db::Row& row);

// A player's quest.
struct QuestRow {
    std::string id;
    std::string uid;
    std::string city;
    QuestTask task;
    std::string accepted_at;
    std::optional<std::string> completed_at;
    std::optional<std::string> cancelled_at;
};
constexpr std::string_view record_name(const QuestRow*) {
    return "QuestRow";
}
template <typename V, typename R>
requires same_record<R, QuestRow>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("uid", r.uid);
    v.field("city", r.city);
    visit(v, r.task);
    v.field("acceptedAt", r.accepted_at);
    v.field("completedAt", r.completed_at);
    v.field("cancelledAt", r.cancelled_at);
}

// The commands on one quest or one slot by its uid read the token first,
// then the uid (then the step and the total), then check the session.
struct QuestUidArgs {
    SessionToken token;
    std::string uid;
};
constexpr std::string_view record_name(const QuestUidArgs*) {
    return "QuestUidArgs";
}
template <typename V, typename R>
requires same_record<R, QuestUidArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("uid", r.uid);
}

struct QuestProgressArgs {
    SessionToken token;
    std::string uid;
    std::int32_t step = 0;
    std::optional<std::int32_t> progress_total;
};
constexpr std::string_view record_name(const QuestProgressArgs*) {
    return "QuestProgressArgs";
}
template <typename V, typename R>
requires same_record<R, QuestProgressArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("uid", r.uid);
    v.field("step", r.step);
    v.field("progressTotal", r.progress_total);
}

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
QuestRow quest_from_row(const db::Row& row);

// The caller's quest under `uid`; fails "quests fetch_one: {e}", also when he
// has none under it.
QuestRow fetch_user_quest(Ctx& ctx, std::int32_t user_id, std::string_view uid);

const ModuleDescriptor& quests_module();

}  // namespace qzn
