#pragma once
// The one rule that lets a user into a party, by joining or by accepting an
// invitation: the party exists and is open, the user is under no party ban,
// may enter it (public, already admitted, or member of its group) and finds
// a free place. The membership row goes in on one transaction that holds the
// party row locked, so two users racing for the last place never both get in.
#include <cstdint>
#include <functional>

#include "core/ctx.hpp"
#include "core/db.hpp"

namespace qzn {

inline constexpr const char* kPartyClosed = "Cette partie est fermée.";
inline constexpr const char* kPartyFull = "Partie complète.";

// Admits `user_id` into the party, or fails with "Partie introuvable.",
// "Cette partie est fermée.", "Partie complète.", the party-ban text or
// "Tu n'es pas membre de ce groupe.". A membership already there stays as it
// is and takes no new place: a seated member is admitted into a full party. `within` runs on the same transaction after
// the insert (for instance to mark an invitation accepted); what it throws rolls everything back.
void admit_party_member(Ctx& ctx, std::int64_t party_id, std::int32_t user_id,
                        const std::function<void(db::Connection&)>& within = {});

}  // namespace qzn
