// Prints the steps of the schema bring-up in the order they run, marking the
// steps whose module is not built yet, then the progress line.
#include <cstdio>
#include <string>

#include "schema/bringup.hpp"

int main() {
    const auto steps = qzn::schema_steps();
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
