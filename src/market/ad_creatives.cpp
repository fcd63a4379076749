/*
 * Takes in ad creatives, lists them, and replaces the A/B split of a campaign. A creative is
 * submitted under an advertiser the caller owns and waits for approval; listings read it back
 * through the shared ad listing queries. A split ties creatives to a campaign with weights in
 * basis points: the set is tested for size and sum first, then swapped in one transaction, then
 * read back from the database for the reply. Both writing commands ensure the ad tables exist and
 * check ownership before they look at the rest of the input. The visit functions fix the field
 * names of each record outside C++.
 */
#include "market/ad_creatives.hpp"

#include <fmt/format.h>

#include <vector>

#include "core/args.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "market/ad_catalog.hpp"
#include "market/ad_store.hpp"

namespace qzn {

namespace {

// Read in addition to the ownership check, because owning an advertiser is not enough to submit a
// creative: its account must also be approved.
constexpr std::string_view kCreativeAdvertiserStatus = "SELECT status FROM ad_advertisers WHERE id = ? LIMIT 1";
// The status is a literal in the statement, not a bound value, so a caller cannot choose it: every
// row inserted here begins as pending_review.
constexpr std::string_view kInsertCreative =
    "INSERT INTO ad_creatives (advertiser_id, name, format, asset_url, copy_text, status) "
    "VALUES (?, ?, ?, ?, ?, 'pending_review')";

// The timestamp leaves the database as text with a literal Z, and the alias gives it back the
// column name creative_row_of looks up. A column dropped from this list must be dropped there too.
constexpr std::string_view kCreativeColumns =
    "id, advertiser_id, name, format, asset_url, copy_text, status, review_notes, "
    "DATE_FORMAT(created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at";
// Staff list every creative; anyone else those of the advertisers he owns.
const AdListingQueries kCreativeListings = ad_listing_queries(kCreativeColumns, "ad_creatives");

// A/B variants. The campaign row is locked first, so two replacements of
// one campaign run one after the other; a variant may only show a creative
// of the campaign's own advertiser.
constexpr std::string_view kLockCampaign = "SELECT advertiser_id FROM ad_campaigns WHERE id = ? FOR UPDATE";
// Both ids must match, so a creative of another advertiser counts 0 just like one that does not
// exist, and the refusal does not tell the two apart.
constexpr std::string_view kCreativeOfAdvertiser =
    "SELECT COUNT(*) FROM ad_creatives WHERE id = ? AND advertiser_id = ?";
constexpr std::string_view kDeleteVariants = "DELETE FROM ab_test_variants WHERE campaign_id = ?";
constexpr std::string_view kInsertVariant =
    "INSERT INTO ab_test_variants (campaign_id, label, creative_id, weight_bps) VALUES (?, ?, ?, ?)";
// Ordered by id so that the reply has a stable order. The columns are those variant_row_of reads
// by name.
constexpr std::string_view kListVariants =
    "SELECT id, campaign_id, label, creative_id, weight_bps, "
    "DATE_FORMAT(created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at FROM ab_test_variants "
    "WHERE campaign_id = ? ORDER BY id";

// The refusal text in check_variant_set spells out the 8 itself, so a new limit has to be changed
// in both places.
constexpr std::size_t kMaxVariants = 8;
// In basis points 10000 is the whole, so a half share is 5000.
constexpr std::int64_t kFullWeightBps = 10000;

struct CreativeRow {
    std::int64_t id = 0;
    std::int64_t advertiser_id = 0;
    std::string name;
    std::string format;
    std::optional<std::string> asset_url;
    std::optional<std::string> copy_text;
    std::string status;
    std::optional<std::string> review_notes;
    std::string created_at;
};
constexpr std::string_view record_name(const CreativeRow*) {
    return "CreativeRow";
}
// The strings are the external field names, kept apart from the members: renaming a member is a
// local change, renaming a string changes the format for the other side.
template <typename V, typename R>
requires same_record<R, CreativeRow>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("advertiser_id", r.advertiser_id);
    v.field("name", r.name);
    v.field("format", r.format);
    v.field("asset_url", r.asset_url);
    v.field("copy_text", r.copy_text);
    v.field("status", r.status);
    v.field("review_notes", r.review_notes);
    v.field("created_at", r.created_at);
}

// Columns are fetched by name, so their order in the query does not matter. The three read with
// opt_str_or_none may be absent and then give an empty optional.
CreativeRow creative_row_of(const db::Row& row) {
    return CreativeRow{
        .id = row.i64("id"),
        .advertiser_id = row.i64("advertiser_id"),
        .name = row.str("name"),
        .format = row.str("format"),
        .asset_url = opt_str_or_none(row, "asset_url"),
        .copy_text = opt_str_or_none(row, "copy_text"),
        .status = row.str("status"),
        .review_notes = opt_str_or_none(row, "review_notes"),
        .created_at = row.str("created_at"),
    };
}

struct VariantRow {
    std::int64_t id = 0;
    std::int64_t campaign_id = 0;
    std::string label;
    std::int64_t creative_id = 0;
    std::int32_t weight_bps = 0;
    std::string created_at;
};
constexpr std::string_view record_name(const VariantRow*) {
    return "AbVariantRow";
}
template <typename V, typename R>
requires same_record<R, VariantRow>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("campaign_id", r.campaign_id);
    v.field("label", r.label);
    v.field("creative_id", r.creative_id);
    v.field("weight_bps", r.weight_bps);
    v.field("created_at", r.created_at);
}

