#pragma once
// Sponsorship offers: staff publish, edit, pause and list the offers; a
// Contributor or Official streamer sees the running ones open to his tier,
// carries up to his tier's number of them, sets how each is shown, records
// views and passes (passes within the offer's daily cap) and reads what
// they earned.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& ad_offers_module();

}  // namespace qzn
