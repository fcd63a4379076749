/*
 * Fills structs from JSON text in one streaming pass, and prints the TypeScript of registered
 * records. Parser events reach the Handler, which keeps one frame per open object or array. A
 * value asks next_slot where it belongs, is checked against that slot's shape and is stored
 * through an untyped pointer, so shape and storage type must agree. The first failure stays in
 * error, and returning false stops the parser. On the TypeScript side, add collects the entries
 * and text prints them in the order they were added.
 */
#include "core/records.hpp"

namespace qzn::record_reading {

namespace {

// These shapes may be missing from an object; end_object demands every other field, lists
// included.
bool is_optional(Shape s) {
    return s == Shape::OptText || s == Shape::OptI32;
}

std::string_view expected_name(Shape s) {
    switch (s) {
        case Shape::I32:
        case Shape::OptI32: return "i32";
        case Shape::I64: return "i64";
        case Shape::U64: return "u64";
        case Shape::Bool: return "a boolean";
        case Shape::Text:
        case Shape::OptText: return "a string";
        default: return "a sequence";
    }
}

Shape shape_of(const Slot& s) {
    return s.ops->shape;
}

}  // namespace

// Like every value event, it takes its slot first, because next_slot also counts array values and
// appends list elements. The error test must come before the test for an empty slot: a surplus
// array value sets error and returns an empty slot, which would otherwise pass as a value to skip.
bool Handler::null() {
    Slot s = next_slot();
    if (!error.empty()) return false;
    if (s.ops == nullptr) return true;
    switch (shape_of(s)) {
        case Shape::OptText: static_cast<std::optional<std::string>*>(s.target)->reset(); return true;
        case Shape::OptI32: static_cast<std::optional<std::int32_t>*>(s.target)->reset(); return true;
        default: return wrong_type(s, "null");
    }
}

bool Handler::boolean(bool value) {
    Slot s = next_slot();
    if (!error.empty()) return false;
    if (s.ops == nullptr) return true;
    if (shape_of(s) != Shape::Bool) return wrong_type(s, "boolean");
    *static_cast<bool*>(s.target) = value;
    return true;
}

bool Handler::number_integer(number_integer_t value) {
    Slot s = next_slot();
    if (!error.empty()) return false;
    // The parser sends numbers with a minus sign here and the others to number_unsigned. For a U64
    // field, -0 arrives as 0 and is stored, while -1 is out of range.
    if (s.ops != nullptr && shape_of(s) == Shape::U64) {
        if (value < 0) return out_of_range(s, fmt::format("{}", value));
        *static_cast<std::uint64_t*>(s.target) = static_cast<std::uint64_t>(value);
        return true;
    }
    return whole(s, value);
}

bool Handler::number_unsigned(number_unsigned_t value) {
    Slot s = next_slot();
    if (!error.empty()) return false;
    if (s.ops == nullptr) return true;
    if (shape_of(s) == Shape::U64) {
        *static_cast<std::uint64_t*>(s.target) = value;
        return true;
    }
    // Up to 9223372036854775807 the value fits the signed path shared with number_integer.
    // Anything larger fits only U64, handled above, so integer fields report a range error and
    // other fields a type error.
    if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return whole(s, static_cast<std::int64_t>(value));
    }
    const Shape shape = shape_of(s);
    if (shape == Shape::I32 || shape == Shape::I64 || shape == Shape::OptI32) {
        return out_of_range(s, fmt::format("{}", value));
    }
    return wrong_type(s, "integer");
}

// No shape takes a fraction, so 1.0 is refused even for an integer field. Integers too large for
// 64 bits also arrive here, since the parser turns them into floating point.
bool Handler::number_float(number_float_t, const string_t&) {
    Slot s = next_slot();
    if (!error.empty()) return false;
    if (s.ops == nullptr) return true;
    return wrong_type(s, "floating point number");
}

bool Handler::string(string_t& value) {
    Slot s = next_slot();
    if (!error.empty()) return false;
    if (s.ops == nullptr) return true;
    switch (shape_of(s)) {
        case Shape::Text: *static_cast<std::string*>(s.target) = std::move(value); return true;
        case Shape::OptText: *static_cast<std::optional<std::string>*>(s.target) = std::move(value); return true;
        default: return wrong_type(s, "string");
    }
}

