#include "schema/migration_scripts.hpp"

namespace qzn {

// Group ids are text everywhere (12 hex characters), so the group columns
// below are VARCHAR(64) rather than integers. Every table names the collation
// of `groups`.`id` so that joins on group ids never mix collations.
const std::string_view kScriptV1_0_0_init = R"sql(
-- v1_0_0_init: account tiers and gems, and the first social, payment,
-- game-library, analytics, journal, group and direct-message tables.

-- Accounts: the owner tier, the nickname and the gem balance.
ALTER TABLE `users` MODIFY COLUMN `tier` ENUM('normal','contributor','official','owner') NOT NULL DEFAULT 'normal';
ALTER TABLE `users` ADD COLUMN IF NOT EXISTS `nickname` VARCHAR(64) NULL;
ALTER TABLE `users` ADD COLUMN IF NOT EXISTS `gems` INT NOT NULL DEFAULT 0 AFTER `trust_score`;
ALTER TABLE `users` ADD COLUMN IF NOT EXISTS `gems_history` TEXT NULL AFTER `gems`;
-- Anchor of the last daily gem grant.
ALTER TABLE `users` ADD COLUMN IF NOT EXISTS `last_gems_grant_at` DATETIME NULL AFTER `gems_history`;

CREATE TABLE IF NOT EXISTS `post_bookmarks` (
  `user_id` INT NOT NULL,
  `post_id` BIGINT NOT NULL,
  `created_at` TIMESTAMP NULL DEFAULT current_timestamp(),
  PRIMARY KEY (`user_id`, `post_id`),
  KEY `idx_post_bookmarks_post` (`post_id`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- One row per change of a gem balance.
CREATE TABLE IF NOT EXISTS `gems_ledger` (
  `id` BIGINT NOT NULL AUTO_INCREMENT,
  `user_id` INT NOT NULL,
  `delta` INT NOT NULL,
  `reason` VARCHAR(64) NOT NULL,
  `ref_id` VARCHAR(64) NULL,
  `balance_after` INT NOT NULL,
  `created_at` TIMESTAMP NULL DEFAULT current_timestamp(),
  PRIMARY KEY (`id`),
  KEY `idx_gems_ledger_user_created` (`user_id`, `created_at`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE IF NOT EXISTS `notifications` (
  `id` BIGINT NOT NULL AUTO_INCREMENT,
  `user_id` INT NOT NULL,
  `kind` VARCHAR(32) NOT NULL,
  `title` VARCHAR(180) NOT NULL,
  `body` TEXT NULL,
  `payload_json` TEXT NULL,
  `read_at` TIMESTAMP NULL DEFAULT NULL,
  `created_at` TIMESTAMP NULL DEFAULT current_timestamp(),
  PRIMARY KEY (`id`),
  KEY `idx_notifications_user_created` (`user_id`, `created_at`),
  KEY `idx_notifications_user_unread` (`user_id`, `read_at`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Paid tier of an account. The unique key spans user and status: one row
-- per status value and user.
CREATE TABLE IF NOT EXISTS `subscriptions` (
  `id` BIGINT NOT NULL AUTO_INCREMENT,
  `user_id` INT NOT NULL,
  `tier` ENUM('contributor','official') NOT NULL,
  `status` ENUM('active','past_due','canceled','expired') NOT NULL DEFAULT 'active',
  `started_at` TIMESTAMP NULL DEFAULT current_timestamp(),
  `expires_at` TIMESTAMP NULL DEFAULT NULL,
  `stripe_customer_id` VARCHAR(64) NULL,
  `stripe_sub_id` VARCHAR(64) NULL,
  `updated_at` TIMESTAMP NULL DEFAULT current_timestamp() ON UPDATE current_timestamp(),
  PRIMARY KEY (`id`),
  UNIQUE KEY `uniq_subscriptions_user_active` (`user_id`, `status`),
  KEY `idx_subscriptions_expires` (`expires_at`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Games of an account, detected or added by hand.
CREATE TABLE IF NOT EXISTS `user_games` (
  `id` BIGINT NOT NULL AUTO_INCREMENT,
  `user_id` INT NOT NULL,
  `game_id` VARCHAR(64) NOT NULL,
  `display_name` VARCHAR(180) NOT NULL,
  `source` ENUM('steam','epic','battlenet','riot','xbox','psn','manual','detected') NOT NULL DEFAULT 'manual',
  `playtime_minutes` INT NOT NULL DEFAULT 0,
  `last_played_at` TIMESTAMP NULL DEFAULT NULL,
  `created_at` TIMESTAMP NULL DEFAULT current_timestamp(),
  PRIMARY KEY (`id`),
  UNIQUE KEY `uniq_user_game` (`user_id`, `game_id`, `source`),
  KEY `idx_user_games_user` (`user_id`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Page and feature usage.
CREATE TABLE IF NOT EXISTS `activity_stats` (
  `id` BIGINT NOT NULL AUTO_INCREMENT,
  `user_id` INT NULL,
  `tier` VARCHAR(16) NULL,
  `page` VARCHAR(64) NOT NULL,
  `feature` VARCHAR(64) NULL,
  `created_at` TIMESTAMP NULL DEFAULT current_timestamp(),
  PRIMARY KEY (`id`),
  KEY `idx_activity_stats_page_created` (`page`, `created_at`),
  KEY `idx_activity_stats_user_created` (`user_id`, `created_at`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE IF NOT EXISTS `journal_qrcodes` (
  `id` BIGINT NOT NULL AUTO_INCREMENT,
  `journal_id` BIGINT NOT NULL,
  `qr_token` VARCHAR(64) NOT NULL,
  `scan_count` INT NOT NULL DEFAULT 0,
  `created_at` TIMESTAMP NULL DEFAULT current_timestamp(),
  PRIMARY KEY (`id`),
  UNIQUE KEY `uniq_journal_qr_token` (`qr_token`),
  KEY `idx_journal_qrcodes_journal` (`journal_id`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- One row per group.
CREATE TABLE IF NOT EXISTS `group_banners` (
  `group_id` VARCHAR(64) NOT NULL,
  `banner_url` VARCHAR(512) NULL,
  `theme_accent` VARCHAR(16) NULL,
  `updated_at` TIMESTAMP NULL DEFAULT current_timestamp() ON UPDATE current_timestamp(),
  PRIMARY KEY (`group_id`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- A NULL server_id lets two rows share group and game.
CREATE TABLE IF NOT EXISTS `group_games` (
  `id` BIGINT NOT NULL AUTO_INCREMENT,
  `group_id` VARCHAR(64) NOT NULL,
  `game` VARCHAR(64) NOT NULL,
  `server_id` VARCHAR(128) NULL,
  `display_name` VARCHAR(180) NULL,
  `created_at` TIMESTAMP NULL DEFAULT current_timestamp(),
  PRIMARY KEY (`id`),
  UNIQUE KEY `uniq_group_game_server` (`group_id`, `game`, `server_id`),
  KEY `idx_group_games_group` (`group_id`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Per-game role of a member.
CREATE TABLE IF NOT EXISTS `group_member_roles` (
  `id` BIGINT NOT NULL AUTO_INCREMENT,
  `group_id` VARCHAR(64) NOT NULL,
  `user_id` INT NOT NULL,
  `game` VARCHAR(64) NOT NULL,
  `role` VARCHAR(64) NOT NULL,
  `created_at` TIMESTAMP NULL DEFAULT current_timestamp(),
  PRIMARY KEY (`id`),
  UNIQUE KEY `uniq_group_member_game_role` (`group_id`, `user_id`, `game`, `role`),
  KEY `idx_group_member_roles_group` (`group_id`, `game`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Nickname history.
CREATE TABLE IF NOT EXISTS `user_nicknames` (
  `id` BIGINT NOT NULL AUTO_INCREMENT,
  `user_id` INT NOT NULL,
  `nickname` VARCHAR(64) NOT NULL,
  `current_flag` TINYINT(1) NOT NULL DEFAULT 0,
  `created_at` TIMESTAMP NULL DEFAULT current_timestamp(),
  PRIMARY KEY (`id`),
  KEY `idx_user_nicknames_user` (`user_id`, `current_flag`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Custom emoticons of an account.
CREATE TABLE IF NOT EXISTS `user_emoticons` (
  `id` BIGINT NOT NULL AUTO_INCREMENT,
  `user_id` INT NOT NULL,
  `code` VARCHAR(32) NOT NULL,
  `image_url` VARCHAR(512) NOT NULL,
  `created_at` TIMESTAMP NULL DEFAULT current_timestamp(),
  PRIMARY KEY (`id`),
  UNIQUE KEY `uniq_user_emoticon_code` (`user_id`, `code`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Rich direct messages.
CREATE TABLE IF NOT EXISTS `dm_messages_v2` (
  `id` BIGINT NOT NULL AUTO_INCREMENT,
  `thread_id` BIGINT NOT NULL,
  `sender_id` INT NOT NULL,
  `body` TEXT NULL,
  `media_url` VARCHAR(512) NULL,
  `media_kind` ENUM('image','video','audio','file') NULL,
  `reply_to_id` BIGINT NULL,
  `reactions_json` TEXT NULL,
  `edited_at` TIMESTAMP NULL DEFAULT NULL,
  `deleted_at` TIMESTAMP NULL DEFAULT NULL,
  `created_at` TIMESTAMP NULL DEFAULT current_timestamp(),
  PRIMARY KEY (`id`),
  KEY `idx_dm_messages_v2_thread_created` (`thread_id`, `created_at`),
  KEY `idx_dm_messages_v2_sender` (`sender_id`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

)sql";

}  // namespace qzn
