#include "social/posts.hpp"

#include "accounts/antibot.hpp"
#include "accounts/audit_trail.hpp"
#include "accounts/staff_roles.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/runtime.hpp"
#include "core/text.hpp"
#include "core/text_bounds.hpp"
#include "feed_heads/module.hpp"
#include "feed_heads/post_tables.hpp"
#include "search/name_writes.hpp"
#include "search/tables.hpp"
#include "search/post_writes.hpp"
#include "social/mentions.hpp"
#include "social/post_records.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"posts"};

constexpr std::string_view kBannedFromPublishing =
    "Tu es temporairement interdit de publier. Consulte tes avertissements.";
constexpr std::string_view kInvalidPostId = "post_id invalide";
constexpr std::string_view kOriginalNotFound = "Post original introuvable";

constexpr std::size_t kBodyLimit = 500;
constexpr std::size_t kArticleBodyLimit = 16000;
constexpr std::size_t kQuestionLimit = 280;
constexpr std::size_t kOptionLimit = 80;
constexpr std::size_t kTitleLimit = 255;
constexpr std::size_t kCoverLimit = 500;
constexpr std::size_t kGalleryMax = 10;
constexpr std::size_t kGalleryUrlLimit = 1000;
constexpr std::size_t kGalleryTitleLimit = 200;
constexpr std::int64_t kPollDurations[] = {24, 72, 168, 720};

constexpr std::string_view kPostChannelGroup = "SELECT group_id FROM group_text_channels WHERE id = ? LIMIT 1";
constexpr std::string_view kPostAuthorName = "SELECT username FROM users WHERE id = ? LIMIT 1";
constexpr std::string_view kInsertPost =
    "INSERT INTO posts (user_id, username, content, city, department, country, media_type, media_url, visibility, "
    "channel_id, article_title, article_cover_url, gallery_json, likes, comments, created_at) VALUES (?, ?, ?, ?, "
    "?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, NOW())";
constexpr std::string_view kInsertPoll =
    "INSERT INTO posts_polls (post_id, question, options, expires_at) VALUES (?, ?, ?, DATE_ADD(NOW(), INTERVAL ? "
    "HOUR))";
constexpr std::string_view kUpdateLastPlace =
    "UPDATE users SET last_city = ?, last_country = COALESCE(NULLIF(?, ''), last_country) WHERE id = ?";
constexpr std::string_view kOwnPostKind = "SELECT media_type FROM posts WHERE id = ? AND user_id = ? LIMIT 1";
constexpr std::string_view kUpdateContent = "UPDATE posts SET content = ? WHERE id = ? AND user_id = ?";
constexpr std::string_view kRepostTarget = "SELECT id, original_post_id FROM posts WHERE id = ? LIMIT 1";
constexpr std::string_view kInsertRepost =
    "INSERT INTO posts (user_id, username, content, city, department, country, media_type, media_url, visibility, "
    "likes, comments, original_post_id, created_at) VALUES (?, ?, ?, ?, ?, ?, 'none', NULL, 'public', 0, 0, ?, "
    "NOW())";
constexpr std::string_view kPostOwner = "SELECT user_id, channel_id FROM posts WHERE id = ? LIMIT 1";
constexpr std::string_view kMemberRole = "SELECT role FROM group_members WHERE group_id = ? AND user_id = ? LIMIT 1";
constexpr std::string_view kCustomManageChannels =
    "SELECT 1 FROM group_member_custom_roles gmcr JOIN group_custom_roles gcr ON gcr.id = gmcr.role_id WHERE "
    "gmcr.group_id = ? AND gmcr.user_id = ? AND JSON_SEARCH(gcr.permissions_json, 'one', 'manage_channels') IS NOT "
    "NULL LIMIT 1";
