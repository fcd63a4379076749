#pragma once
// Records: the one contract of the commands and of the games' stored and sent
// records. A record is a plain struct whose fields are named once, in order,
// in a `visit` found beside it (by argument-dependent lookup), with a
// `record_name` naming it in messages and in the generated TypeScript (an
// optional `typescript_name` renames it there only):
//
//   struct StatsRequest { SessionToken token; std::string group_id; };
//   constexpr std::string_view record_name(const StatsRequest*) { return "StatsRequest"; }
//   template <typename V, typename R> requires same_record<R, StatsRequest>
//   void visit(V& v, R& r) { v.field("token", r.token); v.field("groupId", r.group_id); }
//
// Every walker over records lives here:
// - RecordValueWriter / record_value: the ordered JSON value (keys in visit
//   order, absent optionals as null): a command's reply.
// - RecordTextWriter / record_compact_text: the same bytes written straight
//   into one string (the games' snapshots at every poll).
// - read_record: the strict reader of stored or sent text (see below).
// - ArgsReader / read_args: a command's arguments read through `Args`, field
//   by field in visit order, so every argument error is the one `Args` gives
//   (missing key, wrong type, out of range, nested record), in field order.
// - TypeScriptRecords: the interface and the strict decoder of each record,
//   written by qu3nzo-commands --typescript for the front end.
//
// Field types: std::int32_t, std::int64_t, std::uint16_t, std::uint32_t,
// std::uint64_t, double, float, bool, std::string, json (any value),
// std::optional of any of these, std::vector of strings, integers or
// records, records, (replies only) OptionalKey and UnlessDefault of any of
// these, and (arguments only) SessionToken / AsGivenToken, the caller's
// token. A record inside a list argument holds texts, numbers (double) and
// json values (ListItemReader).
// The strict reader knows the subset i32, i64, u64, bool, text, optional
// text and i32, vectors and records.
//
// A nested argument record may also come as an array of its fields in order
// when it says so: `constexpr bool positional_form(const T*) { return true; }`;
// `exact_positional_form` instead also refuses an array shorter than its
// fields (a short one would shift what the caller meant).
//
// A record whose 32-bit floats stand for the short texts the player sees
// (0.1, not 0.10000000149011612) says so:
// `constexpr bool short_float_form(const T*) { return true; }`; its reply
// then holds each float as the double nearest to the float's shortest text,
// which the reply's serialiser prints in those digits (or in a longer text
// of that double, which still reads back to the same float).
//
// A reply record travels as the array of its fields in visit order (a pair
// the front end reads by position) when it says so:
// `constexpr bool array_reply_form(const T*) { return true; }`; its
// TypeScript form is a tuple.
//
// An argument that takes several JSON forms (a text or a number) with checks
// and errors of its own is a field type with a reader of its own (arguments
// only): `static T read_arg(const Args&, std::string_view key)`, read in its
// place among the other fields, and `using ts_form = ...`, the field type
// whose TypeScript form it takes.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/args.hpp"
#include "core/json.hpp"