VariantRow variant_row_of(const db::Row& row) {
    return VariantRow{
        .id = row.i64("id"),
        .campaign_id = row.i64("campaign_id"),
        .label = row.str("label"),
        .creative_id = row.i64("creative_id"),
        .weight_bps = row.i32("weight_bps"),
        .created_at = row.str("created_at"),
    };
}

struct CreativeSubmitInput {
    std::int64_t advertiser_id = 0;
    std::string name;
    std::string format;
    std::optional<std::string> asset_url;
    std::optional<std::string> copy_text;
};
constexpr std::string_view record_name(const CreativeSubmitInput*) {
    return "CreativeSubmitInput";
}
constexpr bool positional_form(const CreativeSubmitInput*) {
    return true;
}
template <typename V, typename R>
requires same_record<R, CreativeSubmitInput>
void visit(V& v, R& r) {
    v.field("advertiser_id", r.advertiser_id);
    v.field("name", r.name);
    v.field("format", r.format);
    v.field("asset_url", r.asset_url);
    v.field("copy_text", r.copy_text);
}

struct SubmitArgs {
    SessionToken token;
    CreativeSubmitInput input;
};
constexpr std::string_view record_name(const SubmitArgs*) {
    return "CreativeSubmitArgs";
}
template <typename V, typename R>
requires same_record<R, SubmitArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("input", r.input);
}

// The insert comes last, after ownership, format, approval, name and URL have passed, so a refusal
// leaves no row behind. Returns the id of the new creative.
std::int64_t ad_creative_submit(Ctx& ctx, const Caller& me, const SubmitArgs& a) {
    const auto& in = a.input;
    const auto advertiser_id = in.advertiser_id;
    const auto& name = in.name;
    // Kept as sent for the error text only; the trimmed form below is what is tested and stored.
    const auto& format_as_sent = in.format;
    const auto& asset_url = in.asset_url;
    const auto& copy_text = in.copy_text;
    const auto uid = me.user_id;
    ensure_ads_tables(ctx);
    require_advertiser_owner(ctx, advertiser_id, uid);
    // The catalog test is exact and case-sensitive, so the trim has to come first: " midroll "
    // passes as "midroll", while "Midroll" is refused.
    const auto format = trim_ws(format_as_sent);
    if (!is_ad_format(format)) fail("Format inconnu : {}.", format_as_sent);
    auto status =
        db_step("advertiser lookup", [&] { return ctx.db().query_one(kCreativeAdvertiserStatus, advertiser_id); });
    if (!status) fail("Annonceur introuvable.");
    // Compared as optionals, so a NULL status is unequal to "approved" and is refused like any
    // other state, without a separate null test.
    if (status->opt_str(0) != std::optional<std::string>("approved")) fail("Annonceur en attente de validation.");
    const auto trimmed_name = trim_ws(name);
    if (trimmed_name.empty()) fail("Nom de créative requis.");
    check_creative_url(ctx, asset_url);
    // Name and format go in trimmed; the asset URL and the copy text are stored as sent, and
    // either may be absent.
    auto r = db_step("creative insert", [&] {
        return ctx.db().exec(kInsertCreative, advertiser_id, trimmed_name, format, asset_url, copy_text);
    });
    return static_cast<std::int64_t>(r.last_insert_id);
}

