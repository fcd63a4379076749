#include "schema/bringup.hpp"

#include <mutex>
#include <string>

#include "core/count_guards.hpp"
#include "core/db_steps.hpp"
#include "core/derived_columns.hpp"
#include "core/errors.hpp"
#include "core/leases.hpp"
#include "core/log.hpp"
#include "groups/custom_roles.hpp"
#include "schema/migrations.hpp"

namespace qzn {

namespace {

constexpr std::string_view kCreateSchemaMigrations =
    "CREATE TABLE IF NOT EXISTS `schema_migrations` ("
    "`version` VARCHAR(32) NOT NULL, "
    "`applied_at` TIMESTAMP NOT NULL DEFAULT current_timestamp(), "
    "PRIMARY KEY (`version`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

// An index under the unique one's name counts whether unique or not: once
// the identity keys' claims decide who is who, a plain index stands there
// and the name is never made unique again.
constexpr std::string_view kCountUniqueUsernameIndex =
    "SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() "
    "AND TABLE_NAME = 'users' AND ((COLUMN_NAME = 'username' AND NON_UNIQUE = 0) OR INDEX_NAME = "
    "'uniq_users_username')";
constexpr std::string_view kCountDuplicateUsernames =
    "SELECT COUNT(*) FROM (SELECT username FROM users GROUP BY username HAVING COUNT(*) > 1) AS d";
constexpr std::string_view kAddUniqueUsername =
    "ALTER TABLE `users` ADD UNIQUE INDEX `uniq_users_username` (`username`)";

constexpr std::string_view kCountUserColumn =
    "SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
    "AND TABLE_NAME = 'users' AND COLUMN_NAME = ?";
constexpr std::string_view kAddLocale = "ALTER TABLE users ADD COLUMN locale VARCHAR(8) NOT NULL DEFAULT 'fr'";

constexpr Logger kLog{"migrations"};

constexpr std::string_view kBringUpLease = "schema_bringup";
constexpr std::chrono::seconds kBringUpLeaseTtl{60};
constexpr std::chrono::seconds kBringUpWait{120};
constexpr std::chrono::milliseconds kSlowStep{500};

struct LateColumn {
    std::string_view name;
    std::string_view add;
};
constexpr LateColumn kTwofaColumns[] = {
    {"twofa_secret", "ALTER TABLE `users` ADD COLUMN `twofa_secret` VARCHAR(64) NULL"},
    {"twofa_login_required", "ALTER TABLE `users` ADD COLUMN `twofa_login_required` TINYINT(1) NOT NULL DEFAULT 0"},
    {"twofa_recovery_enabled", "ALTER TABLE `users` ADD COLUMN `twofa_recovery_enabled` TINYINT(1) NOT NULL DEFAULT 0"},
    // The time step of the last code accepted for the account: a code is
    // taken once, by whichever client sees it first.
    {"twofa_last_step", "ALTER TABLE `users` ADD COLUMN `twofa_last_step` BIGINT NULL"},
};

constexpr std::string_view kOwnerRoleForEveryGroup =
    "INSERT IGNORE INTO group_custom_roles (group_id, name, color, permissions_json, position, auto_on_join, emoji) "
    "SELECT g.id, 'Owner', '#f59e0b', ?, 0, 0, '👑' FROM `groups` g LEFT JOIN group_custom_roles r "
    "ON r.group_id = g.id COLLATE utf8mb4_unicode_ci AND r.name = 'Owner' WHERE r.id IS NULL";
constexpr std::string_view kOwnerRoleForEveryOwner =
    "INSERT IGNORE INTO group_member_custom_roles (group_id, user_id, role_id) "
    "SELECT r.group_id, m.user_id, r.id FROM group_custom_roles r JOIN group_members m "
    "ON m.group_id = r.group_id COLLATE utf8mb4_unicode_ci AND m.role = 'owner' WHERE r.name = 'Owner'";

std::int64_t count_user_column(Ctx& ctx, std::string_view column, std::string_view what) {
    auto row =
        db_step(fmt::format("{} introspect", what), [&] { return ctx.db().query_one(kCountUserColumn, column); });
    return row ? row->i64(0) : 0;
}

void add_user_column(Ctx& ctx, std::string_view column, std::string_view what, std::string_view add) {
    if (count_user_column(ctx, column, what) > 0) return;
    auto conn = ctx.db().acquire();
    db_step(fmt::format("ALTER users add {}", column), [&] { exec_schema_change(*conn, add); });
}

// The order is fixed: module steps come before the migrations, so a table
// that both declare takes the module's definition. Each name is bound at
// start-up to the step of the module that declares it; a name no module
// binds yet is skipped and reported as not present.
constexpr SchemaSlot kOrder[] = {
    {"schema_migrations"},
    {"unique_username", OnFailure::Ignore},
    // Declares the tier column with 'owner' (or widens an older one) before
    // it promotes the owner account.
    {"ensure_tier_columns"},
    {"locale_column"},
    {"ensure_staff_role_column"},
    {"twofa_columns"},
    {"ensure_privacy_table"},
    {"ensure_social_links_table"},
    {"ensure_stream_chat_table"},
    {"ensure_nudges_table"},
    {"ensure_user_quests_table"},
    {"ensure_quest_slots_table"},
    {"ensure_comment_reactions_table"},
    {"ensure_reports_table"},
    {"ensure_trust_ban_schema"},
    {"ensure_sanctions_table"},
    {"ensure_follows_tables"},
    {"ensure_direct_messages_table"},
    {"ensure_friendships_table"},
    {"ensure_party_roles_tables"},
    {"ensure_party_channel_perms_table"},
    {"ensure_group_channel_perms_table"},
    {"ensure_party_voice_tables"},
    {"ensure_party_stats_table"},
    {"ensure_party_share_audit_table"},
    // The back-fill needs the custom-role tables; neither stops the bring-up.
    {"ensure_custom_roles_tables", OnFailure::Ignore},
    {"backfill_owner_role", OnFailure::Ignore},
    {"ensure_safety_logs_table"},
    {"ensure_minigame_tables"},
    {"ensure_quiz_lobby_tables"},
    {"ensure_journal_qr_table"},
    {"ensure_qr_links_table"},
    {"ensure_group_events_tables"},
    {"ensure_admin_audit_table"},
    // After the staff roles' column and the audit table whose changes it
    // reads; a failure leaves the roles as they are until the next start.
    {"take_back_stray_owner_roles", OnFailure::Ignore},
    {"ensure_verification_requests_table"},
    {"ensure_groups_schema"},
    {"ensure_forum_tables"},
    {"ensure_channel_messages_columns"},
    {"ensure_mm_team_tables"},
    {"ensure_support_tables"},
    {"ensure_highlights_table"},
    {"ensure_highlight_reactions_table"},
    {"ensure_video_tables"},
    {"ensure_watch_party_tables"},
    {"ensure_journals_group_column"},
    {"ensure_articles_category_index", OnFailure::Ignore},
    {"ensure_tv_channels_table"},
    {"versioned_migrations"},
    // The tables and late columns every other module creates: a freshly
    // brought-up database serves every command, not only the ones whose
    // module happened to run first. They come after the migrations, so a
    // table that a migration also declares keeps the migration's definition,
    // as it does when the command creates it on first use. A failure is
    // logged and left to that module's own step, which its commands still
    // run before their statements.
    // The rows that count-limited writes of several modules lock.
    {"count_guards", OnFailure::Ignore},
    {"ensure_antibot_schema", OnFailure::Ignore},
    {"ensure_app_sessions_table", OnFailure::Ignore},
    {"ensure_username_style_column", OnFailure::Ignore},
    {"ensure_user_lookup_columns", OnFailure::Ignore},
    // The identity keys' claims, columns, triggers and fill (a call that
    // reads an identity makes them too, where it meets them first).
    {"ensure_identity_keys", OnFailure::Ignore},
    {"ensure_notifications_tables", OnFailure::Ignore},
    {"ensure_post_tables", OnFailure::Ignore},
    {"ensure_feed_heads", OnFailure::Ignore},
    // This client's release, before the layouts it chooses from the others'.
    {"ensure_client_releases", OnFailure::Ignore},
    {"ensure_search_index", OnFailure::Ignore},
    // After the group tables' late columns, which its triggers read.
    {"ensure_group_member_counts", OnFailure::Ignore},
    {"ensure_post_views_table", OnFailure::Ignore},
    {"ensure_profile_views_table", OnFailure::Ignore},
    {"ensure_followed_places_table", OnFailure::Ignore},
    {"ensure_activity_window_index", OnFailure::Ignore},
    {"ensure_buddy_finder_table", OnFailure::Ignore},
    {"ensure_call_tables", OnFailure::Ignore},
    {"ensure_dm_group_tables", OnFailure::Ignore},
    {"journals_group_column_after_migrations", OnFailure::Ignore},
    {"ensure_channel_tables", OnFailure::Ignore},
    {"ensure_channel_settings_table", OnFailure::Ignore},
    {"ensure_channel_subscriptions_table", OnFailure::Ignore},
    {"ensure_group_stream_publishers_table", OnFailure::Ignore},
    {"ensure_group_voice_tables", OnFailure::Ignore},
    {"ensure_invite_codes_table", OnFailure::Ignore},
    {"ensure_group_join_tables", OnFailure::Ignore},
    {"ensure_group_recruit_tables", OnFailure::Ignore},
    {"ensure_official_games_index", OnFailure::Ignore},
    {"ensure_group_games_game_index", OnFailure::Ignore},
    {"ensure_party_tables", OnFailure::Ignore},
    {"ensure_party_group_slug_column", OnFailure::Ignore},
    {"ensure_party_flag_columns", OnFailure::Ignore},
    {"ensure_party_listing_indexes", OnFailure::Ignore},
    // After every table the search's index holds rows of, and their late
    // columns.
    {"ensure_search_index_triggers", OnFailure::Ignore},
    {"ensure_party_cleanup_indexes", OnFailure::Ignore},
    {"ensure_party_chat_tables", OnFailure::Ignore},
    {"ensure_party_ranks_table", OnFailure::Ignore},
    {"ensure_transfer_offers_table", OnFailure::Ignore},
    {"ensure_party_invitations_table", OnFailure::Ignore},
    {"ensure_party_bracket_tables", OnFailure::Ignore},
    {"ensure_party_share_devices_table", OnFailure::Ignore},
    {"ensure_share_sessions_table", OnFailure::Ignore},
    {"ensure_game_grades_table", OnFailure::Ignore},
    {"ensure_lfg_tables", OnFailure::Ignore},
    {"ensure_party_rcon_table", OnFailure::Ignore},
    {"ensure_party_sftp_table", OnFailure::Ignore},
    {"ensure_stream_moderation_tables", OnFailure::Ignore},
    {"ensure_stream_poll_tables", OnFailure::Ignore},
    {"ensure_stream_subs_tables", OnFailure::Ignore},
    {"ensure_matchmaking_tables", OnFailure::Ignore},
    {"ensure_league_boards_index", OnFailure::Ignore},
    {"ensure_league_tables", OnFailure::Ignore},
    {"ensure_cs2_result_tables", OnFailure::Ignore},
    {"ensure_rl_result_tables", OnFailure::Ignore},
    {"ensure_cs2_weights_table", OnFailure::Ignore},
    {"ensure_report_sweep_index", OnFailure::Ignore},
    {"ensure_vote_sweep_index", OnFailure::Ignore},
    {"ensure_tournament_tables", OnFailure::Ignore},
    {"ensure_user_games_gog_source", OnFailure::Ignore},
    {"ensure_minigame_net_tables", OnFailure::Ignore},
    {"ensure_gartic_tables", OnFailure::Ignore},
    {"ensure_kermesse_tables", OnFailure::Ignore},
    {"ensure_tac2d_tables", OnFailure::Ignore},
    {"ensure_kopa_tables", OnFailure::Ignore},
    {"ensure_bombix_tables", OnFailure::Ignore},
    {"ensure_nitro_tables", OnFailure::Ignore},
    {"ensure_rush_tables", OnFailure::Ignore},
    {"ensure_gems_tables", OnFailure::Ignore},
    {"ensure_account_walks_table", OnFailure::Ignore},
    {"ensure_account_deletion_tables", OnFailure::Ignore},
    {"ensure_group_deletion_tables", OnFailure::Ignore},
    // After the deletion's tables and the groups' and parties' own, which
    // their triggers write and read.
    {"ensure_group_hand_over_records", OnFailure::Ignore},
    {"ensure_party_hand_over_records", OnFailure::Ignore},
    {"ensure_ads_tables", OnFailure::Ignore},
    {"ensure_ad_offers_tables", OnFailure::Ignore},
    {"ensure_content_policy_schema", OnFailure::Ignore},
    {"ensure_media_review_queue", OnFailure::Ignore},
    {"ensure_bug_reports_table", OnFailure::Ignore},
    {"ensure_admin_groups_console_index", OnFailure::Ignore},
    {"ensure_palworld_weights_table", OnFailure::Ignore},
    {"ensure_ai_gem_tables", OnFailure::Ignore},
};

// The steps whose module is not built yet, in order.
std::vector<std::string_view> missing_steps(const std::vector<BoundSchemaStep>& plan) {
    std::vector<std::string_view> out;
    for (const auto& step : plan)
        if (!step.run) out.push_back(step.name);
    return out;
}

void report_missing_steps_once(const std::vector<BoundSchemaStep>& plan) {
    static std::once_flag once;
    std::call_once(once, [&] {
        auto missing = missing_steps(plan);
        if (missing.empty()) return;
        std::string names;
        for (auto name : missing) names += fmt::format("{}{}", names.empty() ? "" : ", ", name);
        kLog.info("{} steps not yet present: {}", missing.size(), names);
    });
}

void create_schema_migrations_table(Ctx& ctx) {
    auto conn = ctx.db().acquire();
    db_step("schema_migrations create", [&] { return exec_schema_change(*conn, kCreateSchemaMigrations); });
}

void ensure_unique_username(Ctx& ctx) {
    auto& pool = ctx.db();
    // A failed count counts as "no index" and as "no duplicates".
    const auto existing = best_effort(kLog, "unique username probe", [&] {
                              auto row = pool.query_one(kCountUniqueUsernameIndex);
                              return row ? row->i64(0) : 0;
                          }).value_or(0);
    if (existing > 0) return;
    // On a platform's accounts the index is built by the background builds
    // (its count of duplicates would read every account in the bring-up,
    // seconds that the first calls wait): a build that meets duplicates is
    // given up there, with the same warning.
    const auto accounts = best_effort(kLog, "unique username probe", [&] {
                              return estimated_table_rows(*pool.acquire(), "users");
                          }).value_or(0);
    if (accounts > kDeferredBuildRows) {
        best_effort(kLog, "unique username", [&] { exec_online_change(*pool.acquire(), kAddUniqueUsername); });
        return;
    }
    const auto duplicated = best_effort(kLog, "duplicate username count", [&] {
                                auto row = pool.query_one(kCountDuplicateUsernames);
                                return row ? row->i64(0) : 0;
                            }).value_or(0);
    if (duplicated > 0) {
        kLog.warn(
            "⚠️ {} pseudo(s) en doublon dans `users` — index UNIQUE non posé. Le check applicatif reste actif. "
            "Nettoyer manuellement puis relancer pour verrouiller l'unicité.",
            duplicated);
        return;
    }
    try {
        exec_online_change(*pool.acquire(), kAddUniqueUsername);
        kLog.info("index UNIQUE `uniq_users_username` posé.");
    } catch (const db::DbError& e) {
        // Another client placed it between the probe and the ALTER.
        if (is_already_applied(e)) return;
        kLog.warn("échec pose index UNIQUE username : {}", e.what());
    }
}

void ensure_locale_column(Ctx& ctx) {
    add_user_column(ctx, "locale", "locale", kAddLocale);
}

void ensure_twofa_columns(Ctx& ctx) {
    for (const auto& column : kTwofaColumns)
        add_user_column(ctx, column.name, fmt::format("users.{}", column.name), column.add);
}

void run_versioned_migrations(Ctx& ctx) {
    apply_migrations(ctx.db(), ctx.settings().owner_email);
}

}  // namespace

void backfill_owner_role(Ctx& ctx) {
    const std::string permissions = owner_role_permissions_json();
    auto& pool = ctx.db();
    best_effort(kLog, "backfill_owner_role pass1", [&] { pool.exec(kOwnerRoleForEveryGroup, permissions); });
    best_effort(kLog, "backfill_owner_role pass2", [&] { pool.exec(kOwnerRoleForEveryOwner); });
}

std::span<const SchemaSlot> schema_step_order() {
    return kOrder;
}

std::vector<std::string_view> missing_schema_steps(const Runtime& runtime) {
    return missing_steps(runtime.schema_plan);
}

void ensure_schema_all(Ctx& ctx) {
    if (ctx.ensured().is_ensured("schema_all")) return;
    const auto& plan = ctx.runtime().schema_plan;
    report_missing_steps_once(plan);
    // One client of the whole cluster changes the schema at a time: schema
    // changes sent at once through two nodes of a cluster interrupt each
    // other. The lease is renewed as the steps go.
    auto lease = Lease::wait_take(ctx.db(), kBringUpLease, kBringUpLeaseTtl, kBringUpWait,
                                  [&] { return ctx.ensured().is_ensured("schema_all"); });
    // A call that waited for this client's own bring-up (its start's, or
    // another call's) finds it done: the steps are not run again.
    if (ctx.ensured().is_ensured("schema_all")) return;
    if (!lease) fail("schema bring-up lock: délai de {} s dépassé", kBringUpWait.count());
    auto renewed = std::chrono::steady_clock::now();
    // The steps read the schema's shape once between them and send only the
    // changes it lacks.
    SchemaShapes shapes;
    for (const auto& step : plan) {
        if (!step.run) continue;
        if (std::chrono::steady_clock::now() - renewed > kBringUpLeaseTtl / 3) {
            lease->renew();
            renewed = std::chrono::steady_clock::now();
        }
        const auto step_start = std::chrono::steady_clock::now();
        try {
            step.run(ctx);
            // A step that holds the first calls for long is worth a line.
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - step_start;
            if (took > kSlowStep) kLog.info("{}: {:.1f} s", step.name, took.count());
        } catch (const std::exception& e) {
            if (step.on_failure == OnFailure::Stop) throw CommandError(e.what());
            kLog.warn("{}: {}", step.name, e.what());
        }
    }
    // The index builds of the platform's large tables were left to the
    // background loop.
    best_effort(kLog, "deferred index builds", [&] { mark_deferred_builds(ctx); });
    ctx.ensured().mark("schema_all");
}

const ModuleDescriptor& bringup_module() {
    static constexpr SchemaStepBinding kSteps[] = {
        {"schema_migrations", create_schema_migrations_table},
        {"unique_username", ensure_unique_username},
        {"locale_column", ensure_locale_column},
        {"twofa_columns", ensure_twofa_columns},
        {"backfill_owner_role", backfill_owner_role},
        {"versioned_migrations", run_versioned_migrations},
        {"count_guards", ensure_count_guards},
    };
    static constexpr LoopBinding kLoops[] = {{"fill_derived_columns", fill_derived_columns, kDerivedColumnsFillWork}};
    static constexpr ModuleDescriptor kModule{.name = "bringup", .schema_steps = kSteps, .loops = kLoops};
    return kModule;
}

}  // namespace qzn