constexpr std::string_view kDeleteSideRows[] = {
    "DELETE FROM post_likes WHERE post_id = ?",       "DELETE FROM post_bookmarks WHERE post_id = ?",
    "DELETE FROM post_reactions WHERE post_id = ?",   "DELETE FROM post_comments WHERE post_id = ?",
    "DELETE FROM posts_poll_votes WHERE post_id = ?", "DELETE FROM posts_polls WHERE post_id = ?",
};
constexpr std::string_view kDeleteOwnPost = "DELETE FROM posts WHERE id = ? AND user_id = ?";
constexpr std::string_view kDeleteAnyPost = "DELETE FROM posts WHERE id = ?";

constexpr unsigned kNoSuchTable = 1146;

bool is_one_of(std::string_view word, std::initializer_list<std::string_view> words) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

std::string lower_trimmed(std::string_view text) {
    return to_lower_unicode(trim_ws(text));
}

// The moderation checks every text a user publishes passes first.
void require_not_sanctioned(Ctx& ctx, std::int32_t author, const std::optional<std::string>& group) {
    if (ctx.runtime().upkeep.sanctioned(ctx, "post", group, author)) fail(std::string(kBannedFromPublishing));
}

std::string author_name(Ctx& ctx, std::int32_t author, std::string_view label) {
    auto row = db_step(label, [&] { return ctx.db().query_one(kPostAuthorName, author); });
    if (!row) fail("Utilisateur introuvable");
    return str_or(*row, "username");
}

// --- posts_create ------------------------------------------------------------

// The place a post is written from, each part trimmed (blank is absent).
struct PlaceArgs {
    std::optional<std::string> city;
    std::optional<std::string> department;
    std::optional<std::string> country;
};
constexpr std::string_view record_name(const PlaceArgs*) {
    return "PostPlaceArgs";
}
template <typename V, typename R>
requires same_record<R, PlaceArgs>
void visit(V& v, R& r) {
    v.field("city", r.city);
    v.field("department", r.department);
    v.field("country", r.country);
}

PlaceArgs trimmed_places(const PlaceArgs& given) {
    return {trimmed_or_none(given.city), trimmed_or_none(given.department), trimmed_or_none(given.country)};
}

struct GalleryItemInput {
    std::string url;
    std::string kind;
    std::string title;
    std::string embed_src;
};

// The form the front end sends a gallery item in (title and embed source
// may be left out).
struct GalleryItemForm {
    std::string url;
    std::string kind;
    std::optional<std::string> title;
    std::optional<std::string> embed_src;
};
constexpr std::string_view record_name(const GalleryItemForm*) {
    return "GalleryItemInput";
}
template <typename V, typename R>
requires same_record<R, GalleryItemForm>
void visit(V& v, R& r) {
    v.field("url", r.url);
    v.field("kind", r.kind);
    v.field("title", r.title);
    v.field("embedSrc", r.embed_src);
}

std::string gallery_field(const Args& a, std::string_view key, const json& element, std::string_view field,
                          bool required) {
    const auto found = element.find(std::string(field));
    if (found == element.end() || found->is_null()) {
        if (required) a.invalid(key, fmt::format("missing field `{}`", field));
        return {};
    }
    if (!found->is_string()) a.invalid(key, fmt::format("invalid type: {}, expected a string", describe_json(*found)));
    return found->get<std::string>();
}

// The gallery of a new post, read by its own rules: each item an object, a
// missing or null title or embed source read as empty.
struct GalleryArg {
    std::optional<std::vector<GalleryItemInput>> items;

    using ts_form = std::optional<std::vector<GalleryItemForm>>;
    static GalleryArg read_arg(const Args& a, std::string_view key) {
        const auto given = a.opt_value(key);
        if (!given) return {};
        if (!given->is_array())
            a.invalid(key, fmt::format("invalid type: {}, expected a sequence", describe_json(*given)));
        std::vector<GalleryItemInput> items;
        for (const auto& element : *given) {
            if (!element.is_object())
                a.invalid(key,
                          fmt::format("invalid type: {}, expected struct GalleryItemInput", describe_json(element)));
            items.push_back({gallery_field(a, key, element, "url", true), gallery_field(a, key, element, "kind", true),
                             gallery_field(a, key, element, "title", false),
                             gallery_field(a, key, element, "embedSrc", false)});
        }
        return GalleryArg{std::move(items)};
    }
};