bool Handler::binary(binary_t&) {
    return refuse("binary values are not JSON text");
}

bool Handler::start_object(std::size_t) {
    Slot s = next_slot();
    if (!error.empty() || !room_to_open()) return false;
    // An ignored object still gets a frame, so that its keys and its end event act on that frame
    // and not on the enclosing one.
    if (s.ops == nullptr) {
        push(Mode::SkipObject, {});
        return true;
    }
    if (shape_of(s) != Shape::Record) {
        // True here means the mismatch was deferred by an enclosing array form. Reading goes on,
        // so the contents need a skip frame. The push must come after wrong_type, which writes to
        // the frame on top.
        bool go_on = wrong_type(s, "map");
        if (go_on) push(Mode::SkipObject, {});
        return go_on;
    }
    push(Mode::Object, s);
    return true;
}

bool Handler::start_array(std::size_t) {
    Slot s = next_slot();
    if (!error.empty() || !room_to_open()) return false;
    if (s.ops == nullptr) {
        push(Mode::SkipArray, {});
    } else if (shape_of(s) == Shape::Record) {
        push(Mode::Array, s);
    } else if (shape_of(s) == Shape::List) {
        push(Mode::List, s);
    } else {
        bool go_on = wrong_type(s, "sequence");
        if (go_on) push(Mode::SkipArray, {});
        return go_on;
    }
    return true;
}

bool Handler::key(string_t& name) {
    Frame& f = frames_.back();
    if (f.mode == Mode::Object) {
        for (std::size_t i = 0; i < f.fields.count; ++i) {
            if (f.fields.slots[i].key != name) continue;
            // One bit per field: kMostFields is 32, so the shift stays within the 64 bits of seen.
            const std::uint64_t bit = std::uint64_t{1} << i;
            if (f.seen & bit) return refuse(fmt::format("duplicate field `{}`", name));
            f.seen |= bit;
            f.pending = f.fields.slots[i];
            return true;
        }
    }
    // Unknown keys, and all keys inside skipped objects, end up here: their values are ignored,
    // but a repeated key is still refused.
    if (!f.other_keys.insert(name).second) return refuse(fmt::format("duplicate field `{}`", name));
    f.pending = Slot{};
    return true;
}

bool Handler::end_object() {
    const Frame& f = frames_.back();
    if (f.mode == Mode::Object) {
        for (std::size_t i = 0; i < f.fields.count; ++i) {
            const Slot& field = f.fields.slots[i];
            // A missing optional field is no error and keeps the value its struct already had.
            if (!is_optional(shape_of(field)) && (f.seen & (std::uint64_t{1} << i)) == 0) {
                return refuse(fmt::format("missing field `{}` in struct {}", field.key, f.slot.ops->record));
            }
        }
    }
    frames_.pop_back();
    return true;
}

bool Handler::end_array() {
    const Frame& f = frames_.back();
    if (f.mode == Mode::Array) {
        // The count is checked before the deferred mismatch. For a record of an i32 and a text,
        // the input ["a"] first defers a type error, then reports invalid length 1 at the end.
        if (f.index != f.fields.count) return wrong_length(f.index, f);
        if (!f.deferred.empty()) return refuse(f.deferred);
    }
    frames_.pop_back();
    return true;
}

bool Handler::parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& fault) {
    if (error.empty()) error = fault.what();
    return false;
}

void Handler::push(Mode mode, Slot slot) {
    Frame& f = frames_.emplace_back();
    f.mode = mode;
    f.slot = slot;
    // The slots point straight into the target's members, so the target must not move while its
    // frame is open. List elements meet this: the next element is appended only after the frame of
    // the previous one has closed.
    if ((mode == Mode::Object || mode == Mode::Array) && slot.ops != nullptr) slot.ops->fields(f.fields, slot.target);
}

