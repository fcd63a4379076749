#include "app/sync_handlers.hpp"

#include "app/managers.hpp"

namespace qzn {

namespace {

json app_env(Ctx&, const Args&) {
    return "prod";
}

json stream_rtmp_stop(Ctx& ctx, const Args&) {
    stop_slot_process(ctx.state<RtmpManager>().process, "Aucun stream live en cours.");
    return nullptr;
}

}  // namespace

const ModuleDescriptor& sync_handlers_module() {
    static constexpr CommandBinding kCommands[] = {
        {"app_env", app_env},
        {"stream_rtmp_stop", stream_rtmp_stop},
    };
    static constexpr StateBinding kStates[] = {{"RtmpManager", [](Runtime& r) { r.states.emplace<RtmpManager>(); }}};
    static constexpr ModuleDescriptor kModule{"sync_handlers", kCommands, {}, {}, kStates};
    return kModule;
}

}  // namespace qzn
