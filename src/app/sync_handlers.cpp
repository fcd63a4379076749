#include "app/sync_handlers.hpp"

#include <fcntl.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "app/managers.hpp"

namespace qzn {

json app_env(Ctx&, const Args&) {
    return "prod";
}

bool virtual_gamepad_available(const char* device) {
    const int fd = ::open(device, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    unsigned int version = 0;
    const bool answered = ::ioctl(fd, UI_GET_VERSION, &version) == 0;
    ::close(fd);
    return answered;
}

// Opens the virtual input device and closes it at once; no gamepad is
// plugged in and the reason of a failure is not reported.
json party_share_vigem_probe(Ctx&, const Args&) {
    return virtual_gamepad_available();
}

json stream_rtmp_stop(Ctx& ctx, const Args&) {
    stop_slot_process(ctx.state<RtmpManager>().process, "Aucun stream live en cours.");
    return nullptr;
}

std::span<const CommandBinding> sync_handler_commands() {
    static constexpr CommandBinding kTable[] = {
        {"app_env", app_env},
        {"party_share_vigem_probe", party_share_vigem_probe},
        {"stream_rtmp_stop", stream_rtmp_stop},
    };
    return kTable;
}

}  // namespace qzn
