#include "app/shell.hpp"

namespace qzn {

namespace {

// Closing the window only hides it; this is how the front end ends the
// program. The answer leaves before the exit takes effect.
json app_quit(Ctx& ctx, const Args&) {
    ctx.request_exit(0);
    return nullptr;
}

json greet(Ctx&, const Args& a) {
    const auto name = a.str("name");
    return fmt::format("Hello, {}! Welcome to Qu3nzo.", name);
}

}  // namespace

const ModuleDescriptor& shell_module() {
    static constexpr CommandBinding kCommands[] = {
        {"app_quit", app_quit},
        {"greet", greet},
    };
    static constexpr StateBinding kStates[] = {{"SessionState", [](Runtime& r) { r.states.emplace<SessionState>(); }}};
    static constexpr ModuleDescriptor kModule{"shell", kCommands, {}, {}, kStates};
    return kModule;
}

}  // namespace qzn
