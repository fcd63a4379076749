#include "accounts/trust_view.hpp"

#include "accounts/audit_trail.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"

namespace qzn {
namespace {

constexpr Logger kLog{"me_trust"};

constexpr std::string_view kReadTrust = "SELECT trust_score FROM users WHERE id = ? LIMIT 1";
constexpr std::string_view kListInfractions =
    "SELECT id, category, content_kind, reason, resolution_note, "
    "DATE_FORMAT(created_at,  '%Y-%m-%dT%H:%i:%sZ') AS created_at, "
    "DATE_FORMAT(resolved_at, '%Y-%m-%dT%H:%i:%sZ') AS resolved_at "
    "FROM content_reports WHERE target_user_id = ? AND status = 'resolved' "
    "ORDER BY resolved_at DESC, created_at DESC LIMIT 200";

json infraction(const db::Row& row) {
    return json{{"id", i64_or(row, "id")},
                {"category", str_or(row, "category")},
                {"content_kind", str_or(row, "content_kind")},
                {"reason", str_or(row, "reason")},
                {"resolution_note", text_or_null(row, "resolution_note")},
                {"resolved_at", text_or_null(row, "resolved_at")},
                {"created_at", str_or(row, "created_at")}};
}

}  // namespace

json dossier_report_row(const db::Row& row) {
    return json{{"id", i64_or(row, "id")},
                {"reporter_id", i64_or_null(row, "reporter_id")},
                {"reporter_pseudo", text_or_null(row, "reporter_pseudo")},
                {"content_kind", str_or(row, "content_kind")},
                {"content_id", text_or_null(row, "content_id")},
                {"reason", text_or_null(row, "reason")},
                {"status", text_or_null(row, "status")},
                {"created_at", str_or(row, "created_at")}};
}

namespace {

json me_trust(Ctx& ctx, const Args& a) {
    const auto user_id = require_session(ctx, a, TokenForm::Trimmed, SessionRefusal::Invalid);
    ctx.require_db();
    best_effort(kLog, "", [&] { ensure_reports_table(ctx); });
    const auto row = db_step("read trust", [&] { return ctx.db().query_one(kReadTrust, user_id); });
    std::int32_t trust = 50;
    if (row) {
        const auto value = opt_i64_or_none(*row, "trust_score");
        if (!value) fail("read trust: unexpected null");
        trust = static_cast<std::int32_t>(static_cast<std::int8_t>(*value));
    }
    auto infractions = best_effort(kLog, "list infractions skipped", [&] {
                           json out = json::array();
                           for (const auto& r : ctx.db().query(kListInfractions, user_id)) out.push_back(infraction(r));
                           return out;
                       }).value_or(json::array());
    return json{{"trust_score", trust}, {"infractions", std::move(infractions)}};
}

}  // namespace

const ModuleDescriptor& trust_view_module() {
    static constexpr CommandBinding kCommands[] = {
        {"me_trust", me_trust},
    };
    static constexpr ModuleDescriptor kModule{"trust_view", kCommands};
    return kModule;
}

}  // namespace qzn
