#pragma once
// The official mark of a group: the eligibility check and the request its
// managers make, the staff review of waiting requests, and the owner
// account's direct actions (set the mark, take a group over for the
// platform).
#include <cstdint>
#include <string_view>

#include "core/ctx.hpp"
#include "core/json.hpp"
#include "core/module.hpp"

namespace qzn {

// The group's standing against the four criteria (members, age, the
// caller's tier and trust), as `OfficialEligibility`. Fails with "Groupe
// introuvable" or "DB éligibilité officiel: {e}".
json group_official_status_info(Ctx& ctx, std::string_view group_id, std::int32_t user_id);

const ModuleDescriptor& official_status_module();

}  // namespace qzn
