/*
 * Decides whether a user may use a capability by looking up its rule in one compile-time table and
 * comparing the user's staff role or tier with the minimum set there. The token is resolved to a
 * session first, then the rule chooses which of the two rights is fetched, and a user below the
 * minimum is refused through `fail`. The guard and the limit helper share one tier ranking, so
 * they agree on which tier stands higher.
 */
#include "accounts/access.hpp"

#include <optional>

#include "accounts/staff_roles.hpp"
#include "accounts/tiers.hpp"
#include "core/session.hpp"

namespace qzn {

namespace {

// `staff_minimum` alone decides the kind of rule: when it is set, `tier_minimum` is never read, so
// staff rows leave that text empty.
struct CapabilityRule {
    Capability capability;
    std::string_view action;
    std::optional<StaffRole> staff_minimum;  // staff capability when set
    std::string_view tier_minimum;           // tier capability otherwise
};

constexpr CapabilityRule kRules[] = {
    {Capability::ModerateContent, "modérer le contenu", StaffRole::Moderation, ""},
    {Capability::ViewModerationLogs, "consulter les logs de modération", StaffRole::Moderation, ""},
    {Capability::SetUserTier, "modifier le tier d'un utilisateur", StaffRole::Admin, ""},
    {Capability::SetUserTrust, "modifier le trust d'un utilisateur", StaffRole::Admin, ""},
    {Capability::Multistream, "diffuser en multistream", std::nullopt, "contributor"},
    {Capability::MonetizeStream, "monétiser un stream", std::nullopt, "contributor"},
    {Capability::HostEvent, "héberger un évènement", std::nullopt, "normal"},
    {Capability::CreatePoll, "créer un sondage", std::nullopt, "normal"},
    {Capability::CreateExtendedGroup, "créer un groupe étendu", std::nullopt, "contributor"},
    {Capability::UploadLargeMedia, "uploader un média volumineux", std::nullopt, "contributor"},
    {Capability::PinMessage, "épingler un message", std::nullopt, "contributor"},
    {Capability::BetaFeatures, "accéder aux features beta", std::nullopt, "contributor"},
};
// The table is indexed by the enumeration: one rule per capability, each at
// its own position.
constexpr bool rules_follow_enumeration() {
    // A capability added before `Count` without a rule makes the sizes differ and stops the build,
    // which lets `rule_of` index without a bounds check. `Count` itself must not be passed there.
    if (std::size(kRules) != static_cast<std::size_t>(Capability::Count)) return false;
    for (std::size_t i = 0; i < std::size(kRules); ++i)
        if (static_cast<std::size_t>(kRules[i].capability) != i) return false;
    return true;
}
static_assert(rules_follow_enumeration(), "kRules must list every Capability once, in order");

const CapabilityRule& rule_of(Capability capability) {
    return kRules[static_cast<std::size_t>(capability)];
}

// "normal" has no line here and ranks 0 like unknown text, so a rule with that minimum compares 0
// >= 0 at worst and holds for any live session.
int tier_rank(std::string_view tier) {
    if (tier == "contributor") return 1;
    if (tier == "official") return 2;
    if (tier == "owner") return 3;
    return 0;
}

}  // namespace

std::string_view capability_action(Capability capability) {
    return rule_of(capability).action;
}

std::int32_t require_capability(Ctx& ctx, const Args& a, Capability capability, TokenForm form) {
    return require_capability(ctx, read_token(a, form), capability);
}

std::int32_t require_capability(Ctx& ctx, const SessionToken& token, Capability capability) {
    const auto session = require_session_entry(ctx, token, SessionRefusal::Invalid);
    const auto& rule = rule_of(capability);
    if (rule.staff_minimum) {
        auto text = fetch_staff_role(ctx, session.user_id);
        auto role = text ? parse_staff_role(*text) : std::nullopt;
        // A missing role and a text that does not parse are refused alike. The comparison relies
        // on `StaffRole` listing its values from lowest to highest.
        if (!role || *role < *rule.staff_minimum) fail("Accès refusé : {} nécessite un rôle staff.", rule.action);
        return session.user_id;
    }
    auto current = fetch_tier_trust(ctx, session.user_id).tier;
    if (!tier_at_least(current, rule.tier_minimum)) {
        fail("Accès refusé : {} nécessite tier '{}' (actuel : '{}').", rule.action, rule.tier_minimum, current);
    }
    return session.user_id;
}

bool tier_at_least(std::string_view current, std::string_view required) {
    return tier_rank(current) >= tier_rank(required);
}

std::int64_t tier_limit(Ctx& ctx, std::int32_t user_id, std::int64_t normal_value, std::int64_t higher_value) {
    return tier_rank(fetch_tier_trust(ctx, user_id).tier) > 0 ? higher_value : normal_value;
}

}  // namespace qzn
