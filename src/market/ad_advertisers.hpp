#pragma once
// Advertiser accounts: any signed-in user registers a company and owns it;
// staff review it. An owner lists his own accounts, staff every account.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& ad_advertisers_module();

}  // namespace qzn
