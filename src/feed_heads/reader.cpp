// The circle pages' reader: the newest heads among the viewer's friends,
// follows and groups merged, each author's posts read once he reaches the
// page.
#include <algorithm>
#include <deque>
#include <limits>
#include <map>
#include <queue>
#include <set>
#include <string>

#include "core/db_steps.hpp"
#include "feed_heads/internal.hpp"

namespace qzn {

namespace feed_heads_detail {

// --- Reading a page ----------------------------------------------------------

// The posts of one author and audience (or all of them, for the viewer's
// own), read newest first in chunks that double, from `bound` down.
struct Stream {
    std::int32_t author = 0;
    int audience = kAnyAudience;
    Key bound;
    std::deque<Key> read;
    bool ended = false;
    // Set at the first read (see `first_chunk`), then doubling.
    std::int64_t chunk = 2;
    bool fetched = false;
    // Whether `bound` is still the author's head (nothing read yet), the
    // author's order number of the post just above `bound` (0 when not
    // known), and whether a run of liked posts was just passed over (the
    // next read then asks for one post).
    bool at_head = true;
    std::int64_t bound_seq = 0;
    bool after_run = false;
    // Whether the post numbered below the run was looked up (with other
    // streams') and is not of the stream: the next read asks the posts.
    bool numbered_missed = false;
};

// One of the viewer's likes of an author's posts: the post's place and the
// author's order number of it (0 when not known).
struct AuthorLike {
    Key key;
    std::int64_t seq = 0;
};
// The viewer's likes of one author's posts read so far, newest first.
struct AuthorLikes {
    std::vector<AuthorLike> read;
    std::set<std::int64_t> ids;
    Key below = kOpen;
    bool begun = false;
    bool ended = false;
    std::int64_t chunk = 4;
};

// A group's members in the order of their newest public post.
struct Member {
    std::int32_t user = 0;
    Key head;
};
// A group's heads read at a time at most: their number doubles from 16,
// and a page that passes over many members the viewer liked reads no more
// than this past the last one it needs.
constexpr std::int64_t kGroupHeadsMost = 256;
struct GroupCursor {
    std::string group_id;
    std::deque<Member> read;
    std::optional<Key> after;
    bool ended = false;
    std::int64_t chunk = 16;
};

struct Entry {
    Key key;
    bool group = false;
    std::size_t index = 0;
};
struct OlderFirst {
    bool operator()(const Entry& a, const Entry& b) const { return newer_key(b.key, a.key); }
};

// A stream's next posts, with the author's number of each: the viewer's own
// (shown to him whatever their audience, seeded or not), or an author's of
// one audience, newest first. Without the posts the viewer liked, when too
// many of his likes do not say their post's author to read them author by
// author, each post's like is looked up as the post is read
// (STRAIGHT_JOIN: the posts come first, in their index's order; the likes'
// key named, else the server may read all of the viewer's likes for each
// post).
constexpr std::string_view kStreamBranchColumns =
    "(SELECT STRAIGHT_JOIN ?, p.id, UNIX_TIMESTAMP(p.created_at), COALESCE(p.feed_seq, 0) ";
constexpr std::string_view kOwnStream = "FROM posts p FORCE INDEX (idx_posts_user_channel)";
constexpr std::string_view kAudienceStream = "FROM posts p FORCE INDEX (idx_posts_user_audience)";
constexpr std::string_view kUnlikedJoin =
    " LEFT JOIN post_likes pl FORCE INDEX (PRIMARY) ON pl.user_id = ? AND pl.post_id = p.id WHERE pl.post_id IS NULL "
    "AND ";
// The viewer's likes of one author's posts in the order of the posts,
// newest first, with the author's order number of each post.
constexpr std::string_view kAuthorLikes =
    "SELECT UNIX_TIMESTAMP(pl.post_at), pl.post_id, COALESCE(pl.post_seq, 0) FROM post_likes pl FORCE INDEX "
    "(idx_post_likes_user_author) WHERE pl.user_id = ? AND pl.post_user = ? AND pl.post_at IS NOT NULL";
constexpr std::string_view kLikesBelow =
    " AND pl.post_at <= FROM_UNIXTIME(?) AND (pl.post_at < FROM_UNIXTIME(?) OR pl.post_id <= ?)";
constexpr std::string_view kLikesNewestFirst = " ORDER BY pl.post_at DESC, pl.post_id DESC LIMIT ?";
constexpr std::int64_t kAuthorLikesMost = 1024;
// The first likes of several authors in one statement: one branch per
// author, each a step of the likes' key bounded by its LIMIT, put together
// as they come (UNION ALL).
constexpr std::string_view kFirstLikesBranch =
    "(SELECT pl.post_user, UNIX_TIMESTAMP(pl.post_at), pl.post_id, COALESCE(pl.post_seq, 0) FROM post_likes pl FORCE "
    "INDEX (idx_post_likes_user_author) WHERE pl.user_id = ? AND pl.post_user = ? AND pl.post_at IS NOT NULL ORDER "
    "BY pl.post_at DESC, pl.post_id DESC LIMIT ?)";
// Past runs of liked posts, the posts numbered just below them, several
// streams in one statement: one branch per stream (tagged with its place),
// each one step of the numbers' key.
constexpr std::string_view kNumberedBranch =
    "(SELECT ?, p.id, UNIX_TIMESTAMP(p.created_at), COALESCE(p.feed_seq, 0) FROM posts p FORCE INDEX "
    "(idx_posts_user_seq) WHERE ";
// How many authors or streams one such statement reads at most: their
// number doubles from the first (a page of few reads few of them).
constexpr std::int64_t kBatchFirst = 8;
constexpr std::int64_t kBatchMost = 256;
// Likes that do not say their post's author or time (written by another
// tool, or before the likes kept them): few, read first and taken as liked.
constexpr std::string_view kUnplacedLikes[] = {
    "SELECT pl.post_id FROM post_likes pl FORCE INDEX (idx_post_likes_user_post_at) WHERE pl.user_id = ? AND "
    "pl.post_at IS NULL LIMIT ?",
    "SELECT pl.post_id FROM post_likes pl FORCE INDEX (idx_post_likes_user_author) WHERE pl.user_id = ? AND "
    "pl.post_user IS NULL LIMIT ?",
};
constexpr std::int64_t kUnplacedMost = 1000;
constexpr std::string_view kOwnPosts =
    "p.user_id = ? AND p.channel_id IS NULL AND ((p.content IS NOT NULL AND TRIM(p.content) != '') OR "
    "p.original_post_id IS NOT NULL)";
constexpr std::string_view kAudiencePosts = "p.user_id = ? AND " QZN_SHOWN_POST;
// A group being deleted is gone from its first step on (its memberships
// follow in the background): its members reach no page through it
// meanwhile. One step of the jobs' key a group.
constexpr std::string_view kViewerGroups =
    "SELECT gm.group_id FROM group_members gm FORCE INDEX (idx_group_members_user) WHERE gm.user_id = ? AND NOT "
    "EXISTS (SELECT 1 FROM group_deletions d WHERE d.group_id = gm.group_id)";
// The friends and follows with their heads: one statement for each side of
// a friendship and one for the follows, each joined row by row as it is
// read, where a union of the three would first be copied whole into a
// temporary table. The relation's row comes first (STRAIGHT_JOIN), then one
// step of the heads' key: a friend or a followee who has posted costs those
// two rows whatever he shows; one who never posted, nothing. Whether
// the viewer may see the author at all (his profile, a ban) is read later,
// only for the authors whose posts reach the page.
#define QZN_NAMED_HEADS(author, friend_of, relation)                                                           \
    "SELECT STRAIGHT_JOIN " author ", " friend_of                                                              \
    ", h.public_at, h.public_id, h.friends_at, h.friends_id, h.followers_at, h.followers_id, "                 \
    "h.seq_state, h.seq_top "                                                                                  \
    "FROM " relation " JOIN feed_author_heads h FORCE INDEX (PRIMARY) ON h.user_id = " author " WHERE " author \
    " <> ? AND "
constexpr std::string_view kNamedHeads[] = {
    QZN_NAMED_HEADS("f.user_b", "1", "friendships f FORCE INDEX (idx_friendships_a_shown)")
        "f.user_a = ? AND f.status = 'accepted' AND f.user_b_shows = 1",
    QZN_NAMED_HEADS("f.user_a", "1", "friendships f FORCE INDEX (idx_friendships_b_shown)")
        "f.user_b = ? AND f.status = 'accepted' AND f.user_a_shows = 1",
    QZN_NAMED_HEADS("uf.followee_id", "0", "user_follows uf FORCE INDEX (idx_follows_shown)")
        "uf.follower_id = ? AND uf.followee_shows = 1",
};
// The relations whose flag is still down of the authors queued for their
// raise, read before the others: a flag raised meanwhile is read with
// them. By the queued authors' names (up to `kQueuedByName` of them), each
// relation one step of its key...
constexpr std::string_view kQueuedNamedHeads[] = {
    QZN_NAMED_HEADS("f.user_b", "1", "friendships f FORCE INDEX (uk_pair)")
        "f.user_a = ? AND f.status = 'accepted' AND f.user_b_shows = 0 AND f.user_b IN (",
    QZN_NAMED_HEADS("f.user_a", "1", "friendships f FORCE INDEX (uk_pair)")
        "f.user_b = ? AND f.status = 'accepted' AND f.user_a_shows = 0 AND f.user_a IN (",
    QZN_NAMED_HEADS("uf.followee_id", "0", "user_follows uf FORCE INDEX (PRIMARY)")
        "uf.follower_id = ? AND uf.followee_shows = 0 AND uf.followee_id IN (",
};
// ... or, with more queued, from the viewer's relations whose flag is down,
// each matched with the queue by its key.
constexpr std::string_view kQueuedSilentHeads[] = {
    QZN_NAMED_HEADS(
        "f.user_b", "1",
        "friendships f FORCE INDEX (idx_friendships_a_shown) JOIN feed_relations_raise q FORCE INDEX "
        "(PRIMARY) ON q.user_id = f.user_b") "f.user_a = ? AND f.status = 'accepted' AND f.user_b_shows = 0",
    QZN_NAMED_HEADS(
        "f.user_a", "1",
        "friendships f FORCE INDEX (idx_friendships_b_shown) JOIN feed_relations_raise q FORCE INDEX "
        "(PRIMARY) ON q.user_id = f.user_a") "f.user_b = ? AND f.status = 'accepted' AND f.user_a_shows = 0",
    QZN_NAMED_HEADS("uf.followee_id", "0",
                    "user_follows uf FORCE INDEX (idx_follows_shown) JOIN feed_relations_raise q FORCE INDEX "
                    "(PRIMARY) ON q.user_id = uf.followee_id") "uf.follower_id = ? AND uf.followee_shows = 0",
};
// What the named authors at hand show, read live: the shadow ban is written
// by the accounts area and by staff tools, and a profile's visibility by its
// owner, so neither is kept with the heads. An author without an account row
// is read as open, as the page's own rule reads him.
constexpr std::string_view kAuthorsSight =
    "SELECT STRAIGHT_JOIN u.id, COALESCE(pv.profile_visibility, 'public'), (u.shadowbanned_at IS NOT NULL) FROM "
    "users u FORCE INDEX (PRIMARY) LEFT JOIN user_privacy pv FORCE INDEX (PRIMARY) ON pv.user_id = u.id WHERE u.id "
    "IN (";
// A group's heads in their order, each joined to its membership on the
// membership's key (STRAIGHT_JOIN: the heads first, a page of them), and
// nothing else: a check of the author in a subquery is planned, for a group
// the server takes for large, as a copy of every account made once per
// execution. Whether a member may be seen (a head left by a change that
// missed it) is read for the members whose posts reach the page, with the
// named authors' sight, and such a member is passed over, never shown.
constexpr std::string_view kGroupMembers =
    "SELECT STRAIGHT_JOIN h.user_id, h.head_at, h.head_id FROM feed_group_heads h FORCE INDEX "
    "(idx_feed_group_heads_time) JOIN group_members gm FORCE INDEX (PRIMARY) ON gm.group_id = h.group_id AND "
    "gm.user_id = h.user_id WHERE h.group_id = ? AND h.user_id <> ?";
// The author of each side's rows, kept to those the fill reached.
constexpr std::string_view kNamedFilledUpTo[] = {" AND f.user_b <= ?", " AND f.user_a <= ?",
                                                 " AND uf.followee_id <= ?"};
constexpr std::string_view kMembersBelow = " AND (h.head_at < ? OR (h.head_at = ? AND h.head_id < ?))";
constexpr std::string_view kMembersNewestFirst = " ORDER BY h.head_at DESC, h.head_id DESC LIMIT ?";

// Whether a named author's posts may be shown, once it has been read.
enum class Sight { Unread, Open, Hidden };

class CircleReader {
public:
    CircleReader(Ctx& ctx, const CircleAsk& ask, std::string_view label, FillProgress progress)
        : ctx_(ctx), ask_(ask), label_(label), progress_(std::move(progress)) {}

