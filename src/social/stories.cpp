/*
 * Creates stories that live for 24 hours, records emoji and text reactions to them, and reads them
 * back grouped by author. The two write commands need a session; they check and normalise their
 * input before touching the database, then run their statements through `db_step`. The two read
 * commands take an optional token, build one shared SELECT with `stories_where`, append their own
 * filter, order or limit, and fold the rows into groups. Expiry is a condition in the SQL, judged
 * by the database clock, so an expired row is ignored by reads and reactions even while it is
 * still stored. All four commands call `require_db` and `ensure_post_tables` before their own
 * story statements.
 */
#include "social/stories.hpp"

#include <algorithm>

#include "core/db_steps.hpp"
#include "core/binding.hpp"
#include "core/text.hpp"
#include "social/post_records.hpp"

namespace qzn {

namespace {

// These limits are compared with `utf8_length`, not with the byte size of the string, so accented
// text and emoji are not charged by their encoded bytes.
constexpr std::size_t kCaptionLimit = 280;
constexpr std::size_t kEmojiLimit = 16;
constexpr std::size_t kReplyLimit = 500;

// Both times come from the same `NOW()`, so the lifetime is exactly 24 hours on the database
// clock. A story made at 10:00:00 stops being live at 10:00:00 the next day, because the reads ask
// for `expires_at > NOW()`, strictly.
constexpr std::string_view kInsertStory =
    "INSERT INTO stories (user_id, media_type, media_url, content, created_at, expires_at) VALUES (?, ?, ?, ?, "
    "NOW(), DATE_ADD(NOW(), INTERVAL 24 HOUR))";
constexpr std::string_view kLiveStory = "SELECT id FROM stories WHERE id = ? AND expires_at > NOW() LIMIT 1";
constexpr std::string_view kInsertStoryReaction =
    "INSERT INTO story_reactions (story_id, viewer_id, kind, content, created_at) VALUES (?, ?, ?, ?, NOW())";

// Ends in `AND `, so a visibility condition must follow before the statement is valid. The profile
// join picks a single row by id, the most recently updated one; joining on the user alone would
// repeat each story once per profile. A blank account avatar becomes NULL and gives way to that
// profile's avatar.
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
// Takes no placeholder, so a statement for an anonymous visitor starts with no bound values. A
// user without a privacy row counts as public, as for signed-in viewers.
constexpr std::string_view kAuthorVisibleSignedOut =
    "(u.shadowbanned_at IS NULL AND COALESCE(upv.profile_visibility, 'public') = 'public')";

// The text and its values must grow together, in placeholder order. Callers append further
// conditions with `add`; they can safely begin with AND because both visibility conditions are
// wrapped in parentheses that contain their ORs.
Statement stories_where(std::optional<std::int32_t> viewer) {
    Statement s;
    s.sql = kSelectStories;
    if (viewer) {
        // The viewer is bound three times: once as the author himself, then once for each side of
        // the friendship, since the pair may be stored in either order.
        s.add(kAuthorVisible, *viewer, *viewer, *viewer);
    } else {
        s.sql += kAuthorVisibleSignedOut;
    }
    return s;
}

struct Story {
    std::int64_t id = 0;
    std::int32_t user_id = 0;
    std::string username;
    std::optional<std::string> avatar_url;
    std::string media_type;
    std::string media_url;
    std::optional<std::string> content;
    std::string created_at;
    std::string expires_at;
};
constexpr std::string_view record_name(const Story*) {
    return "Story";
}
template <typename V, typename R>
requires same_record<R, Story>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("user_id", r.user_id);
    v.field("username", r.username);
    v.field("avatar_url", r.avatar_url);
    v.field("media_type", r.media_type);
    v.field("media_url", r.media_url);
    v.field("content", r.content);
    v.field("created_at", r.created_at);
    v.field("expires_at", r.expires_at);
}

// One author's live stories, oldest first.
struct StoryGroup {
    std::int32_t user_id = 0;
    std::string username;
    std::optional<std::string> avatar_url;
    std::string tier;
    std::vector<Story> stories;
    bool has_unviewed = true;
};
constexpr std::string_view record_name(const StoryGroup*) {
    return "StoryGroup";
}
template <typename V, typename R>
requires same_record<R, StoryGroup>
void visit(V& v, R& r) {
    v.field("user_id", r.user_id);
    v.field("username", r.username);
    v.field("avatar_url", r.avatar_url);
    v.field("tier", r.tier);
    v.field("stories", r.stories);
    v.field("has_unviewed", r.has_unviewed);
}

// Builds one story from a row of `kSelectStories`. The initialisers are positional and must follow
// the member order of `Story`; the row's `author_tier` is left out here because it belongs to the
// group.
Story story_item(const db::Row& row) {
    return Story{i64_or(row, "id"),
                 i32_or(row, "user_id"),
                 str_or(row, "username"),
                 opt_str_or_none(row, "avatar_url"),
                 str_or(row, "media_type", "image"),
                 str_or(row, "media_url"),
                 opt_str_or_none(row, "content"),
                 str_or(row, "created_at"),
                 str_or(row, "expires_at")};
}

// Fills only the author's part, which is the same on each of his rows, so any of them will do. The
// list of stories stays empty: the caller must still append the story of the row passed in.
StoryGroup story_group(const db::Row& first) {
    StoryGroup group;
    group.user_id = i32_or(first, "user_id");
    group.username = str_or(first, "username");
    group.avatar_url = opt_str_or_none(first, "avatar_url");
    group.tier = str_or(first, "author_tier", "normal");
    return group;
}

// The viewer of a token that may be left out (or no longer held): none is
// an anonymous visitor.
std::optional<std::int32_t> optional_viewer(Ctx& ctx, const std::optional<std::string>& token) {
    if (!token) return std::nullopt;
    return session_user(ctx, SessionToken{std::string(trim_ws(*token))});
}

struct StoryCreateArgs {
    SessionToken token;
    std::string media_type;
    std::string media_url;
    std::optional<std::string> content;
};
constexpr std::string_view record_name(const StoryCreateArgs*) {
    return "StoryCreateArgs";
}
template <typename V, typename R>
requires same_record<R, StoryCreateArgs>
void visit(V& v, R& r) {
    // The names given here are the outer argument names, in camel case for commands, while the
    // result records use snake case. Changing one changes what callers must send.
    v.field("token", r.token);
    v.field("mediaType", r.media_type);
    v.field("mediaUrl", r.media_url);
    v.field("content", r.content);
}

struct NewStory {
    std::int64_t id = 0;
};
constexpr std::string_view record_name(const NewStory*) {
    return "NewStory";
}
template <typename V, typename R>
requires same_record<R, NewStory>
void visit(V& v, R& r) {
    v.field("id", r.id);
}

struct StoryReactArgs {
    SessionToken token;
    std::int64_t story_id = 0;
    std::string kind;
    std::string content;
};
constexpr std::string_view record_name(const StoryReactArgs*) {
    return "StoryReactArgs";
}
template <typename V, typename R>
requires same_record<R, StoryReactArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("storyId", r.story_id);
    v.field("kind", r.kind);
    v.field("content", r.content);
}

