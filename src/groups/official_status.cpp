/*
 * Handles a group's official mark, held in two columns of the groups table: is_official for the
 * mark and official_status for the state of a request. Each command opens the pool and the group
 * schema, checks the caller's right, then reads or writes. The eligibility check and the request
 * both go through group_official_status_info, so they judge by the same rules. A request sets the
 * status to pending, the staff list shows the pending rows, and a review clears the status or sets
 * it to rejected. The owner account writes the mark without a request.
 */
#include "groups/official_status.hpp"

#include "accounts/staff_roles.hpp"
#include "accounts/tiers.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/group_member_counts.hpp"
#include "core/guards.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "groups/group_authority.hpp"
#include "groups/group_games.hpp"
#include "groups/group_records.hpp"
#include "groups/group_schema.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"groups"};

// The limits are inclusive: exactly 20 members, 14 days and a trust of 70 pass. They are also
// copied into the answer, so a change here reaches both the test and what the caller is shown.
constexpr std::int64_t kMinMembers = 20;
constexpr std::int64_t kMinAgeDays = 14;
// Only reported to the caller. The test itself is the list in tier_meets_minimum, so the two must
// change together.
constexpr std::string_view kMinTier = "contributor";
constexpr std::int32_t kMinTrust = 70;

constexpr std::string_view kStaffRequired = "Acc\u00e8s refus\u00e9 : staff Qu3nzo requis.";
constexpr std::string_view kQu3nzoOwnerOnly = "R\u00e9serv\u00e9 Owner Qu3nzo.";

// Members under a group trust ban do not count.
// The counts as kept on write once every group's is there
// (`group_member_counts_kept`), else counted at the call.
std::string status_info_sql(std::string_view count) {
    // DATEDIFF compares calendar dates, not hours: a group created on the 1st at 23:59 is 14 days
    // old on the 15th at 00:01. A group with no created_at gets age 0 and so misses the age limit.
    // The count is SQL text, which cannot be a bound parameter, hence the format.
    return fmt::format(
        "SELECT COALESCE(g.is_official, 0) AS is_official, g.official_status, DATEDIFF(NOW(), COALESCE(g.created_at, "
        "NOW())) AS age_days, {} AS member_count FROM `groups` g WHERE g.id = ? LIMIT 1",
        count);
}
// Both texts are built once and give the same columns, so the code that reads the row need not
// know which count was used.
const std::string kStatusInfo = status_info_sql(kMemberCountSql);
const std::string kKeptStatusInfo = status_info_sql(QZN_KEPT_MEMBER_COUNT("g"));
// Overwrites the former status, requester and time, so a rejected group goes back to pending with
// fresh values.
constexpr std::string_view kRequest =
    "UPDATE `groups` SET official_status = 'pending', official_requested_by = ?, official_requested_at = NOW() "
    "WHERE id = ?";
std::string pending_requests_sql(std::string_view count) {
    // The LEFT JOIN keeps a request whose requester has no users row; its tier and trust then read
    // as 'normal' and 0. A nickname made of spaces falls back to the username. The oldest request
    // comes first.
    return fmt::format(
        "SELECT g.id, g.name, DATE_FORMAT(g.official_requested_at, '%Y-%m-%dT%H:%i:%sZ') AS requested_at, "
        "COALESCE(NULLIF(TRIM(u.nickname), ''), u.username) AS requester_pseudo, COALESCE(u.tier, 'normal') AS "
        "owner_tier, COALESCE(u.trust_score, 0) AS owner_trust, {} AS member_count FROM `groups` g LEFT JOIN users u "
        "ON u.id = g.official_requested_by WHERE g.official_status = 'pending' ORDER BY g.official_requested_at ASC",
        count);
}
const std::string kPendingOfficialRequests = pending_requests_sql(kMemberCountSql);
const std::string kKeptPendingOfficialRequests = pending_requests_sql(QZN_KEPT_MEMBER_COUNT("g"));
// Clearing the status takes the group out of the pending list. A rejection leaves that list too,
// by its new status, and does not touch is_official.
constexpr std::string_view kApprove = "UPDATE `groups` SET is_official = 1, official_status = NULL WHERE id = ?";
constexpr std::string_view kReject = "UPDATE `groups` SET official_status = 'rejected' WHERE id = ?";
constexpr std::string_view kSetOfficial = "UPDATE `groups` SET is_official = ? WHERE id = ?";
// The row lock lasts until the transaction ends, so this must run on the transaction and not on a
// separate connection. It keeps the owner's row from changing before kDemoteFormerOwner writes it.
constexpr std::string_view kLockCurrentOwner =
    "SELECT user_id FROM group_members WHERE group_id = ? AND role = 'owner' LIMIT 1 FOR UPDATE";
