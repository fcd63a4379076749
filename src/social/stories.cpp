#include "social/stories.hpp"

#include <algorithm>

#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "social/post_records.hpp"

namespace qzn {

namespace {

constexpr std::size_t kCaptionLimit = 280;
constexpr std::size_t kEmojiLimit = 16;
constexpr std::size_t kReplyLimit = 500;

constexpr std::string_view kInsertStory =
    "INSERT INTO stories (user_id, media_type, media_url, content, created_at, expires_at) VALUES (?, ?, ?, ?, "
    "NOW(), DATE_ADD(NOW(), INTERVAL 24 HOUR))";
constexpr std::string_view kLiveStory = "SELECT id FROM stories WHERE id = ? AND expires_at > NOW() LIMIT 1";
constexpr std::string_view kInsertStoryReaction =
    "INSERT INTO story_reactions (story_id, viewer_id, kind, content, created_at) VALUES (?, ?, ?, ?, NOW())";

constexpr std::string_view kSelectStories =
    "SELECT s.id, s.user_id, u.username, COALESCE(NULLIF(TRIM(u.avatar_url), ''), upc.avatar) AS avatar_url, "
    "COALESCE(u.tier, 'normal') AS author_tier, s.media_type, s.media_url, s.content, DATE_FORMAT(s.created_at, "
    "'%Y-%m-%dT%H:%i:%sZ') AS created_at, DATE_FORMAT(s.expires_at, '%Y-%m-%dT%H:%i:%sZ') AS expires_at "
    "FROM stories s JOIN users u ON u.id = s.user_id LEFT JOIN user_profiles upc ON "
    "upc.id = (SELECT np.id FROM user_profiles np WHERE np.user_id = s.user_id ORDER BY np.updated_at DESC, np.id "
    "DESC LIMIT 1) LEFT JOIN user_privacy upv ON upv.user_id = s.user_id WHERE s.expires_at > NOW() AND ";

// Whose stories a viewer sees: his own; anybody else's while the author is
// not shadow-banned and his profile is public, or open to friends and the
// two are friends. Each placeholder stands for the viewer.
constexpr std::string_view kAuthorVisible =
    "(s.user_id = ? OR (u.shadowbanned_at IS NULL AND (COALESCE(upv.profile_visibility, 'public') = 'public' OR "
    "(COALESCE(upv.profile_visibility, 'public') = 'friends' AND EXISTS(SELECT 1 FROM friendships f WHERE f.status "
    "= 'accepted' AND ((f.user_a = ? AND f.user_b = s.user_id) OR (f.user_a = s.user_id AND f.user_b = ?)))))))";
constexpr std::string_view kAuthorVisibleSignedOut =
    "(u.shadowbanned_at IS NULL AND COALESCE(upv.profile_visibility, 'public') = 'public')";

Statement stories_where(std::optional<std::int32_t> viewer) {
    Statement s;
    s.sql = kSelectStories;
    if (viewer) {
        s.add(kAuthorVisible, *viewer, *viewer, *viewer);
    } else {
        s.sql += kAuthorVisibleSignedOut;
    }
    return s;
}

json story_item(const db::Row& row) {
    return json{{"id", i64_or(row, "id")},
                {"user_id", i32_or(row, "user_id")},
                {"username", str_or(row, "username")},
                {"avatar_url", text_or_null(row, "avatar_url")},
                {"media_type", str_or(row, "media_type", "image")},
                {"media_url", str_or(row, "media_url")},
                {"content", text_or_null(row, "content")},
                {"created_at", str_or(row, "created_at")},
                {"expires_at", str_or(row, "expires_at")}};
}

json story_group(const db::Row& first) {
    return json{{"user_id", i32_or(first, "user_id")},
                {"username", str_or(first, "username")},
                {"avatar_url", text_or_null(first, "avatar_url")},
                {"tier", str_or(first, "author_tier", "normal")},
                {"stories", json::array()},
                {"has_unviewed", true}};
}

std::optional<std::int32_t> optional_viewer(Ctx& ctx, const Args& a) {
    const auto token = read_opt_token(a);
    return token ? session_user(ctx, *token) : std::nullopt;
}

// --- stories_create ----------------------------------------------------------

json stories_create(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto media_type = a.str("mediaType");
    const auto media_url = a.str("mediaUrl");
    const auto content = a.opt_str("content");
    const auto author = require_session(ctx, token);
    const auto kind = to_lower_unicode(trim_ws(media_type));
    if (kind != "image" && kind != "video") fail("media_type invalide (image ou video)");
    const std::string url(trim_ws(media_url));
    if (url.empty()) fail("media_url manquant");
    if (!is_web_address(url)) fail("media_url invalide (http ou https)");
    const auto caption = trimmed_or_none(content);
    if (caption && utf8_length(*caption) > kCaptionLimit) fail("Caption trop longue (max {})", kCaptionLimit);
    ctx.require_db();
    ensure_post_tables(ctx);
    auto stored = db_step("DB stories_create", [&] { return ctx.db().exec(kInsertStory, author, kind, url, caption); });
    return json{{"id", static_cast<std::int64_t>(stored.last_insert_id)}};
}

// --- stories_react -----------------------------------------------------------

json stories_react(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto story_id = a.i64("storyId");
    const auto kind_given = a.str("kind");
    const auto content_given = a.str("content");
    const auto viewer = require_session(ctx, token);
    if (story_id <= 0) fail("story_id invalide");
    const auto kind = to_lower_unicode(trim_ws(kind_given));
    if (kind != "emoji" && kind != "reply") fail("kind invalide (emoji ou reply)");
    const std::string content(trim_ws(content_given));
    if (content.empty()) fail("Contenu vide");
    const auto limit = kind == "emoji" ? kEmojiLimit : kReplyLimit;
    if (utf8_length(content) > limit) fail("Contenu trop long (max {})", limit);
    ctx.require_db();
    ensure_post_tables(ctx);
    auto live = db_step("DB stories_react lookup", [&] { return ctx.db().query_one(kLiveStory, story_id); });
    if (!live) fail("Story introuvable ou expirée");
    db_step("DB stories_react insert",
            [&] { return ctx.db().exec(kInsertStoryReaction, story_id, viewer, kind, content); });
    return nullptr;
}

// --- stories_by_user ---------------------------------------------------------

json stories_by_user(Ctx& ctx, const Args& a) {
    const auto target = a.i32("targetUserId");
    const auto viewer = optional_viewer(ctx, a);
    if (target <= 0) return nullptr;
    ctx.require_db();
    ensure_post_tables(ctx);
    auto statement = stories_where(viewer);
    statement.add(" AND s.user_id = ? ORDER BY s.created_at ASC, s.id ASC", target);
    auto rows = db_step("DB stories_by_user",
                        [&] { return ctx.db().query(statement.sql, std::span<const db::Value>(statement.values)); });
    if (rows.empty()) return nullptr;
    auto group = story_group(rows.front());
    for (const auto& row : rows) group["stories"].push_back(story_item(row));
    return group;
}

// --- stories_feed ------------------------------------------------------------

// The newest `limit` live stories, one group per author (each oldest first),
// the group with the newest story first; equal times keep the lower id first.
json stories_feed(Ctx& ctx, const Args& a) {
    const auto limit = bounded_limit(a.opt_i64("limit"), 100, 500);
    const auto viewer = optional_viewer(ctx, a);
    ctx.require_db();
    ensure_post_tables(ctx);
    auto statement = stories_where(viewer);
    statement.add(" ORDER BY s.created_at DESC, s.id DESC LIMIT ?", limit);
    auto rows = db_step("DB stories_feed",
                        [&] { return ctx.db().query(statement.sql, std::span<const db::Value>(statement.values)); });
    std::reverse(rows.begin(), rows.end());
    struct Group {
        std::int32_t author;
        std::string newest;
        json record;
    };
    std::vector<Group> groups;
    for (const auto& row : rows) {
        const auto author = i32_or(row, "user_id");
        auto found = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.author == author; });
        if (found == groups.end()) found = groups.insert(groups.end(), Group{author, {}, story_group(row)});
        found->record["stories"].push_back(story_item(row));
        found->newest = str_or(row, "created_at");
    }
    std::stable_sort(groups.begin(), groups.end(), [](const Group& x, const Group& y) {
        if (x.newest != y.newest) return x.newest > y.newest;
        return x.author < y.author;
    });
    json out = json::array();
    for (auto& group : groups) out.push_back(std::move(group.record));
    return out;
}

}  // namespace

const ModuleDescriptor& stories_module() {
    static constexpr CommandBinding kCommands[] = {
        {"stories_create", stories_create},
        {"stories_react", stories_react},
        {"stories_by_user", stories_by_user},
        {"stories_feed", stories_feed},
    };
    static constexpr ModuleDescriptor kModule{"stories", kCommands};
    return kModule;
}

}  // namespace qzn
