/*
 * Holds what the forum commands share: the table definitions and their upgrade, the default
 * categories, input rules, access checks and row readers. A command starts with
 * prepare_forum_command, which must come before any forum query because it creates or completes
 * the tables. The upgrade compares the live columns of `forum_topics` with two lists and adds what
 * is absent, so it can run again on a finished layout. User-facing refusals are raised with
 * `fail`, while most database calls run inside a named step that identifies the failure.
 */
#include "groups/forum_store.hpp"

#include <algorithm>
#include <array>
#include <set>

#include "core/db_steps.hpp"
#include "core/errors.hpp"
#include "core/guards.hpp"
#include "core/log.hpp"
#include "core/random.hpp"
#include "core/sql_text.hpp"
#include "core/text.hpp"
#include "groups/custom_roles.hpp"
#include "groups/group_authority.hpp"
#include "groups/membership.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"forum"};

// The unique key on (group_id, slug) is what lets kInsertDefaultForum skip a category the group
// already has, even when two requests add the defaults together.
constexpr std::string_view kCreateForums =
    "CREATE TABLE IF NOT EXISTS `group_forums` ("
    "`id` VARCHAR(64) NOT NULL, "
    "`group_id` VARCHAR(100) NOT NULL, "
    "`slug` VARCHAR(64) NOT NULL, "
    "`name` VARCHAR(128) NOT NULL, "
    "`emoji` VARCHAR(16) NULL, "
    "`color` VARCHAR(16) NULL, "
    "`position` INT NOT NULL DEFAULT 0, "
    "`created_at` TIMESTAMP NOT NULL DEFAULT current_timestamp(), "
    "PRIMARY KEY (`id`), "
    "UNIQUE KEY `uq_group_slug` (`group_id`, `slug`), "
    "KEY `idx_group` (`group_id`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci";
// A topic stores both `forum_id` and the slug in `category`: categories count their topics by the
// first, and the filtered topic list searches by the second. A new column must also go into
// kLateColumns or kKeyColumns, since CREATE TABLE IF NOT EXISTS leaves an existing table
// untouched.
constexpr std::string_view kCreateTopics =
    "CREATE TABLE IF NOT EXISTS `forum_topics` ("
    "`id` VARCHAR(64) NOT NULL, "
    "`forum_id` VARCHAR(64) NOT NULL, "
    "`group_id` VARCHAR(100) NOT NULL, "
    "`category` VARCHAR(64) NOT NULL, "
    "`author_id` INT NOT NULL, "
    "`title` VARCHAR(255) NOT NULL, "
    "`body` MEDIUMTEXT NOT NULL, "
    "`pinned` TINYINT(1) NOT NULL DEFAULT 0, "
    "`locked` TINYINT(1) NOT NULL DEFAULT 0, "
    "`reply_count` INT NOT NULL DEFAULT 0, "
    "`last_reply_at` TIMESTAMP NULL DEFAULT NULL, "
    "`last_reply_author_id` INT NULL DEFAULT NULL, "
    "`created_at` TIMESTAMP NOT NULL DEFAULT current_timestamp(), "
    "PRIMARY KEY (`id`), "
    "KEY `idx_forum` (`forum_id`, `pinned`, `last_reply_at`), "
    "KEY `idx_group_cat` (`group_id`, `category`), "
    "KEY `idx_author` (`author_id`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci";
constexpr std::string_view kCreatePosts =
    "CREATE TABLE IF NOT EXISTS `forum_posts` ("
    "`id` VARCHAR(64) NOT NULL, "
    "`topic_id` VARCHAR(64) NOT NULL, "
    "`author_id` INT NOT NULL, "
    "`body` MEDIUMTEXT NOT NULL, "
    "`created_at` TIMESTAMP NOT NULL DEFAULT current_timestamp(), "
    "PRIMARY KEY (`id`), "
    "KEY `idx_topic` (`topic_id`, `created_at`), "
    "KEY `idx_author` (`author_id`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci";

constexpr std::string_view kTopicColumnNames =
    "SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = "
    "'forum_topics'";

