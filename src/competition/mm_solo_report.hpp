#pragma once
// Closing a rated solo match (`matchmaking_match_report`): either player says
// whether he won; the first report settles the match for both. The settling
// update only applies while the match has no winner, and runs in one
// transaction with both players' rating rows and the end of the match's
// party, so two reports sent together settle it once. Each rating row gains
// the match's Elo change (new rating minus the rating before the match),
// held within 100..3500, so a result settled meanwhile for the same player
// is kept.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& mm_solo_report_module();

}  // namespace qzn
