#pragma once
// Revenue reports: a streamer's months and year of ad revenue, and the
// staff's platform months and per-creator overview.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& ad_reports_module();

}  // namespace qzn
