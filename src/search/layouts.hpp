#pragma once
// The posts' lists of the search across releases: a client of the release
// before reads the previous layout, which this client writes beside its own
// until no client of it runs (see layouts.cpp).
#include "core/ctx.hpp"

namespace qzn {

// Refuses a search on a database whose posts' index a newer release took
// away from the layout this client reads: "Une version plus récente de
// Qu3nzo utilise cette base : mets à jour le client.", rather than lists
// that would be empty or wrong.
void refuse_search_of_older_layout(Ctx& ctx);

}  // namespace qzn
