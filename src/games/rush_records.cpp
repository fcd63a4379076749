#include "games/rush_records.hpp"

#include <algorithm>
#include <array>
#include <concepts>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

namespace qzn::rush {

namespace {

// ---- the fields of every record, each named once in order ----
//
// The JSON writers walk them on const records, the snapshot reader on the
// record it fills: `v.field(key, member)` is called for every field in order.

template <typename V, typename R>
requires std::same_as<std::remove_const_t<R>, RoomDTO>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("code", r.code);
    v.field("host_user", r.host_user);
    v.field("status", r.status);
    v.field("mode", r.mode);
    v.field("is_host", r.is_host);
    v.field("member_count", r.member_count);
    v.field("max_players", r.max_players);
}

template <typename V, typename R>
requires std::same_as<std::remove_const_t<R>, RushPlayerDTO>
void visit(V& v, R& p) {
    v.field("seat", p.seat);
    v.field("user_id", p.user_id);
    v.field("pseudo", p.pseudo);
    v.field("avatar_url", p.avatar_url);
    v.field("x", p.x);
    v.field("y", p.y);
    v.field("connected", p.connected);
    v.field("score", p.score);
    v.field("carried", p.carried);
    v.field("revealed", p.revealed);
}

template <typename V, typename R>
requires std::same_as<std::remove_const_t<R>, FragmentDTO>
void visit(V& v, R& f) {
    v.field("x", f.x);
    v.field("y", f.y);
    v.field("value", f.value);
    v.field("rare", f.rare);
}

template <typename V, typename R>
requires std::same_as<std::remove_const_t<R>, StationDTO>
void visit(V& v, R& s) {
    v.field("x", s.x);
    v.field("y", s.y);
    v.field("center", s.center);
}

template <typename V, typename R>
requires std::same_as<std::remove_const_t<R>, RushStateDTO>
void visit(V& v, R& s) {
    v.field("room", s.room);
    v.field("width", s.width);
    v.field("height", s.height);
    v.field("my_seat", s.my_seat);
    v.field("phase", s.phase);
    v.field("elapsed_secs", s.elapsed_secs);
    v.field("remaining_secs", s.remaining_secs);
    v.field("reveal_active", s.reveal_active);
    v.field("players", s.players);
    v.field("fragments", s.fragments);
    v.field("stations", s.stations);
    v.field("finished", s.finished);
    v.field("winner_seat", s.winner_seat);
}

template <typename V, typename R>
requires std::same_as<std::remove_const_t<R>, LobbyMember>
void visit(V& v, R& m) {
    v.field("user_id", m.user_id);
    v.field("pseudo", m.pseudo);
    v.field("avatar_url", m.avatar_url);
    v.field("is_host", m.is_host);
    v.field("seat", m.seat);
}

template <typename V, typename R>
requires std::same_as<std::remove_const_t<R>, GameLobby>
void visit(V& v, R& lobby) {
    v.field("room", lobby.room);
    v.field("members", lobby.members);
}

std::string compact(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// ---- the writers ----
//
// The JSON value writer and the text writer walk the same field lists. The
// snapshot text is written straight into one string, as the host stores it at
// every poll; both give the same bytes (record_text(x) ==
// record_json(x).dump() with invalid UTF-8 replaced).

class ValueWriter {
public:
    explicit ValueWriter(json& object) : object_(object) {}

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
        return value ? json(*value) : json(nullptr);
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
        ValueWriter writer(object);
        visit(writer, record);
        return object;
    }

private:
    json& object_;
};

class TextWriter {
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
            out.append(compact(json(value)));  // escapes, and replaces invalid UTF-8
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
        open('{');
        visit(*this, record);
        out.push_back('}');
        first_ = false;
    }

private:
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

template <typename T>
std::string text_of(const T& record, std::size_t reserve) {
    TextWriter w;
    w.out.reserve(reserve);
    w.write(record);
    return std::move(w.out);
}

// ---- the strict snapshot reader ----
//
// The parser's events fill the RushStateDTO directly, without building a JSON
// value first. Every value is checked against the field it lands in as it
// arrives: a record is an object (keys in any order, unknown keys skipped
// with their whole value, no key twice, every required key) or an array of
// every field's value in order; integers must be whole numbers of the field's
// width; nothing but white space may follow the record (the parser's strict
// mode refuses the rest).

enum class Kind {
    I32,
    I64,
    U64,
    Bool,
    Text,
    OptText,
    OptI32,
    Players,    // list of RushPlayerDTO
    Fragments,  // list of FragmentDTO
    Stations,   // list of StationDTO
    Room,
    Player,
    Fragment,
    Station,
    State,
    Skip,  // the value of a key that is no field
};

bool is_record(Kind k) {
    return k == Kind::Room || k == Kind::Player || k == Kind::Fragment || k == Kind::Station || k == Kind::State;
}
bool is_list(Kind k) {
    return k == Kind::Players || k == Kind::Fragments || k == Kind::Stations;
}
bool is_optional(Kind k) {
    return k == Kind::OptText || k == Kind::OptI32;
}

struct Slot {
    Kind kind = Kind::Skip;
    void* target = nullptr;
    std::string_view key;
};

template <typename T>
constexpr Kind kind_of() {
    if constexpr (std::is_same_v<T, std::int32_t>) return Kind::I32;
    if constexpr (std::is_same_v<T, std::int64_t>) return Kind::I64;
    if constexpr (std::is_same_v<T, std::uint64_t>) return Kind::U64;
    if constexpr (std::is_same_v<T, bool>) return Kind::Bool;
    if constexpr (std::is_same_v<T, std::string>) return Kind::Text;
    if constexpr (std::is_same_v<T, std::optional<std::string>>) return Kind::OptText;
    if constexpr (std::is_same_v<T, std::optional<std::int32_t>>) return Kind::OptI32;
    if constexpr (std::is_same_v<T, std::vector<RushPlayerDTO>>) return Kind::Players;
    if constexpr (std::is_same_v<T, std::vector<FragmentDTO>>) return Kind::Fragments;
    if constexpr (std::is_same_v<T, std::vector<StationDTO>>) return Kind::Stations;
    if constexpr (std::is_same_v<T, RoomDTO>) return Kind::Room;
    if constexpr (std::is_same_v<T, RushPlayerDTO>) return Kind::Player;
    if constexpr (std::is_same_v<T, FragmentDTO>) return Kind::Fragment;
    if constexpr (std::is_same_v<T, StationDTO>) return Kind::Station;
    return Kind::Skip;
}

// The fields of one record being filled, in order, from its `visit`.
struct Fields {
    std::array<Slot, 13> slots{};
    std::size_t count = 0;

