/*
 * Holds what the post commands share: the tables, the rule of who sees a post, the feed queries
 * with their polls and reactions, and writes that withstand a post's deletion. The rule is SQL
 * text whose placeholders stand for the viewer, so the builders append text and values in the same
 * order. `run_feed` runs such a statement, then fetches polls and reactions for the whole page at
 * once and shares them out. The writers lock or update the post's row in a transaction.
 * `ensure_post_tables` has to run first, as the statements name columns it adds.
 */
#include "social/post_records.hpp"

#include <algorithm>
#include <unordered_map>

#include "accounts/antibot.hpp"
#include "accounts/tiers.hpp"
#include "core/db_steps.hpp"
#include "core/derived_columns.hpp"
#include "core/text.hpp"
#include "social/friendships.hpp"
#include "social/privacy.hpp"
#include "social/profile_columns.hpp"
#include "social/relations.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"posts"};

// Late columns of the shared `posts` table.
constexpr std::string_view kPostsColumns[] = {
    "ALTER TABLE posts ADD COLUMN IF NOT EXISTS channel_id BIGINT NULL",
    "ALTER TABLE posts ADD COLUMN IF NOT EXISTS gallery_json TEXT NULL",
    "ALTER TABLE posts ADD COLUMN IF NOT EXISTS original_post_id BIGINT NULL",
    "ALTER TABLE posts ADD COLUMN IF NOT EXISTS article_title VARCHAR(255) NULL",
    "ALTER TABLE posts ADD COLUMN IF NOT EXISTS article_cover_url VARCHAR(500) NULL",
    "CREATE INDEX IF NOT EXISTS idx_posts_channel ON posts (channel_id, created_at)",
    // An author's posts outside channels, newest first, without reading his
    // channel messages.
    "CREATE INDEX IF NOT EXISTS idx_posts_user_channel ON posts (user_id, channel_id, created_at)",
    "CREATE INDEX IF NOT EXISTS idx_posts_original ON posts (original_post_id)",
    "CREATE INDEX IF NOT EXISTS idx_posts_city_key ON posts (city_key, created_at)",
    "CREATE INDEX IF NOT EXISTS idx_posts_department_key ON posts (department_key, created_at)",
    "CREATE INDEX IF NOT EXISTS idx_posts_country_key ON posts (country_key, created_at)",
    // The previous release made a FULLTEXT index of this name, which no read
    // uses, and which the server builds only by a copy of the table while its
    // writes wait. That release looks for the index by its name: a narrow
    // one of the same name keeps its clients from building it.
    "CREATE INDEX IF NOT EXISTS ft_posts_content ON posts (id)",
};
// The place keys are the trimmed, lower-cased places, indexed (above) so that
// the location feed finds a place's newest posts without reading the table.
constexpr DerivedColumn kPlaceKeyColumns[] = {
    {"city_key", "VARCHAR(128)", "LOWER(TRIM({row}city))"},
    {"department_key", "VARCHAR(128)", "LOWER(TRIM({row}department))"},
    {"country_key", "VARCHAR(128)", "LOWER(TRIM({row}country))"},
};
// The fill name is also the key under which `posts_place_keys_unfilled_after` looks up how far the
// filling of old rows has come.
constexpr DerivedColumns kPlaceKeys{
    .fill = kPostsPlaceKeysFill, .table = "posts", .key = "id", .columns = kPlaceKeyColumns};

// Gives the full type, such as "varchar(16)", or no row when the column does not exist;
// `widen_visibility` chooses its step from that.
constexpr std::string_view kVisibilityType =
    "SELECT COLUMN_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'posts' "
    "AND COLUMN_NAME = 'visibility' LIMIT 1";
// The default makes the posts that are already there public.
constexpr std::string_view kAddVisibility =
    "ALTER TABLE posts ADD COLUMN IF NOT EXISTS visibility VARCHAR(16) NOT NULL DEFAULT 'public'";
constexpr std::string_view kWidenVisibility =
    "ALTER TABLE posts MODIFY COLUMN visibility VARCHAR(16) NOT NULL DEFAULT 'public'";

