#include "parties/party_share_audit.hpp"

#include <optional>
#include <string>
#include <vector>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "parties/party_access.hpp"
#include "parties/party_records.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"party_share_audit"};
// The purge's lines carry the loop's tag.
constexpr Logger kPurgeLog{"audit-cleanup"};

constexpr const char* kHostOnly = "Réservé au host de la partie.";
constexpr std::size_t kDetailsChars = 255;

constexpr std::string_view kCreateTable =
    "CREATE TABLE IF NOT EXISTS `party_share_audit` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`party_id` BIGINT NOT NULL, "
    "`user_id` INT(11) NOT NULL, "
    "`action` VARCHAR(48) NOT NULL, "
    "`payload_kind` VARCHAR(32) NULL, "
    "`details` VARCHAR(255) NULL, "
    "`created_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`id`), "
    "INDEX `idx_party_ts` (`party_id`, `created_at`), "
    "INDEX `idx_ts` (`created_at`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

constexpr std::string_view kInsertEntry =
    "INSERT INTO party_share_audit (party_id, user_id, action, payload_kind, details) VALUES (?, ?, ?, ?, ?)";

// Newest first. The entries of one party are read on `idx_party_ts` from its
// newest end: `created_at` comes from the server's clock as the id is drawn,
// so the two orders agree, and the id breaks ties within a second.
constexpr std::string_view kSelectEntries =
    "SELECT a.id, a.party_id, a.user_id, u.username AS user_pseudo, a.action, a.payload_kind, a.details, "
    "DATE_FORMAT(a.created_at, '%Y-%m-%dT%H:%i:%sZ') AS ts FROM party_share_audit a LEFT JOIN users u ON u.id = "
    "a.user_id WHERE a.party_id = ? ORDER BY a.created_at DESC, a.id DESC LIMIT 200";

// The purge deletes in slices on `idx_ts`, each its own short statement, so
// that a day of entries never holds the table's locks for one long delete.
constexpr std::uint64_t kPurgeSlice = 10'000;
constexpr std::string_view kPurgeSliceSql =
    "DELETE FROM party_share_audit WHERE created_at < NOW() - INTERVAL 24 HOUR LIMIT 10000";

struct ShareAuditEntry {
    std::int64_t id = 0;
    std::int64_t party_id = 0;
    std::int32_t user_id = 0;
    std::optional<std::string> user_pseudo;
    std::string action;
    std::optional<std::string> payload_kind;
    std::optional<std::string> details;
    std::string created_at;
};
constexpr std::string_view record_name(const ShareAuditEntry*) {
    return "ShareAuditEntry";
}
template <typename V, typename R>
requires same_record<R, ShareAuditEntry>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("party_id", r.party_id);
    v.field("user_id", r.user_id);
    v.field("user_pseudo", r.user_pseudo);
    v.field("action", r.action);
    v.field("payload_kind", r.payload_kind);
    v.field("details", r.details);
    v.field("created_at", r.created_at);
}

ShareAuditEntry entry_of(const db::Row& row) {
    return ShareAuditEntry{i64_or(row, "id"),
                           i64_or(row, "party_id"),
                           i32_or(row, "user_id"),
                           opt_str_or_none(row, "user_pseudo"),
                           str_or(row, "action"),
                           opt_str_or_none(row, "payload_kind"),
                           opt_str_or_none(row, "details"),
                           str_or(row, "ts")};
}

std::vector<ShareAuditEntry> party_share_audit_list(Ctx& ctx, const Caller& me, const PartyIdArgs& r) {
    const auto party_id = r.party_id;
    const auto caller = me.user_id;
    ctx.require_db();
    ensure_party_share_audit_table(ctx);
    if (!is_party_host_or_admin(ctx, party_id, caller)) fail(kHostOnly);
    const auto rows = db_step("SELECT audit", [&] { return ctx.db().query(kSelectEntries, party_id); });
    std::vector<ShareAuditEntry> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(entry_of(row));
    return out;
}

void ensure_party_share_audit_step(Ctx& ctx) {
    ensure_party_share_audit_table(ctx);
}

}  // namespace

void ensure_party_share_audit_table(Ctx& ctx) {
    ensure_once(ctx, "party_share_audit", [&] {
        db_step("party_share_audit create", [&] { exec_schema_change(*ctx.db().acquire(), kCreateTable); });
    });
}

void write_party_share_audit(db::Connection& conn, std::int64_t party_id, std::int32_t user_id, std::string_view action,
                             const std::optional<std::string>& payload_kind,
                             const std::optional<std::string>& details) {
    std::optional<std::string> kept;
    if (details) kept = std::string(utf8_prefix(*details, kDetailsChars));
    try {
        conn.exec(kInsertEntry, party_id, user_id, action, payload_kind, kept);
    } catch (const db::DbError& e) {
        if (is_deadlock(e)) throw;
        kLog.warn("entry {} of party {} dropped: {}", action, party_id, e.what());
    }
}

void purge_share_audit(Ctx& ctx) {
    try {
        ctx.require_db();
    } catch (const CommandError& e) {
        kPurgeLog.warn("pool: {}", e.what());
        return;
    }
    try {
        ensure_party_share_audit_table(ctx);
    } catch (const CommandError& e) {
        kPurgeLog.warn("ensure_schema: {}", e.what());
        return;
    }
    std::uint64_t purged = 0;
    try {
        auto conn = ctx.db().acquire();
        for (;;) {
            const auto deleted = conn->exec(kPurgeSliceSql).affected_rows;
            purged += deleted;
            if (deleted < kPurgeSlice) break;
        }
    } catch (const db::DbError& e) {
        kPurgeLog.warn("DELETE: {}", e.what());
    }
    if (purged > 0) kPurgeLog.info("purged {} audit entries (>24h)", purged);
}

const ModuleDescriptor& party_share_audit_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "party_share_audit_list", .fn = bind<party_share_audit_list>(), .needs = Needs::Session},
    };
    static constexpr SchemaStepBinding kSteps[] = {
        {"ensure_party_share_audit_table", ensure_party_share_audit_step},
    };
    static constexpr LoopBinding kLoops[] = {
        {"purge_share_audit", purge_share_audit},
    };
    static constexpr ModuleDescriptor kModule{"party_share_audit", kCommands, kSteps, kLoops};
    return kModule;
}

}  // namespace qzn
