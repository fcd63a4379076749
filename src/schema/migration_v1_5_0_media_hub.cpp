#include "schema/migration_scripts.hpp"

namespace qzn {

// Referenced tables come before the tables that point to them.
const std::string_view kScriptV1_5_0_media_hub = R"sql(
-- v1_5_0_media_hub: journals with chapters, articles, watch parties with
-- their viewers, highlight clips, video channels and published videos.
-- The video module creates highlights, video_channels and videos_published
-- earlier in the same bring-up; their statements here then change nothing.

-- Multi-chapter journals. The group column is added by the journals module.
CREATE TABLE IF NOT EXISTS `journals` (
  `id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT,
  `author_id` INT NOT NULL,
  `title` VARCHAR(255) NOT NULL,
  `description` TEXT NULL,
  `cover_url` VARCHAR(512) NULL,
  `status` ENUM('draft','published','archived') NOT NULL DEFAULT 'draft',
  `tags` JSON NULL,
  `created_at` TIMESTAMP NOT NULL DEFAULT current_timestamp(),
  `updated_at` TIMESTAMP NOT NULL DEFAULT current_timestamp() ON UPDATE current_timestamp(),
  PRIMARY KEY (`id`),
  KEY `idx_author` (`author_id`),
  KEY `idx_status_updated` (`status`, `updated_at`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE IF NOT EXISTS `journal_chapters` (
  `id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT,
  `journal_id` BIGINT UNSIGNED NOT NULL,
  `position` INT NOT NULL,
  `title` VARCHAR(255) NULL,
  `content_md` MEDIUMTEXT NULL,
  `video_ids` JSON NULL,
  `created_at` TIMESTAMP NOT NULL DEFAULT current_timestamp(),
  `updated_at` TIMESTAMP NOT NULL DEFAULT current_timestamp() ON UPDATE current_timestamp(),
  PRIMARY KEY (`id`),
  UNIQUE KEY `uk_journal_position` (`journal_id`, `position`),
  CONSTRAINT `fk_chapter_journal` FOREIGN KEY (`journal_id`) REFERENCES `journals` (`id`) ON DELETE CASCADE
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- The slug is unique over all authors.
CREATE TABLE IF NOT EXISTS `articles` (
  `id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT,
  `author_id` INT NOT NULL,
  `title` VARCHAR(255) NOT NULL,
  `slug` VARCHAR(255) NOT NULL,
  `excerpt` TEXT NULL,
  `content_md` MEDIUMTEXT NULL,
  `cover_url` VARCHAR(512) NULL,
  `tags` JSON NULL,
  `category` VARCHAR(64) NULL,
  `status` ENUM('draft','published','archived') NOT NULL DEFAULT 'draft',
  `published_at` TIMESTAMP NULL DEFAULT NULL,
  `views` INT UNSIGNED NOT NULL DEFAULT 0,
  `created_at` TIMESTAMP NOT NULL DEFAULT current_timestamp(),
  `updated_at` TIMESTAMP NOT NULL DEFAULT current_timestamp() ON UPDATE current_timestamp(),
  PRIMARY KEY (`id`),
  UNIQUE KEY `uk_slug` (`slug`),
  KEY `idx_status_published` (`status`, `published_at`),
  KEY `idx_category` (`category`),
  KEY `idx_category_status_published` (`category`, `status`, `published_at`),
  KEY `idx_author` (`author_id`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Group ids are text, like everywhere else.
CREATE TABLE IF NOT EXISTS `watch_parties` (
  `id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT,
  `host_id` INT NOT NULL,
  `group_id` VARCHAR(64) NULL,
  `source_kind` ENUM('youtube','twitch','quenzo_video','rtmp') NOT NULL,
  `source_url` VARCHAR(512) NOT NULL,
  `title` VARCHAR(255) NULL,
  `status` ENUM('scheduled','live','ended') NOT NULL DEFAULT 'scheduled',
  `scheduled_at` TIMESTAMP NULL DEFAULT NULL,
  `started_at` TIMESTAMP NULL DEFAULT NULL,
  `ended_at` TIMESTAMP NULL DEFAULT NULL,
  `viewer_count` INT UNSIGNED NOT NULL DEFAULT 0,
  `created_at` TIMESTAMP NOT NULL DEFAULT current_timestamp(),
  PRIMARY KEY (`id`),
  KEY `idx_status` (`status`),
  KEY `idx_group` (`group_id`),
  KEY `idx_host` (`host_id`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE IF NOT EXISTS `watch_party_viewers` (
  `party_id` BIGINT UNSIGNED NOT NULL,
  `user_id` INT NOT NULL,
  `joined_at` TIMESTAMP NOT NULL DEFAULT current_timestamp(),
  `left_at` TIMESTAMP NULL DEFAULT NULL,
  PRIMARY KEY (`party_id`, `user_id`),
  CONSTRAINT `fk_viewer_party` FOREIGN KEY (`party_id`) REFERENCES `watch_parties` (`id`) ON DELETE CASCADE
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Automatic or manual game clips.
CREATE TABLE IF NOT EXISTS `highlights` (
  `id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT,
  `player_id` INT NOT NULL,
  `party_id` INT NULL,
  `game` VARCHAR(64) NULL,
  `kind` ENUM('multikill','clutch','ace','headshot_streak','rare_kill') NOT NULL,
  `video_url` VARCHAR(512) NULL,
  `thumbnail_url` VARCHAR(512) NULL,
  `duration_sec` INT UNSIGNED NULL,
  `score` INT NOT NULL DEFAULT 0,
  `created_at` TIMESTAMP NOT NULL DEFAULT current_timestamp(),
  PRIMARY KEY (`id`),
  KEY `idx_player_created` (`player_id`, `created_at`),
  KEY `idx_party` (`party_id`),
  KEY `idx_kind_score` (`kind`, `score`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- One channel per owner.
CREATE TABLE IF NOT EXISTS `video_channels` (
  `id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT,
  `owner_id` INT NOT NULL,
  `name` VARCHAR(255) NOT NULL,
  `avatar_url` VARCHAR(512) NULL,
  `followers_count` INT UNSIGNED NOT NULL DEFAULT 0,
  `created_at` TIMESTAMP NOT NULL DEFAULT current_timestamp(),
  PRIMARY KEY (`id`),
  UNIQUE KEY `uk_owner` (`owner_id`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE IF NOT EXISTS `videos_published` (
  `id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT,
  `channel_id` BIGINT UNSIGNED NOT NULL,
  `title` VARCHAR(255) NOT NULL,
  `description` TEXT NULL,
  `duration_sec` INT UNSIGNED NULL,
  `video_url` VARCHAR(512) NOT NULL,
  `thumbnail_url` VARCHAR(512) NULL,
  `views` INT UNSIGNED NOT NULL DEFAULT 0,
  `likes` INT UNSIGNED NOT NULL DEFAULT 0,
  `category` VARCHAR(64) NULL,
  `tags` JSON NULL,
  `published_at` TIMESTAMP NOT NULL DEFAULT current_timestamp(),
  PRIMARY KEY (`id`),
  KEY `idx_channel_published` (`channel_id`, `published_at`),
  KEY `idx_category` (`category`),
  CONSTRAINT `fk_video_channel` FOREIGN KEY (`channel_id`) REFERENCES `video_channels` (`id`) ON DELETE CASCADE
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
)sql";

}  // namespace qzn
