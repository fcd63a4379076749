#pragma once
// Privacy settings: one row of `user_privacy` per user (who sees the
// profile, whether the online status shows, who may ask for friendship or
// write, discovery, read receipts, family mode, default post audience), the
// commands of the settings screen and the content rule every reader honours.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/module.hpp"
#include "core/records.hpp"
#include "social/friendships.hpp"

namespace qzn {

// One user's settings; the defaults are the table's column defaults, which
// also stand for a user without a row.
struct PrivacySettings {
    std::string profile_visibility = "public";  // public | friends | private
    bool show_online_status = true;
    std::string friend_request_policy = "everyone";  // everyone | friends-of-friends | nobody
    std::string dm_policy = "friends";               // everyone | friends | nobody
    bool searchable_in_discover = true;
    bool read_receipts = true;
    bool family_safe_mode = false;
    std::string post_default_visibility = "public";  // public | friends | followers
};
// Sent and answered by the settings screen; the sent form may also be an
// array of the members in this order.
constexpr std::string_view record_name(const PrivacySettings*) {
    return "PrivacyDTO";
}
constexpr bool positional_form(const PrivacySettings*) {
    return true;
}
template <typename V, typename R>
requires same_record<R, PrivacySettings>
void visit(V& v, R& r) {
    v.field("profile_visibility", r.profile_visibility);
    v.field("show_online_status", r.show_online_status);
    v.field("friend_request_policy", r.friend_request_policy);
    v.field("dm_policy", r.dm_policy);
    v.field("searchable_in_discover", r.searchable_in_discover);
    v.field("read_receipts", r.read_receipts);
    v.field("family_safe_mode", r.family_safe_mode);
    v.field("post_default_visibility", r.post_default_visibility);
}

// Creates `user_privacy` and its late column once per process; fails
// "user_privacy create: {e}".
void ensure_privacy_table(Ctx& ctx);

// The user's settings, the defaults when the user has no row; fails
// "{label}: {e}" when the row cannot be read. Makes sure the table exists.
PrivacySettings read_privacy(Ctx& ctx, std::int32_t user_id, std::string_view label = "user_privacy read");

// Whether a viewer may see a user's content: always himself, always an
// accepted friend, anyone else on a public profile unless the pair is
// blocked.
bool allow_view_content(bool is_self, FriendStatus status, std::string_view profile_visibility);

// The same rule read from the database for a viewer (absent: an anonymous
// visitor, who sees public profiles only).
bool may_view_content(Ctx& ctx, std::optional<std::int32_t> viewer, std::int32_t target);

// A condition true when the user `u.id` chose to hide the online status.
inline constexpr std::string_view kOnlineStatusHidden =
    "EXISTS (SELECT 1 FROM user_privacy pv WHERE pv.user_id = u.id AND pv.show_online_status = 0)";

const ModuleDescriptor& privacy_module();

}  // namespace qzn
