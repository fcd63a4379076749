/*
 * Lists, creates, edits and deletes the comments of a post, and moves the counter kept in the
 * post's own row along with them. Creating and deleting each pair the comment's row with the
 * counter change in one transaction, with the counter last so that the busy post row is held
 * briefly; the count sent back is read after that transaction ends. Visibility, sanctions and text
 * screening are settled before anything is written. Reaction details are added on a best effort
 * basis, so their failure does not fail the listing.
 */
#include "social/post_comments.hpp"

#include <unordered_map>

#include "accounts/antibot.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/text.hpp"
#include "social/post_records.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"posts"};

// Measured in characters by utf8_length, not in bytes.
constexpr std::size_t kCommentLimit = 1000;
constexpr std::string_view kBannedFromPosting =
    "Tu es temporairement interdit de publier. Consulte tes avertissements.";
constexpr std::string_view kBadCommentId = "comment_id invalide";
constexpr std::string_view kEmptyComment = "Le commentaire ne peut pas être vide";

// The id breaks ties between comments created in the same second, which keeps the order stable
// from one call to the next.
const std::string kListComments = comment_select("WHERE c.post_id = ? ORDER BY c.created_at ASC, c.id ASC LIMIT ?");
const std::string kOneComment = comment_select("WHERE c.id = ?");
// The {} is filled by fmt with one ? per comment id, never with the ids themselves, which are
// bound as values. The result has one row per comment and reaction kind.
constexpr std::string_view kReactionCounts =
    "SELECT comment_id, kind, COUNT(*) AS cnt FROM comment_reactions WHERE comment_id IN ({}) GROUP BY comment_id, "
    "kind";
constexpr std::string_view kOwnReactions =
    "SELECT comment_id, kind FROM comment_reactions WHERE user_id = ? AND comment_id IN ({})";
// Both ids must match, so a reply cannot be attached to a comment of another post.
constexpr std::string_view kParentInPost = "SELECT id FROM post_comments WHERE id = ? AND post_id = ? LIMIT 1";
constexpr std::string_view kUserName = "SELECT username FROM users WHERE id = ? LIMIT 1";
// The inner join yields a row only for a post made in a group's text channel; for other posts the
// result is empty and no group applies.
constexpr std::string_view kChannelGroup =
    "SELECT g.group_id FROM posts p JOIN group_text_channels g ON g.id = p.channel_id WHERE p.id = ? LIMIT 1";
constexpr std::string_view kInsertComment =
    "INSERT INTO post_comments (post_id, user_id, username, content, parent_comment_id, media_url, media_type, "
    "created_at, likes) VALUES (?, ?, ?, ?, ?, ?, ?, NOW(), 0)";
// Found by the primary key (see `count_and_commit`).
constexpr std::string_view kRaiseCount =
    "UPDATE posts FORCE INDEX (PRIMARY) SET comments = COALESCE(comments, 0) + 1 WHERE id = ?";
// A NULL counter is read as 0, and GREATEST keeps the result from falling below 0 if the counter
// had drifted under the real number of comments.
constexpr std::string_view kLowerCount =
    "UPDATE posts FORCE INDEX (PRIMARY) SET comments = GREATEST(COALESCE(comments, 0) - 1, 0) WHERE id = ?";
constexpr std::string_view kReadCount = "SELECT COALESCE(comments, 0) FROM posts WHERE id = ?";
// The user id in the condition limits the edit to the author's own row, even though ownership is
// also checked beforehand.
constexpr std::string_view kUpdateComment = "UPDATE post_comments SET content = ? WHERE id = ? AND user_id = ?";
// Asked separately because MySQL can report 0 affected rows for an update that leaves the text
// unchanged, which would look the same as a comment that is not the caller's.
constexpr std::string_view kOwnComment = "SELECT 1 FROM post_comments WHERE id = ? AND user_id = ? LIMIT 1";
constexpr std::string_view kCommentOwner = "SELECT post_id, user_id FROM post_comments WHERE id = ?";
constexpr std::string_view kDeleteComment = "DELETE FROM post_comments WHERE id = ? AND user_id = ?";

