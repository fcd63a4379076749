/*
 * Handles the two topic commands of the forum: opening a topic in a category and listing a group's
 * categories with its topics. Both prepare the tables, check membership in the group named by the
 * caller and make sure the default categories exist before any category is looked up. Creation
 * finds the category and writes the topic in one transaction, then reads the topic back with its
 * author. Listing runs two separate queries and turns their rows into records with the shared
 * readers.
 */
#include "groups/forum_topics.hpp"

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/sql_text.hpp"
#include "core/text.hpp"
#include "groups/forum_store.hpp"

namespace qzn {

namespace {

// Shared-locks the category, so that it cannot be deleted before the topic
// filed in it is written.
constexpr std::string_view kFindForum =
    "SELECT id FROM group_forums WHERE group_id = ? AND slug = ? LIMIT 1 LOCK IN SHARE MODE";
// The pinned and locked flags, the reply counter and the dates are left to the table defaults, so
// a topic starts unpinned, open and with 0 replies.
constexpr std::string_view kInsertTopic =
    "INSERT INTO forum_topics (id, forum_id, group_id, category, author_id, title, body) VALUES (?, ?, ?, ?, ?, ?, ?)";
// Topics are counted through `forum_id`, so a topic whose `forum_id` is NULL counts in no
// category. Categories at the same position are shown oldest first.
constexpr std::string_view kGroupCategories =
    "SELECT gf.id, gf.slug, gf.name, gf.emoji, gf.color, gf.position, (SELECT COUNT(*) FROM forum_topics ft WHERE "
    "ft.forum_id = gf.id) AS topic_count FROM group_forums gf WHERE gf.group_id = ? ORDER BY gf.position ASC, "
    "gf.created_at ASC";
// Pinned topics come first, then the latest activity. A topic without replies ranks by its
// creation: one opened at 10:00 stands above one last answered at 09:50. The limit of 200 includes
// pinned topics.
constexpr std::string_view kByGroup =
    " WHERE ft.group_id = ? ORDER BY ft.pinned DESC, COALESCE(ft.last_reply_at, ft.created_at) DESC LIMIT 200";
// Filters on the slug stored in the topic, not on `forum_id`, and keeps the same order and limit
// as kByGroup.
constexpr std::string_view kByGroupAndCategory =
    " WHERE ft.group_id = ? AND ft.category = ? ORDER BY ft.pinned DESC, COALESCE(ft.last_reply_at, ft.created_at) "
    "DESC LIMIT 200";
constexpr std::string_view kGroupTopics =
    sql_join<kForumTopicColumns, kForumAuthorColumns, kForumTopicFrom, kNewestProfileJoin, kByGroup>;
constexpr std::string_view kCategoryTopics =
    sql_join<kForumTopicColumns, kForumAuthorColumns, kForumTopicFrom, kNewestProfileJoin, kByGroupAndCategory>;

struct TopicCreateArgs {
    std::string group_id;
    std::string category;
    std::string title;
    std::string body;
};
constexpr std::string_view record_name(const TopicCreateArgs*) {
    return "TopicCreateArgs";
}
template <typename V, typename R>
requires same_record<R, TopicCreateArgs>
void visit(V& v, R& r) {
    v.field("groupId", r.group_id);
    v.field("category", r.category);
    v.field("title", r.title);
    v.field("body", r.body);
}

// The topic just written.
struct CreatedTopic {
    ForumTopic topic;
};
constexpr std::string_view record_name(const CreatedTopic*) {
    return "CreatedTopic";
}
template <typename V, typename R>
requires same_record<R, CreatedTopic>
void visit(V& v, R& r) {
    v.field("topic", r.topic);
}

struct TopicListArgs {
    std::string group_id;
    // Absent or blank means the topics of all categories.
    std::optional<std::string> category;
};
constexpr std::string_view record_name(const TopicListArgs*) {
    return "TopicListArgs";
}
template <typename V, typename R>
requires same_record<R, TopicListArgs>
void visit(V& v, R& r) {
    v.field("groupId", r.group_id);
    v.field("category", r.category);
}

// A group's forum: its categories and its topics.
struct TopicList {
    std::vector<ForumCategory> categories;
    std::vector<ForumTopic> topics;
};
constexpr std::string_view record_name(const TopicList*) {
    return "TopicList";
}
template <typename V, typename R>
requires same_record<R, TopicList>
void visit(V& v, R& r) {
    v.field("categories", r.categories);
    v.field("topics", r.topics);
}

// Membership is checked before the input rules, so an outsider learns nothing about the group. The
// input is checked before ensure_default_forums, so a refused request adds no category.
CreatedTopic forum_create_topic(Ctx& ctx, const Caller& me, const TopicCreateArgs& r) {
    prepare_forum_command(ctx);
    const auto uid = me.user_id;
    const auto& group_id = r.group_id;
    require_forum_member(ctx, group_id, uid);
    const auto slug = validate_forum_slug(r.category);
    const auto title = validate_forum_title(r.title);
    const auto body = validate_forum_body(r.body);
    const auto topic_id = new_forum_id();
    // Must run before the lookup below, or the first topic of a new group would find no category.
    // It commits its own transaction, so the defaults stay even if the topic is then refused.
    ensure_default_forums(ctx, group_id);
    {
        auto tx = db_step("forum_create_topic insert", [&] { return ctx.db().begin(); });
        // Runs on `tx`, so the shared lock lasts until the commit. Two members can file topics in
        // one category at once, while a delete of that category has to wait.
        auto forum =
            db_step("forum_create_topic forum lookup", [&] { return tx->query_one(kFindForum, group_id, slug); });
        if (!forum) fail("Cat\u00e9gorie introuvable pour ce groupe.");
        db_step("forum_create_topic insert", [&] {
            // The category id comes from the locked row, and the cleaned slug is stored beside it,
            // so both point to the same category.
            tx->exec(kInsertTopic, topic_id, forum->str(0), group_id, slug, uid, title, body);
            tx.commit();
        });
    }
    // Reads after the commit to get the author columns and the database's creation time. If it
    // fails, the topic has still been written.
    auto topic = db_step("forum_create_topic refetch", [&] { return read_forum_topic(ctx, topic_id); });
    if (!topic) fail("forum_create_topic refetch: topic introuvable");
    return CreatedTopic{std::move(*topic)};
}

TopicList forum_list_topics(Ctx& ctx, const Caller& me, const TopicListArgs& r) {
    prepare_forum_command(ctx);
    const auto uid = me.user_id;
    const auto& group_id = r.group_id;
    const auto& category = r.category;
    require_forum_member(ctx, group_id, uid);
    ensure_default_forums(ctx, group_id);
    // The categories are listed in full even when a filter is given, so the caller can still offer
    // the others.
    const auto categories =
        db_step("forum_list_topics categories", [&] { return ctx.db().query(kGroupCategories, group_id); });
    std::optional<std::string> filter;
    // The filter goes through the same rule as creation, so " Bugs " finds topics stored under
    // "bugs". A malformed slug fails the command, while a well-formed slug unknown to the group
    // gives an empty topic list.
    if (category && !trim_ws(*category).empty()) filter = validate_forum_slug(*category);
    const auto topics = db_step("forum_list_topics topics", [&] {
        return filter ? ctx.db().query(kCategoryTopics, group_id, *filter) : ctx.db().query(kGroupTopics, group_id);
    });
    TopicList out;
    out.categories.reserve(categories.size());
    for (const auto& row : categories) out.categories.push_back(forum_category_of(row));
    out.topics.reserve(topics.size());
    for (const auto& row : topics) out.topics.push_back(forum_topic_of(row));
    return out;
}

}  // namespace

const ModuleDescriptor& forum_topics_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "forum_create_topic", .fn = bind<forum_create_topic>(), .needs = Needs::Session},
        {.name = "forum_list_topics", .fn = bind<forum_list_topics>(), .needs = Needs::Session},
    };
    // Static because the caller receives a reference to it.
    static constexpr ModuleDescriptor kModule{"forum_topics", kCommands};
    return kModule;
}

}  // namespace qzn