namespace qzn {

// The constraint of a record's `visit`: the same overload serves the readers
// (on a mutable record) and the writers (on a const one).
template <typename R, typename T>
concept same_record = std::same_as<std::remove_const_t<R>, T>;

// The reply of a command that answers nothing (JSON null).
using Nothing = std::nullptr_t;

// A reply field whose key the object carries only while it holds a value
// (a flag block a reply adds when there is something to say); its
// TypeScript form is that of the optional.
template <typename T>
struct OptionalKey : std::optional<T> {
    using std::optional<T>::optional;
    using std::optional<T>::operator=;
};

// The record of a command that takes no argument.
struct NoArgs {};
constexpr std::string_view record_name(const NoArgs*) {
    return "NoArgs";
}
template <typename V, typename R>
requires same_record<R, NoArgs>
void visit(V&, R&) {}

// A reply field left out of the JSON while it holds its type's default (a
// zero, an empty list), as a stored form that writes only what it sets; its
// TypeScript field is optional. Replies only.
template <typename T>
struct UnlessDefault {
    using value_type = T;
    T value{};
};

// A reply written as its JSON text already, which the front end reads as a
// `Form`: a reply of millions of values (a file's bytes) would take many
// times its text as a JSON value first. The handler returns it by value; the
// dispatcher sends the text as it is. Replies only.
template <typename Form>
struct JsonText {
    using form = Form;
    std::vector<std::uint8_t> text;
};

namespace record_traits {
template <typename T>
struct is_json_text : std::false_type {};
template <typename F>
struct is_json_text<JsonText<F>> : std::true_type {};

template <typename T>
struct is_unless_default : std::false_type {};
template <typename T>
struct is_unless_default<UnlessDefault<T>> : std::true_type {};

template <typename T>
struct is_vector : std::false_type {};
template <typename T>
struct is_vector<std::vector<T>> : std::true_type {};
template <typename T>
struct is_optional : std::false_type {};
template <typename T>
struct is_optional<std::optional<T>> : std::true_type {};

template <typename T>
struct is_optional_key : std::false_type {};
template <typename T>
struct is_optional_key<OptionalKey<T>> : std::true_type {};

template <typename T>
struct optional_floating : std::false_type {};
template <typename T>
struct optional_floating<std::optional<T>> : std::is_floating_point<T> {};

// A field type with its own argument reader (see above).
template <typename T>
concept own_reader = requires(const Args& a, std::string_view key) {
    { T::read_arg(a, key) } -> std::same_as<T>;
    typename T::ts_form;
};

template <typename T>
concept record = std::is_class_v<T> && !own_reader<T> && !is_vector<T>::value && !is_optional<T>::value &&
                 !is_optional_key<T>::value && !is_unless_default<T>::value && !std::is_same_v<T, std::string> &&
                 !std::is_same_v<T, json> && requires(const T* p) {
    { record_name(p) } -> std::convertible_to<std::string_view>;
};

// The name of a record in the generated TypeScript: its `typescript_name`
// when it declares one (records of one area that share a record_name, e.g.
// each game's own RoomDTO, take names of their own there), else its
// record_name.
template <typename T>
constexpr std::string_view typescript_name_of(const T* p) {
    if constexpr (requires { typescript_name(p); }) {
        return typescript_name(p);
    } else {
        return record_name(p);
    }
}

template <typename T>
constexpr bool exact_positional(const T* p) {
    if constexpr (requires { exact_positional_form(p); }) {
        return exact_positional_form(p);
    } else {
        return false;
    }
}

template <typename T>
constexpr bool short_floats(const T* p) {
    if constexpr (requires { short_float_form(p); }) {
        return short_float_form(p);
    } else {
        return false;
    }
}

template <typename T>
constexpr bool positional(const T* p) {
    if constexpr (requires { positional_form(p); }) {
        return positional_form(p);
    } else {
        return exact_positional(p);
    }
}

template <typename T>
constexpr bool array_reply(const T* p) {
    if constexpr (requires { array_reply_form(p); }) {
        return array_reply_form(p);
    } else {
        return false;
    }
}
}  // namespace record_traits

// ---- writers ----

class RecordValueWriter {
public:
    explicit RecordValueWriter(json& object, bool short_floats = false)
        : object_(object), short_floats_(short_floats) {}

    template <typename T>
    void field(std::string_view name, const T& value) {
        if constexpr (std::is_same_v<T, float>) {
            if (short_floats_) {
                object_[std::string(name)] = short_float(value);
                return;
            }
        } else if constexpr (std::is_same_v<T, std::optional<float>>) {
            if (short_floats_) {
                object_[std::string(name)] = value ? short_float(*value) : json(nullptr);
                return;
            }
        }
        object_[std::string(name)] = of(value);
    }
    template <typename T>
    void field(std::string_view name, const UnlessDefault<T>& value) {
        if (!(value.value == T{})) field(name, value.value);
    }
    template <typename T>
    void field(std::string_view name, const OptionalKey<T>& value) {
        if (value) object_[std::string(name)] = of(*value);
    }

    // The double nearest to the float's shortest round-trip text; should it
    // not narrow back to the same float, the exact widening. Null when not
    // finite.
    static json short_float(float value) {
        if (!std::isfinite(value)) return nullptr;
        std::array<char, 32> buffer{};
        const auto done = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
        double wide = 0;
        std::from_chars(buffer.data(), done.ptr, wide);
        if (static_cast<float>(wide) != value) wide = value;
        return wide;
    }