// The arguments of a new post as sent, read before any check so that a
// mistyped one is refused before anything runs.
struct CreateArgs {
    SessionToken token;
    std::string content;
    std::string scope;
    PlaceArgs places;
    std::optional<std::string> media_type;
    std::optional<std::string> media_url;
    std::optional<std::string> poll_question;
    std::optional<std::vector<std::string>> poll_options;
    std::optional<std::int64_t> poll_hours;
    std::optional<std::int64_t> channel_id;
    std::optional<std::string> article_title;
    std::optional<std::string> article_cover_url;
    GalleryArg gallery;
    std::optional<std::string> visibility;
};
constexpr std::string_view record_name(const CreateArgs*) {
    return "PostCreateArgs";
}
template <typename V, typename R>
requires same_record<R, CreateArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("content", r.content);
    v.field("scope", r.scope);
    visit(v, r.places);
    v.field("mediaType", r.media_type);
    v.field("mediaUrl", r.media_url);
    v.field("pollQuestion", r.poll_question);
    v.field("pollOptions", r.poll_options);
    v.field("pollDurationHours", r.poll_hours);
    v.field("channelId", r.channel_id);
    v.field("articleTitle", r.article_title);
    v.field("articleCoverUrl", r.article_cover_url);
    v.field("gallery", r.gallery);
    v.field("visibility", r.visibility);
}

// The new post's id.
struct PostId {
    std::int64_t id = 0;
};
constexpr std::string_view record_name(const PostId*) {
    return "PostId";
}
template <typename V, typename R>
requires same_record<R, PostId>
void visit(V& v, R& r) {
    v.field("id", r.id);
}

// What a mention notification of a new post carries.
struct PostMentionPayload {
    std::int64_t post_id = 0;
};
constexpr std::string_view record_name(const PostMentionPayload*) {
    return "PostMentionPayload";
}
template <typename V, typename R>
requires same_record<R, PostMentionPayload>
void visit(V& v, R& r) {
    v.field("post_id", r.post_id);
}

struct PostUpdateArgs {
    std::int64_t post_id = 0;
    std::string content;
};
constexpr std::string_view record_name(const PostUpdateArgs*) {
    return "PostUpdateArgs";
}
template <typename V, typename R>
requires same_record<R, PostUpdateArgs>
void visit(V& v, R& r) {
    v.field("postId", r.post_id);
    v.field("content", r.content);
}

struct RepostArgs {
    std::int64_t original_post_id = 0;
    std::optional<std::string> content;
    PlaceArgs places;
};
constexpr std::string_view record_name(const RepostArgs*) {
    return "RepostArgs";
}
template <typename V, typename R>
requires same_record<R, RepostArgs>
void visit(V& v, R& r) {
    v.field("originalPostId", r.original_post_id);
    v.field("content", r.content);
    visit(v, r.places);
}

struct PostDeleteArgs {
    std::int64_t post_id = 0;
};
constexpr std::string_view record_name(const PostDeleteArgs*) {
    return "PostDeleteArgs";
}
template <typename V, typename R>
requires same_record<R, PostDeleteArgs>
void visit(V& v, R& r) {
    v.field("postId", r.post_id);
}

struct PollInput {
    std::string question;
    std::vector<std::string> options;
    std::int64_t hours = 72;
};

PollInput read_poll(const CreateArgs& c) {
    PollInput poll;
    const auto question = trimmed_or_none(c.poll_question);
    if (!question) fail("poll_question requis pour media_type=poll");
    if (utf8_length(*question) > kQuestionLimit) fail("Question trop longue (max 280)");
    poll.question = *question;
    for (const auto& option : c.poll_options.value_or(std::vector<std::string>{})) {
        const auto trimmed = trim_ws(option);
        if (!trimmed.empty()) poll.options.emplace_back(trimmed);
    }
    if (poll.options.size() < 2 || poll.options.size() > 4) fail("Sondage : entre 2 et 4 options requises");
    for (const auto& option : poll.options)
        if (utf8_length(option) > kOptionLimit) fail("Option trop longue (max 80)");
    poll.hours = c.poll_hours.value_or(72);
    if (std::find(std::begin(kPollDurations), std::end(kPollDurations), poll.hours) == std::end(kPollDurations))
        fail("Durée invalide (24, 72, 168 ou 720 heures)");
    return poll;
}