struct CreativeListArgs {
    SessionToken token;
    std::optional<std::int64_t> advertiser_id;
    std::optional<std::string> status;
};
constexpr std::string_view record_name(const CreativeListArgs*) {
    return "CreativeListArgs";
}
template <typename V, typename R>
requires same_record<R, CreativeListArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("advertiserId", r.advertiser_id);
    v.field("status", r.status);
}

std::vector<CreativeRow> ad_creative_list(Ctx& ctx, const Caller& me, const CreativeListArgs& a) {
    const auto& advertiser = a.advertiser_id;
    const auto& status = a.status;
    const auto uid = me.user_id;
    ensure_ads_tables(ctx);
    // An absent status and one of white space alone both become the empty filter. The string owns
    // its text, so it does not depend on the argument's storage.
    const std::string filter(status ? trim_ws(*status) : std::string_view());
    // The rows are converted inside the step as well, so a database error while a column is read
    // is handled under the same label as one from the query.
    return db_step("creative list", [&] {
        std::vector<CreativeRow> list;
        for (const auto& row : run_ad_listing(ctx, kCreativeListings, uid, advertiser, filter))
            list.push_back(creative_row_of(row));
        return list;
    });
}

struct VariantInput {
    std::string label;  // trimmed
    std::int64_t creative_id = 0;
    std::int32_t weight_bps = 0;
};
constexpr std::string_view record_name(const VariantInput*) {
    return "AbVariantInput";
}
template <typename V, typename R>
requires same_record<R, VariantInput>
void visit(V& v, R& r) {
    v.field("label", r.label);
    v.field("creative_id", r.creative_id);
    v.field("weight_bps", r.weight_bps);
}

// The variants, each element read by the same record reader as a top-level
// input (its errors those of a nested record under "variants").
struct VariantList {
    std::vector<VariantInput> items;
    using ts_form = std::vector<VariantInput>;

    // Reads the array element by element. A value that is not an array is refused with the JSON
    // type that was found; an empty array passes here and is refused later by check_variant_set.
    static VariantList read_arg(const Args& a, std::string_view key) {
        const auto& list = a.value(key);
        if (!list.is_array()) a.invalid(key, fmt::format("invalid type: {}, expected a sequence", describe_json(list)));
        VariantList out;
        for (const auto& element : list) {
            // The element is wrapped under the list's own key, so the nested-record reader can be
            // used unchanged: for "variants", an element {"label": "A"} becomes {"variants":
            // {"label": "A"}}. Both locals must outlive the reads from v below.
            const auto payload = Payload::from_json(json{{std::string(key), element}});
            const Args one(a.command(), payload);
            const auto v = one.object(key, "AbVariantInput", {"label", "creative_id", "weight_bps"});
            // The label is copied into a string, since a trimmed view could not outlive this pass
            // of the loop. Trimming here also lets replace_variants test for a blank label with
            // empty().
            out.items.push_back(
                VariantInput{std::string(trim_ws(v.str("label"))), v.i64("creative_id"), v.i32("weight_bps")});
        }
        return out;
    }
};

// Tests that need no database, made before a transaction is opened. Weights of 5000 and 5000 pass;
// three of 3333 sum to 9999 and are refused, so one of them has to be 3334.
void check_variant_set(const std::vector<VariantInput>& variants) {
    if (variants.empty()) fail("Au moins une variante A/B requise.");
    if (variants.size() > kMaxVariants) fail("Maximum 8 variantes par campagne.");
    // Summed in 64 bits: eight 32-bit weights cannot overflow it, whatever values were sent.
    std::int64_t total = 0;
    for (const auto& v : variants) total += v.weight_bps;
    if (total != kFullWeightBps) fail("La somme des poids doit faire 10000 bps (100%).");
}

