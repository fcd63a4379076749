#pragma once
// The Rust+ companion link's messages, written and read field by field in
// the Protocol Buffers binary encoding without a schema compiler, with the
// companion's own field numbers: the four requests the client sends (an
// AppRequest each) and the few fields it uses of what comes back (an
// AppMessage holding an AppResponse or an AppBroadcast). The readers never
// fail: truncated or foreign content gives the defaults, a shorter list or
// nothing, and no declared length moves a read outside the payload.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/records.hpp"

namespace qzn {

using WireBytes = std::string;

// Field writers: the key as one byte (fields 1 to 15), then the value.
WireBytes encode_varint_field(std::uint8_t field, std::uint64_t value);
WireBytes encode_bytes_field(std::uint8_t field, std::string_view data);
// The same for any field number (a key of several bytes).
WireBytes encode_long_bytes_field(std::uint64_t field, std::string_view data);

WireBytes build_connection_test_request(std::uint32_t seq, std::uint64_t player_id, std::int32_t player_token);
WireBytes build_team_info_request(std::uint32_t seq, std::uint64_t player_id, std::int32_t player_token);
WireBytes build_camera_list_request(std::uint32_t seq, std::uint64_t player_id, std::int32_t player_token);
WireBytes build_camera_subscribe_request(std::uint32_t seq, std::uint64_t player_id, std::int32_t player_token,
                                         std::string_view camera_id);

// Steam IDs travel as decimal text: most are above 2^53, past what a number
// of the front end holds exactly.
struct RustPlusTeamMember {
    std::string steam_id = "0";
    std::string name;
    float x = 0;
    float y = 0;
    std::uint32_t spawn_time = 0;
    bool is_online = false;
    bool is_alive = true;
    bool is_team_leader = false;
};

struct RustPlusTeamInfo {
    std::string leader_steam_id = "0";
    std::vector<RustPlusTeamMember> members;
};

// The size of a camera's picture: what a subscription answers.
struct RustPlusCameraInfo {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// What a connection test answers.
struct RustPlusConnectionTest {
    bool connected = true;
    std::uint64_t ping_ms = 0;
};

// The records as the commands answer them (a position that is not finite is
// null).
constexpr std::string_view record_name(const RustPlusTeamMember*) {
    return "RustPlusTeamMember";
}
template <typename V, typename R>
requires same_record<R, RustPlusTeamMember>
void visit(V& v, R& r) {
    v.field("steam_id", r.steam_id);
    v.field("name", r.name);
    v.field("x", r.x);
    v.field("y", r.y);
    v.field("spawn_time", r.spawn_time);
    v.field("is_online", r.is_online);
    v.field("is_alive", r.is_alive);
    v.field("is_team_leader", r.is_team_leader);
}
constexpr std::string_view record_name(const RustPlusTeamInfo*) {
    return "RustPlusTeamInfo";
}
template <typename V, typename R>
requires same_record<R, RustPlusTeamInfo>
void visit(V& v, R& r) {
    v.field("leader_steam_id", r.leader_steam_id);
    v.field("members", r.members);
}
constexpr std::string_view record_name(const RustPlusCameraInfo*) {
    return "RustPlusCameraInfo";
}
template <typename V, typename R>
requires same_record<R, RustPlusCameraInfo>
void visit(V& v, R& r) {
    v.field("width", r.width);
    v.field("height", r.height);
}
constexpr std::string_view record_name(const RustPlusConnectionTest*) {
    return "RustPlusConnectionTest";
}
template <typename V, typename R>
requires same_record<R, RustPlusConnectionTest>
void visit(V& v, R& r) {
    v.field("connected", r.connected);
    v.field("ping_ms", r.ping_ms);
}

struct RustPlusCameraFrame {
    std::string ray_data;
    std::uint32_t vertical_fov = 0;
    std::uint32_t sample_offset = 0;
};

// The text of the AppError a response carries (possibly empty), or nothing
// when it carries none.
std::optional<std::string> read_response_error(std::string_view payload);
// The team of a response; `is_team_leader` marks the member the team names
// as its leader.
std::optional<RustPlusTeamInfo> read_team_info(std::string_view payload);
std::vector<std::string> read_camera_list(std::string_view payload);
std::optional<RustPlusCameraInfo> read_camera_info(std::string_view payload);
std::optional<RustPlusCameraFrame> read_camera_frame(std::string_view payload);

// The replies as JSON values, and the camera-frame event's record.
json connection_test_json(std::uint64_t ping_ms);
json team_info_json(const RustPlusTeamInfo& team);
json camera_frame_json(std::string_view server_id, std::string_view identifier, RustPlusCameraInfo size,
                       const RustPlusCameraFrame& frame);

}  // namespace qzn