    template <typename T>
    void field(std::string_view key, T& member) {
        static_assert(kind_of<T>() != Kind::Skip, "a field type the reader does not know");
        slots[count++] = Slot{kind_of<T>(), &member, key};
    }
};

Fields fields_of(Kind record, void* target) {
    Fields f;
    switch (record) {
        case Kind::Room: visit(f, *static_cast<RoomDTO*>(target)); break;
        case Kind::Player: visit(f, *static_cast<RushPlayerDTO*>(target)); break;
        case Kind::Fragment: visit(f, *static_cast<FragmentDTO*>(target)); break;
        case Kind::Station: visit(f, *static_cast<StationDTO*>(target)); break;
        default: visit(f, *static_cast<RushStateDTO*>(target)); break;
    }
    return f;
}

std::string_view form_of(Kind record) {
    switch (record) {
        case Kind::Room: return "RoomDTO";
        case Kind::Player: return "RushPlayerDTO";
        case Kind::Fragment: return "FragmentDTO";
        case Kind::Station: return "StationDTO";
        default: return "RushStateDTO";
    }
}

std::string_view expected_name(Kind k) {
    switch (k) {
        case Kind::I32:
        case Kind::OptI32: return "i32";
        case Kind::I64: return "i64";
        case Kind::U64: return "u64";
        case Kind::Bool: return "a boolean";
        case Kind::Text:
        case Kind::OptText: return "a string";
        default: return "a sequence";
    }
}

class SnapshotHandler final : public nlohmann::json_sax<json> {
public:
    explicit SnapshotHandler(RushStateDTO& state) : root_{Kind::State, &state, {}} {}

    std::string error;

