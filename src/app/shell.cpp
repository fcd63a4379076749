#include "app/shell.hpp"

#include "core/binding.hpp"

namespace qzn {

namespace {

// Closing the window only hides it; this is how the front end ends the
// program. The answer leaves before the exit takes effect.
Nothing app_quit(Ctx& ctx, const Caller&, const NoArgs&) {
    ctx.request_exit(0);
    return nullptr;
}

struct GreetArgs {
    std::string name;
};
constexpr std::string_view record_name(const GreetArgs*) {
    return "GreetArgs";
}
template <typename V, typename R>
requires same_record<R, GreetArgs>
void visit(V& v, R& r) {
    v.field("name", r.name);
}

std::string greet(Ctx&, const Caller&, const GreetArgs& r) {
    return fmt::format("Hello, {}! Welcome to Qu3nzo.", r.name);
}

}  // namespace

const ModuleDescriptor& shell_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "app_quit", .fn = bind<app_quit>()},
        {.name = "greet", .fn = bind<greet>()},
    };
    static constexpr StateBinding kStates[] = {{"SessionState", [](Runtime& r) { r.states.emplace<SessionState>(); }}};
    static constexpr ModuleDescriptor kModule{"shell", kCommands, {}, {}, kStates};
    return kModule;
}

}  // namespace qzn
