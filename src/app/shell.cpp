#include "app/shell.hpp"

namespace qzn {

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

std::span<const CommandBinding> shell_commands() {
    static constexpr CommandBinding kTable[] = {
        {"app_quit", app_quit},
        {"greet", greet},
    };
    return kTable;
}

}  // namespace qzn
