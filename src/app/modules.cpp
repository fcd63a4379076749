#include "app/modules.hpp"

#include "accounts/antibot.hpp"
#include "accounts/credential_changes.hpp"
#include "accounts/login.hpp"
#include "accounts/recovery.hpp"
#include "accounts/registration.hpp"
#include "accounts/sessions.hpp"
#include "accounts/staff_roles.hpp"
#include "accounts/tier_admin.hpp"
#include "accounts/tiers.hpp"
#include "accounts/trust_view.hpp"
#include "accounts/two_factor.hpp"
#include "accounts/two_factor_login.hpp"
#include "accounts/two_factor_store.hpp"
#include "app/local_media.hpp"
#include "app/shell.hpp"
#include "app/snaps.hpp"
#include "app/speech.hpp"
#include "app/sync_handlers.hpp"
#include "app/ws.hpp"
#include "market/gems.hpp"
#include "staff/audit_log.hpp"
#include "staff/bans.hpp"
#include "staff/content_policy.hpp"
#include "staff/reports.hpp"
#include "staff/safety.hpp"
#include "staff/sanctions.hpp"
#include "schema/admin_env.hpp"

namespace qzn {

std::span<const std::span<const CommandBinding>> all_command_tables() {
    // One module per line keeps additions from different branches apart.
    // clang-format off
    static const std::span<const CommandBinding> kTables[] = {
        shell_commands(),
        ws_commands(),
        sessions_commands(),
        login_commands(),
        two_factor_login_commands(),
        registration_commands(),
        credential_changes_commands(),
        recovery_commands(),
        two_factor_commands(),
        two_factor_store_commands(),
        antibot_commands(),
        tier_admin_commands(),
        trust_view_commands(),
        staff_roles_commands(),
        tiers_commands(),
        gems_commands(),
        audit_log_commands(),
        reports_commands(),
        sanctions_commands(),
        bans_commands(),
        content_policy_commands(),
        safety_commands(),
        admin_env_commands(),
        sync_handler_commands(),
        snaps_commands(),
        local_media_commands(),
        speech_commands(),
    };
    // clang-format on
    return kTables;
}

}  // namespace qzn