// A comment's text: trimmed, at most 1000 characters.
std::string comment_text(const std::string& given) {
    std::string text(trim_ws(given));
    if (utf8_length(text) > kCommentLimit) fail("Le commentaire dépasse {} caractères", kCommentLimit);
    return text;
}

// The post's count of comments as it stands, read without a lock.
std::int64_t read_count(Ctx& ctx, std::int64_t post_id, std::string_view label) {
    auto row = db_step(label, [&] { return ctx.db().query_one(kReadCount, post_id); });
    return row ? row->i64(0) : 0;
}

// --- posts_comments_list -----------------------------------------------------

void attach_comment_reactions(Ctx& ctx, std::vector<PostComment>& comments, std::optional<std::int32_t> viewer) {
    // Holds pointers into the comments vector, so nothing may be added to or removed from it while
    // this map is in use.
    std::unordered_map<std::int64_t, PostComment*> by_id;
    std::vector<db::Value> ids;
    for (auto& comment : comments) {
        by_id.emplace(comment.id, &comment);
        ids.push_back(db::to_value(comment.id));
    }
    const auto list = placeholders(ids.size());
    // If this query fails, the comments keep whatever summaries were filled so far and the listing
    // goes on.
    best_effort(kLog, "comment reactions", [&] {
        for (const auto& row : ctx.db().query(fmt::format(kReactionCounts, list), std::span<const db::Value>(ids))) {
            if (auto found = by_id.find(i64_or(row, "comment_id")); found != by_id.end())
                found->second->reactions_summary[str_or(row, "kind")] = i64_or(row, "cnt");
        }
    });
    // An anonymous visitor has no reactions of his own, so my_reactions is left as it is.
    if (!viewer) return;
    // The viewer's id goes to the front because kOwnReactions has its user_id = ? before the IN
    // list. The list of placeholders was built from the comment ids alone and stays right: for
    // comments 7 and 9 and viewer 3, it holds two marks and the bound values are 3, 7, 9.
    ids.insert(ids.begin(), db::to_value(*viewer));
    best_effort(kLog, "own comment reactions", [&] {
        for (const auto& row : ctx.db().query(fmt::format(kOwnReactions, list), std::span<const db::Value>(ids))) {
            if (auto found = by_id.find(i64_or(row, "comment_id")); found != by_id.end())
                found->second->my_reactions.push_back(str_or(row, "kind"));
        }
    });
}

// The token is optional: without it (or with one no longer held) the list
// is read as an anonymous visitor sees it.
struct CommentsListArgs {
    std::optional<std::string> token;
    // The default 0 is not a valid id: posts_comments_list refuses anything below 1.
    std::int64_t post_id = 0;
    std::optional<std::int64_t> limit;
};
constexpr std::string_view record_name(const CommentsListArgs*) {
    return "CommentsListArgs";
}
template <typename V, typename R>
requires same_record<R, CommentsListArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("postId", r.post_id);
    v.field("limit", r.limit);
}

// Bound without a required session, so the viewer is worked out here from the optional token
// instead of being taken from the Caller.
std::vector<PostComment> posts_comments_list(Ctx& ctx, const Caller&, const CommentsListArgs& r) {
    const auto limit = bounded_limit(r.limit, 100, 500);
    const auto viewer =
        r.token ? session_user(ctx, SessionToken{std::string(trim_ws(*r.token))}) : std::optional<std::int32_t>();
    const auto post_id = r.post_id;
    if (post_id <= 0) fail("post_id invalide");
    ctx.require_db();
    ensure_post_tables(ctx);
    std::vector<PostComment> comments;
    // A post the viewer may not see gives an empty list, the same answer as a post without
    // comments, so the reply does not tell the two apart.
    if (!db_step("DB posts_comments_list", [&] { return visible_post(ctx, post_id, viewer); })) return comments;
    auto rows = db_step("DB posts_comments_list", [&] { return ctx.db().query(kListComments, post_id, limit); });
    for (const auto& row : rows) comments.push_back(post_comment_from_row(row));
    if (!comments.empty()) attach_comment_reactions(ctx, comments, viewer);
    return comments;
}

