/*
 * Registers advertiser accounts, lists them and records the staff decision on them. A registration
 * is copied into a cleaned record, checked, then inserted as waiting for review; a review later
 * makes it approved or rejected, and campaign creation accepts only an approved account. Each
 * handler calls `ensure_ads_tables` before its first query on the accounts. The caller's user id
 * steers the rest: it becomes the owner on insert, narrows the list for anyone who is not staff,
 * and must belong to staff for a review.
 */
#include "market/ad_advertisers.hpp"

#include <fmt/format.h>

#include "core/args.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "core/text_bounds.hpp"
#include "market/ad_store.hpp"

namespace qzn {

namespace {

// Both starting statuses are literals in the statement, so a client cannot register an account as
// already verified or approved.
constexpr std::string_view kInsertAdvertiser =
    "INSERT INTO ad_advertisers (owner_user_id, company_name, contact_email, siret, sector, kyc_status, "
    "kyc_payload, status) VALUES (?, ?, ?, ?, ?, 'submitted', ?, 'pending_review')";
// Statuses, reviewer, time and notes are overwritten together, so a second review replaces the
// first in this row.
constexpr std::string_view kReviewAdvertiser =
    "UPDATE ad_advertisers SET status = ?, kyc_status = ?, reviewed_at = NOW(), reviewed_by = ?, review_notes = ? "
    "WHERE id = ?";
constexpr std::string_view kAdvertiserExists = "SELECT 1 FROM ad_advertisers WHERE id = ? LIMIT 1";

// Staff read every account, through the status index when filtered; an
// owner reads his own through the owner index.
const std::string kListAll =
    fmt::format("SELECT {} FROM ad_advertisers ORDER BY created_at DESC LIMIT 200", kAdvertiserProfileColumns);
const std::string kListByStatus = fmt::format(
    "SELECT {} FROM ad_advertisers WHERE status = ? ORDER BY created_at DESC LIMIT 200", kAdvertiserProfileColumns);
const std::string kListOwn =
    fmt::format("SELECT {} FROM ad_advertisers WHERE owner_user_id = ? ORDER BY created_at DESC LIMIT 200",
                kAdvertiserProfileColumns);
const std::string kListOwnByStatus = fmt::format(
    "SELECT {} FROM ad_advertisers WHERE owner_user_id = ? AND status = ? ORDER BY created_at DESC LIMIT 200",
    kAdvertiserProfileColumns);

constexpr std::size_t kMinEmailBytes = 5;
constexpr std::size_t kMaxEmailBytes = 255;

struct AdvertiserRegisterInput {
    std::string company_name;
    std::string contact_email;
    std::optional<std::string> siret;
    std::string sector;
    std::optional<std::string> kyc_payload;
};
constexpr std::string_view record_name(const AdvertiserRegisterInput*) {
    return "AdvertiserRegisterInput";
}
constexpr bool positional_form(const AdvertiserRegisterInput*) {
    return true;
}
template <typename V, typename R>
requires same_record<R, AdvertiserRegisterInput>
void visit(V& v, R& r) {
    v.field("company_name", r.company_name);
    v.field("contact_email", r.contact_email);
    v.field("siret", r.siret);
    v.field("sector", r.sector);
    v.field("kyc_payload", r.kyc_payload);
}

// The values as they go into the row. Being a type of its own, it keeps the raw input from being
// passed to `check_registration` by mistake.
struct AdvertiserRegistration {
    std::string company_name;
    std::string contact_email;
    std::optional<std::string> siret;
    std::string sector;
    std::optional<std::string> kyc_payload;
};

// A blank SIRET becomes nullopt, the same as one not sent, so the row has a single form for no
// number. The KYC payload is copied untouched, outer spaces included.
AdvertiserRegistration registration_of(const AdvertiserRegisterInput& input) {
    AdvertiserRegistration r;
    r.company_name = std::string(trim_ws(input.company_name));
    r.contact_email = to_lower_unicode(trim_ws(input.contact_email));
    if (input.siret) {
        const auto trimmed = trim_ws(*input.siret);
        if (!trimmed.empty()) r.siret = std::string(trimmed);
    }
    r.sector = std::string(trim_ws(input.sector));
    r.kyc_payload = input.kyc_payload;
    return r;
}

// Expects a record made by `registration_of`. The emptiness tests count on the trimming done
// there: a company name of three spaces arrives here as "" and is refused.
void check_registration(const AdvertiserRegistration& r) {
    if (r.company_name.empty() || r.sector.empty()) fail("Nom d'entreprise et secteur requis.");
    const auto bytes = r.contact_email.size();
    if (bytes < kMinEmailBytes || bytes > kMaxEmailBytes || r.contact_email.find('@') == std::string::npos)
        fail("Email de contact invalide.");
    require_bytes_within("kyc_payload", r.kyc_payload);
}

struct RegisterArgs {
    SessionToken token;
    AdvertiserRegisterInput input;
};
constexpr std::string_view record_name(const RegisterArgs*) {
    return "AdvertiserRegisterArgs";
}
template <typename V, typename R>
requires same_record<R, RegisterArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("input", r.input);
}

std::int64_t ad_advertiser_register(Ctx& ctx, const Caller& me, const RegisterArgs& a) {
    const auto input = registration_of(a.input);
    const auto uid = me.user_id;
    ensure_ads_tables(ctx);
    check_registration(input);
    auto r = db_step("advertiser insert", [&] {
        return ctx.db().exec(kInsertAdvertiser, uid, input.company_name, input.contact_email, input.siret, input.sector,
                             input.kyc_payload);
    });
    return static_cast<std::int64_t>(r.last_insert_id);
}

struct ListArgs {
    SessionToken token;
    std::optional<std::string> status;
};
constexpr std::string_view record_name(const ListArgs*) {
    return "AdvertiserListArgs";
}
template <typename V, typename R>
requires same_record<R, ListArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("status", r.status);
}