    std::vector<CirclePost> read() {
        seen_.insert(ask_.viewer);
        if (ask_.liked == Liked::LeftOut) read_unplaced_likes();
        if (ask_.with_self) add_stream(ask_.viewer, kAnyAudience, kOpen);
        add_named();
        add_groups();
        std::vector<CirclePost> out;
        while (static_cast<std::int64_t>(out.size()) < ask_.limit && !queue_.empty()) {
            const auto entry = queue_.top();
            queue_.pop();
            if (entry.group) {
                next_member(entry.index);
                continue;
            }
            auto& stream = streams_[entry.index];
            if (sight_of(stream.author) == Sight::Hidden) continue;
            if (stream.read.empty()) {
                if (!pass_liked_run(stream)) fetch(stream, ask_.limit - static_cast<std::int64_t>(out.size()));
                queue_stream(entry.index);
                continue;
            }
            const auto key = stream.read.front();
            if (liked(stream.author, key)) {
                stream.read.pop_front();
                queue_stream(entry.index);
                continue;
            }
            // Only a post that would be shown asks who its author shows to.
            if (sight_of(stream.author) == Sight::Unread) {
                read_sight(entry);
                queue_stream(entry.index);
                continue;
            }
            if (sight_of(stream.author) == Sight::Hidden) continue;
            stream.read.pop_front();
            out.push_back({key.id, key.at});
            queue_stream(entry.index);
        }
        return out;
    }

private:
    db::Rows rows(const Statement& s) {
        return db_step(label_, [&] { return ctx_.db().query(s.sql, std::span<const db::Value>(s.values)); });
    }