Slot Handler::next_slot() {
    // Cleared for each value, so that mismatch defers only when the current slot came from an
    // array form.
    from_array_ = false;
    if (frames_.empty()) return root_;
    Frame& f = frames_.back();
    switch (f.mode) {
        case Mode::Object:
        // The slot that key chose for this value; empty when the key is unknown.
        case Mode::SkipObject: return f.pending;
        case Mode::SkipArray: return Slot{};
        case Mode::Array: {
            // One value too many fails at once, even with a mismatch deferred: the third value for
            // a two-field record reports invalid length 3.
            if (f.index >= f.fields.count) {
                wrong_length(f.index + 1, f);
                return Slot{};
            }
            std::size_t i = f.index++;
            // After a deferred mismatch the remaining values are skipped, but the index above has
            // already counted them for the length check in end_array.
            if (!f.deferred.empty()) return Slot{};
            from_array_ = true;
            return f.fields.slots[i];
        }
        case Mode::List: break;
    }
    // Only a list gets here. Each value appends a default element to fill, and the element carries
    // the list's key for its messages.
    return f.slot.ops->emplace(f.slot.target, f.slot.key);
}

bool Handler::whole(const Slot& s, std::int64_t value) {
    if (s.ops == nullptr) return true;
    switch (shape_of(s)) {
        case Shape::I64: *static_cast<std::int64_t*>(s.target) = value; return true;
        case Shape::I32:
        case Shape::OptI32: {
            // Checked before narrowing: 2147483647 is stored, 2147483648 is refused.
            if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
                return out_of_range(s, fmt::format("{}", value));
            }
            auto narrow = static_cast<std::int32_t>(value);
            if (shape_of(s) == Shape::I32) {
                *static_cast<std::int32_t*>(s.target) = narrow;
            } else {
                *static_cast<std::optional<std::int32_t>*>(s.target) = narrow;
            }
            return true;
        }
        default: return wrong_type(s, "integer");
    }
}

// Called before each push, skipped values included, so the stack never holds more than
// kMaxJsonDepth frames.
bool Handler::room_to_open() {
    if (frames_.size() < kMaxJsonDepth) return true;
    return refuse(too_deep_text());
}

bool Handler::wrong_type(const Slot& s, std::string_view found) {
    // A record is named by its struct, since a root or a list element may have no key of its own.
    if (shape_of(s) == Shape::Record) {
        return mismatch(fmt::format("invalid type: {}, expected struct {}", found, s.ops->record));
    }
    return mismatch(fmt::format("invalid type: {} for `{}`, expected {}", found, s.key, expected_name(shape_of(s))));
}

bool Handler::out_of_range(const Slot& s, const std::string& text) {
    return mismatch(fmt::format("invalid value: {} for `{}`, expected {}", text, s.key, expected_name(shape_of(s))));
}

// A value that does not fit its field: refused at once, or at the end of the
// array form it came in (true: reading goes on, skipping the rest).
bool Handler::mismatch(std::string message) {
    if (!from_array_) return refuse(std::move(message));
    Frame& f = frames_.back();
    if (f.deferred.empty()) f.deferred = std::move(message);
    return true;
}

bool Handler::wrong_length(std::size_t found, const Frame& f) {
    return refuse(fmt::format("invalid length {}, expected struct {} with {} elements", found, f.slot.ops->record,
                              f.fields.count));
}

bool Handler::refuse(std::string message) {
    // The first message wins. The constant false lets callers return the result directly to stop
    // the parser.
    if (error.empty()) error = std::move(message);
    return false;
}

// On failure the target may be partly filled, so the caller must discard it. Text after the root
// value counts as a parse error.
std::optional<std::string> read_into(std::string_view text, Slot root) {
    Handler handler(root);
    bool read = json::sax_parse(text, &handler);
    if (read && handler.error.empty()) return std::nullopt;
    return handler.error.empty() ? std::string("unreadable record") : handler.error;
}

}  // namespace qzn::record_reading

namespace qzn {

namespace {

// Decides whether a key can stand unquoted in TypeScript: groupId can, while 2x, group-id and the
// empty key are quoted by property.
bool plain_identifier(std::string_view key) {
    if (key.empty() || (key[0] >= '0' && key[0] <= '9')) return false;
    return std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
    });
}

