#include "staff/reports.hpp"
#include "core/guards.hpp"

#include <algorithm>
#include <array>

#include "core/db_steps.hpp"
#include "accounts/access.hpp"
#include "core/session.hpp"
#include "core/text.hpp"
#include "staff/audit_log.hpp"
#include "staff/bans.hpp"

namespace qzn {

namespace {

constexpr std::array<std::string_view, 9> kContentKinds = {"post",          "comment",       "dm_message",
                                                           "group_message", "party_message", "profile_bio",
                                                           "group_desc",    "voice_chat",    "stream_voice"};
constexpr std::array<std::string_view, 6> kCategories = {"spam",    "hate_speech", "harassment",
                                                         "illegal", "nsfw",        "policy_other"};

constexpr const char* kLockReporter = "SELECT id FROM users WHERE id = ? FOR UPDATE";
constexpr const char* kCountRecentReports =
    "SELECT COUNT(*) FROM content_reports WHERE reporter_user_id = ? AND created_at >= NOW() - INTERVAL ? SECOND";
constexpr const char* kInsertReport =
    "INSERT INTO content_reports (content_kind, content_id, reporter_user_id, target_user_id, category, reason, "
    "evidence_transcript) VALUES (?, ?, ?, ?, ?, ?, ?)";
constexpr const char* kOpenReportTarget =
    "SELECT target_user_id FROM content_reports WHERE id = ? AND status = 'open' LIMIT 1";
constexpr const char* kDecideReport =
    "UPDATE content_reports SET status = ?, resolved_at = NOW(), resolver_user_id = ?, resolution_note = ?, "
    "gravity = ?, trust_penalty = ?, assignee_id = ? WHERE id = ? AND status = 'open'";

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
// schema; make sure of them once per process before reading reports back.
void ensure_report_columns(Ctx& ctx) {
    ensure_reports_table(ctx);
    if (ctx.ensured().is_ensured("trust_ban_schema")) return;
    ensure_trust_ban_schema(ctx);
    ctx.ensured().mark("trust_ban_schema");
}

json report_rows(const db::Rows& rows) {
    json out = json::array();
    for (const auto& row : rows) out.push_back(content_report_json(row));
    return out;
}

json decide_report(Ctx& ctx, const SessionToken& token, std::string_view status, std::string_view note_arg,
                   std::int64_t report_id, std::int32_t gravity_arg) {
    ensure_report_columns(ctx);
    const auto staff_id = require_capability(ctx, token, Capability::ModerateContent);
    std::optional<std::string> note = truncate_trimmed(note_arg, kNoteLimit);
    if (note->empty()) note.reset();
    const auto gravity = std::clamp(gravity_arg, 0, 4);
    auto target_row = db_step("report target lookup", [&] { return ctx.db().query_one(kOpenReportTarget, report_id); });
    const auto target = target_row ? target_row->opt_i32(0) : std::nullopt;
    const auto penalty = status == "resolved" ? trust_penalty_for_gravity(gravity) : 0;
    auto decided = db_step("report decide", [&] {
        return ctx.db().exec(kDecideReport, status, staff_id, note, gravity, penalty, staff_id, report_id);
    });
    if (decided.affected_rows == 0) fail("Report introuvable ou déjà traité.");
    if (penalty >= 1 && target) apply_trust_penalty(ctx, *target, staff_id, gravity);
    const auto after =
        penalty == 0 ? std::string(status) : fmt::format("{} (gravité {}, -{} trust)", status, gravity, penalty);
    write_audit_log(ctx, {staff_id, target, fmt::format("report_{}", status), std::string("open"), after, note});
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

std::string text(const db::Row& row, std::string_view column) {
    return read_or<std::string>([&] { return row.str(column); }, "");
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
        {"id", read_or<std::string>([&] { return std::to_string(row.opt_i64("id").value_or(0)); }, "0")},
        {"contentKind", text(row, "content_kind")},
        {"contentId", text(row, "content_id")},
        {"reporterUserId", read_or<std::int32_t>([&] { return row.i32("reporter_user_id"); }, 0)},
        {"reporterUsername", text_or_null(row, "reporter_username")},
        {"targetUserId", i32_or_null(row, "target_user_id")},
        {"targetUsername", text_or_null(row, "target_username")},
        {"category", text(row, "category")},
        {"reason", text(row, "reason")},
        {"status", text(row, "status")},
        {"createdAt", text(row, "created_at")},
        {"resolvedAt", text_or_null(row, "resolved_at")},
        {"resolverUserId", i32_or_null(row, "resolver_user_id")},
        {"resolutionNote", text_or_null(row, "resolution_note")},
        {"gravity", read_or<std::int32_t>([&] { return static_cast<std::int8_t>(row.i64("gravity")); }, 0)},
        {"trustPenalty", read_or<std::int32_t>([&] { return row.i32("trust_penalty"); }, 0)},
        {"assigneeId", i32_or_null(row, "assignee_id")},
        {"assigneeUsername", text_or_null(row, "assignee_username")},
        {"evidenceTranscript", text_or_null(row, "evidence_transcript")},
    };
}

json fetch_report(Ctx& ctx, std::int64_t report_id) {
    static const std::string kFetchOne = std::string(kReportSelect) + "WHERE r.id = ?";
    std::optional<db::Row> row;
    db_step("report fetch_one", [&] { return row = ctx.db().query_one(kFetchOne, report_id); });
    if (!row) fail("report fetch_one: no rows returned by a query that expected to return at least one row");
    return content_report_json(*row);
}

namespace {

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