// Every variant is checked, then the old set is replaced, all inside the
// caller's transaction: a refusal or a failure leaves the former set.
void replace_variants(db::Connection& tx, std::int64_t campaign_id, const std::vector<VariantInput>& variants) {
    // This must stay the first statement of the transaction, as the lock orders concurrent
    // replacements. It also supplies the advertiser the creatives are checked against, so that id
    // does not come from the caller.
    auto campaign = db_step("ab variants reset", [&] { return tx.query_one(kLockCampaign, campaign_id); });
    if (!campaign) fail("Campagne introuvable.");
    const auto advertiser_id = campaign->i64(0);
    for (const auto& v : variants) {
        if (v.label.empty()) fail("Label de variante requis.");
        std::int64_t found = 0;
        try {
            auto row = tx.query_one(kCreativeOfAdvertiser, v.creative_id, advertiser_id);
            found = row ? row->i64(0) : 0;
        } catch (const db::DbError& e) {
            // Called before the fallback, so that a lost connection is not reported to the user as
            // a missing creative.
            pass_on_lost_server(e);
            found = 0;  // a failed count reads as a missing creative
        }
        if (found == 0) fail("Créative #{} introuvable.", v.creative_id);
    }
    // The old set is removed as a whole rather than compared with the new one, so an unchanged
    // variant is also deleted and inserted again. A campaign without variants simply deletes no
    // rows.
    db_step("ab variants reset", [&] { return tx.exec(kDeleteVariants, campaign_id); });
    for (const auto& v : variants) {
        db_step("ab variant insert",
                [&] { return tx.exec(kInsertVariant, campaign_id, v.label, v.creative_id, v.weight_bps); });
    }
}

struct AbCreateArgs {
    SessionToken token;
    std::int64_t campaign_id = 0;
    VariantList variants;
};
constexpr std::string_view record_name(const AbCreateArgs*) {
    return "AbCreateArgs";
}
template <typename V, typename R>
requires same_record<R, AbCreateArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("campaignId", r.campaign_id);
    v.field("variants", r.variants);
}

// Ownership is checked before the set, so a stranger to the campaign learns nothing from the
// variant errors. The reply is the stored set, not an echo of the input.
std::vector<VariantRow> ad_campaign_ab_create(Ctx& ctx, const Caller& me, const AbCreateArgs& a) {
    const auto campaign_id = a.campaign_id;
    const auto& variants = a.variants.items;
    const auto uid = me.user_id;
    ensure_ads_tables(ctx);
    require_campaign_owner(ctx, campaign_id, uid);
    check_variant_set(variants);
    // The commit is reached only when replace_variants returns; a refusal thrown inside it skips
    // the commit.
    db_transaction_step("ab variants reset", [&] {
        auto tx = ctx.db().begin();
        replace_variants(*tx, campaign_id, variants);
        tx.commit();
    });
    // Read after the commit, so the ids and creation times are those the database assigned.
    auto rows = db_step("ab variants list", [&] { return ctx.db().query(kListVariants, campaign_id); });
    std::vector<VariantRow> list;
    list.reserve(rows.size());
    for (const auto& row : rows) list.push_back(variant_row_of(row));
    return list;
}

}  // namespace

// The command table is static because the descriptor refers to it and the returned reference must
// stay valid after the call.
const ModuleDescriptor& ad_creatives_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "ad_creative_submit", .fn = bind<ad_creative_submit>(), .needs = Needs::Session},
        {.name = "ad_creative_list", .fn = bind<ad_creative_list>(), .needs = Needs::Session},
        {.name = "ad_campaign_ab_create", .fn = bind<ad_campaign_ab_create>(), .needs = Needs::Session},
    };
    static constexpr ModuleDescriptor kModule{"ad_creatives", kCommands};
    return kModule;
}

}  // namespace qzn