// The gallery as stored: a compact array, keys of each element in
// alphabetical order, empty title and embed source left out.
std::string gallery_json(const std::optional<std::vector<GalleryItemInput>>& gallery) {
    if (!gallery || gallery->empty()) fail("Galerie vide");
    if (gallery->size() > kGalleryMax) fail("Galerie : {} médias maximum", kGalleryMax);
    json out = json::array();
    for (const auto& element : *gallery) {
        const auto kind = lower_trimmed(element.kind);
        const std::string url(trim_ws(element.url));
        const std::string title(trim_ws(element.title));
        const std::string embed(trim_ws(element.embed_src));
        if (!is_one_of(kind, {"link", "image", "video"})) fail("Type de média de galerie invalide");
        if (url.empty() || utf8_length(url) > kGalleryUrlLimit || !is_web_address(url) ||
            (!embed.empty() && !is_web_address(embed)))
            fail("URL de média de galerie invalide");
        json item = json::object();
        if (!embed.empty()) item["embedSrc"] = embed;
        item["kind"] = kind;
        if (!title.empty()) item["title"] = std::string(utf8_prefix(title, kGalleryTitleLimit));
        item["url"] = url;
        out.push_back(std::move(item));
    }
    return out.dump();
}

// Everything a new post stores besides its author and places.
struct PostDraft {
    std::string body;
    std::string media_type = "none";
    std::optional<std::string> media_url;
    std::optional<PollInput> poll;
    std::optional<std::string> article_title;
    std::optional<std::string> article_cover_url;
    std::optional<std::string> gallery_json;
};

PostDraft read_draft(const CreateArgs& c, std::string body) {
    PostDraft d;
    d.body = std::move(body);
    if (c.media_type && !trim_ws(*c.media_type).empty()) d.media_type = lower_trimmed(*c.media_type);
    if (!is_one_of(d.media_type, {"none", "poll", "image", "video", "article", "gallery"})) fail("media_type invalide");
    d.media_url = trimmed_or_none(c.media_url);
    if (!d.media_url && (d.media_type == "image" || d.media_type == "video"))
        fail("media_url manquant pour image/video");
    if (d.media_url && !is_web_address(*d.media_url)) fail("media_url invalide (http ou https)");
    if (d.media_type == "poll") d.poll = read_poll(c);
    if (d.media_type == "article") {
        d.article_title = trimmed_or_none(c.article_title);
        if (!d.article_title) fail("Titre d'article requis");
        if (utf8_length(*d.article_title) > kTitleLimit) fail("Titre trop long (max {} caractères)", kTitleLimit);
        d.article_cover_url = trimmed_or_none(c.article_cover_url);
        if (d.article_cover_url && utf8_length(*d.article_cover_url) > kCoverLimit)
            fail("URL de cover trop longue (max {} caractères)", kCoverLimit);
        if (d.article_cover_url && !is_web_address(*d.article_cover_url)) fail("URL de cover invalide (http ou https)");
    }
    if (d.media_type == "gallery") d.gallery_json = gallery_json(c.gallery.items);
    if (d.body.empty() && d.media_type == "none") fail("Le post est vide");
    const auto limit = d.media_type == "article" ? kArticleBodyLimit : kBodyLimit;
    if (utf8_length(d.body) > limit) fail("Post trop long (max {} caractères)", limit);
    if (d.body.empty() && d.media_type == "article") fail("Un article doit avoir un corps");
    return d;
}

