#include "staff/reports.hpp"

#include <algorithm>
#include <array>

#include "accounts/access.hpp"
#include "accounts/staff_roles.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "staff/bans.hpp"

namespace qzn {

namespace {

constexpr std::array<std::string_view, 9> kContentKinds = {"post",          "comment",       "dm_message",
                                                           "group_message", "party_message", "profile_bio",
                                                           "group_desc",    "voice_chat",    "stream_voice"};
constexpr std::array<std::string_view, 6> kCategories = {"spam",    "hate_speech", "harassment",
                                                         "illegal", "nsfw",        "policy_other"};

constexpr std::string_view kLockReporter = "SELECT id FROM users WHERE id = ? FOR UPDATE";
constexpr std::string_view kCountRecentReports =
    "SELECT COUNT(*) FROM content_reports WHERE reporter_user_id = ? AND created_at >= NOW() - INTERVAL ? SECOND";
constexpr std::string_view kInsertReport =
    "INSERT INTO content_reports (content_kind, content_id, reporter_user_id, target_user_id, category, reason, "
    "evidence_transcript) VALUES (?, ?, ?, ?, ?, ?, ?)";
constexpr std::string_view kOpenReportTarget =
    "SELECT target_user_id FROM content_reports WHERE id = ? AND status = 'open' LIMIT 1";
constexpr std::string_view kDecideReport =
    "UPDATE content_reports SET status = ?, resolved_at = NOW(), resolver_user_id = ?, resolution_note = ?, "
    "gravity = ?, trust_penalty = ?, assignee_id = ? WHERE id = ? AND status = 'open'";

constexpr std::string_view kWhereId = "WHERE r.id = ?";
constexpr std::string_view kWhereReporter = "WHERE r.reporter_user_id = ? ORDER BY r.created_at DESC LIMIT 50";
constexpr std::string_view kWhereStatus = "WHERE r.status = ? ORDER BY r.created_at DESC LIMIT 500";
constexpr std::string_view kNewestFirst = "ORDER BY r.created_at DESC LIMIT 500";
constexpr std::string_view kFetchReport = sql_join<kReportSelect, kWhereId>;
constexpr std::string_view kMyReports = sql_join<kReportSelectWithoutTranscript, kWhereReporter>;
constexpr std::string_view kReportsByStatus = sql_join<kReportSelect, kWhereStatus>;
constexpr std::string_view kAllReports = sql_join<kReportSelect, kNewestFirst>;

constexpr std::size_t kContentIdLimit = 96;
constexpr std::size_t kReasonLimit = 1000;
constexpr std::size_t kTranscriptLimit = 8000;
constexpr std::size_t kNoteLimit = 1000;
constexpr std::int64_t kFloodWindowSeconds = 3600;
constexpr std::int64_t kFloodLimit = 10;

// The fields of a new report, read from the `input` record (an object with
// camelCase keys, or an array of the six values in order).
struct ReportCreateInput {
    std::string content_kind;
    std::string content_id;
    std::optional<std::int32_t> target_user_id;
    std::string category;
    std::string reason;
    std::optional<std::string> evidence_transcript;
};

ReportCreateInput read_report_input(const Args& a) {
    const Args input =
        a.object("input", "ReportCreateInput",
                 {"contentKind", "contentId", "targetUserId", "category", "reason", "evidenceTranscript"});
    ReportCreateInput out;
    out.content_kind = input.str("contentKind");
    out.content_id = input.str("contentId");
    out.target_user_id = input.opt_i32("targetUserId");
    out.category = input.str("category");
    out.reason = input.str("reason");
    out.evidence_transcript = input.opt_str("evidenceTranscript");
    return out;
}

// The late report columns (gravity, penalty, assignee) come with the ban
// schema; make sure of them before reading reports back.
void ensure_report_columns(Ctx& ctx) {
    ensure_reports_table(ctx);
    ensure_trust_ban_schema(ctx);
}

json report_rows(const db::Rows& rows) {
    json out = json::array();
    for (const auto& row : rows) out.push_back(content_report_json(row));
    return out;
}

struct Decision {
    std::int32_t staff_id = 0;
    std::string_view status;
    std::optional<std::string> note;
    std::int32_t gravity = 0;
    std::int64_t report_id = 0;
};

// The decision, the trust step it brings and every audit row commit
// together: a failure anywhere leaves the report open and trust untouched.
void record_decision(Ctx& ctx, const Decision& d) {
    auto tx = db_step("report decide", [&] { return ctx.db().begin(); });
    auto target_row = db_step("report target lookup", [&] { return tx->query_one(kOpenReportTarget, d.report_id); });
    const auto target = target_row ? target_row->opt_i32(0) : std::nullopt;
    const auto penalty = d.status == "resolved" ? trust_penalty_for_gravity(d.gravity) : 0;
    // A penalty acts on the reported account, which must rank below the staff
    // member; closing the report alone does not.
    if (penalty >= 1 && target) require_outranks_target(*tx, d.staff_id, *target);
    auto decided = db_step("report decide", [&] {
        return tx->exec(kDecideReport, d.status, d.staff_id, d.note, d.gravity, penalty, d.staff_id, d.report_id);
    });
    if (decided.affected_rows == 0) fail("Report introuvable ou déjà traité.");
    if (penalty >= 1 && target) apply_trust_penalty(*tx, *target, d.staff_id, d.gravity);
    const auto after =
        penalty == 0 ? std::string(d.status) : fmt::format("{} (gravité {}, -{} trust)", d.status, d.gravity, penalty);
    write_audit_log(*tx, {d.staff_id, target, fmt::format("report_{}", d.status), std::string("open"), after, d.note});
    db_step("report decide", [&] { tx.commit(); });
}

json decide_report(Ctx& ctx, const SessionToken& token, std::string_view status, std::string_view note_arg,
                   std::int64_t report_id, std::int32_t gravity_arg) {
    ensure_report_columns(ctx);
    Decision d;
    d.staff_id = require_capability(ctx, token, Capability::ModerateContent);
    d.status = status;
    d.note = truncate_trimmed(note_arg, kNoteLimit);
    if (d.note->empty()) d.note.reset();
    d.gravity = std::clamp(gravity_arg, 0, 4);
    d.report_id = report_id;
    ensure_admin_audit_table(ctx);
    record_decision(ctx, d);
    return fetch_report(ctx, report_id);
}

template <std::size_t N>
std::string parse_member(std::string_view text, const std::array<std::string_view, N>& set, std::string_view prefix) {
    const auto trimmed = trim_ws(text);
    for (auto member : set) {
        if (member == trimmed) return std::string(trimmed);
    }
    std::string message(prefix);
    for (std::size_t i = 0; i < N; ++i) {
        if (i) message += ", ";
        message += set[i];
    }
    fail(message);
}

}  // namespace

std::string parse_report_content_kind(std::string_view text) {
    return parse_member(text, kContentKinds, "content_kind invalide. Valeurs : ");
}

std::string parse_report_category(std::string_view text) {
    return parse_member(text, kCategories, "category invalide. Valeurs : ");
}

json content_report_json(const db::Row& row) {
    return json{
        {"id", std::to_string(i64_or(row, "id"))},
        {"contentKind", str_or(row, "content_kind")},
        {"contentId", str_or(row, "content_id")},
        {"reporterUserId", i32_or(row, "reporter_user_id")},
        {"reporterUsername", text_or_null(row, "reporter_username")},
        {"targetUserId", i32_or_null(row, "target_user_id")},
        {"targetUsername", text_or_null(row, "target_username")},
        {"category", str_or(row, "category")},
        {"reason", str_or(row, "reason")},
        {"status", str_or(row, "status")},
        {"createdAt", str_or(row, "created_at")},
        {"resolvedAt", text_or_null(row, "resolved_at")},
        {"resolverUserId", i32_or_null(row, "resolver_user_id")},
        {"resolutionNote", text_or_null(row, "resolution_note")},
        {"gravity", static_cast<std::int32_t>(static_cast<std::int8_t>(i64_or(row, "gravity")))},
        {"trustPenalty", i32_or(row, "trust_penalty")},
        {"assigneeId", i32_or_null(row, "assignee_id")},
        {"assigneeUsername", text_or_null(row, "assignee_username")},
        {"evidenceTranscript", text_or_null(row, "evidence_transcript")},
    };
}

json fetch_report(Ctx& ctx, std::int64_t report_id) {
    auto row = db_step("report fetch_one", [&] { return ctx.db().query_one(kFetchReport, report_id); });
    if (!row) fail("report fetch_one: no rows returned by a query that expected to return at least one row");
    return content_report_json(*row);
}

namespace {

bool is_duplicate_report(const db::DbError& e) {
    return e.is_duplicate_key() || to_lower_unicode(e.what()).find("duplicate") != std::string::npos;
}

// The reporter's row lock serialises one user's concurrent reports, so the
// hourly limit holds for calls that arrive together. Answers the new id.
std::int64_t insert_report(Ctx& ctx, std::int32_t uid, const std::string& kind, const std::string& content_id,
                           std::optional<std::int32_t> target, const std::string& category, const std::string& reason,
                           const std::optional<std::string>& evidence) {
    auto tx = db_step("report insert", [&] { return ctx.db().begin(); });
    db_step("anti-flood check", [&] { return tx->query(kLockReporter, uid); });
    auto count =
        db_step("anti-flood check", [&] { return tx->query_one(kCountRecentReports, uid, kFloodWindowSeconds); });
    if (count && count->i64(0) >= kFloodLimit) {
        fail("Tu as déjà envoyé {} signalements cette heure. Réessaie plus tard.", kFloodLimit);
    }
    auto inserted = db_step("report insert", [&] {
        try {
            return tx->exec(kInsertReport, kind, content_id, uid, target, category, reason, evidence);
        } catch (const db::DbError& e) {
            if (is_duplicate_report(e)) {
                fail("Tu as déjà signalé ce contenu (un report est encore en cours de traitement).");
            }
            throw;
        }
    });
    db_step("report insert", [&] { tx.commit(); });
    return static_cast<std::int64_t>(inserted.last_insert_id);
}

json report_create(Ctx& ctx, const Args& a) {
    const auto uid = require_session(ctx, a);
    const auto input = read_report_input(a);
    const auto kind = parse_report_content_kind(input.content_kind);
    const auto content_id = truncate_trimmed(input.content_id, kContentIdLimit);
    if (content_id.empty()) fail("content_id requis");
    const auto category = parse_report_category(input.category);
    const auto reason = truncate_trimmed(input.reason, kReasonLimit);
    std::optional<std::string> evidence;
    if (input.evidence_transcript && (kind == "voice_chat" || kind == "stream_voice")) {
        evidence = truncate_trimmed(*input.evidence_transcript, kTranscriptLimit);
        if (evidence->empty()) evidence.reset();
    }
    ensure_report_columns(ctx);
    if (input.target_user_id == uid) fail("Tu ne peux pas te signaler toi-même.");
    return fetch_report(ctx,
                        insert_report(ctx, uid, kind, content_id, input.target_user_id, category, reason, evidence));
}

json report_resolve(Ctx& ctx, const Args& a) {
    return decide_report(ctx, read_token(a, TokenForm::Trimmed), "resolved", a.str("note"), a.i64("reportId"),
                         a.opt_i32("gravity").value_or(0));
}

json report_dismiss(Ctx& ctx, const Args& a) {
    return decide_report(ctx, read_token(a, TokenForm::Trimmed), "dismissed", a.str("note"), a.i64("reportId"), 0);
}

json reports_my_recent(Ctx& ctx, const Args& a) {
    const auto uid = require_session(ctx, a);
    ensure_report_columns(ctx);
    return report_rows(db_step("reports_my_recent", [&] { return ctx.db().query(kMyReports, uid); }));
}

json reports_list(Ctx& ctx, const Args& a) {
    const auto token = read_token(a, TokenForm::Trimmed);
    const auto status_arg = a.opt_str("status");
    ensure_report_columns(ctx);
    require_capability(ctx, token, Capability::ModerateContent);
    const auto status = std::string(trim_ws(status_arg.value_or("open")));
    if (status == "all") return report_rows(db_step("reports_list", [&] { return ctx.db().query(kAllReports); }));
    if (status != "open" && status != "resolved" && status != "dismissed") {
        fail("status doit valoir open|resolved|dismissed|all");
    }
    return report_rows(db_step("reports_list", [&] { return ctx.db().query(kReportsByStatus, status); }));
}

}  // namespace

const ModuleDescriptor& reports_module() {
    static constexpr CommandBinding kCommands[] = {
        {"report_create", report_create},   {"report_resolve", report_resolve},
        {"report_dismiss", report_dismiss}, {"reports_my_recent", reports_my_recent},
        {"reports_list", reports_list},
    };
    static constexpr ModuleDescriptor kModule{"reports", kCommands};
    return kModule;
}

}  // namespace qzn
