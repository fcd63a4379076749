#pragma once
// Calling every registered command of a back end: the arguments each one
// asks for are found from its own argument errors ("missing required key",
// "expected i32", "missing field"), and from the keys its source file reads.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/startup.hpp"
#include "support/call.hpp"

namespace qzn::test {

// What an argument error asked for.
enum class ArgKind { Text, Integer, Boolean, Number, TextList, IntegerList, Bytes, Record, Value };

// One argument error, read back from its text: "invalid args `key` for
// command `name`: inner".
struct ArgumentAsk {
    std::string key;
    std::string inner;
};
std::optional<ArgumentAsk> read_argument_error(std::string_view text);

// The kind an argument error's inner text asks for; nothing for a text that
// names no kind (a missing key asks for a text until told otherwise).
std::optional<ArgKind> asked_kind(std::string_view inner);

// The value of one argument of `kind` under `key` (a nested record's field
// carries the record's key as `key` and the field as `field`).
using ValueFor = std::function<json(std::string_view key, ArgKind kind)>;

// A call with a budget: a command that does not answer in time is reported,
// not waited for.
struct TimedCall {
    bool answered = false;
    CallResult result;
    std::chrono::milliseconds took{0};
};
TimedCall call_within(Backend& backend, const std::string& name, json args, std::chrono::milliseconds budget);

// One argument of a command: where it sits among the arguments ("title",
// "input/title") and what it holds.
struct ArgumentPath {
    std::vector<std::string> path;
    ArgKind kind = ArgKind::Text;
    bool operator<(const ArgumentPath& other) const { return path < other.path; }
};

// A command's arguments as its argument errors asked for them.
struct CompletedCall {
    json args = json::object();
    TimedCall last;
    // The text arguments the command asked for, as paths ("title",
    // "input/title").
    std::vector<std::vector<std::string>> text_paths;
    // Every argument it asked for, of any kind.
    std::vector<ArgumentPath> asked;
};

// Calls `command` with `base`, then again with every argument its argument
// errors ask for (values from `value_for`), until it answers something else
// or `rounds` calls were made.
CompletedCall complete_arguments(Backend& backend, const std::string& command, json base, const ValueFor& value_for,
                                 std::chrono::milliseconds budget, int rounds = 24);

// The arguments of every command bound with records, by command name: the
// fields of its argument record and of the records nested in it, as its
// TypeScript types list them. The types do not tell an integer from a
// fraction: every number is ArgKind::Number.
std::map<std::string, std::vector<ArgumentPath>> record_arguments_by_command();

// `args` with `value` at `path`, the records on the way made when missing.
json with_value_at(json args, const std::vector<std::string>& path, json value);

// The text keys that the source file binding each command reads with the
// argument readers (`str`, `opt_str`, `str_list`, `opt_str_list`), by
// command name.
std::map<std::string, std::set<std::string>> text_keys_by_command();

// The tables that the client's own statements create ("CREATE TABLE IF NOT
// EXISTS `name`" in its sources).
std::set<std::string> tables_the_sources_create();

// Every table and column of the database, as "table.column".
std::set<std::string> schema_columns(db::Connection& conn);

// The surroundings of a sweep, for the life of the value: every outside
// service of the client points at a closed loopback port, the programs that
// open a browser or a folder do nothing, the home folders are a fresh
// folder, and the owner account is `kSweepEmail`.
class OfflineEnvironment {
public:
    OfflineEnvironment();
    ~OfflineEnvironment();
    OfflineEnvironment(const OfflineEnvironment&) = delete;
    OfflineEnvironment& operator=(const OfflineEnvironment&) = delete;
    const std::filesystem::path& home() const { return home_; }

private:
    std::filesystem::path home_;
};

inline constexpr const char* kSweepEmail = "balayeur@example.com";

// A back end on a database of its own that only the bring-up has touched.
struct BroughtUp {
    explicit BroughtUp(std::string_view suite, unsigned workers = 16);
    TestDatabase database;
    std::unique_ptr<db::Connection> conn;
    std::unique_ptr<Backend> backend;
};

// What the sweeps' arguments point at: the signed-in owner account, owner of
// a group with a text channel, a party and a post, and a second account.
struct SweepWorld {
    std::string token;
    std::int32_t user = 0;
    std::int32_t other = 0;
    std::string group_id;
    std::int64_t channel_id = 0;
    std::int64_t party_id = 0;
    std::int64_t post_id = 0;
    std::filesystem::path home;
};
// Made through the commands, on a brought-up database.
SweepWorld build_world(Backend& backend, db::Connection& conn, const std::filesystem::path& home);

// An ordinary value of an argument, pointing into the world where its key
// names something the world holds.
json world_value(const SweepWorld& world, std::string_view key, ArgKind kind);

// The commands a sweep calls, in the order it calls them, and the few it
// leaves out with the reason.
std::vector<std::string_view> sweep_order();
const std::map<std::string_view, std::string_view>& commands_not_called();

}  // namespace qzn::test