// --- posts_comment_create ----------------------------------------------------

struct CommentCreateArgs {
    std::int64_t post_id = 0;
    std::optional<std::int64_t> parent_comment_id;
    std::string content;
    std::optional<std::string> media_url;
    std::optional<std::string> media_type;
};
constexpr std::string_view record_name(const CommentCreateArgs*) {
    return "CommentCreateArgs";
}
template <typename V, typename R>
requires same_record<R, CommentCreateArgs>
void visit(V& v, R& r) {
    v.field("postId", r.post_id);
    v.field("parentCommentId", r.parent_comment_id);
    v.field("content", r.content);
    v.field("mediaUrl", r.media_url);
    v.field("mediaType", r.media_type);
}

// The arguments of a creation once cleaned and checked. The rest of posts_comment_create works
// from this, not from the raw arguments.
struct NewComment {
    std::int64_t post_id = 0;
    std::optional<std::int64_t> parent;
    std::string content;
    std::optional<std::string> media_url;
    std::optional<std::string> media_type;
};

// Needs no database, so bad input is refused before any query runs.
NewComment checked_new_comment(const CommentCreateArgs& r) {
    NewComment c;
    c.post_id = r.post_id;
    c.parent = r.parent_comment_id;
    if (c.post_id <= 0) fail("post_id invalide");
    c.media_url = trimmed_or_none(r.media_url);
    // An unknown media type is dropped, not refused: " Video " is stored as "video", while "audio"
    // leaves the type empty.
    if (r.media_type) {
        auto kind = to_lower_unicode(trim_ws(*r.media_type));
        if (kind == "image" || kind == "video") c.media_type = std::move(kind);
    }
    // Text may be missing only when a media address is given; a blank address counts as none, as
    // trimmed_or_none has already removed it.
    const std::string trimmed(trim_ws(r.content));
    if (trimmed.empty() && !c.media_url) fail(std::string(kEmptyComment));
    c.content = comment_text(trimmed);
    if (c.media_url && !is_web_address(*c.media_url)) fail("media_url invalide (http ou https)");
    return c;
}

// The stored comment together with the post's new count, so a client can update both from one
// answer.
struct CreatedComment {
    PostComment comment;
    std::int64_t comments_count = 0;
};
constexpr std::string_view record_name(const CreatedComment*) {
    return "CreatedComment";
}
template <typename V, typename R>
requires same_record<R, CreatedComment>
void visit(V& v, R& r) {
    v.field("comment", r.comment);
    v.field("comments_count", r.comments_count);
}

struct CommentUpdateArgs {
    SessionToken token;
    std::int64_t comment_id = 0;
    std::string content;
};
constexpr std::string_view record_name(const CommentUpdateArgs*) {
    return "CommentUpdateArgs";
}
template <typename V, typename R>
requires same_record<R, CommentUpdateArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("commentId", r.comment_id);
    v.field("content", r.content);
}

struct CommentDeleteArgs {
    SessionToken token;
    std::int64_t comment_id = 0;
};
constexpr std::string_view record_name(const CommentDeleteArgs*) {
    return "CommentDeleteArgs";
}
template <typename V, typename R>
requires same_record<R, CommentDeleteArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("commentId", r.comment_id);
}

// Names the post as well as the comment, because the request carries only the comment's id.
struct DeletedComment {
    std::int64_t comment_id = 0;
    std::int64_t post_id = 0;
    std::int64_t comments_count = 0;
};
constexpr std::string_view record_name(const DeletedComment*) {
    return "DeletedComment";
}
template <typename V, typename R>
requires same_record<R, DeletedComment>
void visit(V& v, R& r) {
    v.field("comment_id", r.comment_id);
    v.field("post_id", r.post_id);
    v.field("comments_count", r.comments_count);
}

