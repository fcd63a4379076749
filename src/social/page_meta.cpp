/*
 * Finds titles, meta values and addresses in HTML by text search, without building a tree, and
 * turns raw bytes into valid UTF-8. Both sets of functions share the tag scanner, the title
 * scanner and the entity replacer; above these, the link-card set trims before decoding entities
 * and the og set decodes before trimming. The scanners return views into the page, so its text
 * must outlive them, while the public functions return strings of their own. An absent field comes
 * back as nullopt, and no state is kept between calls.
 */
#include "social/page_meta.hpp"

#include <utility>
#include <vector>

#include "core/text.hpp"
#include "platform/net_guard.hpp"

namespace qzn {

namespace {

// Folds ASCII only and ignores the locale; bytes of multi-byte UTF-8 characters pass unchanged, so
// positions found stay valid in the original text.
char fold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The first position of `needle` at or after `from`, ASCII letters compared
// without regard to case.
std::size_t find_ci(std::string_view text, std::string_view needle, std::size_t from = 0) {
    if (needle.size() > text.size()) return std::string_view::npos;
    for (std::size_t i = from; i + needle.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < needle.size() && fold(text[i + k]) == fold(needle[k])) ++k;
        if (k == needle.size()) return i;
    }
    return std::string_view::npos;
}

bool is_html_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// `from` must not be empty, since an empty text is found at every position and the loop would not
// end.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    std::size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        // Steps over the inserted text so that it is not searched again in this pass: replacing
        // "&amp;" in "&amp;amp;" gives "&amp;", not "&".
        pos += to.size();
    }
    return text;
}

// Each pair runs over the whole result of the pair before it, so the order of the list is part of
// the outcome.
std::string replace_entities(std::string_view text,
                             std::initializer_list<std::pair<std::string_view, std::string_view>> list) {
    std::string out(text);
    for (const auto& [entity, replacement] : list) out = replace_all(std::move(out), entity, replacement);
    return out;
}

// The meta tags of a page in document order: "<meta" up to the first ">".
std::vector<std::string_view> meta_tags(std::string_view page) {
    std::vector<std::string_view> tags;
    std::size_t pos = 0;
    while (true) {
        const auto start = find_ci(page, "<meta", pos);
        if (start == std::string_view::npos) break;
        const auto end = page.find('>', start);
        // A last tag without its ">" is dropped and ends the scan, as nothing complete can follow
        // it.
        if (end == std::string_view::npos) break;
        tags.push_back(page.substr(start, end - start + 1));
        pos = end + 1;
    }
    return tags;
}

// The raw text between "<title...>" and "</title>".
std::optional<std::string_view> raw_title(std::string_view page) {
    const auto open = find_ci(page, "<title");
    if (open == std::string_view::npos) return std::nullopt;
    const auto gt = page.find('>', open);
    if (gt == std::string_view::npos) return std::nullopt;
    // Searching from after the opening tag keeps the length below from going negative. For
    // "<title>Hi</title>", open is 0, gt is 6 and close is 9, so two characters from position 7
    // are returned.
    const auto close = find_ci(page, "</title>", gt + 1);
    if (close == std::string_view::npos) return std::nullopt;
    return page.substr(gt + 1, close - gt - 1);
}

std::optional<std::string> non_empty(std::string text) {
    if (text.empty()) return std::nullopt;
    return text;
}

}  // namespace

