/*
 * Runs the article commands over the `articles` table and adds the index of its category listing
 * at start-up. The module descriptor binds a command's argument record to its function, which
 * works for the user given in Caller. An article starts as a draft; publishing and archiving set
 * its status, and what other users can read depends on it. Edits and status changes pass
 * require_article_author before they write, while the view counter is open to any signed-in user.
 * Rows come back through read_article_row, whose column names must match the aliases of the shared
 * SELECT list.
 */
#include "social/articles.hpp"

#include <string>
#include <string_view>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "core/text_bounds.hpp"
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
// Built at start-up from the shared columns. The constants made from kListSelect have to stand
// after it, since those of one source file are initialised in the order they are written. The join
// drops an article whose author has no account row, so its slug reads as not found.
const std::string kGetBySlug =
    fmt::format("SELECT a.content_md, {} FROM articles a JOIN users u ON u.id = a.author_id WHERE a.slug = ? LIMIT 1",
                kArticleColumns);
// The text ends inside its WHERE clause, so whatever is appended has to begin with AND or ORDER
// BY. The body is not selected, which is why the listing reads its rows without it.
const std::string kListSelect =
    fmt::format("SELECT {} FROM articles a STRAIGHT_JOIN users u ON u.id = a.author_id WHERE a.status = 'published'",
                kArticleColumns);
// Articles published in the same second keep a fixed order, newest id first
// (the index carries the id after the publication time).
const std::string kListAll = kListSelect + " ORDER BY a.published_at DESC, a.id DESC LIMIT 100";
// ORDER BY names a.published_at with its table because the select list has an alias of the same
// name that holds formatted text. Without the prefix MySQL would sort by that text and could not
// take the order from the index.
const std::string kListByCategory =
    kListSelect + " AND a.category = ? ORDER BY a.published_at DESC, a.id DESC LIMIT 100";

constexpr std::string_view kArticleAuthor = "SELECT author_id FROM articles WHERE id = ? LIMIT 1";
// There is no filter on the status: a draft or an archived article holds its slug just as a
// published one does.
constexpr std::string_view kCountSlug = "SELECT COUNT(*) FROM articles WHERE slug = ?";
constexpr std::string_view kInsertArticle =
    "INSERT INTO articles (author_id, title, slug, excerpt, content_md, cover_url, tags, category, status) VALUES "
    "(?, ?, ?, ?, ?, ?, ?, ?, 'draft')";
// A null parameter leaves its column as it is, so one statement serves any mix of given and absent
// fields; it also means that a stored value cannot be set back to null here. The slug is not in
// the list, so a new title does not break the article's links. The six values are bound in this
// order, the id last.
constexpr std::string_view kUpdateArticle =
    "UPDATE articles SET title = COALESCE(?, title), excerpt = COALESCE(?, excerpt), content_md = COALESCE(?, "
    "content_md), cover_url = COALESCE(?, cover_url), tags = COALESCE(?, tags), category = COALESCE(?, category) "
    "WHERE id = ?";
// COALESCE keeps the time of the first publication: an article published on Monday, archived, then
// published again on Friday goes back to its Monday place in the listing, not to the top.
constexpr std::string_view kPublish =
    "UPDATE articles SET status = 'published', published_at = COALESCE(published_at, NOW()) WHERE id = ?";
constexpr std::string_view kArchive = "UPDATE articles SET status = 'archived' WHERE id = ?";
// The status is tested in the UPDATE itself, so an article archived just before is not counted and
// no earlier read can be out of date.
constexpr std::string_view kCountView = "UPDATE articles SET views = views + 1 WHERE id = ? AND status = 'published'";
constexpr std::string_view kReadViews = "SELECT views FROM articles WHERE id = ? LIMIT 1";

// The listing by category reads this index in order, newest first, and
// stops at the limit. Databases made before it existed get it at start-up.
constexpr std::string_view kCountTable =
    "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'articles'";
// STATISTICS holds one row per column of an index, so this three-column index counts 3 when it
// exists, not 1. The test on the result is therefore "more than zero".
constexpr std::string_view kCountCategoryIndex =
    "SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'articles' "
    "AND INDEX_NAME = 'idx_category_status_published'";