// The two key columns older topic tables lack: added NULL-able, indexed,
// and filled from the categories.
struct KeyColumn {
    // Compared with the live column names, so it must match the name used in `add`.
    std::string_view name;
    std::string_view add;
    // Speeds up reads only; add_key_column goes on when it cannot be created.
    std::string_view index;
    // Touches only rows where the column is still NULL, so values already set are kept.
    std::string_view backfill;
};
// `forum_id` is found through the topic's group and category slug, and `group_id` through the
// topic's `forum_id`. Both sides of each comparison name the same collation, because MySQL refuses
// to compare columns whose collations differ. Topics that match no category keep NULL.
constexpr std::array<KeyColumn, 2> kKeyColumns = {{
    {"forum_id", "ALTER TABLE `forum_topics` ADD COLUMN `forum_id` VARCHAR(64) NULL",
     "ALTER TABLE `forum_topics` ADD KEY `idx_forum` (`forum_id`, `pinned`, `last_reply_at`)",
     "UPDATE `forum_topics` ft JOIN `group_forums` gf ON gf.group_id COLLATE utf8mb4_general_ci = ft.group_id "
     "COLLATE utf8mb4_general_ci AND gf.slug COLLATE utf8mb4_general_ci = ft.category COLLATE utf8mb4_general_ci "
     "SET ft.forum_id = gf.id WHERE ft.forum_id IS NULL"},
    {"group_id", "ALTER TABLE `forum_topics` ADD COLUMN `group_id` VARCHAR(100) NULL",
     "ALTER TABLE `forum_topics` ADD KEY `idx_group_cat` (`group_id`, `category`)",
     "UPDATE `forum_topics` ft JOIN `group_forums` gf ON gf.id COLLATE utf8mb4_general_ci = ft.forum_id COLLATE "
     "utf8mb4_general_ci SET ft.group_id = gf.group_id WHERE ft.group_id IS NULL"},
}};

// A plain column that needs neither an index nor a backfill. `definition` is pasted as it stands
// after the name in an ALTER TABLE, so it must come from constants, never from input.
struct LateColumn {
    std::string_view name;
    std::string_view definition;
};
// The NOT NULL entries carry a default so that existing rows receive a value, for example
// 'general' as category or 0 as author. `body` is added as nullable here, unlike in kCreateTopics.
constexpr std::array<LateColumn, 10> kLateColumns = {{
    {"category", "VARCHAR(64) NOT NULL DEFAULT 'general'"},
    {"title", "VARCHAR(255) NOT NULL DEFAULT ''"},
    {"body", "MEDIUMTEXT NULL"},
    {"author_id", "INT NOT NULL DEFAULT 0"},
    {"pinned", "TINYINT(1) NOT NULL DEFAULT 0"},
    {"locked", "TINYINT(1) NOT NULL DEFAULT 0"},
    {"reply_count", "INT NOT NULL DEFAULT 0"},
    {"last_reply_at", "TIMESTAMP NULL DEFAULT NULL"},
    {"last_reply_author_id", "INT NULL DEFAULT NULL"},
    {"created_at", "TIMESTAMP NOT NULL DEFAULT current_timestamp()"},
}};

// One category of the starting set; `position` gives its place in the list, lowest first.
struct DefaultForum {
    std::string_view slug;
    std::string_view name;
    std::string_view emoji;
    std::string_view color;
    std::int32_t position;
};
// The slugs must stay the same as those in kCountDefaultForums. With a fifth entry here but not
// there, the count would stop at 4, never equal 5, and each call would open a transaction for
// nothing.
constexpr std::array<DefaultForum, 4> kDefaultForums = {{
    {"general", "G\u00e9n\u00e9ral", "\U0001F4AC", "#7c8fa6", 0},
    {"aide", "Aide", "\U0001F198", "#f59e0b", 1},
    {"bugs", "Bugs", "\U0001F41B", "#ef4444", 2},
    {"suggestions", "Suggestions", "\U0001F4A1", "#34d399", 3},
}};
constexpr std::string_view kCountDefaultForums =
    "SELECT COUNT(*) FROM group_forums WHERE group_id = ? AND slug IN ('general', 'aide', 'bugs', 'suggestions')";
