#pragma once
// Showing parties: the parties of one group (an official game group also
// lists the public parties of its game from every group), the parties the
// caller may see across all groups (his groups', every public one and his
// own) with their group's display data, and one party by id. Ended parties
// are never listed; the newest come first.
#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// The indexes the listings walk: live public parties by date, public parties
// by game (and a game's live ones), a group's live parties and the parties of
// a host (with the column that marks a party live). Once per process; fails
// with "group_parties listing indexes: {e}".
void ensure_party_listing_indexes(Ctx& ctx);

const ModuleDescriptor& party_listings_module();

}  // namespace qzn