// The two columns compared for equality come first and the sorting one last. With published_at in
// front, the rows of one category would be scattered through the index.
constexpr std::string_view kAddCategoryIndex =
    "ALTER TABLE `articles` ADD INDEX `idx_category_status_published` (`category`, `status`, `published_at`)";

constexpr std::string_view kNotFound = "Article introuvable.";

// Upper case is not accepted: slugify lower-cases its text first, and a capital that got here
// would count as a separator.
bool is_ascii_alphanumeric(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9');
}

// A present text trimmed, or absent when it is absent or blank.
std::optional<std::string> non_blank_trimmed(const std::optional<std::string>& text) {
    // "  Musique " gives "Musique", while "   " gives nothing, just like a field that was not
    // sent. The update relies on this to keep a title, the listing to drop its filter.
    if (!text) return std::nullopt;
    const auto trimmed = trim_ws(*text);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

// The commands take the user from Caller and do not read the record's token themselves.
struct ArticleCreateArgs {
    SessionToken token;
    ArticleCreateInput input;
};
constexpr std::string_view record_name(const ArticleCreateArgs*) {
    return "ArticleCreateArgs";
}
template <typename V, typename R>
requires same_record<R, ArticleCreateArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("input", r.input);
}

struct ArticleUpdateArgs {
    SessionToken token;
    std::int64_t article_id = 0;
    ArticleUpdateInput input;
};
constexpr std::string_view record_name(const ArticleUpdateArgs*) {
    return "ArticleUpdateArgs";
}
template <typename V, typename R>
requires same_record<R, ArticleUpdateArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    // The outer keys are camelCase while those inside `input` are snake_case; the strings are what
    // the sender must match, not the member names.
    v.field("articleId", r.article_id);
    v.field("input", r.input);
}

// Shared by publishing, archiving and the view counter, which need nothing but the article's id.
struct ArticleArgs {
    SessionToken token;
    std::int64_t article_id = 0;
};
constexpr std::string_view record_name(const ArticleArgs*) {
    return "ArticleArgs";
}
template <typename V, typename R>
requires same_record<R, ArticleArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("articleId", r.article_id);
}

struct ArticleBySlugArgs {
    SessionToken token;
    std::string slug;
};
constexpr std::string_view record_name(const ArticleBySlugArgs*) {
    return "ArticleBySlugArgs";
}
template <typename V, typename R>
requires same_record<R, ArticleBySlugArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("slug", r.slug);
}

struct ArticlesListArgs {
    SessionToken token;
    std::optional<std::string> category;
};
constexpr std::string_view record_name(const ArticlesListArgs*) {
    return "ArticlesListArgs";
}
template <typename V, typename R>
requires same_record<R, ArticlesListArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("category", r.category);
}

// The excerpt fills a TEXT column and the tags a JSON one.
void require_article_columns(const std::optional<std::string>& excerpt, const std::optional<std::string>& tags) {
    require_bytes_within("excerpt", excerpt);
    require_json_text("tags", tags);
}

// The new article's id.
std::int64_t article_create(Ctx& ctx, const Caller& me, const ArticleCreateArgs& r) {
    const auto& input = r.input;
    const auto caller = me.user_id;
    const auto title = trim_ws(input.title);
    if (title.empty()) fail("Le titre est requis.");
    // The normalised slug is the one checked, stored and quoted in the refusal. "Mon Article" and
    // "mon-article" both give "mon-article", so the second of them is refused.
    const auto slug = slugify(input.slug);
    if (slug.empty()) fail("Le slug est requis (lettres/chiffres).");
    // The last of the input checks; they stand ahead of the database work so that a bad input is
    // refused without a query.
    require_article_columns(input.excerpt, input.tags);
    ctx.require_db();
    // fail does not return, so no value is ever produced; the integer type lets this stand where
    // the insert's id is expected.
    const auto slug_taken = [&]() -> std::uint64_t { fail("Le slug « {} » est déjà utilisé.", slug); };
    const auto taken = db_step("SELECT slug uniqueness", [&] { return ctx.db().query_one(kCountSlug, slug); });
    if (taken && taken->i64(0) > 0) slug_taken();
    // Two creations of one slug at once both pass the count; the unique key
    // lets one insert through, and the other reads that the slug is taken as
    // if it had come second to the count.
    const auto id = unique_step(
        "INSERT article_create",
        [&] {
            return ctx.db()
                .exec(kInsertArticle, caller, title, slug, input.excerpt, input.content_md, input.cover_url, input.tags,
                      input.category)
                .last_insert_id;
        },
        slug_taken);
    return static_cast<std::int64_t>(id);
}