std::vector<AdvertiserProfile> ad_advertiser_list(Ctx& ctx, const Caller& me, const ListArgs& a) {
    const auto& status = a.status;
    const auto uid = me.user_id;
    ensure_ads_tables(ctx);
    // A filter of blanks counts as no filter, and " approved " is compared as "approved". A status
    // that no account has is not an error; it gives an empty list.
    const std::string filter(status ? trim_ws(*status) : std::string_view());
    const bool staff = is_ad_staff(ctx, uid);
    auto rows = db_step("advertiser list", [&] {
        // This choice is what keeps accounts apart: a query added for callers who are not staff
        // must bind `uid`, or it would list other owners' accounts. Each of the four forms returns
        // at most the 200 newest rows.
        if (staff) return filter.empty() ? ctx.db().query(kListAll) : ctx.db().query(kListByStatus, filter);
        return filter.empty() ? ctx.db().query(kListOwn, uid) : ctx.db().query(kListOwnByStatus, uid, filter);
    });
    std::vector<AdvertiserProfile> list;
    list.reserve(rows.size());
    for (const auto& row : rows) list.push_back(advertiser_profile_of(row));
    return list;
}

struct ReviewArgs {
    SessionToken token;
    std::int64_t advertiser_id = 0;
    bool approve = false;
    std::optional<std::string> notes;
};
constexpr std::string_view record_name(const ReviewArgs*) {
    return "AdvertiserReviewArgs";
}
template <typename V, typename R>
requires same_record<R, ReviewArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("advertiserId", r.advertiser_id);
    v.field("approve", r.approve);
    v.field("notes", r.notes);
}

Nothing ad_advertiser_review(Ctx& ctx, const Caller& me, const ReviewArgs& a) {
    const auto advertiser_id = a.advertiser_id;
    const bool approve = a.approve;
    const auto& notes = a.notes;
    const auto uid = me.user_id;
    ensure_ads_tables(ctx);
    // Must stay ahead of the update, which matches on the account id alone and knows nothing of
    // the caller's rights.
    require_staff(ctx, uid);
    // Approval writes the pair approved and verified, refusal writes rejected twice. Campaign
    // creation compares the account status with "approved", so renaming it here alone would block
    // new campaigns.
    const std::string_view status = approve ? "approved" : "rejected";
    const std::string_view kyc_status = approve ? "verified" : "rejected";
    auto r = db_step("advertiser review",
                     [&] { return ctx.db().exec(kReviewAdvertiser, status, kyc_status, uid, notes, advertiser_id); });
    // Changed rows are counted: a review repeated within the same second
    // changes nothing, and the account is still there.
    if (r.affected_rows == 0 &&
        !db_step("advertiser review", [&] { return ctx.db().query_one(kAdvertiserExists, advertiser_id); }))
        fail("Annonceur introuvable.");
    return nullptr;
}

}  // namespace

const ModuleDescriptor& ad_advertisers_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "ad_advertiser_register", .fn = bind<ad_advertiser_register>(), .needs = Needs::Session},
        {.name = "ad_advertiser_list", .fn = bind<ad_advertiser_list>(), .needs = Needs::Session},
        {.name = "ad_advertiser_review", .fn = bind<ad_advertiser_review>(), .needs = Needs::Session},
    };
    // The table creation is also bound as a schema step of this module; the handlers still call it
    // themselves and do not count on the step having run.
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_ads_tables", ensure_ads_tables}};
    static constexpr ModuleDescriptor kModule{"ad_advertisers", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
