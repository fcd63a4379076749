/*
 * Takes users' reports on content into `content_reports` and lets staff list, resolve or dismiss
 * them. A new report passes from report_create, which validates it, to insert_report, which checks
 * the hourly limit and inserts in one transaction. Both staff decisions meet in decide_report,
 * which checks the capability and hands a Decision to record_decision. Creating and deciding both
 * end in fetch_report, after the commit, so the caller gets the stored row with its joined names.
 * The commands make sure of the schema before they query the table.
 */
#include "staff/reports.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "accounts/access.hpp"
#include "accounts/staff_roles.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/text.hpp"
#include "staff/bans.hpp"

namespace qzn {

namespace {

// "voice_chat" and "stream_voice" are also compared literally in report_create, so renaming either
// one here means changing it there too.
constexpr std::array<std::string_view, 9> kContentKinds = {"post",          "comment",       "dm_message",
                                                           "group_message", "party_message", "profile_bio",
                                                           "group_desc",    "voice_chat",    "stream_voice"};
constexpr std::array<std::string_view, 6> kCategories = {"spam",    "hate_speech", "harassment",
                                                         "illegal", "nsfw",        "policy_other"};

// The id it selects is not used. The query runs for its FOR UPDATE lock, which InnoDB holds until
// the transaction ends.
constexpr std::string_view kLockReporter = "SELECT id FROM users WHERE id = ? FOR UPDATE";
constexpr std::string_view kCountRecentReports =
    "SELECT COUNT(*) FROM content_reports WHERE reporter_user_id = ? AND created_at >= NOW() - INTERVAL ? SECOND";
constexpr std::string_view kInsertReport =
    "INSERT INTO content_reports (content_kind, content_id, reporter_user_id, target_user_id, category, reason, "
    "evidence_transcript) VALUES (?, ?, ?, ?, ?, ?, ?)";
constexpr std::string_view kOpenReportTarget =
    "SELECT target_user_id FROM content_reports WHERE id = ? AND status = 'open' LIMIT 1";
// Testing status = 'open' inside the UPDATE lets a report be decided once: when two staff members
// act together, the second one matches no row. The staff id is bound twice, as resolver and as
// assignee.
constexpr std::string_view kDecideReport =
    "UPDATE content_reports SET status = ?, resolved_at = NOW(), resolver_user_id = ?, resolution_note = ?, "
    "gravity = ?, trust_penalty = ?, assignee_id = ? WHERE id = ? AND status = 'open'";

// The clauses name their columns through the alias r, because the select joins `users` three times
// and a bare id would be ambiguous.
constexpr std::string_view kWhereId = "WHERE r.id = ?";
constexpr std::string_view kWhereReporter = "WHERE r.reporter_user_id = ? ORDER BY r.created_at DESC LIMIT 50";
constexpr std::string_view kWhereStatus = "WHERE r.status = ? ORDER BY r.created_at DESC LIMIT 500";
constexpr std::string_view kNewestFirst = "ORDER BY r.created_at DESC LIMIT 500";
constexpr std::string_view kFetchReport = sql_join<kReportSelect, kWhereId>;
// The transcript column is not selected here, so content_report_of leaves evidence_transcript
// empty for these rows.
constexpr std::string_view kMyReports = sql_join<kReportSelectWithoutTranscript, kWhereReporter>;
constexpr std::string_view kReportsByStatus = sql_join<kReportSelect, kWhereStatus>;
constexpr std::string_view kAllReports = sql_join<kReportSelect, kNewestFirst>;

// Longer input is cut to these limits by truncate_trimmed, not refused.
constexpr std::size_t kContentIdLimit = 96;
constexpr std::size_t kReasonLimit = 1000;
constexpr std::size_t kTranscriptLimit = 8000;
constexpr std::size_t kNoteLimit = 1000;
// The window slides back 3600 seconds from the moment of the call and does not follow clock hours.
constexpr std::int64_t kFloodWindowSeconds = 3600;
constexpr std::int64_t kFloodLimit = 10;

// The fields of a new report: an object with camelCase keys, or an array of
// the six values in order.
struct ReportCreateInput {
    std::string content_kind;
    std::string content_id;
    // A report may name no account. Then the self-report test cannot match, and a later decision
    // takes no trust from anyone.
    std::optional<std::int32_t> target_user_id;
    std::string category;
    std::string reason;
    // Kept for the two voice kinds; with another kind report_create drops it without an error.
    std::optional<std::string> evidence_transcript;
};
// The pointer has no name and is not read. It only carries the type, so overload resolution can
// pick the right name without an object.
constexpr std::string_view record_name(const ReportCreateInput*) {
    return "ReportCreateInput";
}
constexpr bool positional_form(const ReportCreateInput*) {
    return true;
}
template <typename V, typename R>
requires same_record<R, ReportCreateInput>
void visit(V& v, R& r) {
    // An array has no keys, so the order of these calls decides which value lands in which field.
    // Moving a line changes the array form while the object form stays as it was.
    v.field("contentKind", r.content_kind);
    v.field("contentId", r.content_id);
    v.field("targetUserId", r.target_user_id);
    v.field("category", r.category);
    v.field("reason", r.reason);
    v.field("evidenceTranscript", r.evidence_transcript);
}

struct ReportCreateArgs {
    ReportCreateInput input;
};
constexpr std::string_view record_name(const ReportCreateArgs*) {
    return "ReportCreateArgs";
}
template <typename V, typename R>
requires same_record<R, ReportCreateArgs>
void visit(V& v, R& r) {
    v.field("input", r.input);
}

struct ReportResolveArgs {
    SessionToken token;
    std::int64_t report_id = 0;
    std::string note;
    // When missing it counts as 0, and decide_report clamps what is sent to 0..4.
    std::optional<std::int32_t> gravity;
};
constexpr std::string_view record_name(const ReportResolveArgs*) {
    return "ReportResolveArgs";
}
template <typename V, typename R>
requires same_record<R, ReportResolveArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("reportId", r.report_id);
    v.field("note", r.note);
    v.field("gravity", r.gravity);
}

struct ReportDismissArgs {
    SessionToken token;
    std::int64_t report_id = 0;
    std::string note;
};
constexpr std::string_view record_name(const ReportDismissArgs*) {
    return "ReportDismissArgs";
}
template <typename V, typename R>
requires same_record<R, ReportDismissArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("reportId", r.report_id);
    v.field("note", r.note);
}