    void add_stream(std::int32_t author, int audience, Key bound) {
        streams_.push_back(Stream{.author = author, .audience = audience, .bound = bound, .read = {}});
        queue_stream(streams_.size() - 1);
    }

    void queue_stream(std::size_t index) {
        const auto& stream = streams_[index];
        if (!stream.read.empty()) {
            queue_.push({stream.read.front(), false, index});
        } else if (!stream.ended) {
            queue_.push({stream.bound, false, index});
        }
    }

    static void add_named_rows(const db::Rows& got, std::map<std::int32_t, NamedAuthor>& named) {
        for (const auto& row : got) {
            auto& author = named[row.i32(0)];
            (row.i64(1) != 0 ? author.friend_of : author.followed) = true;
            author.ordered = row.i64(8) == kOrdered;
            author.seq_top = row.i64(9);
            for (std::size_t a = 0; a < 3; ++a) {
                const auto at = row.opt_i64(2 + 2 * a);
                const auto id = row.opt_i64(3 + 2 * a);
                author.has[a] = at && id;
                if (author.has[a]) author.heads[a] = Key{*at, *id};
            }
        }
    }

    Sight sight_of(std::int32_t author) const {
        const auto found = sight_.find(author);
        return found == sight_.end() ? Sight::Open : found->second.sight;
    }

