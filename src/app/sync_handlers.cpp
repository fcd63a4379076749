#include "app/sync_handlers.hpp"

#include <fcntl.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "app/managers.hpp"

namespace qzn {

namespace {

json app_env(Ctx&, const Args&) {
    return "prod";
}

}  // namespace

bool virtual_gamepad_available(const char* device) {
    const int fd = ::open(device, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    unsigned int version = 0;
    const bool answered = ::ioctl(fd, UI_GET_VERSION, &version) == 0;
    ::close(fd);
    return answered;
}

namespace {

// Opens the virtual input device and closes it at once; no gamepad is
// plugged in and the reason of a failure is not reported.
json party_share_vigem_probe(Ctx&, const Args&) {
    return virtual_gamepad_available();
}

json stream_rtmp_stop(Ctx& ctx, const Args&) {
    stop_slot_process(ctx.state<RtmpManager>().process, "Aucun stream live en cours.");
    return nullptr;
}

}  // namespace

const ModuleDescriptor& sync_handlers_module() {
    static constexpr CommandBinding kCommands[] = {
        {"app_env", app_env},
        {"party_share_vigem_probe", party_share_vigem_probe},
        {"stream_rtmp_stop", stream_rtmp_stop},
    };
    static constexpr StateBinding kStates[] = {{"RtmpManager", [](Runtime& r) { r.states.emplace<RtmpManager>(); }}};
    static constexpr ModuleDescriptor kModule{"sync_handlers", kCommands, {}, {}, kStates};
    return kModule;
}

}  // namespace qzn
