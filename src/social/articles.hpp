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

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/module.hpp"
#include "core/records.hpp"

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
};
constexpr std::string_view record_name(const ArticleCreateInput*) {
    return "ArticleCreateInput";
}
constexpr bool positional_form(const ArticleCreateInput*) {
    return true;
}
template <typename V, typename R>
requires same_record<R, ArticleCreateInput>
void visit(V& v, R& r) {
    v.field("title", r.title);
    v.field("slug", r.slug);
    v.field("excerpt", r.excerpt);
    v.field("content_md", r.content_md);
    v.field("cover_url", r.cover_url);
    v.field("tags", r.tags);
    v.field("category", r.category);
}

// The `input` of `article_update` (or an array of exactly its six values): an
// absent or null field keeps the stored value.
struct ArticleUpdateInput {
    std::optional<std::string> title;
    std::optional<std::string> excerpt;
    std::optional<std::string> content_md;
    std::optional<std::string> cover_url;
    std::optional<std::string> tags;
    std::optional<std::string> category;
};
constexpr std::string_view record_name(const ArticleUpdateInput*) {
    return "ArticleUpdateInput";
}
constexpr bool positional_form(const ArticleUpdateInput*) {
    return true;
}
constexpr bool exact_positional_form(const ArticleUpdateInput*) {
    return true;
}
template <typename V, typename R>
requires same_record<R, ArticleUpdateInput>
void visit(V& v, R& r) {
    v.field("title", r.title);
    v.field("excerpt", r.excerpt);
    v.field("content_md", r.content_md);
    v.field("cover_url", r.cover_url);
    v.field("tags", r.tags);
    v.field("category", r.category);
}

// The stored form of a slug: trimmed, lower-cased, ASCII letters and digits
// kept, every run of other characters turned into one hyphen, no hyphen at
// either end. May be empty ("ééé", "---").
std::string slugify(std::string_view text);

// Succeeds when `caller` wrote the article; "Article introuvable." without a
// row, "Seul l'auteur peut modifier cet article." for anyone else (staff
// included).
void require_article_author(Ctx& ctx, std::int64_t article_id, std::int32_t caller);

// One article; the body is read only when asked for, else null.
struct Article {
    std::int64_t id = 0;
    std::int32_t author_id = 0;
    std::string author_username;
    std::optional<std::string> author_avatar_url;
    std::string title;
    std::string slug;
    std::optional<std::string> excerpt;
    std::optional<std::string> content_md;
    std::optional<std::string> cover_url;
    std::optional<std::string> tags;
    std::optional<std::string> category;
    std::string status;
    std::optional<std::string> published_at;
    std::int64_t views = 0;
    std::string created_at;
    std::string updated_at;
};
constexpr std::string_view record_name(const Article*) {
    return "Article";
}
template <typename V, typename R>
requires same_record<R, Article>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("author_id", r.author_id);
    v.field("author_username", r.author_username);
    v.field("author_avatar_url", r.author_avatar_url);
    v.field("title", r.title);
    v.field("slug", r.slug);
    v.field("excerpt", r.excerpt);
    v.field("content_md", r.content_md);
    v.field("cover_url", r.cover_url);
    v.field("tags", r.tags);
    v.field("category", r.category);
    v.field("status", r.status);
    v.field("published_at", r.published_at);
    v.field("views", r.views);
    v.field("created_at", r.created_at);
    v.field("updated_at", r.updated_at);
}

// Never fails: unreadable columns give the field's fallback.
Article read_article_row(const db::Row& row, bool with_body);

// Adds the (category, status, published_at) index of the listing by
// category to an `articles` table made without it; nothing when there is no
// table yet or the index is there.
void ensure_articles_category_index(Ctx& ctx);

// `article_create`, `article_update`, `article_publish`, `article_archive`,
// `article_get_by_slug`, `articles_list_published`, `articles_increment_views`.
const ModuleDescriptor& media_articles_module();

}  // namespace qzn
