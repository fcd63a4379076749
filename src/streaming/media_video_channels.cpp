/*
 * Publishes, edits, deletes and lists videos, and keeps the two tables behind them, where a user
 * owns one channel and a channel holds many videos. A publication passes its text, range and quota
 * checks before the first write, then finds or creates the caller's channel and inserts the video
 * under it. Edits and deletes compare the caller with the owner of the video's channel before they
 * write. Reads join each video to its channel, or each channel to its user, and turn rows into
 * records through the two readers defined after the anonymous namespace. The module descriptor at
 * the end ties the handlers to their command names and lists the step that brings the tables up.
 */
#include "streaming/media_video_channels.hpp"

#include <string>
#include <string_view>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/text.hpp"
#include "core/text_bounds.hpp"
#include "social/post_records.hpp"
#include "streaming/media_storage.hpp"

namespace qzn {

namespace {

// `uk_owner` holds each user to one channel. `channel_for_publication` counts on it: without that
// key, two first publications at once would both succeed and leave two channels.
constexpr std::string_view kCreateVideoChannels =
    "CREATE TABLE IF NOT EXISTS `video_channels` ("
    "`id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT, "
    "`owner_id` INT NOT NULL, "
    "`name` VARCHAR(255) NOT NULL, "
    "`avatar_url` VARCHAR(512) NULL, "
    "`followers_count` INT UNSIGNED NOT NULL DEFAULT 0, "
    "`created_at` TIMESTAMP NOT NULL DEFAULT current_timestamp(), "
    "PRIMARY KEY (`id`), "
    "UNIQUE KEY `uk_owner` (`owner_id`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci";
// The foreign key needs `video_channels` to exist already, and deleting a channel row deletes its
// videos with it. `file_size` and `expires_at` are not declared here; the two ALTER statements
// below add them, on a new table as on an existing one.
constexpr std::string_view kCreateVideos =
    "CREATE TABLE IF NOT EXISTS `videos_published` ("
    "`id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT, "
    "`channel_id` BIGINT UNSIGNED NOT NULL, "
    "`title` VARCHAR(255) NOT NULL, "
    "`description` TEXT NULL, "
    "`duration_sec` INT UNSIGNED NULL, "
    "`video_url` VARCHAR(512) NOT NULL, "
    "`thumbnail_url` VARCHAR(512) NULL, "
    "`views` INT UNSIGNED NOT NULL DEFAULT 0, "
    "`likes` INT UNSIGNED NOT NULL DEFAULT 0, "
    "`category` VARCHAR(64) NULL, "
    "`tags` JSON NULL, "
    "`published_at` TIMESTAMP NOT NULL DEFAULT current_timestamp(), "
    "PRIMARY KEY (`id`), "
    "KEY `idx_channel_published` (`channel_id`, `published_at`), "
    "KEY `idx_category` (`category`), "
    "CONSTRAINT `fk_video_channel` FOREIGN KEY (`channel_id`) REFERENCES `video_channels` (`id`) ON DELETE CASCADE"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci";
// IF NOT EXISTS lets the step run again on a table that has the column. Rows already stored get
// NULL.
constexpr std::string_view kAddFileSize =
    "ALTER TABLE `videos_published` ADD COLUMN IF NOT EXISTS `file_size` BIGINT NULL";
// Nullable, so that rows from before the column can exist until the backfill gives them a date.
constexpr std::string_view kAddExpiresAt =
    "ALTER TABLE `videos_published` ADD COLUMN IF NOT EXISTS `expires_at` DATETIME NULL";
// Touches only rows without an end date, so running it again leaves dates already set alone. The
// month is a calendar one: a video published on 31 January ends on the last day of February.
constexpr std::string_view kBackfillExpiry =
    "UPDATE `videos_published` SET `expires_at` = DATE_ADD(`published_at`, INTERVAL 1 MONTH) WHERE `expires_at` IS "
    "NULL";
// The newest videos of the whole platform (Discover polls them) and of one
// category, and the directory of channels by followers, each read from an
// index in its order instead of sorting every row.
constexpr std::string_view kAddListIndexes =
    "ALTER TABLE `videos_published` ADD INDEX IF NOT EXISTS `idx_published` (`published_at`), "
    "ADD INDEX IF NOT EXISTS `idx_category_published` (`category`, `published_at`)";
// A creator's videos by end of retention: the expiring-media poll of every
// client reads its owner's few rows from here.
constexpr std::string_view kAddExpiryIndex =
    "ALTER TABLE `videos_published` ADD INDEX IF NOT EXISTS `idx_channel_expires` (`channel_id`, `expires_at`)";
// `kChannelSelect` names this index in its FORCE INDEX, and the server refuses a statement that
// names an index the table lacks. Renaming or dropping it therefore breaks both channel reads.
constexpr std::string_view kAddDirectoryIndex =
    "ALTER TABLE `video_channels` ADD INDEX IF NOT EXISTS `idx_followers_created` (`followers_count`, `created_at`)";

// The channel (or the video) drives the join, so that the lists read their
// own index in order and stop at the limit; left to itself the optimizer
// starts from the other table, or scans the channels, and sorts every row.
constexpr std::string_view kChannelSelect =
    "SELECT c.id, c.owner_id, c.name, c.avatar_url, c.followers_count, DATE_FORMAT(c.created_at, "
    "'%Y-%m-%dT%H:%i:%sZ') AS created_at, u.username AS owner_username, COALESCE(NULLIF(TRIM(u.avatar_url), ''), '') "
    "AS owner_avatar_url FROM video_channels c FORCE INDEX FOR ORDER BY (`idx_followers_created`) STRAIGHT_JOIN users "
    "u "
    "ON u.id = c.owner_id";
// All three sort keys descend, so the index can be walked backwards: InnoDB ends each secondary
// index entry with the primary key, which also settles ties on `id`.
const std::string kListVideoChannels =
    fmt::format("{} ORDER BY c.followers_count DESC, c.created_at DESC, c.id DESC LIMIT 100", kChannelSelect);
// The forced index is limited to ORDER BY, and this statement has none, so the row can still be
// found by its primary key.
const std::string kGetChannel = fmt::format("{} WHERE c.id = ? LIMIT 1", kChannelSelect);

// `description` is left out, which is why the lists call `read_published_video_row` with false. A
// NULL or blank channel avatar becomes '' here, and the reader then turns '' into no value. The Z
// in the date format is literal text and DATE_FORMAT converts nothing, so it is true only while
// the session's time zone is UTC.
constexpr std::string_view kVideoSelect =
    "SELECT v.id, v.channel_id, v.title, v.duration_sec, v.video_url, v.thumbnail_url, v.views, v.likes, "
    "v.category, CAST(v.tags AS CHAR) AS tags, DATE_FORMAT(v.published_at, '%Y-%m-%dT%H:%i:%sZ') AS published_at, "
    "c.name AS channel_name, COALESCE(NULLIF(TRIM(c.avatar_url), ''), '') AS channel_avatar_url FROM "
    "videos_published v STRAIGHT_JOIN video_channels c ON c.id = v.channel_id";
// Videos published in the same second keep a fixed order, newest id first.
constexpr std::string_view kNewestFirst = " ORDER BY v.published_at DESC, v.id DESC LIMIT 100";
// No filter: the order by `published_at` matches `idx_published`.
const std::string kListAll = fmt::format("{}{}", kVideoSelect, kNewestFirst);
// `idx_category_published` groups the rows by category and dates them inside it, so one category
// is already in order.
const std::string kListByCategory = fmt::format("{} WHERE v.category = ?{}", kVideoSelect, kNewestFirst);
// The same pattern with `idx_channel_published`: equality on the channel, then the date.
const std::string kListByChannel = fmt::format("{} WHERE v.channel_id = ?{}", kVideoSelect, kNewestFirst);
// The placeholders take the channel first and the category second; the call in
// `videos_list_published` passes them in that order.
const std::string kListByChannelAndCategory =
    fmt::format("{} WHERE v.channel_id = ? AND v.category = ?{}", kVideoSelect, kNewestFirst);
// The one video select that carries `description`. It finds a single row by primary key, so the
// join order needs no forcing.
constexpr std::string_view kGetVideo =
    "SELECT v.id, v.channel_id, v.title, v.description, v.duration_sec, v.video_url, v.thumbnail_url, v.views, "
    "v.likes, v.category, CAST(v.tags AS CHAR) AS tags, DATE_FORMAT(v.published_at, '%Y-%m-%dT%H:%i:%sZ') AS "
    "published_at, c.name AS channel_name, COALESCE(NULLIF(TRIM(c.avatar_url), ''), '') AS channel_avatar_url FROM "
    "videos_published v JOIN video_channels c ON c.id = v.channel_id WHERE v.id = ? LIMIT 1";

// `uk_owner` means there is at most one row to find.
constexpr std::string_view kChannelOfOwner = "SELECT id FROM video_channels WHERE owner_id = ? LIMIT 1";
// The widths of the video's text columns, in characters: title and channel
// name, addresses, category.
constexpr std::size_t kVideoNameChars = 255;
constexpr std::size_t kVideoAddressChars = 512;
constexpr std::size_t kVideoCategoryChars = 64;

// The other columns take their defaults: no avatar, 0 followers and the current time.
constexpr std::string_view kInsertVideoChannel = "INSERT INTO video_channels (owner_id, name) VALUES (?, ?)";
// The size is NULL when the media host could not measure the file.
constexpr std::string_view kInsertVideo =
    "INSERT INTO videos_published (channel_id, title, description, duration_sec, video_url, thumbnail_url, "
    "category, tags, file_size, expires_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, DATE_ADD(NOW(), INTERVAL 1 MONTH))";
// A video has no owner column of its own; its owner is whoever owns its channel.
constexpr std::string_view kVideoOwner =
    "SELECT c.owner_id FROM videos_published v JOIN video_channels c ON c.id = v.channel_id WHERE v.id = ? LIMIT 1";
// A NULL parameter keeps the stored value, so an edit can replace a field but cannot set it back
// to NULL. With title NULL and category "music", the title stays and the category changes.
constexpr std::string_view kUpdateVideo =
    "UPDATE videos_published SET title = COALESCE(?, title), description = COALESCE(?, description), category = "
    "COALESCE(?, category), tags = COALESCE(?, tags) WHERE id = ?";
// Filters on the id alone, so the ownership check has to come before it.
constexpr std::string_view kDeleteVideo = "DELETE FROM videos_published WHERE id = ?";

// Used when the first publication gives no channel name or a blank one.
constexpr std::string_view kDefaultChannelName = "Ma chaîne";
constexpr std::string_view kVideoNotFound = "Vidéo introuvable.";
constexpr std::string_view kOwnerOnly = "Seul le propriétaire de la chaîne peut modifier cette vidéo.";

// Other players and the TV loop load these addresses: only http(s) ones.
void require_web_address(std::string_view address, std::string_view refusal) {
    // The caller supplies the refusal, so the message can say which address was wrong.
    if (!is_web_address(address)) fail(std::string(refusal));
}

// Undoes the COALESCE of the selects, which send '' for a missing avatar: the record then holds no
// value instead of an empty address.
std::optional<std::string> null_if_empty(const db::Row& row, std::string_view column) {
    auto v = opt_str_or_none(row, column);
    if (v && v->empty()) v.reset();
    return v;
}

// The token is read first, the session checked once the whole record is read.
struct VideoPublishArgs {
    SessionToken token;
    VideoPublishInput input;
};
// The pointer only selects the overload by type; it is never read.
constexpr std::string_view record_name(const VideoPublishArgs*) {
    return "VideoPublishArgs";
}
template <typename V, typename R>
requires same_record<R, VideoPublishArgs>
void visit(V& v, R& r) {
    // Fields are visited in the order written here, and the note on the struct relies on the token
    // coming first.
    v.field("token", r.token);
    v.field("input", r.input);
}

struct VideoPublishResult {
    std::int64_t channel_id = 0;
    std::int64_t video_id = 0;
};
constexpr std::string_view record_name(const VideoPublishResult*) {
    return "VideoPublishResult";
}
template <typename V, typename R>
requires same_record<R, VideoPublishResult>
void visit(V& v, R& r) {
    // The result's keys are in snake case, unlike `videoId` and `channelId` in the arguments
    // below.
    v.field("channel_id", r.channel_id);
    v.field("video_id", r.video_id);
}

struct VideoUpdateArgs {
    SessionToken token;
    std::int64_t video_id = 0;
    VideoUpdateInput input;
};
constexpr std::string_view record_name(const VideoUpdateArgs*) {
    return "VideoUpdateArgs";
}
template <typename V, typename R>
requires same_record<R, VideoUpdateArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    // The key is `videoId` while the member is `video_id`; renaming the member must leave the key
    // as it is, or callers stop matching.
    v.field("videoId", r.video_id);
    v.field("input", r.input);
}

// Both filters are optional and independent, which gives the four cases handled by
// `videos_list_published`.
struct VideosPublishedArgs {
    SessionToken token;
    std::optional<std::int64_t> channel_id;
    std::optional<std::string> category;
};
constexpr std::string_view record_name(const VideosPublishedArgs*) {
    return "VideosPublishedArgs";
}
template <typename V, typename R>
requires same_record<R, VideosPublishedArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("channelId", r.channel_id);
    v.field("category", r.category);
}

