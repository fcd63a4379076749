/*
 * Turns a player's requests on a quest slot into conditional updates of its row in
 * `city_quest_slots`, where all the holding state lives. The three commands that change a slot
 * share one path: normalise the uid, open the table, run an UPDATE whose WHERE clause decides
 * whether the caller may act, then read the slot again for the answer. Claiming alone needs a
 * transaction, because its limit spans several rows. A slot counts as open while both
 * `completed_at` and `cancelled_at` are NULL.
 */
#include "competition/quest_slot_holds.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "competition/mm_solo_tables.hpp"
#include "competition/quest_slots.hpp"
#include "competition/quests.hpp"
#include "core/db_steps.hpp"
#include "core/binding.hpp"
#include "core/text.hpp"

namespace qzn {

namespace {

// No condition on the day: an unfinished slot of an earlier day still blocks a new claim in the
// same city. The country is compared too, so cities sharing a name stay apart.
constexpr std::string_view kCountOpenCity =
    "SELECT COUNT(*) FROM city_quest_slots WHERE locked_by_user_id = ? AND scope = 'city' AND city = ? AND country "
    "= ? AND completed_at IS NULL AND cancelled_at IS NULL";
constexpr std::string_view kCountOpenCountry =
    "SELECT COUNT(*) FROM city_quest_slots WHERE locked_by_user_id = ? AND scope = 'country' AND country = ? AND "
    "completed_at IS NULL AND cancelled_at IS NULL";
// Of several claims of one free slot, the database lets one change the row.
constexpr std::string_view kClaim =
    "UPDATE city_quest_slots SET locked_by_user_id = ?, locked_at = NOW() WHERE uid = ? AND locked_by_user_id IS "
    "NULL AND completed_at IS NULL AND cancelled_at IS NULL";
// The progress goes back to 0 for the next holder, while `progress_total` keeps its last value. A
// completed slot stays with its holder.
constexpr std::string_view kRelease =
    "UPDATE city_quest_slots SET locked_by_user_id = NULL, locked_at = NULL, progress_step = 0 WHERE uid = ? AND "
    "locked_by_user_id = ? AND completed_at IS NULL";
// The first completion's time and author never change afterwards.
constexpr std::string_view kProgressWithTotal =
    "UPDATE city_quest_slots SET progress_total = ?, progress_step = LEAST(?, ?), completed_at = CASE WHEN LEAST(?, "
    "?) >= ? AND completed_at IS NULL THEN NOW() ELSE completed_at END, completed_by_user_id = CASE WHEN LEAST(?, "
    "?) >= ? AND completed_by_user_id IS NULL THEN ? ELSE completed_by_user_id END WHERE uid = ? AND "
    "locked_by_user_id = ? AND cancelled_at IS NULL";
// Caps the step at the stored total: step 5 of a total of 3 stores 3 and completes the slot. Each
// CASE tests its own column because MySQL assigns from left to right: by the third assignment
// `completed_at` may already be set. A later, lower step reduces `progress_step` but leaves the
// completion in place.
constexpr std::string_view kProgress =
    "UPDATE city_quest_slots SET progress_step = LEAST(?, progress_total), completed_at = CASE WHEN LEAST(?, "
    "progress_total) >= progress_total AND completed_at IS NULL THEN NOW() ELSE completed_at END, "
    "completed_by_user_id = CASE WHEN LEAST(?, progress_total) >= progress_total AND completed_by_user_id IS NULL "
    "THEN ? ELSE completed_by_user_id END WHERE uid = ? AND locked_by_user_id = ? AND cancelled_at IS NULL";
// `completed_at IS NULL` is 1 for an open slot, so DESC puts those first and the limit cuts
// completed ones before them.
const std::string kSelectHeld = fmt::format(
    "{}WHERE s.locked_by_user_id = ? AND s.cancelled_at IS NULL ORDER BY s.completed_at IS NULL DESC, s.locked_at "
    "DESC LIMIT 50",
    kQuestSlotSelect);

// Cuts at the same length that `quest_slot_uid` fits its names into.
std::string require_slot_uid(std::string_view raw) {
    auto uid = truncate_trimmed(raw, kQuestSlotUidChars);
    if (uid.empty()) fail("uid vide");
    return uid;
}

void open_slots(Ctx& ctx) {
    ctx.require_db();
    ensure_quest_slots_table(ctx);
}

std::optional<TemplateScope> slot_scope(std::string_view text) {
    if (text == "city") return TemplateScope::City;
    if (text == "country") return TemplateScope::Country;
    return std::nullopt;
}

QuestSlot quest_slots_claim(Ctx& ctx, const Caller& me, const QuestUidArgs& r) {
    const auto user_id = me.user_id;
    const auto uid = require_slot_uid(r.uid);
    open_slots(ctx);
    const auto slot = fetch_quest_slot(ctx, uid);
    const auto scope = slot_scope(slot.scope);
    if (!scope) fail("scope invalide");
    const auto& city = slot.city;
    const auto& country = slot.country;

    // The zone check and the lock commit together: a player racing himself
    // for two slots of one city gets one.
    db_transaction_step("slot claim", [&] {
        auto tx = ctx.db().begin();
        // Must come before the count: a second claim by the same player waits here, then counts
        // the slot the first one took. Different players are kept apart by the conditions of
        // `kClaim` instead.
        lock_player_row(*tx, user_id, "slot claim");
        if (count_open_held_slots(*tx, user_id, *scope, city, country) > 0) {
            if (*scope == TemplateScope::City) fail("Tu as déjà une quête active à {} — termine-la avant.", city);
            fail("Tu as déjà une quête active pour {} — termine-la avant.", country);
        }
        const auto changed = mm_tx_step("slot claim", [&] { return tx->exec(kClaim, user_id, uid).affected_rows; });
        // Zero rows also means that the slot was completed or cancelled since it was read.
        if (changed == 0) fail("Quête déjà prise par un autre joueur.");
        mm_tx_step("slot claim", [&] { tx.commit(); });
    });
    return fetch_quest_slot(ctx, uid);
}

QuestSlot quest_slots_release(Ctx& ctx, const Caller& me, const QuestUidArgs& r) {
    const auto user_id = me.user_id;
    const auto uid = require_slot_uid(r.uid);
    open_slots(ctx);
    const auto changed = db_step("slot release", [&] { return ctx.db().exec(kRelease, uid, user_id).affected_rows; });
    // One answer for an unknown uid, a slot the caller does not hold and a completed one.
    if (changed == 0) fail("Tu ne peux pas libérer cette quête.");
    return fetch_quest_slot(ctx, uid);
}

QuestSlot quest_slots_progress(Ctx& ctx, const Caller& me, const QuestProgressArgs& r) {
    const auto& raw_total = r.progress_total;
    const auto user_id = me.user_id;
    const auto uid = require_slot_uid(r.uid);
    const auto step = std::max(r.step, 0);
    open_slots(ctx);
    // Whether a row changed is not asked: a slot the caller does not hold is
    // answered as it stands.
    if (raw_total) {
        // The floor of 1 matters: with a total of 0, step 0 would already satisfy `LEAST(0, 0) >=
        // 0` and complete the slot.
        const auto total = std::clamp(*raw_total, 1, kMaxProgressTotal);
        db_step("slot progress (total)", [&] {
            ctx.db().exec(kProgressWithTotal, total, step, total, step, total, total, step, total, total, user_id, uid,
                          user_id);
        });
    } else {
        db_step("slot progress", [&] { ctx.db().exec(kProgress, step, step, step, user_id, uid, user_id); });
    }
    return fetch_quest_slot(ctx, uid);
}

// Completed slots the player still holds are returned as well; only cancelled ones are left out.
std::vector<QuestSlot> quest_slots_my_active(Ctx& ctx, const Caller& me, const NoArgs&) {
    open_slots(ctx);
    const auto rows = db_step("my_active", [&] { return ctx.db().query(kSelectHeld, me.user_id); });
    std::vector<QuestSlot> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(quest_slot_from_row(row));
    return out;
}

}  // namespace

// Takes the connection from its caller so that a claim can count inside its own transaction, under
// the player's lock. `city` is ignored for the country scope.
std::int64_t count_open_held_slots(db::Connection& conn, std::int32_t user_id, TemplateScope scope,
                                   std::string_view city, std::string_view country) {
    return mm_tx_step("active check", [&] {
        auto row = scope == TemplateScope::City ? conn.query_one(kCountOpenCity, user_id, city, country)
                                                : conn.query_one(kCountOpenCountry, user_id, country);
        return row ? row->i64(0) : 0;
    });
}

const ModuleDescriptor& quest_slot_holds_module() {
    // Static because the returned descriptor refers to this array after the call.
    static constexpr CommandBinding kCommands[] = {
        {.name = "quest_slots_claim", .fn = bind<quest_slots_claim>(), .needs = Needs::Session},
        {.name = "quest_slots_release", .fn = bind<quest_slots_release>(), .needs = Needs::Session},
        {.name = "quest_slots_progress", .fn = bind<quest_slots_progress>(), .needs = Needs::Session},
        {.name = "quest_slots_my_active", .fn = bind<quest_slots_my_active>(), .needs = Needs::Session},
    };
    static constexpr ModuleDescriptor kModule{"quest_slot_holds", kCommands};
    return kModule;
}

}  // namespace qzn
