#pragma once
// Holding a daily quest slot: a player claims a free slot (at most one open
// slot per city, and one per country, at a time), advances it to completion
// in his name, or gives it back while it is not completed; his own held slots
// are listed open ones first. Completion only records who completed the slot
// and when: nothing is credited.
#include <cstdint>
#include <string_view>

#include "competition/quest_templates.hpp"
#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/module.hpp"

namespace qzn {

// How many open slots of `scope` the user holds in that city of that country
// (city scope) or in that country (country scope); fails "active check: {e}".
std::int64_t count_open_held_slots(db::Connection& conn, std::int32_t user_id, TemplateScope scope,
                                   std::string_view city, std::string_view country);

const ModuleDescriptor& quest_slot_holds_module();

}  // namespace qzn
