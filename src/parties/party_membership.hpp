#pragma once
// Who is in a party: joining (an open party with room, no party ban, and for
// a group party a place in the group or in the party's own staff), leaving
// (the host leaving closes and empties the party), closing by the host, and
// the member list with its host and admin marks. A join is checked again and
// written in one transaction with the party row locked, so two players racing
// for the last place never both get in.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& party_membership_module();

}  // namespace qzn
