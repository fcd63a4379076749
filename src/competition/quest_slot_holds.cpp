#include "competition/quest_slot_holds.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "competition/mm_solo_tables.hpp"
#include "competition/quest_slots.hpp"
#include "competition/quests.hpp"
#include "competition/quests.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"

namespace qzn {

namespace {

// Claims of one player run one after another on his account row, so two of
// them cannot both find him without an open slot in the same zone.
constexpr std::string_view kLockPlayer = "SELECT id FROM users WHERE id = ? FOR UPDATE";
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

json quest_slots_claim(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto raw_uid = a.str("uid");
    const auto user_id = require_session(ctx, token);
    const auto uid = require_slot_uid(raw_uid);
    open_slots(ctx);
    const auto slot = fetch_quest_slot(ctx, uid);
    const auto scope = slot_scope(slot["scope"].get<std::string>());
    if (!scope) fail("scope invalide");
    const auto city = slot["city"].get<std::string>();
    const auto country = slot["country"].get<std::string>();

    // The zone check and the lock commit together: a player racing himself
    // for two slots of one city gets one.
    db_transaction_step("slot claim", [&] {
        auto tx = ctx.db().begin();
        mm_tx_step("slot claim", [&] { return tx->query(kLockPlayer, user_id); });
        if (count_open_held_slots(*tx, user_id, *scope, city, country) > 0) {
            if (*scope == TemplateScope::City) fail("Tu as déjà une quête active à {} — termine-la avant.", city);
            fail("Tu as déjà une quête active pour {} — termine-la avant.", country);
        }
        const auto changed = mm_tx_step("slot claim", [&] { return tx->exec(kClaim, user_id, uid).affected_rows; });
        if (changed == 0) fail("Quête déjà prise par un autre joueur.");
        mm_tx_step("slot claim", [&] { tx.commit(); });
    });
    return fetch_quest_slot(ctx, uid);
}

}  // namespace

std::int64_t count_open_held_slots(db::Connection& conn, std::int32_t user_id, TemplateScope scope,
                                   std::string_view city, std::string_view country) {
    return mm_tx_step("active check", [&] {
        auto row = scope == TemplateScope::City ? conn.query_one(kCountOpenCity, user_id, city, country)
                                                : conn.query_one(kCountOpenCountry, user_id, country);
        return row ? row->i64(0) : 0;
    });
}

const ModuleDescriptor& quest_slot_holds_module() {
    static constexpr CommandBinding kCommands[] = {
        {"quest_slots_claim", quest_slots_claim},
    };
    static constexpr ModuleDescriptor kModule{"quest_slot_holds", kCommands};
    return kModule;
}

}  // namespace qzn
