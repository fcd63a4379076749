#pragma once
// What every post command shares: the post-side tables (created once per
// process), the feed statement with the rule of who sees which post, the
// feed item and comment records, the poll and reaction enrichment of a page,
// and the access test of one post.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/json.hpp"
#include "core/post_fills.hpp"
#include "core/records.hpp"
#include "core/statement.hpp"

namespace qzn {

// The late `posts` columns and indexes, the like, bookmark, reaction,
// comment, vote, story and story-reaction tables, and the privacy,
// friendship and follow tables the feed statement reads. Once per process
// and database; a failing statement is logged and the next one runs.
void ensure_post_tables(Ctx& ctx);
// While the fill of the posts' place keys runs (`kPostsPlaceKeysFill`),
// the posts it has not reached: those past the id it reached, whose keys
// are still empty. Nothing once it is over (read at each call until then,
// and never again after).
std::optional<std::int64_t> posts_place_keys_unfilled_after(Ctx& ctx);

// The feed statement for `viewer` (none when signed out), ending with
// "AND {condition}" and its values; the caller appends further conditions,
// ORDER BY and LIMIT. A viewer always sees his own posts; anybody else's post
// passes the author's profile visibility and the post's audience (friends,
// followers), is not seeded, its author not shadow-banned; a post without
// text is listed only as a repost. The reposted post shows only when the
// viewer may see it by the same rule and it lies outside group channels.
// `index`, when given, is the one index of `posts` the read may walk (the
// other tables are read on their keys).
Statement feed_statement(std::optional<std::int32_t> viewer, const Statement& condition, std::string_view index = {});

// The ids of the posts (alias `p`) that pass the same rule for `viewer`,
// ending with "AND {condition}": a page's candidates, which the caller
// orders and bounds, then reads whole through `feed_statement`. `columns`
// are the selected ones (of `p`); `index`, when given, is the one index of
// `posts` the read may walk.
Statement feed_ids_statement(std::int32_t viewer, const Statement& condition, std::string_view columns = "p.id",
                             std::string_view index = {});

// The posts (alias `p`) that meet `condition`, each with the column `shown`:
// 1 when it passes that same rule for `viewer` and `also` (a condition of
// `p` too), else 0. For a walk that must know how far it read, not only what
// it kept; the caller orders and bounds it.
Statement feed_flagged_statement(std::int32_t viewer, const Statement& also, const Statement& condition,
                                 std::string_view columns);

// The part of that rule a signed-out reader passes, for the post alias `p`,
// its author's privacy row `pv` and users row `u`: a public post of a public
// profile, not seeded, its author not shadow-banned. Binds nothing; the
// caller adds its own scope (channel posts stay with their group).
std::string signed_out_post_rule(std::string_view p, std::string_view pv, std::string_view u);

// The scope words of the feed items.
namespace feed_scope {
inline constexpr std::string_view kCity = "city";
inline constexpr std::string_view kDepartment = "department";
inline constexpr std::string_view kCountry = "country";
inline constexpr std::string_view kGlobal = "global";
inline constexpr std::string_view kChannel = "channel";
inline constexpr std::string_view kFollowing = "following";
inline constexpr std::string_view kForYou = "foryou";
inline constexpr std::string_view kAuthor = "author";
}  // namespace feed_scope

// The post a repost shares, as its feed item carries it.
struct OriginalPost {
    std::int32_t id = 0;
    std::string username;
    std::optional<std::string> avatar_url;
    std::string content;
    std::string media_type;
    std::optional<std::string> media_url;
    std::string created_at;
    std::optional<std::string> author_username_style;
};
constexpr std::string_view record_name(const OriginalPost*) {
    return "OriginalPost";
}
template <typename V, typename R>
requires same_record<R, OriginalPost>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("username", r.username);
    v.field("avatar_url", r.avatar_url);
    v.field("content", r.content);
    v.field("media_type", r.media_type);
    v.field("media_url", r.media_url);
    v.field("created_at", r.created_at);
    v.field("author_username_style", r.author_username_style);
}

// One option of a post's poll, by its index.
struct PostPollOption {
    std::int32_t id = 0;
    std::string label;
    std::int64_t votes = 0;
};
constexpr std::string_view record_name(const PostPollOption*) {
    return "PostPollOption";
}
template <typename V, typename R>
requires same_record<R, PostPollOption>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("label", r.label);
    v.field("votes", r.votes);
}

// A post's poll with its counts and the viewer's choice.
struct PostPoll {
    std::vector<PostPollOption> options;
    std::int64_t total_votes = 0;
    std::optional<std::int32_t> user_choice;
    std::optional<std::string> question;
    std::optional<std::string> expires_at;
};
constexpr std::string_view record_name(const PostPoll*) {
    return "PostPoll";
}
template <typename V, typename R>
requires same_record<R, PostPoll>
void visit(V& v, R& r) {
    v.field("options", r.options);
    v.field("total_votes", r.total_votes);
    v.field("user_choice", r.user_choice);
    v.field("question", r.question);
    v.field("expires_at", r.expires_at);
}