struct StoriesByUserArgs {
    std::int32_t target_user_id = 0;
    std::optional<std::string> token;
};
constexpr std::string_view record_name(const StoriesByUserArgs*) {
    return "StoriesByUserArgs";
}
template <typename V, typename R>
requires same_record<R, StoriesByUserArgs>
void visit(V& v, R& r) {
    v.field("targetUserId", r.target_user_id);
    v.field("token", r.token);
}

struct StoriesFeedArgs {
    std::optional<std::int64_t> limit;
    std::optional<std::string> token;
};
constexpr std::string_view record_name(const StoriesFeedArgs*) {
    return "StoriesFeedArgs";
}
template <typename V, typename R>
requires same_record<R, StoriesFeedArgs>
void visit(V& v, R& r) {
    v.field("limit", r.limit);
    v.field("token", r.token);
}

// --- stories_create ----------------------------------------------------------

NewStory stories_create(Ctx& ctx, const Caller& me, const StoryCreateArgs& r) {
    const auto& media_type = r.media_type;
    const auto& media_url = r.media_url;
    const auto& content = r.content;
    const auto author = me.user_id;
    // The normalised form is both checked and stored, so " Image " is accepted and saved as
    // "image".
    const auto kind = to_lower_unicode(trim_ws(media_type));
    if (kind != "image" && kind != "video") fail("media_type invalide (image ou video)");
    const std::string url(trim_ws(media_url));
    if (url.empty()) fail("media_url manquant");
    if (!is_web_address(url)) fail("media_url invalide (http ou https)");
    // A caption of blanks only becomes no caption, so it skips the length check and is bound as an
    // absent value.
    const auto caption = trimmed_or_none(content);
    if (caption && utf8_length(*caption) > kCaptionLimit) fail("Caption trop longue (max {})", kCaptionLimit);
    ctx.require_db();
    ensure_post_tables(ctx);
    auto stored = db_step("DB stories_create", [&] { return ctx.db().exec(kInsertStory, author, kind, url, caption); });
    return NewStory{static_cast<std::int64_t>(stored.last_insert_id)};
}

// --- stories_react -----------------------------------------------------------

Nothing stories_react(Ctx& ctx, const Caller& me, const StoryReactArgs& r) {
    const auto story_id = r.story_id;
    const auto& kind_given = r.kind;
    const auto& content_given = r.content;
    const auto viewer = me.user_id;
    if (story_id <= 0) fail("story_id invalide");
    const auto kind = to_lower_unicode(trim_ws(kind_given));
    if (kind != "emoji" && kind != "reply") fail("kind invalide (emoji ou reply)");
    const std::string content(trim_ws(content_given));
    if (content.empty()) fail("Contenu vide");
    // `kind` is already known to be one of two values, so anything but "emoji" means a reply. A
    // content of length 20 is refused as an emoji (limit 16) but accepted as a reply (limit 500).
    const auto limit = kind == "emoji" ? kEmojiLimit : kReplyLimit;
    if (utf8_length(content) > limit) fail("Contenu trop long (max {})", limit);
    ctx.require_db();
    ensure_post_tables(ctx);
    // An expired story and an unknown id both find no row and get the same error.
    auto live = db_step("DB stories_react lookup", [&] { return ctx.db().query_one(kLiveStory, story_id); });
    if (!live) fail("Story introuvable ou expirée");
    db_step("DB stories_react insert",
            [&] { return ctx.db().exec(kInsertStoryReaction, story_id, viewer, kind, content); });
    return nullptr;
}

