/*
 * Collects bug reports from clients, signed in or not, and lets staff list, triage and delete
 * them. A report is trimmed, cut to its limits and hashed into a signature; reports with the same
 * signature share one row that counts them. The staff commands first go through one common check
 * of pool, table and right, then work on those rows by id or filter. The table is ensured before
 * each command uses it.
 */
#include "staff/bugs.hpp"

#include <optional>
#include <vector>

#include "accounts/access.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/log.hpp"
#include "core/siphash.hpp"
#include "core/sql_text.hpp"
#include "core/text.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"bugs"};

// Besides the status index, the newest-first listing without a filter reads
// `idx_last_seen` in order instead of sorting every group.
constexpr std::string_view kCreateBugReports =
    "CREATE TABLE IF NOT EXISTS `user_bug_reports` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`signature` CHAR(16) NOT NULL, "
    "`source` VARCHAR(16) NOT NULL DEFAULT 'error_toast', "
    "`page` VARCHAR(160) NOT NULL DEFAULT '', "
    "`feature` VARCHAR(160) NOT NULL DEFAULT '', "
    "`message` TEXT NOT NULL, "
    "`details` TEXT NULL DEFAULT NULL, "
    "`occurrences` BIGINT NOT NULL DEFAULT 1, "
    "`status` ENUM('new','investigating','resolved') NOT NULL DEFAULT 'new', "
    "`first_version` VARCHAR(32) NULL DEFAULT NULL, "
    "`last_version` VARCHAR(32) NULL DEFAULT NULL, "
    "`last_reporter_id` INT NULL DEFAULT NULL, "
    "`first_seen_at` TIMESTAMP NOT NULL DEFAULT current_timestamp(), "
    "`last_seen_at` TIMESTAMP NOT NULL DEFAULT current_timestamp(), "
    "PRIMARY KEY (`id`), "
    "UNIQUE KEY `uniq_signature` (`signature`), "
    "KEY `idx_status_last` (`status`, `last_seen_at`), "
    "KEY `idx_last_seen` (`last_seen_at`, `occurrences`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
// Tables made before the version columns (or the listing index) existed.
constexpr std::string_view kAddVersionColumns =
    "ALTER TABLE `user_bug_reports` ADD COLUMN IF NOT EXISTS `first_version` VARCHAR(32) NULL DEFAULT NULL, "
    "ADD COLUMN IF NOT EXISTS `last_version` VARCHAR(32) NULL DEFAULT NULL";
// The index holds the two listing sort columns in the same order as the ORDER BY, both read
// backwards for the descending listing.
constexpr std::string_view kAddListingIndex =
    "ALTER TABLE `user_bug_reports` ADD INDEX IF NOT EXISTS `idx_last_seen` (`last_seen_at`, `occurrences`)";

// One statement, so that reports of one signature arriving together are
// each counted: the unique key makes the database serialise them.
constexpr std::string_view kUpsertReport =
    "INSERT INTO user_bug_reports (signature, source, page, feature, message, details, first_version, last_version, "
    "last_reporter_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) ON DUPLICATE KEY UPDATE occurrences = occurrences + 1, "
    "last_seen_at = NOW(), last_version = VALUES(last_version), last_reporter_id = VALUES(last_reporter_id), "
    "details = COALESCE(user_bug_reports.details, VALUES(details)), status = IF(status = 'resolved', 'new', status)";

// The LEFT JOIN keeps groups whose last report was anonymous or whose reporter has no `users` row;
// their username is then NULL.
constexpr std::string_view kListColumns =
    "SELECT b.id, b.source, b.page, b.feature, b.message, b.details, b.occurrences, b.status, b.first_version, "
    "b.last_version, b.last_reporter_id, ru.username AS last_reporter_username, "
    "DATE_FORMAT(b.first_seen_at, '%Y-%m-%dT%H:%i:%sZ') AS first_seen_at, "
    "DATE_FORMAT(b.last_seen_at, '%Y-%m-%dT%H:%i:%sZ') AS last_seen_at "
    "FROM user_bug_reports b LEFT JOIN users ru ON ru.id = b.last_reporter_id";
