#include "app/startup.hpp"

#include "app/managers.hpp"
#include "app/modules.hpp"
#include "app/ws.hpp"
#include "platform/file_scope.hpp"
#include "platform/local_db.hpp"
#include "staff/content_policy.hpp"
#include "schema/admin_env.hpp"

namespace qzn {

// The states that command handlers reach by type. Every one guards its own
// contents. Managers of the later subsystems (remote play, VPN, streaming,
// RCON, logs, cameras, TURN relay, virtual gamepads) are registered here in
// their place as those subsystems arrive.
void register_states(Runtime& runtime) {
    runtime.states.emplace<SessionState>();
    runtime.states.emplace<RtmpManager>();
    runtime.states.emplace<WsClient>();
    runtime.states.emplace<BannedWordsCache>();
    runtime.states.emplace<EnvironmentSchemas>();
    // The framework layer's own states: the page's local databases and the
    // files it may reach.
    runtime.states.emplace<LocalDatabases>();
    runtime.states.emplace<FileScope>();
}

Backend::Backend(db::PoolCell::UrlSource url_source, unsigned workers)
    : runtime(std::move(url_source)), dispatcher(runtime, all_command_tables(), workers), plugins(runtime) {
    register_states(runtime);
}

Backend::~Backend() {
    plugins.shutdown();
    dispatcher.shutdown();
}

}  // namespace qzn
