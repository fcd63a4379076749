#pragma once
// One guard for the two kinds of rights: staff capabilities (a minimum staff
// role) and tier capabilities (a minimum tier), plus two helpers on tiers.
#include <cstdint>
#include <string_view>

#include "core/ctx.hpp"

namespace qzn {

enum class Capability {
    ModerateContent,
    ViewModerationLogs,
    SetUserTier,
    SetUserTrust,
    Multistream,
    MonetizeStream,
    HostEvent,
    CreatePoll,
    CreateExtendedGroup,
    UploadLargeMedia,
    PinMessage,
    BetaFeatures,
};

// The French text that refusals name ("modérer le contenu", ...).
std::string_view capability_action(Capability capability);

// The caller's user id when the token (used exactly as given; callers trim
// first when they want to) is live and the user holds the capability.
// Fails with "Session invalide." or the capability's refusal text.
std::int32_t require_capability(Ctx& ctx, std::string_view token, Capability capability);

// Tier order: contributor 1, official 2, owner 3, anything else 0 (exact text).
bool tier_at_least(std::string_view current, std::string_view required);

// `higher_value` for contributor, official and owner accounts, else `normal_value`.
std::int64_t tier_limit(Ctx& ctx, std::int32_t user_id, std::int64_t normal_value, std::int64_t higher_value);

}  // namespace qzn
