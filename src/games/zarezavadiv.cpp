#include "games/zarezavadiv.hpp"

#include "games/zarezavadiv_leagues.hpp"
#include "games/zarezavadiv_lobby.hpp"
#include "games/zarezavadiv_matchday.hpp"
#include "games/zarezavadiv_club.hpp"
#include "games/zarezavadiv_market.hpp"
#include "games/zarezavadiv_schedule.hpp"
#include "games/zarezavadiv_season.hpp"
#include "games/zarezavadiv_store.hpp"
#include "games/zarezavadiv_wages.hpp"

namespace qzn {

const ModuleDescriptor& zarezavadiv_module() {
    using namespace zarezavadiv;
    static constexpr CommandBinding kCommands[] = {
        {"kopa_standings", kopa_standings},
        {"kopa_create_league", kopa_create_league},
        {"kopa_join_league", kopa_join_league},
        {"kopa_join_random", kopa_join_random},
        {"kopa_lobby", kopa_lobby},
        {"kopa_my_club", kopa_my_club},
        {"kopa_start_season", kopa_start_season},
        {"kopa_play_due_matches", kopa_play_due_matches},
        {"kopa_fixtures", kopa_fixtures},
        {"kopa_match_replay", kopa_match_replay},
        {"kopa_advance_season", kopa_advance_season},
        {"kopa_finances", kopa_finances},
        {"kopa_upgrade_stadium", kopa_upgrade_stadium},
        {"kopa_rename_club", kopa_rename_club},
        {"kopa_set_formation", kopa_set_formation},
        {"kopa_set_ticket_price", kopa_set_ticket_price},
        {"kopa_rename_player", kopa_rename_player},
        {"kopa_set_player_wage", kopa_set_player_wage},
        {"kopa_transfer_market", kopa_transfer_market},
        {"kopa_list_player", kopa_list_player},
        {"kopa_make_offer", kopa_make_offer},
        {"kopa_respond_offer", kopa_respond_offer},
    };
    static constexpr StateBinding kStates[] = {
        {"KopaRandom", install_kopa_random},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_kopa_tables", ensure_kopa_tables}};
    static constexpr ModuleDescriptor kModule{"zarezavadiv", kCommands, kSteps, {}, kStates};
    return kModule;
}

}  // namespace qzn
