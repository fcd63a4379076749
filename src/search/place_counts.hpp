#pragma once
// The public posts per city (with its country) and per country are kept by
// the area that owns the posts' places (social/post_place_counts.cpp),
// which registers them here when the client starts (its module's state).
// The search calls them in its own writes of each post, in the same
// transaction, and indexes the names of the places they meet for the first
// time; a write in a runtime without them fails, as a missing state does.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/db.hpp"
#include "search/tables.hpp"

namespace qzn {

// The places counted in, by their id: a city's or a country's, with its
// key (the trimmed, lower-cased place).
using CountedPlaces = std::map<std::int64_t, std::pair<SearchDomain, std::string>>;

struct PostPlaceCounts {
    // Counts the posts `ids` (none counted yet) in their places and writes
    // what each was counted in; answers the places met.
    CountedPlaces (*count)(db::Connection& conn, const std::vector<std::int64_t>& ids) = nullptr;
    // A counted post leaves the places it was counted in (read in `places`
    // from `city_column` on: the city's place, then the country's).
    void (*uncount)(db::Connection& conn, std::int64_t post_id, const db::Row& places,
                    std::size_t city_column) = nullptr;
    // The counted posts among `ids` whose place or sight changed since they
    // were counted leave their old places and join `uncounted`.
    void (*recount_moved)(db::Connection& conn, const std::vector<std::int64_t>& ids,
                          std::vector<std::int64_t>& uncounted) = nullptr;
};

}  // namespace qzn