    static json of(std::nullptr_t) { return nullptr; }
    static json of(std::int64_t value) { return value; }
    static json of(std::uint64_t value) { return value; }
    static json of(std::int32_t value) { return value; }
    static json of(std::uint32_t value) { return value; }
    static json of(std::uint16_t value) { return value; }
    static json of(bool value) { return value; }
    // A value that is not finite is null, as JSON has no text for it.
    static json of(double value) { return std::isfinite(value) ? json(value) : json(nullptr); }
    static json of(float value) { return of(static_cast<double>(value)); }
    static json of(const std::string& value) { return value; }
    static json of(const json& value) { return value; }
    template <typename T>
    static json of(const std::optional<T>& value) {
        return value ? of(*value) : json(nullptr);
    }
    template <typename F>
    static json of(const JsonText<F>& value) {
        return json_text_value(value.text);
    }
    template <typename T>
    static json of(const std::vector<T>& items) {
        json list = json::array();
        for (const auto& item : items) list.push_back(of(item));
        return list;
    }
    template <typename T>
    requires record_traits::record<T>
    static json of(const T& record) {
        if constexpr (record_traits::array_reply(static_cast<const T*>(nullptr))) {
            json list = json::array();
            Elements elements{list};
            visit(elements, record);
            return list;
        } else {
            json object = json::object();
            RecordValueWriter writer(object, record_traits::short_floats(&record));
            visit(writer, record);
            return object;
        }
    }

private:
    // The fields of an array-form record, one element each.
    struct Elements {
        json& list;
        template <typename T>
        void field(std::string_view, const T& value) {
            list.push_back(of(value));
        }
    };

    json& object_;
    bool short_floats_ = false;
};

// The ordered JSON value of a record (or of any field type).
template <typename T>
json record_value(const T& record) {
    return RecordValueWriter::of(record);
}

// The compact JSON text of a record, written straight into one string: the
// hosts of the running games write their snapshot at every poll, and
// building the JSON value first costs several times more. The bytes are
// those of the record's ordered JSON value, dumped compact with invalid
// UTF-8 replaced.
class RecordTextWriter {
public:
    std::string out;

    template <typename T>
    void field(std::string_view name, const T& value) {
        comma();
        out.push_back('"');
        out.append(name);
        out.append("\":");
        first_ = true;  // the value follows without a comma
        write(value);
    }
    template <typename T>
    void field(std::string_view name, const OptionalKey<T>& value) {
        if (value) field(name, *value);
    }
    template <typename T>
    void field(std::string_view name, const UnlessDefault<T>& value) {
        if (!(value.value == T{})) field(name, value.value);
    }

    void write(std::int64_t value) {
        comma();
        fmt::format_int digits(value);
        out.append(digits.data(), digits.size());
    }
    void write(std::uint64_t value) {
        comma();
        fmt::format_int digits(value);
        out.append(digits.data(), digits.size());
    }
    void write(std::int32_t value) { write(static_cast<std::int64_t>(value)); }
    void write(bool value) {
        comma();
        out.append(value ? "true" : "false");
    }
    // The shortest text that reads back to the same double: plain decimals
    // with ".0" on whole values within the magnitudes games use, the
    // exponent form beyond them; null when not finite.
    void write(double value) {
        comma();
        if (!std::isfinite(value)) {
            out.append("null");
            return;
        }
        std::array<char, 64> buffer{};
        double magnitude = std::abs(value);
        bool plain = magnitude == 0 || (magnitude >= 1e-5 && magnitude < 1e16);
        char* first = buffer.data();
        char* last = buffer.data() + buffer.size();
        auto done =
            plain ? std::to_chars(first, last, value, std::chars_format::fixed) : std::to_chars(first, last, value);
        std::string_view text(first, static_cast<std::size_t>(done.ptr - first));
        out.append(text);
        if (text.find_first_of(".e") == std::string_view::npos) out.append(".0");
    }
    void write(const std::string& value) {
        comma();
        bool plain = std::all_of(value.begin(), value.end(), [](char c) {
            auto byte = static_cast<unsigned char>(c);
            return byte >= 0x20 && byte < 0x80 && c != '"' && c != '\\';
        });
        if (plain) {
            out.push_back('"');
            out.append(value);
            out.push_back('"');
        } else {
            // Escapes, and replaces invalid UTF-8.
            out.append(json(value).dump(-1, ' ', false, json::error_handler_t::replace));
        }
    }
    template <typename T>
    void write(const std::optional<T>& value) {
        if (value) {
            write(*value);
        } else {
            comma();
            out.append("null");
        }
    }
    template <typename T>
    void write(const std::vector<T>& items) {
        open('[');
        for (const auto& item : items) write(item);
        out.push_back(']');
        first_ = false;
    }
    template <typename T>
    void write(const T& record) {
        if constexpr (record_traits::array_reply(static_cast<const T*>(nullptr))) {
            open('[');
            Elements elements{*this};
            visit(elements, record);
            out.push_back(']');
        } else {
            open('{');
            visit(*this, record);
            out.push_back('}');
        }
        first_ = false;
    }

private:
    // The fields of an array-form record, written without their names.
    struct Elements {
        RecordTextWriter& w;
        template <typename T>
        void field(std::string_view, const T& value) {
            w.write(value);
        }
    };