    // The stream at the page's head is of a named author not read yet: his
    // and the next unread authors' sight, in one statement, their number
    // doubling with each read so that a page of many authors costs a few
    // statements and a page of few reads few of them. An author whose next
    // post is one the viewer liked is left for later: that post is passed
    // over whatever he shows, and he may have nothing else the page reaches.
    void read_sight(const Entry& first) {
        std::vector<Entry> taken{first};
        std::vector<std::int32_t> authors{streams_[first.index].author};
        while (static_cast<std::int64_t>(authors.size()) < sight_chunk_ && !queue_.empty()) {
            const auto entry = queue_.top();
            queue_.pop();
            taken.push_back(entry);
            if (entry.group) continue;
            const auto& stream = streams_[entry.index];
            if (!stream.read.empty() && surely_liked(stream.author, stream.read.front())) continue;
            const auto author = stream.author;
            if (sight_of(author) == Sight::Unread && std::find(authors.begin(), authors.end(), author) == authors.end())
                authors.push_back(author);
        }
        for (std::size_t i = 1; i < taken.size(); ++i) queue_.push(taken[i]);
        sight_chunk_ = std::min<std::int64_t>(sight_chunk_ * 2, 512);
        Statement s;
        s.add(kAuthorsSight);
        for (std::size_t i = 0; i < authors.size(); ++i) s.add(i ? ", ?" : "?", authors[i]);
        s.add(")");
        for (auto author : authors) sight_[author].sight = Sight::Open;
        for (const auto& row : rows(s)) {
            auto& known = sight_[row.i32(0)];
            const auto profile = row.str(1);
            const bool shown = row.i64(2) == 0 && profile != "private" && (profile == "public" || known.friend_of);
            known.sight = shown ? Sight::Open : Sight::Hidden;
        }
    }

    // The friends and follows of the viewer among the authors whose flags
    // are being raised, whatever their flag: nothing is read past the
    // queue's one statement while it is empty.
    void add_queued_named(std::map<std::int32_t, NamedAuthor>& named) {
        Statement queued;
        queued.add(kQueued, kQueuedByName + 1);
        const auto got = rows(queued);
        if (got.empty()) return;
        const bool by_name = static_cast<std::int64_t>(got.size()) <= kQueuedByName;
        for (std::size_t side = 0; side < std::size(kQueuedNamedHeads); ++side) {
            Statement s;
            if (by_name) {
                s.add(kQueuedNamedHeads[side], ask_.viewer, ask_.viewer);
                for (std::size_t i = 0; i < got.size(); ++i) s.add(i ? ", ?" : "?", got[i].i32(0));
                s.add(")");
            } else {
                s.add(kQueuedSilentHeads[side], ask_.viewer, ask_.viewer);
            }
            filled_only(s, side);
            add_named_rows(rows(s), named);
        }
    }

    // While the authors' stage of the fill runs, the heads read are those of
    // the authors it filled; the others are read apart.
    void filled_only(Statement& s, std::size_t side) const {
        if (!progress_.authors_done) s.add(kNamedFilledUpTo[side], progress_.authors_upto);
    }

    // The friends and follows with their heads, each author with the
    // audiences the viewer may read of his.
    void add_named() {
        std::map<std::int32_t, NamedAuthor> named;
        add_queued_named(named);
        for (std::size_t side = 0; side < std::size(kNamedHeads); ++side) {
            Statement s;
            s.add(kNamedHeads[side], ask_.viewer, ask_.viewer);
            filled_only(s, side);
            add_named_rows(rows(s), named);
        }
        if (!progress_.authors_done)
            db_step(label_,
                    [&] { add_unfilled_named(*ctx_.db().acquire(), ask_.viewer, progress_.authors_upto, named); });
        for (const auto& [id, author] : named) {
            seen_.insert(id);
            sight_[id] = Known{.friend_of = author.friend_of, .ordered = author.ordered, .seq_top = author.seq_top};
            const bool open[3] = {true, author.friend_of, author.followed};
            for (std::size_t a = 0; a < 3; ++a)
                if (open[a] && author.has[a]) add_stream(id, static_cast<int>(a), author.heads[a]);
        }
    }

    void add_groups() {
        Statement s;
        s.add(kViewerGroups, ask_.viewer);
        for (const auto& row : rows(s)) {
            if (!progress_.group_filled(row.str(0))) {
                add_unfilled_group(row.str(0));
                continue;
            }
            groups_.push_back(GroupCursor{.group_id = row.str(0), .read = {}, .after = std::nullopt});
            fetch(groups_.back());
            queue_group(groups_.size() - 1);
        }
    }

    // A group the fill has not reached: its members join the page at once,
    // each at his public head, or from his newest post.
    void add_unfilled_group(const std::string& group_id) {
        const auto members =
            db_step(label_, [&] { return unfilled_members(*ctx_.db().acquire(), group_id, ask_.viewer, progress_); });
        for (const auto& member : members) {
            if (!member.head || !seen_.insert(member.user).second) continue;
            sight_.try_emplace(member.user);
            add_stream(member.user, static_cast<int>(kPublic), *member.head);
        }
    }

