// Prints every registered command with how it runs, its owner and whether its
// handler is built, then the progress line.
#include <cstdio>

#include "app/startup.hpp"

int main() {
    qzn::Backend backend([] { return std::string(); }, 1);
    std::size_t built = 0;
    for (std::size_t i = 0; i < qzn::kCommandCount; ++i) {
        const auto& e = qzn::kRegistry[i];
        const bool ok = backend.dispatcher.is_built(i);
        built += ok;
        std::printf("%-38s %-5s %2d %-45s %s\n", std::string(e.name).c_str(),
                    e.kind == qzn::CommandKind::Sync ? "sync" : "async", e.owner,
                    std::string(qzn::subsystem_name(e.owner)).c_str(), ok ? "built" : "not built");
    }
    std::printf("built %zu of %zu\n", built, qzn::kCommandCount);
    return 0;
}