    void open(char bracket) {
        comma();
        out.push_back(bracket);
        first_ = true;
    }
    void comma() {
        if (!first_) out.push_back(',');
        first_ = false;
    }
    bool first_ = true;
};

// The compact text of a record; `reserve` is a guess of its size.
template <typename T>
std::string record_compact_text(const T& record, std::size_t reserve = 256) {
    RecordTextWriter w;
    w.out.reserve(reserve);
    w.write(record);
    return std::move(w.out);
}

// ---- the strict reader ----

namespace record_reading {

enum class Shape { I32, I64, U64, Bool, Text, OptText, OptI32, List, Record };

struct Ops;

// Where a value goes: how to read it (none: skipped), its storage, its key.
struct Slot {
    const Ops* ops = nullptr;
    void* target = nullptr;
    std::string_view key;
};

inline constexpr std::size_t kMostFields = 32;

// The fields of one record being filled, in order, from its `visit`.
struct Fields {
    std::array<Slot, kMostFields> slots{};
    std::size_t count = 0;

    template <typename T>
    void field(std::string_view key, T& member);
};

struct Ops {
    Shape shape = Shape::Record;
    std::string_view record;                             // Record: its name in messages
    void (*fields)(Fields&, void*) = nullptr;            // Record: its fields
    Slot (*emplace)(void*, std::string_view) = nullptr;  // List: the slot of a new element
};

using record_traits::is_vector;

template <typename T>
const Ops* ops_of();

template <typename T>
constexpr Ops make_ops() {
    Ops o;
    if constexpr (std::is_same_v<T, std::int32_t>) {
        o.shape = Shape::I32;
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        o.shape = Shape::I64;
    } else if constexpr (std::is_same_v<T, std::uint64_t>) {
        o.shape = Shape::U64;
    } else if constexpr (std::is_same_v<T, bool>) {
        o.shape = Shape::Bool;
    } else if constexpr (std::is_same_v<T, std::string>) {
        o.shape = Shape::Text;
    } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
        o.shape = Shape::OptText;
    } else if constexpr (std::is_same_v<T, std::optional<std::int32_t>>) {
        o.shape = Shape::OptI32;
    } else if constexpr (is_vector<T>::value) {
        o.shape = Shape::List;
        o.emplace = [](void* target, std::string_view key) {
            auto& items = *static_cast<T*>(target);
            return Slot{ops_of<typename T::value_type>(), &items.emplace_back(), key};
        };
    } else {
        static_assert(std::is_class_v<T>, "a field type the reader does not know");
        o.shape = Shape::Record;
        o.record = record_name(static_cast<const T*>(nullptr));
        o.fields = [](Fields& f, void* target) { visit(f, *static_cast<T*>(target)); };
    }
    return o;
}

template <typename T>
const Ops* ops_of() {
    static constexpr Ops ops = make_ops<T>();
    return &ops;
}

template <typename T>
void Fields::field(std::string_view key, T& member) {
    slots.at(count++) = Slot{ops_of<T>(), &member, key};
}

// The parser's handler; the non-template work lives in records.cpp.
class Handler final : public nlohmann::json_sax<json> {
public:
    explicit Handler(Slot root) : root_(root) {}

    std::string error;

    bool null() override;
    bool boolean(bool value) override;
    bool number_integer(number_integer_t value) override;
    bool number_unsigned(number_unsigned_t value) override;
    bool number_float(number_float_t, const string_t&) override;
    bool string(string_t& value) override;
    bool binary(binary_t&) override;
    bool start_object(std::size_t) override;
    bool start_array(std::size_t) override;
    bool key(string_t& name) override;
    bool end_object() override;
    bool end_array() override;
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& fault) override;

private:
    enum class Mode { Object, Array, List, SkipObject, SkipArray };

    struct Frame {
        Mode mode = Mode::SkipObject;
        Slot slot;               // the record or list being read
        Fields fields{};         // Object and Array: the record's fields
        std::size_t index = 0;   // Array: values read so far
        std::uint64_t seen = 0;  // Object: fields given so far
        Slot pending;            // Object: where the value of the last key goes
        // Keys that are no field, refused when repeated: hashed, so that a
        // record padded with many unknown keys is still read in linear time.
        std::unordered_set<std::string> other_keys;
        // Array: the first value of the wrong type. A short array shifts its
        // values, so the wrong count is named first, once the array ends.
        std::string deferred;
    };

    Slot next_slot();
    void push(Mode mode, Slot slot);
    bool whole(const Slot& s, std::int64_t value);
    bool room_to_open();
    bool wrong_type(const Slot& s, std::string_view found);
    bool out_of_range(const Slot& s, const std::string& text);
    bool mismatch(std::string message);
    bool wrong_length(std::size_t found, const Frame& f);
    bool refuse(std::string message);

