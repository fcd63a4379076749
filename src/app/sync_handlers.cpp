#include "app/sync_handlers.hpp"

#include "app/managers.hpp"
#include "core/binding.hpp"

namespace qzn {

namespace {

std::string app_env(Ctx&, const Caller&, const NoArgs&) {
    return "prod";
}

Nothing stream_rtmp_stop(Ctx& ctx, const Caller&, const NoArgs&) {
    stop_slot_process(ctx.state<RtmpManager>().process, "Aucun stream live en cours.");
    return nullptr;
}

}  // namespace

const ModuleDescriptor& sync_handlers_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "app_env", .fn = bind<app_env>()},
        {.name = "stream_rtmp_stop", .fn = bind<stream_rtmp_stop>()},
    };
    static constexpr StateBinding kStates[] = {{"RtmpManager", [](Runtime& r) { r.states.emplace<RtmpManager>(); }}};
    static constexpr ModuleDescriptor kModule{"sync_handlers", kCommands, {}, {}, kStates};
    return kModule;
}

}  // namespace qzn
