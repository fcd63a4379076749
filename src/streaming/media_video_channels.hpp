#pragma once
// Video channels and the videos published in them. A user owns at most one
// channel, made on his first publication; a video is published from a file
// that already has a public http(s) address (a stream recording), so nothing
// is transferred: only its metadata is stored, kept for one month
// (`expires_at`). Any signed-in user reads every channel and video; only the
// channel's owner edits or deletes its videos.
#include <cstdint>
#include <optional>
#include <string>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/module.hpp"
#include "core/records.hpp"

namespace qzn {

// The `input` of `video_publish_from_record` (snake_case keys, or an array of
// exactly 8 values in this order).
struct VideoPublishInput {
    std::string title;
    std::string video_url;
    std::optional<std::string> description;
    std::optional<std::int64_t> duration_sec;
    std::optional<std::string> thumbnail_url;
    std::optional<std::string> category;
    std::optional<std::string> tags;  // a JSON document as text
    std::optional<std::string> channel_name;
};
constexpr std::string_view record_name(const VideoPublishInput*) {
    return "VideoPublishInput";
}
constexpr bool exact_positional_form(const VideoPublishInput*) {
    return true;
}
template <typename V, typename R>
requires same_record<R, VideoPublishInput>
void visit(V& v, R& r) {
    v.field("title", r.title);
    v.field("video_url", r.video_url);
    v.field("description", r.description);
    v.field("duration_sec", r.duration_sec);
    v.field("thumbnail_url", r.thumbnail_url);
    v.field("category", r.category);
    v.field("tags", r.tags);
    v.field("channel_name", r.channel_name);
}

// The `input` of `video_update_meta` (or an array of exactly 4 values): an
// absent field keeps the stored value.
struct VideoUpdateInput {
    std::optional<std::string> title;
    std::optional<std::string> description;
    std::optional<std::string> category;
    std::optional<std::string> tags;
};
constexpr std::string_view record_name(const VideoUpdateInput*) {
    return "VideoUpdateInput";
}
constexpr bool exact_positional_form(const VideoUpdateInput*) {
    return true;
}
template <typename V, typename R>
requires same_record<R, VideoUpdateInput>
void visit(V& v, R& r) {
    v.field("title", r.title);
    v.field("description", r.description);
    v.field("category", r.category);
    v.field("tags", r.tags);
}

// One published video; `description` is read only when asked for, else
// null.
struct PublishedVideo {
    std::int64_t id = 0;
    std::int64_t channel_id = 0;
    std::string channel_name;
    std::optional<std::string> channel_avatar_url;  // null when empty
    std::string title;
    std::optional<std::string> description;
    std::optional<std::int64_t> duration_sec;
    std::string video_url;
    std::optional<std::string> thumbnail_url;
    std::int64_t views = 0;
    std::int64_t likes = 0;
    std::optional<std::string> category;
    std::optional<std::string> tags;
    std::string published_at;
};
constexpr std::string_view record_name(const PublishedVideo*) {
    return "PublishedVideo";
}
template <typename V, typename R>
requires same_record<R, PublishedVideo>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("channel_id", r.channel_id);
    v.field("channel_name", r.channel_name);
    v.field("channel_avatar_url", r.channel_avatar_url);
    v.field("title", r.title);
    v.field("description", r.description);
    v.field("duration_sec", r.duration_sec);
    v.field("video_url", r.video_url);
    v.field("thumbnail_url", r.thumbnail_url);
    v.field("views", r.views);
    v.field("likes", r.likes);
    v.field("category", r.category);
    v.field("tags", r.tags);
    v.field("published_at", r.published_at);
}

struct VideoChannel {
    std::int64_t id = 0;
    std::int32_t owner_id = 0;
    std::string owner_username;
    std::optional<std::string> owner_avatar_url;  // null when empty
    std::string name;
    std::optional<std::string> avatar_url;
    std::int64_t followers_count = 0;
    std::string created_at;
};
constexpr std::string_view record_name(const VideoChannel*) {
    return "VideoChannel";
}
template <typename V, typename R>
requires same_record<R, VideoChannel>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("owner_id", r.owner_id);
    v.field("owner_username", r.owner_username);
    v.field("owner_avatar_url", r.owner_avatar_url);
    v.field("name", r.name);
    v.field("avatar_url", r.avatar_url);
    v.field("followers_count", r.followers_count);
    v.field("created_at", r.created_at);
}

// Never fail: unreadable columns give the field's default.
PublishedVideo read_published_video_row(const db::Row& row, bool with_description);
VideoChannel read_video_channel_row(const db::Row& row);

// Creates `video_channels` and `videos_published` (with their late columns
// and the indexes the lists use) and gives rows without an expiry their
// publication time plus one month. Every statement is idempotent; fails with
// the failing step's text.
void ensure_video_tables(Ctx& ctx);

// `video_publish_from_record`, `video_update_meta`, `videos_list_published`,
// `video_channels_list`, `video_channel_get`, `video_get`, `video_delete`;
// the bring-up step `ensure_video_tables`.
const ModuleDescriptor& media_video_channels_module();

}  // namespace qzn