    Slot root_;
    std::vector<Frame> frames_;
    bool from_array_ = false;  // the last slot is a field of the array form on top
};

// Reads `text` into `target` through `root`; the message on failure.
std::optional<std::string> read_into(std::string_view text, Slot root);

}  // namespace record_reading

// A record read strictly from `text`, or the message naming what failed (a
// missing or repeated key, a wrong type or width, or the expected form, e.g.
// "struct CellDTO with 2 elements").
template <typename T>
struct RecordRead {
    std::optional<T> record;
    std::string error;
};

template <typename T>
RecordRead<T> read_record(std::string_view text) {
    RecordRead<T> out;
    T record{};
    auto failure = record_reading::read_into(text, record_reading::Slot{record_reading::ops_of<T>(), &record, {}});
    if (failure) {
        out.error = std::move(*failure);
    } else {
        out.record = std::move(record);
    }
    return out;
}

// ---- command arguments ----

// A required text argument that is no session token, for a command whose
// own argument is named "token" (the code of a scanned link, say): read as
// a plain text, and sent by the front end like any other argument.
struct TokenNamedText {
    std::string value;

    using ts_form = std::string;
    static TokenNamedText read_arg(const Args& a, std::string_view key) { return TokenNamedText{a.str(key)}; }
};

namespace record_traits {
// The keys of a record's fields in visit order (the order of its array form).
struct KeyLister {
    std::vector<std::string_view> keys;
    template <typename T>
    void field(std::string_view key, const T&) {
        keys.push_back(key);
    }
};

template <typename T>
std::span<const std::string_view> field_keys() {
    static const std::vector<std::string_view> keys = [] {
        KeyLister lister;
        const T record{};
        visit(lister, record);
        return lister.keys;
    }();
    return keys;
}

// Whether a record has a token field (read in its place among the others).
struct TokenProbe {
    bool found = false;
    template <typename T>
    void field(std::string_view, const T&) {
        found = found || std::is_base_of_v<SessionToken, T>;
    }
};

// Whether the caller's token travels in a record's "token" key (a
// TokenNamedText there is an argument of its own).
struct TokenKeyProbe {
    bool found = false;
    template <typename T>
    void field(std::string_view key, const T&) {
        found = found || (key == "token" && !std::is_same_v<T, TokenNamedText>);
    }
};

template <typename T>
bool takes_session_token() {
    TokenKeyProbe probe;
    const T record{};
    visit(probe, record);
    return probe.found;
}

template <typename T>
bool has_token_field() {
    static const bool found = [] {
        TokenProbe probe;
        const T record{};
        visit(probe, record);
        return probe.found;
    }();
    return found;
}
}  // namespace record_traits

// One record of a list argument (core of ArgsReader's vector fields): an
// object read by key (other keys skipped) or an array of exactly its fields
// in order. A text field must be a string; a json field takes any value,
// null included; a whole number is read as a field of a nested argument
// record (the errors of `Args`). Every error names the list's key.
class ListItemReader {
public:
    ListItemReader(const Args& a, std::string_view key, const json& item, std::span<const std::string_view> keys,
                   std::string_view record = {})
        : a_(a), key_(key), item_(item), keys_(keys), record_(record) {}

    void field(std::string_view name, std::string& v) {
        const json& value = member(name);
        if (!value.is_string())
            a_.invalid(key_, fmt::format("invalid type: {}, expected a string", describe_json(value)));
        v = value.get<std::string>();
    }
    void field(std::string_view name, json& v) { v = member(name); }
    // Any number.
    void field(std::string_view name, double& v) {
        const json& value = member(name);
        if (!value.is_number()) a_.invalid(key_, fmt::format("invalid type: {}, expected f64", describe_json(value)));
        v = value.get<double>();
    }
    void field(std::string_view name, std::int32_t& v) { v = nested().i32(name); }
    void field(std::string_view name, std::int64_t& v) { v = nested().i64(name); }
    void field(std::string_view name, std::optional<std::int64_t>& v) { v = nested().opt_i64(name); }

private:
    // The item as the arguments of a record nested under the list's key,
    // read once for all its number fields.
    const Args& nested() {
        if (!nested_) {
            const auto holder = Payload::from_json(json{{std::string(key_), item_}});
            const Args outer(a_.command(), holder);
            nested_.emplace(outer.object(key_, record_, keys_));
        }
        return *nested_;
    }
    const json& member(std::string_view name) const {
        if (item_.is_array()) {
            const auto at = std::find(keys_.begin(), keys_.end(), name);
            return item_.at(static_cast<std::size_t>(at - keys_.begin()));
        }
        const auto it = item_.find(std::string(name));
        if (it == item_.end()) a_.invalid(key_, fmt::format("missing field `{}`", name));
        return *it;
    }