constexpr std::string_view kByStatus = " WHERE b.status = ?";
constexpr std::string_view kBySearch = " WHERE (b.page LIKE ? OR b.feature LIKE ? OR b.message LIKE ?)";
// The parentheses matter, as AND binds tighter than OR: without them the status would limit only
// the page match. The status is bound first, then the pattern three times.
constexpr std::string_view kByBoth = " WHERE b.status = ? AND (b.page LIKE ? OR b.feature LIKE ? OR b.message LIKE ?)";
// The listing stops at 500 groups. Among groups seen at the same second, the most frequent comes
// first.
constexpr std::string_view kListOrder = " ORDER BY b.last_seen_at DESC, b.occurrences DESC LIMIT 500";
constexpr std::string_view kListAll = sql_join<kListColumns, kListOrder>;
constexpr std::string_view kListByStatus = sql_join<kListColumns, kByStatus, kListOrder>;
constexpr std::string_view kListBySearch = sql_join<kListColumns, kBySearch, kListOrder>;
constexpr std::string_view kListByBoth = sql_join<kListColumns, kByBoth, kListOrder>;

constexpr std::string_view kSetStatus = "UPDATE user_bug_reports SET status = ? WHERE id = ?";
constexpr std::string_view kDelete = "DELETE FROM user_bug_reports WHERE id = ?";

// The page, feature and version limits equal the widths of their VARCHAR columns, so they must
// change together with the table.
constexpr std::size_t kPageLimit = 160;
constexpr std::size_t kFeatureLimit = 160;
constexpr std::size_t kMessageLimit = 2000;
// Details go into a TEXT column of 65,535 bytes. Even at four bytes a character, 8000 characters
// take 32,000 bytes, so they fit.
constexpr std::size_t kDetailsLimit = 8000;
constexpr std::size_t kVersionLimit = 32;

// A report as the client files it; the form also comes as an array of its
// six fields in order.
struct BugReportInput {
    std::string source;
    std::string page;
    std::string feature;
    std::string message;
    std::optional<std::string> details;
    std::optional<std::string> app_version;
};
constexpr std::string_view record_name(const BugReportInput*) {
    return "BugReportInput";
}
// Because the array form has no names, the order of the fields in `visit` below is part of the
// contract with the client. Reordering them there would put values into the wrong fields.
constexpr bool positional_form(const BugReportInput*) {
    return true;
}
template <typename V, typename R>
requires same_record<R, BugReportInput>
void visit(V& v, R& r) {
    v.field("source", r.source);
    v.field("page", r.page);
    v.field("feature", r.feature);
    v.field("message", r.message);
    v.field("details", r.details);
    v.field("appVersion", r.app_version);
}

// The token may be empty or stale: the report is then anonymous.
struct BugReportArgs {
    SessionToken token;
    BugReportInput input;
};
constexpr std::string_view record_name(const BugReportArgs*) {
    return "BugReportArgs";
}
template <typename V, typename R>
requires same_record<R, BugReportArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("input", r.input);
}

struct BugsListArgs {
    SessionToken token;
    // Absent means "all", while a text that is blank after trimming is refused.
    std::optional<std::string> status;
    // Absent or blank means no text filter.
    std::optional<std::string> search;
};
constexpr std::string_view record_name(const BugsListArgs*) {
    return "BugsListArgs";
}
template <typename V, typename R>
requires same_record<R, BugsListArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("status", r.status);
    v.field("search", r.search);
}

struct BugSetStatusArgs {
    SessionToken token;
    std::int64_t bug_id = 0;
    std::string status;
};
constexpr std::string_view record_name(const BugSetStatusArgs*) {
    return "BugSetStatusArgs";
}
template <typename V, typename R>
requires same_record<R, BugSetStatusArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("bugId", r.bug_id);
    v.field("status", r.status);
}

struct BugArgs {
    SessionToken token;
    std::int64_t bug_id = 0;
};
constexpr std::string_view record_name(const BugArgs*) {
    return "BugArgs";
}
template <typename V, typename R>
requires same_record<R, BugArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("bugId", r.bug_id);
}

// Absent or blank gives NULL; otherwise the trimmed text within its limit.
std::optional<std::string> optional_text(const std::optional<std::string>& text, std::size_t limit) {
    if (!text) return std::nullopt;
    auto out = truncate_trimmed(*text, limit);
    // An empty result becomes NULL and not an empty string. For details this matters: the upsert
    // keeps the first value that is not NULL, so a blank text must not take that place.
    if (out.empty()) return std::nullopt;
    return out;
}

