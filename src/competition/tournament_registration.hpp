#pragma once
// A group tournament from its creation to its start: a group administrator
// creates it ("registration"); the host of a party enters the party and may
// withdraw it while registration is open; once the tick opens the check-in,
// the host confirms the party. Only checked-in parties are seeded.
//
// Registration, withdrawal and check-in each run in one transaction that
// locks the tournament's row: the place count stays within the limit when
// hosts race for the last place, and none of them slips past the tick's
// moves from "registration" to "check_in" and from "check_in" to the start.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& tournament_registration_module();

}  // namespace qzn