// Run in this order. CREATE TABLE IF NOT EXISTS leaves an older table as it is, so columns added
// to a table later need their own ALTER after it, which does nothing where the column already
// exists.
constexpr std::string_view kSideTables[] = {
    // A like keeps its post's time, so that a reader's likes are read in the
    // order of the feeds that leave them out.
    "CREATE TABLE IF NOT EXISTS `post_likes` (`user_id` int(11) NOT NULL, `post_id` bigint(20) NOT NULL, "
    "`created_at` timestamp NULL DEFAULT current_timestamp(), `post_at` timestamp NULL DEFAULT NULL, PRIMARY KEY "
    "(`user_id`, `post_id`), KEY `idx_post_likes_post` (`post_id`), KEY `idx_post_likes_user_post_at` (`user_id`, "
    "`post_at`, `post_id`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4",
    "ALTER TABLE `post_likes` ADD COLUMN IF NOT EXISTS `post_at` timestamp NULL DEFAULT NULL, ADD INDEX IF NOT EXISTS "
    "`idx_post_likes_user_post_at` (`user_id`, `post_at`, `post_id`)",
    // And its post's author and his number of it (see the feed heads), so
    // that a reader's likes of one author are read in the order of his posts.
    "ALTER TABLE `post_likes` ADD COLUMN IF NOT EXISTS `post_user` int(11) NULL DEFAULT NULL, ADD COLUMN IF NOT EXISTS "
    "`post_seq` int(11) NULL DEFAULT NULL, ADD INDEX IF NOT EXISTS `idx_post_likes_user_author` (`user_id`, "
    "`post_user`, `post_at`, `post_id`)",
    "CREATE TABLE IF NOT EXISTS `post_bookmarks` (`user_id` int(11) NOT NULL, `post_id` bigint(20) NOT NULL, "
    "`created_at` timestamp NULL DEFAULT current_timestamp(), PRIMARY KEY (`user_id`, `post_id`), "
    "KEY `idx_post_bookmarks_post` (`post_id`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4",
    "CREATE TABLE IF NOT EXISTS `post_reactions` (`post_id` bigint(20) NOT NULL, `user_id` int(11) NOT NULL, "
    "`kind` varchar(16) NOT NULL, `created_at` timestamp NULL DEFAULT current_timestamp(), "
    "PRIMARY KEY (`post_id`, `user_id`, `kind`), KEY `idx_post_reactions_kind` (`post_id`, `kind`), "
    "KEY `idx_post_reactions_user` (`user_id`, `post_id`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4",
    "CREATE TABLE IF NOT EXISTS `post_comments` (`id` bigint(20) NOT NULL AUTO_INCREMENT, "
    "`post_id` bigint(20) NOT NULL, `user_id` int(11) NOT NULL, `username` varchar(64) NOT NULL, "
    "`content` text NOT NULL, `parent_comment_id` bigint(20) DEFAULT NULL, "
    "`created_at` timestamp NULL DEFAULT current_timestamp(), `likes` int(11) NOT NULL DEFAULT 0, "
    "PRIMARY KEY (`id`), KEY `idx_post_comments_post` (`post_id`, `created_at`), "
    "KEY `idx_post_comments_parent` (`parent_comment_id`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4",
    "CREATE TABLE IF NOT EXISTS `posts_poll_votes` (`post_id` bigint(20) NOT NULL, `user_id` int(11) NOT NULL, "
    "`option_index` int(11) NOT NULL, `created_at` timestamp NULL DEFAULT current_timestamp(), "
    "PRIMARY KEY (`post_id`, `user_id`), KEY `idx_ppv_post_option` (`post_id`, `option_index`)) "
    "ENGINE=InnoDB DEFAULT CHARSET=utf8mb4",
    "CREATE TABLE IF NOT EXISTS `stories` (`id` bigint(20) NOT NULL AUTO_INCREMENT, `user_id` int(11) NOT NULL, "
    "`media_type` varchar(16) NOT NULL, `media_url` varchar(1024) NOT NULL, `content` varchar(512) DEFAULT NULL, "
    "`created_at` timestamp NULL DEFAULT current_timestamp(), `expires_at` timestamp NOT NULL, "
    "PRIMARY KEY (`id`), KEY `idx_stories_user_expires` (`user_id`, `expires_at`), "
    "KEY `idx_stories_expires` (`expires_at`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4",
    "CREATE TABLE IF NOT EXISTS `story_reactions` (`id` bigint(20) NOT NULL AUTO_INCREMENT, "
    "`story_id` bigint(20) NOT NULL, `viewer_id` int(11) NOT NULL, `kind` varchar(16) NOT NULL, "
    "`content` varchar(512) NOT NULL, `created_at` timestamp NULL DEFAULT current_timestamp(), "
    "PRIMARY KEY (`id`), KEY `idx_story_reactions_story` (`story_id`), "
    "KEY `idx_story_reactions_viewer` (`viewer_id`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4",
};

// Bound: the table, then the column. The answer is 1 or 0.
constexpr std::string_view kCountColumn =
    "SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ? AND "
    "COLUMN_NAME = ?";
// A key of post, user and kind counts 3 columns; a lower count means that the kind is not in the
// key yet.
constexpr std::string_view kCountKeyColumns =
    "SELECT COUNT(*) FROM information_schema.KEY_COLUMN_USAGE WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = "
    "'post_reactions' AND CONSTRAINT_NAME = 'PRIMARY'";
// The server lists one row per column of an index, so the test on this count is "more than 0", not
// "equal to 1".
constexpr std::string_view kCountOldReactionIndex =
    "SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = "
    "'post_reactions' AND INDEX_NAME = 'uniq_post_reaction_user'";

// Older forms of the side tables: a column that is missing gets added.
struct LateColumn {
    std::string_view table;
    std::string_view column;
    // Has no IF NOT EXISTS of its own, so it may run only after the column was found missing; a
    // second run would fail on the column or on its index.
    std::string_view add;
};
constexpr LateColumn kLateColumns[] = {
    {"post_comments", "parent_comment_id",
     "ALTER TABLE `post_comments` ADD COLUMN `parent_comment_id` bigint(20) DEFAULT NULL, "
     "ADD INDEX `idx_post_comments_parent` (`parent_comment_id`)"},
    {"post_comments", "media_url", "ALTER TABLE `post_comments` ADD COLUMN `media_url` varchar(512) DEFAULT NULL"},
    {"post_comments", "media_type", "ALTER TABLE `post_comments` ADD COLUMN `media_type` varchar(16) DEFAULT NULL"},
    // Rows from before reaction kinds read "like"; the kind must exist
    // before the key can name it.
    {"post_reactions", "kind",
     "ALTER TABLE `post_reactions` ADD COLUMN `kind` varchar(16) NOT NULL DEFAULT 'like', "
     "ADD INDEX `idx_post_reactions_kind` (`post_id`, `kind`)"},
    {"post_reactions", "created_at",
     "ALTER TABLE `post_reactions` ADD COLUMN `created_at` timestamp NULL DEFAULT current_timestamp()"},
};
// The key swap happens in one statement, so the table is never keyless.
constexpr std::string_view kSwapReactionKey =
    "ALTER TABLE `post_reactions` DROP PRIMARY KEY, ADD PRIMARY KEY (`post_id`, `user_id`, `kind`)";
// Run after the key swap, and only where the index is found, as the statement fails on a missing
// index.
constexpr std::string_view kDropOldReactionIndex = "ALTER TABLE `post_reactions` DROP INDEX `uniq_post_reaction_user`";

// The `values` must match the placeholders of `sql` in number and order. An empty result reads as
// 0, the same as a count of nothing.
std::int64_t count_of(db::Connection& conn, std::string_view sql, const std::vector<db::Value>& values = {}) {
    auto rows = conn.query(sql, std::span<const db::Value>(values));
    return rows.empty() ? 0 : rows.front().i64(0);
}

// Brings older side tables to the present form, asking the schema before each change so that a
// later start changes nothing. Each step has its own `best_effort`, so the steps do not share one
// outcome. The late columns come first because the new key names `kind`.
void upgrade_side_tables(db::Connection& conn) {
    for (const auto& late : kLateColumns) {
        best_effort(kLog, late.add, [&] {
            if (count_of(conn, kCountColumn, db::params(late.table, late.column)) == 0)
                exec_schema_change(conn, late.add);
        });
    }
    best_effort(kLog, "post_reactions key", [&] {
        // An old key of post and user counts 2 and is swapped; a table created with the present
        // form counts 3 and is left alone.
        if (count_of(conn, kCountKeyColumns) < 3) conn.exec_text(kSwapReactionKey);
    });
    best_effort(kLog, "post_reactions old index", [&] {
        if (count_of(conn, kCountOldReactionIndex) > 0) conn.exec_text(kDropOldReactionIndex);
    });
}

