#pragma once
// The advertising fixture: one back end on a fresh database with the ad
// tables, accounts signed in with a chosen tier and staff role, calls made
// as one of them, racing callers, and direct inserts of the rows the ad
// commands start from (advertisers, campaigns, creatives, payments).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/call.hpp"

namespace qzn::test {

struct AdUser {
    std::int32_t id = 0;
    std::string token;
};

class AdTest : public BackendTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new account, signed in; `tier` is the account tier, `staff_role`
    // the stored role text (nothing: not staff).
    AdUser user(const std::string& name, const std::string& tier = "normal",
                const std::optional<std::string>& staff_role = std::nullopt);

    // A call as `who` (its token added to `args`), through the dispatch.
    CallResult as(const AdUser& who, const std::string& command, json args = json::object());
    json as_ok(const AdUser& who, const std::string& command, json args = json::object());
    std::string as_err(const AdUser& who, const std::string& command, json args = json::object());

    // Calls released together, call i with `make(i)`.
    std::vector<CallResult> race(int callers, const std::function<CallResult(int)>& make);

    // Direct rows, as another client or the payment service would write them.
    std::int64_t insert_advertiser(std::optional<std::int32_t> owner, const std::string& status = "approved",
                                   const std::string& company = "Acme SAS");
    struct CampaignSeed {
        std::string name = "Lancement";
        std::string format = "banner";
        std::string category = "video_games";
        std::int64_t budget_total_cents = 100000;
        std::int64_t daily_cap_cents = 0;
        std::int32_t cpm_cents = 2500;
        std::int32_t cpc_cents = 35;
        std::string starts_at = "2024-01-01 00:00:00";
        std::string ends_at = "2099-12-31 23:59:59";
        std::string status = "approved";
        std::optional<std::string> creative_url{};
    };
    std::int64_t insert_campaign(std::int64_t advertiser_id, const CampaignSeed& seed);
    std::int64_t insert_campaign(std::int64_t advertiser_id) { return insert_campaign(advertiser_id, CampaignSeed{}); }
    std::int64_t insert_creative(std::int64_t advertiser_id, const std::string& name = "Bannière",
                                 const std::string& format = "banner");
    // A completed payment to `creator_id` (0: the platform itself).
    std::int64_t insert_payment(std::int32_t creator_id, const std::string& kind, std::int64_t gross_cents,
                                std::int64_t fee_cents, bool direct_transfer = false,
                                const std::string& status = "succeeded",
                                const std::optional<std::string>& created_at = std::nullopt);
    void set_streamer_tier(std::int32_t user_id, const std::optional<std::string>& tier);
    void set_payouts_enabled(std::int32_t user_id, bool enabled);

    template <typename... T>
    std::int64_t count(const std::string& query, T&&... values) {
        return conn->query_one(query, std::forward<T>(values)...)->i64(0);
    }
    template <typename... T>
    std::string text(const std::string& query, T&&... values) {
        auto row = conn->query_one(query, std::forward<T>(values)...);
        return row && row->opt_str(0) ? *row->opt_str(0) : std::string();
    }

    std::unique_ptr<db::Connection> conn;
};

}  // namespace qzn::test