Nothing bug_report(Ctx& ctx, const Caller&, const BugReportArgs& r) {
    const auto& input = r.input;
    // Reports are filed signed out too: a token that names no live session
    // files an anonymous report.
    const auto reporter = session_user(ctx, r.token);
    // Normalising comes before hashing, so an unknown source and "error_toast" lead to the same
    // signature.
    const auto source = normalize_bug_source(input.source);
    const auto page = truncate_trimmed(input.page, kPageLimit);
    const auto feature = truncate_trimmed(input.feature, kFeatureLimit);
    // The signature is built from the cut texts. Two messages that differ only beyond the limit
    // therefore count as one bug.
    const auto message = truncate_trimmed(input.message, kMessageLimit);
    // Tested after trimming, so a message of spaces is refused too. Page and feature may be empty.
    if (message.empty()) fail("message vide");
    const auto details = optional_text(input.details, kDetailsLimit);
    const auto version = optional_text(input.app_version, kVersionLimit);
    // Details, version and reporter stay out of the signature, so the same error from two versions
    // or two users lands in one group.
    const auto signature = bug_signature(source, page, feature, message);
    ctx.require_db();
    ensure_bug_reports_table(ctx);
    // The version is bound twice, for `first_version` and `last_version`. A repeat updates only
    // the last one, adds one to the count, and fills the details if there were none. A resolved
    // group goes back to "new", while one under investigation keeps its status.
    db_step("bug_report upsert", [&] {
        return ctx.db().exec(kUpsertReport, signature, source, page, feature, message, details, version, version,
                             reporter);
    });
    return nullptr;
}

// What the staff commands check once their arguments are read: the pool,
// the table, then the right (the table step runs for every caller).
void require_bug_staff(Ctx& ctx, const SessionToken& token) {
    ctx.require_db();
    ensure_bug_reports_table(ctx);
    require_capability(ctx, token, Capability::ModerateContent);
}

bool is_triage_status(std::string_view status) {
    // These are the exact values of the column's ENUM, and the comparison is case-sensitive. "all"
    // is left out because it is only a filter and must never be stored.
    return status == "new" || status == "investigating" || status == "resolved";
}

db::Rows list_groups(Ctx& ctx, const std::string& status, const std::string& search) {
    auto& pool = ctx.db();
    // The search keeps LIKE's wildcards ("a_c" finds "abc"); it is always bound.
    const auto pattern = fmt::format("%{}%", search);
    // Each branch pairs a statement with as many values as it has placeholders. Status "new" with
    // search "login" binds "new" and then "%login%" three times; "all" with an empty search binds
    // nothing.
    const bool by_status = status != "all";
    if (by_status && !search.empty()) return pool.query(kListByBoth, status, pattern, pattern, pattern);
    if (by_status) return pool.query(kListByStatus, status);
    if (!search.empty()) return pool.query(kListBySearch, pattern, pattern, pattern);
    return pool.query(kListAll);
}

std::vector<BugReportGroup> admin_bugs_list(Ctx& ctx, const Caller&, const BugsListArgs& r) {
    require_bug_staff(ctx, r.token);
    const auto status = std::string(trim_ws(r.status.value_or("all")));
    // "all" is accepted here only, since the command that sets a status shares the first test.
    if (!is_triage_status(status) && status != "all") fail("status doit valoir new|investigating|resolved|all");
    const auto search = std::string(trim_ws(r.search.value_or("")));
    auto rows = db_step("admin_bugs_list", [&] { return list_groups(ctx, status, search); });
    std::vector<BugReportGroup> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(bug_report_of(row));
    return out;
}

Nothing admin_bug_set_status(Ctx& ctx, const Caller&, const BugSetStatusArgs& r) {
    require_bug_staff(ctx, r.token);
    const auto status = std::string(trim_ws(r.status));
    if (!is_triage_status(status)) fail("status doit valoir new|investigating|resolved");
    // Any status may follow any other. Only `status` is written, so the group keeps its last-seen
    // time and its place in the listing. The number of changed rows is not examined, so an unknown
    // id also ends normally.
    db_step("admin_bug_set_status", [&] { return ctx.db().exec(kSetStatus, status, r.bug_id); });
    return nullptr;
}

