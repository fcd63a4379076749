#include "parties/screen_stills.hpp"

#include "core/args.hpp"
#include "platform/monitor_still.hpp"

namespace qzn {

namespace {

// An asynchronous command: the capture and the encoding run on the command
// worker that took the call. A fault that is none of the routine's own
// answers (memory for an enormous screen, a scaling failure) still ends the
// call with the job's failure, never with a generic internal error.
json capture_monitor_jpeg(Ctx&, const Args& a) {
    const auto monitor_index = a.u32("monitorIndex");
    const auto max_width = a.u32("maxWidth");
    try {
        return capture_monitor_still(monitor_index, max_width);
    } catch (const CommandError&) {
        throw;
    } catch (const std::exception& e) {
        fail("capture_task_join_failed: {}", e.what());
    }
}

}  // namespace

const ModuleDescriptor& screen_stills_module() {
    static constexpr CommandBinding kCommands[] = {
        {"capture_monitor_jpeg", capture_monitor_jpeg},
    };
    static constexpr ModuleDescriptor kModule{"screen_stills", kCommands};
    return kModule;
}

}  // namespace qzn
