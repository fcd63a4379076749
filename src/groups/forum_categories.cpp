/*
 * Creates and deletes a group's forum categories through two session commands. Each call prepares
 * the tables, checks the caller's permission in the group, then does its write in a transaction
 * that first locks the rows its decision rests on. Creation derives the new position from the
 * group's existing rows, and deletion goes ahead only when the category holds no topics. The
 * module descriptor at the end exposes both commands.
 */
#include "groups/forum_categories.hpp"

#include <algorithm>

#include "core/binding.hpp"
#include "core/count_guards.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "groups/forum_store.hpp"

namespace qzn {

namespace {

// The group's categories, locked: two creations in one group queue here, so
// the slug test, the limit and the next position hold until the insert.
constexpr std::string_view kLockGroupForums = "SELECT slug, position FROM group_forums WHERE group_id = ? FOR UPDATE";
constexpr std::string_view kInsertForum =
    "INSERT INTO group_forums (id, group_id, slug, name, emoji, color, position) VALUES (?, ?, ?, ?, ?, ?, ?)";
constexpr std::string_view kForumGroup = "SELECT group_id FROM group_forums WHERE id = ? LIMIT 1";
// Locks the category against a topic being filed in it meanwhile.
constexpr std::string_view kLockForum = "SELECT id FROM group_forums WHERE id = ? FOR UPDATE";
constexpr std::string_view kCountForumTopics = "SELECT COUNT(*) FROM forum_topics WHERE forum_id = ?";
constexpr std::string_view kDeleteForum = "DELETE FROM group_forums WHERE id = ?";

// The refusal sentence in forum_category_create spells out 30 itself, so both must change
// together.
constexpr std::size_t kMaxCategories = 30;

struct ForumCategoryCreateArgs {
    std::string group_id;
    std::string slug;
    std::string name;
    std::optional<std::string> emoji;
    std::optional<std::string> color;
};
constexpr std::string_view record_name(const ForumCategoryCreateArgs*) {
    return "ForumCategoryCreateArgs";
}
template <typename V, typename R>
requires same_record<R, ForumCategoryCreateArgs>
void visit(V& v, R& r) {
    // These camelCase names are the argument keys, so renaming one changes the command's interface
    // even if the member keeps its name.
    v.field("groupId", r.group_id);
    v.field("slug", r.slug);
    v.field("name", r.name);
    v.field("emoji", r.emoji);
    v.field("color", r.color);
}

ForumCategory forum_category_create(Ctx& ctx, const Caller& me, const ForumCategoryCreateArgs& r) {
    const auto uid = me.user_id;
    const auto& group_id = r.group_id;
    ctx.require_db();
    ensure_forum_tables(ctx);
    // Either key is enough to create, whereas deletion accepts `manage_channels` alone.
    require_perm_any(ctx, group_id, uid, {"manage_channels", "create_forum_category"});
    const auto slug = validate_forum_slug(r.slug);
    const auto name = validate_forum_name(r.name);
    const auto emoji = normalize_forum_emoji(r.emoji);
    const auto color = validate_forum_color(r.color);
    // Drawn outside the transaction, so a rerun after a deadlock inserts under the same id.
    const auto id = new_forum_id();
    // Two first creations in an empty group can deadlock on the gap they
    // both lock: the loser runs again and sees the winner's row.
    ensure_count_guards(ctx);
    // The body may run more than once, so it recomputes everything from the rows it reads and
    // hands the position out only as its result.
    const auto position = db_transaction_step("forum_category_create insert", [&] {
        auto tx = ctx.db().begin();
        write_count_guard(*tx, "forum_categories", group_id);
        const auto existing = tx->query(kLockGroupForums, group_id);
        std::int32_t next = 0;
        // The next position is one past the highest, and gaps are not refilled: positions 0, 1 and
        // 4 give 5, an empty group gives 0. A duplicate slug is reported before the limit is
        // tested.
        for (const auto& row : existing) {
            if (row.str(0) == slug)
                fail("Une cat\u00e9gorie avec le slug \u00ab {} \u00bb existe d\u00e9j\u00e0.", slug);
            next = std::max(next, row.i32(1) + 1);
        }
        // With 29 rows the insert makes the thirtieth; with 30 it is refused.
        if (existing.size() >= kMaxCategories) fail("Limite de 30 cat\u00e9gories par groupe atteinte.");
        tx->exec(kInsertForum, id, group_id, slug, name, emoji, color, next);
        tx.commit();
        return next;
    });
    return ForumCategory{id, slug, name, emoji, color, position, 0};
}

struct ForumIdArgs {
    std::string forum_id;
};
constexpr std::string_view record_name(const ForumIdArgs*) {
    return "ForumIdArgs";
}
template <typename V, typename R>
requires same_record<R, ForumIdArgs>
void visit(V& v, R& r) {
    v.field("forumId", r.forum_id);
}

Nothing forum_category_delete(Ctx& ctx, const Caller& me, const ForumIdArgs& r) {
    const auto uid = me.user_id;
    const auto& forum_id = r.forum_id;
    ctx.require_db();
    ensure_forum_tables(ctx);
    // The group comes from the stored row, not from the caller, so the permission is checked
    // against the group that really owns the category.
    auto row = db_step("forum_category_delete lookup", [&] { return ctx.db().query_one(kForumGroup, forum_id); });
    if (!row) fail("Cat\u00e9gorie introuvable.");
    require_perm_any(ctx, row->str(0), uid, {"manage_channels"});
    auto tx = db_step("forum_category_delete", [&] { return ctx.db().begin(); });
    // The lock must come before the count and last until the commit; otherwise a topic could
    // arrive between the count and the delete. COUNT(*) without grouping yields one row even for
    // zero topics, so the result can be dereferenced.
    const auto topics = db_step("forum_category_delete count", [&] {
        tx->query(kLockForum, forum_id);
        return tx->query_one(kCountForumTopics, forum_id)->i64(0);
    });
    // Refusing here comes before the delete statement, so the category and its topics stay as they
    // were.
    if (topics > 0)
        fail(
            "Impossible de supprimer : {} topic(s) dans cette cat\u00e9gorie. D\u00e9place-les ou supprime-les "
            "d'abord.",
            topics);
    db_step("forum_category_delete delete", [&] {
        tx->exec(kDeleteForum, forum_id);
        tx.commit();
    });
    return nullptr;
}

}  // namespace

const ModuleDescriptor& forum_categories_module() {
    // Static storage is needed because the descriptor is returned by reference and is built on
    // this array.
    static constexpr CommandBinding kCommands[] = {
        {.name = "forum_category_create", .fn = bind<forum_category_create>(), .needs = Needs::Session},
        {.name = "forum_category_delete", .fn = bind<forum_category_delete>(), .needs = Needs::Session},
    };
    static constexpr ModuleDescriptor kModule{"forum_categories", kCommands};
    return kModule;
}

}  // namespace qzn
