/*
 * Adds and withdraws a user's likes, bookmarks and reaction kinds on one post, and lists who
 * reacted. A command checks the post id, makes sure the tables exist and asks the visibility rule
 * before it adds a row; a withdrawal skips that rule. A like moves its row and the post's counter
 * in one transaction, while bookmarks and reactions have no counter and are added with the post's
 * row held. Reactions work as a toggle, answered from a fresh read. One that was really added may
 * then end the quarantine of the post's author, after its transaction has committed.
 */
#include "social/post_reactions.hpp"

#include "accounts/antibot.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/text.hpp"
#include "social/post_records.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"posts"};

constexpr std::string_view kBadPostId = "post_id invalide";

// With its post's time and author, in the order the feeds read the likes
// they leave out (the author's number of the post comes with its trigger).
constexpr std::string_view kInsertLike =
    "INSERT IGNORE INTO post_likes (user_id, post_id, post_at, post_user) SELECT ?, p.id, p.created_at, p.user_id "
    "FROM posts p WHERE p.id = ?";
// The number of rows deleted decides whether the counter moves: withdrawing a like that is not
// there deletes 0 rows and leaves the count alone.
constexpr std::string_view kDeleteLike = "DELETE FROM post_likes WHERE user_id = ? AND post_id = ?";
// Found by the primary key (see `count_and_commit`).
constexpr std::string_view kMoveLikes =
    "UPDATE posts FORCE INDEX (PRIMARY) SET likes = GREATEST(0, COALESCE(likes, 0) + ?) WHERE id = ?";
// COALESCE reads a NULL count as 0, while no row at all means that the post is gone; `posts_like`
// treats the two differently.
constexpr std::string_view kReadLikes = "SELECT COALESCE(likes, 0) FROM posts WHERE id = ?";

constexpr std::string_view kInsertBookmark = "INSERT IGNORE INTO post_bookmarks (user_id, post_id) VALUES (?, ?)";
constexpr std::string_view kDeleteBookmark = "DELETE FROM post_bookmarks WHERE user_id = ? AND post_id = ?";

// The reaction statements bind the post first and the user second, the reverse of the like and
// bookmark statements. Both are plain numbers, so a swapped pair would run without an error on the
// wrong rows.
constexpr std::string_view kDeleteAllReactions = "DELETE FROM post_reactions WHERE post_id = ? AND user_id = ?";
constexpr std::string_view kHasReaction =
    "SELECT COUNT(*) FROM post_reactions WHERE post_id = ? AND user_id = ? AND kind = ?";
constexpr std::string_view kDeleteReaction =
    "DELETE FROM post_reactions WHERE post_id = ? AND user_id = ? AND kind = ?";
// The kind belongs to the table's primary key, so a user can hold several kinds on one post, and a
// repeat of the same kind is ignored with 0 affected rows.
constexpr std::string_view kInsertReaction =
    "INSERT IGNORE INTO post_reactions (post_id, user_id, kind) VALUES (?, ?, ?)";
constexpr std::string_view kPostAuthor = "SELECT user_id FROM posts WHERE id = ? LIMIT 1";
// Reactors on the author's posts, the author's own reactions left out.
constexpr std::string_view kDistinctReactors =
    "SELECT COUNT(DISTINCT pr.user_id) FROM post_reactions pr JOIN posts p ON p.id = pr.post_id WHERE p.user_id = ? "
    "AND pr.user_id <> ?";
// The reason text given to `lift_quarantine` spells this number itself, so the two have to be
// changed together.
constexpr std::int64_t kReactorsToLiftQuarantine = 3;

// A reactor without a users row still appears, under the fallback name. The subquery picks one
// profile at most, the newest, so the join does not list a reaction twice. The text stops inside
// its WHERE clause for the two statements below to extend.
const std::string kReactors = fmt::format(
    "SELECT r.user_id, r.kind, COALESCE(NULLIF(TRIM(u.username), ''), 'Utilisateur') AS username, "
    "COALESCE(NULLIF(TRIM(u.avatar_url), ''), upc.avatar) AS avatar_url FROM post_reactions r LEFT JOIN users u ON "
    "u.id = r.user_id LEFT JOIN user_profiles upc ON upc.id = (SELECT np.id FROM user_profiles np WHERE np.user_id "
    "= r.user_id ORDER BY np.updated_at DESC, np.id DESC LIMIT 1) WHERE r.post_id = ?");
