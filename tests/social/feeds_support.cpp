/*
 * Looks an id up by linear scan; an empty list holds none.
 */
#include "feeds_support.hpp"

#include <algorithm>

namespace qzn::test {

bool holds(const std::vector<std::int64_t>& ids, std::int64_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace qzn::test
