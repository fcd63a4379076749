/*
 * Describes the football manager to the runtime as one constant descriptor: its commands, its
 * schema step and its state. The game's rules are in the headers included here; this code just
 * ties their functions to names. A new command needs its function declared in one of those headers
 * and a row in the command table.
 */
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

// Returns a reference to a static, so callers may keep it and repeated calls give the same object.
const ModuleDescriptor& zarezavadiv_module() {
    using namespace zarezavadiv;
    // The name is a separate string from the bound function: renaming the function alone leaves
    // the command's name unchanged. Each row asks for a session, and a new row has to state its
    // own need.
    static constexpr CommandBinding kCommands[] = {
        {.name = "kopa_standings", .fn = bind<kopa_standings>(), .needs = Needs::Session},
        {.name = "kopa_create_league", .fn = bind<kopa_create_league>(), .needs = Needs::Session},
        {.name = "kopa_join_league", .fn = bind<kopa_join_league>(), .needs = Needs::Session},
        {.name = "kopa_join_random", .fn = bind<kopa_join_random>(), .needs = Needs::Session},
        {.name = "kopa_lobby", .fn = bind<kopa_lobby>(), .needs = Needs::Session},
        {.name = "kopa_my_club", .fn = bind<kopa_my_club>(), .needs = Needs::Session},
        {.name = "kopa_start_season", .fn = bind<kopa_start_season>(), .needs = Needs::Session},
        {.name = "kopa_play_due_matches", .fn = bind<kopa_play_due_matches>(), .needs = Needs::Session},
        {.name = "kopa_fixtures", .fn = bind<kopa_fixtures>(), .needs = Needs::Session},
        {.name = "kopa_match_replay", .fn = bind<kopa_match_replay>(), .needs = Needs::Session},
        {.name = "kopa_advance_season", .fn = bind<kopa_advance_season>(), .needs = Needs::Session},
        {.name = "kopa_finances", .fn = bind<kopa_finances>(), .needs = Needs::Session},
        {.name = "kopa_upgrade_stadium", .fn = bind<kopa_upgrade_stadium>(), .needs = Needs::Session},
        {.name = "kopa_rename_club", .fn = bind<kopa_rename_club>(), .needs = Needs::Session},
        {.name = "kopa_set_formation", .fn = bind<kopa_set_formation>(), .needs = Needs::Session},
        {.name = "kopa_set_ticket_price", .fn = bind<kopa_set_ticket_price>(), .needs = Needs::Session},
        {.name = "kopa_rename_player", .fn = bind<kopa_rename_player>(), .needs = Needs::Session},
        {.name = "kopa_set_player_wage", .fn = bind<kopa_set_player_wage>(), .needs = Needs::Session},
        {.name = "kopa_transfer_market", .fn = bind<kopa_transfer_market>(), .needs = Needs::Session},
        {.name = "kopa_list_player", .fn = bind<kopa_list_player>(), .needs = Needs::Session},
        {.name = "kopa_make_offer", .fn = bind<kopa_make_offer>(), .needs = Needs::Session},
        {.name = "kopa_respond_offer", .fn = bind<kopa_respond_offer>(), .needs = Needs::Session},
    };
    // Static like the tables around it, so its storage outlives the call that returns the
    // descriptor.
    static constexpr StateBinding kStates[] = {
        {"KopaRandom", install_kopa_random},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_kopa_tables", ensure_kopa_tables}};
    // The members are given by position. The empty braces hold the fourth place, so that `kStates`
    // lands in the fifth; dropping them would shift it.
    static constexpr ModuleDescriptor kModule{"zarezavadiv", kCommands, kSteps, {}, kStates};
    return kModule;
}

}  // namespace qzn
