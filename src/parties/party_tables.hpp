#pragma once
// The five tables every party feature stands on: `group_parties` (one row per
// party), `group_party_members`, `group_party_matches` (in-party brackets),
// `party_transfer_offers` and `party_invitations`, created and brought up to
// date on first use in each process, and the short public code every party
// carries.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/texts.hpp"

namespace qzn {

// Texts several party modules answer ("Partie introuvable.", which screens
// tell apart by its key).
inline constexpr const char* kPartyNotFound = texts::kPartyNotFound.data();
inline constexpr const char* kPartyBanned = "Tu es temporairement interdit de parties. Consulte tes avertissements.";

// The platform host group: every signed-in user may host in it, every kind
// is allowed there, and its row is written on demand.
inline constexpr std::string_view kPartyHostGroupId = "QU3NZO000000";

// Whether a group id (trimmed by the caller) names the platform host group,
// ASCII letter case ignored.
bool is_party_host_group(std::string_view group_id);

// The six party kinds, exactly as stored.
inline constexpr std::string_view kPartyKinds[] = {"community",       "share",       "dedicated",
                                                   "dedicated_local", "matchmaking", "tournament"};
bool is_party_kind(std::string_view kind);

// The 31 characters of public and lobby codes: capitals without I, L and O,
// digits 2 to 9.
inline constexpr std::string_view kPartyCodeAlphabet = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
inline constexpr std::size_t kPartyCodeLength = 8;

// Creates `group_parties` (with its later columns, public codes back-filled,
// the unique code index and the group id's collation), `group_party_members`
// and `group_party_matches`, once per process. Fails with the failing step's
// text ("group_parties create: {e}", "ALTER group_parties add {column}: {e}", ...).
void ensure_party_tables(Ctx& ctx);

// Creates `party_transfer_offers`, once per process; fails with
// "party_transfer_offers create: {e}".
void ensure_transfer_offers_table(Ctx& ctx);

// Creates `party_invitations`, once per process; fails with
// "party_invitations create: {e}".
void ensure_party_invitations_table(Ctx& ctx);

// Eight characters of the code alphabet, drawn with the secure generator.
std::string draw_party_code();

// A code no party holds at the time of the check; after ten taken codes in a
// row fails with "Impossible de générer un code public unique (10 collisions
// consécutives).". A check that cannot be read answers the code as drawn:
// the unique index still refuses a doubled code when it is stored.
std::string new_party_public_code(Ctx& ctx);

// A party description as stored: without control characters other than the
// line feed, cut to its first 500 remaining characters (the caller trims).
std::string clean_party_description(std::string_view text);

}  // namespace qzn
