/*
 * Turns typed names, emoji and colours into the text to be stored, or stops with a French message
 * through fail. Optional values first pass through trimmed_present, which folds absent and blank
 * input into one empty result, so the length and format tests after it see non-empty text. Channel
 * names are transformed before they are measured, while category names are measured as trimmed.
 * Nothing here queries the database; channel_category_of reads a row that was already fetched.
 */
#include "groups/channel_input.hpp"

#include <algorithm>

#include "core/db_steps.hpp"
#include "core/errors.hpp"
#include "core/text.hpp"

namespace qzn {

namespace {

constexpr std::size_t kChannelNameMax = 32;
constexpr std::size_t kChannelNameMin = 2;
constexpr std::size_t kEmojiMax = 255;
constexpr std::size_t kCategoryNameMax = 64;

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Absent, or the trimmed text when something is left.
std::optional<std::string_view> trimmed_present(const std::optional<std::string>& text) {
    // The result is a view rather than a copy, so the validators build a new std::string from it
    // before they return.
    if (!text) return std::nullopt;
    const auto trimmed = trim_ws(*text);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

}  // namespace

// Repeated separators collapse because a hyphen is added only when the last kept character is not
// one: "Salon  Général_2" becomes "salon-gnral-2".
std::string slugify_channel_name(std::string_view name) {
    std::string out;
    // Bytes of multi-byte characters are all >= 0x80 and are dropped one by
    // one, so walking bytes drops each non-ASCII character whole.
    for (const char c : trim_ws(name)) {
        if (c >= 'A' && c <= 'Z') {
            out.push_back(static_cast<char>(c - 'A' + 'a'));
        } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            out.push_back(c);
        } else if (c == ' ' || c == '-' || c == '_') {
            if (!out.empty() && out.back() != '-') out.push_back('-');
            // A leading hyphen is never kept, so nothing is pushed on an
            // empty text.
        }
    }
    while (!out.empty() && out.back() == '-') out.pop_back();
    if (out.size() > kChannelNameMax) out.resize(kChannelNameMax);
    return out;
}

std::string voice_channel_name(std::string_view name) {
    return std::string(utf8_prefix(trim_ws(name), kChannelNameMax));
}

std::string channel_name_for_type(std::string_view channel_type, std::string_view name) {
    auto stored = channel_type == "voice" ? voice_channel_name(name) : slugify_channel_name(name);
    // The minimum applies to the stored form, not to what was typed: "é!a" slugs to "a" and is
    // refused for a text channel, while a voice channel keeps its three characters and passes.
    if (utf8_length(stored) < kChannelNameMin) fail("Nom trop court (min 2 caractères)");
    return stored;
}

std::optional<std::string> validate_channel_emoji(const std::optional<std::string>& emoji) {
    const auto trimmed = trimmed_present(emoji);
    if (!trimmed) return std::nullopt;
    if (trimmed->find_first_of("\n\r") != std::string_view::npos) fail("Emoji invalide");
    if (utf8_length(*trimmed) > kEmojiMax) fail("Emoji trop long");
    return std::string(*trimmed);
}

std::optional<std::string> normalize_channel_color(const std::optional<std::string>& color) {
    const auto trimmed = trimmed_present(color);
    if (!trimmed) return std::nullopt;
    // The size test comes first, so front and begin + 1 are read only on seven bytes; "#A1B2C3" is
    // accepted, "#abc" is not.
    const bool well_formed = trimmed->size() == 7 && trimmed->front() == '#' &&
                             std::all_of(trimmed->begin() + 1, trimmed->end(), is_hex_digit);
    if (!well_formed) fail("Couleur invalide (attendu #rrggbb)");
    return to_lower_ascii(*trimmed);
}

std::string validate_category_name(std::string_view name) {
    const auto trimmed = trim_ws(name);
    if (trimmed.empty()) fail("Nom de catégorie requis.");
    if (utf8_length(trimmed) > kCategoryNameMax) fail("Nom trop long (max 64 caractères).");
    return std::string(trimmed);
}

std::optional<std::string> validate_category_color(const std::optional<std::string>& color) {
    const auto trimmed = trimmed_present(color);
    if (!trimmed) return std::nullopt;
    // Sizes count the hash, so 4 means #RGB and 7 means #RRGGBB; front is valid because blank text
    // has already returned.
    if (trimmed->front() != '#' || (trimmed->size() != 4 && trimmed->size() != 7))
        fail("Couleur invalide (format #RGB ou #RRGGBB attendu).");
    if (!std::all_of(trimmed->begin() + 1, trimmed->end(), is_hex_digit))
        fail("Couleur invalide (caractères hexadécimaux attendus).");
    return std::string(*trimmed);
}

ChannelCategory channel_category_of(const db::Row& row, std::string_view group_id) {
    return ChannelCategory{i64_or(row, "id"), str_or(row, "group_id", group_id), str_or(row, "name"),
                           opt_str_or_none(row, "color"), i32_or(row, "position")};
}

}  // namespace qzn