// Three cases: no column, and it is added; a column of another type, such as an enum, and it is
// changed to text; a varchar of any length, and nothing is done. The type is lower-cased before
// the comparison.
void widen_visibility(db::Connection& conn) {
    auto rows = conn.query(kVisibilityType);
    const auto type = rows.empty() ? std::optional<std::string>() : rows.front().opt_str(0);
    if (!type) {
        exec_schema_change(conn, kAddVisibility);
    } else if (!to_lower_unicode(*type).starts_with("varchar")) {
        exec_online_change(conn, kWidenVisibility);
    }
}

// --- The feed statement ------------------------------------------------------

// The rule of who sees a post, for the post alias `p`, its author's privacy
// row `pv` and users row `u`. Every placeholder stands for the viewer.
// Each side of the pair is one lookup on the pair key, written as a value
// read for the row at hand: an EXISTS here is turned by the server into an
// IN, which it may plan, for a walk it takes for long, as a copy of all the
// viewer's friendships (or follows) made once per execution; a subquery
// giving a value has no other plan than its lookup.
std::string friends_test(std::string_view p) {
    // A friendship is stored once, with either user on either side, so both orders of the pair are
    // looked up. The text therefore has two placeholders, one in each lookup, and both take the
    // viewer.
    return fmt::format(
        "((SELECT 1 FROM friendships f FORCE INDEX (uk_pair) WHERE f.user_a = ? AND f.user_b = {0}.user_id AND "
        "f.status = "
        "'accepted' LIMIT 1) IS NOT NULL OR (SELECT 1 FROM friendships f FORCE INDEX (uk_pair) WHERE f.user_a = "
        "{0}.user_id AND f.user_b = ? AND "
        "f.status = 'accepted' LIMIT 1) IS NOT NULL)",
        p);
}

std::string visible_rule(std::optional<std::int32_t> viewer, std::string_view p, std::string_view pv,
                         std::string_view u) {
    // A signed-out reader has no relations to test: profile and post must both be public. This
    // text has no placeholders, so nothing is bound for it. A missing privacy row counts as a
    // public profile in both forms.
    if (!viewer) {
        return fmt::format(
            "(COALESCE({1}.profile_visibility, 'public') = 'public' AND {0}.visibility = 'public' AND "
            "{0}.qu3nzo_seed_key IS NULL AND {2}.shadowbanned_at IS NULL)",
            p, pv, u);
    }
    // Authors see their own posts whatever the other tests say. For others a private profile hides
    // everything, and a profile neither public nor private asks for friendship even when the post
    // itself is public: a mere follower does not see it. A post visibility other than the three
    // named here hides the post. The text has six placeholders: the author test, two friendship
    // tests of two each, and the follow test.
    return fmt::format(
        "({0}.user_id = ? OR (COALESCE({1}.profile_visibility, 'public') <> 'private' AND "
        "(COALESCE({1}.profile_visibility, 'public') = 'public' OR {3}) AND ({0}.visibility = 'public' OR "
        "({0}.visibility = 'friends' AND {3}) OR ({0}.visibility = 'followers' AND (SELECT 1 FROM "
        "user_follows uf FORCE INDEX (PRIMARY) WHERE uf.follower_id = ? AND uf.followee_id = {0}.user_id LIMIT 1) IS "
        "NOT NULL)) AND "
        "{0}.qu3nzo_seed_key IS NULL AND {2}.shadowbanned_at IS NULL))",
        p, pv, u, friends_test(p));
}

// Appends `text`, binding the viewer to each of its placeholders.
void add_viewer_text(Statement& out, std::string_view text, std::optional<std::int32_t> viewer) {
    out.sql += text;
    // Counts every question mark, also one inside a quoted SQL text, so the text may contain none
    // that does not stand for the viewer. Binding by count keeps the callers right when the rule
    // gains or loses a lookup.
    const auto count = static_cast<std::size_t>(std::count(text.begin(), text.end(), '?'));
    for (std::size_t i = 0; i < count; ++i) out.values.push_back(db::to_value(viewer.value_or(0)));
}

// Joins at most one profile per owner, the one updated last and, on a tie, the one with the
// highest id. A plain join on the user would repeat a post for each profile of its author. `owner`
// goes into the text as a column expression, not as a bound value.
std::string newest_profile_join(std::string_view alias, std::string_view owner) {
    return fmt::format(
        " LEFT JOIN user_profiles {0} ON {0}.id = (SELECT np.id FROM user_profiles np FORCE INDEX "
        "(idx_user_profiles_user) WHERE np.user_id = {1} ORDER BY np.updated_at DESC, np.id DESC LIMIT 1)",
        alias, owner);
}

// The page's posts walked on `index` (any the server picks when empty);
// every other table one step of its key.
std::string feed_joins(std::string_view index) {
    // With an index named, the text starts " FROM posts p FORCE INDEX (name)"; without one, both
    // inserted parts are empty. The aliases matter to the rule: `uauth` and `upv` belong to the
    // post's author, `uop` and `upvo` to the author of the reposted post. The joins are LEFT joins
    // so that a post without an original, a profile or a privacy row stays in the page.
    return fmt::format(
        " FROM posts p{}{}{} LEFT JOIN posts op FORCE INDEX (PRIMARY) ON op.id = p.original_post_id{} LEFT JOIN users "
        "uauth FORCE INDEX (PRIMARY) ON uauth.id = p.user_id LEFT JOIN users uop FORCE INDEX (PRIMARY) ON uop.id = "
        "op.user_id LEFT JOIN user_privacy upv FORCE INDEX (PRIMARY) ON upv.user_id = p.user_id LEFT JOIN "
        "user_privacy upvo FORCE INDEX (PRIMARY) ON upvo.user_id = op.user_id",
        index.empty() ? "" : " FORCE INDEX (", index.empty() ? std::string() : std::string(index) + ")",
        newest_profile_join("upc", "p.user_id"), newest_profile_join("upo", "op.user_id"));
}

