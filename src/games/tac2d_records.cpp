/*
 * Turns a match state into compact JSON text and back, and fills in the parts that depend on the
 * viewer or come from the fixed arena. Writing walks the value tree from record_value and prints
 * floats at 32-bit precision. Reading takes two passes: the parser first flattens the text into a
 * list of events, then a Reader walks that list once, guided by tables that give each record's
 * keys, their order and how to read them. A ReadFault raised on the way ends as the error text of
 * the SnapshotRead. A state read back still describes the viewer it was written for until
 * personalize_state has run.
 */
#include "games/tac2d_records.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <span>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>

#include "games/tac2d_arena.hpp"

namespace qzn::tac2d {

// ---- Writing -------------------------------------------------------------

std::string float_text(float value) {
    // JSON has no infinity or NaN. real() does not accept null, so a state's floats must be finite
    // for its snapshot to be read back.
    if (!std::isfinite(value)) return "null";
    char buf[32];
    // Without a precision argument, to_chars gives the shortest text that reads back as the same
    // float: 0.1f gives "0.1", not the longer digits of its double value. It writes no terminator,
    // hence the end pointer.
    auto done = std::to_chars(buf, buf + sizeof buf, value);
    std::string text(buf, done.ptr);
    // Keeps whole values recognisable as floats: 480 becomes "480.0", while "1e+20" already has an
    // exponent and stays as it is.
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

json float_json(float value) {
    return RecordValueWriter::short_float(value);
}

namespace {

void write_string(std::string& out, const std::string& text) {
    // Text made only of ASCII characters that need no escape is copied directly, which spares
    // building a json value. The parameter is unsigned char because a plain char may be signed,
    // and bytes from 0x80 up would then compare as negative.
    bool plain = std::all_of(text.begin(), text.end(),
                             [](unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; });
    if (plain) {
        out += '"';
        out += text;
        out += '"';
        return;
    }
    // The replace handler substitutes invalid UTF-8, where the default one would throw and lose
    // the whole snapshot because of one bad name.
    out += json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

template <typename Int>
void write_integer(std::string& out, Int value) {
    // The longest 64-bit integer, -9223372036854775808, takes 20 characters, so to_chars cannot
    // run out of room.
    char buf[24];
    auto done = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, done.ptr);
}

// The compact text of a value built by the writers here, every float printed
// as the 32-bit float it stands for.
void write_text(std::string& out, const json& value) {
    switch (value.type()) {
        case json::value_t::object: {
            out += '{';
            bool first = true;
            // Keys come out in the order of the json type's own container. The Reader looks object
            // keys up by name, so this order does not matter for reading.
            for (const auto& [key, item] : value.get_ref<const json::object_t&>()) {
                if (!first) out += ',';
                first = false;
                write_string(out, key);
                out += ':';
                write_text(out, item);
            }
            out += '}';
            return;
        }
        case json::value_t::array: {
            out += '[';
            bool first = true;
            for (const json& item : value.get_ref<const json::array_t&>()) {
                if (!first) out += ',';
                first = false;
                write_text(out, item);
            }
            out += ']';
            return;
        }
        case json::value_t::string: write_string(out, value.get_ref<const std::string&>()); return;
        case json::value_t::number_integer: write_integer(out, value.get<std::int64_t>()); return;
        case json::value_t::number_unsigned: write_integer(out, value.get<std::uint64_t>()); return;
        // The tree holds doubles. Narrowing first makes 0.10000000149011612 print as "0.1" again,
        // where dumping the double would print every digit.
        case json::value_t::number_float: out += float_text(static_cast<float>(value.get<double>())); return;
        case json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; return;
        // Null ends up here, among the kinds the writer has no case for.
        default: out += value.dump(-1, ' ', false, json::error_handler_t::replace); return;
    }
}

}  // namespace

std::string snapshot_text(const GameStateDTO& state) {
    std::string out;
    // Only a size estimate that saves reallocations: 10 players and 20 bullets reserve 2048 + 1600
    // + 640 = 4288 bytes. A longer text still fits, as the string grows.
    out.reserve(2048 + 160 * state.players.size() + 32 * state.bullets.size());
    write_text(out, record_value(state));
    return out;
}

// ---- Reading -------------------------------------------------------------

namespace {

// One event of the parser, kept flat so that reading never recurses deeper
// than the records do.
struct Event {
    enum class Kind { Null, Bool, Signed, Unsigned, Float, String, Key, BeginObject, EndObject, BeginArray, EndArray };
    // Tells which of the members below carries the value; the others keep their defaults.
    Kind kind = Kind::Null;
    bool flag = false;
    std::int64_t sint = 0;
    std::uint64_t uint = 0;
    double real = 0;
    std::string text;  // a string, a key, or a float as written
};

// Receives the parser's callbacks and records each one as an Event in text order. Returning true
// lets the parse go on, and returning false stops it with the reason left in error.
class EventList final : public nlohmann::json_sax<json> {
public:
    std::vector<Event> events;
    std::string error;

    bool null() override {
        push(Event::Kind::Null);
        return true;
    }
    bool boolean(bool value) override {
        push(Event::Kind::Bool).flag = value;
        return true;
    }
    // The parser reports only negative integers here and the others through number_unsigned, which
    // is why the Reader's number methods accept both kinds.
    bool number_integer(number_integer_t value) override {
        push(Event::Kind::Signed).sint = value;
        return true;
    }
    bool number_unsigned(number_unsigned_t value) override {
        push(Event::Kind::Unsigned).uint = value;
        return true;
    }
    // The written digits are kept beside the double so that real() can convert them straight to a
    // 32-bit float.
    bool number_float(number_float_t value, const string_t& written) override {
        Event& e = push(Event::Kind::Float);
        e.real = value;
        e.text = written;
        return true;
    }
    // The parser hands over its own buffer by mutable reference, so the text can be moved out
    // instead of copied.
    bool string(string_t& value) override {
        push(Event::Kind::String).text = std::move(value);
        return true;
    }
    // JSON text has no binary values; the override exists because the interface requires it.
    bool binary(binary_t&) override {
        error = "malformed JSON: binary value";
        return false;
    }
    bool key(string_t& name) override {
        push(Event::Kind::Key).text = std::move(name);
        return true;
    }
    // The element count is ignored: JSON text does not announce it, and the matching end event
    // closes the object.
    bool start_object(std::size_t) override {
        push(Event::Kind::BeginObject);
        return true;
    }
    bool end_object() override {
        push(Event::Kind::EndObject);
        return true;
    }
    bool start_array(std::size_t) override {
        push(Event::Kind::BeginArray);
        return true;
    }
    bool end_array() override {
        push(Event::Kind::EndArray);
        return true;
    }

    bool parse_error(std::size_t position, const std::string&, const json::exception& e) override {
        std::string_view what = e.what();
        // Recognises extra text after a complete value by the wording of the library's message. If
        // that wording changed, such input would still be refused, but with the general message.
        if (what.find("; expected end of input") != std::string_view::npos) {
            error = fmt::format("trailing characters after the snapshot at byte {}", position);
        } else {
            error = fmt::format("malformed JSON at byte {}: {}", position, what);
        }
        return false;
    }

private:
    Event& push(Event::Kind kind) {
        events.emplace_back().kind = kind;
        // The reference holds only until the next push, which may move the vector's storage, so
        // callers fill the event at once.
        return events.back();
    }
};

// Raised by Reader::fault and caught in read_snapshot, so that a badly shaped snapshot comes back
// as an error text and not as an exception.
struct ReadFault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Declared early because Field's function pointer mentions it, while Reader's own methods take
// Fields.
class Reader;

// One field of a record: its key, whether it may be missing or null, and how
// its value is read into the record.
template <typename T>
struct Field {
    std::string_view key;
    bool optional;
    // A plain function pointer is enough because the lambdas in the tables capture nothing.
    void (*read)(Reader&, T&);
};

// A cursor over the event list. Each method that reads a value consumes exactly that value and
// leaves pos_ on the event after it, and the record loops depend on this. The list must outlive
// the Reader and can be read only once, since text() moves strings out of it. After a fault the
// Reader is not to be used again: pos_ and trail_ stay where the throw left them.
class Reader {
public:
    explicit Reader(std::vector<Event>& events) : events_(events) {}

    bool at_end() const { return pos_ == events_.size(); }

    // The message ends with the current path: a room without its code gives "missing field `code`
    // at room".
    [[noreturn]] void fault(std::string_view cause) const { throw ReadFault(fmt::format("{} at {}", cause, where())); }

    const Event& peek() const {
        if (pos_ >= events_.size()) fault("unexpected end");
        return events_[pos_];
    }
    Event& next() {
        if (pos_ >= events_.size()) fault("unexpected end");
        return events_[pos_++];
    }
    bool next_is(Event::Kind kind) const { return pos_ < events_.size() && events_[pos_].kind == kind; }

    float real() {
        const Event& e = next();
        switch (e.kind) {
            // Whole numbers are accepted for float fields, so 5 reads as 5.0.
            case Event::Kind::Signed: return static_cast<float>(e.sint);
            case Event::Kind::Unsigned: return static_cast<float>(e.uint);
            case Event::Kind::Float: {
                float value = 0;
                // Converts the written digits directly. Going through the double would round twice
                // and could land on a neighbouring float.
                auto done = std::from_chars(e.text.data(), e.text.data() + e.text.size(), value);
                // from_chars reports numbers too large and too small with the same code, and the
                // double tells them apart: 1e-60 becomes zero with its sign kept, while 1e60 is a
                // fault.
                if (done.ec == std::errc::result_out_of_range) {
                    if (std::fabs(e.real) < 1.0) return std::signbit(e.real) ? -0.0f : 0.0f;
                    fault("number out of range for a float");
                }
                // The end pointer must reach the end of the text, so a number converted only in
                // part is refused too.
                if (done.ec != std::errc() || done.ptr != e.text.data() + e.text.size() || !std::isfinite(value)) {
                    fault("number out of range for a float");
                }
                return value;
            }
            default: fault("wrong type, expected a number");
        }
    }

    template <typename Int>
    Int integer() {
        const Event& e = next();
        if (e.kind == Event::Kind::Unsigned) {
            // The comparison is made in 64 bits before narrowing, so 2147483648 is refused for a
            // 32-bit signed field instead of wrapping to a negative number.
            if (e.uint > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) fault("number out of range");
            return static_cast<Int>(e.uint);
        }
        if (e.kind == Event::Kind::Signed) {
            // For an unsigned target only the sign needs a test, because the parser delivers
            // non-negative integers as Unsigned events.
            if constexpr (std::is_unsigned_v<Int>) {
                if (e.sint < 0) fault("number out of range");
            } else {
                if (e.sint < std::numeric_limits<Int>::min() || e.sint > std::numeric_limits<Int>::max()) {
                    fault("number out of range");
                }
            }
            return static_cast<Int>(e.sint);
        }
        // Floats end here as well: 3.0 is not accepted where an integer is expected.
        fault("wrong type, expected an integer");
    }

    bool boolean() {
        const Event& e = next();
        if (e.kind != Event::Kind::Bool) fault("wrong type, expected a boolean");
        return e.flag;
    }

    std::string text() {
        Event& e = next();
        if (e.kind != Event::Kind::String) fault("wrong type, expected a string");
        // Leaves the event's string moved-from, so the same event must not be read again.
        return std::move(e.text);
    }

    std::optional<std::string> optional_text() {
        if (next_is(Event::Kind::Null)) {
            ++pos_;
            return std::nullopt;
        }
        return text();
    }

    // A record, as an object or as the array of its values in field order.
    template <typename T>
    void record(std::span<const Field<T>> fields, T& out) {
        const Event& open = next();
        if (open.kind == Event::Kind::BeginArray) {
            // In the array form a value is known only by its position, so the order of the field
            // tables is part of the format. An optional field cannot be left out here; it holds
            // its place with null.
            for (std::size_t i = 0; i < fields.size(); ++i) {
                if (next_is(Event::Kind::EndArray)) fault(fmt::format("short array, `{}` missing", fields[i].key));
                trail_.push_back({fields[i].key, 0});
                read_field(fields[i], out);
                trail_.pop_back();
            }
            if (!next_is(Event::Kind::EndArray)) fault("too many values in array");
            ++pos_;
            return;
        }
        if (open.kind != Event::Kind::BeginObject) fault("wrong type, expected an object");
        // One bit per field, in table order, so a table may have at most 32 entries; the largest,
        // kStateFields, has 20.
        std::uint32_t seen = 0;
        while (!next_is(Event::Kind::EndObject)) {
            const Event& key = next();
            std::size_t i = 0;
            while (i < fields.size() && fields[i].key != key.text) ++i;
            // An unknown key is skipped together with its whole value, so extra fields in a
            // snapshot do not make it unreadable.
            if (i == fields.size()) {
                skip_value();
                continue;
            }
            // Reading the field at index 1 sets bit value 2, and meeting its key again finds that
            // bit. Without this test a repeated list such as players would be appended to the
            // first one.
            if (seen & (1u << i)) fault(fmt::format("repeated field `{}`", fields[i].key));
            seen |= 1u << i;
            trail_.push_back({fields[i].key, 0});
            read_field(fields[i], out);
            trail_.pop_back();
        }
        ++pos_;
        // Runs once the object is closed, since keys may come in any order. An optional field
        // given as null counts as seen, and one left out keeps the record's default.
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (!(seen & (1u << i)) && !fields[i].optional) fault(fmt::format("missing field `{}`", fields[i].key));
        }
    }

    template <typename T>
    void records(std::span<const Field<T>> fields, std::vector<T>& out) {
        if (next().kind != Event::Kind::BeginArray) fault("wrong type, expected an array");
        while (!next_is(Event::Kind::EndArray)) {
            // The empty key marks a list element. The size is taken before emplace_back, so it
            // equals the index of the element about to be read.
            trail_.push_back({{}, out.size()});
            // The element is filled in place. A fault can leave it half read, but the list then
            // belongs to a state that read_snapshot drops.
            record(fields, out.emplace_back());
            trail_.pop_back();
        }
        ++pos_;
    }

private:
    template <typename T>
    void read_field(const Field<T>& field, T& out) {
        // A missing optional is null already; a null one reads as missing.
        if (field.optional && next_is(Event::Kind::Null)) {
            ++pos_;
            return;
        }
        field.read(*this, out);
    }

    // Consumes one value of any shape by counting open brackets. A scalar leaves the depth at 0
    // and ends after one event; {"a":[1]} goes to 1, 2, 1 and 0 over six events.
    void skip_value() {
        std::size_t depth = 0;
        do {
            const Event& e = next();
            if (e.kind == Event::Kind::BeginObject || e.kind == Event::Kind::BeginArray) ++depth;
            if (e.kind == Event::Kind::EndObject || e.kind == Event::Kind::EndArray) --depth;
        } while (depth > 0);
    }

    // Joins the steps into a path: the key players, the index 2 and the key hp give
    // "players[2].hp". A dot goes before a key unless it is the first step.
    std::string where() const {
        if (trail_.empty()) return "the top";
        std::string out;
        for (const Step& step : trail_) {
            if (step.key.empty()) {
                out += fmt::format("[{}]", step.index);
            } else {
                if (!out.empty()) out += '.';
                out += step.key;
            }
        }
        return out;
    }

    // A field by its key, or an element of an array by its index.
    struct Step {
        std::string_view key;
        std::size_t index;
    };

    std::vector<Event>& events_;
    std::size_t pos_ = 0;
    std::vector<Step> trail_;
};

using R = Reader;

// The keys must match those written by record_value for a stored snapshot to be read back. A new
// required field makes snapshots written without it unreadable, whereas an optional one accepts
// them.
const Field<RoomDTO> kRoomFields[] = {
    {"id", false, [](R& r, RoomDTO& o) { o.id = r.integer<std::int64_t>(); }},
    {"code", false, [](R& r, RoomDTO& o) { o.code = r.text(); }},
    {"host_user", false, [](R& r, RoomDTO& o) { o.host_user = r.integer<std::int32_t>(); }},
    {"status", false, [](R& r, RoomDTO& o) { o.status = r.text(); }},
    {"team_size", false, [](R& r, RoomDTO& o) { o.team_size = r.integer<std::int32_t>(); }},
    {"target_rounds", false, [](R& r, RoomDTO& o) { o.target_rounds = r.integer<std::int32_t>(); }},
    {"is_host", false, [](R& r, RoomDTO& o) { o.is_host = r.boolean(); }},
    {"member_count", false, [](R& r, RoomDTO& o) { o.member_count = r.integer<std::int32_t>(); }},
    {"count_t", false, [](R& r, RoomDTO& o) { o.count_t = r.integer<std::int32_t>(); }},
    {"count_ct", false, [](R& r, RoomDTO& o) { o.count_ct = r.integer<std::int32_t>(); }},
};

// Serves both the walls and the bomb sites, which share one record type.
const Field<WallDTO> kWallFields[] = {
    {"x", false, [](R& r, WallDTO& o) { o.x = r.real(); }},
    {"y", false, [](R& r, WallDTO& o) { o.y = r.real(); }},
    {"w", false, [](R& r, WallDTO& o) { o.w = r.real(); }},
    {"h", false, [](R& r, WallDTO& o) { o.h = r.real(); }},
};

const Field<BulletDTO> kBulletFields[] = {
    {"x", false, [](R& r, BulletDTO& o) { o.x = r.real(); }},
    {"y", false, [](R& r, BulletDTO& o) { o.y = r.real(); }},
};

const Field<BombDTO> kBombFields[] = {
    {"x", false, [](R& r, BombDTO& o) { o.x = r.real(); }},
    {"y", false, [](R& r, BombDTO& o) { o.y = r.real(); }},
    {"state", false, [](R& r, BombDTO& o) { o.state = r.text(); }},
    {"carried", false, [](R& r, BombDTO& o) { o.carried = r.boolean(); }},
    {"progress", false, [](R& r, BombDTO& o) { o.progress = r.real(); }},
    {"fuse", false, [](R& r, BombDTO& o) { o.fuse = r.real(); }},
};

const Field<WeaponDTO> kWeaponFields[] = {
    {"id", false, [](R& r, WeaponDTO& o) { o.id = r.integer<std::uint64_t>(); }},
    {"name", false, [](R& r, WeaponDTO& o) { o.name = r.text(); }},
    {"price", false, [](R& r, WeaponDTO& o) { o.price = r.integer<std::int32_t>(); }},
    {"damage", false, [](R& r, WeaponDTO& o) { o.damage = r.integer<std::int32_t>(); }},
};

// Only avatar_url may be missing or null; any other gap in a player refuses the whole snapshot.
const Field<PlayerStateDTO> kPlayerFields[] = {
    {"user_id", false, [](R& r, PlayerStateDTO& o) { o.user_id = r.integer<std::int32_t>(); }},
    {"team", false, [](R& r, PlayerStateDTO& o) { o.team = r.text(); }},
    {"pseudo", false, [](R& r, PlayerStateDTO& o) { o.pseudo = r.text(); }},
    {"avatar_url", true, [](R& r, PlayerStateDTO& o) { o.avatar_url = r.optional_text(); }},
    {"x", false, [](R& r, PlayerStateDTO& o) { o.x = r.real(); }},
    {"y", false, [](R& r, PlayerStateDTO& o) { o.y = r.real(); }},
    {"angle", false, [](R& r, PlayerStateDTO& o) { o.angle = r.real(); }},
    {"hp", false, [](R& r, PlayerStateDTO& o) { o.hp = r.integer<std::int32_t>(); }},
    {"dead", false, [](R& r, PlayerStateDTO& o) { o.dead = r.boolean(); }},
    {"is_me", false, [](R& r, PlayerStateDTO& o) { o.is_me = r.boolean(); }},
    {"money", false, [](R& r, PlayerStateDTO& o) { o.money = r.integer<std::int32_t>(); }},
    {"weapon", false, [](R& r, PlayerStateDTO& o) { o.weapon = r.integer<std::uint64_t>(); }},
};

// The record type is spelled out in each nested call because a template parameter cannot be
// deduced through the conversion from an array to a span. bomb is created inside its reader, which
// read_field does not call on null, so a null or missing bomb leaves the optional empty.
const Field<GameStateDTO> kStateFields[] = {
    {"room", false, [](R& r, GameStateDTO& o) { r.record<RoomDTO>(kRoomFields, o.room); }},
    {"width", false, [](R& r, GameStateDTO& o) { o.width = r.real(); }},
    {"height", false, [](R& r, GameStateDTO& o) { o.height = r.real(); }},
    {"walls", false, [](R& r, GameStateDTO& o) { r.records<WallDTO>(kWallFields, o.walls); }},
    {"players", false, [](R& r, GameStateDTO& o) { r.records<PlayerStateDTO>(kPlayerFields, o.players); }},
    {"bullets", false, [](R& r, GameStateDTO& o) { r.records<BulletDTO>(kBulletFields, o.bullets); }},
    {"phase", false, [](R& r, GameStateDTO& o) { o.phase = r.text(); }},
    {"seconds_left", false, [](R& r, GameStateDTO& o) { o.seconds_left = r.real(); }},
    {"round", false, [](R& r, GameStateDTO& o) { o.round = r.integer<std::uint32_t>(); }},
    {"score_t", false, [](R& r, GameStateDTO& o) { o.score_t = r.integer<std::uint32_t>(); }},
    {"score_ct", false, [](R& r, GameStateDTO& o) { o.score_ct = r.integer<std::uint32_t>(); }},
    {"target_rounds", false, [](R& r, GameStateDTO& o) { o.target_rounds = r.integer<std::uint32_t>(); }},
    {"round_winner", true, [](R& r, GameStateDTO& o) { o.round_winner = r.optional_text(); }},
    {"match_winner", true, [](R& r, GameStateDTO& o) { o.match_winner = r.optional_text(); }},
    {"my_money", false, [](R& r, GameStateDTO& o) { o.my_money = r.integer<std::int32_t>(); }},
    {"my_weapon", false, [](R& r, GameStateDTO& o) { o.my_weapon = r.integer<std::uint64_t>(); }},
    {"weapons", false, [](R& r, GameStateDTO& o) { r.records<WeaponDTO>(kWeaponFields, o.weapons); }},
    {"bomb", true, [](R& r, GameStateDTO& o) { r.record<BombDTO>(kBombFields, o.bomb.emplace()); }},
    {"bomb_sites", false, [](R& r, GameStateDTO& o) { r.records<WallDTO>(kWallFields, o.bomb_sites); }},
    {"started", false, [](R& r, GameStateDTO& o) { o.started = r.boolean(); }},
};

}  // namespace

SnapshotRead read_snapshot(std::string_view text) {
    SnapshotRead out;
    EventList list;
    // About one event per six characters of a compact snapshot.
    list.events.reserve(text.size() / 6 + 16);
    // The whole text is parsed before any record is read, so a syntax error is reported even when
    // an earlier field also has the wrong type.
    if (!json::sax_parse(text, &list)) {
        out.error = list.error.empty() ? "malformed JSON" : list.error;
        return out;
    }
    try {
        Reader reader(list.events);
        // Filled apart and moved into the result only after a complete read, so a failed read
        // returns an error and never a partial state.
        GameStateDTO state;
        reader.record<GameStateDTO>(kStateFields, state);
        if (!reader.at_end()) reader.fault("trailing value");
        out.state = std::move(state);
    } catch (const ReadFault& e) {
        out.error = e.what();
    }
    return out;
}

// ---- Per-viewer fields and the placeholder -------------------------------

std::vector<WallDTO> wall_dtos() {
    std::vector<WallDTO> out;
    out.reserve(MAP_WALLS.size());
    for (const Rect& r : MAP_WALLS) out.push_back({r.x, r.y, r.w, r.h});
    return out;
}

std::vector<WallDTO> bomb_site_dtos() {
    std::vector<WallDTO> out;
    out.reserve(BOMB_SITES.size());
    for (const Rect& r : BOMB_SITES) out.push_back({r.x, r.y, r.w, r.h});
    return out;
}

std::vector<WeaponDTO> weapon_dtos() {
    std::vector<WeaponDTO> out;
    out.reserve(WEAPONS.size());
    for (std::size_t i = 0; i < WEAPONS.size(); ++i) {
        // The id sent out is the index in WEAPONS, the same number tac2d_buy accepts. The name is
        // copied from a view into a string the record owns.
        out.push_back({i, std::string(WEAPONS[i].name), WEAPONS[i].price, WEAPONS[i].damage});
    }
    return out;
}

void personalize_state(GameStateDTO& state, const RoomDTO& viewer_room, std::int32_t viewer) {
    state.room = viewer_room;
    // Cleared first, because the stored values belong to the host. A viewer who is not among the
    // players keeps 0 for both.
    state.my_money = 0;
    state.my_weapon = 0;
    bool found = false;
    for (PlayerStateDTO& p : state.players) {
        // Set on every player, not just the viewer's, so that the flag stored for the host is
        // erased.
        p.is_me = p.user_id == viewer;
        // Should an id occur twice, both players are flagged but the first one supplies the money
        // and weapon.
        if (p.is_me && !found) {
            found = true;
            state.my_money = p.money;
            state.my_weapon = p.weapon;
        }
    }
}

// Builds a state without a match: the arena, the weapon catalogue and the room are real, while
// players, bullets, bomb and winners keep their defaults.
GameStateDTO placeholder_state(const RoomDTO& viewer_room, std::string_view room_status,
                               std::int32_t room_target_rounds) {
    GameStateDTO state;
    state.room = viewer_room;
    state.width = kArenaWidth;
    state.height = kArenaHeight;
    state.walls = wall_dtos();
    // Only "done" reads as a finished match. Any other status, "playing" included, shows the lobby
    // phase.
    state.phase = room_status == "done" ? "match_over" : "lobby";
    state.seconds_left = 0;
    state.round = 0;
    // Values below 2 become 1, so 8 stays 8 while 0 and -3 give 1. Without the test, casting -3 to
    // unsigned would give 4294967293.
    state.target_rounds = room_target_rounds >= 2 ? static_cast<std::uint32_t>(room_target_rounds) : 1u;
    state.weapons = weapon_dtos();
    state.bomb_sites = bomb_site_dtos();
    state.started = false;
    return state;
}

}  // namespace qzn::tac2d
