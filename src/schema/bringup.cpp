#include "schema/bringup.hpp"

#include <cstdio>
#include <mutex>
#include <string>

#include "accounts/staff_roles.hpp"
#include "accounts/tiers.hpp"
#include "core/errors.hpp"
#include "schema/migrations.hpp"
#include "staff/audit_log.hpp"
#include "staff/bans.hpp"
#include "staff/reports.hpp"
#include "staff/safety.hpp"
#include "staff/sanctions.hpp"

namespace qzn {

namespace {

constexpr std::string_view kCreateSchemaMigrations =
    "CREATE TABLE IF NOT EXISTS `schema_migrations` ("
    "`version` VARCHAR(32) NOT NULL, "
    "`applied_at` TIMESTAMP NOT NULL DEFAULT current_timestamp(), "
    "PRIMARY KEY (`version`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

constexpr std::string_view kCountUniqueUsernameIndex =
    "SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() "
    "AND TABLE_NAME = 'users' AND COLUMN_NAME = 'username' AND NON_UNIQUE = 0";
constexpr std::string_view kCountDuplicateUsernames =
    "SELECT COUNT(*) FROM (SELECT username FROM users GROUP BY username HAVING COUNT(*) > 1) AS d";
constexpr std::string_view kAddUniqueUsername =
    "ALTER TABLE `users` ADD UNIQUE INDEX `uniq_users_username` (`username`)";

constexpr std::string_view kCountUserColumn =
    "SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
    "AND TABLE_NAME = 'users' AND COLUMN_NAME = ?";
constexpr std::string_view kAddLocale = "ALTER TABLE users ADD COLUMN locale VARCHAR(8) NOT NULL DEFAULT 'fr'";

constexpr unsigned kDuplicateColumn = 1060;

struct LateColumn {
    std::string_view name;
    std::string_view add;
};
constexpr LateColumn kTwofaColumns[] = {
    {"twofa_secret", "ALTER TABLE `users` ADD COLUMN `twofa_secret` VARCHAR(64) NULL"},
    {"twofa_login_required", "ALTER TABLE `users` ADD COLUMN `twofa_login_required` TINYINT(1) NOT NULL DEFAULT 0"},
    {"twofa_recovery_enabled", "ALTER TABLE `users` ADD COLUMN `twofa_recovery_enabled` TINYINT(1) NOT NULL DEFAULT 0"},
};

constexpr std::string_view kOwnerRoleForEveryGroup =
    "INSERT IGNORE INTO group_custom_roles (group_id, name, color, permissions_json, position, auto_on_join, emoji) "
    "SELECT g.id, 'Owner', '#f59e0b', ?, 0, 0, '👑' FROM `groups` g LEFT JOIN group_custom_roles r "
    "ON r.group_id = g.id COLLATE utf8mb4_unicode_ci AND r.name = 'Owner' WHERE r.id IS NULL";
constexpr std::string_view kOwnerRoleForEveryOwner =
    "INSERT IGNORE INTO group_member_custom_roles (group_id, user_id, role_id) "
    "SELECT r.group_id, m.user_id, r.id FROM group_custom_roles r JOIN group_members m "
    "ON m.group_id = r.group_id COLLATE utf8mb4_unicode_ci AND m.role = 'owner' WHERE r.name = 'Owner'";
constexpr std::string_view kOwnerPermissions[] = {
    "manage_channels", "manage_messages", "manage_roles",         "kick_members",          "ban_members",
    "invite_create",   "send_messages",   "connect_voice",        "speak_voice",           "stream_voice",
    "use_emoji",       "pin_messages",    "read_message_history", "create_forum_category", "create_channel_category",
    "manage_guild",
};

std::int64_t count_user_column(Ctx& ctx, std::string_view column, std::string_view what) {
    try {
        auto row = ctx.db().query_one(kCountUserColumn, column);
        return row ? row->i64(0) : 0;
    } catch (const db::DbError& e) {
        fail("{} introspect: {}", what, e.what());
    }
}

void add_user_column(Ctx& ctx, std::string_view column, std::string_view what, std::string_view add) {
    if (count_user_column(ctx, column, what) > 0) return;
    try {
        ctx.db().acquire()->exec_text(add);
    } catch (const db::DbError& e) {
        // Another client added it between the probe and the ALTER.
        if (e.code() == kDuplicateColumn) return;
        fail("ALTER users add {}: {}", column, e.what());
    }
}

// The order is fixed: module steps come before the migrations, so a table
// that both declare takes the module's definition. A step without a function
// belongs to a module that is not built yet.
constexpr SchemaStep kSteps[] = {
    {"schema_migrations", create_schema_migrations_table},
    {"unique_username", ensure_unique_username, OnFailure::Ignore},
    // Declares the tier column with 'owner' (or widens an older one) before
    // it promotes the owner account.
    {"ensure_tier_columns", ensure_tier_columns},
    {"locale_column", ensure_locale_column},
    {"ensure_staff_role_column", ensure_staff_role_column},
    {"twofa_columns", ensure_twofa_columns},
    {"ensure_privacy_table", nullptr},
    {"ensure_social_links_table", nullptr},
    {"ensure_stream_chat_table", nullptr},
    {"ensure_nudges_table", nullptr},
    {"ensure_user_quests_table", nullptr},
    {"ensure_quest_slots_table", nullptr},
    {"ensure_comment_reactions_table", nullptr},
    {"ensure_reports_table", ensure_reports_table},
    {"ensure_trust_ban_schema", ensure_trust_ban_schema},
    {"ensure_sanctions_table", ensure_sanctions_table},
    {"ensure_follows_tables", nullptr},
    {"ensure_direct_messages_table", nullptr},
    {"ensure_friendships_table", nullptr},
    {"ensure_party_roles_tables", nullptr},
    {"ensure_party_channel_perms_table", nullptr},
    {"ensure_group_channel_perms_table", nullptr},
    {"ensure_party_voice_tables", nullptr},
    {"ensure_party_stats_table", nullptr},
    {"ensure_party_share_audit_table", nullptr},
    // The back-fill needs the custom-role tables; neither stops the bring-up.
    {"ensure_custom_roles_tables", nullptr, OnFailure::Ignore},
    {"backfill_owner_role", backfill_owner_role, OnFailure::Ignore},
    {"ensure_safety_logs_table", ensure_safety_logs_table},
    {"ensure_minigame_tables", nullptr},
    {"ensure_quiz_lobby_tables", nullptr},
    {"ensure_journal_qr_table", nullptr},
    {"ensure_qr_links_table", nullptr},
    {"ensure_group_events_tables", nullptr},
    {"ensure_admin_audit_table", ensure_admin_audit_table},
    {"ensure_verification_requests_table", nullptr},
    {"ensure_groups_schema", nullptr},
    {"ensure_forum_tables", nullptr},
    {"ensure_channel_messages_columns", nullptr},
    {"ensure_mm_team_tables", nullptr},
    {"ensure_support_tables", nullptr},
    {"ensure_highlights_table", nullptr},
    {"ensure_highlight_reactions_table", nullptr},
    {"ensure_video_tables", nullptr},
    {"ensure_journals_group_column", nullptr},
    {"versioned_migrations", run_versioned_migrations},
};

void report_missing_steps_once() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto missing = missing_schema_steps();
        if (missing.empty()) return;
        std::string names;
        for (auto name : missing) names += fmt::format("{}{}", names.empty() ? "" : ", ", name);
        std::fprintf(stderr, "[migrations] %zu steps not yet present: %s\n", missing.size(), names.c_str());
    });
}

}  // namespace