// --- stories_by_user ---------------------------------------------------------

std::optional<StoryGroup> stories_by_user(Ctx& ctx, const Caller&, const StoriesByUserArgs& r) {
    const auto target = r.target_user_id;
    const auto viewer = optional_viewer(ctx, r.token);
    // An id that no user can have gives an empty answer, not an error, and does so before the
    // database is required.
    if (target <= 0) return std::nullopt;
    ctx.require_db();
    ensure_post_tables(ctx);
    auto statement = stories_where(viewer);
    // Bound last, after the viewer's values: viewer 7 asking for author 9 binds 7, 7, 7, 9, and an
    // anonymous visitor binds only 9. The id breaks ties between stories of the same second.
    statement.add(" AND s.user_id = ? ORDER BY s.created_at ASC, s.id ASC", target);
    auto rows = db_step("DB stories_by_user",
                        [&] { return ctx.db().query(statement.sql, std::span<const db::Value>(statement.values)); });
    // No live story, an unknown user and an author hidden from this viewer all end here, so the
    // caller cannot tell them apart.
    if (rows.empty()) return std::nullopt;
    auto group = story_group(rows.front());
    for (const auto& row : rows) group.stories.push_back(story_item(row));
    return group;
}

// --- stories_feed ------------------------------------------------------------

// The newest `limit` live stories, one group per author (each oldest first),
// the group with the newest story first; equal times keep the lower id first.
std::vector<StoryGroup> stories_feed(Ctx& ctx, const Caller&, const StoriesFeedArgs& r) {
    const auto limit = bounded_limit(r.limit, 100, 500);
    const auto viewer = optional_viewer(ctx, r.token);
    ctx.require_db();
    ensure_post_tables(ctx);
    auto statement = stories_where(viewer);
    // The limit counts stories, not authors, and the descending order makes it keep the newest.
    // With a limit of 2 and stories A 12:00, B 11:00, A 10:00, the last one is dropped and A's
    // group holds a single story.
    statement.add(" ORDER BY s.created_at DESC, s.id DESC LIMIT ?", limit);
    auto rows = db_step("DB stories_feed",
                        [&] { return ctx.db().query(statement.sql, std::span<const db::Value>(statement.values)); });
    // Turns the page oldest first, which the loop below relies on both for the order inside each
    // group and for `newest`.
    std::reverse(rows.begin(), rows.end());
    struct Group {
        std::int32_t author;
        std::string newest;
        StoryGroup record;
    };
    std::vector<Group> groups;
    for (const auto& row : rows) {
        const auto author = i32_or(row, "user_id");
        auto found = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.author == author; });
        // The group is created from the author's oldest row on the page; `insert` returns a valid
        // iterator to it even if the vector had to reallocate.
        if (found == groups.end()) found = groups.insert(groups.end(), Group{author, {}, story_group(row)});
        found->record.stories.push_back(story_item(row));
        // Overwritten on each row, so the author's last row, his newest, wins. Rows A 10:00, B
        // 11:00, A 12:00 leave A at 12:00 and B at 11:00.
        found->newest = str_or(row, "created_at");
    }
    std::stable_sort(groups.begin(), groups.end(), [](const Group& x, const Group& y) {
        // Comparing text is enough here: the timestamps share one fixed-width format running from
        // year to second, so alphabetical order is time order.
        if (x.newest != y.newest) return x.newest > y.newest;
        return x.author < y.author;
    });
    std::vector<StoryGroup> out;
    out.reserve(groups.size());
    for (auto& group : groups) out.push_back(std::move(group.record));
    return out;
}

}  // namespace

const ModuleDescriptor& stories_module() {
    // Static storage matters: the descriptor is built over this table and returned by reference,
    // so both must outlive the call. The read commands declare `Needs::None` because they resolve
    // their optional token themselves.
    static constexpr CommandBinding kCommands[] = {
        {.name = "stories_create", .fn = bind<stories_create>(), .needs = Needs::Session},
        {.name = "stories_react", .fn = bind<stories_react>(), .needs = Needs::Session},
        {.name = "stories_by_user", .fn = bind<stories_by_user>(), .needs = Needs::None},
        {.name = "stories_feed", .fn = bind<stories_feed>(), .needs = Needs::None},
    };
    static constexpr ModuleDescriptor kModule{"stories", kCommands};
    return kModule;
}

}  // namespace qzn
