#pragma once
// Scoped sanctions: a user barred from posting ("post"), parties and voice
// ("party") or streaming ("stream"), platform-wide or inside one group, for
// some hours or for good. Other modules call `has_active_sanction` before a
// gated action.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/module.hpp"
#include "core/records.hpp"

namespace qzn {

// Creates `user_sanctions` when missing, once per process; throws
// "sanctions ensure_schema: {e}".
void ensure_sanctions_table(Ctx& ctx);

// "post", "party" or "stream" (trimmed, ASCII lower-cased), else fails with
// the refusal quoting the input as received.
std::string parse_sanction_scope(std::string_view text);

// True when the user has a sanction of the scope that is neither lifted nor
// expired, platform-wide or (when a group is given) confined to that group.
// A sanction that cannot be read lets no barred user through, and accuses
// nobody either: the check fails with the pool's sentence when the server
// cannot be reached (db::UnavailableError), else with
// `kSanctionCheckUnavailable`.
bool has_active_sanction(Ctx& ctx, std::string_view scope, const std::optional<std::string>& group_id,
                         std::int32_t user_id);

inline constexpr std::string_view kSanctionCheckUnavailable =
    "Vérification des sanctions impossible pour le moment, réessaie dans un instant.";

// The texts the gated features answer when `has_active_sanction` is true.
inline constexpr const char* kBannedFromPosting =
    "Tu es temporairement interdit de publier. Consulte tes avertissements.";
inline constexpr const char* kBannedFromStreaming =
    "Tu es temporairement interdit de diffuser. Consulte tes avertissements.";
inline constexpr const char* kBannedFromVoice = "Tu es temporairement interdit de vocal. Consulte tes avertissements.";
inline constexpr const char* kBannedFromParties =
    "Tu es temporairement interdit de parties. Consulte tes avertissements.";

// One sanction as the front end reads it.
struct Sanction {
    std::int64_t id = 0;
    std::int32_t target_user_id = 0;
    std::string scope;
    std::optional<std::string> group_id;
    std::string reason;
    std::int32_t trust_delta = 0;
    std::int32_t created_by = 0;
    bool created_by_is_staff = false;
    std::optional<std::string> created_at;
    std::optional<std::string> expires_at;
    std::optional<std::string> lifted_at;
    std::optional<std::int32_t> lifted_by;
    bool active = false;
};
constexpr std::string_view record_name(const Sanction*) {
    return "Sanction";
}
template <typename V, typename R>
requires same_record<R, Sanction>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("targetUserId", r.target_user_id);
    v.field("scope", r.scope);
    v.field("groupId", r.group_id);
    v.field("reason", r.reason);
    v.field("trustDelta", r.trust_delta);
    v.field("createdBy", r.created_by);
    v.field("createdByIsStaff", r.created_by_is_staff);
    v.field("createdAt", r.created_at);
    v.field("expiresAt", r.expires_at);
    v.field("liftedAt", r.lifted_at);
    v.field("liftedBy", r.lifted_by);
    v.field("active", r.active);
}

// One sanction row as the front end reads it; never fails.
Sanction sanction_of(const db::Row& row);

// Passes for the group's owner or admins and for platform administrators;
// otherwise fails with "Permission insuffisante sur ce groupe.".
void require_group_sanction_right(Ctx& ctx, std::string_view group_id, std::int32_t user_id);

// The module: its commands (and its schema steps and states, when it has any).
const ModuleDescriptor& sanctions_module();

}  // namespace qzn
