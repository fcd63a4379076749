#include "tools/rust_plus_wire.hpp"

#include <cmath>
#include <cstring>

#include "core/text.hpp"

namespace qzn {

namespace {

constexpr int kVarint = 0;
constexpr int kFixed64 = 1;
constexpr int kLengthDelimited = 2;
constexpr int kFixed32 = 5;

// Field numbers of the companion's messages.
namespace companion {
// AppRequest
constexpr std::uint8_t kGetInfo = 8;
constexpr std::uint8_t kGetTeamInfo = 11;
constexpr std::uint64_t kCameraSubscribe = 30;
// AppResponse: the companion defines neither a request nor an answer that
// lists a server's cameras; a list is read here should a server give one.
constexpr std::uint64_t kCameraList = 24;
// AppMessage
constexpr std::uint64_t kResponse = 1;
constexpr std::uint64_t kBroadcast = 2;
// AppResponse
constexpr std::uint64_t kError = 5;
constexpr std::uint64_t kTeamInfo = 9;
constexpr std::uint64_t kCameraSubscribeInfo = 20;
// AppBroadcast
constexpr std::uint64_t kCameraRays = 10;
}  // namespace companion

void append_varint(WireBytes& out, std::uint64_t value) {
    while (value > 127) {
        out.push_back(static_cast<char>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

WireBytes envelope(std::uint32_t seq, std::uint64_t player_id, std::int32_t player_token) {
    WireBytes out = encode_varint_field(1, seq);
    out += encode_varint_field(2, player_id);
    // A negative token is sign-extended first, so it always takes ten bytes.
    out += encode_varint_field(3, static_cast<std::uint64_t>(static_cast<std::int64_t>(player_token)));
    return out;
}

// One field as the scanner met it; `bytes` views the payload in place.
struct Field {
    std::uint64_t number = 0;
    int wire = 0;
    std::uint64_t varint = 0;
    std::string_view bytes;
    std::uint32_t fixed32 = 0;
};

class Reader {
public:
    explicit Reader(std::string_view data) : data_(data) {}
    bool at_end() const { return pos_ >= data_.size(); }

    // Up to and including the first byte with a clear high bit, or to the
    // end of the data. Bits past the 64th are dropped.
    std::uint64_t varint() {
        std::uint64_t value = 0;
        unsigned shift = 0;
        while (pos_ < data_.size()) {
            const auto byte = static_cast<unsigned char>(data_[pos_++]);
            if (shift < 64) value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
            shift += 7;
            if (!(byte & 0x80)) break;
        }
        return value;
    }

    // Reads the next field; false when the scan must stop (a group or
    // reserved wire type, or a fixed value cut short).
    bool next(Field& field) {
        const std::uint64_t key = varint();
        field.number = key >> 3;
        field.wire = static_cast<int>(key & 7);
        switch (field.wire) {
            case kVarint: field.varint = varint(); return true;
            case kFixed64:
                if (data_.size() - pos_ < 8) return false;
                pos_ += 8;
                return true;
            case kLengthDelimited: {
                const std::uint64_t length = varint();
                const std::size_t left = data_.size() - pos_;
                // Compared before adding, so a huge length cannot wrap around.
                const std::size_t take = length < left ? static_cast<std::size_t>(length) : left;
                field.bytes = data_.substr(pos_, take);
                pos_ += take;
                return true;
            }
            case kFixed32: {
                if (data_.size() - pos_ < 4) return false;
                const auto* p = reinterpret_cast<const unsigned char*>(data_.data() + pos_);
                field.fixed32 = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
                pos_ += 4;
                return true;
            }
            default: return false;
        }
    }

private:
    std::string_view data_;
    std::size_t pos_ = 0;
};

// The content of the first field `number` with wire type 2 of a message, or
// nothing when the scan ends or stops before one.
std::optional<std::string_view> first_nested(std::string_view payload, std::uint64_t number) {
    Reader reader(payload);
    Field field;
    while (!reader.at_end()) {
        if (!reader.next(field)) return std::nullopt;
        if (field.number == number && field.wire == kLengthDelimited) return field.bytes;
    }
    return std::nullopt;
}

float as_float(std::uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The AppResponse or AppBroadcast a received AppMessage carries.
std::optional<std::string_view> response_of(std::string_view payload) {
    return first_nested(payload, companion::kResponse);
}
std::optional<std::string_view> broadcast_of(std::string_view payload) {
    return first_nested(payload, companion::kBroadcast);
}

// An unsigned 32-bit number sent as a varint, or as a float (the nearest
// whole number; 0 for what is negative or not finite).
std::optional<std::uint32_t> whole_number(const Field& f) {
    if (f.wire == kVarint) return static_cast<std::uint32_t>(f.varint);
    if (f.wire != kFixed32) return std::nullopt;
    const float value = as_float(f.fixed32);
    if (!std::isfinite(value) || value <= 0) return 0u;
    if (value >= 4294967295.0F) return 4294967295u;
    return static_cast<std::uint32_t>(std::lround(static_cast<double>(value)));
}

std::string utf8_or_empty(std::string_view bytes) {
    return is_valid_utf8(bytes) ? std::string(bytes) : std::string();
}

RustPlusTeamMember read_member(std::string_view content) {
    RustPlusTeamMember member;
    Reader reader(content);
    Field f;
    while (!reader.at_end() && reader.next(f)) {
        switch (f.number) {
            case 1:
                if (f.wire == kVarint) member.steam_id = std::to_string(f.varint);
                break;
            case 2:
                if (f.wire == kLengthDelimited) member.name = utf8_or_empty(f.bytes);
                break;
            case 3:
                if (f.wire == kFixed32) member.x = as_float(f.fixed32);
                break;
            case 4:
                if (f.wire == kFixed32) member.y = as_float(f.fixed32);
                break;
            case 5:
                if (f.wire == kVarint) member.is_online = f.varint != 0;
                break;
            case 6:
                if (f.wire == kVarint) member.spawn_time = static_cast<std::uint32_t>(f.varint);
                break;
            case 7:
                if (f.wire == kVarint) member.is_alive = f.varint != 0;
                break;
            default: break;
        }
    }
    return member;
}

}  // namespace

WireBytes encode_varint_field(std::uint8_t field, std::uint64_t value) {
    WireBytes out;
    out.push_back(static_cast<char>(field * 8 + kVarint));
    append_varint(out, value);
    return out;
}

WireBytes encode_bytes_field(std::uint8_t field, std::string_view data) {
    WireBytes out;
    out.push_back(static_cast<char>(field * 8 + kLengthDelimited));
    append_varint(out, data.size());
    out.append(data);
    return out;
}

WireBytes encode_long_bytes_field(std::uint64_t field, std::string_view data) {
    WireBytes out;
    append_varint(out, field * 8 + kLengthDelimited);
    append_varint(out, data.size());
    out.append(data);
    return out;
}

WireBytes build_connection_test_request(std::uint32_t seq, std::uint64_t player_id, std::int32_t player_token) {
    return envelope(seq, player_id, player_token) + encode_bytes_field(companion::kGetInfo, {});
}

WireBytes build_team_info_request(std::uint32_t seq, std::uint64_t player_id, std::int32_t player_token) {
    return envelope(seq, player_id, player_token) + encode_bytes_field(companion::kGetTeamInfo, {});
}

// The companion has no request for a list of cameras: its field 24 is
// sendClanMessage, which a server would take for a clan-chat message. The
// list asks with getInfo, which every server answers, so the link and the
// player token are tried as before and a server that lists no cameras
// leaves the monument cameras to the user.
WireBytes build_camera_list_request(std::uint32_t seq, std::uint64_t player_id, std::int32_t player_token) {
    return build_connection_test_request(seq, player_id, player_token);
}

WireBytes build_camera_subscribe_request(std::uint32_t seq, std::uint64_t player_id, std::int32_t player_token,
                                         std::string_view camera_id) {
    return envelope(seq, player_id, player_token) +
           encode_long_bytes_field(companion::kCameraSubscribe, encode_bytes_field(1, camera_id));
}

std::optional<std::string> read_response_error(std::string_view payload) {
    const auto response = response_of(payload);
    if (!response) return std::nullopt;
    const auto error = first_nested(*response, companion::kError);
    if (!error) return std::nullopt;
    std::string text;
    Reader reader(*error);
    Field f;
    while (!reader.at_end() && reader.next(f)) {
        if (f.number == 1 && f.wire == kLengthDelimited) text = utf8_or_empty(f.bytes);
    }
    return text;
}

std::optional<RustPlusTeamInfo> read_team_info(std::string_view payload) {
    const auto response = response_of(payload);
    if (!response) return std::nullopt;
    const auto content = first_nested(*response, companion::kTeamInfo);
    if (!content) return std::nullopt;
    RustPlusTeamInfo team;
    std::uint64_t leader = 0;
    Reader reader(*content);
    Field f;
    while (!reader.at_end() && reader.next(f)) {
        if (f.number == 1 && f.wire == kVarint) leader = f.varint;
        if (f.number == 2 && f.wire == kLengthDelimited) team.members.push_back(read_member(f.bytes));
    }
    team.leader_steam_id = std::to_string(leader);
    // The companion names the leader once, for the whole team; both ids are
    // written the same way, so equal texts are equal ids.
    for (auto& member : team.members) member.is_team_leader = leader != 0 && member.steam_id == team.leader_steam_id;
    return team;
}

std::vector<std::string> read_camera_list(std::string_view payload) {
    std::vector<std::string> identifiers;
    const auto response = response_of(payload);
    if (!response) return identifiers;
    const auto content = first_nested(*response, companion::kCameraList);
    if (!content) return identifiers;
    Reader reader(*content);
    Field f;
    while (!reader.at_end() && reader.next(f)) {
        if (f.number != 1 || f.wire != kLengthDelimited || !is_valid_utf8(f.bytes)) continue;
        const auto trimmed = trim_ws(f.bytes);
        if (!trimmed.empty()) identifiers.emplace_back(trimmed);
    }
    return identifiers;
}

std::optional<RustPlusCameraInfo> read_camera_info(std::string_view payload) {
    const auto response = response_of(payload);
    if (!response) return std::nullopt;
    Reader top(*response);
    Field outer;
    while (!top.at_end()) {
        if (!top.next(outer)) return std::nullopt;
        if (outer.number != companion::kCameraSubscribeInfo || outer.wire != kLengthDelimited || outer.bytes.empty())
            continue;
        RustPlusCameraInfo info;
        Reader reader(outer.bytes);
        Field f;
        while (!reader.at_end() && reader.next(f)) {
            if (f.number == 1 && f.wire == kVarint) info.width = static_cast<std::uint32_t>(f.varint);
            if (f.number == 2 && f.wire == kVarint) info.height = static_cast<std::uint32_t>(f.varint);
        }
        if (info.width != 0 && info.height != 0) return info;
    }
    return std::nullopt;
}

std::optional<RustPlusCameraFrame> read_camera_frame(std::string_view payload) {
    const auto broadcast = broadcast_of(payload);
    if (!broadcast) return std::nullopt;
    const auto content = first_nested(*broadcast, companion::kCameraRays);
    if (!content || content->empty()) return std::nullopt;
    RustPlusCameraFrame frame;
    Reader reader(*content);
    Field f;
    while (!reader.at_end() && reader.next(f)) {
        if (f.number == 1) frame.vertical_fov = whole_number(f).value_or(frame.vertical_fov);
        if (f.number == 2 && f.wire == kVarint) frame.sample_offset = static_cast<std::uint32_t>(f.varint);
        if (f.number == 3 && f.wire == kLengthDelimited) frame.ray_data.assign(f.bytes);
    }
    if (frame.ray_data.empty()) return std::nullopt;
    return frame;
}

json connection_test_json(std::uint64_t ping_ms) {
    return record_value(RustPlusConnectionTest{true, ping_ms});
}

json team_info_json(const RustPlusTeamInfo& team) {
    return record_value(team);
}

json camera_frame_json(std::string_view server_id, std::string_view identifier, RustPlusCameraInfo size,
                       const RustPlusCameraFrame& frame) {
    json rays = json::array();
    rays.get_ref<json::array_t&>().reserve(frame.ray_data.size());
    for (const char byte : frame.ray_data) rays.push_back(static_cast<unsigned char>(byte));
    return json{{"server_id", server_id},
                {"identifier", identifier},
                {"width", size.width},
                {"height", size.height},
                {"sample_offset", frame.sample_offset},
                {"vertical_fov", frame.vertical_fov},
                {"ray_data", std::move(rays)}};
}

}  // namespace qzn