// Returns the quoted value raw, neither trimmed nor decoded. `name` must not be empty, because
// each retry moves forward by its length.
std::optional<std::string> meta_attr(std::string_view tag, std::string_view name) {
    std::size_t from = 0;
    while (true) {
        const auto at = find_ci(tag, name, from);
        if (at == std::string_view::npos) return std::nullopt;
        from = at + name.size();
        const char before = at > 0 ? tag[at - 1] : '\0';
        // The name must follow whitespace, so looking for "name" passes over "data-name" and goes
        // on to a later match.
        if (before != ' ' && before != '\t' && before != '\n' && before != '\r') continue;
        std::size_t p = from;
        while (p < tag.size() && is_html_space(tag[p])) ++p;
        if (p >= tag.size() || tag[p] != '=') continue;
        ++p;
        while (p < tag.size() && is_html_space(tag[p])) ++p;
        if (p >= tag.size()) return std::nullopt;
        const char quote = tag[p];
        // Once the equals sign is found there is no retry: an unquoted or unclosed value gives
        // nullopt.
        if (quote != '"' && quote != '\'') return std::nullopt;
        const auto end = tag.find(quote, p + 1);
        if (end == std::string_view::npos) return std::nullopt;
        return std::string(tag.substr(p + 1, end - p - 1));
    }
}

// `keys` is in order of preference and must be lower case, since only the page's keys are lowered
// before the exact comparison.
std::optional<std::string> meta_lookup(std::string_view page, std::initializer_list<std::string_view> keys) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto tag : meta_tags(page)) {
        auto key = meta_attr(tag, "property");
        // `name` is read only when `property` is absent; an empty property still counts as
        // present.
        if (!key) key = meta_attr(tag, "name");
        auto content = meta_attr(tag, "content");
        if (!key || !content) continue;
        entries.emplace_back(to_lower_unicode(*key), unescape_html(trim_ws(*content)));
    }
    for (const auto wanted : keys) {
        for (const auto& [key, content] : entries) {
            if (key != wanted) continue;
            if (!content.empty()) return content;
            // Only the first tag with a wanted key is considered; if its content is empty, the
            // search moves to the next key. With keys a, b and tags a="", a="X", b="Y", the answer
            // is "Y".
            break;
        }
    }
    return std::nullopt;
}

std::optional<std::string> page_title(std::string_view page) {
    const auto raw = raw_title(page);
    if (!raw) return std::nullopt;
    // Trimming comes before decoding, so a space made from an entity at either end stays. An empty
    // title becomes nullopt.
    return non_empty(unescape_html(trim_ws(*raw)));
}

std::string unescape_html(std::string_view text) {
    return replace_entities(text, {{"&amp;", "&"},
                                   {"&quot;", "\""},
                                   {"&#39;", "'"},
                                   {"&#x27;", "'"},
                                   {"&apos;", "'"},
                                   {"&lt;", "<"},
                                   {"&gt;", ">"},
                                   {"&nbsp;", " "}});
}

std::string absolute_url(std::string_view base, std::string_view value) {
    if (value.starts_with("http://") || value.starts_with("https://")) return std::string(value);
    // A value that cannot be resolved against the base is returned as it stands, so a UrlError
    // does not reach the caller.
    try {
        return platform::resolve_url(base, value).serialised;
    } catch (const platform::UrlError&) {
        return std::string(value);
    }
}

// Stricter on spacing than meta_attr: name, equals sign and quote must touch, and only the first
// occurrence of the pattern is tried. The value is decoded, then trimmed, so the trim also sees
// characters that came from entities.
std::optional<std::string> og_attr(std::string_view tag, std::string_view name) {
    const auto pattern = to_lower_ascii(name) + "=";
    const auto at = find_ci(tag, pattern);
    if (at == std::string_view::npos) return std::nullopt;
    const auto p = at + pattern.size();
    if (p >= tag.size()) return std::nullopt;
    const char quote = tag[p];
    if (quote != '"' && quote != '\'') return std::nullopt;
    const auto end = tag.find(quote, p + 1);
    if (end == std::string_view::npos) return std::nullopt;
    return std::string(trim_ws(og_unescape(tag.substr(p + 1, end - p - 1))));
}

// Takes the first tag in page order whose property or name matches and whose content is not empty.
// Unlike meta_lookup, an empty match does not end the search: with a="" followed by a="X", the
// answer is "X".
std::optional<std::string> og_meta(std::string_view page, std::string_view key) {
    const auto wanted = to_lower_unicode(key);
    for (const auto tag : meta_tags(page)) {
        const auto property = og_attr(tag, "property");
        const auto name = og_attr(tag, "name");
        const bool matches =
            (property && to_lower_unicode(*property) == wanted) || (name && to_lower_unicode(*name) == wanted);
        if (!matches) continue;
        if (auto content = og_attr(tag, "content"); content && !content->empty()) return content;
    }
    return std::nullopt;
}