void check_scope(const CreateArgs& c) {
    const auto scope = lower_trimmed(c.scope);
    if (!is_one_of(scope, {"city", "world", "country", "channel", "department"})) fail("Scope invalide");
    if (scope == "channel" && !c.channel_id) fail("channel_id requis pour scope=channel");
    if (scope != "channel" && c.channel_id) fail("channel_id ne peut être fourni qu'avec scope=channel");
}

std::string read_visibility(const std::optional<std::string>& given) {
    if (!given || trim_ws(*given).empty()) return "public";
    auto word = lower_trimmed(*given);
    if (!is_one_of(word, {"public", "friends", "followers"}))
        fail("Visibilité invalide (public, friends ou followers)");
    return word;
}

// A database whose `visibility` column is still the older list of values
// (its widening is a copy of the table, left to the operator) refuses the
// values it lacks: the user is told it is the database's, not his.
void refuse_visibility_the_column_lacks(const db::DbError& e, std::string_view visibility) {
    const auto refused = refused_value(e.what());
    if (!refused || refused->kind != Refusal::NotListed || refused->column != "visibility") return;
    fail(
        "Cette base de données n'accepte pas encore la visibilité « {} » : son opérateur doit élargir la colonne "
        "posts.visibility (voir docs/operating.md).",
        visibility);
}

// The group that holds a channel, or nothing when the channel does not exist.
std::optional<std::string> channel_group(Ctx& ctx, std::int64_t channel_id) {
    auto row = db_step("DB posts_create channel", [&] { return ctx.db().query_one(kPostChannelGroup, channel_id); });
    return row ? opt_str_or_none(*row, "group_id") : std::nullopt;
}

// The checks every published text passes, in this order: sanctions, the
// new-account cap, links and tags, banned words, the action rate.
void screen_new_post(Ctx& ctx, std::int32_t author, const CreateArgs& c, const std::optional<std::string>& group,
                     const std::string& body) {
    require_not_sanctioned(ctx, author, group);
    enforce_quarantine_post_cap(ctx, author);
    check_phishing_links(ctx, body);
    ctx.runtime().upkeep.screen_text(ctx, author, "post_body", std::nullopt, body);
    if (const auto title = trimmed_or_none(c.article_title))
        ctx.runtime().upkeep.screen_text(ctx, author, "post_title", std::nullopt, *title);
    screen_action_rate(ctx, author, ActionKind::PostCreate);
    best_effort(kLog, "bot score", [&] { recompute_bot_score(ctx, author); });
}

// Posting into a channel needs the channel, a seat in its group and the
// channel's own rules for sending.
void require_channel_seat(Ctx& ctx, std::int64_t channel_id, const std::optional<std::string>& group,
                          std::int32_t author) {
    if (!group) fail("Channel introuvable");
    if (!db_step("DB posts_create channel", [&] { return is_channel_member(ctx, channel_id, author); }))
        fail("Tu dois être membre du groupe pour publier dans ce channel");
    ctx.runtime().upkeep.require_channel_rules(ctx, channel_id, author, ChannelUse::Send);
}

// The tables a post's write reaches, the search's among them, made before
// its transaction opens: the search's first set-up of a client runs on
// connections of its own, and run from inside the transaction it would
// wait for the locks that very transaction holds (the author's row, a
// table's metadata behind another client's schema change) until the lock
// wait gives up.
void ensure_post_writes(Ctx& ctx) {
    ensure_post_tables(ctx);
    ensure_search_index(ctx);
}