    bool null() override {
        Slot s = next_slot();
        if (!error.empty()) return false;
        switch (s.kind) {
            case Kind::Skip: return true;
            case Kind::OptText: static_cast<std::optional<std::string>*>(s.target)->reset(); return true;
            case Kind::OptI32: static_cast<std::optional<std::int32_t>*>(s.target)->reset(); return true;
            default: return wrong_type(s, "null");
        }
    }

    bool boolean(bool value) override {
        Slot s = next_slot();
        if (!error.empty()) return false;
        if (s.kind == Kind::Skip) return true;
        if (s.kind != Kind::Bool) return wrong_type(s, "boolean");
        *static_cast<bool*>(s.target) = value;
        return true;
    }

    bool number_integer(number_integer_t value) override {
        Slot s = next_slot();
        if (!error.empty()) return false;
        if (s.kind == Kind::U64) {
            if (value < 0) return out_of_range(s, fmt::format("{}", value));
            *static_cast<std::uint64_t*>(s.target) = static_cast<std::uint64_t>(value);
            return true;
        }
        return whole(s, value, fmt::format("{}", value));
    }

    bool number_unsigned(number_unsigned_t value) override {
        Slot s = next_slot();
        if (!error.empty()) return false;
        if (s.kind == Kind::U64) {
            *static_cast<std::uint64_t*>(s.target) = value;
            return true;
        }
        if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return whole(s, static_cast<std::int64_t>(value), fmt::format("{}", value));
        }
        if (s.kind == Kind::Skip) return true;
        if (s.kind == Kind::I32 || s.kind == Kind::I64 || s.kind == Kind::OptI32) {
            return out_of_range(s, fmt::format("{}", value));
        }
        return wrong_type(s, "integer");
    }

    bool number_float(number_float_t, const string_t&) override {
        Slot s = next_slot();
        if (!error.empty()) return false;
        if (s.kind == Kind::Skip) return true;
        return wrong_type(s, "floating point number");
    }

    bool string(string_t& value) override {
        Slot s = next_slot();
        if (!error.empty()) return false;
        switch (s.kind) {
            case Kind::Skip: return true;
            case Kind::Text: *static_cast<std::string*>(s.target) = std::move(value); return true;
            case Kind::OptText: *static_cast<std::optional<std::string>*>(s.target) = std::move(value); return true;
            default: return wrong_type(s, "string");
        }
    }

    bool binary(binary_t&) override { return refuse("binary values are not JSON text"); }

    bool start_object(std::size_t) override {
        Slot s = next_slot();
        if (!error.empty() || !room_to_open()) return false;
        if (s.kind == Kind::Skip) {
            frames_.push_back(frame(Mode::SkipObject, Kind::Skip, nullptr));
            return true;
        }
        if (!is_record(s.kind)) {
            bool go_on = wrong_type(s, "map");
            if (go_on) frames_.push_back(frame(Mode::SkipObject, Kind::Skip, nullptr));
            return go_on;
        }
        frames_.push_back(frame(Mode::Object, s.kind, s.target, fields_of(s.kind, s.target)));
        return true;
    }

    bool start_array(std::size_t) override {
        Slot s = next_slot();
        if (!error.empty() || !room_to_open()) return false;
        if (s.kind == Kind::Skip) {
            frames_.push_back(frame(Mode::SkipArray, Kind::Skip, nullptr));
        } else if (is_record(s.kind)) {
            frames_.push_back(frame(Mode::Array, s.kind, s.target, fields_of(s.kind, s.target)));
        } else if (is_list(s.kind)) {
            frames_.push_back(frame(Mode::List, s.kind, s.target));
        } else {
            bool go_on = wrong_type(s, "sequence");
            if (go_on) frames_.push_back(frame(Mode::SkipArray, Kind::Skip, nullptr));
            return go_on;
        }
        return true;
    }

    bool key(string_t& name) override {
        Frame& f = frames_.back();
        if (f.mode == Mode::Object) {
            for (std::size_t i = 0; i < f.fields.count; ++i) {
                if (f.fields.slots[i].key != name) continue;
                if (f.seen & (1u << i)) return refuse(fmt::format("duplicate field `{}`", name));
                f.seen |= 1u << i;
                f.pending = f.fields.slots[i];
                return true;
            }
        }
        for (const auto& other : f.other_keys) {
            if (other == name) return refuse(fmt::format("duplicate field `{}`", name));
        }
        f.other_keys.push_back(name);
        f.pending = Slot{};
        return true;
    }

