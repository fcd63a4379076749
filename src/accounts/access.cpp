#include "accounts/access.hpp"

#include <optional>

#include "accounts/staff_roles.hpp"
#include "accounts/tiers.hpp"
#include "core/session.hpp"

namespace qzn {

namespace {

struct CapabilityRule {
    std::string_view action;
    std::optional<StaffRole> staff_minimum;  // staff capability when set
    std::string_view tier_minimum;           // tier capability otherwise
};

constexpr CapabilityRule kRules[] = {
    {"modérer le contenu", StaffRole::Moderation, ""},
    {"consulter les logs de modération", StaffRole::Moderation, ""},
    {"modifier le tier d'un utilisateur", StaffRole::Admin, ""},
    {"modifier le trust d'un utilisateur", StaffRole::Admin, ""},
    {"diffuser en multistream", std::nullopt, "contributor"},
    {"monétiser un stream", std::nullopt, "contributor"},
    {"héberger un évènement", std::nullopt, "normal"},
    {"créer un sondage", std::nullopt, "normal"},
    {"créer un groupe étendu", std::nullopt, "contributor"},
    {"uploader un média volumineux", std::nullopt, "contributor"},
    {"épingler un message", std::nullopt, "contributor"},
    {"accéder aux features beta", std::nullopt, "contributor"},
};

const CapabilityRule& rule_of(Capability capability) {
    return kRules[static_cast<std::size_t>(capability)];
}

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

std::int32_t require_capability(Ctx& ctx, std::string_view token, Capability capability) {
    auto entry = session_lookup(ctx.sessions(), token);
    if (!entry) fail("Session invalide.");
    const auto& rule = rule_of(capability);
    if (rule.staff_minimum) {
        auto text = fetch_staff_role(ctx, entry->user_id);
        auto role = text ? parse_staff_role(*text) : std::nullopt;
        if (!role || *role < *rule.staff_minimum) fail("Accès refusé : {} nécessite un rôle staff.", rule.action);
        return entry->user_id;
    }
    auto current = fetch_tier_trust(ctx, entry->user_id).tier;
    if (!tier_at_least(current, rule.tier_minimum)) {
        fail("Accès refusé : {} nécessite tier '{}' (actuel : '{}').", rule.action, rule.tier_minimum, current);
    }
    return entry->user_id;
}

bool tier_at_least(std::string_view current, std::string_view required) {
    return tier_rank(current) >= tier_rank(required);
}

std::int64_t tier_limit(Ctx& ctx, std::int32_t user_id, std::int64_t normal_value, std::int64_t higher_value) {
    return tier_rank(fetch_tier_trust(ctx, user_id).tier) > 0 ? higher_value : normal_value;
}

}  // namespace qzn
