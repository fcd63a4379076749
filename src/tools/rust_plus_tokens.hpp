#pragma once
// The Rust+ player tokens, one per game server, kept in the OS credential
// store under the service "qu3nzo-rustplus" with the server id as account
// (never in a database), and what the Rust+ requests share: the token and
// Steam ID readers, the link's address and its texts.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/module.hpp"
#include "core/records.hpp"

namespace qzn {

inline constexpr std::string_view kRustPlusKeyService = "qu3nzo-rustplus";

namespace rust_plus_texts {
inline constexpr std::string_view kNoToken = "Aucun Player Token pour ce serveur.";
inline constexpr std::string_view kSteamIdInvalid = "Steam ID invalide";
}  // namespace rust_plus_texts

// The stored token of `server_id` read as a signed 32-bit decimal number;
// nothing when there is none, the store fails or the text is not one.
std::optional<std::int32_t> load_player_token(std::string_view server_id);

// A whole text as a signed 32-bit decimal: one optional sign, then ASCII
// digits only.
std::optional<std::int32_t> parse_player_token(std::string_view text);

// A whole text as an unsigned 64-bit decimal: one optional plus sign, then
// ASCII digits only, without overflow.
std::optional<std::uint64_t> parse_steam_id(std::string_view text);

// The server a request goes to, as the requests and the cameras take it; the
// port is an unsigned 16-bit number (refused by the argument reader
// otherwise).
struct RustPlusLink {
    std::string server_id;
    std::string host;
    std::uint16_t port = 0;
    std::string steam_id;
};
constexpr std::string_view record_name(const RustPlusLink*) {
    return "RustPlusLink";
}
template <typename V, typename R>
requires same_record<R, RustPlusLink>
void visit(V& v, R& r) {
    v.field("serverId", r.server_id);
    v.field("host", r.host);
    v.field("port", r.port);
    v.field("steamId", r.steam_id);
}

// "ws://{host}:{port}", the host exactly as given.
std::string rust_plus_url(std::string_view host, std::uint16_t port);

const ModuleDescriptor& rust_plus_tokens_module();

}  // namespace qzn
