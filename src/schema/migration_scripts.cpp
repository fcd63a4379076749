/*
 * Holds the SQL text of four schema migrations as string views over literals, which live as long
 * as the program, so a reader may keep a view without copying it. The include is needed for
 * linking: a namespace-scope const is internal to its file unless an extern declaration comes
 * first, and the header supplies that. The group script alters `group_banners` and
 * `group_member_roles`, which the v1_0_0 script creates, so it must run after it. Statement order
 * matters inside a script too: `role_color` is placed after `role_label`, added one line earlier.
 * IF NOT EXISTS lets a script that stopped halfway run again from its start.
 */
#include "schema/migration_scripts.hpp"

namespace qzn {

// Group ids are text (see v1_0_0_init); the collation matches `groups`.`id`.
const std::string_view kScriptV1_1_0_groupes = R"sql(
-- v1_1_0_groupes: group themes, displayed member roles, per-admin
-- permissions and channel categories. Purely additive.

-- Colour of the text drawn on the banner; theme_accent is the accent colour.
ALTER TABLE `group_banners` ADD COLUMN IF NOT EXISTS `theme_text_hex` VARCHAR(16) NULL AFTER `theme_accent`;
-- The label shown to users; `role` stays the technical slug.
ALTER TABLE `group_member_roles` ADD COLUMN IF NOT EXISTS `role_label` VARCHAR(64) NULL AFTER `role`;
ALTER TABLE `group_member_roles` ADD COLUMN IF NOT EXISTS `role_color` VARCHAR(16) NULL AFTER `role_label`;

-- One row per (group, admin user); perm_set is a JSON object of permission
-- flags (manage_channels, manage_roles, ban_members, pin_posts, edit_banner,
-- manage_perms, view_audit_log, ...). No foreign keys: the unique key
-- de-duplicates.
CREATE TABLE IF NOT EXISTS `group_admin_perms` (
  `id` BIGINT NOT NULL AUTO_INCREMENT,
  `group_id` VARCHAR(64) NOT NULL,
  `user_id` INT NOT NULL,
  `perm_set` JSON NOT NULL,
  `granted_by` INT NULL,
  `created_at` TIMESTAMP NULL DEFAULT current_timestamp(),
  `updated_at` TIMESTAMP NULL DEFAULT current_timestamp() ON UPDATE current_timestamp(),
  PRIMARY KEY (`id`),
  UNIQUE KEY `uniq_group_admin_user` (`group_id`, `user_id`),
  KEY `idx_group_admin_perms_group` (`group_id`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Sidebar categories of a group's channels; category_id is a slug unique
-- within its group (general, voice-1, ...), position orders them.
CREATE TABLE IF NOT EXISTS `group_categories` (
  `id` BIGINT NOT NULL AUTO_INCREMENT,
  `group_id` VARCHAR(64) NOT NULL,
  `category_id` VARCHAR(64) NOT NULL,
  `label` VARCHAR(128) NOT NULL,
  `emoji` VARCHAR(16) NULL,
  `position` INT NOT NULL DEFAULT 0,
  `created_at` TIMESTAMP NULL DEFAULT current_timestamp(),
  PRIMARY KEY (`id`),
  UNIQUE KEY `uniq_group_category_slug` (`group_id`, `category_id`),
  KEY `idx_group_categories_group_pos` (`group_id`, `position`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
)sql";

// If the table already exists, the whole CREATE is skipped and `chk_pair_order` is not added, so
// writers must put the smaller id first themselves. For users 7 and 12 the row is (7, 12), even
// when 12 sent the request; `initiator` = 12 keeps that fact. The unique key alone would accept
// both (7, 12) and (12, 7); with the check, (12, 7) and (7, 7) are refused.
const std::string_view kScriptV1_2_0_friendships = R"sql(
-- v1_2_0_friendships: one row per pair of users, the smaller id in user_a;
-- initiator sent the request (or blocked). The friends module usually
-- creates this table first, without the pair-order check.
CREATE TABLE IF NOT EXISTS `friendships` (
  `id` INT UNSIGNED NOT NULL AUTO_INCREMENT,
  `user_a` INT NOT NULL,
  `user_b` INT NOT NULL,
  `status` ENUM('pending','accepted','blocked') NOT NULL DEFAULT 'pending',
  `initiator` INT NOT NULL,
  `created_at` TIMESTAMP NOT NULL DEFAULT current_timestamp(),
  `updated_at` TIMESTAMP NOT NULL DEFAULT current_timestamp() ON UPDATE current_timestamp(),
  PRIMARY KEY (`id`),
  UNIQUE KEY `uk_pair` (`user_a`, `user_b`),
  KEY `idx_user_a` (`user_a`),
  KEY `idx_user_b` (`user_b`),
  KEY `idx_status` (`status`),
  CONSTRAINT `chk_pair_order` CHECK (`user_a` < `user_b`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
)sql";

// `content_reports` and `users` must exist beforehand, because ALTER TABLE fails on an absent
// table. Rows already there take the defaults, so old reports get gravity 0 and penalty 0, and old
// accounts have a NULL `ban_until`. In `user_ip_seen` the unique key allows one row per account
// and masked address, so a repeat sighting has to update that row. Raising `seen_count` from 1 to
// 2 also moves `last_seen`, since ON UPDATE fires when another column changes value, while
// `first_seen` stays put.
const std::string_view kScriptV1_6_0_tickets_trust = R"sql(
-- v1_6_0_tickets_trust: reports become staff tickets, accounts get dynamic
-- trust and temporary bans, and masked addresses are remembered per account.
-- Runs unchanged on production and pre-production.

-- Severity 0 to 4, the trust penalty applied, and the staff member on it.
ALTER TABLE `content_reports` ADD COLUMN IF NOT EXISTS `gravity` TINYINT NOT NULL DEFAULT 0;
ALTER TABLE `content_reports` ADD COLUMN IF NOT EXISTS `trust_penalty` INT NOT NULL DEFAULT 0;
ALTER TABLE `content_reports` ADD COLUMN IF NOT EXISTS `assignee_id` INT NULL;

-- Temporary bans; a staff ban stops the automatic regain of trust.
ALTER TABLE `users` ADD COLUMN IF NOT EXISTS `ban_until` DATETIME NULL;
ALTER TABLE `users` ADD COLUMN IF NOT EXISTS `ban_by` INT NULL;
ALTER TABLE `users` ADD COLUMN IF NOT EXISTS `ban_is_staff` TINYINT NOT NULL DEFAULT 0;
ALTER TABLE `users` ADD COLUMN IF NOT EXISTS `ban_reason` VARCHAR(255) NULL;
-- Last daily trust grant (5 points a day, up to 100).
ALTER TABLE `users` ADD COLUMN IF NOT EXISTS `trust_last_grant_at` DATETIME NULL;

-- One row per (account, masked address), third octet hidden; many rows for
-- one account reveal an account that keeps changing address.
CREATE TABLE IF NOT EXISTS `user_ip_seen` (
  `id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT,
  `user_id` INT NOT NULL,
  `ip_masked` VARCHAR(45) NOT NULL,
  `first_seen` TIMESTAMP NOT NULL DEFAULT current_timestamp(),
  `last_seen` TIMESTAMP NOT NULL DEFAULT current_timestamp() ON UPDATE current_timestamp(),
  `seen_count` INT NOT NULL DEFAULT 1,
  PRIMARY KEY (`id`),
  UNIQUE KEY `uk_user_ip` (`user_id`, `ip_masked`),
  KEY `idx_user` (`user_id`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
)sql";

// `tv_channels` comes first because the items' foreign key refers to it, and both key columns must
// stay BIGINT UNSIGNED to match. Deleting a channel deletes its items. `source_kind` and
// `source_id` have no foreign key, so an item outlives its source, and later edits to the source
// don't reach the copied columns. With items at positions 1, 2 and 2, sorting by `position` alone
// leaves the last two in no fixed order; a stable loop needs a second sort key such as `id`.
const std::string_view kScriptV1_6_0_tv_channels = R"sql(
-- v1_6_0_tv_channels: channels that loop their items around the clock. Each
-- item copies the title, address, thumbnail and duration of its source so
-- that neither the loop nor the player needs a join.
CREATE TABLE IF NOT EXISTS `tv_channels` (
  `id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT,
  `owner_id` INT NOT NULL,
  `title` VARCHAR(255) NOT NULL,
  `description` TEXT NULL,
  `cover_url` VARCHAR(512) NULL,
  `created_at` TIMESTAMP NOT NULL DEFAULT current_timestamp(),
  PRIMARY KEY (`id`),
  KEY `idx_owner` (`owner_id`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Positions are not unique: two items may share one.
CREATE TABLE IF NOT EXISTS `tv_channel_items` (
  `id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT,
  `tv_channel_id` BIGINT UNSIGNED NOT NULL,
  `position` INT NOT NULL,
  `source_kind` VARCHAR(16) NOT NULL,
  `source_id` BIGINT NOT NULL,
  `title` VARCHAR(255) NOT NULL,
  `video_url` VARCHAR(512) NOT NULL,
  `thumbnail_url` VARCHAR(512) NULL,
  `duration_sec` INT UNSIGNED NOT NULL,
  `created_at` TIMESTAMP NOT NULL DEFAULT current_timestamp(),
  PRIMARY KEY (`id`),
  KEY `idx_channel_position` (`tv_channel_id`, `position`),
  CONSTRAINT `fk_tv_item_channel` FOREIGN KEY (`tv_channel_id`) REFERENCES `tv_channels` (`id`) ON DELETE CASCADE
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
)sql";

}  // namespace qzn
