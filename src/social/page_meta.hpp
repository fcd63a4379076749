#pragma once
// Reading the preview fields of a web page (title, description, image, site
// name, video) out of its HTML by plain text search, the way the two preview
// commands have always read them. The `link_meta` set serves post link cards,
// the `og_*` set direct-message previews; they match attributes, choose
// between tags and decode entities differently, and each command keeps its
// own so that its answers stay as they were.
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace qzn {

// Post link cards.
std::optional<std::string> meta_attr(std::string_view tag, std::string_view name);
std::optional<std::string> meta_lookup(std::string_view page, std::initializer_list<std::string_view> keys);
std::optional<std::string> page_title(std::string_view page);
std::string unescape_html(std::string_view text);
std::string absolute_url(std::string_view base, std::string_view value);

// Direct-message previews.
std::optional<std::string> og_attr(std::string_view tag, std::string_view name);
std::optional<std::string> og_meta(std::string_view page, std::string_view key);
std::optional<std::string> og_page_title(std::string_view page);
std::string og_unescape(std::string_view text);
std::string og_absolute_url(std::string_view base, std::string_view value);

// Bytes as UTF-8 text, each invalid sequence replaced by U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

}  // namespace qzn