// The author check comes before the check of the columns, so another user is told that the article
// is not his whatever he sent. The status plays no part: a published article changes in place and
// stays published.
Nothing article_update(Ctx& ctx, const Caller& me, const ArticleUpdateArgs& r) {
    const auto article_id = r.article_id;
    const auto& input = r.input;
    const auto caller = me.user_id;
    ctx.require_db();
    require_article_author(ctx, article_id, caller);
    // A blank title keeps the stored one; the other fields take what is given,
    // an empty text included.
    const auto title = non_blank_trimmed(input.title);
    require_article_columns(input.excerpt, input.tags);
    db_step("UPDATE article_update", [&] {
        // The number of affected rows is not read: MySQL can report 0 for a row that already held
        // these values, and the author check has already shown that the article exists.
        ctx.db().exec(kUpdateArticle, title, input.excerpt, input.content_md, input.cover_url, input.tags,
                      input.category, article_id);
    });
    return nullptr;
}

// Publishing and archiving: the author's one statement on the article.
Nothing change_status(Ctx& ctx, std::int64_t article_id, std::int32_t caller, std::string_view statement,
                      std::string_view label) {
    // The statement must take the article's id as its one parameter. The current status is not
    // looked at, so repeating a publication or an archiving succeeds again.
    ctx.require_db();
    require_article_author(ctx, article_id, caller);
    db_step(label, [&] { ctx.db().exec(statement, article_id); });
    return nullptr;
}

Nothing article_publish(Ctx& ctx, const Caller& me, const ArticleArgs& r) {
    return change_status(ctx, r.article_id, me.user_id, kPublish, "UPDATE article_publish");
}

Nothing article_archive(Ctx& ctx, const Caller& me, const ArticleArgs& r) {
    return change_status(ctx, r.article_id, me.user_id, kArchive, "UPDATE article_archive");
}

Article article_get_by_slug(Ctx& ctx, const Caller& me, const ArticleBySlugArgs& r) {
    const auto& slug = r.slug;
    const auto caller = me.user_id;
    ctx.require_db();
    // Compared as sent (trimmed), never normalised: a reader opens the slug a
    // link gave him.
    const auto row = db_step("SELECT article_get_by_slug",
                             [&] { return ctx.db().query_one(kGetBySlug, std::string(trim_ws(slug))); });
    if (!row) fail(std::string(kNotFound));
    auto article = read_article_row(*row, true);
    // Drafts and archived articles are treated alike. An unreadable status becomes "draft" in
    // read_article_row, so such an article falls on the author-only side.
    if (article.status != "published" && article.author_id != caller) fail("Cet article n'est pas publié.");
    return article;
}

std::vector<Article> articles_list_published(Ctx& ctx, const Caller&, const ArticlesListArgs& r) {
    const auto& raw_category = r.category;
    ctx.require_db();
    // A blank category means no filter, not a search for articles with an empty category.
    const auto category = non_blank_trimmed(raw_category);
    const auto rows = category ? db_step("SELECT articles_list_published[cat]",
                                         [&] { return ctx.db().query(kListByCategory, *category); })
                               : db_step("SELECT articles_list_published", [&] { return ctx.db().query(kListAll); });
    std::vector<Article> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(read_article_row(row, false));
    return out;
}

