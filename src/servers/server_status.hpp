#pragma once
// Reading a game server's console replies: the live figures (players,
// capacity, map, name) and the player list, by game id.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/records.hpp"

namespace qzn {

struct ParsedServerStatus {
    std::optional<std::int32_t> players;
    std::optional<std::int32_t> max_players;
    std::optional<std::string> map;
    std::optional<std::string> hostname;
};

struct RconPlayer {
    std::string name;
    std::optional<std::string> steam_id;
};

// What `party_live_stats` answers; `kind` is "rcon" or "matchmaking".
struct ServerLiveStatus {
    std::string kind;
    bool online = false;
    std::optional<std::int32_t> player_count;
    std::optional<std::int32_t> max_players;
    std::optional<std::string> map;
    std::optional<std::string> hostname;
};
constexpr std::string_view record_name(const ServerLiveStatus*) {
    return "ServerLiveStatus";
}
template <typename V, typename R>
requires same_record<R, ServerLiveStatus>
void visit(V& v, R& r) {
    v.field("kind", r.kind);
    v.field("online", r.online);
    v.field("player_count", r.player_count);
    v.field("max_players", r.max_players);
    v.field("map", r.map);
    v.field("hostname", r.hostname);
}

// The low 32 bits of `value` read as a signed integer (counts and figures a
// reply or a query gives wider than the record holds).
inline std::int32_t low_32(std::int64_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

// The SteamID64 of account number 0 (public universe, individual).
inline constexpr std::uint64_t kSteamId64Base = 76561197960265728ULL;

// Everything after the line's first ':', trimmed; absent when empty or none.
std::optional<std::string> value_after_colon(std::string_view line);
// Every maximal run of ASCII digits as a number (0 when it overflows).
std::vector<std::int64_t> digit_runs(std::string_view text);

// The game id is compared exactly: "rust", "palworld", "minecraft", and the
// line-oriented "status" output of Source-engine servers for every other id.
ParsedServerStatus parse_rcon_status(std::string_view game, std::string_view reply);
std::vector<RconPlayer> parse_rcon_players(std::string_view game, std::string_view reply);

// The console command whose reply `parse_rcon_status` reads for the game.
std::string_view rcon_status_command(std::string_view game);

// The record as `party_live_stats` answers it.
json server_live_status_json(const ServerLiveStatus& status);

}  // namespace qzn