// Ends with a comma because `feed_statement` goes on with the viewer's flags. The names given here
// are those `feed_post_from_row` reads, so renaming one means changing both.
constexpr std::string_view kFeedColumns =
    "SELECT p.id, p.user_id, COALESCE(NULLIF(TRIM(uauth.nickname), ''), p.username) AS username, "
    "COALESCE(NULLIF(TRIM(p.avatar_url), ''), upc.avatar) AS avatar_url, COALESCE(p.content, '') AS content, "
    "COALESCE(TRIM(p.city), '') AS city, COALESCE(TRIM(p.country), '') AS country, COALESCE(TRIM(p.department), "
    "'') AS department, DATE_FORMAT(p.created_at, '%d %b %Y, %H:%i') AS created_at, COALESCE(p.likes, 0) AS likes, "
    "COALESCE(p.comments, 0) AS comments, COALESCE(p.media_type, 'none') AS media_type, p.media_url, "
    "p.article_title, p.article_cover_url, p.gallery_json, ";

// Starts by closing the CASE that `feed_statement` opens. Only `op_id` depends on the rule: the
// other columns carry the original's text and author even when the viewer may not see it, so a
// reader of these rows must take a NULL `op_id` as "no original".
constexpr std::string_view kOriginalColumns =
    " THEN op.id END AS op_id, COALESCE(NULLIF(TRIM(uop.nickname), ''), op.username) AS op_username, "
    "COALESCE(NULLIF(TRIM(op.avatar_url), ''), upo.avatar) AS op_avatar_url, COALESCE(op.content, '') AS "
    "op_content, COALESCE(op.media_type, 'none') AS op_media_type, op.media_url AS op_media_url, "
    "DATE_FORMAT(op.created_at, '%d %b %Y, %H:%i') AS op_created_at, COALESCE(uauth.tier, 'normal') AS "
    "author_tier, upc.username_style AS author_username_style, upo.username_style AS op_username_style";

// Only the rows the rule reads: the author's privacy row and users row.
constexpr std::string_view kFeedIdsFrom =
    " FROM posts p LEFT JOIN users uauth FORCE INDEX (PRIMARY) ON uauth.id = p.user_id LEFT JOIN user_privacy upv "
    "FORCE INDEX (PRIMARY) ON upv.user_id = p.user_id WHERE ";

// The same, walking one named index of `posts`.
constexpr std::string_view kFeedIdsFromIndex =
    " FROM posts p FORCE INDEX ({}) LEFT JOIN users uauth FORCE INDEX (PRIMARY) ON uauth.id = p.user_id LEFT JOIN "
    "user_privacy upv FORCE INDEX (PRIMARY) ON upv.user_id = p.user_id WHERE ";

// Keeps posts with some text and reposts: a post with a picture but neither text nor an original
// does not pass. It starts and ends with AND, so it needs a test on both sides, and an empty
// condition after it would break the statement.
constexpr std::string_view kContentRule =
    " AND ((p.content IS NOT NULL AND TRIM(p.content) != '') OR p.original_post_id IS NOT NULL) AND ";

// Call it only for a row whose `op_id` is not NULL, as `feed_post_from_row` does.
OriginalPost original_post_from_row(const db::Row& row, std::int64_t id) {
    OriginalPost out;
    out.id = static_cast<std::int32_t>(id);
    out.username = str_or(row, "op_username");
    out.avatar_url = opt_str_or_none(row, "op_avatar_url");
    out.content = str_or(row, "op_content");
    out.media_type = str_or(row, "op_media_type", "none");
    out.media_url = opt_str_or_none(row, "op_media_url");
    out.created_at = str_or(row, "op_created_at");
    out.author_username_style = opt_str_or_none(row, "op_username_style");
    return out;
}

// The distinct ids of a page, in first-seen order.
std::vector<std::int64_t> page_ids(const std::vector<FeedPost>& posts) {
    std::vector<std::int64_t> ids;
    for (const auto& post : posts) {
        const std::int64_t id = post.id;
        // A linear search is enough for one page. Ids 7, 3, 7 give 7, 3, so the queries that
        // follow do not bind a post twice.
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
    return ids;
}

// The optional first value goes ahead of the ids, matching statements that test the user before
// their list of posts. A user placed after the ids would shift every bound value by one.
std::vector<db::Value> id_values(std::optional<std::int32_t> first, const std::vector<std::int64_t>& ids) {
    std::vector<db::Value> values;
    if (first) values.push_back(db::to_value(*first));
    for (auto id : ids) values.push_back(db::to_value(id));
    return values;
}

// Poll options stored as a JSON array of texts; anything else gives none.
std::vector<std::string> poll_labels(std::string_view text) {
    std::vector<std::string> labels;
    auto parsed = parse_json(text, 4);
    if (!parsed.ok() || !parsed.value.is_array()) return labels;
    for (const auto& label : parsed.value) {
        // One entry that is not text discards the whole list. Skipping just that entry would shift
        // the positions of the later labels, and votes are stored by position.
        if (!label.is_string()) return {};
        labels.push_back(label.get<std::string>());
    }
    return labels;
}

constexpr std::string_view kPollsOf =
    "SELECT post_id, question, options, DATE_FORMAT(expires_at, '%Y-%m-%dT%H:%i:%sZ') AS expires_at FROM "
    "posts_polls FORCE INDEX (PRIMARY) WHERE post_id IN ({})";
// An option nobody chose has no row here and keeps the 0 it was created with.
constexpr std::string_view kVoteCountsOf =
    "SELECT post_id, option_index, COUNT(*) AS cnt FROM posts_poll_votes FORCE INDEX (PRIMARY) WHERE post_id IN ({}) "
    "GROUP BY post_id, option_index";
// Bound: the viewer, then the posts. The table's key allows one vote per user and post, so a post
// gives one row at most.
constexpr std::string_view kChoicesOf =
    "SELECT post_id, option_index FROM posts_poll_votes FORCE INDEX (PRIMARY) WHERE user_id = ? AND post_id IN ({})";
constexpr std::string_view kReactionCountsOf =
    "SELECT post_id, kind, COUNT(*) AS cnt FROM post_reactions FORCE INDEX (PRIMARY) WHERE post_id IN ({}) GROUP BY "
    "post_id, kind";
// The caller's kinds in the display order of the ten kinds.
constexpr std::string_view kMyReactionsOf =
    "SELECT post_id, kind FROM post_reactions FORCE INDEX (PRIMARY) WHERE user_id = ? AND post_id IN ({}) ORDER BY "
    "FIELD(kind, 'like', 'love', 'laugh', 'wow', 'sad', 'angry', 'approve', 'reject', 'cold', 'fire'), kind";

// Ends with AND for the visibility rule to follow, and uses the aliases that rule is given. It has
// no test of the content, so a post that the feeds leave out for having no text can still be
// reached by its id.
constexpr std::string_view kPostAccess =
    "SELECT p.user_id, p.channel_id FROM posts p LEFT JOIN users uauth ON uauth.id = p.user_id LEFT JOIN "
    "user_privacy upv ON upv.user_id = p.user_id WHERE p.id = ? AND ";
// Bound: the user, then the channel. Membership belongs to the group, so a member of the group
// counts as a member of each of its channels.
constexpr std::string_view kChannelMember =
    "SELECT 1 FROM group_text_channels gtc JOIN group_members gm ON gm.group_id = gtc.group_id AND gm.user_id = ? "
    "WHERE gtc.id = ? LIMIT 1";

}  // namespace

