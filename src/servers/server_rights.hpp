#pragma once
// Who may change a party's game-server settings.
#include <cstdint>
#include <string_view>

#include "core/ctx.hpp"

namespace qzn {

// The party must exist ("Partie introuvable"; "SELECT party: {e}"), be of
// type exactly "dedicated" or "dedicated_local" ("Cette partie n'est pas de
// type serveur dédié."), and the caller must be its host or hold
// MANAGE_SERVER through the party's roles; otherwise fails with `refusal`.
// Listed party admins and group admins pass only through their role bits.
void require_dedicated_party_manager(Ctx& ctx, std::int64_t party_id, std::int32_t user_id, std::string_view refusal);

// Passes for whoever `is_party_host_or_admin` accepts, or a holder of
// MANAGE_SERVER; fails with "Permission MANAGE_SERVER requise pour la config
// FTP/SFTP." (also for a party that does not exist).
void require_sftp_config_permission(Ctx& ctx, std::int64_t party_id, std::int32_t user_id);

}  // namespace qzn