// Built from `kReactors` when the program starts, so it must stay below it: such strings are
// initialised in the order they are written in the file.
const std::string kReactorsOfKind = kReactors + " AND r.kind = ? ORDER BY r.created_at ASC LIMIT 200";
const std::string kAllReactors = kReactors + " ORDER BY r.kind ASC, r.created_at ASC LIMIT 500";

// The caller and the post of a call.
struct PostCall {
    std::int32_t caller = 0;
    std::int64_t post_id = 0;
};

// Every command here names the post by its id.
void require_post_id(std::int64_t post_id) {
    // Called before the database is asked for, so 0 (the value of an id left unset) and negative
    // ids cost no query.
    if (post_id <= 0) fail(std::string(kBadPostId));
}

// The wish is read first, then the token and the post.
struct PostLikeArgs {
    bool liked = false;
    SessionToken token;
    std::int64_t post_id = 0;
};
constexpr std::string_view record_name(const PostLikeArgs*) {
    return "PostLikeArgs";
}
template <typename V, typename R>
requires same_record<R, PostLikeArgs>
void visit(V& v, R& r) {
    v.field("liked", r.liked);
    v.field("token", r.token);
    // The argument records spell this field `postId`, the answers spell it `post_id`.
    v.field("postId", r.post_id);
}

// `liked` repeats what the caller asked for; `likes` is read after the transaction, so it can
// already include other users' changes.
struct PostLike {
    std::int64_t post_id = 0;
    bool liked = false;
    std::int64_t likes = 0;
};
constexpr std::string_view record_name(const PostLike*) {
    return "PostLike";
}
template <typename V, typename R>
requires same_record<R, PostLike>
void visit(V& v, R& r) {
    v.field("post_id", r.post_id);
    v.field("liked", r.liked);
    v.field("likes", r.likes);
}

struct PostBookmarkArgs {
    bool bookmarked = false;
    SessionToken token;
    std::int64_t post_id = 0;
};
constexpr std::string_view record_name(const PostBookmarkArgs*) {
    return "PostBookmarkArgs";
}
template <typename V, typename R>
requires same_record<R, PostBookmarkArgs>
void visit(V& v, R& r) {
    v.field("bookmarked", r.bookmarked);
    v.field("token", r.token);
    v.field("postId", r.post_id);
}

// `bookmarked` is the state asked for, not whether a row changed: bookmarking the same post twice
// gives the same answer twice.
struct PostBookmark {
    std::int64_t post_id = 0;
    bool bookmarked = false;
};
constexpr std::string_view record_name(const PostBookmark*) {
    return "PostBookmark";
}
template <typename V, typename R>
requires same_record<R, PostBookmark>
void visit(V& v, R& r) {
    v.field("post_id", r.post_id);
    v.field("bookmarked", r.bookmarked);
}

// A reaction kind as sent; none: every kind.
struct PostReactionArgs {
    SessionToken token;
    std::int64_t post_id = 0;
    // When absent, `posts_reaction` removes all of the caller's kinds, and `posts_reaction_users`
    // lists the reactors of every kind.
    std::optional<std::string> kind;
};
constexpr std::string_view record_name(const PostReactionArgs*) {
    return "PostReactionArgs";
}
template <typename V, typename R>
requires same_record<R, PostReactionArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("postId", r.post_id);
    v.field("kind", r.kind);
}

// The post's reactions after a change: the caller's first and all of his
// kinds, and the count of each kind.
struct PostReactions {
    std::int64_t post_id = 0;
    std::optional<std::string> my_reaction;
    std::vector<std::string> my_reactions;
    json reactions_summary = json::object();  // kind -> count
};
constexpr std::string_view record_name(const PostReactions*) {
    return "PostReactions";
}
template <typename V, typename R>
requires same_record<R, PostReactions>
void visit(V& v, R& r) {
    v.field("post_id", r.post_id);
    v.field("my_reaction", r.my_reaction);
    v.field("my_reactions", r.my_reactions);
    v.field("reactions_summary", r.reactions_summary);
}

struct PostReactor {
    std::int32_t user_id = 0;
    std::string username;
    std::optional<std::string> avatar_url;
    std::string kind;
};
constexpr std::string_view record_name(const PostReactor*) {
    return "PostReactor";
}
template <typename V, typename R>
requires same_record<R, PostReactor>
void visit(V& v, R& r) {
    v.field("user_id", r.user_id);
    v.field("username", r.username);
    v.field("avatar_url", r.avatar_url);
    v.field("kind", r.kind);
}

// --- posts_like --------------------------------------------------------------

