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

#include "core/args.hpp"
#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/json.hpp"
#include "core/module.hpp"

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

    static VideoPublishInput read(const Args& a);
};

// The `input` of `video_update_meta` (or an array of exactly 4 values): an
// absent field keeps the stored value.
struct VideoUpdateInput {
    std::optional<std::string> title;
    std::optional<std::string> description;
    std::optional<std::string> category;
    std::optional<std::string> tags;

    static VideoUpdateInput read(const Args& a);
};

// One published video (14 fields); `description` is read only when asked
// for, else null. Never fails: unreadable columns give the field's default.
json read_published_video_row(const db::Row& row, bool with_description);
// One video channel (8 fields); never fails.
json read_video_channel_row(const db::Row& row);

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