    void queue_group(std::size_t index) {
        const auto& group = groups_[index];
        if (!group.read.empty()) queue_.push({group.read.front().head, true, index});
    }

    // The group's members read reach the page: their public posts join it,
    // each at his head, unless they are read already (of the named circle,
    // or of another of the viewer's groups). All of them at once, so that
    // the next of them are read together (their posts, their likes, their
    // sight), not one member a statement.
    void next_member(std::size_t index) {
        auto& group = groups_[index];
        while (!group.read.empty()) {
            const auto member = group.read.front();
            group.read.pop_front();
            if (!seen_.insert(member.user).second) continue;
            // Not a friend (the named are seen already): his public posts
            // show when his profile is public and he is not banned.
            sight_.try_emplace(member.user);
            add_stream(member.user, static_cast<int>(kPublic), member.head);
        }
        if (!group.ended) fetch(group);
        queue_group(index);
    }

    void fetch(GroupCursor& group) {
        Statement s;
        s.add(kGroupMembers, group.group_id, ask_.viewer);
        if (group.after) s.add(kMembersBelow, group.after->at, group.after->at, group.after->id);
        s.add(kMembersNewestFirst, group.chunk);
        const auto got = rows(s);
        for (const auto& row : got) group.read.push_back({row.i32(0), Key{row.i64(1), row.i64(2)}});
        group.ended = static_cast<std::int64_t>(got.size()) < group.chunk;
        if (!group.read.empty()) group.after = group.read.back().head;
        group.chunk = std::min(group.chunk * 2, kGroupHeadsMost);
    }

    // The posts of the stream: its author's, of its audience.
    static void add_stream_rule(Statement& statement, const Stream& stream) {
        const bool own = stream.audience == kAnyAudience;
        statement.add(own ? kOwnPosts : kAudiencePosts, stream.author);
        if (!own)
            statement.add(" AND p.visibility = ?", std::string(kAudiences[static_cast<std::size_t>(stream.audience)]));
    }

    // Past a run of liked posts, the author's post numbered just below it
    // is looked up by its number: when it is of the stream, it is the
    // stream's next post. Looked up at once for the stream at hand and for
    // the next streams of the page just past a run of their own (their
    // entries are queued again at their next post).
    void read_numbered(Stream& first) {
        const auto wanted = [&](const Stream& stream) {
            return stream.read.empty() && !stream.ended && stream.after_run && stream.bound_seq > 1 &&
                   !stream.numbered_missed && sight_of(stream.author) != Sight::Hidden;
        };
        std::vector<Stream*> asked{&first};
        std::vector<Entry> kept;
        std::vector<std::size_t> requeued;
        for (std::int64_t popped = 0; static_cast<std::int64_t>(asked.size()) < numbered_chunk_ &&
                                      popped < 4 * numbered_chunk_ && !queue_.empty();
             ++popped) {
            const auto entry = queue_.top();
            queue_.pop();
            if (!entry.group && &streams_[entry.index] != &first && wanted(streams_[entry.index])) {
                asked.push_back(&streams_[entry.index]);
                requeued.push_back(entry.index);
            } else {
                kept.push_back(entry);
            }
        }
        numbered_chunk_ = std::min(numbered_chunk_ * 2, kBatchMost);
        Statement statement;
        for (std::size_t i = 0; i < asked.size(); ++i) {
            if (i) statement.add(" UNION ALL ");
            statement.add(kNumberedBranch, static_cast<std::int64_t>(i));
            add_stream_rule(statement, *asked[i]);
            statement.add(" AND p.feed_seq = ? LIMIT 1)", asked[i]->bound_seq - 1);
        }
        for (auto* stream : asked) stream->numbered_missed = true;
        for (const auto& row : rows(statement)) {
            const auto at = static_cast<std::size_t>(row.i64(0));
            if (at >= asked.size()) continue;
            auto& stream = *asked[at];
            const Key key{row.i64(2), row.i64(1)};
            // Numbers follow the posts' order: the post is below the bound.
            if (newer_key(key, stream.bound)) continue;
            stream.read.push_back(key);
            stream.bound = Key{key.at, key.id - 1};
            stream.bound_seq = row.i64(3);
            stream.after_run = false;
            stream.at_head = false;
            stream.numbered_missed = false;
        }
        for (const auto& entry : kept) queue_.push(entry);
        for (const auto index : requeued) queue_stream(index);
    }

