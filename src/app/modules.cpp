#include "app/modules.hpp"

#include "app/local_media.hpp"
#include "app/shell.hpp"
#include "app/snaps.hpp"
#include "app/speech.hpp"
#include "app/sync_handlers.hpp"
#include "app/ws.hpp"

namespace qzn {

std::span<const std::span<const CommandBinding>> all_command_tables() {
    static const std::span<const CommandBinding> kTables[] = {
        shell_commands(), ws_commands(),          sync_handler_commands(),
        snaps_commands(), local_media_commands(), speech_commands(),
    };
    return kTables;
}

}  // namespace qzn
