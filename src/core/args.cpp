/*
 * Turns the members of a call's JSON payload into typed C++ values, or throws an ArgumentError
 * that names the argument and the command. A typed reader first fetches the member, through
 * `require` when it must be there or `find` when it may be absent, then hands it to a `convert_*`
 * helper that checks the type and range. Both fetchers look in the nested record when there is one
 * and in the call's payload otherwise, so the same readers serve both levels. Failures from
 * fetching, nesting and converting all leave through `Args::invalid`, which settles the key that
 * is named.
 */
#include "core/args.hpp"

#include <limits>

#include "core/text.hpp"

namespace qzn {

// A string goes through `dump`, so it appears quoted and escaped. Arrays and objects are named by
// kind only, which keeps their contents out of the message.
std::string describe_json(const json& v) {
    switch (v.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
        case json::value_t::number_integer: return fmt::format("integer `{}`", v.get<std::int64_t>());
        case json::value_t::number_unsigned: return fmt::format("integer `{}`", v.get<std::uint64_t>());
        case json::value_t::number_float: return fmt::format("floating point `{}`", v.get<double>());
        case json::value_t::string: return fmt::format("string {}", v.dump());
        case json::value_t::array: return "sequence";
        case json::value_t::object: return "map";
        default: return "value";
    }
}

std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view inner) {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command, inner);
}

// The given key is dropped inside a record, so a field's name reaches the caller only if `inner`
// carries it. With a record under `input`, a text in an integer field reads "invalid args `input`
// for command `c`: invalid type: string "x", expected i32".
void Args::invalid(std::string_view key, std::string_view inner) const {
    // Inside a nested record the outer key is the argument.
    throw ArgumentError(invalid_args_text(command_, record_ ? std::string_view(outer_key_) : key, inner));
}

const json* Args::find(std::string_view key) const {
    // A record is an object by construction (`nested` builds nothing else), so the payload checks
    // below do not apply to it.
    if (record_) {
        auto it = record_->find(key);
        if (it == record_->end() || it->is_null()) return nullptr;
        return &*it;
    }
    if (payload_->is_bytes) {
        invalid(key,
                fmt::format("command {} expected a value for key {} but the call carried a byte body", command_, key));
    }
    // A payload that is a bare array, number or null has no keys: optional readers see every
    // argument as absent, and `require` reports the key as missing.
    if (!payload_->value.is_object()) return nullptr;
    auto it = payload_->value.find(key);
    if (it == payload_->value.end() || it->is_null()) return nullptr;
    return &*it;
}

// Unlike `find`, this answers false on a byte body instead of throwing, and true for an explicit
// null. A caller can pair it with an `opt_` reader to tell "clear it" (given, no value) from
// "leave it" (not given).
bool Args::given(std::string_view key) const {
    const json* container = record_ ? record_.get() : nullptr;
    if (!container) {
        if (payload_->is_bytes || !payload_->value.is_object()) return false;
        container = &payload_->value;
    }
    return container->contains(key);
}

// The reference points into the payload or the shared record, so it must not outlive them.
const json& Args::require(std::string_view key) const {
    if (record_) {
        // A null member of a record is a value of the wrong type, as the
        // record's readers report it.
        auto it = record_->find(key);
        if (it == record_->end()) invalid(key, fmt::format("missing field `{}`", key));
        if (it->is_null()) invalid(key, "invalid type: null, expected a value");
        return *it;
    }
    // Called for its throw alone: on a byte body `find` always ends in `invalid`, so control does
    // not come back here.
    if (payload_->is_bytes) find(key);
    if (payload_->value.is_object()) {
        auto it = payload_->value.find(key);
        if (it != payload_->value.end()) {
            if (it->is_null()) invalid(key, "invalid type: null, expected a value");
            return *it;
        }
    }
    invalid(key, fmt::format("command {} missing required key {}", command_, key));
}

// Builds the reader of a record from either of its two forms. The result owns its own copy of the
// record through the shared pointer, so it does not depend on `value` afterwards; the command name
// is still only a view.
Args Args::nested(std::string_view key, const json& value, std::string_view record,
                  std::span<const std::string_view> positional_keys) const {
    // A record inside a record keeps the outermost key, so errors at any depth name the top-level
    // argument.
    const std::string outer = record_ ? outer_key_ : std::string(key);
    if (value.is_object()) return Args(command_, std::make_shared<const json>(value), outer);
    // Without positional keys an array is refused below as "invalid type: sequence".
    if (value.is_array() && positional_keys.size() > 0) {
        if (value.size() > positional_keys.size()) {
            invalid(key, fmt::format("invalid length {}, expected struct {} with {} elements", value.size(), record,
                                     positional_keys.size()));
        }
        // Elements take their names by position: `["a", 5]` with keys `title`, `count`, `note`
        // becomes `{"title": "a", "count": 5}`. A shorter array is accepted, and `note` is then
        // simply missing: an optional reader yields nothing, a required one fails with "missing
        // field `note`".
        auto object = std::make_shared<json>(json::object());
        std::size_t i = 0;
        for (auto name : positional_keys) {
            if (i >= value.size()) break;
            (*object)[std::string(name)] = value[i++];
        }
        return Args(command_, std::move(object), outer);
    }
    invalid(key, fmt::format("invalid type: {}, expected struct {}", describe_json(value), record));
}

