#pragma once
// Daily quest slots: for every city and every country, twenty shared quests a
// day drawn from the built-in templates. The first listing of a zone on a day
// inserts them; every client draws the same templates and builds the same
// uids, and the unique uid keeps one copy of what several clients insert. A
// player may hold a slot, advance it, complete it or give it back; the slot's
// reward is a text for display and nothing pays it out.
//
// Every slot command answers `QuestSlot` records (below; absent values as
// null, every key present).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "competition/quest_templates.hpp"
#include "competition/quests.hpp"
#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/module.hpp"

namespace qzn {

// The longest slot uid the table holds, in characters.
inline constexpr std::size_t kQuestSlotUidChars = 220;

// The clock that dates the daily slots, in seconds since 1970-01-01 UTC. The
// system clock when none is registered; a test registers one to pick the day.
struct QuestSlotClock {
    std::function<std::int64_t()> unix_seconds;
};

// The columns every slot reader selects (the holder's and completer's names
// joined from `users`), to be followed by the reader's own WHERE clause.
inline constexpr std::string_view kQuestSlotSelect =
    "SELECT s.uid, s.scope, s.city, s.country, DATE_FORMAT(s.day, '%Y-%m-%d') AS day, s.template_id, s.kind, "
    "s.title, s.description, s.reward, s.duration_hours, s.progress_step, s.progress_total, s.locked_by_user_id, "
    "lu.username AS locked_by_username, DATE_FORMAT(s.locked_at, '%Y-%m-%dT%H:%i:%sZ') AS locked_at, "
    "s.completed_by_user_id, cu.username AS completed_by_username, DATE_FORMAT(s.completed_at, "
    "'%Y-%m-%dT%H:%i:%sZ') AS completed_at, DATE_FORMAT(s.cancelled_at, '%Y-%m-%dT%H:%i:%sZ') AS cancelled_at FROM "
    "city_quest_slots s LEFT JOIN users lu ON lu.id = s.locked_by_user_id LEFT JOIN users cu ON cu.id = "
    "s.completed_by_user_id ";

// Creates `city_quest_slots` once per process; fails "city_quest_slots
// create: {e}".
void ensure_quest_slots_table(Ctx& ctx);

// A shared quest of a zone's day, with its holder and its completer.
struct QuestSlot {
    std::string uid;
    std::string scope;
    std::string city;
    std::string country;
    std::string day;
    QuestTask task;
    std::optional<std::int32_t> locked_by_user_id;
    std::optional<std::string> locked_by_username;
    std::optional<std::string> locked_at;
    std::optional<std::int32_t> completed_by_user_id;
    std::optional<std::string> completed_by_username;
    std::optional<std::string> completed_at;
    std::optional<std::string> cancelled_at;
};
constexpr std::string_view record_name(const QuestSlot*) {
    return "QuestSlot";
}
template <typename V, typename R>
requires same_record<R, QuestSlot>
void visit(V& v, R& r) {
    v.field("uid", r.uid);
    v.field("scope", r.scope);
    v.field("city", r.city);
    v.field("country", r.country);
    v.field("day", r.day);
    visit(v, r.task);
    v.field("lockedByUserId", r.locked_by_user_id);
    v.field("lockedByUsername", r.locked_by_username);
    v.field("lockedAt", r.locked_at);
    v.field("completedByUserId", r.completed_by_user_id);
    v.field("completedByUsername", r.completed_by_username);
    v.field("completedAt", r.completed_at);
    v.field("cancelledAt", r.cancelled_at);
}

// A `QuestSlot` from a row of the slot query; an unreadable column takes its
// default (empty text, 24 hours, step 0, total 1, null for the optional ones).
QuestSlot quest_slot_from_row(const db::Row& row);

// The slot with that uid; fails "slot fetch: {e}", also when none has it.
QuestSlot fetch_quest_slot(Ctx& ctx, std::string_view uid);

// The UTC calendar day of a moment, as year-month-day (a moment before 1970
// counts as 1970-01-01).
std::string utc_day_text(std::int64_t unix_seconds);

// The uid of a zone's slot of a day: "city:{country}:{city}:{day}:{template}"
// or "country:{country}:{day}:{template}", the names lower-cased. The city
// part (then, only if that is not enough, the country part) is cut so that
// the uid fits the column.
std::string quest_slot_uid(TemplateScope scope, std::string_view country, std::string_view city, std::string_view day,
                           std::string_view template_id);

const ModuleDescriptor& quest_slots_module();

}  // namespace qzn
