#pragma once
// Highlight clips shared on the platform: short game moments of one player,
// rows of `highlights` with their video and thumbnail addresses, their place
// in a recorded stream, a score (the number of reactions once people react)
// and an approval state. Manual clips wait for a decision by staff or by
// their own player; automatic and staff clips are approved at once. (The
// local clip files of the recorder live in streaming/highlights.)
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/module.hpp"
#include "core/records.hpp"

namespace qzn {

// Creates `highlights` and brings an older table up to date (late columns,
// indexes, the expiry back-fill). Every statement is conditional, so running
// it again changes nothing. Fails with the failing step's text.
void ensure_highlights_table(Ctx& ctx);

// One highlight as every highlight command answers it.
struct Highlight {
    std::int64_t id = 0;
    std::int32_t player_id = 0;
    std::string player_username;
    std::optional<std::string> player_avatar_url;
    std::optional<std::int32_t> party_id;
    std::optional<std::string> game;
    std::string kind = "multikill";
    std::optional<std::string> video_url;
    std::optional<std::string> thumbnail_url;
    std::optional<std::int64_t> duration_sec;
    std::int32_t score = 0;
    std::string created_at;
    std::optional<std::int64_t> vod_id;
    std::optional<std::int64_t> t_start_sec;
    std::optional<std::int64_t> t_end_sec;
    std::string approval_status = "approved";
    std::optional<std::int32_t> approved_by;
    std::string clip_type = "auto";
};
constexpr std::string_view record_name(const Highlight*) {
    return "Highlight";
}
template <typename V, typename R>
requires same_record<R, Highlight>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("player_id", r.player_id);
    v.field("player_username", r.player_username);
    v.field("player_avatar_url", r.player_avatar_url);
    v.field("party_id", r.party_id);
    v.field("game", r.game);
    v.field("kind", r.kind);
    v.field("video_url", r.video_url);
    v.field("thumbnail_url", r.thumbnail_url);
    v.field("duration_sec", r.duration_sec);
    v.field("score", r.score);
    v.field("created_at", r.created_at);
    v.field("vod_id", r.vod_id);
    v.field("t_start_sec", r.t_start_sec);
    v.field("t_end_sec", r.t_end_sec);
    v.field("approval_status", r.approval_status);
    v.field("approved_by", r.approved_by);
    v.field("clip_type", r.clip_type);
}

// A row of the highlight query; an odd column takes its neutral value and
// never fails the row.
Highlight read_highlight_row(const db::Row& row);

// Fails with "kind inconnu : « {kind} »" unless `kind` is exactly one of the
// five moment kinds (same bytes, same case).
void validate_highlight_kind(std::string_view kind);

// The ten reaction kinds, in the order the refusal message lists them.
inline constexpr std::array<std::string_view, 10> kHighlightReactionKinds = {
    "like", "love", "laugh", "wow", "sad", "angry", "approve", "reject", "cold", "fire"};
// Whether `kind` is one of them, compared byte for byte.
bool is_allowed_reaction_kind(std::string_view kind);

const ModuleDescriptor& media_highlights_module();

}  // namespace qzn