constexpr std::string_view kDemoteFormerOwner =
    "UPDATE group_members SET role = 'admin' WHERE group_id = ? AND user_id = ?";
constexpr std::string_view kTakeOver = "UPDATE `groups` SET created_by = NULL, is_official = 1 WHERE id = ?";

// Matches exact tier names, not a rank: a tier missing from this list, such as 'normal', does not
// pass, and a new higher tier must be added by hand.
bool tier_meets_minimum(std::string_view tier) {
    return tier == "contributor" || tier == "official" || tier == "owner";
}

// The pool and the schema of the group commands, once the session passed.
void open_group_command(Ctx& ctx) {
    ctx.require_db();
    ensure_groups_schema(ctx);
}

struct OfficialReviewArgs {
    bool approve = false;
    SessionToken token;
    CheckedGroupId group_id;
};
// The pointer only selects the overload by type and is not read, so a null one will do.
constexpr std::string_view record_name(const OfficialReviewArgs*) {
    return "OfficialReviewArgs";
}
template <typename V, typename R>
requires same_record<R, OfficialReviewArgs>
void visit(V& v, R& r) {
    // The quoted keys are the outside names: camelCase for arguments, snake_case for results. A
    // member can be renamed freely, but a new key changes the interface.
    v.field("approve", r.approve);
    v.field("token", r.token);
    v.field("groupId", r.group_id);
}

struct SetOfficialArgs {
    bool is_official = false;
    SessionToken token;
    CheckedGroupId group_id;
};
constexpr std::string_view record_name(const SetOfficialArgs*) {
    return "SetOfficialArgs";
}
template <typename V, typename R>
requires same_record<R, SetOfficialArgs>
void visit(V& v, R& r) {
    v.field("isOfficial", r.is_official);
    v.field("token", r.token);
    v.field("groupId", r.group_id);
}

// A group waiting for the staff's review of its official request.
struct OfficialRequest {
    std::string group_id;
    std::string name;
    std::int64_t member_count = 0;
    std::string requested_by_pseudo;
    std::optional<std::string> requested_at;
    // Tier and trust are those of the user in official_requested_by, whether or not he is the
    // group's owner.
    std::string owner_tier;
    std::int32_t owner_trust = 0;
};
constexpr std::string_view record_name(const OfficialRequest*) {
    return "OfficialRequest";
}
template <typename V, typename R>
requires same_record<R, OfficialRequest>
void visit(V& v, R& r) {
    v.field("group_id", r.group_id);
    v.field("name", r.name);
    v.field("member_count", r.member_count);
    v.field("requested_by_pseudo", r.requested_by_pseudo);
    v.field("requested_at", r.requested_at);
    v.field("owner_tier", r.owner_tier);
    v.field("owner_trust", r.owner_trust);
}

// Any staff role passes, moderation included; a failed read refuses.
void require_any_staff(Ctx& ctx, std::int32_t uid) {
    if (!fetch_staff_role(ctx, uid)) fail(std::string(kStaffRequired));
}