    const Args& a_;
    std::string_view key_;
    const json& item_;
    std::span<const std::string_view> keys_;
    std::string_view record_;
    std::optional<Args> nested_;
};

// An optional text argument that also tells whether its key was sent at all:
// an explicit null is given (a record where it means "clear it"), a missing
// key is not.
struct GivenText {
    bool given = false;
    std::optional<std::string> value;
};

// A token field that is looked up exactly as sent (TokenForm::AsGiven);
// a plain SessionToken field is trimmed first, as most commands do.
struct AsGivenToken : SessionToken {};

// Reads an argument record through `Args`, one field after the other in
// visit order: the first field that is missing or of the wrong type fails
// with the very text `Args` gives for it, as a handler reading the same
// keys in the same order did. A token field keeps its place in that order
// and is remembered for the session check (core/binding.hpp).
class ArgsReader {
public:
    explicit ArgsReader(const Args& a) : a_(a) {}

    const SessionToken* token = nullptr;

    void field(std::string_view key, std::string& v) { v = a_.str(key); }
    void field(std::string_view key, std::optional<std::string>& v) { v = a_.opt_str(key); }
    void field(std::string_view key, GivenText& v) {
        v.given = a_.given(key);
        v.value = a_.opt_str(key);
    }
    void field(std::string_view key, bool& v) { v = a_.boolean(key); }
    void field(std::string_view key, std::optional<bool>& v) { v = a_.opt_bool(key); }
    void field(std::string_view key, std::int32_t& v) { v = a_.i32(key); }
    void field(std::string_view key, std::optional<std::int32_t>& v) { v = a_.opt_i32(key); }
    void field(std::string_view key, std::int64_t& v) { v = a_.i64(key); }
    void field(std::string_view key, std::optional<std::int64_t>& v) { v = a_.opt_i64(key); }
    // A required port: present and not null, then a u16.
    void field(std::string_view key, std::uint16_t& v) {
        (void)a_.value(key);
        v = *a_.opt_u16(key);
    }
    void field(std::string_view key, std::optional<std::uint16_t>& v) { v = a_.opt_u16(key); }
    void field(std::string_view key, std::uint32_t& v) { v = a_.u32(key); }
    void field(std::string_view key, std::optional<std::uint32_t>& v) { v = a_.opt_u32(key); }
    void field(std::string_view key, std::uint64_t& v) { v = a_.u64(key); }
    void field(std::string_view key, std::optional<std::uint64_t>& v) { v = a_.opt_u64(key); }
    void field(std::string_view key, double& v) { v = a_.f64(key); }
    void field(std::string_view key, std::optional<double>& v) { v = a_.opt_f64(key); }
    void field(std::string_view key, Bytes& v) { v = a_.bytes(key); }
    void field(std::string_view key, std::optional<Bytes>& v) { v = a_.opt_bytes(key); }
    void field(std::string_view key, std::vector<std::string>& v) { v = a_.str_list(key); }
    void field(std::string_view key, std::optional<std::vector<std::string>>& v) { v = a_.opt_str_list(key); }
    void field(std::string_view key, std::vector<std::int32_t>& v) { v = a_.i32_list(key); }
    void field(std::string_view key, std::vector<std::int64_t>& v) { v = a_.i64_list(key); }
    void field(std::string_view key, json& v) { v = a_.value(key); }
    void field(std::string_view key, std::optional<json>& v) { v = a_.opt_value(key); }
    void field(std::string_view, SessionToken& v) {
        v = read_token(a_, TokenForm::Trimmed);
        token = &v;
    }
    void field(std::string_view, AsGivenToken& v) {
        static_cast<SessionToken&>(v) = read_token(a_, TokenForm::AsGiven);
        token = &v;
    }
    template <typename T>
    requires record_traits::own_reader<T>
    void field(std::string_view key, T& v) { v = T::read_arg(a_, key); }
    template <typename T>
    requires record_traits::record<T>
    void field(std::string_view key, T& v) {
        require_exact_length<T>(key);
        read_nested(a_.object(key, record_name(&v), positional_keys<T>()), v);
    }
    // Any number, held as a 32-bit float.
    void field(std::string_view key, float& v) { v = static_cast<float>(a_.f64(key)); }
    // A list of records, each read by ListItemReader.
    template <typename T>
    requires record_traits::record<T>
    void field(std::string_view key, std::vector<T>& v) {
        const json& list = a_.value(key);
        if (!list.is_array())
            a_.invalid(key, fmt::format("invalid type: {}, expected a sequence", describe_json(list)));
        const auto keys = record_traits::field_keys<T>();
        const T* none = nullptr;
        v.clear();
        v.reserve(list.size());
        for (const auto& item : list) {
            if (item.is_array() && item.size() != keys.size()) {
                a_.invalid(key, fmt::format("invalid length {}, expected struct {} with {} elements", item.size(),
                                            record_name(none), keys.size()));
            }
            if (!item.is_object() && !item.is_array()) {
                a_.invalid(key,
                           fmt::format("invalid type: {}, expected struct {}", describe_json(item), record_name(none)));
            }
            ListItemReader reader(a_, key, item, keys, record_name(none));
            visit(reader, v.emplace_back());
        }
    }
    template <typename T>
    requires record_traits::record<T>
    void field(std::string_view key, std::optional<T>& v) {
        const T* none = nullptr;
        require_exact_length<T>(key);
        if (auto inner = a_.opt_object(key, record_name(none), positional_keys<T>())) {
            read_nested(*inner, v.emplace());
        } else {
            v.reset();
        }
    }

private:
    template <typename T>
    static std::span<const std::string_view> positional_keys() {
        if (record_traits::positional(static_cast<const T*>(nullptr))) return record_traits::field_keys<T>();
        return {};
    }
    // The array form of an exact positional record holds all its fields.
    template <typename T>
    void require_exact_length(std::string_view key) const {
        if constexpr (record_traits::exact_positional(static_cast<const T*>(nullptr))) {
            const T* none = nullptr;
            const auto keys = record_traits::field_keys<T>();
            const auto value = a_.opt_value(key);
            if (value && value->is_array() && value->size() != keys.size()) {
                a_.invalid(key, fmt::format("invalid length {}, expected struct {} with {} elements", value->size(),
                                            record_name(none), keys.size()));
            }
        }
    }
    template <typename T>
    static void read_nested(const Args& inner, T& v) {
        ArgsReader reader(inner);
        visit(reader, v);
    }

