#pragma once
// Articles: one piece of long-form writing (title, excerpt, Markdown body,
// cover, tags, category) owned by its author and opened by a unique slug.
// Only the author edits, publishes or archives it; every signed-in user reads
// a published article, and the author alone reads his drafts and archived
// ones. The `articles` table comes with the media-hub migration; these
// commands never create it.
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

// The `input` of `article_create` (snake_case keys, or an array of the title,
// the slug and up to five of the optional values in this order).
struct ArticleCreateInput {
    std::string title;
    std::string slug;
    std::optional<std::string> excerpt;
    std::optional<std::string> content_md;
    std::optional<std::string> cover_url;
    std::optional<std::string> tags;  // a JSON document as text
    std::optional<std::string> category;

    static ArticleCreateInput read(const Args& a);
};

// The `input` of `article_update` (or an array of exactly its six values): an
// absent or null field keeps the stored value.
struct ArticleUpdateInput {
    std::optional<std::string> title;
    std::optional<std::string> excerpt;
    std::optional<std::string> content_md;
    std::optional<std::string> cover_url;
    std::optional<std::string> tags;
    std::optional<std::string> category;

    static ArticleUpdateInput read(const Args& a);
};

// The stored form of a slug: trimmed, lower-cased, ASCII letters and digits
// kept, every run of other characters turned into one hyphen, no hyphen at
// either end. May be empty ("ééé", "---").
std::string slugify(std::string_view text);

// Succeeds when `caller` wrote the article; "Article introuvable." without a
// row, "Seul l'auteur peut modifier cet article." for anyone else (staff
// included).
void require_article_author(Ctx& ctx, std::int64_t article_id, std::int32_t caller);

// One article (16 fields); the body is read only when asked for, else null.
// Never fails: unreadable columns give the field's fallback.
json read_article_row(const db::Row& row, bool with_body);

// Adds the (category, status, published_at) index of the listing by
// category to an `articles` table made without it; nothing when there is no
// table yet or the index is there.
void ensure_articles_category_index(Ctx& ctx);

// `article_create`, `article_update`, `article_publish`, `article_archive`,
// `article_get_by_slug`, `articles_list_published`, `articles_increment_views`.
const ModuleDescriptor& media_articles_module();

}  // namespace qzn