// The author's sanctions, in the channel's group for a channel post.
void require_may_comment(Ctx& ctx, std::int64_t post_id, std::int32_t author) {
    auto group = db_step("DB posts_comment_create channel", [&] { return ctx.db().query_one(kChannelGroup, post_id); });
    const auto group_id = group ? opt_str_or_none(*group, "group_id") : std::nullopt;
    if (ctx.runtime().upkeep.sanctioned(ctx, "post", group_id, author)) fail(std::string(kBannedFromPosting));
}

// The order matters: the post's visibility and the author's sanctions are checked first, then the
// text is screened, then the parent is looked up, and only after that is anything written.
CreatedComment posts_comment_create(Ctx& ctx, const Caller& me, const CommentCreateArgs& r) {
    const auto caller = me.user_id;
    const auto c = checked_new_comment(r);
    ctx.require_db();
    ensure_post_tables(ctx);
    require_visible_post(ctx, c.post_id, caller, "DB posts_comment_create parent check");
    require_may_comment(ctx, c.post_id, caller);
    // A comment made of media alone has no text to screen.
    if (!c.content.empty())
        ctx.runtime().upkeep.screen_text(ctx, caller, "comment", std::to_string(c.post_id), c.content);
    if (c.parent) {
        auto parent = db_step("DB posts_comment_create parent check",
                              [&] { return ctx.db().query_one(kParentInPost, *c.parent, c.post_id); });
        if (!parent) fail("Commentaire parent introuvable");
    }
    auto user = db_step("DB posts_comment_create user", [&] { return ctx.db().query_one(kUserName, caller); });
    // The name is copied into the comment's row. If the user's row is not found, a name is made
    // from the id, such as "user_42".
    const auto username = user ? str_or(*user, "username") : fmt::format("user_{}", caller);

    // The comment's row first, the post's count last: on a busy post each
    // comment holds the post's row for its count and its commit alone. The
    // transaction gives its connection back before the reads below, which
    // take one of their own: a call holding one connection while it waits
    // for another would, with as many such calls as the pool has
    // connections, leave every one of them waiting out the pool. One that
    // met the post's deletion, or waited out the lock wait on the busy row,
    // runs again whole, as after a lost conflict, whatever it wrote before.
    const auto comment_id = db_transaction_step("DB posts_comment_create tx", [&] {
        auto tx = begin_under_post(ctx, "DB posts_comment_create tx");
        const auto id = db_step("DB posts_comment_create insert", [&] {
            return static_cast<std::int64_t>(
                tx->exec(kInsertComment, c.post_id, caller, username, c.content, c.parent, c.media_url, c.media_type)
                    .last_insert_id);
        });
        // Raises the counter and commits in the same call, so the new row and its count become
        // visible together. No statement may follow it in this transaction.
        count_and_commit(tx, true, "DB posts_comment_create counter",
                         [&](db::Connection& conn) { return conn.exec(kRaiseCount, c.post_id); });
        return id;
    });
    // The count as it stands now, read without holding the post's row.
    const auto count = read_count(ctx, c.post_id, "DB posts_comment_create read count");

    // The comment is stored: a failing reload answers it as written.
    auto reloaded = best_effort(kLog, "DB posts_comment_create reload",
                                [&] { return ctx.db().query_one(kOneComment, comment_id); });
    PostComment comment;
    // Two levels are tested: the outer one is empty when the query failed, the inner one when it
    // found no row. Either way the comment is built from the values just written, and fields not
    // set below keep their defaults.
    if (reloaded && *reloaded) {
        comment = post_comment_from_row(**reloaded);
    } else {
        comment.id = comment_id;
        comment.post_id = c.post_id;
        comment.user_id = caller;
        comment.username = username;
        comment.content = c.content;
        comment.parent_comment_id = c.parent;
        comment.media_url = c.media_url;
        comment.media_type = c.media_type;
    }
    return CreatedComment{std::move(comment), count};
}

