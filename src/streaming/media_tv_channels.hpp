#pragma once
// TV channels: a user's list of clips and published videos that loops around
// the clock, the same picture for every viewer at the same moment. Each item
// keeps its own copy of its source's title, address, thumbnail and duration,
// so the schedule and the player read `tv_channel_items` alone. What is on
// air is computed on each call from the items and the database clock, the
// loop anchored at the Unix epoch; nothing is stored.
//
// Commands: `tv_channels_list`, `tv_channel_create`, `tv_channel_delete`,
// `tv_channel_items_list`, `tv_channel_remove_item`, `tv_channel_now_playing`,
// `tv_channel_add_item` and `tv_channel_fill_top_clips`. The tables come from
// the versioned migrations; the bring-up step below declares the channel
// table the same way ahead of them, with the index the list is ordered by.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/module.hpp"
#include "core/records.hpp"

namespace qzn {

struct TvChannel {
    std::int64_t id = 0;
    std::int32_t owner_id = 0;
    std::string owner_username;
    std::optional<std::string> owner_avatar_url;
    std::string title;
    std::optional<std::string> description;
    std::optional<std::string> cover_url;
    std::int64_t item_count = 0;
    std::int64_t total_duration_sec = 0;
    std::int64_t clip_count = 0;
    std::string created_at;
};
constexpr std::string_view record_name(const TvChannel*) {
    return "TvChannel";
}
template <typename V, typename R>
requires same_record<R, TvChannel>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("owner_id", r.owner_id);
    v.field("owner_username", r.owner_username);
    v.field("owner_avatar_url", r.owner_avatar_url);
    v.field("title", r.title);
    v.field("description", r.description);
    v.field("cover_url", r.cover_url);
    v.field("item_count", r.item_count);
    v.field("total_duration_sec", r.total_duration_sec);
    v.field("clip_count", r.clip_count);
    v.field("created_at", r.created_at);
}

struct TvChannelItem {
    std::int64_t id = 0;
    std::int64_t tv_channel_id = 0;
    std::int64_t position = 0;
    std::string source_kind;
    std::int64_t source_id = 0;
    std::string title;
    std::string video_url;
    std::optional<std::string> thumbnail_url;
    std::int64_t duration_sec = 0;
    std::string created_at;
};
constexpr std::string_view record_name(const TvChannelItem*) {
    return "TvChannelItem";
}
template <typename V, typename R>
requires same_record<R, TvChannelItem>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("tv_channel_id", r.tv_channel_id);
    v.field("position", r.position);
    v.field("source_kind", r.source_kind);
    v.field("source_id", r.source_id);
    v.field("title", r.title);
    v.field("video_url", r.video_url);
    v.field("thumbnail_url", r.thumbnail_url);
    v.field("duration_sec", r.duration_sec);
    v.field("created_at", r.created_at);
}

// Readers never fail: a missing or NULL column gives the field's default.
TvChannel read_tv_channel(const db::Row& row);
TvChannelItem read_tv_channel_item(const db::Row& row);

// Passes when `user_id` owns the channel; fails with "Chaîne introuvable.",
// "Seul le propriétaire peut modifier cette chaîne." or "SELECT tv_channel
// owner: {e}". Staff get no exception.
void require_tv_channel_owner(Ctx& ctx, std::int64_t channel_id, std::int32_t user_id);

// How many items a channel may hold when its owner adds to it: 50 for the
// owner and official tiers, 25 for contributors, 10 for everyone else.
std::int64_t tv_channel_item_cap(std::string_view tier);

// Where the loop stands at `now` (Unix seconds) over items of these
// durations, in list order: the current item's index and the seconds since it
// began. Durations of 0 or less never play. Nothing when the loop is empty.
struct TvPlace {
    std::int64_t total_duration_sec = 0;
    std::size_t item_index = 0;
    std::int64_t offset_sec = 0;
};
std::optional<TvPlace> tv_channel_place(const std::vector<std::int64_t>& durations, std::int64_t now);

// Creates `tv_channels` as the migrations do, with the creation-time index
// `idx_created`, or adds that index to the table they made; fails with
// "tv_channels create: {e}" or "tv_channels idx_created: {e}".
void ensure_tv_channels_table(Ctx& ctx);

const ModuleDescriptor& media_tv_channels_module();

}  // namespace qzn