PostLike posts_like(Ctx& ctx, const Caller& me, const PostLikeArgs& r) {
    const auto liked = r.liked;
    require_post_id(r.post_id);
    const PostCall call{me.user_id, r.post_id};
    ctx.require_db();
    ensure_post_tables(ctx);
    // Withdrawing one's own like works even when the post is out of sight.
    if (liked) require_visible_post(ctx, call.post_id, call.caller, "DB posts_like read");
    // The like's row first, the post's count last: on a busy post each like
    // holds the post's row for its count and its commit alone. One that met
    // the post's deletion, or waited out the lock wait on the busy row, runs
    // again whole, as after a lost conflict.
    const auto changed = db_transaction_step("DB posts_like tx", [&] {
        auto tx = begin_under_post(ctx, "DB posts_like tx");
        // An insert gives 0 rows both for a like already held and for a post that is gone; the
        // read after the transaction tells the two apart.
        const auto written =
            liked ? db_step("DB posts_like insert", [&] { return tx->exec(kInsertLike, call.caller, call.post_id); })
                  : db_step("DB posts_like delete", [&] { return tx->exec(kDeleteLike, call.caller, call.post_id); });
        // Leaves before the counter and the commit, since nothing changed: liking a post with 5
        // likes twice brings it to 6, not 7.
        if (written.affected_rows == 0) return false;
        // A count of 5 becomes 6 or 4. A withdrawal at 0 stays at 0 and changes no row, which is
        // accepted because only an addition insists on a changed row.
        count_and_commit(tx, liked, "DB posts_like counter",
                         [&](db::Connection& conn) { return conn.exec(kMoveLikes, liked ? 1 : -1, call.post_id); });
        return true;
    });
    // The count as it stands now, read without holding the post's row.
    auto row = db_step("DB posts_like read", [&] { return ctx.db().query_one(kReadLikes, call.post_id); });
    // A like already there is answered with its post's count, while the
    // post is there: an INSERT that found no post added nothing.
    if (liked && !changed && !row) fail(std::string(kPostNotFound));
    // Withdrawing a like from a deleted post is no error and answers 0.
    const auto likes = row ? row->i64(0) : std::int64_t{0};
    return PostLike{call.post_id, liked, likes};
}

// --- posts_bookmark ----------------------------------------------------------

PostBookmark posts_bookmark(Ctx& ctx, const Caller& me, const PostBookmarkArgs& r) {
    const auto bookmarked = r.bookmarked;
    require_post_id(r.post_id);
    const PostCall call{me.user_id, r.post_id};
    ctx.require_db();
    ensure_post_tables(ctx);
    if (bookmarked) {
        require_visible_post(ctx, call.post_id, call.caller, "DB posts_bookmark insert");
        // The visibility check ran outside this transaction, so the post may vanish in between;
        // holding its row makes the insert either find the post still there or fail.
        add_under_post(ctx, call.post_id, "DB posts_bookmark insert", [&](db::Connection& tx) {
            db_step("DB posts_bookmark insert", [&] { return tx.exec(kInsertBookmark, call.caller, call.post_id); });
        });
    } else {
        db_step("DB posts_bookmark delete", [&] { return ctx.db().exec(kDeleteBookmark, call.caller, call.post_id); });
    }
    return PostBookmark{call.post_id, bookmarked};
}

// --- posts_reaction ----------------------------------------------------------

// A kind as sent: trimmed, lower-cased, one of the ten.
std::optional<std::string> reaction_kind(const std::optional<std::string>& given) {
    // Only an absent kind means "every kind"; an empty text is passed on and checked like any
    // other.
    if (!given) return std::nullopt;
    return normalize_reaction_kind(*given);
}

// Three distinct users reacting to a new account's posts end its quarantine.
void relieve_author_quarantine(Ctx& ctx, std::int64_t post_id, std::int32_t reactor) {
    best_effort(kLog, "quarantine relief", [&] {
        auto row = ctx.db().query_one(kPostAuthor, post_id);
        if (!row) return;
        const auto author = i32_or(*row, "user_id");
        // Leaves before the count over all the author's posts when the author reacts to his own
        // post or has no open quarantine.
        if (author == reactor || !quarantine_state(ctx, author).open) return;
        // The author is bound twice, as the owner of the posts and as the reactor to leave out.
        // One user reacting to five posts counts once.
        auto count = ctx.db().query_one(kDistinctReactors, author, author);
        if (count && count->i64(0) >= kReactorsToLiftQuarantine) lift_quarantine(ctx, author, "3_positive_reactions");
    });
}