struct ReportsListArgs {
    SessionToken token;
    // When missing it means "open"; "all" removes the filter.
    std::optional<std::string> status;
};
constexpr std::string_view record_name(const ReportsListArgs*) {
    return "ReportsListArgs";
}
template <typename V, typename R>
requires same_record<R, ReportsListArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("status", r.status);
}

// The late report columns (gravity, penalty, assignee) come with the ban
// schema; make sure of them before reading reports back.
void ensure_report_columns(Ctx& ctx) {
    ensure_reports_table(ctx);
    ensure_trust_ban_schema(ctx);
}

// Keeps the order of the query, so the newest-first sorting done in SQL reaches the caller
// unchanged.
std::vector<ContentReport> report_rows(const db::Rows& rows) {
    std::vector<ContentReport> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(content_report_of(row));
    return out;
}

// What record_decision needs, already checked and trimmed by decide_report. The status is a view,
// so its text must outlive the call; both commands pass string literals.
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
    // A closed or unknown report gives no row and so no target. The code still goes on to the
    // UPDATE, which is the step that refuses it.
    auto target_row = db_step("report target lookup", [&] { return tx->query_one(kOpenReportTarget, d.report_id); });
    const auto target = target_row ? target_row->opt_i32(0) : std::nullopt;
    // A dismissal costs nothing whatever its gravity; a resolution maps its gravity to points.
    const auto penalty = d.status == "resolved" ? trust_penalty_for_gravity(d.gravity) : 0;
    // A penalty acts on the reported account, which must rank below the staff
    // member; closing the report alone does not.
    if (penalty >= 1 && target) require_outranks_target(*tx, ctx.settings().owner_email, d.staff_id, *target);
    auto decided = db_step("report decide", [&] {
        return tx->exec(kDecideReport, d.status, d.staff_id, d.note, d.gravity, penalty, d.staff_id, d.report_id);
    });
    // No changed row means that the id is unknown or that another decision came first. Failing
    // here, ahead of apply_trust_penalty, keeps one report from costing trust twice.
    if (decided.affected_rows == 0) fail("Report introuvable ou déjà traité.");
    if (penalty >= 1 && target) apply_trust_penalty(*tx, *target, d.staff_id, d.gravity);
    // The new value for the audit row. A dismissal reads "dismissed"; if gravity 2 cost 5 points,
    // a resolution would read "resolved (gravité 2, -5 trust)".
    const auto after =
        penalty == 0 ? std::string(d.status) : fmt::format("{} (gravité {}, -{} trust)", d.status, d.gravity, penalty);
    // The action becomes "report_resolved" or "report_dismissed". The old value can be the
    // constant "open", since the UPDATE has just matched that status.
    write_audit_log(*tx, {d.staff_id, target, fmt::format("report_{}", d.status), std::string("open"), after, d.note});
    db_step("report decide", [&] { tx.commit(); });
}

