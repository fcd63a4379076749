/*
 * Answers me_trust, which shows signed-in users their trust score and the resolved reports against
 * them. The session check registered for TrustArgs runs through the binding, and me_trust then
 * works from the caller's id. The two reads differ in weight: a failed score read fails the
 * command, while a report list that cannot be read becomes an empty one.
 */
#include "accounts/trust_view.hpp"

#include "accounts/audit_trail.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"

namespace qzn {
namespace {

constexpr Logger kLog{"me_trust"};

constexpr std::string_view kReadTrust = "SELECT trust_score FROM users WHERE id = ? LIMIT 1";
// Dismissed and open reports are left out by the status filter. The newest resolution comes first,
// creation time breaks ties, and the list stops at 200 entries. In these formats %i is minutes and
// %m is the month.
constexpr std::string_view kListInfractions =
    "SELECT id, category, content_kind, reason, resolution_note, "
    "DATE_FORMAT(created_at,  '%Y-%m-%dT%H:%i:%sZ') AS created_at, "
    "DATE_FORMAT(resolved_at, '%Y-%m-%dT%H:%i:%sZ') AS resolved_at "
    "FROM content_reports WHERE target_user_id = ? AND status = 'resolved' "
    "ORDER BY resolved_at DESC, created_at DESC LIMIT 200";

// A resolved report against the account.
struct Infraction {
    std::int64_t id = 0;
    std::string category;
    std::string content_kind;
    std::string reason;
    // Stays empty when the column is NULL, whereas the plain string fields go through str_or.
    std::optional<std::string> resolution_note;
    std::optional<std::string> resolved_at;
    std::string created_at;
};
constexpr std::string_view record_name(const Infraction*) {
    return "Infraction";
}
template <typename V, typename R>
requires same_record<R, Infraction>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("category", r.category);
    v.field("content_kind", r.content_kind);
    v.field("reason", r.reason);
    v.field("resolution_note", r.resolution_note);
    v.field("resolved_at", r.resolved_at);
    v.field("created_at", r.created_at);
}

struct TrustView {
    std::int32_t trust_score = 50;
    std::vector<Infraction> infractions;
};
constexpr std::string_view record_name(const TrustView*) {
    return "TrustView";
}
template <typename V, typename R>
requires same_record<R, TrustView>
void visit(V& v, R& r) {
    v.field("trust_score", r.trust_score);
    v.field("infractions", r.infractions);
}

// The caller's session, refused as "Session invalide.".
std::int32_t trust_session(Ctx& ctx, const SessionToken& token) {
    return require_session(ctx, token, SessionRefusal::Invalid);
}

// Carries no fields: the command needs nothing from the caller beyond the session.
struct TrustArgs {};
constexpr std::string_view record_name(const TrustArgs*) {
    return "TrustArgs";
}
template <typename V, typename R>
requires same_record<R, TrustArgs>
void visit(V&, R&) {}
// Picked by overload on the argument type; the pointer only selects the function and is not read.
constexpr SessionCheck session_check(const TrustArgs*) {
    return &trust_session;
}

// The values are positional and must follow the member order. Several neighbours are strings, so a
// swapped pair would compile and mislabel the reply.
Infraction infraction(const db::Row& row) {
    return Infraction{i64_or(row, "id"),
                      str_or(row, "category"),
                      str_or(row, "content_kind"),
                      str_or(row, "reason"),
                      opt_str_or_none(row, "resolution_note"),
                      opt_str_or_none(row, "resolved_at"),
                      str_or(row, "created_at")};
}

TrustView me_trust(Ctx& ctx, const Caller& me, const TrustArgs&) {
    const auto user_id = me.user_id;
    ctx.require_db();
    // A failure to prepare the reports table must not cost the user their score; the list read
    // further down has its own fallback.
    best_effort(kLog, "", [&] { ensure_reports_table(ctx); });
    const auto row = db_step("read trust", [&] { return ctx.db().query_one(kReadTrust, user_id); });
    // Used when the account has no row. A row whose score is NULL is refused instead of being
    // given this default.
    std::int32_t trust = 50;
    if (row) {
        const auto value = opt_i64_or_none(*row, "trust_score");
        if (!value) fail("read trust: unexpected null");
        // Narrows to a signed byte, as read_tier_trust does; scores from 0 to 100 pass unchanged.
        trust = static_cast<std::int32_t>(static_cast<std::int8_t>(*value));
    }
    // All or nothing: the vector is built inside the step, so a failure partway drops the rows
    // already gathered and the reply holds an empty list.
    auto infractions = best_effort(kLog, "list infractions skipped", [&] {
                           std::vector<Infraction> out;
                           for (const auto& r : ctx.db().query(kListInfractions, user_id)) out.push_back(infraction(r));
                           return out;
                       }).value_or(std::vector<Infraction>{});
    return TrustView{trust, std::move(infractions)};
}

}  // namespace

const ModuleDescriptor& trust_view_module() {
    // me_trust uses the caller's user_id, which is why its binding declares that it needs a
    // session.
    static constexpr CommandBinding kCommands[] = {
        {.name = "me_trust", .fn = bind<me_trust>(), .needs = Needs::Session},
    };
    static constexpr ModuleDescriptor kModule{"trust_view", kCommands};
    return kModule;
}

}  // namespace qzn
