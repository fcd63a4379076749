#include "market/ad_creatives.hpp"

#include <fmt/format.h>

#include <vector>

#include "core/args.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "market/ad_catalog.hpp"
#include "market/ad_store.hpp"

namespace qzn {

namespace {

constexpr std::string_view kCreativeAdvertiserStatus = "SELECT status FROM ad_advertisers WHERE id = ? LIMIT 1";
constexpr std::string_view kInsertCreative =
    "INSERT INTO ad_creatives (advertiser_id, name, format, asset_url, copy_text, status) "
    "VALUES (?, ?, ?, ?, ?, 'pending_review')";

constexpr std::string_view kCreativeColumns =
    "id, advertiser_id, name, format, asset_url, copy_text, status, review_notes, "
    "DATE_FORMAT(created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at";
// Staff list every creative; anyone else those of the advertisers he owns.
const AdListingQueries kCreativeListings = ad_listing_queries(kCreativeColumns, "ad_creatives");

// A/B variants. The campaign row is locked first, so two replacements of
// one campaign run one after the other; a variant may only show a creative
// of the campaign's own advertiser.
constexpr std::string_view kLockCampaign = "SELECT advertiser_id FROM ad_campaigns WHERE id = ? FOR UPDATE";
constexpr std::string_view kCreativeOfAdvertiser =
    "SELECT COUNT(*) FROM ad_creatives WHERE id = ? AND advertiser_id = ?";
constexpr std::string_view kDeleteVariants = "DELETE FROM ab_test_variants WHERE campaign_id = ?";
constexpr std::string_view kInsertVariant =
    "INSERT INTO ab_test_variants (campaign_id, label, creative_id, weight_bps) VALUES (?, ?, ?, ?)";
constexpr std::string_view kListVariants =
    "SELECT id, campaign_id, label, creative_id, weight_bps, "
    "DATE_FORMAT(created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at FROM ab_test_variants "
    "WHERE campaign_id = ? ORDER BY id";

constexpr std::size_t kMaxVariants = 8;
constexpr std::int64_t kFullWeightBps = 10000;

json creative_row_json(const db::Row& row) {
    return json{
        {"id", row.i64("id")},
        {"advertiser_id", row.i64("advertiser_id")},
        {"name", row.str("name")},
        {"format", row.str("format")},
        {"asset_url", text_or_null(row, "asset_url")},
        {"copy_text", text_or_null(row, "copy_text")},
        {"status", row.str("status")},
        {"review_notes", text_or_null(row, "review_notes")},
        {"created_at", row.str("created_at")},
    };
}

json variant_row_json(const db::Row& row) {
    return json{
        {"id", row.i64("id")},
        {"campaign_id", row.i64("campaign_id")},
        {"label", row.str("label")},
        {"creative_id", row.i64("creative_id")},
        {"weight_bps", row.i32("weight_bps")},
        {"created_at", row.str("created_at")},
    };
}

json ad_creative_submit(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto in =
        a.object("input", "CreativeSubmitInput", {"advertiser_id", "name", "format", "asset_url", "copy_text"});
    const auto advertiser_id = in.i64("advertiser_id");
    const auto name = in.str("name");
    const auto format_as_sent = in.str("format");
    const auto asset_url = in.opt_str("asset_url");
    const auto copy_text = in.opt_str("copy_text");
    const auto uid = require_session(ctx, token);
    ensure_ads_tables(ctx);
    require_advertiser_owner(ctx, advertiser_id, uid);
    const auto format = trim_ws(format_as_sent);
    if (!is_ad_format(format)) fail("Format inconnu : {}.", format_as_sent);
    auto status =
        db_step("advertiser lookup", [&] { return ctx.db().query_one(kCreativeAdvertiserStatus, advertiser_id); });
    if (!status) fail("Annonceur introuvable.");
    if (status->opt_str(0) != std::optional<std::string>("approved")) fail("Annonceur en attente de validation.");
    const auto trimmed_name = trim_ws(name);
    if (trimmed_name.empty()) fail("Nom de créative requis.");
    check_creative_url(ctx, asset_url);
    auto r = db_step("creative insert", [&] {
        return ctx.db().exec(kInsertCreative, advertiser_id, trimmed_name, format, asset_url, copy_text);
    });
    return static_cast<std::int64_t>(r.last_insert_id);
}

json ad_creative_list(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto advertiser = a.opt_i64("advertiserId");
    const auto status = a.opt_str("status");
    const auto uid = require_session(ctx, token);
    ensure_ads_tables(ctx);
    const std::string filter(status ? trim_ws(*status) : std::string_view());
    auto rows = db_step("creative list", [&] {
        json list = json::array();
        for (const auto& row : run_ad_listing(ctx, kCreativeListings, uid, advertiser, filter))
            list.push_back(creative_row_json(row));
        return list;
    });
    return rows;
}

struct VariantInput {
    std::string label;  // trimmed
    std::int64_t creative_id = 0;
    std::int32_t weight_bps = 0;
};

std::vector<VariantInput> read_variants(const Args& a) {
    const auto& list = a.value("variants");
    if (!list.is_array())
        a.invalid("variants", fmt::format("invalid type: {}, expected a sequence", describe_json(list)));
    std::vector<VariantInput> out;
    for (const auto& element : list) {
        // Each element is read by the same record reader as a top-level input.
        const auto payload = Payload::from_json(json{{"variants", element}});
        const Args one(a.command(), payload);
        const auto v = one.object("variants", "AbVariantInput", {"label", "creative_id", "weight_bps"});
        out.push_back(VariantInput{std::string(trim_ws(v.str("label"))), v.i64("creative_id"), v.i32("weight_bps")});
    }
    return out;
}

void check_variant_set(const std::vector<VariantInput>& variants) {
    if (variants.empty()) fail("Au moins une variante A/B requise.");
    if (variants.size() > kMaxVariants) fail("Maximum 8 variantes par campagne.");
    std::int64_t total = 0;
    for (const auto& v : variants) total += v.weight_bps;
    if (total != kFullWeightBps) fail("La somme des poids doit faire 10000 bps (100%).");
}

// Every variant is checked, then the old set is replaced, all inside the
// caller's transaction: a refusal or a failure leaves the former set.
void replace_variants(db::Connection& tx, std::int64_t campaign_id, const std::vector<VariantInput>& variants) {
    auto campaign = db_step("ab variants reset", [&] { return tx.query_one(kLockCampaign, campaign_id); });
    if (!campaign) fail("Campagne introuvable.");
    const auto advertiser_id = campaign->i64(0);
    for (const auto& v : variants) {
        if (v.label.empty()) fail("Label de variante requis.");
        std::int64_t found = 0;
        try {
            auto row = tx.query_one(kCreativeOfAdvertiser, v.creative_id, advertiser_id);
            found = row ? row->i64(0) : 0;
        } catch (const db::DbError&) {
            found = 0;  // a failed count reads as a missing creative
        }
        if (found == 0) fail("Créative #{} introuvable.", v.creative_id);
    }
    db_step("ab variants reset", [&] { return tx.exec(kDeleteVariants, campaign_id); });
    for (const auto& v : variants) {
        db_step("ab variant insert",
                [&] { return tx.exec(kInsertVariant, campaign_id, v.label, v.creative_id, v.weight_bps); });
    }
}

json ad_campaign_ab_create(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto campaign_id = a.i64("campaignId");
    const auto variants = read_variants(a);
    const auto uid = require_session(ctx, token);
    ensure_ads_tables(ctx);
    require_campaign_owner(ctx, campaign_id, uid);
    check_variant_set(variants);
    db_transaction_step("ab variants reset", [&] {
        auto tx = ctx.db().begin();
        replace_variants(*tx, campaign_id, variants);
        tx.commit();
    });
    auto rows = db_step("ab variants list", [&] { return ctx.db().query(kListVariants, campaign_id); });
    json list = json::array();
    for (const auto& row : rows) list.push_back(variant_row_json(row));
    return list;
}

}  // namespace

const ModuleDescriptor& ad_creatives_module() {
    static constexpr CommandBinding kCommands[] = {
        {"ad_creative_submit", ad_creative_submit},
        {"ad_creative_list", ad_creative_list},
        {"ad_campaign_ab_create", ad_campaign_ab_create},
    };
    static constexpr ModuleDescriptor kModule{"ad_creatives", kCommands};
    return kModule;
}

}  // namespace qzn
