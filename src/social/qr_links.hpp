#pragma once
// QR links: a short random token that stands for one entity of the platform
// (a profile, group, video, event, stream, journal, TV channel or
// tournament), made by one user, with an optional label and a count of how
// often it was scanned. A user holds at most one link per entity;
// regenerating swaps it for a fresh token whose count starts again at zero.
// Anyone holding a token can resolve it, without signing in.
#include <cstddef>
#include <string>
#include <string_view>

#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// Creates `qu3nzo_qr_links` once per process; fails with
// "qu3nzo_qr_links create: {e}".
void ensure_qr_links_table(Ctx& ctx);

// A scanned QR token trimmed and lower-cased; fails with "Token invalide."
// unless it is 16 hexadecimal digits.
std::string scanned_qr_token(std::string_view raw);

// `length` lowercase hexadecimal characters from the secure random source.
std::string random_hex_token(std::size_t length);

const ModuleDescriptor& qr_links_module();

}  // namespace qzn