Args Args::object(std::string_view key, std::string_view record,
                  std::span<const std::string_view> positional_keys) const {
    return nested(key, require(key), record, positional_keys);
}

std::optional<Args> Args::opt_object(std::string_view key, std::string_view record,
                                     std::span<const std::string_view> positional_keys) const {
    if (const json* v = find(key)) return nested(key, *v, record, positional_keys);
    return std::nullopt;
}

Args Args::object(std::string_view key, std::string_view record,
                  std::initializer_list<std::string_view> positional_keys) const {
    // The span makes the call pick the other overload rather than this one again. It views the
    // caller's list, which is enough because `nested` copies each name it uses.
    return object(key, record, std::span(positional_keys.begin(), positional_keys.size()));
}

std::optional<Args> Args::opt_object(std::string_view key, std::string_view record,
                                     std::initializer_list<std::string_view> positional_keys) const {
    return opt_object(key, record, std::span(positional_keys.begin(), positional_keys.size()));
}

namespace {
// A token of white space alone becomes an empty text here, not an error; the command that looks it
// up receives it so.
std::string shaped(std::string text, TokenForm form) {
    if (form == TokenForm::AsGiven) return text;
    return std::string(trim_ws(text));
}
}  // namespace

SessionToken read_token(const Args& a, TokenForm form) {
    return SessionToken{shaped(a.str("token"), form)};
}

// Only a missing or null token gives nothing; one of another type still throws.
std::optional<SessionToken> read_opt_token(const Args& a, TokenForm form) {
    auto text = a.opt_str("token");
    if (!text) return std::nullopt;
    return SessionToken{shaped(std::move(*text), form)};
}

namespace {

// Empty means "not an integer" or "does not fit"; `convert_int` tells the two apart.
template <typename Int>
std::optional<Int> to_int(const json& v) {
    // `is_number_integer` is true for unsigned values as well, hence the second test: values
    // stored as unsigned go to the branch below, where those above the int64 range stay intact.
    if (v.is_number_integer() && !v.is_number_unsigned()) {
        const auto n = v.get<std::int64_t>();
        if constexpr (std::is_signed_v<Int>) {
            if (n < std::numeric_limits<Int>::min() || n > std::numeric_limits<Int>::max()) return std::nullopt;
        } else {
            // The sign is tested first, since -1 cast to uint64 would be a huge number.
            if (n < 0 || static_cast<std::uint64_t>(n) > std::numeric_limits<Int>::max()) return std::nullopt;
        }
        return static_cast<Int>(n);
    }
    if (v.is_number_unsigned()) {
        const auto n = v.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) return std::nullopt;
        return static_cast<Int>(n);
    }
    return std::nullopt;
}

template <typename Int>
constexpr const char* int_name() {
    if constexpr (std::is_same_v<Int, std::int32_t>) return "i32";
    if constexpr (std::is_same_v<Int, std::int64_t>) return "i64";
    if constexpr (std::is_same_v<Int, std::uint16_t>) return "u16";
    if constexpr (std::is_same_v<Int, std::uint32_t>) return "u32";
    if constexpr (std::is_same_v<Int, std::uint64_t>) return "u64";
    return "integer";
}

// An integer out of range is an "invalid value" (70000 read as u16), anything else an "invalid
// type". A float is refused even when it is whole, such as 5.0.
template <typename Int>
Int convert_int(const Args& args, std::string_view key, const json& v) {
    if (auto n = to_int<Int>(v)) return *n;
    if (v.is_number_integer())
        args.invalid(key, fmt::format("invalid value: {}, expected {}", describe_json(v), int_name<Int>()));
    args.invalid(key, fmt::format("invalid type: {}, expected {}", describe_json(v), int_name<Int>()));
}

std::string convert_str(const Args& args, std::string_view key, const json& v) {
    if (!v.is_string()) args.invalid(key, fmt::format("invalid type: {}, expected a string", describe_json(v)));
    return v.get<std::string>();
}

bool convert_bool(const Args& args, std::string_view key, const json& v) {
    if (!v.is_boolean()) args.invalid(key, fmt::format("invalid type: {}, expected a boolean", describe_json(v)));
    return v.get<bool>();
}

// Integers are accepted too; beyond 2^53 they may be rounded to the nearest double.
double convert_f64(const Args& args, std::string_view key, const json& v) {
    if (!v.is_number()) args.invalid(key, fmt::format("invalid type: {}, expected f64", describe_json(v)));
    return v.get<double>();
}

