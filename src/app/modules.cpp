#include "app/modules.hpp"

#include "accounts/antibot.hpp"
#include "accounts/credential_changes.hpp"
#include "accounts/login.hpp"
#include "accounts/recovery.hpp"
#include "accounts/registration.hpp"
#include "accounts/sessions.hpp"
#include "accounts/two_factor.hpp"
#include "accounts/two_factor_login.hpp"
#include "accounts/two_factor_store.hpp"

#include "app/shell.hpp"
#include "app/ws.hpp"

namespace qzn {

std::span<const std::span<const CommandBinding>> all_command_tables() {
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
    };
    return kTables;
}

}  // namespace qzn
