#include "schema/migrations.hpp"

#include "accounts/staff_roles.hpp"
#include "core/db_steps.hpp"
#include "core/derived_columns.hpp"
#include "core/leases.hpp"
#include "core/errors.hpp"
#include "core/log.hpp"
#include "core/sql_text.hpp"
#include "core/text.hpp"
#include "schema/migration_scripts.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"migrations"};

constexpr std::string_view kSelectApplied = "SELECT COUNT(*) FROM `schema_migrations` WHERE `version` = ?";
constexpr std::string_view kInsertApplied = "INSERT IGNORE INTO `schema_migrations` (`version`) VALUES (?)";

// One client of the whole cluster applies the migrations at a time: it holds
// this lease (a row of the database itself, so production and
// pre-production on one server never wait for each other), renewed after
// each migration.
constexpr std::string_view kLeaseName = "schema_migrations";
constexpr std::chrono::seconds kLeaseTtl{60};
constexpr int kLockWaitSeconds = 120;
// Claims the first migration's one-time data steps in their own
// transaction: the version row itself, which only a database that never had
// them lacks. On a cluster, a second client doing the same on another node
// writes the same key and loses at commit.
constexpr std::string_view kClaimVersion = "INSERT INTO `schema_migrations` (`version`) VALUES (?)";

constexpr std::string_view kPurgeNotifications = "DELETE FROM `notifications`";
constexpr std::string_view kPromoteOwnerHead = "UPDATE `users` SET `tier` = 'owner', `trust_score` = 100 WHERE ";
constexpr std::string_view kPromoteOwner = sql_join<kPromoteOwnerHead, kSameOwnerCandidateSql>;

// Accounts without a nickname show their user name: given by the
// background loop, a short slice of accounts at a time, since a platform's
// accounts are signing in meanwhile. The readers show the user name where
// the nickname is still empty.
constexpr std::string_view kNicknameFillName = "users_nickname";
constexpr RowFill kNicknameFill{.name = kNicknameFillName,
                                .table = "users",
                                .key = "id",
                                .assignments = "t.nickname = t.username",
                                .condition = "t.nickname IS NULL",
                                .slice_rows = 250};

// The first migration's resets of every account (trust 100, no gems), as a
// walk of keyed slices like the nickname's, but run by the migration itself
// before it is recorded: no call is served before then, so no gem or trust
// written by a call is reset. Started in the transaction that claims the
// version, so that it runs once; a start stopped midway goes on from the
// slice it reached.
constexpr std::string_view kAccountResetName = "users_first_resets";
constexpr RowFill kAccountReset{.name = kAccountResetName,
                                .table = "users",
                                .key = "id",
                                .assignments = "t.trust_score = 100, t.gems = 0, t.gems_history = ''",
                                .condition = "",
                                .slice_rows = 1000};

constexpr std::size_t kStatementShown = 80;

// A migration's statements (schema changes, data steps over whole tables)
// may run for minutes on a large database: their replies get the long bound.
void run_statements(db::Connection& conn, std::string_view version, std::string_view script) {
    db::LongStatements long_statements;
    for (const auto& statement : split_sql_script(script)) {
        db_step(fmt::format("{} stmt failed [{}]", version, utf8_prefix(statement, kStatementShown)),
                [&] { exec_online_change(conn, statement); });
    }
}

// One data step: a single statement whose failure stops the migration.
template <typename... T>
void data_step(db::Connection& conn, std::string_view label, std::string_view sql, T&&... values) {
    db::LongStatements long_statements;
    db_step(fmt::format("v1_0_0_init {}", label), [&] { return conn.exec(sql, std::forward<T>(values)...); });
}

}  // namespace

std::vector<std::string> split_sql_script(std::string_view script) {
    std::vector<std::string> statements;
    std::string current;
    bool open = false;
    auto close_statement = [&] {
        std::string_view text = current;
        while (!text.empty() && text.back() == ';') text.remove_suffix(1);
        text = trim_ws(text);
        if (!text.empty()) statements.emplace_back(text);
        current.clear();
        open = false;
    };
    std::size_t pos = 0;
    while (pos < script.size()) {
        const auto end = script.find('\n', pos);
        std::string_view line = script.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        pos = end == std::string_view::npos ? script.size() : end + 1;
        if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        const auto trimmed = trim_ws(line);
        if (trimmed.empty() || trimmed.starts_with("--")) continue;
        if (open) current += '\n';
        current += line;
        open = true;
        if (trimmed.back() == ';') close_statement();
    }
    if (open) close_statement();
    return statements;
}

