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

namespace qzn {

class Args;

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

// The required `port` argument, an unsigned 16-bit number (refused by the
// argument reader otherwise).
std::uint16_t read_port_argument(const Args& a);

// "ws://{host}:{port}", the host exactly as given.
std::string rust_plus_url(std::string_view host, std::uint16_t port);

const ModuleDescriptor& rust_plus_tokens_module();

}  // namespace qzn
