#pragma once
// The background pass that turns waiting parties into team matches: parties
// of the same group, game, format and size whose average ratings lie within
// a window that widens while they wait (100 points, 50 more per 30 seconds
// waited, by the database's clock). Each match is made in one transaction
// that first claims both queue entries, so that a withdrawn entry, or one a
// racing runner took, is never paired.
#include <cstdint>
#include <string>
#include <vector>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/module.hpp"

namespace qzn {

// One waiting entry as the pass reads it.
struct TeamWaitingEntry {
    std::int64_t id = 0;
    std::int64_t party_id = 0;
    std::string group_id;
    std::string game_slug;
    std::string mode;
    std::int32_t team_size = 1;
    std::int32_t avg_rating_at_join = 1500;
    std::int64_t joined_ts = 0;  // Unix seconds of the database

    static TeamWaitingEntry from_row(const db::Row& row);
};

// 100 + 50 per whole 30 seconds waited; a time ahead of `now` counts as none.
std::int32_t team_rating_window(std::int64_t now, std::int64_t joined_ts);

// Whether `b` may play `a`: same group, game, format and size, other party,
// averages within the larger of the two windows.
bool team_entries_fit(const TeamWaitingEntry& a, const TeamWaitingEntry& b, std::int64_t now);

// One pass over every waiting entry.
void pair_team_queue(Ctx& ctx);

const ModuleDescriptor& mm_team_pairing_module();

}  // namespace qzn
