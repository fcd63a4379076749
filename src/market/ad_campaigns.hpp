#pragma once
// Campaigns: creation by an approved advertiser's owner, listing (an owner
// sees his advertisers' campaigns, staff every campaign) and the status
// changes. Resuming is the staff approval; an owner may only resume a
// campaign he paused after it was approved.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& ad_campaigns_module();

}  // namespace qzn