bool is_migration_applied(db::Connection& conn, std::string_view version) {
    auto row = db_step("schema_migrations select", [&] { return conn.query_one(kSelectApplied, version); });
    return row && row->i64(0) > 0;
}

void mark_migration_applied(db::Connection& conn, std::string_view version) {
    db_step("schema_migrations insert", [&] { return conn.exec(kInsertApplied, version); });
}

void run_sql_migration(db::Connection& conn, std::string_view version, std::string_view script) {
    run_statements(conn, version, script);
}

void migrate_v1_0_0_init(db::Pool& pool, db::Connection& conn, std::string_view owner_email) {
    constexpr std::string_view kVersion = "v1_0_0_init";
    run_statements(conn, kVersion, kScriptV1_0_0_init);
    db_step("v1_0_0_init fills table", [&] { ensure_row_fills_table(conn); });
    // The resets are meant for a database that is not in use yet. They are
    // started in the transaction that records the version, and only when
    // that record is new: a crash, a failed record or a second client can
    // never let them start a second time on live data.
    db_transaction_step("v1_0_0_init", [&] {
        auto tx = db::Transaction(conn);
        try {
            conn.exec(kClaimVersion, kVersion);
        } catch (const db::DbError& e) {
            if (e.is_duplicate_key()) return;  // another client did them
            throw;
        }
        db_step("v1_0_0_init account resets", [&] { start_row_fill(conn, kAccountResetName); });
        data_step(conn, "purge notifications", kPurgeNotifications);
        db_step("v1_0_0_init nickname fill", [&] { start_row_fill(conn, kNicknameFillName); });
        const auto candidates =
            db_step("v1_0_0_init owner promote", [&] { return owner_address_candidates(conn, owner_email); });
        for (const auto& account : candidates) {
            if (account.is_owner) data_step(conn, "owner promote", kPromoteOwner, account.user_id, account.email);
        }
        tx.commit();
    });
    // Whoever claimed them, the resets not finished yet are, before the
    // version is recorded.
    db_step("v1_0_0_init account resets", [&] {
        db::LongStatements long_statements;
        while (fill_derived_columns_slice(pool, kAccountResetName)) {
        }
    });
}

std::span<const Migration> migrations() {
    static const Migration kMigrations[] = {
        {"v1_0_0_init", kScriptV1_0_0_init, true},
        {"v1_1_0_groupes", kScriptV1_1_0_groupes},
        {"v1_2_0_friendships", kScriptV1_2_0_friendships},
        {"v1_5_0_media_hub", kScriptV1_5_0_media_hub},
        {"v1_6_0_tickets_trust", kScriptV1_6_0_tickets_trust},
        {"v1_6_0_tv_channels", kScriptV1_6_0_tv_channels},
    };
    return kMigrations;
}

void apply_migrations(db::Pool& pool, std::string_view owner_email) {
    know_row_fill(kNicknameFill);
    know_row_fill(kAccountReset);
    auto conn = pool.acquire();
    const auto all_applied = [&] {
        for (const auto& m : migrations())
            if (!is_migration_applied(*conn, m.version)) return false;
        return true;
    };
    std::optional<Lease> lease;
    for (const auto& m : migrations()) {
        if (is_migration_applied(*conn, m.version)) continue;
        if (!lease) {
            lease = Lease::wait_take(pool, kLeaseName, kLeaseTtl, std::chrono::seconds(kLockWaitSeconds), all_applied);
            if (!lease) {
                if (all_applied()) return;  // another client applied them while we waited
                fail("schema_migrations lock: délai de {} s dépassé", kLockWaitSeconds);
            }
            // Another client may have applied it while we waited.
            if (is_migration_applied(*conn, m.version)) continue;
        }
        if (m.has_data_steps) {
            migrate_v1_0_0_init(pool, *conn, owner_email);
            // A small table's accounts get their nickname there and then.
            if (estimated_table_rows(*conn, "users") <= kDeferredBuildRows)
                db_step("v1_0_0_init nickname fill", [&] {
                    while (fill_derived_columns_slice(pool, kNicknameFillName)) {
                    }
                });
        } else {
            run_sql_migration(*conn, m.version, m.script);
        }
        mark_migration_applied(*conn, m.version);
        if (!lease->renew()) fail("schema_migrations lock: bail perdu pendant {}", m.version);
    }
}

}  // namespace qzn