// Brings up the schema that the statements here rely on, under one `ensure_once` key. The tables
// of other modules that the visibility rule joins come first, then the columns of `posts`, then
// the side tables and their upgrades.
void ensure_post_tables(Ctx& ctx) {
    ensure_once(ctx, "post_tables", [&] {
        best_effort(kLog, "tier columns", [&] { ensure_tier_columns(ctx); });
        best_effort(kLog, "anti-bot columns", [&] { ensure_antibot_schema(ctx); });
        ensure_username_style_column(ctx);
        // The relation tables the feed rule reads.
        best_effort(kLog, "privacy table", [&] { ensure_privacy_table(ctx); });
        best_effort(kLog, "friendships table", [&] { ensure_friendships_table(ctx); });
        best_effort(kLog, "follows tables", [&] { ensure_follows_tables(ctx); });
        // Must precede the statements of `kPostsColumns`, three of which index the key columns
        // created here.
        best_effort(kLog, "posts place keys", [&] { ensure_derived_columns(ctx, kPlaceKeys); });
        auto conn = ctx.db().acquire();
        // Each statement is tried on its own, with its text as the label in the log, so the later
        // ones are not tied to the outcome of an earlier one.
        for (auto statement : kPostsColumns)
            best_effort(kLog, statement, [&] { exec_schema_change(*conn, statement); });
        best_effort(kLog, "posts visibility", [&] { widen_visibility(*conn); });
        for (auto statement : kSideTables) best_effort(kLog, "", [&] { exec_schema_change(*conn, statement); });
        // Comes after the CREATE statements, since it alters the tables they make.
        upgrade_side_tables(*conn);
    });
}

// The rule for a reader without an account, for statements built elsewhere. The arguments are the
// aliases of the post, its author's privacy row and users row, which the calling statement must
// join itself. There is nothing to bind.
std::string signed_out_post_rule(std::string_view p, std::string_view pv, std::string_view u) {
    return visible_rule(std::nullopt, p, pv, u);
}

// Builds the full page query. Values must be pushed in the order in which their placeholders
// appear: for a signed-in viewer 2 for the flags, 6 for the reposted post's rule and 6 for the
// post's own rule, so 14 come before those of `condition`. Signed out, the values of `condition`
// are the only ones. `condition` must begin with a test, as it follows an AND.
Statement feed_statement(std::optional<std::int32_t> viewer, const Statement& condition, std::string_view index) {
    Statement out;
    out.sql = kFeedColumns;
    if (viewer) {
        add_viewer_text(out,
                        "EXISTS(SELECT 1 FROM post_likes pl FORCE INDEX (PRIMARY) WHERE pl.post_id = p.id AND "
                        "pl.user_id = ?) AS liked_by_me, EXISTS(SELECT 1 FROM post_bookmarks pb FORCE INDEX (PRIMARY) "
                        "WHERE pb.post_id = p.id AND pb.user_id = ?) AS bookmarked_by_me, ",
                        viewer);
    } else {
        // Constants under the same names, so that the row reader needs no second form for
        // signed-out pages.
        out.sql += "0 AS liked_by_me, 0 AS bookmarked_by_me, ";
    }
    // The reposted post's rule runs only for reposts: on a missing post its
    // NULLs would still reach the friendship lookups.
    add_viewer_text(
        out, "CASE WHEN op.id IS NOT NULL AND op.channel_id IS NULL AND " + visible_rule(viewer, "op", "upvo", "uop"),
        viewer);
    out.sql += kOriginalColumns;
    out.sql += feed_joins(index);
    out.sql += " WHERE ";
    add_viewer_text(out, visible_rule(viewer, "p", "upv", "uauth"), viewer);
    out.sql += kContentRule;
    out.sql += condition.sql;
    out.values.insert(out.values.end(), condition.values.begin(), condition.values.end());
    return out;
}

// The same choice of posts as `feed_statement`, without the joins and columns that only display
// needs. Both apply the same rule and content test, so a change to one filter must reach the
// other. `columns` is inserted as text and nothing is bound for it, so it may hold no placeholder.
Statement feed_ids_statement(std::int32_t viewer, const Statement& condition, std::string_view columns,
                             std::string_view index) {
    Statement out;
    out.sql = fmt::format("SELECT {}{}", columns,
                          index.empty() ? std::string(kFeedIdsFrom) : fmt::format(kFeedIdsFromIndex, index));
    add_viewer_text(out, visible_rule(viewer, "p", "upv", "uauth"), viewer);
    out.sql += kContentRule;
    out.sql += condition.sql;
    out.values.insert(out.values.end(), condition.values.begin(), condition.values.end());
    return out;
}