    const Args& a_;
};

// The argument record of a call, read as described above.
template <typename T>
T read_args(const Args& a) {
    T record{};
    ArgsReader reader(a);
    visit(reader, record);
    return record;
}

// ---- TypeScript ----

// The TypeScript of records for the front end: one interface per record and
// one strict decoder per record a reply carries, each written once, the
// records a record holds before it. A decoder throws a DecodeError naming
// the field (`TeamInfo.members[2].x`) when a value is missing or of the
// wrong type; it never turns it into 0 or "". The decoders' helpers are the
// `d` of ui/src/shell/bridge/decode.ts.
class TypeScriptRecords {
public:
    enum class Side { Reply, Arguments };

    // The TypeScript type of T (its records registered), e.g. "TeamMember[]".
    template <typename T>
    std::string type_of(Side side);
    // The decoder of T, e.g. "d.list(decodeTeamMember)".
    template <typename T>
    std::string decoder_of();

    // Every interface and decoder, in the order they were first met.
    std::string text() const;
    // Two different records that took the same name (the area's file would
    // not compile): described once each.
    const std::vector<std::string>& conflicts() const { return conflicts_; }

    struct Field {
        std::string key;
        std::string type;
        std::string decoder;
        bool optional = false;
        bool left_out = false;  // a reply may leave the key out (UnlessDefault)
    };

private:
    template <typename T>
    struct FieldLister;

    struct Entry {
        std::string name;
        std::vector<Field> fields;
        bool decoded = false;  // a reply holds it: its decoder is written
        bool arguments = false;
        bool array_form = false;  // a tuple of its fields
    };
    // Registers a record (false: it was known already, under this shape).
    bool add(std::string_view name, Side side, std::vector<Field> fields, bool array_form = false);
    static std::string array_form_text(const Entry& e);

    std::vector<Entry> entries_;
    std::vector<std::string> conflicts_;
};

template <typename T>
struct TypeScriptRecords::FieldLister {
    TypeScriptRecords& out;
    Side side;
    std::vector<Field> fields;

    template <typename F>
    static constexpr bool optional_field() {
        if constexpr (record_traits::own_reader<F>) {
            return record_traits::is_optional<typename F::ts_form>::value;
        } else {
            return record_traits::is_optional<F>::value || record_traits::is_optional_key<F>::value;
        }
    }

