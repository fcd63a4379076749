#include "app/modules.hpp"

#include "app/shell.hpp"
#include "app/ws.hpp"
#include "schema/admin_env.hpp"

namespace qzn {

std::span<const std::span<const CommandBinding>> all_command_tables() {
    static const std::span<const CommandBinding> kTables[] = {
        shell_commands(),
        ws_commands(),
        admin_env_commands(),
    };
    return kTables;
}

}  // namespace qzn