// Moves the visibility rule from the WHERE clause into a column: hidden posts come back too, with
// `shown` 0, so the caller can tell a row it passed over from one that does not exist. Only
// `condition` limits the rows, and it stands directly after WHERE. Values go in the order rule,
// `also`, `condition`.
Statement feed_flagged_statement(std::int32_t viewer, const Statement& also, const Statement& condition,
                                 std::string_view columns) {
    Statement out;
    out.sql = fmt::format("SELECT {}, COALESCE((", columns);
    add_viewer_text(out, visible_rule(viewer, "p", "upv", "uauth"), viewer);
    out.sql += kContentRule;
    out.sql += also.sql;
    out.values.insert(out.values.end(), also.values.begin(), also.values.end());
    // SQL tests on NULL columns give NULL, neither true nor false; that is turned into 0, so
    // `shown` is a plain 0 or 1.
    out.sql += "), 0) AS shown";
    out.sql += kFeedIdsFrom;
    out.sql += condition.sql;
    out.values.insert(out.values.end(), condition.values.begin(), condition.values.end());
    return out;
}

// Reads a row of `feed_statement` by column names. `scope` is not in the row and is stamped on
// each post as given. Poll and reactions keep their defaults here; `run_feed` adds them
// afterwards.
FeedPost feed_post_from_row(const db::Row& row, std::string_view scope) {
    FeedPost out;
    out.id = i32_or(row, "id");
    out.user_id = i32_or(row, "user_id");
    out.username = str_or(row, "username");
    out.avatar_url = opt_str_or_none(row, "avatar_url");
    out.content = str_or(row, "content");
    out.city = str_or(row, "city");
    out.country = str_or(row, "country");
    out.department = str_or(row, "department");
    out.created_at = str_or(row, "created_at");
    out.likes = i64_or(row, "likes");
    out.comments = i64_or(row, "comments");
    out.media_type = str_or(row, "media_type", "none");
    out.media_url = opt_str_or_none(row, "media_url");
    out.scope = std::string(scope);
    out.liked_by_me = i64_or(row, "liked_by_me") != 0;
    out.bookmarked_by_me = i64_or(row, "bookmarked_by_me") != 0;
    // A NULL `op_id` covers a post that is no repost, an original that was deleted and one the
    // viewer may not see; in all three cases the post goes out without its original.
    if (const auto op_id = opt_i64_or_none(row, "op_id")) out.original_post = original_post_from_row(row, *op_id);
    out.article_title = opt_str_or_none(row, "article_title");
    out.article_cover_url = opt_str_or_none(row, "article_cover_url");
    out.gallery_json = opt_str_or_none(row, "gallery_json");
    out.author_tier = str_or(row, "author_tier", "normal");
    out.author_username_style = opt_str_or_none(row, "author_username_style");
    return out;
}

namespace {

// The polls of `page_polls`, read through `reader` (the pool, or a
// transaction's connection).
template <typename Reader>
std::unordered_map<std::int64_t, PostPoll> read_page_polls(Reader& reader, const std::vector<std::int64_t>& ids,
                                                           std::optional<std::int32_t> viewer) {
    std::unordered_map<std::int64_t, PostPoll> polls;
    // An empty list would produce "IN ()", which the server rejects.
    if (ids.empty()) return polls;
    const auto list = placeholders(ids.size());
    const auto values = id_values(std::nullopt, ids);
    best_effort(kLog, "page polls", [&] {
        for (const auto& row : reader.query(fmt::format(kPollsOf, list), std::span<const db::Value>(values))) {
            PostPoll poll;
            // An option's id is its position in the stored list, the same number that a vote
            // stores as `option_index`.
            std::int32_t index = 0;
            for (auto& label : poll_labels(str_or(row, "options")))
                poll.options.push_back(PostPollOption{index++, std::move(label), 0});
            poll.question = opt_str_or_none(row, "question");
            poll.expires_at = opt_str_or_none(row, "expires_at");
            polls[i64_or(row, "post_id")] = std::move(poll);
        }
    });
    // Most of the work is spared for pages without polls: votes are not read at all.
    if (polls.empty()) return polls;
    best_effort(kLog, "page poll counts", [&] {
        for (const auto& row : reader.query(fmt::format(kVoteCountsOf, list), std::span<const db::Value>(values))) {
            auto poll = polls.find(i64_or(row, "post_id"));
            if (poll == polls.end()) continue;
            // A missing index becomes -1, which equals no option id.
            const auto index = i64_or(row, "option_index", -1);
            const auto count = i64_or(row, "cnt");
            for (auto& option : poll->second.options) {
                if (option.id != index) continue;
                option.votes = count;
                break;
            }
            // Added whether or not an option matched. With two options and votes of 3, 2 and 1 for
            // indexes 0, 1 and 5, the options show 3 and 2 while the total is 6.
            poll->second.total_votes += count;
        }
    });
    if (viewer) {
        const auto with_viewer = id_values(viewer, ids);
        best_effort(kLog, "page poll choices", [&] {
            for (const auto& row :
                 reader.query(fmt::format(kChoicesOf, list), std::span<const db::Value>(with_viewer))) {
                auto poll = polls.find(i64_or(row, "post_id"));
                // A post without an entry had no readable poll, so a vote on it is passed over
                // instead of creating an empty poll.
                if (poll != polls.end()) poll->second.user_choice = i32_or(row, "option_index", -1);
            }
        });
    }
    return polls;
}

}  // namespace

// For pages: reads on the pool, outside any transaction the caller may have open.
std::unordered_map<std::int64_t, PostPoll> page_polls(Ctx& ctx, const std::vector<std::int64_t>& ids,
                                                      std::optional<std::int32_t> viewer) {
    return read_page_polls(ctx.db(), ids, viewer);
}

// For a caller inside a transaction: reading on its own connection counts the vote it has just
// written and not yet committed, which the pool's form would miss.
std::unordered_map<std::int64_t, PostPoll> page_polls(db::Connection& conn, const std::vector<std::int64_t>& ids,
                                                      std::optional<std::int32_t> viewer) {
    return read_page_polls(conn, ids, viewer);
}