// --- posts_comment_update ----------------------------------------------------

PostComment posts_comment_update(Ctx& ctx, const Caller& me, const CommentUpdateArgs& r) {
    const auto comment_id = r.comment_id;
    const auto& content = r.content;
    const auto caller = me.user_id;
    if (comment_id <= 0) fail(std::string(kBadCommentId));
    const std::string trimmed(trim_ws(content));
    if (trimmed.empty()) fail(std::string(kEmptyComment));
    const auto text = comment_text(trimmed);
    check_phishing_links(ctx, text);
    ctx.require_db();
    ensure_post_tables(ctx);
    ctx.runtime().upkeep.screen_text(ctx, caller, "comment_edit", std::to_string(comment_id), text);
    // A comment that does not exist and one written by someone else get the same refusal.
    auto own = db_step("DB posts_comment_update", [&] { return ctx.db().query_one(kOwnComment, comment_id, caller); });
    if (!own) fail("Commentaire introuvable ou non autorisé");
    db_step("DB posts_comment_update", [&] { return ctx.db().exec(kUpdateComment, text, comment_id, caller); });
    auto row = db_step("DB posts_comment_update reload", [&] { return ctx.db().query_one(kOneComment, comment_id); });
    if (!row) fail("DB posts_comment_update reload: commentaire introuvable");
    return post_comment_from_row(*row);
}

// --- posts_comment_delete ----------------------------------------------------

DeletedComment posts_comment_delete(Ctx& ctx, const Caller& me, const CommentDeleteArgs& r) {
    const auto comment_id = r.comment_id;
    const auto caller = me.user_id;
    if (comment_id <= 0) fail(std::string(kBadCommentId));
    ctx.require_db();
    ensure_post_tables(ctx);
    auto owner =
        db_step("DB posts_comment_delete lookup", [&] { return ctx.db().query_one(kCommentOwner, comment_id); });
    if (!owner) fail("Commentaire introuvable");
    // Columns are read by position: 0 is post_id and 1 is user_id, in the order kCommentOwner
    // selects them.
    const auto post_id = owner->i64(0);
    if (owner->i32(1) != caller) fail("Non autorisé (auteur uniquement)");
    // The post's count last, as a comment's creation moves it.
    db_transaction_step("DB posts_comment_delete tx", [&] {
        auto tx = begin_under_post(ctx, "DB posts_comment_delete tx");
        // The row may have gone since the lookup above, so the number of rows removed here, not
        // that lookup, decides whether the counter moves.
        auto removed = db_step("DB posts_comment_delete", [&] { return tx->exec(kDeleteComment, comment_id, caller); });
        // A second delete of the same comment removes nothing and must not
        // lower the counter again.
        if (removed.affected_rows == 0) return;
        count_and_commit(tx, false, "DB posts_comment_delete counter",
                         [&](db::Connection& conn) { return conn.exec(kLowerCount, post_id); });
    });
    const auto count = read_count(ctx, post_id, "DB posts_comment_delete read count");
    return DeletedComment{comment_id, post_id, count};
}

}  // namespace

const ModuleDescriptor& post_comments_module() {
    // Listing is the only command open without a session; the others act as the session's user.
    static constexpr CommandBinding kCommands[] = {
        {.name = "posts_comments_list", .fn = bind<posts_comments_list>(), .needs = Needs::None},
        {.name = "posts_comment_create", .fn = bind<posts_comment_create>(), .needs = Needs::Session},
        {.name = "posts_comment_update", .fn = bind<posts_comment_update>(), .needs = Needs::Session},
        {.name = "posts_comment_delete", .fn = bind<posts_comment_delete>(), .needs = Needs::Session},
    };
    static constexpr ModuleDescriptor kModule{"post_comments", kCommands};
    return kModule;
}

}  // namespace qzn