struct VideoChannelArgs {
    SessionToken token;
    std::int64_t channel_id = 0;
};
constexpr std::string_view record_name(const VideoChannelArgs*) {
    return "VideoChannelArgs";
}
template <typename V, typename R>
requires same_record<R, VideoChannelArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("channelId", r.channel_id);
}

struct VideoArgs {
    SessionToken token;
    std::int64_t video_id = 0;
};
constexpr std::string_view record_name(const VideoArgs*) {
    return "VideoArgs";
}
template <typename V, typename R>
requires same_record<R, VideoArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("videoId", r.video_id);
}

// The owner of the video's channel; "Vidéo introuvable." without a video.
std::int32_t video_owner(Ctx& ctx, std::int64_t video_id) {
    const auto row = db_step("SELECT video owner", [&] { return ctx.db().query_one(kVideoOwner, video_id); });
    // Has to come before the row is dereferenced below.
    if (!row) fail(std::string(kVideoNotFound));
    return i32_or(*row, "owner_id");
}

// A missing video fails inside `video_owner` with its own message, so the refusal here always
// concerns a video that exists.
void require_video_owner(Ctx& ctx, std::int64_t video_id, std::int32_t caller) {
    if (video_owner(ctx, video_id) != caller) fail(std::string(kOwnerOnly));
}