PostId posts_create(Ctx& ctx, const Caller& me, const CreateArgs& given) {
    const auto author = me.user_id;
    auto c = given;
    c.places = trimmed_places(given.places);
    ctx.require_db();
    ensure_post_writes(ctx);
    const auto group = c.channel_id ? channel_group(ctx, *c.channel_id) : std::nullopt;
    const std::string body(trim_ws(c.content));
    screen_new_post(ctx, author, c, group, body);
    const auto draft = read_draft(c, body);
    check_scope(c);
    if (c.channel_id) require_channel_seat(ctx, *c.channel_id, group, author);
    const auto visibility = read_visibility(c.visibility);
    const auto username = author_name(ctx, author, "DB posts_create lookup user");
    const auto& places = c.places;

    // The post and its poll are written together or not at all, after the
    // new-account cap and the daily cap are counted again on the same
    // transaction, which logs the post for the daily cap: a post refused or
    // failed from here on is not counted.
    const auto post_id = db_transaction_step("DB posts_create tx", [&] {
        auto tx = ctx.db().begin();
        hold_quarantine_post_cap(ctx, *tx, author);
        hold_action_rate(ctx, *tx, author, ActionKind::PostCreate);
        const auto id = tx_step("DB posts_create insert", [&] {
            try {
                return static_cast<std::int64_t>(
                    tx->exec(kInsertPost, author, username, draft.body, places.city, places.department, places.country,
                             draft.media_type, draft.media_url, visibility, c.channel_id, draft.article_title,
                             draft.article_cover_url, draft.gallery_json)
                        .last_insert_id);
            } catch (const db::DbError& e) {
                refuse_visibility_the_column_lacks(e, visibility);
                throw;
            }
        });
        tx_step("DB posts_create feed heads", [&] { feed_post_written(*tx, id); });
        if (draft.poll) {
            const json options(draft.poll->options);
            tx_step("DB posts_polls insert",
                    [&] { return tx->exec(kInsertPoll, id, draft.poll->question, options.dump(), draft.poll->hours); });
        }
        if (places.city) {
            best_effort(kLog, "last place",
                        [&] { tx->exec(kUpdateLastPlace, *places.city, places.country.value_or(""), author); });
            tx_step("DB posts_create insert", [&] { index_user_for_search(ctx, *tx, author); });
        }
        tx_step("DB posts_create insert", [&] { index_post_for_search(ctx, *tx, id); });
        tx_step("DB posts_create commit", [&] { tx.commit(); });
        return id;
    });
    notify_mention(ctx, author, username, draft.body, "un post", record_value(PostMentionPayload{post_id}).dump());
    return PostId{post_id};
}

// --- posts_update ------------------------------------------------------------

Nothing posts_update(Ctx& ctx, const Caller& me, const PostUpdateArgs& r) {
    const auto author = me.user_id;
    const auto post_id = r.post_id;
    if (post_id <= 0) fail(std::string(kInvalidPostId));
    const std::string body(trim_ws(r.content));
    if (body.empty()) fail("Le contenu ne peut pas être vide");
    const auto length = utf8_length(body);
    if (length > kArticleBodyLimit) fail("Post trop long (max {} caractères)", kBodyLimit);
    check_phishing_links(ctx, body);
    ctx.require_db();
    ensure_post_writes(ctx);
    auto own = db_step("DB posts_update", [&] { return ctx.db().query_one(kOwnPostKind, post_id, author); });
    if (!own) fail("Post introuvable ou non autorisé");
    // Articles keep the length they were written with.
    if (length > kBodyLimit && str_or(*own, "media_type") != "article")
        fail("Post trop long (max {} caractères)", kBodyLimit);
    ctx.runtime().upkeep.screen_text(ctx, author, "post_edit", std::to_string(post_id), body);
    // The text and the feed heads change together (the posts' triggers queue
    // the post for the search in the same statement).
    db_transaction_step("DB posts_update", [&] {
        auto tx = ctx.db().begin();
        // The post's row first, as the likes and comments take it before they
        // move its counts: an edit among them takes its turn on the row
        // rather than hold it while it waits for what one of them holds.
        if (!lock_post_row(*tx, post_id, "DB posts_update")) fail("Post introuvable ou non autorisé");
        tx_step("DB posts_update", [&] { tx->exec(kUpdateContent, body, post_id, author); });
        tx_step("DB posts_update", [&] { feed_post_written(*tx, post_id); });
        tx_step("DB posts_update", [&] { tx.commit(); });
    });
    // What the search knows of it follows in a transaction of its own: the
    // edit does not hold its busy post's row, which every like and comment
    // waits for, through the search's writes. Should this fail, the post
    // stays queued, and the search's readers and its loop index it from
    // there (a search reads the few posts queued before it answers).
    best_effort(kLog, "posts_update search", [&] {
        db_transaction_step("DB posts_update search", [&] {
            auto tx = ctx.db().begin();
            index_post_for_search(ctx, *tx, post_id);
            tx.commit();
        });
    });
    return nullptr;
}