    bool end_object() override {
        const Frame& f = frames_.back();
        if (f.mode == Mode::Object) {
            for (std::size_t i = 0; i < f.fields.count; ++i) {
                const Slot& field = f.fields.slots[i];
                if (!is_optional(field.kind) && (f.seen & (1u << i)) == 0) {
                    return refuse(fmt::format("missing field `{}` in struct {}", field.key, form_of(f.kind)));
                }
            }
        }
        frames_.pop_back();
        return true;
    }

    bool end_array() override {
        const Frame& f = frames_.back();
        if (f.mode == Mode::Array) {
            if (f.index != f.fields.count) return wrong_length(f.index, f);
            if (!f.deferred.empty()) return refuse(f.deferred);
        }
        frames_.pop_back();
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& fault) override {
        if (error.empty()) error = fault.what();
        return false;
    }

private:
    enum class Mode { Object, Array, List, SkipObject, SkipArray };

    struct Frame {
        Mode mode = Mode::SkipObject;
        Kind kind = Kind::Skip;  // the record or list being read
        void* target = nullptr;
        Fields fields{};                      // Object and Array: the record's fields
        std::size_t index = 0;                // Array: values read so far
        std::uint32_t seen = 0;               // Object: fields given so far
        Slot pending;                         // Object: where the value of the last key goes
        std::vector<std::string> other_keys;  // keys that are no field, refused when repeated
        // Array: the first value of the wrong type. A short array shifts its
        // values, so the wrong count is named first, once the array ends.
        std::string deferred;
    };

    static Frame frame(Mode mode, Kind kind, void* target, Fields fields = {}) {
        Frame f;
        f.mode = mode;
        f.kind = kind;
        f.target = target;
        f.fields = fields;
        return f;
    }

    // Where the value that starts now goes.
    Slot next_slot() {
        from_array_ = false;
        if (frames_.empty()) return root_;
        Frame& f = frames_.back();
        switch (f.mode) {
            case Mode::Object:
            case Mode::SkipObject: return f.pending;
            case Mode::SkipArray: return Slot{};
            case Mode::Array: {
                if (f.index >= f.fields.count) {
                    wrong_length(f.index + 1, f);
                    return Slot{};
                }
                std::size_t i = f.index++;
                if (!f.deferred.empty()) return Slot{};
                from_array_ = true;
                return f.fields.slots[i];
            }
            case Mode::List: break;
        }
        switch (f.kind) {
            case Kind::Players:
                return Slot{Kind::Player, &static_cast<std::vector<RushPlayerDTO>*>(f.target)->emplace_back(),
                            "players"};
            case Kind::Fragments:
                return Slot{Kind::Fragment, &static_cast<std::vector<FragmentDTO>*>(f.target)->emplace_back(),
                            "fragments"};
            default:
                return Slot{Kind::Station, &static_cast<std::vector<StationDTO>*>(f.target)->emplace_back(),
                            "stations"};
        }
    }

    bool whole(const Slot& s, std::int64_t value, const std::string& text) {
        switch (s.kind) {
            case Kind::Skip: return true;
            case Kind::I64: *static_cast<std::int64_t*>(s.target) = value; return true;
            case Kind::I32:
            case Kind::OptI32: {
                if (value < std::numeric_limits<std::int32_t>::min() ||
                    value > std::numeric_limits<std::int32_t>::max()) {
                    return out_of_range(s, text);
                }
                auto narrow = static_cast<std::int32_t>(value);
                if (s.kind == Kind::I32) {
                    *static_cast<std::int32_t*>(s.target) = narrow;
                } else {
                    *static_cast<std::optional<std::int32_t>*>(s.target) = narrow;
                }
                return true;
            }
            default: return wrong_type(s, "integer");
        }
    }

    bool room_to_open() {
        if (frames_.size() < kMaxJsonDepth) return true;
        return refuse(too_deep_text());
    }

