/*
 * Turns the race's records into JSON and back. Each record's `visit` names its fields once, and
 * small visitor types use that list to write an object, count the fields or read them, so the
 * directions cannot drift apart. Reading walks down through `read_value` and `read_record`,
 * carrying a `Path` of where it is; the first misfit throws, and `read_snapshot` turns that into
 * an error text. Replies go through JSON values, while the stored snapshot is written directly as
 * text.
 */
#include "games/nitro_records.hpp"

#include <cmath>
#include <concepts>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "core/records.hpp"
#include "games/nitro_fields.hpp"

namespace qzn::nitro {

namespace {

// Types listed here are handled through `visit`. A new record must be added, or `value_json` and
// `read_value` would treat it as a plain value.
template <typename T>
concept Record = std::same_as<T, RoomDTO> || std::same_as<T, CheckpointDTO> || std::same_as<T, TrackDTO> ||
    std::same_as<T, CarDTO> || std::same_as<T, GameStateDTO>;

template <typename T>
struct IsVector : std::false_type {};
template <typename T>
struct IsVector<std::vector<T>> : std::true_type {};

// ---- writing ----

template <typename T>
json value_json(const T& value);

// `visit` calls `field` once per member, so the keys enter the object in the order `visit` names
// them.
struct ObjectWriter {
    json& out;
    template <typename T>
    void field(const char* key, const T& member) {
        out[key] = value_json(member);
    }
};

// The branch is chosen at compile time from the member's type. Records and vectors recurse, so a
// whole state is built from one call; strings, integers and booleans reach the last branch.
template <typename T>
json value_json(const T& value) {
    if constexpr (Record<T>) {
        json out = json::object();
        ObjectWriter writer{out};
        visit(writer, value);
        return out;
    } else if constexpr (IsVector<T>::value) {
        json out = json::array();
        for (const auto& item : value) out.push_back(value_json(item));
        return out;
    } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
        return value ? json(*value) : json(nullptr);
    } else if constexpr (std::is_same_v<T, double>) {
        return std::isfinite(value) ? json(value) : json(nullptr);
    } else {
        return json(value);
    }
}

// ---- reading ----

struct BadSnapshot : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Used only in the refusal texts of `read_record`; the final "value" covers types that are not
// records.
template <typename T>
constexpr const char* type_name() {
    if constexpr (std::is_same_v<T, RoomDTO>) return "RoomDTO";
    if constexpr (std::is_same_v<T, CheckpointDTO>) return "CheckpointDTO";
    if constexpr (std::is_same_v<T, TrackDTO>) return "TrackDTO";
    if constexpr (std::is_same_v<T, CarDTO>) return "CarDTO";
    if constexpr (std::is_same_v<T, GameStateDTO>) return "GameStateDTO";
    return "value";
}

// Where a value sits in the snapshot ("state.cars[2].x"), spelt out only
// when the read fails.
struct Path {
    // Points to a `Path` in a calling function's stack frame, so a successful read allocates
    // nothing for it. That is sound because `refuse` builds the text before the stack unwinds.
    const Path* parent = nullptr;
    const char* key = nullptr;  // null: an index into a list
    std::size_t index = 0;
};

// Recurses to the root first, then appends its own part: "state", "state.cars", "state.cars[2]",
// "state.cars[2].x".
std::string path_text(const Path& path) {
    std::string head = path.parent ? path_text(*path.parent) : std::string();
    if (path.key == nullptr) return fmt::format("{}[{}]", head, path.index);
    return head.empty() ? std::string(path.key) : head + "." + path.key;
}

template <typename... Args>
[[noreturn]] void refuse(const Path& where, fmt::format_string<Args...> what, Args&&... args) {
    throw BadSnapshot(path_text(where) + ": " + fmt::format(what, std::forward<Args>(args)...));
}

template <typename T>
void read_value(const json& v, T& out, const Path& where);

// Non-negative whole numbers are parsed as unsigned, negative ones as signed, and each kind is
// compared in its own type so nothing wraps. For 32 bits, 2147483647 passes and 2147483648 is
// refused. 3.0 is a float, takes neither branch and is refused too.
template <typename Int>
Int read_integer(const json& v, const Path& where) {
    constexpr auto low = std::numeric_limits<Int>::min();
    constexpr auto high = std::numeric_limits<Int>::max();
    bool fits = false;
    // Must be tested first, since `is_number_integer` is also true for unsigned values.
    if (v.is_number_unsigned()) {
        fits = v.get<std::uint64_t>() <= static_cast<std::uint64_t>(high);
    } else if (v.is_number_integer()) {
        auto n = v.get<std::int64_t>();
        fits = n >= low && n <= high;
    }
    if (!fits) {
        // The replace handler keeps a string with invalid UTF-8 from throwing a different
        // exception while the message is built.
        refuse(where, "expected a {}-bit integer, got {}", sizeof(Int) * 8,
               v.dump(-1, ' ', false, json::error_handler_t::replace));
    }
    return static_cast<Int>(v.get<std::int64_t>());
}

std::string kind_text(const json& v) {
    return v.type_name();
}

// Counts through the same `visit` as the readers, so the expected array length follows the field
// list by itself.
struct FieldCounter {
    std::size_t count = 0;
    template <typename T>
    void field(const char*, const T&) {
        ++count;
    }
};

// Looks up each known field by key, so the order of keys does not matter and unknown ones are
// never looked at.
struct ObjectReader {
    const json& object;
    const Path& where;
    template <typename T>
    void field(const char* key, T& member) {
        auto it = object.find(key);
        if (it == object.end()) {
            // Only an optional text may be absent, and it then reads the same as null.
            if constexpr (std::is_same_v<T, std::optional<std::string>>) {
                member.reset();
                return;
            } else {
                refuse(where, "missing field `{}`", key);
            }
        }
        // The temporary `Path` lives until this whole statement ends, which covers every nested
        // read that points to it.
        read_value(*it, member, Path{&where, key});
    }
};

// Does no bounds check of its own: `read_record` must have compared the array's size with the
// field count first.
struct ArrayReader {
    const json& array;
    const Path& where;
    std::size_t index = 0;
    template <typename T>
    void field(const char* key, T& member) {
        read_value(array[index++], member, Path{&where, key});
    }
};

// Accepts an object or an array, so a checkpoint may also be written as [800, 40] for x and y.
// Anything else is refused.
template <typename R>
void read_record(const json& v, R& out, const Path& where) {
    if (v.is_object()) {
        ObjectReader reader{v, where};
        visit(reader, out);
        return;
    }
    if (v.is_array()) {
        // The array form: every field's value in field order, nothing more.
        FieldCounter counter;
        visit(counter, std::as_const(out));
        if (v.size() != counter.count) {
            refuse(where, "expected struct {} with {} elements, got {}", type_name<R>(), counter.count, v.size());
        }
        ArrayReader reader{v, where};
        visit(reader, out);
        return;
    }
    refuse(where, "expected struct {}, got {}", type_name<R>(), kind_text(v));
}

template <typename T>
void read_value(const json& v, T& out, const Path& where) {
    if constexpr (Record<T>) {
        read_record(v, out, where);
    } else if constexpr (IsVector<T>::value) {
        if (!v.is_array()) refuse(where, "expected an array, got {}", kind_text(v));
        out.clear();
        // Sized once before the loop, so the references to the elements stay valid while they are
        // filled.
        out.resize(v.size());
        for (std::size_t i = 0; i < v.size(); ++i) read_value(v[i], out[i], Path{&where, nullptr, i});
    } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
        if (v.is_null()) {
            out.reset();
        } else {
            if (!v.is_string()) refuse(where, "expected a string or null, got {}", kind_text(v));
            out = v.get<std::string>();
        }
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!v.is_string()) refuse(where, "expected a string, got {}", kind_text(v));
        out = v.get<std::string>();
    } else if constexpr (std::is_same_v<T, bool>) {
        // Strict about the kind: 0 and 1 are not taken for false and true.
        if (!v.is_boolean()) refuse(where, "expected a boolean, got {}", kind_text(v));
        out = v.get<bool>();
    } else if constexpr (std::is_same_v<T, double>) {
        if (!v.is_number()) refuse(where, "expected a number, got {}", kind_text(v));
        out = v.get<double>();
    } else {
        out = read_integer<T>(v, where);
    }
}

}  // namespace

