#include "games/zarezavadiv.hpp"

#include "games/zarezavadiv_schedule.hpp"
#include "games/zarezavadiv_store.hpp"

namespace qzn {

const ModuleDescriptor& zarezavadiv_module() {
    using namespace zarezavadiv;
    static constexpr CommandBinding kCommands[] = {
        {"kopa_standings", kopa_standings},
    };
    static constexpr StateBinding kStates[] = {
        {"KopaRandom", install_kopa_random},
    };
    static constexpr ModuleDescriptor kModule{"zarezavadiv", kCommands, {}, {}, kStates};
    return kModule;
}

}  // namespace qzn
