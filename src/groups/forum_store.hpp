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
#include <vector>

#include "core/args.hpp"
#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/json.hpp"
#include "core/module.hpp"
#include "core/records.hpp"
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

// What every forum command does once the session is checked: the pool, the
// forum tables and the profile column the authors are read with.
void prepare_forum_command(Ctx& ctx);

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

// One topic of a group's forum with its author.
struct ForumTopic {
    std::string id;
    std::string forum_id;
    std::string group_id;
    std::string category;
    std::int32_t author_id = 0;
    std::string author_pseudo;
    std::optional<std::string> author_nickname;
    std::optional<std::string> author_username_style;
    std::optional<std::string> author_avatar_url;
    std::string title;
    std::string body;
    bool pinned = false;
    bool locked = false;
    std::int64_t reply_count = 0;
    std::optional<std::string> last_reply_at;
    std::string created_at;
};
constexpr std::string_view record_name(const ForumTopic*) {
    return "ForumTopic";
}
template <typename V, typename R>
requires same_record<R, ForumTopic>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("forum_id", r.forum_id);
    v.field("group_id", r.group_id);
    v.field("category", r.category);
    v.field("author_id", r.author_id);
    v.field("author_pseudo", r.author_pseudo);
    v.field("author_nickname", r.author_nickname);
    v.field("author_username_style", r.author_username_style);
    v.field("author_avatar_url", r.author_avatar_url);
    v.field("title", r.title);
    v.field("body", r.body);
    v.field("pinned", r.pinned);
    v.field("locked", r.locked);
    v.field("reply_count", r.reply_count);
    v.field("last_reply_at", r.last_reply_at);
    v.field("created_at", r.created_at);
}

// One reply of a topic with its author.
struct ForumPost {
    std::string id;
    std::string topic_id;
    std::int32_t author_id = 0;
    std::string author_pseudo;
    std::optional<std::string> author_nickname;
    std::optional<std::string> author_username_style;
    std::optional<std::string> author_avatar_url;
    std::string body;
    std::string created_at;
};
constexpr std::string_view record_name(const ForumPost*) {
    return "ForumPost";
}
template <typename V, typename R>
requires same_record<R, ForumPost>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("topic_id", r.topic_id);
    v.field("author_id", r.author_id);
    v.field("author_pseudo", r.author_pseudo);
    v.field("author_nickname", r.author_nickname);
    v.field("author_username_style", r.author_username_style);
    v.field("author_avatar_url", r.author_avatar_url);
    v.field("body", r.body);
    v.field("created_at", r.created_at);
}

// One category of a group's forum.
struct ForumCategory {
    std::string id;
    std::string slug;
    std::string name;
    std::optional<std::string> emoji;
    std::optional<std::string> color;
    std::int32_t position = 0;
    std::int64_t topic_count = 0;
};
constexpr std::string_view record_name(const ForumCategory*) {
    return "ForumCategory";
}
template <typename V, typename R>
requires same_record<R, ForumCategory>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("slug", r.slug);
    v.field("name", r.name);
    v.field("emoji", r.emoji);
    v.field("color", r.color);
    v.field("position", r.position);
    v.field("topic_count", r.topic_count);
}

// Reads one topic by id; nothing when it does not exist. Throws the database
// error.
std::optional<ForumTopic> read_forum_topic(Ctx& ctx, std::string_view topic_id);

// Row readers (never fail: an unreadable column gives its neutral value).
ForumTopic forum_topic_of(const db::Row& row);
ForumPost forum_post_of(const db::Row& row);
ForumCategory forum_category_of(const db::Row& row);

const ModuleDescriptor& forum_store_module();

}  // namespace qzn
