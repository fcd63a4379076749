#pragma once
// The JSON form of the games' plain records, shared by every module whose
// records name their fields once, in order, in a `visit` found beside them:
//
//   template <typename V, typename R> requires std::same_as<std::remove_const_t<R>, Room>
//   void visit(V& v, R& r) { v.field("id", r.id); ... }
//   constexpr std::string_view record_name(const Room*) { return "Room"; }
//
// Writers: compact, keys in field order, absent optionals as null; the text
// writer writes the bytes the ordered JSON value would dump (invalid UTF-8
// replaced), straight into one string.
//
// The strict reader fills a record from the parser's events, without building
// a JSON value: a record is an object (keys in any order, unknown keys
// skipped with their whole value, no key twice, every key but the optional
// ones) or an array of every field's value in order; integers must be whole
// numbers of the field's width (u64 refuses negatives); a list is an array
// (null is no empty list); nothing but white space may follow the record.
// Field types: i32, i64, u64, bool, text, optional text, optional i32,
// vectors of any of these or of records, and records.
#include <algorithm>
#include <array>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/json.hpp"
#include "games/record_text.hpp"

namespace qzn::games {

// ---- writers ----

class RecordValueWriter {
public:
    explicit RecordValueWriter(json& object) : object_(object) {}

    template <typename T>
    void field(std::string_view name, const T& value) {
        object_[std::string(name)] = of(value);
    }

    static json of(std::int64_t value) { return value; }
    static json of(std::uint64_t value) { return value; }
    static json of(std::int32_t value) { return value; }
    static json of(bool value) { return value; }
    static json of(const std::string& value) { return value; }
    template <typename T>
    static json of(const std::optional<T>& value) {
        return value ? of(*value) : json(nullptr);
    }
    template <typename T>
    static json of(const std::vector<T>& items) {
        json list = json::array();
        for (const auto& item : items) list.push_back(of(item));
        return list;
    }
    template <typename T>
    static json of(const T& record) {
        json object = json::object();
        RecordValueWriter writer(object);
        visit(writer, record);
        return object;
    }

private:
    json& object_;
};

// The text writer of every game's records (record_text.hpp).
using RecordTextWriter = qzn::RecordTextWriter;

// The ordered JSON value of a record.
template <typename T>
json record_value(const T& record) {
    return RecordValueWriter::of(record);
}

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

template <typename T>
struct is_vector : std::false_type {};
template <typename T>
struct is_vector<std::vector<T>> : std::true_type {};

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

// The parser's handler; the non-template work lives in record_codec.cpp.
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
        Slot slot;                            // the record or list being read
        Fields fields{};                      // Object and Array: the record's fields
        std::size_t index = 0;                // Array: values read so far
        std::uint64_t seen = 0;               // Object: fields given so far
        Slot pending;                         // Object: where the value of the last key goes
        std::vector<std::string> other_keys;  // keys that are no field, refused when repeated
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

}  // namespace qzn::games