std::optional<std::string> og_page_title(std::string_view page) {
    const auto raw = raw_title(page);
    if (!raw) return std::nullopt;
    return non_empty(std::string(trim_ws(og_unescape(*raw))));
}

// Has no entry for "&#x27;", which unescape_html does decode; here that entity stays in the text.
std::string og_unescape(std::string_view text) {
    return replace_entities(text, {{"&amp;", "&"},
                                   {"&lt;", "<"},
                                   {"&gt;", ">"},
                                   {"&quot;", "\""},
                                   {"&#39;", "'"},
                                   {"&apos;", "'"},
                                   {"&nbsp;", " "}});
}

std::string og_absolute_url(std::string_view base, std::string_view value) {
    if (value.starts_with("http://") || value.starts_with("https://")) return std::string(value);
    // A value starting with two slashes names its own host and takes only the scheme from the
    // base. This test must precede the single-slash one, which would match it too.
    if (value.starts_with("//"))
        return std::string(base.starts_with("https://") ? "https:" : "http:") + std::string(value);
    if (value.starts_with("/")) {
        const auto scheme_end = base.find("://");
        if (scheme_end != std::string_view::npos) {
            // Starts after the "://" so that the slash found is the one ending the host. If there
            // is none, substr with npos keeps the whole base.
            const auto slash = base.find('/', scheme_end + 3);
            return std::string(base.substr(0, slash)) + std::string(value);
        }
    }
    // A relative value replaces what follows the base's last slash: a base path /p/q with a.png
    // gives /p/a.png. Dot segments are not resolved.
    const auto last = base.rfind('/');
    return std::string(base.substr(0, last)) + "/" + std::string(value);
}

std::string decode_utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::size_t i = 0;
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    while (i < bytes.size()) {
        const unsigned char b0 = byte(i);
        if (b0 < 0x80) {
            out.push_back(static_cast<char>(b0));
            ++i;
            continue;
        }
        int need = 0;
        // Bounds for the second byte only; later bytes may be 80 to BF. The narrower cases refuse
        // overlong forms (E0, F0), surrogates (ED) and code points above U+10FFFF (F4).
        unsigned char low = 0x80, high = 0xBF;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            need = 1;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            need = 2;
            if (b0 == 0xE0) low = 0xA0;
            if (b0 == 0xED) high = 0x9F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            need = 3;
            if (b0 == 0xF0) low = 0x90;
            if (b0 == 0xF4) high = 0x8F;
        } else {
            // A stray continuation byte, or a lead byte that no valid sequence starts with, is
            // replaced on its own.
            out += kReplacement;
            ++i;
            continue;
        }
        // The longest valid prefix of the sequence is replaced as one.
        std::size_t k = 1;
        bool valid = true;
        for (; k <= static_cast<std::size_t>(need); ++k) {
            if (i + k >= bytes.size()) {
                valid = false;
                break;
            }
            const unsigned char b = byte(i + k);
            const unsigned char lo = k == 1 ? low : 0x80;
            const unsigned char hi = k == 1 ? high : 0xBF;
            if (b < lo || b > hi) {
                valid = false;
                break;
            }
        }
        if (valid) {
            out.append(bytes.substr(i, static_cast<std::size_t>(need) + 1));
            i += static_cast<std::size_t>(need) + 1;
        } else {
            out += kReplacement;
            // k counts the bytes accepted before the failure, so the offending byte is read again
            // as a new start. E2 82 41 fails at k = 2: one replacement is written, two bytes are
            // skipped and the "A" is kept. A sequence cut off by the end of input also gives one
            // replacement.
            i += k;
        }
    }
    return out;
}

}  // namespace qzn