// Asks the page reader for a page of one post. A post with no reactions left has no entry there,
// and the answer is then an empty summary without any kind of the caller.
PostReactions reaction_summary(Ctx& ctx, std::int64_t post_id, std::int32_t caller) {
    auto reactions = page_reactions(ctx, {post_id}, caller);
    PostReactions out;
    out.post_id = post_id;
    if (auto marks = reactions.find(post_id); marks != reactions.end()) {
        out.my_reaction = std::move(marks->second.mine);
        out.my_reactions = std::move(marks->second.all_mine);
        out.reactions_summary = std::move(marks->second.summary);
    }
    return out;
}

PostReactions posts_reaction(Ctx& ctx, const Caller& me, const PostReactionArgs& r) {
    require_post_id(r.post_id);
    const PostCall call{me.user_id, r.post_id};
    const auto kind = reaction_kind(r.kind);
    ctx.require_db();
    ensure_post_tables(ctx);
    if (!kind) {
        db_step("DB posts_reaction delete-all",
                [&] { return ctx.db().exec(kDeleteAllReactions, call.post_id, call.caller); });
        return reaction_summary(ctx, call.post_id, call.caller);
    }
    // A kind already held is taken back and one not held is added, so sending "love" twice ends
    // without it. The caller's other kinds on the post stay as they are.
    auto held = db_step("DB posts_reaction check",
                        [&] { return ctx.db().query_one(kHasReaction, call.post_id, call.caller, *kind); });
    if (held && held->i64(0) > 0) {
        // Taking one's own reaction back always works.
        db_step("DB posts_reaction delete",
                [&] { return ctx.db().exec(kDeleteReaction, call.post_id, call.caller, *kind); });
        return reaction_summary(ctx, call.post_id, call.caller);
    }
    require_visible_post(ctx, call.post_id, call.caller, "DB posts_reaction check");
    check_action_rate(ctx, call.caller, ActionKind::Reaction);
    // Assigned, not summed, by the closure below, because the transaction may run more than once.
    // It stays 0 when a parallel call has already stored the same kind.
    std::uint64_t added = 0;
    add_under_post(ctx, call.post_id, "DB posts_reaction insert", [&](db::Connection& tx) {
        added = db_step("DB posts_reaction insert", [&] {
                    return tx.exec(kInsertReaction, call.post_id, call.caller, *kind);
                }).affected_rows;
    });
    // Comes after the commit because its count runs on another connection, which would not see a
    // reaction still uncommitted.
    if (added > 0) relieve_author_quarantine(ctx, call.post_id, call.caller);
    return reaction_summary(ctx, call.post_id, call.caller);
}

// --- posts_reaction_users ----------------------------------------------------

std::vector<PostReactor> posts_reaction_users(Ctx& ctx, const Caller& me, const PostReactionArgs& r) {
    require_post_id(r.post_id);
    const PostCall call{me.user_id, r.post_id};
    const auto kind = reaction_kind(r.kind);
    ctx.require_db();
    ensure_post_tables(ctx);
    std::vector<PostReactor> out;
    // A missing or hidden post gives an empty list here, where the commands that add something
    // fail.
    if (!db_step("DB posts_reaction_users", [&] { return visible_post(ctx, call.post_id, call.caller); })) return out;
    auto rows = db_step("DB posts_reaction_users", [&] {
        return kind ? ctx.db().query(kReactorsOfKind, call.post_id, *kind) : ctx.db().query(kAllReactors, call.post_id);
    });
    for (const auto& row : rows) {
        out.push_back(PostReactor{i32_or(row, "user_id"), str_or(row, "username"), opt_str_or_none(row, "avatar_url"),
                                  str_or(row, "kind")});
    }
    return out;
}

}  // namespace

const ModuleDescriptor& post_reactions_module() {
    // Static, like the descriptor below, which refers to this array and is handed out by
    // reference.
    static constexpr CommandBinding kCommands[] = {
        {.name = "posts_like", .fn = bind<posts_like>(), .needs = Needs::Session},
        {.name = "posts_bookmark", .fn = bind<posts_bookmark>(), .needs = Needs::Session},
        {.name = "posts_reaction", .fn = bind<posts_reaction>(), .needs = Needs::Session},
        {.name = "posts_reaction_users", .fn = bind<posts_reaction_users>(), .needs = Needs::Session},
    };
    static constexpr ModuleDescriptor kModule{"post_reactions", kCommands};
    return kModule;
}

}  // namespace qzn