    // The stream's next posts from its bound down, through the feed rule,
    // as many as may still reach the page.
    void fetch(Stream& stream, std::int64_t wanted) {
        if (stream.after_run && stream.bound_seq > 1 && !stream.numbered_missed) {
            read_numbered(stream);
            if (!stream.read.empty()) return;
        }
        stream.numbered_missed = false;
        // The next streams of the page that have read all they held are read
        // on in the same statement (one branch each, tagged with its place),
        // their number doubling with each such read: a page of many authors
        // of few posts each costs a few statements, not one an author. An
        // author whose runs of liked posts may be passed over is left to his
        // own turn (one the viewer liked no post of, as read, has none).
        std::vector<std::size_t> others;
        std::vector<Entry> kept;
        const auto wanted_too = [&](const Stream& other) {
            return &other != &stream && other.read.empty() && !other.ended && !other.after_run &&
                   sight_of(other.author) != Sight::Hidden &&
                   !(ask_.liked == Liked::LeftOut && by_author_ && ordered(other.author) &&
                     !liked_none_of(other.author));
        };
        for (std::int64_t popped = 0; static_cast<std::int64_t>(others.size()) + 1 < streams_chunk_ &&
                                      popped < 4 * streams_chunk_ && !queue_.empty();
             ++popped) {
            const auto entry = queue_.top();
            queue_.pop();
            if (!entry.group && wanted_too(streams_[entry.index])) {
                others.push_back(entry.index);
            } else {
                kept.push_back(entry);
            }
        }
        streams_chunk_ = std::min(streams_chunk_ * 2, kBatchMost);
        std::vector<Stream*> asked{&stream};
        for (const auto index : others) asked.push_back(&streams_[index]);
        pass_liked_heads(asked);
        // A stream whose run of liked posts reached the author's first post
        // has nothing left: it is not read.
        std::erase_if(asked, [](const Stream* one) { return one->ended; });
        if (asked.empty()) {
            for (const auto& entry : kept) queue_.push(entry);
            for (const auto index : others) queue_stream(index);
            return;
        }
        std::vector<std::int64_t> chunks;
        Statement statement;
        for (std::size_t i = 0; i < asked.size(); ++i) {
            auto& one = *asked[i];
            // Past a run of liked posts the author's next post may well be
            // his last one the page reaches: it is read alone.
            if (!one.fetched) one.chunk = first_chunk(one);
            one.fetched = true;
            chunks.push_back(one.after_run ? 1 : std::max<std::int64_t>(1, std::min(one.chunk, wanted)));
            if (!one.after_run) one.chunk *= 2;
            one.after_run = false;
            one.at_head = false;
            if (i) statement.add(" UNION ALL ");
            add_fetch_branch(statement, one, static_cast<std::int64_t>(i), chunks.back());
        }
        std::vector<std::int64_t> got(asked.size(), 0);
        std::vector<Key> oldest(asked.size());
        for (const auto& row : rows(statement)) {
            const auto at = static_cast<std::size_t>(row.i64(0));
            if (at >= asked.size()) continue;
            auto& one = *asked[at];
            const Key key{row.i64(2), row.i64(1)};
            // The number of the oldest read, just above the new bound.
            if (got[at] == 0 || newer_key(oldest[at], key)) {
                oldest[at] = key;
                one.bound_seq = row.i64(3);
            }
            one.read.push_back(key);
            ++got[at];
        }
        for (std::size_t i = 0; i < asked.size(); ++i) {
            auto& one = *asked[i];
            // Newest first, whatever order the branches came in.
            std::sort(one.read.begin(), one.read.end(), [](const Key& a, const Key& b) { return newer_key(a, b); });
            one.ended = got[i] < chunks[i];
            if (got[i] > 0) one.bound = Key{one.read.back().at, one.read.back().id - 1};
        }
        for (const auto& entry : kept) queue_.push(entry);
        for (const auto index : others) queue_stream(index);
    }

    // How many posts a stream reads first: two, the post at its head and
    // the next one, which tell where an author whose one post the page
    // reaches stands (the first of them may be one the viewer liked, as in
    // a group whose newest posts he liked, one an author); four when the
    // viewer liked two or more of the author's posts from the head down
    // (for you), so that a run of them costs one read, not one per post.
    std::int64_t first_chunk(const Stream& stream) const {
        if (ask_.liked != Liked::LeftOut || !by_author_) return 2;
        const auto found = author_likes_.find(stream.author);
        if (found == author_likes_.end()) return 2;
        std::int64_t within = 0;
        for (const auto& like : found->second.read)
            if (!newer_key(like.key, stream.bound)) ++within;
        return within >= 2 ? 4 : 2;
    }

    // The streams read along with the one at hand that are still at their
    // head: their authors' first likes are read together, and a stream whose
    // head is a post the viewer liked passes over it unread (its next read
    // asks for one post), as the stream at hand does in its turn.
    void pass_liked_heads(const std::vector<Stream*>& asked) {
        if (ask_.liked != Liked::LeftOut || !by_author_) return;
        std::vector<std::int32_t> unread;
        for (const auto* one : asked) {
            if (!one->at_head || one->ended) continue;
            const auto known = author_likes_.find(one->author);
            if ((known == author_likes_.end() || !known->second.begun) &&
                std::find(unread.begin(), unread.end(), one->author) == unread.end())
                unread.push_back(one->author);
        }
        if (!unread.empty()) read_first_likes_of(unread);
        for (auto* one : asked)
            if (one->at_head) pass_liked_run(*one);
    }

