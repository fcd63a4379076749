#pragma once
// Binding the module descriptors to the fixed tables at start-up: commands to
// the registry, schema steps to the bring-up order, loop passes to the loop
// table and states to the state order. Each binds by name, as the dispatcher
// always did: a name no table lists, or a name bound twice, stops start-up
// with a message naming the module; a listed name no module binds is "not
// yet present".
#include <array>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "app/registry.hpp"
#include "core/module.hpp"

namespace qzn {

// Every command's handler with what it needs, by registry index.
using HandlerTable = std::array<BoundCommand, kCommandCount>;

class WiringError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// The fixed tables the descriptors bind to (names only).
struct WiringOrder {
    std::span<const SchemaSlot> schema;
    std::span<const std::string_view> loops;
    std::span<const std::string_view> states;
};

struct Wiring {
    HandlerTable handlers{};
    std::vector<BoundSchemaStep> schema;      // in bring-up order
    std::vector<LoopPassFn> loops;            // parallel to the loop table
    std::vector<std::string_view> loop_work;  // each loop's work condition, or empty
    std::vector<StateInstallFn> states;       // parallel to the state order

    std::vector<std::string_view> missing_schema_steps() const;
    std::vector<std::string_view> missing_loops(std::span<const std::string_view> loop_names) const;
    std::vector<std::string_view> missing_states(std::span<const std::string_view> state_names) const;
};

// Binds `modules` to `order`; throws WiringError on an unknown or doubled name.
Wiring bind_modules(std::span<const ModuleDescriptor* const> modules, const WiringOrder& order);

// Only the command tables (for tests that bind handlers of their own).
HandlerTable bind_commands(std::span<const ModuleDescriptor* const> modules);

}  // namespace qzn
