#pragma once
// Listing and creating a party's channels, and the rules a channel's name,
// emoji and colour follow. The listing shows only what the caller may see
// (the server channel to those who may manage the server, reserved channels
// to the roles they are reserved to) and repairs the party's channels when a
// read shows a repair is due. A party holds at most 8 channels, and no two of
// one kind share a name.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/module.hpp"

namespace qzn {

inline constexpr std::size_t kPartyChannelNameMax = 48;
inline constexpr const char* kPartyNameTaken = "Ce nom est déjà pris dans cette partie.";

// The trimmed name, or "Nom de canal vide." / "Nom trop long (max 48 caractères).".
std::string validate_party_channel_name(std::string_view text);
// No emoji, the trimmed emoji, or "Emoji invalide (saut de ligne)." /
// "Emoji trop long (max 255 caractères).".
std::optional<std::string> validate_party_channel_emoji(const std::optional<std::string>& text);
// No colour, "#rrggbb" in lower case, or "Couleur invalide (attendu #rrggbb).".
std::optional<std::string> validate_party_channel_color(const std::optional<std::string>& text);

// Takes the party's row lock on the caller's transaction, so that checks of
// names and counts and the write that follows them cannot interleave with
// another client's; fails with "Partie introuvable." when the party is gone.
void lock_party_row(db::Connection& tx, std::int64_t party_id);

// Refuses with "Ce nom est déjà pris dans cette partie." when another channel
// of the party (not `except_id`) has this name and kind, compared as the
// database compares names. Run it under the party row lock.
void require_free_channel_name(db::Connection& tx, std::int64_t party_id, std::string_view name, std::string_view kind,
                               std::int64_t except_id);

// `party_channels_list`, `party_channel_create`.
const ModuleDescriptor& party_channels_module();

}  // namespace qzn