    // One stream's next posts from its bound down, through the feed rule, as
    // a branch of a statement of several (tagged `tag`), at most `chunk`.
    void add_fetch_branch(Statement& statement, const Stream& stream, std::int64_t tag, std::int64_t chunk) const {
        // Who may see the author's posts of this audience was settled when the
        // stream was opened (from the viewer's relation to him, or from the
        // group's open members): each post is only tested for itself.
        const bool unliked = ask_.liked == Liked::LeftOut && !by_author_;
        const bool own = stream.audience == kAnyAudience;
        statement.add(kStreamBranchColumns, tag);
        statement.add(own ? kOwnStream : kAudienceStream);
        if (unliked) {
            statement.add(kUnlikedJoin, ask_.viewer);
        } else {
            statement.add(" WHERE ");
        }
        add_stream_rule(statement, stream);
        if (stream.bound.at != kOpen.at)
            statement.add(" AND p.created_at <= FROM_UNIXTIME(?) AND (p.created_at < FROM_UNIXTIME(?) OR p.id <= ?)",
                          stream.bound.at, stream.bound.at, stream.bound.id);
        statement.add(" ORDER BY p.created_at DESC, p.id DESC LIMIT ?)", chunk);
    }

    // The likes that do not say their post's author or time: few, read
    // first and taken as liked. Past a thousand of them, every post is
    // looked up on the likes' key as it is read instead.
    void read_unplaced_likes() {
        for (const auto sql : kUnplacedLikes) {
            Statement s;
            s.add(sql, ask_.viewer, kUnplacedMost + 1);
            const auto got = rows(s);
            if (static_cast<std::int64_t>(got.size()) > kUnplacedMost) {
                by_author_ = false;
                return;
            }
            for (const auto& row : got) known_liked_.insert(row.i64(0));
        }
    }

    AuthorLikes& likes_of(std::int32_t author) { return author_likes_[author]; }

    // The first likes of the author at hand and of the authors of the next
    // streams of the page whose likes were not read yet, in one statement.
    void read_first_likes(std::int32_t first) {
        std::vector<std::int32_t> authors{first};
        std::vector<Entry> taken;
        for (std::int64_t popped = 0;
             static_cast<std::int64_t>(authors.size()) < likes_chunk_ && popped < 4 * likes_chunk_ && !queue_.empty();
             ++popped) {
            const auto entry = queue_.top();
            queue_.pop();
            taken.push_back(entry);
            if (entry.group) continue;
            const auto author = streams_[entry.index].author;
            const auto known = author_likes_.find(author);
            if ((known == author_likes_.end() || !known->second.begun) &&
                std::find(authors.begin(), authors.end(), author) == authors.end())
                authors.push_back(author);
        }
        for (const auto& entry : taken) queue_.push(entry);
        likes_chunk_ = std::min(likes_chunk_ * 2, kBatchMost);
        read_first_likes_of(authors);
    }

    // The first likes of each of `authors` (whose likes were not read yet),
    // in one statement.
    void read_first_likes_of(const std::vector<std::int32_t>& authors) {
        Statement statement;
        for (std::size_t i = 0; i < authors.size(); ++i) {
            if (i) statement.add(" UNION ALL ");
            statement.add(kFirstLikesBranch, ask_.viewer, authors[i], author_likes_[authors[i]].chunk);
        }
        std::map<std::int32_t, std::int64_t> got;
        for (const auto& row : rows(statement)) {
            auto& likes = author_likes_[row.i32(0)];
            likes.read.push_back(AuthorLike{Key{row.i64(1), row.i64(2)}, row.i64(3)});
            likes.ids.insert(row.i64(2));
            ++got[row.i32(0)];
        }
        for (const auto author : authors) {
            auto& likes = author_likes_[author];
            // Newest first, whatever order the branches came in.
            std::sort(likes.read.begin(), likes.read.end(),
                      [](const AuthorLike& a, const AuthorLike& b) { return newer_key(a.key, b.key); });
            likes.begun = true;
            likes.ended = got[author] < likes.chunk;
            if (!likes.read.empty()) likes.below = Key{likes.read.back().key.at, likes.read.back().key.id - 1};
            likes.chunk = std::min(likes.chunk * 2, kAuthorLikesMost);
        }
    }

    // The author's likes read on, newest first, until those at `key` and
    // above are all read.
    void read_likes_down_to(std::int32_t author, AuthorLikes& likes, const Key& key) {
        if (!likes.begun) read_first_likes(author);
        while (!likes.ended && (likes.read.empty() || !newer_key(key, likes.read.back().key))) {
            Statement s;
            s.add(kAuthorLikes, ask_.viewer, author);
            if (likes.below.at != kOpen.at) s.add(kLikesBelow, likes.below.at, likes.below.at, likes.below.id);
            s.add(kLikesNewestFirst, likes.chunk);
            const auto got = rows(s);
            for (const auto& row : got) {
                likes.read.push_back(AuthorLike{Key{row.i64(0), row.i64(1)}, row.i64(2)});
                likes.ids.insert(row.i64(1));
            }
            likes.ended = static_cast<std::int64_t>(got.size()) < likes.chunk;
            if (!got.empty()) likes.below = Key{likes.read.back().key.at, likes.read.back().key.id - 1};
            likes.chunk = std::min(likes.chunk * 2, kAuthorLikesMost);
        }
    }

    // Whether the viewer liked the author's post at `key`, the next of the
    // page: his likes of that author are read down to it, each once.
    bool liked(std::int32_t author, const Key& key) {
        if (ask_.liked != Liked::LeftOut) return false;
        if (known_liked_.contains(key.id)) return true;
        // Without the likes by author, each post was read with its lookup.
        if (!by_author_) return false;
        auto& likes = likes_of(author);
        read_likes_down_to(author, likes, key);
        return likes.ids.contains(key.id);
    }

