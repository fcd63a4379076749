#include "social/articles.hpp"

#include <string>
#include <string_view>

#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"

namespace qzn {

namespace {

// The reader's columns, shared by the single reading (which adds the body)
// and the listing. The article drives the join so that the listing reads its
// (status, published_at) index in order and stops at the limit.
constexpr std::string_view kArticleColumns =
    "a.id, a.author_id, a.title, a.slug, a.excerpt, a.cover_url, CAST(a.tags AS CHAR) AS tags, a.category, "
    "a.status, a.views, DATE_FORMAT(a.published_at, '%Y-%m-%dT%H:%i:%sZ') AS published_at, "
    "DATE_FORMAT(a.created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at, DATE_FORMAT(a.updated_at, "
    "'%Y-%m-%dT%H:%i:%sZ') AS updated_at, u.username AS author_username, COALESCE(NULLIF(TRIM(u.avatar_url), ''), "
    "'') AS author_avatar_url";
const std::string kGetBySlug =
    fmt::format("SELECT a.content_md, {} FROM articles a JOIN users u ON u.id = a.author_id WHERE a.slug = ? LIMIT 1",
                kArticleColumns);
const std::string kListSelect =
    fmt::format("SELECT {} FROM articles a STRAIGHT_JOIN users u ON u.id = a.author_id WHERE a.status = 'published'",
                kArticleColumns);
// Articles published in the same second keep a fixed order, newest id first
// (the index carries the id after the publication time).
const std::string kListAll = kListSelect + " ORDER BY a.published_at DESC, a.id DESC LIMIT 100";
const std::string kListByCategory =
    kListSelect + " AND a.category = ? ORDER BY a.published_at DESC, a.id DESC LIMIT 100";

constexpr std::string_view kArticleAuthor = "SELECT author_id FROM articles WHERE id = ? LIMIT 1";
constexpr std::string_view kCountSlug = "SELECT COUNT(*) FROM articles WHERE slug = ?";
constexpr std::string_view kInsertArticle =
    "INSERT INTO articles (author_id, title, slug, excerpt, content_md, cover_url, tags, category, status) VALUES "
    "(?, ?, ?, ?, ?, ?, ?, ?, 'draft')";
constexpr std::string_view kUpdateArticle =
    "UPDATE articles SET title = COALESCE(?, title), excerpt = COALESCE(?, excerpt), content_md = COALESCE(?, "
    "content_md), cover_url = COALESCE(?, cover_url), tags = COALESCE(?, tags), category = COALESCE(?, category) "
    "WHERE id = ?";
constexpr std::string_view kPublish =
    "UPDATE articles SET status = 'published', published_at = COALESCE(published_at, NOW()) WHERE id = ?";
constexpr std::string_view kArchive = "UPDATE articles SET status = 'archived' WHERE id = ?";
constexpr std::string_view kCountView = "UPDATE articles SET views = views + 1 WHERE id = ? AND status = 'published'";
constexpr std::string_view kReadViews = "SELECT views FROM articles WHERE id = ? LIMIT 1";

// The listing by category reads this index in order, newest first, and
// stops at the limit. Databases made before it existed get it at start-up.
constexpr std::string_view kCountTable =
    "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'articles'";
constexpr std::string_view kCountCategoryIndex =
    "SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'articles' "
    "AND INDEX_NAME = 'idx_category_status_published'";
constexpr std::string_view kAddCategoryIndex =
    "ALTER TABLE `articles` ADD INDEX `idx_category_status_published` (`category`, `status`, `published_at`)";

constexpr std::string_view kNotFound = "Article introuvable.";
constexpr std::string_view kArticleKeys[] = {"title", "excerpt", "content_md", "cover_url", "tags", "category"};

bool is_ascii_alphanumeric(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9');
}

// A present text trimmed, or absent when it is absent or blank.
std::optional<std::string> non_blank_trimmed(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const auto trimmed = trim_ws(*text);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

json article_create(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto input = ArticleCreateInput::read(a);
    const auto caller = require_session(ctx, token);
    const auto title = trim_ws(input.title);
    if (title.empty()) fail("Le titre est requis.");
    const auto slug = slugify(input.slug);
    if (slug.empty()) fail("Le slug est requis (lettres/chiffres).");
    ctx.require_db();
    const auto taken = db_step("SELECT slug uniqueness", [&] { return ctx.db().query_one(kCountSlug, slug); });
    if (taken && taken->i64(0) > 0) fail("Le slug « {} » est déjà utilisé.", slug);
    // Two creations of one slug at once both pass the count; the unique key
    // lets one insert through and the other answers the duplicate.
    const auto id = db_step("INSERT article_create", [&] {
        return ctx.db()
            .exec(kInsertArticle, caller, title, slug, input.excerpt, input.content_md, input.cover_url, input.tags,
                  input.category)
            .last_insert_id;
    });
    return static_cast<std::int64_t>(id);
}

json article_update(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto article_id = a.i64("articleId");
    const auto input = ArticleUpdateInput::read(a);
    const auto caller = require_session(ctx, token);
    ctx.require_db();
    require_article_author(ctx, article_id, caller);
    // A blank title keeps the stored one; the other fields take what is given,
    // an empty text included.
    const auto title = non_blank_trimmed(input.title);
    db_step("UPDATE article_update", [&] {
        ctx.db().exec(kUpdateArticle, title, input.excerpt, input.content_md, input.cover_url, input.tags,
                      input.category, article_id);
    });
    return nullptr;
}

// Publishing and archiving: the author's one statement on the article.
json change_status(Ctx& ctx, const Args& a, std::string_view statement, std::string_view label) {
    const auto token = read_token(a);
    const auto article_id = a.i64("articleId");
    const auto caller = require_session(ctx, token);
    ctx.require_db();
    require_article_author(ctx, article_id, caller);
    db_step(label, [&] { ctx.db().exec(statement, article_id); });
    return nullptr;
}

json article_publish(Ctx& ctx, const Args& a) {
    return change_status(ctx, a, kPublish, "UPDATE article_publish");
}

json article_archive(Ctx& ctx, const Args& a) {
    return change_status(ctx, a, kArchive, "UPDATE article_archive");
}

json article_get_by_slug(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto slug = a.str("slug");
    const auto caller = require_session(ctx, token);
    ctx.require_db();
    // Compared as sent (trimmed), never normalised: a reader opens the slug a
    // link gave him.
    const auto row = db_step("SELECT article_get_by_slug",
                             [&] { return ctx.db().query_one(kGetBySlug, std::string(trim_ws(slug))); });
    if (!row) fail(std::string(kNotFound));
    auto article = read_article_row(*row, true);
    if (article["status"] != "published" && article["author_id"] != caller) fail("Cet article n'est pas publié.");
    return article;
}

json articles_list_published(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto raw_category = a.opt_str("category");
    require_session(ctx, token);
    ctx.require_db();
    const auto category = non_blank_trimmed(raw_category);
    const auto rows = category ? db_step("SELECT articles_list_published[cat]",
                                         [&] { return ctx.db().query(kListByCategory, *category); })
                               : db_step("SELECT articles_list_published", [&] { return ctx.db().query(kListAll); });
    json out = json::array();
    for (const auto& row : rows) out.push_back(read_article_row(row, false));
    return out;
}

json articles_increment_views(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto article_id = a.i64("articleId");
    require_session(ctx, token);
    ctx.require_db();
    const auto changed =
        db_step("UPDATE articles_increment_views", [&] { return ctx.db().exec(kCountView, article_id).affected_rows; });
    if (changed == 0) fail("Article introuvable ou non publié.");
    const auto row = db_step("SELECT views", [&] {
        auto found = ctx.db().query_one(kReadViews, article_id);
        if (!found) throw db::DbError("aucune ligne");
        return found;
    });
    return i64_or(*row, "views");
}

}  // namespace

ArticleCreateInput ArticleCreateInput::read(const Args& a) {
    const auto r = a.object("input", "ArticleCreateInput",
                            {"title", "slug", "excerpt", "content_md", "cover_url", "tags", "category"});
    ArticleCreateInput in;
    in.title = r.str("title");
    in.slug = r.str("slug");
    in.excerpt = r.opt_str("excerpt");
    in.content_md = r.opt_str("content_md");
    in.cover_url = r.opt_str("cover_url");
    in.tags = r.opt_str("tags");
    in.category = r.opt_str("category");
    return in;
}

ArticleUpdateInput ArticleUpdateInput::read(const Args& a) {
    // The array form holds every value: a shorter one would silently shift
    // what the caller meant.
    constexpr std::size_t kFields = std::size(kArticleKeys);
    if (const auto value = a.opt_value("input"); value && value->is_array() && value->size() != kFields)
        a.invalid("input", fmt::format("invalid length {}, expected struct ArticleUpdateInput with {} elements",
                                       value->size(), kFields));
    const auto r = a.object(
        "input", "ArticleUpdateInput",
        {kArticleKeys[0], kArticleKeys[1], kArticleKeys[2], kArticleKeys[3], kArticleKeys[4], kArticleKeys[5]});
    ArticleUpdateInput in;
    in.title = r.opt_str("title");
    in.excerpt = r.opt_str("excerpt");
    in.content_md = r.opt_str("content_md");
    in.cover_url = r.opt_str("cover_url");
    in.tags = r.opt_str("tags");
    in.category = r.opt_str("category");
    return in;
}

std::string slugify(std::string_view text) {
    std::string out;
    bool after_separator = false;
    for (const char32_t c : utf8_characters(to_lower_unicode(trim_ws(text)))) {
        if (is_ascii_alphanumeric(c)) {
            out.push_back(static_cast<char>(c));
            after_separator = false;
        } else if (!out.empty() && !after_separator) {
            out.push_back('-');
            after_separator = true;
        }
    }
    if (!out.empty() && out.back() == '-') out.pop_back();
    return out;
}

void require_article_author(Ctx& ctx, std::int64_t article_id, std::int32_t caller) {
    const auto row = db_step("SELECT article owner", [&] { return ctx.db().query_one(kArticleAuthor, article_id); });
    if (!row) fail(std::string(kNotFound));
    if (i32_or(*row, "author_id") != caller) fail("Seul l'auteur peut modifier cet article.");
}

json read_article_row(const db::Row& row, bool with_body) {
    json v = json::object();
    v["id"] = i64_or(row, "id");
    v["author_id"] = i32_or(row, "author_id");
    v["author_username"] = str_or(row, "author_username");
    const auto avatar = str_or(row, "author_avatar_url");
    v["author_avatar_url"] = avatar.empty() ? json(nullptr) : json(avatar);
    v["title"] = str_or(row, "title");
    v["slug"] = str_or(row, "slug");
    v["excerpt"] = text_or_null(row, "excerpt");
    v["content_md"] = with_body ? text_or_null(row, "content_md") : json(nullptr);
    v["cover_url"] = text_or_null(row, "cover_url");
    v["tags"] = text_or_null(row, "tags");
    v["category"] = text_or_null(row, "category");
    v["status"] = str_or(row, "status", "draft");
    v["published_at"] = text_or_null(row, "published_at");
    v["views"] = i64_or(row, "views");
    v["created_at"] = str_or(row, "created_at");
    v["updated_at"] = str_or(row, "updated_at");
    return v;
}

void ensure_articles_category_index(Ctx& ctx) {
    auto conn = ctx.db().acquire();
    // Before the media-hub migration there is no table yet: it is created
    // with the index.
    const auto tables = db_step("articles table probe", [&] { return conn->query_one(kCountTable); });
    if (!tables || tables->i64(0) == 0) return;
    const auto indexes = db_step("articles index probe", [&] { return conn->query_one(kCountCategoryIndex); });
    if (indexes && indexes->i64(0) > 0) return;
    // Another client adding it at the same moment counts as added.
    db_step("ALTER articles add idx_category_status_published", [&] { exec_schema_change(*conn, kAddCategoryIndex); });
}

const ModuleDescriptor& media_articles_module() {
    static constexpr CommandBinding kCommands[] = {
        {"article_create", article_create},
        {"article_update", article_update},
        {"article_publish", article_publish},
        {"article_archive", article_archive},
        {"article_get_by_slug", article_get_by_slug},
        {"articles_list_published", articles_list_published},
        {"articles_increment_views", articles_increment_views},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_articles_category_index", ensure_articles_category_index}};
    static constexpr ModuleDescriptor kModule{"media_articles", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
