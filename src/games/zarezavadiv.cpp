#include "games/zarezavadiv.hpp"

#include "games/zarezavadiv_club.hpp"
#include "games/zarezavadiv_market.hpp"
#include "games/zarezavadiv_schedule.hpp"
#include "games/zarezavadiv_store.hpp"
#include "games/zarezavadiv_wages.hpp"

namespace qzn {

const ModuleDescriptor& zarezavadiv_module() {
    using namespace zarezavadiv;
    static constexpr CommandBinding kCommands[] = {
        {"kopa_standings", kopa_standings},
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
    static constexpr ModuleDescriptor kModule{"zarezavadiv", kCommands, {}, {}, kStates};
    return kModule;
}

}  // namespace qzn