// These plain overloads keep the templates private to this source.
json record_json(const RoomDTO& room) {
    return value_json(room);
}
json record_json(const CheckpointDTO& checkpoint) {
    return value_json(checkpoint);
}
json record_json(const TrackDTO& track) {
    return value_json(track);
}
json record_json(const CarDTO& car) {
    return value_json(car);
}
json record_json(const GameStateDTO& state) {
    return value_json(state);
}

// The reserved size is only a starting capacity; a longer text still grows. The explicit move
// avoids a copy, as a member is not moved implicitly on return.
std::string snapshot_text(const GameStateDTO& state) {
    RecordTextWriter writer;
    writer.out.reserve(4096);
    writer.write(state);
    return std::move(writer.out);
}

SnapshotRead read_snapshot(std::string_view text) {
    SnapshotRead out;
    ParsedJson parsed = parse_json_unique_keys(text);
    if (!parsed.ok()) {
        out.error = parsed.fault == JsonFault::TooDeep ? too_deep_text() : parsed.error;
        return out;
    }
    try {
        // Filled as a local and handed over only after the full read, so a refused snapshot never
        // leaves a half-read state in the result.
        GameStateDTO state;
        read_record(parsed.value, state, Path{nullptr, "state"});
        out.state = std::move(state);
    } catch (const BadSnapshot& e) {
        out.error = e.what();
    }
    return out;
}

}  // namespace qzn::nitro