// IGNORE turns a clash with the unique (group_id, slug) key into a skipped row, which keeps a name
// or color the group already has.
constexpr std::string_view kInsertDefaultForum =
    "INSERT IGNORE INTO group_forums (id, group_id, slug, name, emoji, color, position) VALUES (?, ?, ?, ?, ?, ?, ?)";

constexpr std::string_view kTopicById = " WHERE ft.id = ? LIMIT 1";
constexpr std::string_view kTopicRead =
    sql_join<kForumTopicColumns, kForumAuthorColumns, kForumTopicFrom, kNewestProfileJoin, kTopicById>;

constexpr std::string_view kNotMember = "Tu n'es pas membre de ce groupe.";

// Reads the columns of `forum_topics` in the connection's current database. `what` only labels the
// step in error texts.
std::set<std::string> topic_columns(db::Connection& conn, std::string_view what) {
    auto rows = db_step(fmt::format("forum_topics.{} introspect", what), [&] { return conn.query(kTopicColumnNames); });
    std::set<std::string> out;
    for (const auto& row : rows) out.insert(row.str(0));
    return out;
}

// The order matters: the column must exist before it can be indexed or filled. A failed ALTER or
// backfill stops the upgrade, while a failed index goes through best_effort with the forum logger.
void add_key_column(db::Connection& conn, const KeyColumn& column) {
    db_step(fmt::format("ALTER forum_topics add {}", column.name), [&] { exec_schema_change(conn, column.add); });
    best_effort(kLog, fmt::format("forum_topics add index for {}", column.name),
                [&] { exec_schema_change(conn, column.index); });
    db_step(fmt::format("backfill forum_topics.{}", column.name), [&] { conn.exec_text(column.backfill); });
}

// Gives the schema step table a plain function of the module's own to point at.
void ensure_forum_tables_step(Ctx& ctx) {
    ensure_forum_tables(ctx);
}

// Works byte by byte, so each byte of an accented letter is refused. An empty text passes, which
// is why the caller tests for emptiness first.
bool is_slug_text(std::string_view slug) {
    return std::all_of(slug.begin(), slug.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'; });
}

// A trimmed text of 1 to `limit` characters.
std::string bounded_text(std::string_view text, std::size_t limit, std::string_view empty, std::string_view too_long) {
    // Trimming comes before both checks: blanks alone count as empty, and outer blanks do not use
    // up the limit. The length is counted in UTF-8 characters, not bytes, so 255 accented letters
    // still fit a title.
    std::string out(trim_ws(text));
    if (out.empty()) fail(std::string(empty));
    if (utf8_length(out) > limit) fail(std::string(too_long));
    return out;
}

}  // namespace

void ensure_forum_tables(Ctx& ctx) {
    ensure_once(ctx, "forum_tables", [&] {
        auto conn = ctx.db().acquire();
        db_step("group_forums create", [&] { exec_schema_change(*conn, kCreateForums); });
        db_step("forum_topics create", [&] { exec_schema_change(*conn, kCreateTopics); });
        for (const auto& column : kKeyColumns) {
            // The columns are read again for each key column, so the second check sees the table
            // as the first one left it.
            if (!topic_columns(*conn, column.name).contains(std::string(column.name))) add_key_column(*conn, column);
        }
        // One read serves the whole loop below, because each name in kLateColumns occurs once and
        // no step there adds another entry's column.
        const auto present = topic_columns(*conn, "late columns");
        for (const auto& column : kLateColumns) {
            if (present.contains(std::string(column.name))) continue;
            const auto add =
                fmt::format("ALTER TABLE `forum_topics` ADD COLUMN `{}` {}", column.name, column.definition);
            db_step(fmt::format("ALTER forum_topics add {}", column.name), [&] { exec_schema_change(*conn, add); });
        }
        db_step("forum_posts create", [&] { exec_schema_change(*conn, kCreatePosts); });
    });
}