// --- posts_repost ------------------------------------------------------------

// The post a repost points to, after the caller's access: a repost of a
// repost points to the post the first one shares.
std::int64_t repost_root(Ctx& ctx, std::int64_t target_id, std::int32_t caller) {
    auto target = db_step("DB posts_repost lookup", [&] { return ctx.db().query_one(kRepostTarget, target_id); });
    if (!target) fail(std::string(kOriginalNotFound));
    const auto root = opt_i64_or_none(*target, "original_post_id").value_or(target_id);
    for (const auto id : {target_id, root}) {
        auto access = db_step("DB posts_repost root check", [&] { return visible_post(ctx, id, caller); });
        // Channel posts stay in their channel.
        if (!access || access->channel_id) fail(std::string(kOriginalNotFound));
    }
    return root;
}

PostId posts_repost(Ctx& ctx, const Caller& me, const RepostArgs& r) {
    const auto caller = me.user_id;
    const auto target_id = r.original_post_id;
    if (target_id < 1) fail("original_post_id invalide");
    const std::string quote = trimmed_or_none(r.content).value_or("");
    if (utf8_length(quote) > kBodyLimit) fail("Citation trop longue (max {} caractères)", kBodyLimit);
    ctx.require_db();
    ensure_post_writes(ctx);
    require_not_sanctioned(ctx, caller, std::nullopt);
    if (!quote.empty()) {
        check_phishing_links(ctx, quote);
        ctx.runtime().upkeep.screen_text(ctx, caller, "post_body", std::nullopt, quote);
    }
    const auto root = repost_root(ctx, target_id, caller);
    const auto username = author_name(ctx, caller, "DB posts_repost user");
    const auto places = trimmed_places(r.places);
    screen_action_rate(ctx, caller, ActionKind::PostCreate);
    const auto id = db_transaction_step("DB posts_repost insert", [&] {
        auto tx = ctx.db().begin();
        // The original's row first, as a like takes it and its deletion does:
        // a repost meeting the deletion waits for it and then finds it gone,
        // rather than point at a post that no longer exists.
        if (!lock_post_row(*tx, root, "DB posts_repost insert")) fail(std::string(kOriginalNotFound));
        hold_action_rate(ctx, *tx, caller, ActionKind::PostCreate);
        const auto inserted = tx_step("DB posts_repost insert", [&] {
            return tx->exec(kInsertRepost, caller, username, quote, places.city, places.department, places.country,
                            root);
        });
        const auto post_id = static_cast<std::int64_t>(inserted.last_insert_id);
        tx_step("DB posts_repost insert", [&] { feed_post_written(*tx, post_id); });
        tx_step("DB posts_repost insert", [&] { index_post_for_search(ctx, *tx, post_id); });
        tx_step("DB posts_repost insert", [&] { tx.commit(); });
        return post_id;
    });
    return PostId{id};
}

// --- posts_delete ------------------------------------------------------------

// Whether the caller moderates the group that holds the channel: owner,
// admin or moderator of the group, or a custom role that manages channels.
bool moderates_channel(Ctx& ctx, std::int64_t channel_id, std::int32_t caller) {
    auto channel = db_step("DB posts_delete channel lookup",
                           [&] { return ctx.db().query_one(kPostChannelGroup, std::to_string(channel_id)); });
    const auto group = channel ? opt_str_or_none(*channel, "group_id") : std::nullopt;
    if (!group) return false;
    auto member = db_step("DB posts_delete role", [&] { return ctx.db().query_one(kMemberRole, *group, caller); });
    const auto role = member ? str_or(*member, "role") : std::string();
    if (is_one_of(role, {"moderator", "owner", "admin"})) return true;
    try {
        return ctx.db().query_one(kCustomManageChannels, *group, caller).has_value();
    } catch (const db::DbError& e) {
        // Groups without custom roles yet have no such tables: no role.
        if (e.code() == kNoSuchTable) return false;
        kLog.warn("DB posts_delete custom perm: {}", e.what());
        fail("DB posts_delete custom perm: {}", e.what());
    }
}

