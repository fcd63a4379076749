/*
 * Turns the modules' lists of named bindings into tables indexed by slot, so that later lookups
 * need a position rather than a name. Commands take their index from find_command, while schema
 * steps, loops and states take theirs from the position of the name in the order passed in.
 * bind_modules runs the command pass first and then the three others through one shared template,
 * and the first bad binding throws, so no partly filled Wiring is returned. Slots left null are
 * not errors here; the missing_* methods list them afterwards.
 */
#include "app/wiring.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace qzn {

namespace {

// Binds one kind of name: every binding must name a slot of `names`, and no
// slot may be bound twice. `owner` remembers the module of each bound slot
// for the message.
template <typename Fn, typename Names, typename NameOf>
std::vector<Fn> bind_names(std::string_view kind, const Names& names, NameOf name_of,
                           std::span<const ModuleDescriptor* const> modules,
                           std::vector<std::pair<std::string_view, Fn>> (*bindings_of)(const ModuleDescriptor&)) {
    // Null marks a free slot: the double-binding test below and unbound() both rely on it.
    std::vector<Fn> bound(names.size(), nullptr);
    std::vector<std::string_view> owner(names.size());
    for (const ModuleDescriptor* module : modules) {
        for (const auto& [name, fn] : bindings_of(*module)) {
            auto it = std::find_if(names.begin(), names.end(), [&](const auto& slot) { return name_of(slot) == name; });
            if (it == names.end()) {
                throw WiringError(fmt::format("module {} binds the unknown {} '{}'", module->name, kind, name));
            }
            const auto index = static_cast<std::size_t>(it - names.begin());
            if (bound[index]) {
                throw WiringError(
                    fmt::format("{} '{}' is bound twice (modules {} and {})", kind, name, owner[index], module->name));
            }
            // A null function must be refused, since storing it would leave the slot looking free:
            // a second binding would pass unnoticed and the name would be listed as missing.
            if (!fn) throw WiringError(fmt::format("module {} binds {} '{}' to nothing", module->name, kind, name));
            bound[index] = fn;
            owner[index] = module->name;
        }
    }
    return bound;
}

// These three adapters reduce differently shaped bindings to (name, function) pairs, the one form
// bind_names accepts through its function pointer.
std::vector<std::pair<std::string_view, SchemaStepFn>> schema_bindings(const ModuleDescriptor& m) {
    std::vector<std::pair<std::string_view, SchemaStepFn>> out;
    for (const auto& b : m.schema_steps) out.emplace_back(b.name, b.run);
    return out;
}
std::vector<std::pair<std::string_view, LoopPassFn>> loop_bindings(const ModuleDescriptor& m) {
    std::vector<std::pair<std::string_view, LoopPassFn>> out;
    for (const auto& b : m.loops) out.emplace_back(b.name, b.pass);
    return out;
}
std::vector<std::pair<std::string_view, StateInstallFn>> state_bindings(const ModuleDescriptor& m) {
    std::vector<std::pair<std::string_view, StateInstallFn>> out;
    for (const auto& b : m.states) out.emplace_back(b.name, b.install);
    return out;
}

// Pairs names and functions by position: with three names and functions {f, null, g}, only the
// second name is returned. Names beyond the end of `fns` are not reported.
template <typename Fn>
std::vector<std::string_view> unbound(std::span<const std::string_view> names, const std::vector<Fn>& fns) {
    std::vector<std::string_view> out;
    for (std::size_t i = 0; i < names.size() && i < fns.size(); ++i)
        if (!fns[i]) out.push_back(names[i]);
    return out;
}

}  // namespace

HandlerTable bind_commands(std::span<const ModuleDescriptor* const> modules) {
    HandlerTable handlers{};
    std::array<std::string_view, kCommandCount> owner{};
    for (const ModuleDescriptor* module : modules) {
        for (const auto& binding : module->commands) {
            // A negative index means the name is not listed, so it has to be ruled out before
            // indexing the arrays.
            const int index = find_command(binding.name);
            if (index < 0) {
                throw WiringError(fmt::format("module {} binds the unlisted command '{}'", module->name, binding.name));
            }
            if (handlers[index]) {
                throw WiringError(fmt::format("command '{}' is bound twice (modules {} and {})", binding.name,
                                              owner[index], module->name));
            }
            if (!binding.fn) {
                throw WiringError(fmt::format("module {} binds command '{}' to nothing", module->name, binding.name));
            }
            handlers[index] = BoundCommand(binding.fn, binding.needs);
            owner[index] = module->name;
        }
    }
    return handlers;
}

Wiring bind_modules(std::span<const ModuleDescriptor* const> modules, const WiringOrder& order) {
    Wiring w;
    w.handlers = bind_commands(modules);
    auto steps = bind_names<SchemaStepFn>(
        "schema step", order.schema, [](const SchemaSlot& s) { return s.name; }, modules, schema_bindings);
    // steps[i] belongs to order.schema[i], so a step runs in the order's place whatever the order
    // of the modules. Unbound steps are kept with a null run.
    for (std::size_t i = 0; i < order.schema.size(); ++i)
        w.schema.push_back({order.schema[i].name, order.schema[i].on_failure, steps[i]});
    w.loops = bind_names<LoopPassFn>(
        "loop", order.loops, [](std::string_view s) { return s; }, modules, loop_bindings);
    // Filled after bind_names has refused unknown and doubled loop names, so each slot receives at
    // most one module's condition; unbound loops keep an empty one.
    w.loop_work.resize(order.loops.size());
    for (const ModuleDescriptor* module : modules) {
        for (const auto& b : module->loops) {
            const auto it = std::find(order.loops.begin(), order.loops.end(), b.name);
            if (it != order.loops.end()) w.loop_work[static_cast<std::size_t>(it - order.loops.begin())] = b.work;
        }
    }
    w.states = bind_names<StateInstallFn>(
        "state", order.states, [](std::string_view s) { return s; }, modules, state_bindings);
    return w;
}

// Needs no name list, unlike the two methods below, because each schema entry carries its own
// name.
std::vector<std::string_view> Wiring::missing_schema_steps() const {
    std::vector<std::string_view> out;
    for (const auto& step : schema)
        if (!step.run) out.push_back(step.name);
    return out;
}

// `loop_names` must be the list given to bind_modules as order.loops, in the same order: only
// positions link it to `loops`, so another list would yield wrong names.
std::vector<std::string_view> Wiring::missing_loops(std::span<const std::string_view> loop_names) const {
    return unbound(loop_names, loops);
}

std::vector<std::string_view> Wiring::missing_states(std::span<const std::string_view> state_names) const {
    return unbound(state_names, states);
}

}  // namespace qzn