// Counts first so that the usual case needs no transaction. A group holding only 'general' and
// 'bugs' counts 2, so all four inserts are sent and two of them are ignored. Because of the early
// return, a default category that is deleted comes back on the next call.
void ensure_default_forums(Ctx& ctx, std::string_view group_id) {
    // COUNT(*) without GROUP BY yields one row even for an unknown group, so the result is
    // dereferenced without a test.
    const auto present =
        db_step("ensure_default_forums", [&] { return ctx.db().query_one(kCountDefaultForums, group_id)->i64(0); });
    if (present == static_cast<std::int64_t>(kDefaultForums.size())) return;
    auto tx = db_step("ensure_default_forums", [&] { return ctx.db().begin(); });
    for (const auto& forum : kDefaultForums) {
        db_step(fmt::format("ensure_default_forums {}", forum.slug), [&] {
            tx->exec(kInsertDefaultForum, new_forum_id(), group_id, forum.slug, forum.name, forum.emoji, forum.color,
                     forum.position);
        });
    }
    db_step("ensure_default_forums", [&] { tx.commit(); });
}

// Each byte becomes two digits, so 8 bytes give 16. Ids carry no time or order, so sorting by id
// says nothing about age.
std::string new_forum_id() {
    return hex_encode(secure_random_bytes(8));
}

// Lowercases before checking the alphabet, so " Bugs " becomes "bugs" and passes, while "mon
// forum" fails on its inner space. The answered form is what must be stored and searched, not the
// raw input.
std::string validate_forum_slug(std::string_view text) {
    const auto slug = to_lower_unicode(trim_ws(text));
    if (slug.empty()) fail("Le slug de cat\u00e9gorie est requis.");
    if (utf8_length(slug) > 64) fail("Slug trop long (max 64 caract\u00e8res).");
    if (!is_slug_text(slug)) fail("Slug : a-z, 0-9, tirets et underscores uniquement.");
    return slug;
}

std::string validate_forum_name(std::string_view text) {
    return bounded_text(text, 128, "Le nom est requis.", "Le nom ne peut exc\u00e9der 128 caract\u00e8res.");
}

std::optional<std::string> normalize_forum_emoji(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    // A text that is too long is cut here rather than refused, unlike the other input rules. Blank
    // text becomes "no emoji".
    std::string emoji(utf8_prefix(trim_ws(*text), 8));
    if (emoji.empty()) return std::nullopt;
    return emoji;
}