Nothing admin_bug_delete(Ctx& ctx, const Caller&, const BugArgs& r) {
    require_bug_staff(ctx, r.token);
    // Deleting forgets the signature as well. If the same bug is reported again, a new row starts
    // with one occurrence and status "new".
    db_step("admin_bug_delete", [&] { return ctx.db().exec(kDelete, r.bug_id); });
    return nullptr;
}

}  // namespace

void ensure_bug_reports_table(Ctx& ctx) {
    ensure_once(ctx, "user_bug_reports", [&] {
        auto conn = ctx.db().acquire();
        // The table must exist before the two alterations below, and a failure here reaches the
        // caller.
        db_step("user_bug_reports create", [&] { return exec_schema_change(*conn, kCreateBugReports); });
        best_effort(kLog, "user_bug_reports versions", [&] { exec_schema_change(*conn, kAddVersionColumns); });
        // Best effort is enough for the index: without it the listing gives the same rows, only
        // with a sort.
        best_effort(kLog, "user_bug_reports listing index", [&] { exec_schema_change(*conn, kAddListingIndex); });
    });
}

std::string normalize_bug_source(std::string_view text) {
    const auto trimmed = trim_ws(text);
    // The match is exact after trimming, so " crash " is kept as "crash" but "Crash" becomes
    // "error_toast". The column holds 16 characters, and a name added here has to fit.
    for (std::string_view known : {"error_toast", "crash", "manual", "uncaught"}) {
        if (trimmed == known) return std::string(trimmed);
    }
    return "error_toast";
}

std::string bug_signature(std::string_view source, std::string_view page, std::string_view feature,
                          std::string_view message) {
    // The separators keep ("ab", "c") and ("a", "bc") apart.
    std::string stream(source);
    // The byte 0xff cannot occur in valid UTF-8, so text from a field cannot imitate this end
    // mark.
    stream += '\xff';
    for (auto part : {page, feature, message}) {
        // Appended as a single character; the string literal "\0" would append nothing. Page "ab"
        // and feature "c" give 00 ab ff 00 c ff after the source. Changing this layout changes the
        // signatures, and new reports would no longer join their stored groups.
        stream += '\0';
        stream += part;
        stream += '\xff';
    }
    // Sixteen hexadecimal digits with leading zeros fill the CHAR(16) column exactly: a hash of
    // 0x1f gives "000000000000001f".
    return fmt::format("{:016x}", siphash13(stream));
}

BugReportGroup bug_report_of(const db::Row& row) {
    // The values are matched to the fields of `BugReportGroup` by position, so a field added there
    // needs its value at the same place here. The id is sent as text, and the nullable columns
    // stay optional.
    return BugReportGroup{std::to_string(i64_or(row, "id")),
                          str_or(row, "source"),
                          str_or(row, "page"),
                          str_or(row, "feature"),
                          str_or(row, "message"),
                          opt_str_or_none(row, "details"),
                          i64_or(row, "occurrences", 1),
                          str_or(row, "status"),
                          opt_str_or_none(row, "first_version"),
                          opt_str_or_none(row, "last_version"),
                          opt_i32_or_none(row, "last_reporter_id"),
                          opt_str_or_none(row, "last_reporter_username"),
                          str_or(row, "first_seen_at"),
                          str_or(row, "last_seen_at")};
}

const ModuleDescriptor& bugs_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "bug_report", .fn = bind<bug_report>(), .needs = Needs::None},
        {.name = "admin_bugs_list", .fn = bind<admin_bugs_list>(), .needs = Needs::None},
        {.name = "admin_bug_set_status", .fn = bind<admin_bug_set_status>(), .needs = Needs::None},
        {.name = "admin_bug_delete", .fn = bind<admin_bug_delete>(), .needs = Needs::None},
    };
    // Exposes the same function the commands call themselves; `ensure_once` keeps the repeated
    // calls from running the statements again after they succeeded.
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_bug_reports_table", ensure_bug_reports_table}};
    static constexpr ModuleDescriptor kModule{"bugs", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