// One post of a feed page (26 keys); the poll and the reactions are filled
// for the whole page.
struct FeedPost {
    std::int32_t id = 0;
    std::int32_t user_id = 0;
    std::string username;
    std::optional<std::string> avatar_url;
    std::string content;
    std::string city;
    std::string country;
    std::string department;
    std::string created_at;
    std::int64_t likes = 0;
    std::int64_t comments = 0;
    std::string media_type;
    std::optional<std::string> media_url;
    std::string scope;
    bool liked_by_me = false;
    bool bookmarked_by_me = false;
    std::optional<PostPoll> poll;             // as posts_poll_vote answers it
    json reactions_summary = json::object();  // kind -> count
    std::optional<std::string> my_reaction;
    std::vector<std::string> my_reactions;
    std::optional<OriginalPost> original_post;
    std::optional<std::string> article_title;
    std::optional<std::string> article_cover_url;
    std::optional<std::string> gallery_json;
    std::string author_tier;
    std::optional<std::string> author_username_style;
};
constexpr std::string_view record_name(const FeedPost*) {
    return "FeedPost";
}
template <typename V, typename R>
requires same_record<R, FeedPost>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("user_id", r.user_id);
    v.field("username", r.username);
    v.field("avatar_url", r.avatar_url);
    v.field("content", r.content);
    v.field("city", r.city);
    v.field("country", r.country);
    v.field("department", r.department);
    v.field("created_at", r.created_at);
    v.field("likes", r.likes);
    v.field("comments", r.comments);
    v.field("media_type", r.media_type);
    v.field("media_url", r.media_url);
    v.field("scope", r.scope);
    v.field("liked_by_me", r.liked_by_me);
    v.field("bookmarked_by_me", r.bookmarked_by_me);
    v.field("poll", r.poll);
    v.field("reactions_summary", r.reactions_summary);
    v.field("my_reaction", r.my_reaction);
    v.field("my_reactions", r.my_reactions);
    v.field("original_post", r.original_post);
    v.field("article_title", r.article_title);
    v.field("article_cover_url", r.article_cover_url);
    v.field("gallery_json", r.gallery_json);
    v.field("author_tier", r.author_tier);
    v.field("author_username_style", r.author_username_style);
}

// One feed row as a FeedPost record; never fails.
FeedPost feed_post_from_row(const db::Row& row, std::string_view scope);

// The polls of a page's posts (distinct ids) by post id: one poll read, one
// count read and the viewer's choice for the whole page; failures leave
// polls out.
std::unordered_map<std::int64_t, PostPoll> page_polls(Ctx& ctx, const std::vector<std::int64_t>& ids,
                                                      std::optional<std::int32_t> viewer);
// The same read on a transaction's connection, as the transaction sees them.
std::unordered_map<std::int64_t, PostPoll> page_polls(db::Connection& conn, const std::vector<std::int64_t>& ids,
                                                      std::optional<std::int32_t> viewer);

// The reactions of one post of a page.
struct PageReactions {
    json summary = json::object();      // kind -> count
    std::optional<std::string> mine;    // the viewer's first kind
    std::vector<std::string> all_mine;  // every kind of the viewer
};
// The reactions of a page's posts (distinct ids) by post id; failures leave
// them out.
std::unordered_map<std::int64_t, PageReactions> page_reactions(Ctx& ctx, const std::vector<std::int64_t>& ids,
                                                               std::optional<std::int32_t> viewer);
// Runs the statement and answers the enriched page. A post listed twice is
// enriched on its first occurrence.
std::vector<FeedPost> run_feed(Ctx& ctx, const Statement& statement, std::string_view scope,
                               std::optional<std::int32_t> viewer, std::string_view label);

// The ten reaction kinds, in their display order.
inline constexpr std::string_view kReactionKinds[] = {"like",  "love",    "laugh",  "wow",  "sad",
                                                      "angry", "approve", "reject", "cold", "fire"};
// Exactly one of the ten kinds, byte for byte.
bool is_reaction_kind(std::string_view kind);
// A kind as sent: trimmed and lower-cased, or the refusal
// "Réaction invalide (autorisées : …)" listing the ten kinds in order.
std::string normalize_reaction_kind(std::string_view raw);

// A post the caller may act on: it exists and passes the feed rule for him
// (channel posts also need a member of the channel's group).
struct PostAccess {
    std::int32_t author = 0;
    std::optional<std::int64_t> channel_id;
};
std::optional<PostAccess> visible_post(Ctx& ctx, std::int64_t post_id, std::optional<std::int32_t> viewer);
// The same, failing with "Post introuvable" (database faults with `label`).
PostAccess require_visible_post(Ctx& ctx, std::int64_t post_id, std::optional<std::int32_t> viewer,
                                std::string_view label);
inline constexpr std::string_view kPostNotFound = "Post introuvable";