// Returns entries only for posts with at least one reaction, so callers must use `find` and accept
// a miss. Two queries serve the whole page: the counts per kind and, for a signed-in viewer, his
// own kinds.
std::unordered_map<std::int64_t, PageReactions> page_reactions(Ctx& ctx, const std::vector<std::int64_t>& ids,
                                                               std::optional<std::int32_t> viewer) {
    std::unordered_map<std::int64_t, PageReactions> reactions;
    if (ids.empty()) return reactions;
    const auto list = placeholders(ids.size());
    const auto values = id_values(std::nullopt, ids);
    best_effort(kLog, "page reactions", [&] {
        for (const auto& row :
             ctx.db().query(fmt::format(kReactionCountsOf, list), std::span<const db::Value>(values))) {
            reactions[i64_or(row, "post_id")].summary[str_or(row, "kind")] = i64_or(row, "cnt");
        }
    });
    if (!viewer) return reactions;
    const auto with_viewer = id_values(viewer, ids);
    best_effort(kLog, "page own reactions", [&] {
        for (const auto& row :
             ctx.db().query(fmt::format(kMyReactionsOf, list), std::span<const db::Value>(with_viewer))) {
            // Creates the entry when the first query left none, so the viewer's own kinds do not
            // depend on the counts having been read.
            auto& post = reactions[i64_or(row, "post_id")];
            const auto kind = str_or(row, "kind");
            post.all_mine.push_back(kind);
            // Rows come in display order, so the first one wins: a viewer holding "fire" and
            // "love" gets "love" here and both, "love" first, in `all_mine`.
            if (!post.mine) post.mine = kind;
        }
    });
    return reactions;
}

// Turns a statement built by `feed_statement` into finished posts. After the page query come at
// most five more, three for polls and two for reactions, however many posts the page has. `viewer`
// must be the one the statement was built for, or the flags and the reactions would speak of
// different users.
std::vector<FeedPost> run_feed(Ctx& ctx, const Statement& statement, std::string_view scope,
                               std::optional<std::int32_t> viewer, std::string_view label) {
    auto rows =
        db_step(label, [&] { return ctx.db().query(statement.sql, std::span<const db::Value>(statement.values)); });
    std::vector<FeedPost> posts;
    posts.reserve(rows.size());
    for (const auto& row : rows) posts.push_back(feed_post_from_row(row, scope));
    const auto ids = page_ids(posts);
    auto polls = page_polls(ctx, ids, viewer);
    auto reactions = page_reactions(ctx, ids, viewer);
    // Each post takes its own enrichment, the first one listed only.
    for (auto& post : posts) {
        if (auto poll = polls.find(post.id); poll != polls.end()) {
            post.poll = std::move(poll->second);
            // The poll's content has been moved out, so the entry is removed: a second listing of
            // the same post then finds nothing instead of an emptied poll.
            polls.erase(poll);
        }
        if (auto marks = reactions.find(post.id); marks != reactions.end()) {
            post.reactions_summary = std::move(marks->second.summary);
            post.my_reaction = std::move(marks->second.mine);
            post.my_reactions = std::move(marks->second.all_mine);
            reactions.erase(marks);
        }
    }
    return posts;
}

// Compares exactly, upper and lower case included, so text from a caller goes through
// `normalize_reaction_kind` first.
bool is_reaction_kind(std::string_view kind) {
    return std::find(std::begin(kReactionKinds), std::end(kReactionKinds), kind) != std::end(kReactionKinds);
}

// " LOVE " becomes "love". Any text that is not a known kind, an empty one included, fails with a
// message listing the accepted kinds, so a caller that gets a value back can store it as it is.
std::string normalize_reaction_kind(std::string_view raw) {
    auto kind = to_lower_unicode(trim_ws(raw));
    if (!is_reaction_kind(kind)) {
        std::string kinds;
        for (auto k : kReactionKinds) kinds += (kinds.empty() ? "" : ", ") + std::string(k);
        fail("Réaction invalide (autorisées : {})", kinds);
    }
    return kind;
}

// Answers the post's author and channel when the viewer may see it. Nothing comes back both for a
// post that does not exist and for a hidden one, so the caller cannot tell them apart. The answer
// holds for the moment of the read only; writers still take the post's row afterwards.
std::optional<PostAccess> visible_post(Ctx& ctx, std::int64_t post_id, std::optional<std::int32_t> viewer) {
    Statement s;
    // The post id is bound here, ahead of the viewer's values, because its placeholder stands
    // before the rule.
    s.add(kPostAccess, post_id);
    add_viewer_text(s, visible_rule(viewer, "p", "upv", "uauth"), viewer);
    auto row = ctx.db().query_one(s.sql, std::span<const db::Value>(s.values));
    if (!row) return std::nullopt;
    PostAccess access{i32_or(*row, "user_id"), opt_i64_or_none(*row, "channel_id")};
    // Channel posts stay inside the channel's group (their author aside).
    if (access.channel_id &&
        (!viewer || (*viewer != access.author && !is_channel_member(ctx, *access.channel_id, *viewer))))
        return std::nullopt;
    return access;
}

// The failing form of `visible_post`: missing and hidden posts get the same message, so the answer
// does not reveal that a hidden post exists.
PostAccess require_visible_post(Ctx& ctx, std::int64_t post_id, std::optional<std::int32_t> viewer,
                                std::string_view label) {
    auto access = db_step(label, [&] { return visible_post(ctx, post_id, viewer); });
    if (!access) fail(std::string(kPostNotFound));
    return *access;
}

// Tells how far the filling of the place keys has come: nothing when it is finished or was never
// begun, otherwise the last post id it recorded, or 0 if it has recorded none. A reader relying on
// the key columns needs this, because an old post not yet filled would not be found through them.
std::optional<std::int64_t> posts_place_keys_unfilled_after(Ctx& ctx) {
    static constexpr std::string_view kFilledFlag = "posts_place_keys_filled";
    static constexpr std::string_view kFillState =
        "SELECT CAST(COALESCE(last_key, '0') AS SIGNED), done FROM derived_column_fills WHERE name = ?";
    // Once the fill was seen finished, the flag answers without a query. Until then each call
    // reads the state again.
    if (ctx.ensured().is_ensured(kFilledFlag)) return std::nullopt;
    const auto row = db_step("DB posts fill", [&]() -> std::optional<db::Row> {
        try {
            return ctx.db().query_one(kFillState, kPostsPlaceKeysFill);
        } catch (const db::DbError& e) {
            // No fill was ever begun on this database.
            if (e.code() == 1146) return std::nullopt;
            throw;
        }
    });
    if (!row || row->i64(1) != 0) {
        ctx.ensured().mark(kFilledFlag);
        return std::nullopt;
    }
    return row->i64(0);
}

