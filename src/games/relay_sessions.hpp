#pragma once
// The relay's session commands: a host opens a session with a room code and
// either player leaves it; both players push their latest game state and
// pull the other's; a player waiting in the quick-join queue polls his
// request and withdraws it.
#include <cstdint>
#include <string_view>

#include "core/db.hpp"
#include "core/module.hpp"
#include "games/common.hpp"

namespace qzn {

// The largest game state a player may push, in bytes of UTF-8 text.
inline constexpr std::size_t kMaxRelayPayloadBytes = 16384;

// Opens an `open` session of `game_slug` (already cleaned) hosted by
// `host_user`, its code drawn by `draw`; answers its id. Fails with the
// draw's exhausted text, "code unique check: {e}" or
// "INSERT code session: {e}".
std::int64_t open_code_session(db::Connection& conn, const CodeDraw& draw, std::int32_t host_user,
                               std::string_view game_slug);

const ModuleDescriptor& relay_sessions_module();

}  // namespace qzn
