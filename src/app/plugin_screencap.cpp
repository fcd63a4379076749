// The screen-capture plug-in ("screencap"). Native frame capture exists only
// in the mobile builds; on the desktop `start_capture` always refuses with a
// sentence that sends the page to the browser's own getDisplayMedia capture,
// and `stop_capture` always answers that capture is stopped.
#include "app/plugins.hpp"

namespace qzn {

namespace {

constexpr const char* kDesktopHasNoNativeCapture =
    "La capture d'écran native n'est disponible que sur mobile (utilise getDisplayMedia sur desktop).";

// The plug-in's state. A native capture would publish its "frame" events
// (one Base64 JPEG each) through the event bus it holds; the desktop build
// never captures, so it keeps nothing else.
struct Screencap {
    explicit Screencap(EventBus& bus) : events(bus) {}
    EventBus& events;
};

// `payload` is a StartCaptureRequest: {fps, quality}, both optional unsigned
// integers, or the same two values as a two-element array. The values are
// read (a malformed request is refused like any argument) and not used.
void read_start_request(const Args& a) {
    const auto& given = a.value("payload");
    if (given.is_array() && given.size() != 2) {
        a.invalid("payload",
                  fmt::format("invalid length {}, expected struct StartCaptureRequest with 2 elements", given.size()));
    }
    const auto request = a.object("payload", "StartCaptureRequest", {"fps", "quality"});
    (void)request.opt_u32("fps");
    (void)request.opt_u32("quality");
}

json start_capture(Ctx& ctx, const Args& a) {
    read_start_request(a);
    (void)ctx.state<Screencap>();
    fail(kDesktopHasNoNativeCapture);
}

json stop_capture(Ctx& ctx, const Args&) {
    (void)ctx.state<Screencap>();
    return {{"stopped", true}};
}

}  // namespace

std::span<const PluginBinding> screencap_plugin_commands() {
    static constexpr PluginBinding kTable[] = {
        {"plugin:screencap|start_capture", start_capture},
        {"plugin:screencap|stop_capture", stop_capture},
    };
    return kTable;
}

const ModuleDescriptor& screencap_plugin_module() {
    static constexpr StateBinding kStates[] = {
        {"Screencap", [](Runtime& r) { r.states.emplace<Screencap>(r.events); }},
    };
    static constexpr ModuleDescriptor kModule{"screencap", {}, {}, {}, kStates};
    return kModule;
}

}  // namespace qzn
