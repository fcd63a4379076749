#include <gtest/gtest.h>

#include "games/zarezavadiv_schedule.hpp"
#include "zarezavadiv_support.hpp"

namespace qzn::test {
namespace {

class KopaStandingsTest : public ZarezavadivTest {};

TEST_F(KopaStandingsTest, LeagueWithoutClubsAnswersAnEmptyTable) {
    const auto league = insert_league(alice, "Vide");
    EXPECT_EQ(as_ok(alice, "kopa_standings", {{"leagueId", league}}), json::array());
}

}  // namespace
}  // namespace qzn::test
