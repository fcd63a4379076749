#pragma once
// What a feature module declares about itself, once: its commands, its
// schema steps, its background loops and its process-wide states, each by
// name. `src/app/modules.cpp` lists every module's descriptor; start-up binds
// the names to the fixed tables (the command registry, the bring-up order,
// the loop table, the state order) and refuses an unknown or doubled name.
#include <span>
#include <string_view>

#include "core/json.hpp"

namespace qzn {

class Ctx;
class Args;
struct Runtime;

// The shape of every command.
using CommandFn = json (*)(Ctx&, const Args&);

// One entry of a module's table of handlers.
struct CommandBinding {
    std::string_view name;
    CommandFn fn;
};

using SchemaStepFn = void (*)(Ctx&);
using LoopPassFn = void (*)(Ctx&);
using StateInstallFn = void (*)(Runtime&);

// One step of the shared schema's bring-up, named as in the bring-up order.
struct SchemaStepBinding {
    std::string_view name;
    SchemaStepFn run;
};

// The body of one pass of a background loop, named as in the loop table.
// `work`, when set, is an SQL condition over the pass's own tables (made by
// its first pass) that holds whenever a pass may find something to do: while
// it is false no client takes the loop's turn, so an idle database costs no
// passes. It is a fixed text of the module, never built from input.
struct LoopBinding {
    std::string_view name;
    LoopPassFn pass;
    std::string_view work = {};
};

// Registers one process-wide state, named as in the state order.
struct StateBinding {
    std::string_view name;
    StateInstallFn install;
};

struct ModuleDescriptor {
    std::string_view name;
    std::span<const CommandBinding> commands = {};
    std::span<const SchemaStepBinding> schema_steps = {};
    std::span<const LoopBinding> loops = {};
    std::span<const StateBinding> states = {};
};

// What a failing bring-up step does to the rest of the bring-up.
enum class OnFailure { Stop, Ignore };

// One entry of the bring-up order (the schema module keeps the list).
struct SchemaSlot {
    std::string_view name;
    OnFailure on_failure = OnFailure::Stop;
};

// One bound step of the bring-up, in order; `run` is null while the module
// that owns it is not built yet.
struct BoundSchemaStep {
    std::string_view name;
    OnFailure on_failure = OnFailure::Stop;
    SchemaStepFn run = nullptr;
};

}  // namespace qzn
