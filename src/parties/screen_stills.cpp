#include "parties/screen_stills.hpp"

#include <cstdint>
#include <string>

#include "core/binding.hpp"
#include "platform/monitor_still.hpp"

namespace qzn {

namespace {

// An asynchronous command: the capture and the encoding run on the command
// worker that took the call. A fault that is none of the routine's own
// answers (memory for an enormous screen, a scaling failure) still ends the
// call with the job's failure, never with a generic internal error.
struct MonitorStillArgs {
    std::uint32_t monitor_index = 0;
    std::uint32_t max_width = 0;
};
constexpr std::string_view record_name(const MonitorStillArgs*) {
    return "MonitorStillArgs";
}
template <typename V, typename R>
requires same_record<R, MonitorStillArgs>
void visit(V& v, R& r) {
    v.field("monitorIndex", r.monitor_index);
    v.field("maxWidth", r.max_width);
}

// The still as a JPEG data URL.
std::string capture_monitor_jpeg(Ctx&, const Caller&, const MonitorStillArgs& r) {
    try {
        return capture_monitor_still(r.monitor_index, r.max_width);
    } catch (const CommandError&) {
        throw;
    } catch (const std::exception& e) {
        fail("capture_task_join_failed: {}", e.what());
    }
}

}  // namespace

const ModuleDescriptor& screen_stills_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "capture_monitor_jpeg", .fn = bind<capture_monitor_jpeg>(), .needs = Needs::None},
    };
    static constexpr ModuleDescriptor kModule{"screen_stills", kCommands};
    return kModule;
}

}  // namespace qzn