std::string property(std::string_view key) {
    if (plain_identifier(key)) return std::string(key);
    return json(std::string(key)).dump();
}

// Order counts, but decoders are not compared, because fields registered from arguments carry
// empty ones.
bool same_fields(const std::vector<TypeScriptRecords::Field>& a, const std::vector<TypeScriptRecords::Field>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].key != b[i].key || a[i].type != b[i].type) return false;
    }
    return true;
}

}  // namespace

// Entries are unique by name. Nested records were added while the caller listed these fields, so
// they come before the record that holds them.
bool TypeScriptRecords::add(std::string_view name, Side side, std::vector<Field> fields, bool array_form) {
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.name == name; });
    if (it == entries_.end()) {
        Entry entry{std::string(name), std::move(fields), side == Side::Reply, side == Side::Arguments, array_form};
        entries_.push_back(std::move(entry));
        return true;
    }
    // On a conflict the first shape stays and the new one is dropped; only the message records it.
    if (!same_fields(it->fields, fields)) {
        conflicts_.push_back(fmt::format("two records are named {}", name));
        return false;
    }
    // First met as an argument, the entry has no decoders, so the reply's fields replace its own
    // before text prints them.
    if (side == Side::Reply && !it->decoded) {
        it->decoded = true;
        it->fields = std::move(fields);  // with their decoders
    }
    it->arguments = it->arguments || side == Side::Arguments;
    return false;
}

// A record that travels as the array of its fields: a labelled tuple, and
// its decoder reads each element by position.
std::string TypeScriptRecords::array_form_text(const Entry& e) {
    // A record P with integer fields x and y gives: export type P = [x: number, y: number];
    std::string out = fmt::format("export type {} = [", e.name);
    for (std::size_t i = 0; i < e.fields.size(); ++i)
        out += fmt::format("{}{}: {}", i == 0 ? "" : ", ", e.fields[i].key, e.fields[i].type);
    out += "];\n";
    if (!e.decoded) return out;
    out += fmt::format("export function decode{0}(v: unknown, at = '{0}'): {0} {{\n", e.name);
    out += fmt::format("  const o = d.tuple(v, {}, at);\n  return [\n", e.fields.size());
    for (std::size_t i = 0; i < e.fields.size(); ++i)
        out += fmt::format("    {}(o[{}], `${{at}}[{}]`),\n", e.fields[i].decoder, i, i);
    out += "  ];\n}\n";
    return out;
}

std::string TypeScriptRecords::text() const {
    std::string out;
    for (const auto& e : entries_) {
        // An argument-only record may leave its optional fields out.
        const bool may_omit = e.arguments && !e.decoded;
        if (e.array_form) {
            out += array_form_text(e);
            continue;
        }
        if (e.fields.empty()) {
            // An empty interface would accept nearly any value in TypeScript, while this type
            // allows no keys.
            out += fmt::format("export type {} = Record<string, never>;\n", e.name);
        } else {
            out += fmt::format("export interface {} {{\n", e.name);
            for (const auto& f : e.fields)
                out += fmt::format("  {}{}: {};\n", property(f.key), (may_omit && f.optional) || f.left_out ? "?" : "",
                                   f.type);
            out += "}\n";
        }
        if (!e.decoded) continue;
        out += fmt::format("export function decode{0}(v: unknown, at = '{0}'): {0} {{\n", e.name);
        if (e.fields.empty()) {
            out += "  d.record(v, at);\n  return {};\n}\n";
            continue;
        }
        out += "  const o = d.record(v, at);\n  return {\n";
        for (const auto& f : e.fields) {
            // Key groupId is read as o.groupId, key group-id as o["group-id"]. The path passed
            // along grows by the key, so a nested decoder can name the full place of a fault.
            const auto member = plain_identifier(f.key) ? "o." + f.key : "o[" + json(f.key).dump() + "]";
            out += fmt::format("    {}: {}({}, `${{at}}.{}`),\n", property(f.key), f.decoder, member, f.key);
        }
        out += "  };\n}\n";
    }
    return out;
}

}  // namespace qzn
