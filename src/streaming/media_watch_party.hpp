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
#include "core/json.hpp"
#include "core/module.hpp"

namespace qzn {

// The `input` of `watch_party_create` (snake_case keys, or an array of two to
// five values in this order). Group ids are texts; a number is taken as its
// decimal text.
struct WatchPartyCreateInput {
    std::string source_kind;
    std::string source_url;
    std::optional<std::string> title;
    std::optional<std::string> group_id;
    std::optional<std::string> scheduled_at;  // handed to the database as given

    static WatchPartyCreateInput read(const Args& a);
};

// Refuses anything but "youtube", "twitch", "quenzo_video" and "rtmp", byte for
// byte: "source_kind inconnu : « {kind} »".
void validate_source_kind(std::string_view kind);

// The party's status when `user_id` hosts it; else "Watch party introuvable."
// or "Seul l'hôte peut modifier cette watch party.".
std::string require_watch_party_host(Ctx& ctx, std::int64_t party_id, std::int32_t user_id);

// One party record (16 fields) from a row of the party query; never fails.
json read_watch_party_row(const db::Row& row);

// Creates the two party tables when the versioned migration has not yet, and
// adds the indexes the live and scheduled lists read in order.
void ensure_watch_party_tables(Ctx& ctx);

// The eight watch-party commands and the bring-up step
// `ensure_watch_party_tables`.
const ModuleDescriptor& media_watch_party_module();

}  // namespace qzn