// 0 means the user has no channel. It cannot be mistaken for a real one, since AUTO_INCREMENT ids
// start at 1.
std::int64_t channel_of_owner(Ctx& ctx, std::int32_t owner) {
    const auto row = db_step("SELECT channel for owner", [&] { return ctx.db().query_one(kChannelOfOwner, owner); });
    return row ? i64_or(*row, "id") : 0;
}

// The caller's channel, made on his first publication. Two first
// publications at once both find none: the one whose insert meets the other's
// row publishes into that row.
std::int64_t channel_for_publication(Ctx& ctx, std::int32_t owner, const std::optional<std::string>& wanted_name) {
    if (const auto existing = channel_of_owner(ctx, owner)) return existing;
    // `trimmed` and `name` are views that own no text, so `wanted_name` must stay alive until the
    // insert is done. "  Studio " gives "Studio"; a name made only of spaces gives the default.
    const auto trimmed = wanted_name ? trim_ws(*wanted_name) : std::string_view();
    const auto name = trimmed.empty() ? kDefaultChannelName : trimmed;
    // The insert has its own try because a duplicate key is an expected outcome here and must be
    // recognised before it becomes a failure.
    try {
        return static_cast<std::int64_t>(ctx.db().exec(kInsertVideoChannel, owner, name).last_insert_id);
    } catch (const db::DbError& e) {
        // Say two requests of one owner both read 0: the first inserts channel 12, the second is
        // refused by `uk_owner`, reads again and also returns 12. If the second read finds
        // nothing, or the error is of another kind, the code goes on to log and fail.
        if (e.is_duplicate_key())
            if (const auto raced = channel_of_owner(ctx, owner)) return raced;
        kDbLog.warn("INSERT video_channel: {}", e.what());
        fail("INSERT video_channel: {}", e.what());
    }
}