    template <typename F>
    void field(std::string_view key, const F&) {
        // The token of the arguments (a SessionToken, or a text some commands
        // take as optional) is added by the front end's `withToken`.
        if (side == Side::Arguments && key == "token" && !std::is_same_v<F, TokenNamedText>) return;
        if constexpr (!std::is_base_of_v<SessionToken, F>) {
            fields.push_back(
                Field{std::string(key), out.type_of<F>(side), side == Side::Reply ? out.decoder_of<F>() : std::string(),
                      optional_field<F>() || std::is_same_v<F, GivenText>, record_traits::is_unless_default<F>::value});
        }
    }
};

template <typename T>
std::string TypeScriptRecords::type_of(Side side) {
    using namespace record_traits;
    if constexpr (own_reader<T>) {
        return type_of<typename T::ts_form>(side);
    } else if constexpr (is_optional_key<T>::value) {
        return type_of<std::optional<typename T::value_type>>(side);
    } else if constexpr (is_unless_default<T>::value) {
        return type_of<typename T::value_type>(side);
    } else if constexpr (is_json_text<T>::value) {
        return type_of<typename T::form>(side);
    } else if constexpr (std::is_same_v<T, std::nullptr_t>) {
        return "null";
    } else if constexpr (std::is_same_v<T, bool>) {
        return "boolean";
    } else if constexpr (std::is_floating_point_v<T>) {
        // A reply's value that is not finite travels as null.
        return side == Side::Reply ? "number | null" : "number";
    } else if constexpr (std::is_arithmetic_v<T>) {
        return "number";
    } else if constexpr (std::is_same_v<T, std::string>) {
        return "string";
    } else if constexpr (std::is_same_v<T, json>) {
        return "unknown";
    } else if constexpr (std::is_same_v<T, GivenText>) {
        return "string | null";
    } else if constexpr (optional_floating<T>::value) {
        return type_of<typename T::value_type>(side);
    } else if constexpr (is_optional<T>::value) {
        return type_of<typename T::value_type>(side) + " | null";
    } else if constexpr (is_vector<T>::value) {
        auto inner = type_of<typename T::value_type>(side);
        return inner.find(' ') == std::string::npos ? inner + "[]" : "(" + inner + ")[]";
    } else {
        static_assert(record<T>, "a field type with no TypeScript form");
        FieldLister<T> lister{*this, side, {}};
        const T record{};
        visit(lister, record);
        add(typescript_name_of(&record), side, std::move(lister.fields), record_traits::array_reply(&record));
        return std::string(typescript_name_of(&record));
    }
}

template <typename T>
std::string TypeScriptRecords::decoder_of() {
    using namespace record_traits;
    if constexpr (own_reader<T>) {
        return decoder_of<typename T::ts_form>();
    } else if constexpr (is_optional_key<T>::value) {
        return decoder_of<std::optional<typename T::value_type>>();
    } else if constexpr (is_unless_default<T>::value) {
        return "d.optional(" + decoder_of<typename T::value_type>() + ")";
    } else if constexpr (is_json_text<T>::value) {
        return decoder_of<typename T::form>();
    } else if constexpr (std::is_same_v<T, std::nullptr_t>) {
        return "d.nothing";
    } else if constexpr (std::is_same_v<T, bool>) {
        return "d.bool";
    } else if constexpr (std::is_integral_v<T>) {
        return "d.int";
    } else if constexpr (std::is_floating_point_v<T>) {
        return "d.nullable(d.num)";
    } else if constexpr (std::is_same_v<T, std::string>) {
        return "d.str";
    } else if constexpr (std::is_same_v<T, json>) {
        return "d.any";
    } else if constexpr (std::is_same_v<T, GivenText>) {
        return "d.nullable(d.str)";
    } else if constexpr (optional_floating<T>::value) {
        return decoder_of<typename T::value_type>();
    } else if constexpr (is_optional<T>::value) {
        return "d.nullable(" + decoder_of<typename T::value_type>() + ")";
    } else if constexpr (is_vector<T>::value) {
        return "d.list(" + decoder_of<typename T::value_type>() + ")";
    } else {
        const T* none = nullptr;
        type_of<T>(Side::Reply);
        return "decode" + std::string(typescript_name_of(none));
    }
}

// What the front end knows of one command bound with records: its argument
// interface, its reply type and the reply's decoder.
struct CommandTypes {
    std::string args;
    std::string reply;
    std::string decoder;
    bool takes_token = false;  // the record holds the token itself (a "token" field)
};

template <typename A, typename R>
CommandTypes command_types(TypeScriptRecords& ts) {
    CommandTypes out;
    out.args = ts.type_of<A>(TypeScriptRecords::Side::Arguments);
    out.reply = ts.type_of<R>(TypeScriptRecords::Side::Reply);
    out.decoder = ts.decoder_of<R>();
    out.takes_token = record_traits::takes_session_token<A>();
    return out;
}

}  // namespace qzn