    // The reporter's row lock serialises one user's concurrent reports, so
    // the hourly limit holds for calls that arrive together.
    auto tx = db_step("report insert", [&] { return ctx.db().begin(); });
    db_step("anti-flood check", [&] { return tx->query(kLockReporter, uid); });
    auto count =
        db_step("anti-flood check", [&] { return tx->query_one(kCountRecentReports, uid, kFloodWindowSeconds); });
    if (count && count->i64(0) >= kFloodLimit) {
        fail("Tu as déjà envoyé {} signalements cette heure. Réessaie plus tard.", kFloodLimit);
    }
    db::ExecResult inserted;
    try {
        inserted = tx->exec(kInsertReport, kind, content_id, uid, input.target_user_id, category, reason, evidence);
        tx.commit();
    } catch (const db::DbError& e) {
        if (e.is_duplicate_key() || to_lower_unicode(e.what()).find("duplicate") != std::string::npos) {
            fail("Tu as déjà signalé ce contenu (un report est encore en cours de traitement).");
        }
        fail("report insert: {}", e.what());
    }
    return fetch_report(ctx, static_cast<std::int64_t>(inserted.last_insert_id));
}

json report_resolve(Ctx& ctx, const Args& a) {
    return decide_report(ctx, read_token(a, TokenForm::Trimmed), "resolved", a.str("note"), a.i64("reportId"),
                         a.opt_i32("gravity").value_or(0));
}

json report_dismiss(Ctx& ctx, const Args& a) {
    return decide_report(ctx, read_token(a, TokenForm::Trimmed), "dismissed", a.str("note"), a.i64("reportId"), 0);
}

json reports_my_recent(Ctx& ctx, const Args& a) {
    static const std::string kMine = std::string(kReportSelectWithoutTranscript) +
                                     "WHERE r.reporter_user_id = ? ORDER BY r.created_at DESC LIMIT 50";
    const auto uid = require_session(ctx, a);
    ensure_report_columns(ctx);
    return report_rows(db_step("reports_my_recent", [&] { return ctx.db().query(kMine, uid); }));
}

json reports_list(Ctx& ctx, const Args& a) {
    static const std::string kByStatus =
        std::string(kReportSelect) + "WHERE r.status = ? ORDER BY r.created_at DESC LIMIT 500";
    static const std::string kAll = std::string(kReportSelect) + "ORDER BY r.created_at DESC LIMIT 500";
    const auto token = read_token(a, TokenForm::Trimmed);
    const auto status_arg = a.opt_str("status");
    ensure_report_columns(ctx);
    require_capability(ctx, token, Capability::ModerateContent);
    const auto status = std::string(trim_ws(status_arg.value_or("open")));
    if (status == "all") return report_rows(db_step("reports_list", [&] { return ctx.db().query(kAll); }));
    if (status != "open" && status != "resolved" && status != "dismissed") {
        fail("status doit valoir open|resolved|dismissed|all");
    }
    return report_rows(db_step("reports_list", [&] { return ctx.db().query(kByStatus, status); }));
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
