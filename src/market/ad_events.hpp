#pragma once
// Impressions and clicks of a campaign in a streamer's content, each priced
// once when it is recorded: the gross from the campaign's price, held within
// what remains of its budget and of today's cap, and the streamer's share
// from his revenue tier. A viewer seen again within 24 hours, or unknown,
// earns nothing.
#include "core/module.hpp"

namespace qzn {

// The module: `ad_impression_record` and `ad_click_record`.
const ModuleDescriptor& ad_events_module();

}  // namespace qzn
