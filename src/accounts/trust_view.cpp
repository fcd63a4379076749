#include "accounts/trust_view.hpp"

#include "core/text.hpp"
#include "accounts/audit_trail.hpp"

namespace qzn {
namespace {

constexpr const char* kReadTrust = "SELECT trust_score FROM users WHERE id = ? LIMIT 1";
constexpr const char* kListInfractions =
    "SELECT id, category, content_kind, reason, resolution_note, "
    "DATE_FORMAT(created_at,  '%Y-%m-%dT%H:%i:%sZ') AS created_at, "
    "DATE_FORMAT(resolved_at, '%Y-%m-%dT%H:%i:%sZ') AS resolved_at "
    "FROM content_reports WHERE target_user_id = ? AND status = 'resolved' "
    "ORDER BY resolved_at DESC, created_at DESC LIMIT 200";

// A column by name, or null JSON when the row has no such column.
json column_or_null(const db::Row& row, std::string_view name) {
    const auto& names = row.names();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) return row.to_json(i);
    }
    return nullptr;
}

json text_or(const db::Row& row, std::string_view name, json fallback) {
    json v = column_or_null(row, name);
    return v.is_string() ? v : fallback;
}

json integer_or(const db::Row& row, std::string_view name, json fallback) {
    json v = column_or_null(row, name);
    return v.is_number_integer() ? v : fallback;
}

json infraction(const db::Row& row) {
    return json{{"id", integer_or(row, "id", 0)},
                {"category", text_or(row, "category", "")},
                {"content_kind", text_or(row, "content_kind", "")},
                {"reason", text_or(row, "reason", "")},
                {"resolution_note", text_or(row, "resolution_note", nullptr)},
                {"resolved_at", text_or(row, "resolved_at", nullptr)},
                {"created_at", text_or(row, "created_at", "")}};
}

}  // namespace

json dossier_report_row(const db::Row& row) {
    json content_id = column_or_null(row, "content_id");
    if (content_id.is_number()) content_id = content_id.dump();
    return json{{"id", integer_or(row, "id", 0)},
                {"reporter_id", integer_or(row, "reporter_id", nullptr)},
                {"reporter_pseudo", text_or(row, "reporter_pseudo", nullptr)},
                {"content_kind", text_or(row, "content_kind", "")},
                {"content_id", content_id.is_string() ? content_id : json(nullptr)},
                {"reason", text_or(row, "reason", nullptr)},
                {"status", text_or(row, "status", nullptr)},
                {"created_at", text_or(row, "created_at", "")}};
}

namespace {

json me_trust(Ctx& ctx, const Args& a) {
    const auto session = session_lookup(ctx.sessions(), trim_ws(a.str("token")));
    if (!session) fail("Session invalide.");
    ctx.db();
    try {
        ensure_reports_table(ctx);
    } catch (const std::exception&) {
    }
    std::int32_t trust = 50;
    try {
        if (auto row = ctx.db().query_one(kReadTrust, session->user_id)) {
            const auto value = row->opt_i64(0);
            if (!value) fail("read trust: unexpected null");
            trust = static_cast<std::int32_t>(static_cast<std::int8_t>(*value));
        }
    } catch (const db::DbError& e) {
        fail("read trust: {}", e.what());
    }
    json infractions = json::array();
    try {
        for (const auto& row : ctx.db().query(kListInfractions, session->user_id))
            infractions.push_back(infraction(row));
    } catch (const db::DbError& e) {
        std::fprintf(stderr, "[me_trust] list infractions skipped: %s\n", e.what());
        infractions = json::array();
    }
    return json{{"trust_score", trust}, {"infractions", infractions}};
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