// The values a publication and an edit both write, against their columns.
void require_video_text_columns(std::string_view title, const std::optional<std::string>& description,
                                const std::optional<std::string>& category, const std::optional<std::string>& tags) {
    require_text_within("title", title, kVideoNameChars);
    // Measured in bytes, not characters, because a TEXT column is limited in bytes: an accented
    // letter counts for two or more.
    require_bytes_within("description", description);
    if (category) require_text_within("category", *category, kVideoCategoryChars);
    // The column is of type JSON, so the text has to be valid JSON and not merely short enough.
    require_json_text("tags", tags);
}

// Every value of the video's row against its column, before the channel is
// made for it.
void require_video_columns(std::string_view title, std::string_view video_url, const VideoPublishInput& input) {
    require_video_text_columns(title, input.description, input.category, input.tags);
    // The bounds are those of the INT UNSIGNED column.
    require_in_range("duration_sec", input.duration_sec, 0, kIntUnsignedMax);
    require_text_within("video_url", video_url, kVideoAddressChars);
    if (input.thumbnail_url) require_text_within("thumbnail_url", *input.thumbnail_url, kVideoAddressChars);
    // Trimmed as `channel_for_publication` trims it, so the length tested is the length stored.
    // The test also applies when the caller already has a channel and the name goes unused.
    if (input.channel_name) require_text_within("channel_name", trim_ws(*input.channel_name), kVideoNameChars);
}

