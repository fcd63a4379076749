#pragma once
// The official mark of a group: the eligibility check and the request its
// managers make, the staff review of waiting requests, and the owner
// account's direct actions (set the mark, take a group over for the
// platform).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/ctx.hpp"
#include "core/json.hpp"
#include "core/module.hpp"
#include "core/records.hpp"

namespace qzn {

// The group's standing against the four criteria (members, age, the
// caller's tier and trust).
struct OfficialEligibility {
    bool is_official = false;
    std::optional<std::string> status;
    std::int64_t member_count = 0;
    std::int64_t min_members = 0;
    bool members_ok = false;
    std::int64_t age_days = 0;
    std::int64_t min_age_days = 0;
    bool age_ok = false;
    std::string owner_tier;
    std::string min_tier;
    bool tier_ok = false;
    std::int32_t owner_trust = 0;
    std::int32_t min_trust = 0;
    bool trust_ok = false;
    bool eligible = false;
};
constexpr std::string_view record_name(const OfficialEligibility*) {
    return "OfficialEligibility";
}
template <typename V, typename R>
requires same_record<R, OfficialEligibility>
void visit(V& v, R& r) {
    v.field("is_official", r.is_official);
    v.field("status", r.status);
    v.field("member_count", r.member_count);
    v.field("min_members", r.min_members);
    v.field("members_ok", r.members_ok);
    v.field("age_days", r.age_days);
    v.field("min_age_days", r.min_age_days);
    v.field("age_ok", r.age_ok);
    v.field("owner_tier", r.owner_tier);
    v.field("min_tier", r.min_tier);
    v.field("tier_ok", r.tier_ok);
    v.field("owner_trust", r.owner_trust);
    v.field("min_trust", r.min_trust);
    v.field("trust_ok", r.trust_ok);
    v.field("eligible", r.eligible);
}

// Fails with "Groupe introuvable" or "DB éligibilité officiel: {e}".
OfficialEligibility group_official_status_info(Ctx& ctx, std::string_view group_id, std::int32_t user_id);

const ModuleDescriptor& official_status_module();

}  // namespace qzn
