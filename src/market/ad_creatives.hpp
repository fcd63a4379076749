#pragma once
// Creatives: an approved advertiser's ad assets, and the A/B variants that
// split a campaign between its advertiser's creatives.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& ad_creatives_module();

}  // namespace qzn