std::optional<std::string> validate_forum_color(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string color(trim_ws(*text));
    if (color.empty()) return std::nullopt;
    // Sizes are in bytes and include the '#': "#abc" has 4 and "#7c8fa6" has 7, while "#abcd" has
    // 5 and is refused. The empty check above makes `color[0]` valid. The letter case is kept as
    // typed.
    if (color[0] != '#' || (color.size() != 4 && color.size() != 7))
        fail("Couleur invalide (format #RGB ou #RRGGBB attendu).");
    const bool hex = std::all_of(color.begin() + 1, color.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
    if (!hex) fail("Couleur invalide (caract\u00e8res hexad\u00e9cimaux attendus).");
    return color;
}

std::string validate_forum_title(std::string_view text) {
    return bounded_text(text, 255, "Le titre est requis.", "Le titre ne peut exc\u00e9der 255 caract\u00e8res.");
}

std::string validate_forum_body(std::string_view text) {
    return bounded_text(text, 16000, "Le contenu est requis.",
                        "Le contenu ne peut exc\u00e9der 16 000 caract\u00e8res.");
}

// The database check comes first because the two steps after it need the pool. Both steps are
// called for each command; the table work itself sits behind ensure_once.
void prepare_forum_command(Ctx& ctx) {
    ctx.require_db();
    ensure_forum_tables(ctx);
    ensure_username_style_column(ctx);
}

void require_forum_member(Ctx& ctx, std::string_view group_id, std::int32_t user_id) {
    if (!is_group_member(ctx, group_id, user_id)) fail(std::string(kNotMember));
}

// Tells three cases apart: no role means not a member, owner or admin passes without reading
// custom roles, and any other role needs one of the keys. With an empty `keys`, only owners and
// admins pass.
void require_perm_any(Ctx& ctx, std::string_view group_id, std::int32_t user_id,
                      std::initializer_list<std::string_view> keys) {
    const auto role =
        db_step("require_perm_any lookup", [&] { return fetch_member_role(ctx.db(), group_id, user_id); });
    if (!role) fail(std::string(kNotMember));
    if (*role == "owner" || *role == "admin") return;
    // A failed read of the custom roles answers no key: the check refuses.
    const auto held = has_group_permission(ctx, group_id, user_id);
    for (auto key : keys)
        if (holds_permission_key(held, key)) return;
    // Joins the keys for the message: "a" and "b" give "a, b".
    std::string names;
    for (auto key : keys) names += fmt::format("{}{}", names.empty() ? "" : ", ", key);
    fail("Permission insuffisante (l'une parmi : {} est requise).", names);
}

// Opens no named step of its own, so callers wrap it in db_step with their own command name. It
// reads through `ctx.db()`, outside any transaction the caller has open.
std::optional<ForumTopic> read_forum_topic(Ctx& ctx, std::string_view topic_id) {
    auto row = ctx.db().query_one(kTopicRead, topic_id);
    if (!row) return std::nullopt;
    return forum_topic_of(*row);
}

// Columns are looked up by name, so a query must use the exact aliases of kForumTopicColumns and
// kForumAuthorColumns. A misspelled alias shows up as an empty field, not as an error.
ForumTopic forum_topic_of(const db::Row& row) {
    ForumTopic out;
    out.id = str_or(row, "id");
    out.forum_id = str_or(row, "forum_id");
    out.group_id = str_or(row, "group_id");
    out.category = str_or(row, "category");
    out.author_id = i32_or(row, "author_id");
    out.author_pseudo = str_or(row, "author_pseudo");
    out.author_nickname = opt_str_or_none(row, "author_nickname");
    out.author_username_style = opt_str_or_none(row, "author_username_style");
    out.author_avatar_url = opt_str_or_none(row, "author_avatar_url");
    out.title = str_or(row, "title");
    out.body = str_or(row, "body");
    out.pinned = i64_or(row, "pinned") != 0;
    out.locked = i64_or(row, "locked") != 0;
    out.reply_count = i64_or(row, "reply_count");
    out.last_reply_at = opt_str_or_none(row, "last_reply_at");
    out.created_at = str_or(row, "created_at");
    return out;
}

// Expects the aliases of the reply query; its extra `sort_at` column is not read.
ForumPost forum_post_of(const db::Row& row) {
    ForumPost out;
    out.id = str_or(row, "id");
    out.topic_id = str_or(row, "topic_id");
    out.author_id = i32_or(row, "author_id");
    out.author_pseudo = str_or(row, "author_pseudo");
    out.author_nickname = opt_str_or_none(row, "author_nickname");
    out.author_username_style = opt_str_or_none(row, "author_username_style");
    out.author_avatar_url = opt_str_or_none(row, "author_avatar_url");
    out.body = str_or(row, "body");
    out.created_at = str_or(row, "created_at");
    return out;
}

ForumCategory forum_category_of(const db::Row& row) {
    // The values are matched to the fields by position, so this order must follow the declaration
    // of ForumCategory. `topic_count` is not a table column: the query has to compute it under
    // that alias.
    return ForumCategory{str_or(row, "id"),
                         str_or(row, "slug"),
                         str_or(row, "name"),
                         opt_str_or_none(row, "emoji"),
                         opt_str_or_none(row, "color"),
                         i32_or(row, "position"),
                         i64_or(row, "topic_count")};
}

const ModuleDescriptor& forum_store_module() {
    // The module offers no command, hence the empty list; it only registers the table upgrade as a
    // schema step.
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_forum_tables", ensure_forum_tables_step}};
    static constexpr ModuleDescriptor kModule{"forum_store", {}, kSteps};
    return kModule;
}

}  // namespace qzn