// Checks that need no database come first, then the quota, then the channel, then the video.
// Keeping this order means that refused input writes nothing, not even an empty channel.
VideoPublishResult video_publish_from_record(Ctx& ctx, const Caller& me, const VideoPublishArgs& r) {
    const auto& input = r.input;
    const auto caller = me.user_id;
    // The trimmed title is what gets checked and stored; the same goes for the video address.
    const auto title = trim_ws(input.title);
    if (title.empty()) fail("Le titre est requis.");
    const auto video_url = trim_ws(input.video_url);
    if (video_url.empty()) fail("L'URL de la vidéo est requise.");
    require_web_address(video_url, "L'URL de la vidéo doit commencer par http:// ou https://.");
    // A thumbnail is optional: an absent or empty one passes, anything else must be a web address.
    if (input.thumbnail_url && !input.thumbnail_url->empty())
        require_web_address(*input.thumbnail_url, "L'URL de la miniature doit commencer par http:// ou https://.");
    require_video_columns(title, video_url, input);
    ctx.require_db();
    // The quota is checked before anything is written, the channel included.
    const auto size = quota_checked_size(ctx, caller, std::string(video_url));
    // Must precede the video's insert, whose foreign key needs an existing channel id.
    const auto channel_id = channel_for_publication(ctx, caller, input.channel_name);
    // The nine values follow the column order of `kInsertVideo`. The database works out the tenth,
    // `expires_at`, from its own clock: a video published on 10 March ends on 10 April.
    const auto video_id = db_step("INSERT video_publish_from_record", [&] {
        return ctx.db()
            .exec(kInsertVideo, channel_id, title, input.description, input.duration_sec, video_url,
                  input.thumbnail_url, input.category, input.tags, size)
            .last_insert_id;
    });
    // Both members are 64-bit integers, so swapping them would still compile; the order is
    // channel, then video.
    return VideoPublishResult{channel_id, static_cast<std::int64_t>(video_id)};
}

