#pragma once
// One guard for the two kinds of rights: staff capabilities (a minimum staff
// role) and tier capabilities (a minimum tier), plus two helpers on tiers.
#include <cstdint>
#include <string_view>

#include "core/ctx.hpp"
#include "core/guards.hpp"

namespace qzn {

enum class Capability : std::size_t {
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
    Count,  // the number of capabilities; not one itself
};

// The French text that refusals name ("modérer le contenu", ...).
std::string_view capability_action(Capability capability);

// The caller's user id when the token is live and the user holds the
// capability. Fails with "Session invalide." or the capability's refusal
// text. The `Args` form reads the token itself, in the form the command
// chooses.
std::int32_t require_capability(Ctx& ctx, const SessionToken& token, Capability capability);
std::int32_t require_capability(Ctx& ctx, const Args& a, Capability capability, TokenForm form = TokenForm::Trimmed);

// Tier order: contributor 1, official 2, owner 3, anything else 0 (exact text).
bool tier_at_least(std::string_view current, std::string_view required);

// `higher_value` for contributor, official and owner accounts, else `normal_value`.
std::int64_t tier_limit(Ctx& ctx, std::int32_t user_id, std::int64_t normal_value, std::int64_t higher_value);

}  // namespace qzn
