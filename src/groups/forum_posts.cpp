/*
 * Handles the two reply commands of the forum: writing a reply and reading a topic with its
 * replies. Both prepare the tables first, then take the group from the stored topic, never from
 * the arguments, and check membership against that group. Writing checks the topic twice, once
 * cheaply before the access checks and once under a row lock inside the transaction that inserts
 * the reply and updates the topic's counters. The answer is then read back from the database, so
 * it carries the author columns and the stored timestamps.
 */
#include "groups/forum_posts.hpp"

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/sql_text.hpp"
#include "groups/forum_store.hpp"
#include "staff/sanctions.hpp"

namespace qzn {

namespace {

// Plain read without a lock: it gives the group needed for the access checks and turns away a
// missing or locked topic before a transaction is opened.
constexpr std::string_view kTopicState = "SELECT group_id, locked FROM forum_topics WHERE id = ? LIMIT 1";
// The lock is read again under a row lock, so a topic locked meanwhile
// takes no reply.
constexpr std::string_view kLockTopic = "SELECT locked FROM forum_topics WHERE id = ? FOR UPDATE";
constexpr std::string_view kInsertPost = "INSERT INTO forum_posts (id, topic_id, author_id, body) VALUES (?, ?, ?, ?)";
// The increment is done in SQL on the stored value, so two replies to one topic both count.
constexpr std::string_view kCountReply =
    "UPDATE forum_topics SET reply_count = reply_count + 1, last_reply_at = CURRENT_TIMESTAMP, "
    "last_reply_author_id = ? WHERE id = ?";

// `created_at` is formatted text for the answer, while `sort_at` keeps the raw timestamp for the
// outer ORDER BY of kTopicPosts. The text ends with a comma because kForumAuthorColumns must
// follow it.
constexpr std::string_view kPostColumns =
    "SELECT fp.id, fp.topic_id, fp.author_id, fp.body, DATE_FORMAT(fp.created_at, '%Y-%m-%d %H:%i:%s') AS "
    "created_at, fp.created_at AS sort_at, ";
constexpr std::string_view kPostFrom = " FROM forum_posts fp LEFT JOIN users u ON u.id = fp.author_id";
constexpr std::string_view kPostById = " WHERE fp.id = ? LIMIT 1";
// The newest 500 replies through (topic_id, created_at), answered oldest
// first: a long topic still shows its latest replies.
constexpr std::string_view kNewestPosts = " WHERE fp.topic_id = ? ORDER BY fp.created_at DESC, fp.id DESC LIMIT 500";
constexpr std::string_view kOnePost =
    sql_join<kPostColumns, kForumAuthorColumns, kPostFrom, kNewestProfileJoin, kPostById>;
// Wraps the newest-first query so that its result can be turned round. With 620 replies, the inner
// query keeps replies 121 to 620 and the outer one answers them from 121 up. Replies of the same
// second are ordered by id, which is random, so their order is stable but not the order of
// writing.
constexpr std::string_view kOpenNewest = "SELECT * FROM (";
constexpr std::string_view kCloseNewest = ") p ORDER BY p.sort_at ASC, p.id ASC";
constexpr std::string_view kTopicPosts =
    sql_join<kOpenNewest, kPostColumns, kForumAuthorColumns, kPostFrom, kNewestProfileJoin, kNewestPosts, kCloseNewest>;

constexpr std::string_view kTopicNotFound = "Topic introuvable.";
constexpr std::string_view kTopicLocked = "Ce topic est verrouill\u00e9.";

struct PostCreateArgs {
    std::string topic_id;
    std::string body;
};
constexpr std::string_view record_name(const PostCreateArgs*) {
    return "PostCreateArgs";
}
template <typename V, typename R>
requires same_record<R, PostCreateArgs>
void visit(V& v, R& r) {
    // Argument keys are camelCase, while the ForumPost and ForumTopic answers use snake_case keys.
    v.field("topicId", r.topic_id);
    v.field("body", r.body);
}

// The reply just written and its topic as it now stands.
struct CreatedPost {
    ForumPost post;
    ForumTopic topic;
};
constexpr std::string_view record_name(const CreatedPost*) {
    return "CreatedPost";
}
template <typename V, typename R>
requires same_record<R, CreatedPost>
void visit(V& v, R& r) {
    v.field("post", r.post);
    v.field("topic", r.topic);
}

struct TopicIdArgs {
    std::string topic_id;
};
constexpr std::string_view record_name(const TopicIdArgs*) {
    return "TopicIdArgs";
}
template <typename V, typename R>
requires same_record<R, TopicIdArgs>
void visit(V& v, R& r) {
    v.field("topicId", r.topic_id);
}

// A topic and its replies, oldest first.
struct TopicPosts {
    ForumTopic topic;
    std::vector<ForumPost> posts;
};
constexpr std::string_view record_name(const TopicPosts*) {
    return "TopicPosts";
}
template <typename V, typename R>
requires same_record<R, TopicPosts>
void visit(V& v, R& r) {
    v.field("topic", r.topic);
    v.field("posts", r.posts);
}

// Refusals come in a fixed order: body rules, missing topic, locked topic, membership, posting
// sanction. A locked topic is therefore reported before membership is checked.
CreatedPost forum_create_post(Ctx& ctx, const Caller& me, const PostCreateArgs& r) {
    prepare_forum_command(ctx);
    const auto uid = me.user_id;
    const auto& topic_id = r.topic_id;
    const auto body = validate_forum_body(r.body);
    auto topic = db_step("forum_create_post topic lookup", [&] { return ctx.db().query_one(kTopicState, topic_id); });
    if (!topic) fail(std::string(kTopicNotFound));
    if (topic->i64(1) != 0) fail(std::string(kTopicLocked));
    const auto group_id = topic->str(0);
    require_forum_member(ctx, group_id, uid);
    if (has_active_sanction(ctx, "post", group_id, uid)) fail(kBannedFromPosting);
    const auto post_id = new_forum_id();
    {
        // The block ends the transaction object's life before the rereads below, which go through
        // `ctx.db()` and not through `tx`.
        auto tx = db_step("forum_create_post insert", [&] { return ctx.db().begin(); });
        // The row lock is held until the commit, so nobody can lock or delete the topic between
        // this check and the insert.
        auto locked = db_step("forum_create_post topic lookup", [&] { return tx->query_one(kLockTopic, topic_id); });
        if (!locked) fail(std::string(kTopicNotFound));
        if (locked->i64(0) != 0) fail(std::string(kTopicLocked));
        db_step("forum_create_post insert", [&] { tx->exec(kInsertPost, post_id, topic_id, uid, body); });
        // The commit shares the step of the counter update, so a failed commit is reported under
        // that step's name.
        db_step("forum_create_post update topic", [&] {
            tx->exec(kCountReply, uid, topic_id);
            tx.commit();
        });
    }
    // Reads the reply again with its author and the creation time set by the database. The reply
    // is already committed here, so a failure from this point on reports an error although the
    // reply exists.
    auto post = db_step("forum_create_post post refetch", [&] { return ctx.db().query_one(kOnePost, post_id); });
    if (!post) fail("forum_create_post post refetch: r\u00e9ponse introuvable");
    auto updated = db_step("forum_create_post topic refetch", [&] { return read_forum_topic(ctx, topic_id); });
    if (!updated) fail("forum_create_post topic refetch: topic introuvable");
    return CreatedPost{forum_post_of(*post), std::move(*updated)};
}

// Membership can be checked only after the topic is read, since the arguments carry no group id. A
// locked topic stays readable.
TopicPosts forum_list_posts(Ctx& ctx, const Caller& me, const TopicIdArgs& r) {
    prepare_forum_command(ctx);
    const auto uid = me.user_id;
    const auto& topic_id = r.topic_id;
    auto topic = db_step("forum_list_posts topic", [&] { return read_forum_topic(ctx, topic_id); });
    if (!topic) fail(std::string(kTopicNotFound));
    require_forum_member(ctx, topic->group_id, uid);
    const auto rows = db_step("forum_list_posts posts", [&] { return ctx.db().query(kTopicPosts, topic_id); });
    // Moves the topic out, so `topic` must not be used after this line.
    TopicPosts out{std::move(*topic), {}};
    out.posts.reserve(rows.size());
    for (const auto& row : rows) out.posts.push_back(forum_post_of(row));
    return out;
}

}  // namespace

const ModuleDescriptor& forum_posts_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "forum_create_post", .fn = bind<forum_create_post>(), .needs = Needs::Session},
        {.name = "forum_list_posts", .fn = bind<forum_list_posts>(), .needs = Needs::Session},
    };
    // Static because the function returns a reference to it.
    static constexpr ModuleDescriptor kModule{"forum_posts", kCommands};
    return kModule;
}

}  // namespace qzn