// Ownership is settled before the new values are looked at, so someone else's edit is refused as
// such whatever it contains.
Nothing video_update_meta(Ctx& ctx, const Caller& me, const VideoUpdateArgs& r) {
    const auto video_id = r.video_id;
    const auto& input = r.input;
    ctx.require_db();
    require_video_owner(ctx, video_id, me.user_id);
    // A blank title keeps the stored one; the other fields take what is given.
    std::optional<std::string> title;
    // Left unset, the title reaches the statement as NULL and COALESCE keeps the stored one. "
    // Live  " is stored as "Live".
    if (input.title && !trim_ws(*input.title).empty()) title = std::string(trim_ws(*input.title));
    // An unset title is checked as an empty string. The temporary from `value_or` lives until the
    // call ends, long enough for the view parameter.
    require_video_text_columns(title.value_or(""), input.description, input.category, input.tags);
    db_step("UPDATE video_update_meta",
            [&] { ctx.db().exec(kUpdateVideo, title, input.description, input.category, input.tags, video_id); });
    return nullptr;
}

// The caller is unnamed because the result does not depend on who asks: a session is required, but
// the list is the same for every user.
std::vector<PublishedVideo> videos_list_published(Ctx& ctx, const Caller&, const VideosPublishedArgs& r) {
    const auto& channel_id = r.channel_id;
    ctx.require_db();
    const auto category = trim_optional_text(r.category);
    // An empty category counts as no filter, so channel 5 with category "" lists the whole of
    // channel 5.
    const bool by_category = category && !category->empty();
    // The lambda runs at once so that `rows` can be const. The test for both filters must stay
    // first: after the channel test it would never be reached, and the category would be ignored.
    const auto rows = [&] {
        if (channel_id && by_category)
            return db_step("SELECT videos_list_published[chan+cat]",
                           [&] { return ctx.db().query(kListByChannelAndCategory, *channel_id, *category); });
        if (channel_id)
            return db_step("SELECT videos_list_published[chan]",
                           [&] { return ctx.db().query(kListByChannel, *channel_id); });
        if (by_category)
            return db_step("SELECT videos_list_published[cat]",
                           [&] { return ctx.db().query(kListByCategory, *category); });
        return db_step("SELECT videos_list_published", [&] { return ctx.db().query(kListAll); });
    }();
    std::vector<PublishedVideo> out;
    out.reserve(rows.size());
    // False matches the list selects, which do not fetch the description.
    for (const auto& row : rows) out.push_back(read_published_video_row(row, false));
    return out;
}

std::vector<VideoChannel> video_channels_list(Ctx& ctx, const Caller&, const NoArgs&) {
    ctx.require_db();
    const auto rows = db_step("SELECT video_channels_list", [&] { return ctx.db().query(kListVideoChannels); });
    std::vector<VideoChannel> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(read_video_channel_row(row));
    return out;
}

// An unknown id is an error here, whereas the list simply comes back empty when there are no
// channels.
VideoChannel video_channel_get(Ctx& ctx, const Caller&, const VideoChannelArgs& r) {
    const auto channel_id = r.channel_id;
    ctx.require_db();
    const auto row = db_step("SELECT video_channel_get", [&] { return ctx.db().query_one(kGetChannel, channel_id); });
    if (!row) fail("Chaîne introuvable.");
    return read_video_channel_row(*row);
}

PublishedVideo video_get(Ctx& ctx, const Caller&, const VideoArgs& r) {
    const auto video_id = r.video_id;
    ctx.require_db();
    const auto row = db_step("SELECT video_get", [&] { return ctx.db().query_one(kGetVideo, video_id); });
    if (!row) fail(std::string(kVideoNotFound));
    // True because `kGetVideo` is the select that fetches the description.
    return read_published_video_row(*row, true);
}

// Only the video's row goes; the channel stays, even if this was its last video.
Nothing video_delete(Ctx& ctx, const Caller& me, const VideoArgs& r) {
    const auto video_id = r.video_id;
    ctx.require_db();
    require_video_owner(ctx, video_id, me.user_id);
    db_step("DELETE video_delete", [&] { ctx.db().exec(kDeleteVideo, video_id); });
    return nullptr;
}

}  // namespace