// Holds the post's row until the transaction ends, so `tx` must be inside one: in autocommit the
// lock would be gone as soon as the statement is over. False means that the post no longer exists,
// which a caller that removes something may accept.
bool lock_post_row(db::Connection& tx, std::int64_t post_id, std::string_view label) {
    // A popular post's row is the one every like, comment and reaction of it
    // takes in turn: its waiters keep their place in that queue for twice
    // the general lock wait (within the server's statement bound) rather
    // than run again from its end.
    static constexpr std::string_view kLockPost = "SELECT id FROM posts WHERE id = ? FOR UPDATE WAIT 10";
    return db_step(label, [&] { return tx.query_one(kLockPost, post_id); }).has_value();
}

// For writers that add something under a post: throwing here ends their transaction before the
// first write, so no row is left pointing to a deleted post.
void lock_post_row_to_add(db::Connection& tx, std::int64_t post_id, std::string_view label) {
    if (!lock_post_row(tx, post_id, label)) fail(std::string(kPostNotFound));
}

// Does not lock the post, despite opening the transaction for work under it; the caller's own
// UPDATE takes the row later. With READ COMMITTED, an INSERT that selects from `posts` reads the
// row without locking it. Under the stricter default two likes could each hold a shared lock on
// the post and then wait for each other to update it.
db::Transaction begin_under_post(Ctx& ctx, std::string_view label) {
    static constexpr std::string_view kReadCommitted = "SET TRANSACTION ISOLATION LEVEL READ COMMITTED";
    return db_step(label, [&] {
        auto conn = ctx.db().acquire();
        // Applies to the next transaction of this connection only, so it must run on the same
        // connection, just before that transaction begins.
        conn->exec_text(kReadCommitted);
        return db::Transaction(std::move(conn));
    });
}

// The last step of a transaction from `begin_under_post`: `move` changes the counter and thereby
// takes the post's row, and the commit follows at once to keep that hold short. Any further write
// belongs before this call.
void count_and_commit(db::Transaction& tx, bool to_add, std::string_view label,
                      const std::function<db::ExecResult(db::Connection&)>& move) {
    const auto moved = db_step(label, [&] { return move(*tx); });
    // When adding, no changed row means that the post was deleted meanwhile; failing before the
    // commit keeps the new row from being stored. When withdrawing it is accepted, as the post may
    // be gone or its count already 0.
    if (to_add && moved.affected_rows == 0) fail(std::string(kPostNotFound));
    db_step(label, [&] { tx.commit(); });
}

// Takes the post's row first, then runs `add`, then commits, so a deletion of the post waits or
// has already been noticed. The whole sequence may run again, so `add` must do its writes on the
// connection it is given and assign its results instead of accumulating them. An exception from
// `add` skips the commit.
void add_under_post(Ctx& ctx, std::int64_t post_id, std::string_view label,
                    const std::function<void(db::Connection&)>& add) {
    db_transaction_step(label, [&] {
        auto tx = db_step(label, [&] { return ctx.db().begin(); });
        lock_post_row_to_add(*tx, post_id, label);
        add(*tx);
        db_step(label, [&] { tx.commit(); });
    });
}

bool is_channel_member(Ctx& ctx, std::int64_t channel_id, std::int32_t user_id) {
    return ctx.db().query_one(kChannelMember, user_id, channel_id).has_value();
}

// Builds the comment query around a tail given by the caller. No WHERE is added here, so `where`
// must bring its own keyword, and it may use the alias `c` for the comment. The caller also binds
// its placeholders; the fixed part has none.
std::string comment_select(std::string_view where) {
    return fmt::format(
        "SELECT c.id, c.post_id, c.user_id, COALESCE(NULLIF(TRIM(u.nickname), ''), c.username) AS username, c.content, "
        "c.parent_comment_id, c.media_url, c.media_type, DATE_FORMAT(c.created_at, '%d %b %Y, %H:%i') AS created_at, "
        "c.likes, COALESCE(NULLIF(TRIM(u.avatar_url), ''), upc.avatar) AS avatar_url, COALESCE(u.tier, 'normal') AS "
        "author_tier, upc.username_style AS author_username_style FROM post_comments c LEFT JOIN users u ON u.id = "
        "c.user_id{} {}",
        newest_profile_join("upc", "c.user_id"), where);
}

// Expects the column names that `comment_select` gives. A comment without a parent, that is, not a
// reply, keeps `parent_comment_id` empty.
PostComment post_comment_from_row(const db::Row& row) {
    PostComment out;
    out.id = i64_or(row, "id");
    out.post_id = i64_or(row, "post_id");
    out.user_id = i32_or(row, "user_id");
    out.username = str_or(row, "username");
    out.avatar_url = opt_str_or_none(row, "avatar_url");
    out.content = str_or(row, "content");
    out.parent_comment_id = opt_i64_or_none(row, "parent_comment_id");
    out.created_at = str_or(row, "created_at");
    out.likes = i64_or(row, "likes");
    out.media_url = opt_str_or_none(row, "media_url");
    out.media_type = opt_str_or_none(row, "media_type");
    out.author_tier = str_or(row, "author_tier", "normal");
    out.author_username_style = opt_str_or_none(row, "author_username_style");
    return out;
}

// 3 gives "?,?,?" and 0 gives an empty text, which is no valid IN list, so callers leave before
// that when they have no ids.
std::string placeholders(std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += i ? ",?" : "?";
    return out;
}

// With a cap of 100, a given 500 becomes 100 and -5 becomes 0. The fallback is returned as it is,
// without the cap, and the cap itself must not be negative, as `std::clamp` needs ordered bounds.
std::int64_t bounded_limit(std::optional<std::int64_t> given, std::int64_t fallback, std::int64_t cap) {
    if (!given) return fallback;
    return std::clamp<std::int64_t>(*given, 0, cap);
}

bool is_web_address(std::string_view address) {
    // Eight bytes are the length of the longer scheme, so the rest of a long address is neither
    // copied nor lower-cased.
    const auto lowered = to_lower_unicode(address.substr(0, 8));
    for (std::string_view scheme : {"http://", "https://"})
        if (lowered.starts_with(scheme) && address.size() > scheme.size()) return true;
    return false;
}

// Makes absent, empty and blank texts the same "none", so callers have one case to test: "  a "
// gives "a" and "   " gives nothing.
std::optional<std::string> trimmed_or_none(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const auto trimmed = trim_ws(*text);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

}  // namespace qzn
