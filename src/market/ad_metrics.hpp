#pragma once
// What an advertiser reads of his campaigns: one campaign's live figures
// (polled while its dialog is open) and the account's dashboard over the
// last thirty days. Both only read, and count only events not flagged as
// repeats.
#include <cstdint>
#include <optional>
#include <string>

#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// The advertiser's campaigns, of one status when given (exact text); a
// failed count answers 0.
std::int64_t count_advertiser_campaigns(Ctx& ctx, std::int64_t advertiser_id, const std::optional<std::string>& status);

// The module: `ad_campaign_metrics_live` and `ad_advertiser_dashboard`.
const ModuleDescriptor& ad_metrics_module();

}  // namespace qzn