// Reads columns by name, so a select that feeds it must keep the aliases used here, `channel_name`
// and `channel_avatar_url` included. Dates arrive already formatted by the SQL and are copied as
// text.
PublishedVideo read_published_video_row(const db::Row& row, bool with_description) {
    PublishedVideo v;
    v.id = i64_or(row, "id");
    v.channel_id = i64_or(row, "channel_id");
    v.channel_name = str_or(row, "channel_name");
    v.channel_avatar_url = null_if_empty(row, "channel_avatar_url");
    v.title = str_or(row, "title");
    // Without the flag, the description keeps the record's initial value.
    if (with_description) v.description = opt_str_or_none(row, "description");
    // Kept optional so that an unknown duration stays distinct from one of 0 seconds.
    v.duration_sec = opt_i64_or_none(row, "duration_sec");
    v.video_url = str_or(row, "video_url");
    v.thumbnail_url = opt_str_or_none(row, "thumbnail_url");
    v.views = i64_or(row, "views");
    v.likes = i64_or(row, "likes");
    v.category = opt_str_or_none(row, "category");
    v.tags = opt_str_or_none(row, "tags");
    v.published_at = str_or(row, "published_at");
    return v;
}

VideoChannel read_video_channel_row(const db::Row& row) {
    VideoChannel c;
    c.id = i64_or(row, "id");
    c.owner_id = i32_or(row, "owner_id");
    c.owner_username = str_or(row, "owner_username");
    // Only the owner's avatar needs the empty test: `kChannelSelect` turns a NULL there into '',
    // while the channel's own `avatar_url` comes through unchanged.
    c.owner_avatar_url = null_if_empty(row, "owner_avatar_url");
    c.name = str_or(row, "name");
    c.avatar_url = opt_str_or_none(row, "avatar_url");
    c.followers_count = i64_or(row, "followers_count");
    c.created_at = str_or(row, "created_at");
    return c;
}

// The order matters: channels before videos for the foreign key, and `expires_at` before both the
// backfill and the index that use it. Each statement can be repeated, so the step can run on a
// database that is already up to date.
void ensure_video_tables(Ctx& ctx) {
    // One connection is held for the whole sequence, so every statement runs in the same session,
    // in order.
    auto conn = ctx.db().acquire();
    db_step("video_channels ensure_schema create", [&] { exec_schema_change(*conn, kCreateVideoChannels); });
    db_step("videos_published ensure_schema create", [&] { exec_schema_change(*conn, kCreateVideos); });
    db_step("videos_published ensure_schema file_size", [&] { exec_schema_change(*conn, kAddFileSize); });
    db_step("videos_published ensure_schema expires_at", [&] { exec_schema_change(*conn, kAddExpiresAt); });
    // Rows inserted by `kInsertVideo` already have their date; this concerns the ones stored
    // without it.
    db_step("videos_published backfill expires_at", [&] { conn->exec_text(kBackfillExpiry); });
    db_step("videos_published ensure_schema indexes", [&] {
        exec_schema_change(*conn, kAddListIndexes);
        exec_schema_change(*conn, kAddDirectoryIndex);
        exec_schema_change(*conn, kAddExpiryIndex);
    });
}

// The tables are static because the descriptor and the returned reference outlive the call. A new
// handler can be reached only once it has a line here, and `Needs::Session` goes with each that
// takes a `Caller`.
const ModuleDescriptor& media_video_channels_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "video_publish_from_record", .fn = bind<video_publish_from_record>(), .needs = Needs::Session},
        {.name = "video_update_meta", .fn = bind<video_update_meta>(), .needs = Needs::Session},
        {.name = "videos_list_published", .fn = bind<videos_list_published>(), .needs = Needs::Session},
        {.name = "video_channels_list", .fn = bind<video_channels_list>(), .needs = Needs::Session},
        {.name = "video_channel_get", .fn = bind<video_channel_get>(), .needs = Needs::Session},
        {.name = "video_get", .fn = bind<video_get>(), .needs = Needs::Session},
        {.name = "video_delete", .fn = bind<video_delete>(), .needs = Needs::Session},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_video_tables", ensure_video_tables}};
    static constexpr ModuleDescriptor kModule{"media_video_channels", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