Bytes convert_bytes(const Args& args, std::string_view key, const json& v) {
    if (!v.is_array()) args.invalid(key, fmt::format("invalid type: {}, expected a sequence", describe_json(v)));
    Bytes out;
    out.reserve(v.size());
    for (const auto& item : v) {
        // 256, -1 and a text all end in the same "invalid value" message, which shows the element
        // but not its position.
        auto b = to_int<std::uint8_t>(item);
        if (!b) args.invalid(key, fmt::format("invalid value: {}, expected u8", describe_json(item)));
        out.push_back(*b);
    }
    return out;
}

std::vector<std::string> convert_str_list(const Args& args, std::string_view key, const json& v) {
    if (!v.is_array()) args.invalid(key, fmt::format("invalid type: {}, expected a sequence", describe_json(v)));
    std::vector<std::string> out;
    out.reserve(v.size());
    // A null element is an error, not skipped: the list either converts whole or the call fails.
    for (const auto& item : v) out.push_back(convert_str(args, key, item));
    return out;
}

}  // namespace

std::string Args::str(std::string_view key) const {
    return convert_str(*this, key, require(key));
}
// As in the other `opt_` readers, absent and null give nothing, while a present value of the wrong
// type throws.
std::optional<std::string> Args::opt_str(std::string_view key) const {
    if (const json* v = find(key)) return convert_str(*this, key, *v);
    return std::nullopt;
}
bool Args::boolean(std::string_view key) const {
    return convert_bool(*this, key, require(key));
}
std::optional<bool> Args::opt_bool(std::string_view key) const {
    if (const json* v = find(key)) return convert_bool(*this, key, *v);
    return std::nullopt;
}
std::int32_t Args::i32(std::string_view key) const {
    return convert_int<std::int32_t>(*this, key, require(key));
}
std::optional<std::int32_t> Args::opt_i32(std::string_view key) const {
    if (const json* v = find(key)) return convert_int<std::int32_t>(*this, key, *v);
    return std::nullopt;
}
std::int64_t Args::i64(std::string_view key) const {
    return convert_int<std::int64_t>(*this, key, require(key));
}
std::optional<std::int64_t> Args::opt_i64(std::string_view key) const {
    if (const json* v = find(key)) return convert_int<std::int64_t>(*this, key, *v);
    return std::nullopt;
}
std::optional<std::uint16_t> Args::opt_u16(std::string_view key) const {
    if (const json* v = find(key)) return convert_int<std::uint16_t>(*this, key, *v);
    return std::nullopt;
}
std::uint32_t Args::u32(std::string_view key) const {
    return convert_int<std::uint32_t>(*this, key, require(key));
}
std::optional<std::uint32_t> Args::opt_u32(std::string_view key) const {
    if (const json* v = find(key)) return convert_int<std::uint32_t>(*this, key, *v);
    return std::nullopt;
}
std::uint64_t Args::u64(std::string_view key) const {
    return convert_int<std::uint64_t>(*this, key, require(key));
}
std::optional<std::uint64_t> Args::opt_u64(std::string_view key) const {
    if (const json* v = find(key)) return convert_int<std::uint64_t>(*this, key, *v);
    return std::nullopt;
}
double Args::f64(std::string_view key) const {
    return convert_f64(*this, key, require(key));
}
std::optional<double> Args::opt_f64(std::string_view key) const {
    if (const json* v = find(key)) return convert_f64(*this, key, *v);
    return std::nullopt;
}
Bytes Args::bytes(std::string_view key) const {
    return convert_bytes(*this, key, require(key));
}
std::optional<Bytes> Args::opt_bytes(std::string_view key) const {
    if (const json* v = find(key)) return convert_bytes(*this, key, *v);
    return std::nullopt;
}
std::vector<std::string> Args::str_list(std::string_view key) const {
    return convert_str_list(*this, key, require(key));
}
std::optional<std::vector<std::string>> Args::opt_str_list(std::string_view key) const {
    if (const json* v = find(key)) return convert_str_list(*this, key, *v);
    return std::nullopt;
}
namespace {
template <typename Int>
std::vector<Int> int_list(const Args& args, std::string_view key, const json& v) {
    if (!v.is_array()) args.invalid(key, fmt::format("invalid type: {}, expected a sequence", describe_json(v)));
    std::vector<Int> out;
    for (const auto& item : v) out.push_back(convert_int<Int>(args, key, item));
    return out;
}
}  // namespace

std::vector<std::int32_t> Args::i32_list(std::string_view key) const {
    return int_list<std::int32_t>(*this, key, require(key));
}
std::vector<std::int64_t> Args::i64_list(std::string_view key) const {
    return int_list<std::int64_t>(*this, key, require(key));
}
// No conversion follows, so the caller checks the shape itself and can report through `invalid`.
// The result refers into the arguments, whereas `opt_value` returns a copy.
const json& Args::value(std::string_view key) const {
    return require(key);
}
std::optional<json> Args::opt_value(std::string_view key) const {
    if (const json* v = find(key)) return *v;
    return std::nullopt;
}

}  // namespace qzn
