#pragma once
// Account bans: the ban columns of `users`, the late report columns, the
// masked addresses seen per user (`user_ip_seen`), and the staff ban list.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/ctx.hpp"

namespace qzn {

// Runs the nine idempotent schema statements on every call; throws
// "trust_ban ensure_schema [{first 60 characters}]: {e}".
void ensure_trust_ban_schema(Ctx& ctx);

// An address with its third IPv4 part hidden (203.0.x.45) or only the first
// two IPv6 groups kept (2001:db8:x); nothing for anything else.
std::optional<std::string> mask_ip(std::string_view address);

// Records that `user_id` was seen from `address` (masked first; nothing is
// stored when the address cannot be masked). Best effort.
void record_ip_seen(Ctx& ctx, std::int32_t user_id, std::string_view address);

}  // namespace qzn
