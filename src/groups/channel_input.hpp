#pragma once
// What users type for channels and channel categories, checked and put in the
// form that is stored: channel names, emoji and colours, category names and
// colours, and the category record the screens receive.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/db.hpp"
#include "core/json.hpp"
#include "core/records.hpp"

namespace qzn {

// The stored name of a text channel: lower-case ASCII letters and digits,
// single hyphens between words, at most 32 characters (possibly empty).
std::string slugify_channel_name(std::string_view name);

// The stored name of a voice channel: trimmed and cut to 32 characters.
std::string voice_channel_name(std::string_view name);

// The stored name of a channel of either type (exactly "voice" selects the
// voice rule); refuses a name shorter than 2 characters with
// "Nom trop court (min 2 caractères)".
std::string channel_name_for_type(std::string_view channel_type, std::string_view name);

// Absent or blank gives none; otherwise the trimmed emoji, refused with
// "Emoji invalide" (a line break) or "Emoji trop long" (over 255 characters).
std::optional<std::string> validate_channel_emoji(const std::optional<std::string>& emoji);

// Absent or blank gives none; otherwise "#rrggbb" in lower case, refused
// with "Couleur invalide (attendu #rrggbb)".
std::optional<std::string> normalize_channel_color(const std::optional<std::string>& color);

// The trimmed name of a category, refused when blank or over 64 characters.
std::string validate_category_name(std::string_view name);

// Absent or blank gives none; otherwise "#RGB" or "#RRGGBB" kept as typed.
std::optional<std::string> validate_category_color(const std::optional<std::string>& color);

// One category as the screens read it.
struct ChannelCategory {
    std::int64_t id = 0;
    std::string group_id;
    std::string name;
    std::optional<std::string> color;
    std::int32_t position = 0;
};
constexpr std::string_view record_name(const ChannelCategory*) {
    return "ChannelCategory";
}
template <typename V, typename R>
requires same_record<R, ChannelCategory>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("groupId", r.group_id);
    v.field("name", r.name);
    v.field("color", r.color);
    v.field("position", r.position);
}

// The listed group id stands in for an unreadable `group_id`.
ChannelCategory channel_category_of(const db::Row& row, std::string_view group_id);

}  // namespace qzn
