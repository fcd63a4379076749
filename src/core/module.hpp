#pragma once
// What a feature module declares about itself, once: its commands, its
// schema steps, its background loops and its process-wide states, each by
// name. `src/app/modules.cpp` lists every module's descriptor; start-up binds
// the names to the fixed tables (the command registry, the bring-up order,
// the loop table, the state order) and refuses an unknown or doubled name.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/json.hpp"

namespace qzn {

class Ctx;
class Args;
struct Runtime;
class TypeScriptRecords;
struct CommandTypes;

// The shape of a command not yet bound with records: it reads its own
// arguments and builds its own JSON reply.
using CommandFn = json (*)(Ctx&, const Args&);

// What a command bound with records needs before its handler runs.
// Session: a live session of an account that is not banned, refused with
// "Session expirée, reconnecte-toi" (the check of require_session).
enum class Needs : std::uint8_t { None, Session };

// A command bound with records (core/binding.hpp): it reads the argument
// record, checks the session as `needs` says, runs the handler and writes
// its reply record.
using RecordCommandFn = json (*)(Ctx&, const Args&, Needs);
// The TypeScript of a bound command's records (qu3nzo-commands --typescript).
using CommandTypesFn = CommandTypes (*)(TypeScriptRecords&);

// The handler of one command: either form. A plain function converts to it,
// so the tables of commands not converted yet read as they always did.
struct CommandHandler {
    CommandFn plain = nullptr;
    RecordCommandFn records = nullptr;
    CommandTypesFn types = nullptr;

    constexpr CommandHandler() = default;
    constexpr CommandHandler(std::nullptr_t) {}
    constexpr CommandHandler(CommandFn fn) : plain(fn) {}
    constexpr CommandHandler(RecordCommandFn fn, CommandTypesFn types_fn) : records(fn), types(types_fn) {}

    constexpr explicit operator bool() const { return plain != nullptr || records != nullptr; }
    constexpr bool has_records() const { return records != nullptr; }
};

// One entry of a module's table of handlers:
//   {"palworld_stats_get", palworld_stats_get}                     (plain)
//   {.name = "palworld_stats_get", .fn = bind<palworld_stats_get>(), .needs = Needs::Session}
struct CommandBinding {
    std::string_view name;
    CommandHandler fn;
    Needs needs = Needs::None;
};

// A bound handler with what it needs, as the dispatcher keeps it.
struct BoundCommand {
    CommandHandler fn;
    Needs needs = Needs::None;

    constexpr BoundCommand() = default;
    constexpr BoundCommand(CommandHandler handler, Needs n = Needs::None) : fn(handler), needs(n) {}
    constexpr BoundCommand(CommandFn plain) : fn(plain) {}
    constexpr explicit operator bool() const { return static_cast<bool>(fn); }
};

// A bound that both sides of the bridge check, declared once here and
// written for the front end as `export const <name> = <value>;` in the
// area's generated records file.
struct SharedBound {
    std::string_view name;
    std::int64_t value;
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
    std::span<const SharedBound> bounds = {};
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