std::span<const SchemaStep> schema_steps() {
    return kSteps;
}

std::vector<std::string_view> missing_schema_steps() {
    std::vector<std::string_view> out;
    for (const auto& step : kSteps)
        if (!step.run) out.push_back(step.name);
    return out;
}

void create_schema_migrations_table(Ctx& ctx) {
    try {
        ctx.db().acquire()->exec_text(kCreateSchemaMigrations);
    } catch (const db::DbError& e) {
        fail("schema_migrations create: {}", e.what());
    }
}

void ensure_unique_username(Ctx& ctx) {
    auto& pool = ctx.db();
    std::int64_t existing = 0;
    try {
        if (auto row = pool.query_one(kCountUniqueUsernameIndex)) existing = row->i64(0);
    } catch (const db::DbError&) {
        // Counts as no index.
    }
    if (existing > 0) return;
    std::int64_t duplicated = 0;
    try {
        if (auto row = pool.query_one(kCountDuplicateUsernames)) duplicated = row->i64(0);
    } catch (const db::DbError&) {
    }
    if (duplicated > 0) {
        std::fprintf(stderr,
                     "[migrations] ⚠️ %lld pseudo(s) en doublon dans `users` — index UNIQUE non posé. Le check "
                     "applicatif reste actif. Nettoyer manuellement puis relancer pour verrouiller l'unicité.\n",
                     static_cast<long long>(duplicated));
        return;
    }
    try {
        pool.acquire()->exec_text(kAddUniqueUsername);
        std::fprintf(stderr, "[migrations] index UNIQUE `uniq_users_username` posé.\n");
    } catch (const db::DbError& e) {
        std::fprintf(stderr, "[migrations] échec pose index UNIQUE username : %s\n", e.what());
    }
}

void ensure_locale_column(Ctx& ctx) {
    add_user_column(ctx, "locale", "locale", kAddLocale);
}

void ensure_twofa_columns(Ctx& ctx) {
    for (const auto& column : kTwofaColumns)
        add_user_column(ctx, column.name, fmt::format("users.{}", column.name), column.add);
}

void backfill_owner_role(Ctx& ctx) {
    json keys = json::array();
    for (auto key : kOwnerPermissions) keys.push_back(key);
    const std::string permissions = keys.dump();
    auto& pool = ctx.db();
    try {
        pool.exec(kOwnerRoleForEveryGroup, permissions);
    } catch (const db::DbError& e) {
        std::fprintf(stderr, "[backfill_owner_role pass1] %s\n", e.what());
    }
    try {
        pool.exec(kOwnerRoleForEveryOwner);
    } catch (const db::DbError& e) {
        std::fprintf(stderr, "[backfill_owner_role pass2] %s\n", e.what());
    }
}

void run_versioned_migrations(Ctx& ctx) {
    apply_migrations(ctx.db(), db::owner_email());
}

void ensure_schema_all(Ctx& ctx) {
    if (ctx.ensured().is_ensured("schema_all")) return;
    report_missing_steps_once();
    for (const auto& step : kSteps) {
        if (!step.run) continue;
        try {
            step.run(ctx);
        } catch (const std::exception& e) {
            if (step.on_failure == OnFailure::Stop) throw CommandError(e.what());
            std::fprintf(stderr, "[migrations] %.*s: %s\n", static_cast<int>(step.name.size()), step.name.data(),
                         e.what());
        }
    }
    ctx.ensured().mark("schema_all");
}

}  // namespace qzn
