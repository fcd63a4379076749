#pragma once
// Watch parties: a shared viewing of one source (a YouTube or Twitch address,
// a video of the platform, an RTMP stream) hosted by one user and optionally
// shown under one of his groups. A party is scheduled, set live and ended by
// its host; any signed-in user reads, joins and leaves it, and the stored
// viewer count is recounted from the open viewer rows after every join and
// leave.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/args.hpp"
#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/module.hpp"
#include "core/records.hpp"

namespace qzn {

// A group id given as a text (a blank one is no group) or as a whole number
// (taken as its decimal text).
struct WatchPartyGroupId {
    std::optional<std::string> id;

    using ts_form = std::optional<json>;
    static WatchPartyGroupId read_arg(const Args& a, std::string_view key);
};

// The `input` of `watch_party_create` (snake_case keys, or an array of two to
// five values in this order).
struct WatchPartyCreateInput {
    std::string source_kind;
    std::string source_url;
    std::optional<std::string> title;
    WatchPartyGroupId group_id;
    std::optional<std::string> scheduled_at;  // handed to the database as given
};
constexpr std::string_view record_name(const WatchPartyCreateInput*) {
    return "WatchPartyCreateInput";
}
constexpr bool positional_form(const WatchPartyCreateInput*) {
    return true;
}
template <typename V, typename R>
requires same_record<R, WatchPartyCreateInput>
void visit(V& v, R& r) {
    v.field("source_kind", r.source_kind);
    v.field("source_url", r.source_url);
    v.field("title", r.title);
    v.field("group_id", r.group_id);
    v.field("scheduled_at", r.scheduled_at);
}

// One watch party.
struct WatchParty {
    std::int64_t id = 0;
    std::int32_t host_id = 0;
    std::string host_username;
    std::optional<std::string> host_avatar_url;  // null when empty
    std::optional<std::string> group_id;
    std::optional<std::string> group_name;      // null when empty
    std::optional<std::string> group_icon_url;  // null when empty
    std::string source_kind;
    std::string source_url;
    std::optional<std::string> title;
    std::string status;
    std::optional<std::string> scheduled_at;
    std::optional<std::string> started_at;
    std::optional<std::string> ended_at;
    std::int64_t viewer_count = 0;
    std::string created_at;
};
constexpr std::string_view record_name(const WatchParty*) {
    return "WatchParty";
}
template <typename V, typename R>
requires same_record<R, WatchParty>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("host_id", r.host_id);
    v.field("host_username", r.host_username);
    v.field("host_avatar_url", r.host_avatar_url);
    v.field("group_id", r.group_id);
    v.field("group_name", r.group_name);
    v.field("group_icon_url", r.group_icon_url);
    v.field("source_kind", r.source_kind);
    v.field("source_url", r.source_url);
    v.field("title", r.title);
    v.field("status", r.status);
    v.field("scheduled_at", r.scheduled_at);
    v.field("started_at", r.started_at);
    v.field("ended_at", r.ended_at);
    v.field("viewer_count", r.viewer_count);
    v.field("created_at", r.created_at);
}

// Refuses anything but "youtube", "twitch", "quenzo_video" and "rtmp", byte for
// byte: "source_kind inconnu : « {kind} »".
void validate_source_kind(std::string_view kind);

// The party's status when `user_id` hosts it; else "Watch party introuvable."
// or "Seul l'hôte peut modifier cette watch party.".
std::string require_watch_party_host(Ctx& ctx, std::int64_t party_id, std::int32_t user_id);

// One party from a row of the party query; never fails.
WatchParty read_watch_party_row(const db::Row& row);

// Creates the two party tables when the versioned migration has not yet, and
// adds the indexes the live and scheduled lists read in order.
void ensure_watch_party_tables(Ctx& ctx);

// The eight watch-party commands and the bring-up step
// `ensure_watch_party_tables`.
const ModuleDescriptor& media_watch_party_module();

}  // namespace qzn