Nothing posts_delete(Ctx& ctx, const Caller& me, const PostDeleteArgs& r) {
    const auto caller = me.user_id;
    const auto post_id = r.post_id;
    if (post_id < 1) fail(std::string(kInvalidPostId));
    ctx.require_db();
    ensure_post_writes(ctx);
    ensure_admin_audit_table(ctx);
    auto post = db_step("DB posts_delete owner", [&] { return ctx.db().query_one(kPostOwner, post_id); });
    if (!post) fail(std::string(kPostNotFound));
    const auto author = i32_or(*post, "user_id");
    const auto channel_id = opt_i64_or_none(*post, "channel_id");
    const bool own = author == caller;
    const auto staff_role = own ? std::nullopt : fetch_staff_role(ctx, caller);
    if (!own && !staff_role && !(channel_id && moderates_channel(ctx, *channel_id, caller)))
        fail("Non autorisé (auteur, staff ou modération channel uniquement)");

    // The post, its side rows, its author's feed heads and what the search
    // knows of it go together; a write conflict with another client of the
    // same author (on this node or another) runs the whole of it again.
    db_transaction_step("DB posts_delete", [&] {
        auto tx = ctx.db().begin();
        // The post's row first, as a like or a comment takes it: one sent
        // meanwhile waits for this commit and then finds the post gone,
        // rather than adding its row beside the side rows' removal.
        lock_post_row(*tx, post_id, "DB posts_delete lock");
        for (auto statement : kDeleteSideRows) best_effort(kLog, statement, [&] { tx->exec(statement, post_id); });
        tx_step("DB posts_delete",
                [&] { return own ? tx->exec(kDeleteOwnPost, post_id, caller) : tx->exec(kDeleteAnyPost, post_id); });
        tx_step("DB posts_delete feed heads", [&] { feed_author_changed(*tx, author); });
        tx_step("DB posts_delete", [&] { forget_post_for_search(ctx, *tx, post_id); });
        if (!own) {
            AuditEntry entry{
                caller,
                author,
                staff_role ? fmt::format("staff_delete_post({})", *staff_role) : "channel_mod_delete_post",
                std::to_string(post_id),
                std::nullopt,
                channel_id ? std::optional<std::string>(fmt::format("channel_id={}", *channel_id)) : std::nullopt};
            best_effort(kLog, "audit", [&] { write_audit_log(*tx, entry); });
        }
        tx_step("DB posts_delete commit", [&] { tx.commit(); });
    });
    return nullptr;
}

// The feed heads, below the posts, make their tables beside the posts' own
// through this.
void install_feed_heads_post_tables(Runtime& runtime) {
    runtime.states.find_or_emplace<FeedHeadsPostTables>().ensure = ensure_post_tables;
}

}  // namespace

const ModuleDescriptor& posts_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "posts_create", .fn = bind<posts_create>(), .needs = Needs::Session},
        {.name = "posts_update", .fn = bind<posts_update>(), .needs = Needs::Session},
        {.name = "posts_repost", .fn = bind<posts_repost>(), .needs = Needs::Session},
        {.name = "posts_delete", .fn = bind<posts_delete>(), .needs = Needs::Session},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_post_tables", ensure_post_tables}};
    static constexpr StateBinding kStates[] = {{"FeedHeadsPostTables", install_feed_heads_post_tables}};
    static constexpr ModuleDescriptor kModule{"posts", kCommands, kSteps, {}, kStates};
    return kModule;
}

}  // namespace qzn
