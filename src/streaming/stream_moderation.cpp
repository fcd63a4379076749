#include "streaming/stream_moderation.hpp"

#include "core/db_steps.hpp"
#include "core/log.hpp"

namespace qzn {

namespace {

constexpr std::string_view kCreateModerators =
    "CREATE TABLE IF NOT EXISTS `stream_moderators` ("
    "`streamer_id` INT(11) NOT NULL, "
    "`moderator_id` INT(11) NOT NULL, "
    "`status` VARCHAR(16) NOT NULL DEFAULT 'pending', "
    "`created_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`streamer_id`, `moderator_id`), "
    "INDEX `idx_strmod_mod` (`moderator_id`, `status`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
constexpr std::string_view kCreateBans =
    "CREATE TABLE IF NOT EXISTS `stream_bans` ("
    "`id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT, "
    "`streamer_id` INT(11) NOT NULL, "
    "`banned_user_id` INT(11) NOT NULL, "
    "`reason` VARCHAR(255) NOT NULL DEFAULT '', "
    "`created_by` INT(11) NOT NULL, "
    "`created_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`id`), "
    "UNIQUE KEY `uniq_ban` (`streamer_id`, `banned_user_id`), "
    "INDEX `idx_banned` (`banned_user_id`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
constexpr std::string_view kCreateModLog =
    "CREATE TABLE IF NOT EXISTS `stream_mod_log` ("
    "`id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT, "
    "`streamer_id` INT(11) NOT NULL, "
    "`actor_id` INT(11) NOT NULL, "
    "`action` VARCHAR(32) NOT NULL, "
    "`target_user_id` INT(11) NULL, "
    "`target_message_id` BIGINT NULL, "
    "`detail` VARCHAR(255) NOT NULL DEFAULT '', "
    "`created_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`id`), "
    "INDEX `idx_streamer` (`streamer_id`, `created_at`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
constexpr std::string_view kCreateReports =
    "CREATE TABLE IF NOT EXISTS `stream_chat_reports` ("
    "`id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT, "
    "`streamer_id` INT(11) NOT NULL, "
    "`message_id` BIGINT NULL, "
    "`reporter_id` INT(11) NOT NULL, "
    "`target_user_id` INT(11) NULL, "
    "`target_pseudo` VARCHAR(64) NOT NULL DEFAULT '', "
    "`message_excerpt` VARCHAR(512) NOT NULL DEFAULT '', "
    "`reason` VARCHAR(280) NOT NULL DEFAULT '', "
    "`status` VARCHAR(16) NOT NULL DEFAULT 'pending', "
    "`resolved_by` INT(11) NULL, "
    "`created_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`id`), "
    "UNIQUE KEY `uniq_report` (`streamer_id`, `message_id`, `reporter_id`), "
    "INDEX `idx_report_streamer` (`streamer_id`, `status`, `created_at`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

struct TableStep {
    std::string_view label;
    std::string_view statement;
};

// In this order: a failure stops the run at its table.
constexpr TableStep kTableSteps[] = {
    {"stream_moderators create", kCreateModerators},
    {"stream_bans create", kCreateBans},
    {"stream_mod_log create", kCreateModLog},
    {"stream_chat_reports create", kCreateReports},
};

}  // namespace

void ensure_stream_moderation_tables(Ctx& ctx) {
    ensure_once(ctx, "stream_moderation", [&] {
        auto conn = ctx.db().acquire();
        for (const auto& step : kTableSteps) db_step(step.label, [&] { return conn->exec_text(step.statement); });
    });
}

const ModuleDescriptor& stream_moderation_module() {
    static constexpr ModuleDescriptor kModule{"stream_moderation"};
    return kModule;
}

}  // namespace qzn