void require_owner_account(Ctx& ctx, std::int32_t uid) {
    if (!is_owner_account(ctx, uid)) fail(std::string(kQu3nzoOwnerOnly));
}

OfficialEligibility group_official_eligibility(Ctx& ctx, const Caller& me, const CheckedTokenGroupArgs& r) {
    open_group_command(ctx);
    // This check has to come first, because group_official_status_info tests no right itself.
    require_group_manage_guild(ctx, r.group_id.value, me.user_id);
    return group_official_status_info(ctx, r.group_id.value, me.user_id);
}

Nothing group_official_request(Ctx& ctx, const Caller& me, const CheckedTokenGroupArgs& r) {
    const auto& group_id = r.group_id.value;
    open_group_command(ctx);
    require_group_manage_guild(ctx, group_id, me.user_id);
    const auto info = group_official_status_info(ctx, group_id, me.user_id);
    // The mark needs its own test, since eligible covers only the four criteria and can be true
    // for a group that is already official.
    if (info.is_official) fail("Ce groupe est d\u00e9j\u00e0 officiel.");
    // A NULL status is an empty optional and compares unequal here, as does 'rejected', so a
    // refused group may ask again.
    if (info.status == std::optional<std::string>("pending"))
        fail("Une demande est d\u00e9j\u00e0 en attente de revue.");
    if (!info.eligible) fail("Le groupe ne remplit pas encore tous les crit\u00e8res d'\u00e9ligibilit\u00e9.");
    db_step("UPDATE demande officiel", [&] { ctx.db().exec(kRequest, me.user_id, group_id); });
    return nullptr;
}

OfficialRequest official_request_of(const db::Row& row) {
    // The values are matched to the members by position, so their order must follow the
    // declaration of OfficialRequest.
    return OfficialRequest{str_or(row, "id"),
                           str_or(row, "name"),
                           i64_or(row, "member_count"),
                           str_or(row, "requester_pseudo", "\u2014"),
                           opt_str_or_none(row, "requested_at"),
                           str_or(row, "owner_tier", "normal"),
                           i32_or(row, "owner_trust")};
}

std::vector<OfficialRequest> group_official_requests_list(Ctx& ctx, const Caller& me, const NoArgs&) {
    const auto uid = me.user_id;
    ctx.require_db();
    // The group tables' step brings the queue's index with its columns.
    ensure_groups_schema(ctx);
    require_any_staff(ctx, uid);
    const auto rows = db_step("DB file demandes officiel", [&] {
        return ctx.db().query(group_member_counts_kept(ctx) ? kKeptPendingOfficialRequests : kPendingOfficialRequests);
    });
    std::vector<OfficialRequest> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(official_request_of(row));
    return out;
}

Nothing group_official_review(Ctx& ctx, const Caller& me, const OfficialReviewArgs& r) {
    const auto& group_id = r.group_id.value;
    open_group_command(ctx);
    require_any_staff(ctx, me.user_id);
    if (r.approve) {
        db_step("UPDATE approbation officiel", [&] { ctx.db().exec(kApprove, group_id); });
    } else {
        db_step("UPDATE rejet officiel", [&] { ctx.db().exec(kReject, group_id); });
    }
    return nullptr;
}

Nothing admin_group_set_official(Ctx& ctx, const Caller& me, const SetOfficialArgs& r) {
    open_group_command(ctx);
    require_owner_account(ctx, me.user_id);
    // Only the mark changes. official_status stays as it was, so a waiting request remains in the
    // staff's list.
    db_step("DB admin_group_set_official", [&] { ctx.db().exec(kSetOfficial, r.is_official, r.group_id.value); });
    return nullptr;
}