// Holds the post's row for the rest of the transaction, before anything of
// it is written (a reaction, a bookmark, a vote, a repost, an edit, the
// post's deletion; a like and a comment take it by their count's move
// instead, see `count_and_commit`). Answers whether the post is there: a
// call that waited for the post's deletion to commit reads it gone.
bool lock_post_row(db::Connection& tx, std::int64_t post_id, std::string_view label);
// The same for a row to be added under the post (a like, a comment): a post
// gone, or deleted while the call waited for its row, fails with
// `kPostNotFound`, and the transaction writes nothing.
void lock_post_row_to_add(db::Connection& tx, std::int64_t post_id, std::string_view label);
// A transaction for the row a like or a comment adds under its post or
// takes from it, whose count then moves last (`count_and_commit`). It reads
// committed rows: its statements read the post's row (a like copies the
// post's time and author) without taking a lock on it, so that the post's
// row, which every like and comment of a busy post takes in turn, is locked
// by the count's own statement alone.
db::Transaction begin_under_post(Ctx& ctx, std::string_view label);
// Moves the post's count by `move` (the UPDATE of the post's row, answering
// its result) as the transaction's last statement, and commits: the post's
// row is held for that statement and the commit only (with the check of the
// writer's account, `db::WritesFor`, which the commit runs: taken before the
// post's row, the account's row would be held in the reverse order of a
// reaction's, an edit's or a deletion's, which take the post's row first,
// and their waits would cross a write of the account's own). With `to_add`,
// a count that moved nothing means the post is gone (deleted, maybe while
// the call waited for its row): the transaction is rolled back, and the call
// fails with `kPostNotFound`. The post's deletion takes its row before the
// rows under it: one meeting a like or a comment either waits for its
// commit, or is waited for until it commits and then finds the post gone, or
// the two deadlock and the loser runs again. The count's statement names the
// primary key: through the narrow index on the post's id
// (`ft_posts_content`) the server would lock that index's entry before the
// row, the reverse of an edit's or a deletion's order (the row first, then
// the entry, as their statements find the row through it), and the two would
// deadlock.
void count_and_commit(db::Transaction& tx, bool to_add, std::string_view label,
                      const std::function<db::ExecResult(db::Connection&)>& move);
// Runs `add` (the row a call adds under a post: a reaction, a bookmark, a
// vote) on a transaction that holds the post's row first, as a like, a
// comment and the post's deletion take it: a call that meets the deletion
// waits for it and then fails with `kPostNotFound`, rather than leave its
// row under a post that is gone. A transaction that lost a write conflict
// or waited out the lock wait on the busy row runs again whole (see
// `db_transaction_step`), whatever the call wrote before it. Database faults
// fail with `label`.
void add_under_post(Ctx& ctx, std::int64_t post_id, std::string_view label,
                    const std::function<void(db::Connection&)>& add);

// Whether the caller belongs to the group that holds the channel (false
// for a channel that does not exist). Throws the database fault.
bool is_channel_member(Ctx& ctx, std::int64_t channel_id, std::int32_t user_id);

// The comment selection (author name, avatar, tier and style with it),
// followed by `where` (a WHERE clause of the caller's).
std::string comment_select(std::string_view where);
// One comment: the reactions start empty (the list fills them).
struct PostComment {
    std::int64_t id = 0;
    std::int64_t post_id = 0;
    std::int32_t user_id = 0;
    std::string username;
    std::optional<std::string> avatar_url;
    std::string content;
    std::optional<std::int64_t> parent_comment_id;
    std::string created_at;
    std::int64_t likes = 0;
    std::optional<std::string> media_url;
    std::optional<std::string> media_type;
    json reactions_summary = json::object();  // kind -> count
    std::vector<std::string> my_reactions;
    std::string author_tier = "normal";
    std::optional<std::string> author_username_style;
};
constexpr std::string_view record_name(const PostComment*) {
    return "PostComment";
}
template <typename V, typename R>
requires same_record<R, PostComment>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("post_id", r.post_id);
    v.field("user_id", r.user_id);
    v.field("username", r.username);
    v.field("avatar_url", r.avatar_url);
    v.field("content", r.content);
    v.field("parent_comment_id", r.parent_comment_id);
    v.field("created_at", r.created_at);
    v.field("likes", r.likes);
    v.field("media_url", r.media_url);
    v.field("media_type", r.media_type);
    v.field("reactions_summary", r.reactions_summary);
    v.field("my_reactions", r.my_reactions);
    v.field("author_tier", r.author_tier);
    v.field("author_username_style", r.author_username_style);
}
// One comment of a row of the comment selection; never fails.
PostComment post_comment_from_row(const db::Row& row);

// "?,?,?" for `count` values.
std::string placeholders(std::size_t count);

// A limit argument: absent gives `fallback`; negative counts as 0; capped.
std::int64_t bounded_limit(std::optional<std::int64_t> given, std::int64_t fallback, std::int64_t cap);

// An http(s) address (scheme case-insensitive, something after it).
bool is_web_address(std::string_view address);

// The text with surrounding white space removed; absent or blank is absent.
std::optional<std::string> trimmed_or_none(const std::optional<std::string>& text);

}  // namespace qzn
