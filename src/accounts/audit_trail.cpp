/*
 * Keeps the records shared by account and staff code: staff audit rows, content reports and the
 * masked addresses of each user. The two ensure functions create or upgrade their tables, and
 * write_audit_log then inserts on a connection its caller owns. A failed audit write is thrown, so
 * the caller can roll the action back with it. Addresses take the opposite path: they go through
 * mask_ip before any write, and a failed write is only logged. No step here creates user_ip_seen,
 * so that table must already exist.
 */
#include "accounts/audit_trail.hpp"

#include <vector>

#include "core/db_steps.hpp"
#include "core/log.hpp"
#include "core/text.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"bans"};

constexpr std::string_view kCreateAuditTable =
    "CREATE TABLE IF NOT EXISTS `admin_audit_log` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`actor_id` INT NOT NULL, "
    "`target_user` INT NULL DEFAULT NULL, "
    "`action` VARCHAR(64) NOT NULL, "
    "`before_value` VARCHAR(512) NULL DEFAULT NULL, "
    "`after_value` VARCHAR(512) NULL DEFAULT NULL, "
    "`note` VARCHAR(512) NULL DEFAULT NULL, "
    "`created_at` TIMESTAMP NOT NULL DEFAULT current_timestamp(), "
    "PRIMARY KEY (`id`), KEY `idx_actor` (`actor_id`), KEY `idx_target` (`target_user`), "
    "KEY `idx_action` (`action`), KEY `idx_created` (`created_at`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

// The widths of `action` and of the three texts, in characters.
constexpr std::size_t kAuditActionChars = 64;
constexpr std::size_t kAuditTextChars = 512;

// The id and created_at columns are left to the table, so the database clock dates each entry.
// write_audit_log fills the placeholders by position, so a new column order here must be matched
// there.
constexpr std::string_view kInsertAudit =
    "INSERT INTO `admin_audit_log` (actor_id, target_user, action, before_value, after_value, note) "
    "VALUES (?, ?, ?, ?, ?, ?)";

// The open_flag column is generated from status, so no statement writes it: changing the status to
// resolved or dismissed is enough to free the unique key for a new report.
constexpr std::string_view kCreateReports =
    "CREATE TABLE IF NOT EXISTS `content_reports` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`content_kind` VARCHAR(24) NOT NULL, "
    "`content_id` VARCHAR(96) NOT NULL, "
    "`reporter_user_id` INT NOT NULL, "
    "`target_user_id` INT NULL DEFAULT NULL, "
    "`category` VARCHAR(24) NOT NULL, "
    "`reason` VARCHAR(1024) NOT NULL DEFAULT '', "
    "`status` ENUM('open','resolved','dismissed') NOT NULL DEFAULT 'open', "
    "`created_at` TIMESTAMP NOT NULL DEFAULT current_timestamp(), "
    "`resolved_at` TIMESTAMP NULL DEFAULT NULL, "
    "`resolver_user_id` INT NULL DEFAULT NULL, "
    "`resolution_note` VARCHAR(1024) NULL, "
    "`open_flag` TINYINT AS (IF(`status` = 'open', 1, NULL)) PERSISTENT, "
    "PRIMARY KEY (`id`), "
    "KEY `idx_status_created` (`status`, `created_at`), "
    "KEY `idx_content` (`content_kind`, `content_id`), "
    "KEY `idx_reporter` (`reporter_user_id`), "
    "KEY `idx_target` (`target_user_id`), "
    "UNIQUE KEY `uniq_reporter_content_open` (`reporter_user_id`, `content_kind`, `content_id`, `open_flag`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
// The column is nullable, so reports filed before it existed stay valid. IF NOT EXISTS lets each
// new process run the statement again without an error.
constexpr std::string_view kAddEvidence =
    "ALTER TABLE `content_reports` ADD COLUMN IF NOT EXISTS `evidence_transcript` TEXT NULL";

// One open report per reporter and item: the unique key holds `open_flag`,
// which is 1 for an open report and NULL once it is decided, and NULLs never
// collide, so any number of decided reports may sit beside the open one.
// Tables made with the status itself in the key (two resolved reports of one
// reporter on one item could never be) are moved to this key; their rows
// already hold at most one open report per item, so the new key accepts them.
constexpr std::string_view kAddOpenFlag =
    "ALTER TABLE `content_reports` ADD COLUMN IF NOT EXISTS `open_flag` TINYINT AS (IF(`status` = 'open', 1, NULL)) "
    "PERSISTENT";
// STATISTICS holds one row per indexed column, so the count is 1 while the key still contains
// status and 0 once it holds open_flag instead.
constexpr std::string_view kCountStatusKeyed =
    "SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = "
    "'content_reports' AND INDEX_NAME = 'uniq_reporter_content_open' AND COLUMN_NAME = 'status'";