// The shared path of resolve and dismiss, which differ in the status and gravity they pass.
// Permission comes first, then the decision is committed, then the report is read again.
ContentReport decide_report(Ctx& ctx, const SessionToken& token, std::string_view status, std::string_view note_arg,
                            std::int64_t report_id, std::int32_t gravity_arg) {
    ensure_report_columns(ctx);
    Decision d;
    // The acting staff member is taken from the token, never from an argument, and a caller
    // without the capability stops here.
    d.staff_id = require_capability(ctx, token, Capability::ModerateContent);
    d.status = status;
    d.note = truncate_trimmed(note_arg, kNoteLimit);
    // A note that is blank after trimming is stored as NULL, not as an empty string.
    if (d.note->empty()) d.note.reset();
    // A gravity of 9 becomes 4 and -1 becomes 0, so the penalty lookup sees values from 0 to 4.
    d.gravity = std::clamp(gravity_arg, 0, 4);
    d.report_id = report_id;
    // Done before record_decision opens its transaction, which writes audit rows. In MySQL a
    // CREATE TABLE or ALTER TABLE commits the open transaction of its connection, so schema work
    // does not belong inside it.
    ensure_admin_audit_table(ctx);
    record_decision(ctx, d);
    // This reads through ctx.db() and not through the transaction, so it must follow the commit to
    // see the new status.
    return fetch_report(ctx, report_id);
}

