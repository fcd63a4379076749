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

// One sanction row as the front end reads it; never fails.
json sanction_json(const db::Row& row);

// Passes for the group's owner or admins and for platform administrators;
// otherwise fails with "Permission insuffisante sur ce groupe.".
void require_group_sanction_right(Ctx& ctx, std::string_view group_id, std::int32_t user_id);

// The module: its commands (and its schema steps and states, when it has any).
const ModuleDescriptor& sanctions_module();

}  // namespace qzn
