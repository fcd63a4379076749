// Prints the steps of the schema bring-up in the order they run, marking the
// steps whose module is not built yet, then the progress line.
#include <cstdio>
#include <string>

#include "app/startup.hpp"

int main() {
    qzn::Backend backend([] { return std::string(); }, 1);
    const auto& steps = backend.wiring.schema;
    std::size_t present = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const auto& step = steps[i];
        present += step.run != nullptr;
        std::printf("%2zu %-38s %-16s %s\n", i + 1, std::string(step.name).c_str(),
                    step.on_failure == qzn::OnFailure::Stop ? "stops on failure" : "failure ignored",
                    step.run ? "present" : "not yet present");
    }
    std::printf("present %zu of %zu\n", present, steps.size());
    return 0;
}
