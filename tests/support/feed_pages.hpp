#pragma once
// The circle feeds' pages as they must be, read plainly from the rows: what
// the feeds' tests and benchmarks hold the readers' pages against.
#include <cstdint>
#include <string>
#include <vector>

#include "core/db.hpp"

namespace qzn::test {

// The page the circle feeds must answer, read plainly from the rows: the
// newest posts outside channels of the viewer's friends, follows and fellow
// group members that he may see (for you: his own too, the matched cities',
// and none he liked), newest first, the higher id first within a second.
std::vector<std::int64_t> computed_page(db::Connection& conn, std::int32_t viewer, bool for_you,
                                        const std::vector<std::string>& cities, std::int64_t limit);

}  // namespace qzn::test