// Drop and add share one ALTER, so there is no moment without a unique key in which a duplicate
// open report could be stored.
constexpr std::string_view kRekeyOpenReports =
    "ALTER TABLE `content_reports` DROP INDEX `uniq_reporter_content_open`, ADD UNIQUE KEY "
    "`uniq_reporter_content_open` (`reporter_user_id`, `content_kind`, `content_id`, `open_flag`)";

// A repeat is noticed through a unique key of the table. It then raises the count and moves
// last_seen instead of adding a row.
constexpr std::string_view kRecordIpSeen =
    "INSERT INTO user_ip_seen (user_id, ip_masked) VALUES (?, ?) "
    "ON DUPLICATE KEY UPDATE seen_count = seen_count + 1, last_seen = NOW()";

// Empty parts are kept, so n separators give n + 1 parts: "::1" split at ':' gives "", "" and "1",
// and an empty text gives one empty part. The parts are views into `text`, which must outlive
// them.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        auto at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) break;
        start = at + 1;
    }
    return parts;
}

}  // namespace

void ensure_admin_audit_table(Ctx& ctx) {
    ensure_once(ctx, "admin_audit_log", [&] {
        auto conn = ctx.db().acquire();
        db_step("admin_audit_log create", [&] { return exec_schema_change(*conn, kCreateAuditTable); });
    });
}

void ensure_reports_table(Ctx& ctx) {
    ensure_once(ctx, "content_reports", [&] {
        auto conn = ctx.db().acquire();
        db_step("content_reports create", [&] { return exec_schema_change(*conn, kCreateReports); });
        db_step("content_reports evidence_transcript", [&] { return exec_schema_change(*conn, kAddEvidence); });
        // This must come before the rekey, because the new key names the column. On a table just
        // created above, this step changes nothing and the count below is 0.
        db_step("content_reports open_flag", [&] { return exec_schema_change(*conn, kAddOpenFlag); });
        const auto status_keyed = db_step("content_reports key introspect", [&] {
            auto row = conn->query_one(kCountStatusKeyed);
            return row ? row->i64(0) : 0;
        });
        // Without this condition the index would be dropped and rebuilt in every new process.
        if (status_keyed > 0) db_step("content_reports rekey", [&] { return conn->exec_text(kRekeyOpenReports); });
    });
}

void write_audit_log(db::Connection& conn, const AuditEntry& entry) {
    // A failed audit row fails its action, so a long ban reason or note must
    // never outgrow the columns: each text is cut to its column's width.
    const auto cut = [](const std::optional<std::string>& text) -> std::optional<std::string_view> {
        // An absent text stays absent, so the column holds NULL and not an empty string.
        if (!text) return std::nullopt;
        return utf8_prefix(*text, kAuditTextChars);
    };
    db_step("admin_audit_log insert", [&] {
        return conn.exec(kInsertAudit, entry.actor_id, entry.target_user, utf8_prefix(entry.action, kAuditActionChars),
                         cut(entry.before_value), cut(entry.after_value), cut(entry.note));
    });
}

std::optional<std::string> mask_ip(std::string_view address) {
    const auto trimmed = trim_ws(address);
    if (trimmed.empty()) return std::nullopt;
    if (trimmed.find(':') != std::string_view::npos) {
        auto groups = split(trimmed, ':');
        return fmt::format("{}:{}:x", groups[0], groups.size() > 1 ? groups[1] : std::string_view());
    }
    auto parts = split(trimmed, '.');
    // Only the number of parts is checked, not that they are numbers: "1.2.3" gives nothing, while
    // "a.b.c.d" gives "a.b.x.d".
    if (parts.size() != 4) return std::nullopt;
    return fmt::format("{}.{}.x.{}", parts[0], parts[1], parts[3]);
}

void record_ip_seen(db::Pool& pool, std::int32_t user_id, std::string_view address) {
    auto masked = mask_ip(address);
    if (!masked) return;
    best_effort(kLog, "user_ip_seen", [&] { pool.exec(kRecordIpSeen, user_id, *masked); });
}

// The outer best_effort also covers ctx.db() itself, which runs before the pool version's own
// guard is reached.
void record_ip_seen(Ctx& ctx, std::int32_t user_id, std::string_view address) {
    best_effort(kLog, "user_ip_seen", [&] { record_ip_seen(ctx.db(), user_id, address); });
}

// The descriptor and its step list are static, so the returned reference stays valid for the whole
// process. The empty braces mean that the module has no commands.
const ModuleDescriptor& audit_trail_module() {
    static constexpr SchemaStepBinding kSteps[] = {
        {"ensure_reports_table", ensure_reports_table},
        {"ensure_admin_audit_table", ensure_admin_audit_table},
    };
    static constexpr ModuleDescriptor kModule{"audit_trail", {}, kSteps};
    return kModule;
}

}  // namespace qzn
