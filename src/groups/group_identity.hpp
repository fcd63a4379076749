#pragma once
// Small helpers the group commands share when they found or edit a group:
// the group id, the name rules, the place (country, city and the coordinates
// of a known city), the picked icon and the look-alike folding of names.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/args.hpp"
#include "core/json.hpp"
#include "core/records.hpp"

namespace qzn {

// 12 upper-case hexadecimal characters from 6 secure random bytes.
std::string new_group_id();

// The text without control characters (U+0000–U+001F, U+007F–U+009F), cut to
// its first `limit` remaining characters; nothing else changes.
std::string strip_controls_truncate(std::string_view text, std::size_t limit);

struct Coordinates {
    double latitude = 0;
    double longitude = 0;
};

// The coordinates of a known city: with a country, the first row matching
// both; without one, the first row matching the city. The city is compared
// lower-cased, the country upper-cased, both exactly.
std::optional<Coordinates> lookup_city_coords(const std::optional<std::string>& country,
                                              const std::optional<std::string>& city);

// A group's place as stored: the country when it is two ASCII letters
// (upper-cased), the city trimmed and cleaned (at most 120 characters), and
// the coordinates of the city when it is known.
struct GroupPlace {
    std::optional<std::string> country;
    std::optional<std::string> city;
    std::optional<Coordinates> coordinates;
};
GroupPlace normalize_group_place(const std::optional<std::string>& country, const std::optional<std::string>& city);

// A group name trimmed and checked: empty answers `empty_refusal`, more than
// 60 characters "Nom trop long (max 60 caractères)".
std::string checked_group_name(std::string_view raw, const char* empty_refusal);

// An image picked as a group icon.
struct PickedIcon {
    std::string filename;
    std::string mime;
    std::string base64;
};
constexpr std::string_view record_name(const PickedIcon*) {
    return "PickedIcon";
}
// Sent as an object or as an array of its three texts.
constexpr bool positional_form(const PickedIcon*) {
    return true;
}
template <typename V, typename R>
requires same_record<R, PickedIcon>
void visit(V& v, R& r) {
    v.field("filename", r.filename);
    v.field("mime", r.mime);
    v.field("base64", r.base64);
}
inline constexpr std::size_t kMaxIconBytes = 2 * 1024 * 1024;
inline constexpr const char* kIconTooHeavy = "Icône trop lourde (max 2 Mo)";

// The `icon` argument: absent or null is no icon; an object with the three
// texts (other members ignored) or an array of three texts.
std::optional<PickedIcon> read_picked_icon(const Args& a, std::string_view key = "icon");
// The stored form "data:{mime};base64,{base64}" of an icon that is a PNG,
// JPEG, WEBP or GIF in valid Base64 of at most 2 MiB; otherwise fails with
// "Icône trop lourde (max 2 Mo)" or "Icône invalide (PNG, JPG, WEBP ou GIF)".
std::string checked_icon_data_url(const PickedIcon& icon);

// The media type of a file from the text after its name's last dot (the
// whole name without a dot), ASCII case ignored.
std::string mime_from_extension(std::string_view filename);

// A name folded for look-alike comparison: French accents to their letter,
// capitals to small letters, 0 1 3 4 5 7 to o i e a s t, every other
// character except 2 6 8 9 dropped.
std::string fold_name_for_match(std::string_view text);

}  // namespace qzn
