#include "servers/server_rights.hpp"

#include <string>

#include "core/db_steps.hpp"
#include "core/errors.hpp"
#include "parties/party_access.hpp"
#include "parties/party_roles.hpp"

namespace qzn {

namespace {

constexpr std::string_view kSelectParty = "SELECT host_user_id, party_type FROM group_parties WHERE id = ? LIMIT 1";

}  // namespace

void require_dedicated_party_manager(Ctx& ctx, std::int64_t party_id, std::int32_t user_id, std::string_view refusal) {
    const auto row = db_step("SELECT party", [&] { return ctx.db().query_one(kSelectParty, party_id); });
    if (!row) fail("Partie introuvable");
    const auto host = row->opt_i32(0).value_or(0);
    const auto type = row->opt_str(1).value_or(std::string());
    if (type != "dedicated" && type != "dedicated_local") fail("Cette partie n'est pas de type serveur dédié.");
    if (host == user_id) return;
    if ((party_permissions(ctx, party_id, user_id) & party_permission::kManageServer) == 0) fail(std::string(refusal));
}

void require_sftp_config_permission(Ctx& ctx, std::int64_t party_id, std::int32_t user_id) {
    if (is_party_host_or_admin(ctx, party_id, user_id)) return;
    if ((party_permissions(ctx, party_id, user_id) & party_permission::kManageServer) != 0) return;
    fail("Permission MANAGE_SERVER requise pour la config FTP/SFTP.");
}

}  // namespace qzn