// The group keeps its members but no longer has an owning user: its owner
// becomes an admin and the group carries the official mark. Both changes
// commit together.
Nothing admin_group_quenzo_take_ownership(Ctx& ctx, const Caller& me, const CheckedTokenGroupArgs& r) {
    const auto& group_id = r.group_id.value;
    open_group_command(ctx);
    require_owner_account(ctx, me.user_id);
    auto tx = db_step("DB UPDATE created_by Qu3nzo", [&] { return ctx.db().begin(); });
    // best_effort wraps the lambda's own optional in a second one, and the outer value_or flattens
    // the two. A group with no owner row gives an empty owner, and the demotion is skipped.
    const auto owner = best_effort(kLog, "current owner read", [&] {
                           auto row = tx->query_one(kLockCurrentOwner, group_id);
                           return row ? row->opt_i32(0) : std::nullopt;
                       }).value_or(std::nullopt);
    if (owner) db_step("DB ex-owner \u2192 admin", [&] { tx->exec(kDemoteFormerOwner, group_id, *owner); });
    // The commit shares the step of the last update, so a failure of either is reported under the
    // same label.
    db_step("DB UPDATE created_by Qu3nzo", [&] {
        tx->exec(kTakeOver, group_id);
        tx.commit();
    });
    return nullptr;
}

}  // namespace

// Measures the group's count and age, and the tier and trust of user_id. For example 25 members,
// 13 days, tier contributor and trust 80 give members_ok, tier_ok and trust_ok, but 13 is below
// 14, so age_ok and eligible are false.
OfficialEligibility group_official_status_info(Ctx& ctx, std::string_view group_id, std::int32_t user_id) {
    const auto row = db_step("DB \u00e9ligibilit\u00e9 officiel", [&] {
        return ctx.db().query_one(group_member_counts_kept(ctx) ? kKeptStatusInfo : kStatusInfo, group_id);
    });
    // An unknown group stops here, before the user's tier and trust are read.
    if (!row) fail(kGroupNotFound);
    const auto member_count = i64_or(*row, "member_count");
    const auto age_days = i64_or(*row, "age_days");
    const auto caller = fetch_tier_trust(ctx, user_id);
    OfficialEligibility out;
    out.is_official = i64_or(*row, "is_official") != 0;
    out.status = opt_str_or_none(*row, "official_status");
    out.member_count = member_count;
    out.min_members = kMinMembers;
    out.members_ok = member_count >= kMinMembers;
    out.age_days = age_days;
    out.min_age_days = kMinAgeDays;
    out.age_ok = age_days >= kMinAgeDays;
    // Despite the owner_ names, these values describe the user passed in, who may be a manager
    // other than the owner.
    out.owner_tier = caller.tier;
    out.min_tier = std::string(kMinTier);
    out.tier_ok = tier_meets_minimum(caller.tier);
    out.owner_trust = caller.trust_score;
    out.min_trust = kMinTrust;
    out.trust_ok = caller.trust_score >= kMinTrust;
    out.eligible = out.members_ok && out.age_ok && out.tier_ok && out.trust_ok;
    return out;
}

const ModuleDescriptor& official_status_module() {
    // The descriptor is built over this table and returned by reference, so both need static
    // storage. The handlers take the user from Caller and do not check the token themselves, which
    // is why each entry asks for Needs::Session.
    static constexpr CommandBinding kCommands[] = {
        {.name = "group_official_eligibility", .fn = bind<group_official_eligibility>(), .needs = Needs::Session},
        {.name = "group_official_request", .fn = bind<group_official_request>(), .needs = Needs::Session},
        {.name = "group_official_requests_list", .fn = bind<group_official_requests_list>(), .needs = Needs::Session},
        {.name = "group_official_review", .fn = bind<group_official_review>(), .needs = Needs::Session},
        {.name = "admin_group_set_official", .fn = bind<admin_group_set_official>(), .needs = Needs::Session},
        {.name = "admin_group_quenzo_take_ownership",
         .fn = bind<admin_group_quenzo_take_ownership>(),
         .needs = Needs::Session},
    };
    static constexpr ModuleDescriptor kModule{"official_status", kCommands};
    return kModule;
}

}  // namespace qzn
