#include "app/modules.hpp"

#include "accounts/staff_roles.hpp"
#include "accounts/tiers.hpp"
#include "app/shell.hpp"
#include "app/ws.hpp"
#include "market/gems.hpp"
#include "staff/audit_log.hpp"

namespace qzn {

std::span<const std::span<const CommandBinding>> all_command_tables() {
    static const std::span<const CommandBinding> kTables[] = {
        shell_commands(), ws_commands(),   staff_roles_commands(),
        tiers_commands(), gems_commands(), audit_log_commands(),
    };
    return kTables;
}

}  // namespace qzn