    // Whether the viewer liked the post at `key`, as far as the likes read
    // so far tell: nothing is read, and the post is tested again in its turn.
    bool surely_liked(std::int32_t author, const Key& key) const {
        if (ask_.liked != Liked::LeftOut) return false;
        if (known_liked_.contains(key.id)) return true;
        const auto found = author_likes_.find(author);
        return by_author_ && found != author_likes_.end() && found->second.ids.contains(key.id);
    }

    // Whether all of the viewer's likes of the author's posts were read and
    // there are none.
    bool liked_none_of(std::int32_t author) const {
        const auto found = author_likes_.find(author);
        return found != author_likes_.end() && found->second.begun && found->second.ended && found->second.read.empty();
    }

    // Whether the author's posts are numbered in their order (so that two
    // of his likes whose numbers follow each other have no post between).
    bool ordered(std::int32_t author) const {
        const auto found = sight_.find(author);
        return found != sight_.end() && found->second.ordered;
    }
    std::int64_t seq_top(std::int32_t author) const {
        const auto found = sight_.find(author);
        return found == sight_.end() ? 0 : found->second.seq_top;
    }

    // The stream has read all it held: when the posts just below its bound
    // are ones the viewer liked, one after the other in the author's order,
    // its bound moves below them without reading them (their likes are read,
    // each once). From the author's head, the head itself may be the first
    // of them. True when the bound moved.
    bool pass_liked_run(Stream& stream) {
        if (ask_.liked != Liked::LeftOut || !by_author_ || stream.ended) return false;
        auto& likes = likes_of(stream.author);
        // The first like older than `key` (the likes are newest first).
        const auto below = [&](const Key& key) {
            return static_cast<std::size_t>(
                std::partition_point(likes.read.begin(), likes.read.end(),
                                     [&](const AuthorLike& like) { return !newer_key(key, like.key); }) -
                likes.read.begin());
        };
        AuthorLike last;
        bool passed = false;
        if (stream.at_head) {
            // A head is only an upper bound of its posts; but when the
            // author's newest like is of the post at the head itself, or of
            // his newest post (by number), none of the stream's posts is
            // newer than it: it is passed over unread, whether his posts
            // are numbered or not.
            stream.at_head = false;
            read_likes_down_to(stream.author, likes, stream.bound);
            if (likes.read.empty() || newer_key(likes.read.front().key, stream.bound)) return false;
            const auto& newest = likes.read.front();
            const bool of_head = newest.key.at == stream.bound.at && newest.key.id == stream.bound.id;
            if (!of_head && !(ordered(stream.author) && newest.seq == seq_top(stream.author))) return false;
            last = newest;
            passed = true;
        } else {
            if (stream.bound_seq <= 0) return false;
            last = AuthorLike{Key{stream.bound.at, stream.bound.id + 1}, stream.bound_seq};
        }
        for (bool more = ordered(stream.author); more;) {
            auto next = below(last.key);
            if (next == likes.read.size() && !likes.ended) {
                read_likes_down_to(stream.author, likes, last.key);
                next = below(last.key);
            }
            more = next < likes.read.size() && last.seq > 1 && likes.read[next].seq == last.seq - 1;
            if (more) {
                last = likes.read[next];
                passed = true;
            }
        }
        if (!passed) return false;
        stream.bound = Key{last.key.at, last.key.id - 1};
        // An author's numbers say nothing of his order once they stopped.
        stream.bound_seq = ordered(stream.author) ? last.seq : 0;
        stream.after_run = true;
        stream.numbered_missed = false;
        // While his numbers hold, the post numbered 1 is his first: a run
        // that reached it leaves nothing of his to read.
        if (ordered(stream.author) && last.seq == 1) stream.ended = true;
        return true;
    }

    Ctx& ctx_;
    const CircleAsk& ask_;
    std::string_view label_;
    FillProgress progress_;
    std::vector<Stream> streams_;
    std::vector<GroupCursor> groups_;
    std::set<std::int32_t> seen_;
    // The named authors: whether they are friends, and their sight once read.
    struct Known {
        bool friend_of = false;
        bool ordered = false;
        std::int64_t seq_top = 0;  // the number of his newest post
        Sight sight = Sight::Unread;
    };
    std::map<std::int32_t, Known> sight_;
    std::int64_t sight_chunk_ = 8;
    std::int64_t likes_chunk_ = kBatchFirst;
    std::int64_t numbered_chunk_ = kBatchFirst;
    std::int64_t streams_chunk_ = kBatchFirst;
    // The viewer's likes (for you), read author by author as his posts
    // reach the page; or, past too many likes that do not say their post's
    // author, looked up with each post read.
    bool by_author_ = true;
    std::map<std::int32_t, AuthorLikes> author_likes_;
    std::set<std::int64_t> known_liked_;
    std::priority_queue<Entry, std::vector<Entry>, OlderFirst> queue_;
};

}  // namespace feed_heads_detail

bool newer(const CirclePost& a, const CirclePost& b) {
    return a.at != b.at ? a.at > b.at : a.id > b.id;
}

std::vector<CirclePost> newest_of_circle(Ctx& ctx, const CircleAsk& ask, std::string_view label) {
    using namespace feed_heads_detail;
    auto progress = start_circle_read(ctx);
    return CircleReader(ctx, ask, label, std::move(progress)).read();
}

}  // namespace qzn