    bool wrong_type(const Slot& s, std::string_view found) {
        if (is_record(s.kind)) {
            return mismatch(fmt::format("invalid type: {}, expected struct {}", found, form_of(s.kind)));
        }
        return mismatch(fmt::format("invalid type: {} for `{}`, expected {}", found, s.key, expected_name(s.kind)));
    }

    bool out_of_range(const Slot& s, const std::string& text) {
        return mismatch(fmt::format("invalid value: {} for `{}`, expected {}", text, s.key, expected_name(s.kind)));
    }

    // A value that does not fit its field: refused at once, or at the end of
    // the array form it came in (true: reading goes on, skipping the rest).
    bool mismatch(std::string message) {
        if (!from_array_) return refuse(std::move(message));
        Frame& f = frames_.back();
        if (f.deferred.empty()) f.deferred = std::move(message);
        return true;
    }

    bool wrong_length(std::size_t found, const Frame& f) {
        return refuse(fmt::format("invalid length {}, expected struct {} with {} elements", found, form_of(f.kind),
                                  f.fields.count));
    }

    bool refuse(std::string message) {
        if (error.empty()) error = std::move(message);
        return false;
    }

    Slot root_;
    std::vector<Frame> frames_;
    bool from_array_ = false;  // the last slot is a field of the array form on top
};

}  // namespace

json record_json(const RoomDTO& room) {
    return ValueWriter::of(room);
}
json record_json(const RushPlayerDTO& player) {
    return ValueWriter::of(player);
}
json record_json(const FragmentDTO& fragment) {
    return ValueWriter::of(fragment);
}
json record_json(const StationDTO& station) {
    return ValueWriter::of(station);
}
json record_json(const RushStateDTO& state) {
    return ValueWriter::of(state);
}
json record_json(const LobbyMember& member) {
    return ValueWriter::of(member);
}
json record_json(const GameLobby& lobby) {
    return ValueWriter::of(lobby);
}

std::string record_text(const RoomDTO& room) {
    return text_of(room, 160);
}
std::string record_text(const RushStateDTO& state) {
    return text_of(state, 512 + 160 * state.players.size() + 40 * state.fragments.size());
}
std::string record_text(const GameLobby& lobby) {
    return text_of(lobby, 160 + 96 * lobby.members.size());
}

std::string rush_lobby_json(GameLobby lobby) {
    GameLobby owned = std::move(lobby);
    return record_text(owned);
}

RushStateRead read_rush_state(std::string_view text) {
    RushStateRead out;
    RushStateDTO state;
    SnapshotHandler handler(state);
    bool read = json::sax_parse(text, &handler);
    if (read && handler.error.empty()) {
        out.state = std::move(state);
    } else {
        out.error = handler.error.empty() ? std::string("unreadable snapshot") : handler.error;
    }
    return out;
}

RushStateDTO rush_idle_state(RoomDTO room, std::int32_t my_seat, bool finished) {
    RushStateDTO s;
    s.room = std::move(room);
    s.width = kWidth;
    s.height = kHeight;
    s.my_seat = my_seat;
    s.phase = "collecte";
    s.elapsed_secs = 0;
    s.remaining_secs = kMatchSecs;
    s.reveal_active = false;
    s.finished = finished;
    s.winner_seat.reset();
    return s;
}

std::vector<InputRow> read_input_rows(const db::Rows& rows) {
    std::vector<InputRow> out;
    out.reserve(rows.size());
    for (const auto& row : rows) {
        InputRow input;
        if (row.size() > 0) {
            const db::Value& seat = row.at(0);
            if (const auto* v = std::get_if<std::int64_t>(&seat)) {
                if (*v >= std::numeric_limits<std::int32_t>::min() && *v <= std::numeric_limits<std::int32_t>::max()) {
                    input.seat = static_cast<std::int32_t>(*v);
                }
            } else if (const auto* u = std::get_if<std::uint64_t>(&seat)) {
                if (*u <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
                    input.seat = static_cast<std::int32_t>(*u);
                }
            }
        }
        if (row.size() > 1) {
            if (const auto* text = std::get_if<std::string>(&row.at(1))) input.dir = *text;
        }
        out.push_back(std::move(input));
    }
    return out;
}

}  // namespace qzn::rush