// Trims, then compares exactly and with case: " spam " gives "spam", while "Spam" fails. N is
// deduced from the array, so one body serves both value sets.
template <std::size_t N>
std::string parse_member(std::string_view text, const std::array<std::string_view, N>& set, std::string_view prefix) {
    const auto trimmed = trim_ws(text);
    for (auto member : set) {
        if (member == trimmed) return std::string(trimmed);
    }
    std::string message(prefix);
    for (std::size_t i = 0; i < N; ++i) {
        // Puts the separator before each value but the first, which gives "spam, hate_speech,
        // harassment" and so on.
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

// The initialiser is positional and must follow the field order of ContentReport. Two neighbours
// of one type, such as content_kind and content_id, could be swapped without a compile error.
// Gravity is narrowed through int8: 0 to 4 pass unchanged, while 200 would come out as -56.
ContentReport content_report_of(const db::Row& row) {
    return ContentReport{std::to_string(i64_or(row, "id")),
                         str_or(row, "content_kind"),
                         str_or(row, "content_id"),
                         i32_or(row, "reporter_user_id"),
                         opt_str_or_none(row, "reporter_username"),
                         opt_i32_or_none(row, "target_user_id"),
                         opt_str_or_none(row, "target_username"),
                         str_or(row, "category"),
                         str_or(row, "reason"),
                         str_or(row, "status"),
                         str_or(row, "created_at"),
                         opt_str_or_none(row, "resolved_at"),
                         opt_i32_or_none(row, "resolver_user_id"),
                         opt_str_or_none(row, "resolution_note"),
                         static_cast<std::int32_t>(static_cast<std::int8_t>(i64_or(row, "gravity"))),
                         i32_or(row, "trust_penalty"),
                         opt_i32_or_none(row, "assignee_id"),
                         opt_str_or_none(row, "assignee_username"),
                         opt_str_or_none(row, "evidence_transcript")};
}

json content_report_json(const db::Row& row) {
    return record_value(content_report_of(row));
}

ContentReport fetch_report(Ctx& ctx, std::int64_t report_id) {
    auto row = db_step("report fetch_one", [&] { return ctx.db().query_one(kFetchReport, report_id); });
    if (!row) fail("report fetch_one: no rows returned by a query that expected to return at least one row");
    return content_report_of(*row);
}

namespace {

// Accepts either the driver's duplicate-key flag or the word "duplicate" anywhere in the message,
// whatever its case.
bool is_duplicate_report(const db::DbError& e) {
    return e.is_duplicate_key() || to_lower_unicode(e.what()).find("duplicate") != std::string::npos;
}

// The reporter's row lock serialises one user's concurrent reports, so the
// hourly limit holds for calls that arrive together. Answers the new id.
std::int64_t insert_report(Ctx& ctx, std::int32_t uid, const std::string& kind, const std::string& content_id,
                           std::optional<std::int32_t> target, const std::string& category, const std::string& reason,
                           const std::optional<std::string>& evidence) {
    auto tx = db_step("report insert", [&] { return ctx.db().begin(); });
    // The lock must come before the count. Otherwise two calls arriving together could both count
    // 9 and both insert.
    db_step("anti-flood check", [&] { return tx->query(kLockReporter, uid); });
    auto count =
        db_step("anti-flood check", [&] { return tx->query_one(kCountRecentReports, uid, kFloodWindowSeconds); });
    // The count does not include the report about to be written: 9 lets the tenth through, 10
    // refuses the eleventh.
    if (count && count->i64(0) >= kFloodLimit) {
        fail("Tu as déjà envoyé {} signalements cette heure. Réessaie plus tard.", kFloodLimit);
    }
    auto inserted = db_step("report insert", [&] {
        // Caught inside the step, where the driver's error still has its own type. A duplicate
        // gets a message meant for the user; other database errors are rethrown as they are.
        try {
            return tx->exec(kInsertReport, kind, content_id, uid, target, category, reason, evidence);
        } catch (const db::DbError& e) {
            if (is_duplicate_report(e)) {
                fail("Tu as déjà signalé ce contenu (un report est encore en cours de traitement).");
            }
            throw;
        }
    });
    // The commit also releases the reporter's row, so a waiting call then counts this report.
    db_step("report insert", [&] { tx.commit(); });
    return static_cast<std::int64_t>(inserted.last_insert_id);
}

// Kind, content id and category are checked before the first database call, so malformed input is
// refused without touching the schema or the table.
ContentReport report_create(Ctx& ctx, const Caller& me, const ReportCreateArgs& r) {
    const auto uid = me.user_id;
    const auto& input = r.input;
    const auto kind = parse_report_content_kind(input.content_kind);
    const auto content_id = truncate_trimmed(input.content_id, kContentIdLimit);
    // Tested after trimming, so an id made of blanks is refused too. A blank reason, by contrast,
    // is accepted.
    if (content_id.empty()) fail("content_id requis");
    const auto category = parse_report_category(input.category);
    const auto reason = truncate_trimmed(input.reason, kReasonLimit);
    std::optional<std::string> evidence;
    if (input.evidence_transcript && (kind == "voice_chat" || kind == "stream_voice")) {
        evidence = truncate_trimmed(*input.evidence_transcript, kTranscriptLimit);
        if (evidence->empty()) evidence.reset();
    }
    ensure_report_columns(ctx);
    // An absent target compares unequal to uid, so reports that name no account pass.
    if (input.target_user_id == uid) fail("Tu ne peux pas te signaler toi-même.");
    return fetch_report(ctx,
                        insert_report(ctx, uid, kind, content_id, input.target_user_id, category, reason, evidence));
}

ContentReport report_resolve(Ctx& ctx, const Caller&, const ReportResolveArgs& r) {
    return decide_report(ctx, r.token, "resolved", r.note, r.report_id, r.gravity.value_or(0));
}

ContentReport report_dismiss(Ctx& ctx, const Caller&, const ReportDismissArgs& r) {
    // Passes gravity 0, which is what the closed report then stores.
    return decide_report(ctx, r.token, "dismissed", r.note, r.report_id, 0);
}

// Filters on the session's own user id, so no capability is needed.
std::vector<ContentReport> reports_my_recent(Ctx& ctx, const Caller& me, const NoArgs&) {
    ensure_report_columns(ctx);
    return report_rows(db_step("reports_my_recent", [&] { return ctx.db().query(kMyReports, me.user_id); }));
}

std::vector<ContentReport> reports_list(Ctx& ctx, const Caller&, const ReportsListArgs& r) {
    ensure_report_columns(ctx);
    require_capability(ctx, r.token, Capability::ModerateContent);
    // value_or returns a temporary string, so the trimmed text is copied into its own string
    // within the same statement.
    const auto status = std::string(trim_ws(r.status.value_or("open")));
    // "all" is not a stored status, so it is handled before the check below and picks the query
    // without a filter.
    if (status == "all") return report_rows(db_step("reports_list", [&] { return ctx.db().query(kAllReports); }));
    // An unknown status fails, because an empty list would look like "no reports".
    if (status != "open" && status != "resolved" && status != "dismissed") {
        fail("status doit valoir open|resolved|dismissed|all");
    }
    return report_rows(db_step("reports_list", [&] { return ctx.db().query(kReportsByStatus, status); }));
}

}  // namespace

const ModuleDescriptor& reports_module() {
    // The Needs::Session commands take the user from Caller. The Needs::None ones ignore Caller
    // and check the token in their arguments, so a new command bound that way needs its own check.
    static constexpr CommandBinding kCommands[] = {
        {.name = "report_create", .fn = bind<report_create>(), .needs = Needs::Session},
        {.name = "report_resolve", .fn = bind<report_resolve>(), .needs = Needs::None},
        {.name = "report_dismiss", .fn = bind<report_dismiss>(), .needs = Needs::None},
        {.name = "reports_my_recent", .fn = bind<reports_my_recent>(), .needs = Needs::Session},
        {.name = "reports_list", .fn = bind<reports_list>(), .needs = Needs::None},
    };
    // Both objects are static because the function returns a reference and the descriptor refers
    // to kCommands; they must outlive the call.
    static constexpr ModuleDescriptor kModule{"reports", kCommands};
    return kModule;
}

}  // namespace qzn