// The article's view count after this one.
std::int64_t articles_increment_views(Ctx& ctx, const Caller&, const ArticleArgs& r) {
    const auto article_id = r.article_id;
    ctx.require_db();
    const auto changed =
        db_step("UPDATE articles_increment_views", [&] { return ctx.db().exec(kCountView, article_id).affected_rows; });
    // Adding one changes the row it matches, so 0 means that no row matched. The UPDATE cannot
    // tell a missing article from an unpublished one, hence a message that names both.
    if (changed == 0) fail("Article introuvable ou non publié.");
    // A second statement, so views counted in between are included: with 41 stored and two readers
    // at once, both may get 43.
    const auto row = db_step("SELECT views", [&] {
        auto found = ctx.db().query_one(kReadViews, article_id);
        // Thrown inside the step, so a row that vanished after the UPDATE takes the same path as a
        // failed query, and the row is known to be there below.
        if (!found) throw db::DbError("aucune ligne");
        return found;
    });
    return i64_or(*row, "views");
}

}  // namespace

// " Été 2024 -- Démo! " becomes "t-2024-d-mo": the first é is dropped because nothing precedes it,
// the later ones count as separators, and " -- " gives a single hyphen. Accented letters are not
// turned into plain ones. A slug already in this form comes out unchanged.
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
    // A run of separators adds one hyphen at most, so removing one is enough.
    if (!out.empty() && out.back() == '-') out.pop_back();
    return out;
}

// Runs as a query of its own, without a lock. The update and status statements above leave
// author_id alone, so they cannot undo the answer it gave.
void require_article_author(Ctx& ctx, std::int64_t article_id, std::int32_t caller) {
    const auto row = db_step("SELECT article owner", [&] { return ctx.db().query_one(kArticleAuthor, article_id); });
    if (!row) fail(std::string(kNotFound));
    if (i32_or(*row, "author_id") != caller) fail("Seul l'auteur peut modifier cet article.");
}

// Columns are looked up by name, so their order in the SELECT is free but a renamed alias would
// quietly give the fallback. Pass with_body only for a statement that selects content_md.
Article read_article_row(const db::Row& row, bool with_body) {
    Article v;
    v.id = i64_or(row, "id");
    v.author_id = i32_or(row, "author_id");
    v.author_username = str_or(row, "author_username");
    // The SELECT turns a missing or blank avatar into an empty text; here that becomes null, so
    // the reader has one case to handle.
    if (auto avatar = str_or(row, "author_avatar_url"); !avatar.empty()) v.author_avatar_url = std::move(avatar);
    v.title = str_or(row, "title");
    v.slug = str_or(row, "slug");
    v.excerpt = opt_str_or_none(row, "excerpt");
    if (with_body) v.content_md = opt_str_or_none(row, "content_md");
    v.cover_url = opt_str_or_none(row, "cover_url");
    v.tags = opt_str_or_none(row, "tags");
    v.category = opt_str_or_none(row, "category");
    v.status = str_or(row, "status", "draft");
    v.published_at = opt_str_or_none(row, "published_at");
    v.views = i64_or(row, "views");
    v.created_at = str_or(row, "created_at");
    v.updated_at = str_or(row, "updated_at");
    return v;
}

void ensure_articles_category_index(Ctx& ctx) {
    // One connection serves both probes and the ALTER, so DATABASE() and the unqualified table
    // name refer to the same schema.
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

// The tables are static because the caller receives a reference to a descriptor built from them,
// which has to outlive the call.
const ModuleDescriptor& media_articles_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "article_create", .fn = bind<article_create>(), .needs = Needs::Session},
        {.name = "article_update", .fn = bind<article_update>(), .needs = Needs::Session},
        {.name = "article_publish", .fn = bind<article_publish>(), .needs = Needs::Session},
        {.name = "article_archive", .fn = bind<article_archive>(), .needs = Needs::Session},
        {.name = "article_get_by_slug", .fn = bind<article_get_by_slug>(), .needs = Needs::Session},
        {.name = "articles_list_published", .fn = bind<articles_list_published>(), .needs = Needs::Session},
        {.name = "articles_increment_views", .fn = bind<articles_increment_views>(), .needs = Needs::Session},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_articles_category_index", ensure_articles_category_index}};
    static constexpr ModuleDescriptor kModule{"media_articles", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
