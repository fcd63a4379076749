#pragma once
// A league's seasons: the host starts the first one (all its fixtures drawn at
// once) and closes each finished one, which pays the champion's owner, ages
// and releases footballers and draws the next.
#include <cstdint>
#include <vector>

#include "core/binding.hpp"
#include "core/ctx.hpp"
#include "core/db.hpp"
#include "games/zarezavadiv_records.hpp"
#include "games/zarezavadiv_schedule.hpp"

namespace qzn::zarezavadiv {

// Inserts the rounds as "scheduled" fixtures of `season_no` inside the
// caller's transaction, numbering rounds from 1 ("INSERT fixture: {e}");
// answers the number of fixtures inserted.
std::int32_t insert_season_fixtures(db::Connection& tx, std::int64_t league_id, std::int32_t season_no,
                                    const std::vector<ScheduleRound>& rounds);

SeasonStartDTO kopa_start_season(Ctx& ctx, const Caller& me, const KopaLeagueArgs& r);
SeasonCloseDTO kopa_advance_season(Ctx& ctx, const Caller& me, const KopaLeagueArgs& r);

}  // namespace qzn::zarezavadiv
