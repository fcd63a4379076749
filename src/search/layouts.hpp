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

// Whether the recent entries of the search's lists (the rows a client of
// the posts' table layout reads) may be folded into their blocks: this
// client folds (its layout is the current one), the table layout was given
// up (recorded in `layout_contractions`), and long enough ago that a client
// of it which read the contraction's absence a moment before has read it
// since (twice the releases' cache time, at most a minute). Read at most
// once per cache time until it holds, then kept: a given-up layout never
// comes back.
bool search_lists_fold_due(Ctx& ctx);

}  // namespace qzn
