#pragma once
// The forum's data: its three tables (`group_forums`, `forum_topics`,
// `forum_posts`) brought up to date once per process, the four default
// categories of a group, row ids, the rules user input must meet, the row
// readers, and the access checks every forum command runs.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "core/args.hpp"
#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/json.hpp"
#include "core/module.hpp"
#include "social/profile_columns.hpp"

namespace qzn {

// Creates the three tables and adds the columns older layouts lack, once per
// process; throws the failing step's text ("group_forums create: {e}", ...).
void ensure_forum_tables(Ctx& ctx);

// Gives the group the default categories (general, aide, bugs, suggestions)
// it does not have yet, in one transaction; a category the group already
// has under one of those slugs stays as it is. A group that has all four
// costs one read. Throws "ensure_default_forums {slug}: {e}".
void ensure_default_forums(Ctx& ctx, std::string_view group_id);

// A new row id: 16 lowercase hexadecimal digits from the secure generator.
std::string new_forum_id();

// The input rules; each answers the value to store or fails with its French
// sentence.
std::string validate_forum_slug(std::string_view text);
std::string validate_forum_name(std::string_view text);
std::optional<std::string> normalize_forum_emoji(const std::optional<std::string>& text);
std::optional<std::string> validate_forum_color(const std::optional<std::string>& text);
std::string validate_forum_title(std::string_view text);
std::string validate_forum_body(std::string_view text);

// The opening of every forum command: the caller's session (its user id),
// the pool, the forum tables and the author style column.
std::int32_t open_forum_command(Ctx& ctx, const Args& a);

// Forum reads need membership: fails "Tu n'es pas membre de ce groupe."
// (also when the membership cannot be read).
void require_forum_member(Ctx& ctx, std::string_view group_id, std::int32_t user_id);
// Group owners and admins pass; other members pass when one of their custom
// roles in the group holds one of `keys`. Fails with "Tu n'es pas membre de
// ce groupe." or "Permission insuffisante (l'une parmi : {keys} est
// requise).".
void require_perm_any(Ctx& ctx, std::string_view group_id, std::int32_t user_id,
                      std::initializer_list<std::string_view> keys);

// The author columns of a topic or a reply (display name fallbacks and
// the newest profile row), and the joins they need.
inline constexpr std::string_view kForumAuthorColumns =
    "COALESCE(u.username, '(supprim\u00e9)') AS author_pseudo, COALESCE(NULLIF(TRIM(u.nickname), ''), u.username) "
    "AS author_nickname, up.username_style AS author_username_style, up.avatar AS author_avatar_url";
// One topic with its author; the topic reads end with their own WHERE.
inline constexpr std::string_view kForumTopicColumns =
    "SELECT ft.id, ft.forum_id, ft.group_id, ft.category, ft.author_id, ft.title, ft.body, ft.pinned, ft.locked, "
    "ft.reply_count, DATE_FORMAT(ft.last_reply_at, '%Y-%m-%d %H:%i:%s') AS last_reply_at, "
    "DATE_FORMAT(ft.created_at, '%Y-%m-%d %H:%i:%s') AS created_at, ";
inline constexpr std::string_view kForumTopicFrom = " FROM forum_topics ft LEFT JOIN users u ON u.id = ft.author_id";

// Reads one topic by id; nothing when it does not exist. Throws the database
// error.
std::optional<json> read_forum_topic(Ctx& ctx, std::string_view topic_id);

// Row readers (never fail: an unreadable column gives its neutral value).
json forum_topic_json(const db::Row& row);
json forum_post_json(const db::Row& row);
json forum_category_json(const db::Row& row);

const ModuleDescriptor& forum_store_module();

}  // namespace qzn
