-- Core tables of the shared Qu3nzo database.
-- The client never creates these tables: they must exist before the first
-- start. At start-up and first login the client then adds its late columns
-- (tier and trust, locale, two-factor, staff role, bans, anti-bot, gems,
-- nickname, group kind/theme/location, post channel/gallery/repost/article,
-- profile name style, chat edit time) and the unique index on user names.
-- Only the columns that nothing adds later are declared here, so that the
-- client's own schema steps stay the single source of those definitions.
-- MariaDB 10.11, InnoDB, utf8mb4.
-- A generated column that an index holds is declared PERSISTENT, never
-- VIRTUAL: the server computes an indexed virtual column again each time it
-- purges an old version of a row. The virtual columns below hold no index.

-- Accounts. One row per account; `id` is the signed 32-bit user id carried
-- by sessions. `username` gets its unique index from the client.
CREATE TABLE IF NOT EXISTS `users` (
  `id`                    INT NOT NULL AUTO_INCREMENT,
  `username`              VARCHAR(64) NOT NULL,
  -- Sign-in address, stored lower-cased.
  `email`                 VARCHAR(255) NOT NULL,
  -- Argon2 string or legacy 64-hex hash; empty once the account is erased.
  `password`              VARCHAR(255) NOT NULL,
  -- Display name read by the looking-for-group lists; always the user name.
  `pseudo`                VARCHAR(64) AS (`username`) VIRTUAL,
  `app_version`           VARCHAR(32) NULL DEFAULT NULL,
  `created_at`            TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,
  -- Last sign-in, refreshed by the presence heartbeat.
  `last_login_at`         DATETIME NULL DEFAULT NULL,
  -- Account-level ban flags (time limits and reasons live in later columns).
  `trust_banned`          TINYINT(1) NOT NULL DEFAULT 0,
  `trust_permanent_ban`   TINYINT(1) NOT NULL DEFAULT 0,
  -- Set when the owner asked for deletion; such accounts are hidden.
  `deletion_scheduled_at` DATETIME NULL DEFAULT NULL,
  -- Password recovery data that arrives with the account; never written by
  -- the client.
  `secret_question`       VARCHAR(255) NULL DEFAULT NULL,
  `secret_answer_hash`    VARCHAR(255) NULL DEFAULT NULL,
  `date_of_birth`         DATE NULL DEFAULT NULL,
  PRIMARY KEY (`id`),
  UNIQUE KEY `uniq_users_email` (`email`),
  KEY `idx_users_last_login` (`last_login_at`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Public profile rows. Keyed by `user_id`; legacy data may hold several rows
-- for one user and readers then take the most recently updated one, so
-- `user_id` is deliberately not unique.
CREATE TABLE IF NOT EXISTS `user_profiles` (
  `id`             INT NOT NULL AUTO_INCREMENT,
  `user_id`        INT NOT NULL,
  -- Public URLs of the profile picture and banner.
  `avatar`         TEXT NULL DEFAULT NULL,
  `wallpaper`      TEXT NULL DEFAULT NULL,
  -- Older readers use these names for the same two pictures.
  `avatar_url`     TEXT AS (`avatar`) VIRTUAL,
  `banner_url`     TEXT AS (`wallpaper`) VIRTUAL,
  `bio`            TEXT NULL DEFAULT NULL,
  `country`        VARCHAR(128) NULL DEFAULT NULL,
  `city`           VARCHAR(128) NULL DEFAULT NULL,
  -- Chosen presence word: online, away, busy, brb, lunch, phone, invisible, offline.
  `last_status`    VARCHAR(16) NULL DEFAULT NULL,
  -- Game account identifiers (Steam holds the SteamID64).
  `steam_username` VARCHAR(64) NULL DEFAULT NULL,
  `minecraft_id`   VARCHAR(64) NULL DEFAULT NULL,
  `battlenet_id`   VARCHAR(64) NULL DEFAULT NULL,
  `ea_id`          VARCHAR(64) NULL DEFAULT NULL,
  `lol_tag`        VARCHAR(64) NULL DEFAULT NULL,
  `xbox_tag`       VARCHAR(64) NULL DEFAULT NULL,
  `psn_id`         VARCHAR(64) NULL DEFAULT NULL,
  -- Personal data only shown in the data export.
  `games`          TEXT NULL DEFAULT NULL,
  `birthday`       DATE NULL DEFAULT NULL,
  `gender`         VARCHAR(32) NULL DEFAULT NULL,
  `updated_at`     TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,
  PRIMARY KEY (`id`),
  KEY `idx_user_profiles_user` (`user_id`, `updated_at`),
  KEY `idx_user_profiles_steam` (`steam_username`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Communities and game groups. The id is text: 12 upper-case hex characters
-- for user-made groups, "QU3NZO000000" for the platform's own group.
CREATE TABLE IF NOT EXISTS `groups` (
  `id`          VARCHAR(64) NOT NULL,
  `name`        VARCHAR(128) NOT NULL,
  `description` TEXT NULL DEFAULT NULL,
  -- Data URL or address of the icon; can be large.
  `icon`        LONGTEXT NULL DEFAULT NULL,
  -- Founder and owner-of-record; NULL for groups held by the platform.
  `created_by`  INT NULL DEFAULT NULL,
  -- 'public' or 'private'.
  `privacy`     VARCHAR(16) NOT NULL DEFAULT 'public',
  `group_type`  VARCHAR(32) NULL DEFAULT 'gaming',
  `created_at`  TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,
  `updated_at`  TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,
  PRIMARY KEY (`id`),
  KEY `idx_groups_created_by` (`created_by`),
  KEY `idx_groups_name` (`name`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Group membership: one row per member and group; `role` is owner, admin,
-- moderator or member. The join time and the group trust-ban flag are added
-- by the client.
CREATE TABLE IF NOT EXISTS `group_members` (
  `group_id` VARCHAR(64) NOT NULL,
  `user_id`  INT NOT NULL,
  `role`     VARCHAR(16) NOT NULL DEFAULT 'member',
  PRIMARY KEY (`group_id`, `user_id`),
  KEY `idx_group_members_user` (`user_id`),
  KEY `idx_group_members_role` (`group_id`, `role`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Games listed by a group: one row per game and server (`game` is the game's
-- key). The same definition as the first versioned migration's, so that a
-- database loaded from this file and a migrated one agree; a NULL server_id
-- lets two rows share group and game.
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

-- Text channels of groups. Later columns (topic, kind, permissions) are added
-- by the channel module.
CREATE TABLE IF NOT EXISTS `group_text_channels` (
  `id`            BIGINT NOT NULL AUTO_INCREMENT,
  `group_id`      VARCHAR(64) NOT NULL,
  `name`          VARCHAR(100) NOT NULL,
  `description`   TEXT NULL DEFAULT NULL,
  `display_order` INT NOT NULL DEFAULT 0,
  PRIMARY KEY (`id`),
  KEY `idx_group_text_channels_group` (`group_id`, `display_order`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Posts of the location, following, channel and author feeds. The author's
-- name and picture are copied onto the post when it is written.
CREATE TABLE IF NOT EXISTS `posts` (
  `id`              INT NOT NULL AUTO_INCREMENT,
  `user_id`         INT NOT NULL,
  `username`        VARCHAR(64) NULL DEFAULT NULL,
  `avatar_url`      VARCHAR(512) NULL DEFAULT NULL,
  `content`         TEXT NULL DEFAULT NULL,
  `city`            VARCHAR(128) NULL DEFAULT NULL,
  `department`      VARCHAR(128) NULL DEFAULT NULL,
  `country`         VARCHAR(128) NULL DEFAULT NULL,
  -- none, poll, image, video, article or gallery.
  `media_type`      VARCHAR(16) NOT NULL DEFAULT 'none',
  `media_url`       VARCHAR(1024) NULL DEFAULT NULL,
  -- public, friends or followers. Declared here because the feeds filter on
  -- it before any post has ever been written.
  `visibility`      VARCHAR(16) NOT NULL DEFAULT 'public',
  `likes`           INT NOT NULL DEFAULT 0,
  `comments`        INT NOT NULL DEFAULT 0,
  -- Set only on seeded demo posts, which only their author sees.
  `qu3nzo_seed_key` VARCHAR(64) NULL DEFAULT NULL,
  `created_at`      TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (`id`),
  KEY `idx_posts_user_created` (`user_id`, `created_at`),
  KEY `idx_posts_created` (`created_at`),
  KEY `idx_posts_city` (`city`),
  KEY `idx_posts_country` (`country`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Chat messages of group text channels. `channel_id` is the channel's id as
-- text; the author's name is copied onto the message. The edit time is added
-- by the client.
CREATE TABLE IF NOT EXISTS `channel_messages` (
  `id`           BIGINT NOT NULL AUTO_INCREMENT,
  `channel_id`   VARCHAR(64) NOT NULL,
  `user_id`      INT NOT NULL,
  `username`     VARCHAR(64) NULL DEFAULT NULL,
  `message_html` TEXT NULL DEFAULT NULL,
  `message_text` TEXT NULL DEFAULT NULL,
  `created_at`   TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (`id`),
  KEY `idx_channel_messages_channel` (`channel_id`, `id`),
  KEY `idx_channel_messages_created` (`created_at`),
  KEY `idx_channel_messages_user` (`user_id`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Polls of posts: one row per post that carries a poll, written when the
-- post is created and read by every feed. No schema step of the client
-- creates this table, so it is provisioned here. `options` is a compact JSON
-- array of the option labels; `expires_at` is the closing time, if any.
CREATE TABLE IF NOT EXISTS `posts_polls` (
  `post_id`    INT NOT NULL,
  `question`   TEXT NULL DEFAULT NULL,
  `options`    TEXT NOT NULL,
  `expires_at` TIMESTAMP NULL DEFAULT NULL,
  PRIMARY KEY (`post_id`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Live streams, one row per stream id. The real-time server writes them
-- ('live' when a stream registers, 'ended' when it stops); no command of the
-- client does. The live polls, the globe and the staff figures read them, and
-- the chat looks up a stream's streamer here.
CREATE TABLE IF NOT EXISTS `streams` (
  `stream_id`        VARCHAR(80) NOT NULL,
  `streamer_user_id` INT NOT NULL,
  `status`           VARCHAR(16) NOT NULL DEFAULT 'live',
  `started_at`       TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (`stream_id`),
  KEY `idx_streams_status` (`status`),
  KEY `idx_streams_streamer` (`streamer_user_id`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Recordings of live streams kept on the media host, one row per file. The
-- recording service writes them; the client only reads them (the staff media
-- catalogue). `remote_path` is the file's path below the media folder's
-- "stream/" folder; `pseudo` the streamer's name when the recording was made.
-- The service may leave the user or the time empty, so readers allow NULL.
CREATE TABLE IF NOT EXISTS `stream_recordings` (
  `id`          BIGINT NOT NULL AUTO_INCREMENT,
  `user_id`     INT NULL DEFAULT NULL,
  `pseudo`      VARCHAR(64) NULL DEFAULT NULL,
  `remote_path` VARCHAR(512) NOT NULL,
  `size_bytes`  BIGINT NULL DEFAULT NULL,
  `created_at`  TIMESTAMP NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (`id`),
  KEY `idx_stream_recordings_user` (`user_id`, `created_at`),
  KEY `idx_stream_recordings_created` (`created_at`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Clips cut from live streams, one row per published file, written by the
-- recording service like the recordings; `url` is the clip's public address
-- and `username` the clipper's name at the time.
CREATE TABLE IF NOT EXISTS `stream_clips` (
  `id`         BIGINT NOT NULL AUTO_INCREMENT,
  `user_id`    INT NULL DEFAULT NULL,
  `username`   VARCHAR(64) NULL DEFAULT NULL,
  `url`        VARCHAR(512) NOT NULL,
  `file_size`  BIGINT NULL DEFAULT NULL,
  `created_at` TIMESTAMP NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (`id`),
  KEY `idx_stream_clips_user` (`user_id`, `created_at`),
  KEY `idx_stream_clips_created` (`created_at`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
