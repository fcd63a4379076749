#include "social/post_reactions.hpp"

#include "accounts/antibot.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "social/post_records.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"posts"};

constexpr std::string_view kBadPostId = "post_id invalide";

constexpr std::string_view kInsertLike = "INSERT IGNORE INTO post_likes (user_id, post_id) VALUES (?, ?)";
constexpr std::string_view kDeleteLike = "DELETE FROM post_likes WHERE user_id = ? AND post_id = ?";
constexpr std::string_view kMoveLikes = "UPDATE posts SET likes = GREATEST(0, COALESCE(likes, 0) + ?) WHERE id = ?";
constexpr std::string_view kReadLikes = "SELECT COALESCE(likes, 0) FROM posts WHERE id = ?";

constexpr std::string_view kInsertBookmark = "INSERT IGNORE INTO post_bookmarks (user_id, post_id) VALUES (?, ?)";
constexpr std::string_view kDeleteBookmark = "DELETE FROM post_bookmarks WHERE user_id = ? AND post_id = ?";

constexpr std::string_view kDeleteAllReactions = "DELETE FROM post_reactions WHERE post_id = ? AND user_id = ?";
constexpr std::string_view kHasReaction =
    "SELECT COUNT(*) FROM post_reactions WHERE post_id = ? AND user_id = ? AND kind = ?";
constexpr std::string_view kDeleteReaction =
    "DELETE FROM post_reactions WHERE post_id = ? AND user_id = ? AND kind = ?";
constexpr std::string_view kInsertReaction =
    "INSERT IGNORE INTO post_reactions (post_id, user_id, kind) VALUES (?, ?, ?)";
constexpr std::string_view kPostAuthor = "SELECT user_id FROM posts WHERE id = ? LIMIT 1";
// Reactors on the author's posts, the author's own reactions left out.
constexpr std::string_view kDistinctReactors =
    "SELECT COUNT(DISTINCT pr.user_id) FROM post_reactions pr JOIN posts p ON p.id = pr.post_id WHERE p.user_id = ? "
    "AND pr.user_id <> ?";
constexpr std::int64_t kReactorsToLiftQuarantine = 3;

const std::string kReactors = fmt::format(
    "SELECT r.user_id, r.kind, COALESCE(NULLIF(TRIM(u.username), ''), 'Utilisateur') AS username, "
    "COALESCE(NULLIF(TRIM(u.avatar_url), ''), upc.avatar) AS avatar_url FROM post_reactions r LEFT JOIN users u ON "
    "u.id = r.user_id LEFT JOIN user_profiles upc ON upc.id = (SELECT np.id FROM user_profiles np WHERE np.user_id "
    "= r.user_id ORDER BY np.updated_at DESC, np.id DESC LIMIT 1) WHERE r.post_id = ?");
const std::string kReactorsOfKind = kReactors + " AND r.kind = ? ORDER BY r.created_at ASC LIMIT 200";
const std::string kAllReactors = kReactors + " ORDER BY r.kind ASC, r.created_at ASC LIMIT 500";

// The opening of every command here: the caller, then the post id.
struct PostCall {
    std::int32_t caller = 0;
    std::int64_t post_id = 0;
};

PostCall open_post_call(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto post_id = a.i64("postId");
    const auto caller = require_session(ctx, token);
    if (post_id <= 0) fail(std::string(kBadPostId));
    return {caller, post_id};
}

// --- posts_like --------------------------------------------------------------

json posts_like(Ctx& ctx, const Args& a) {
    const auto liked = a.boolean("liked");
    const auto call = open_post_call(ctx, a);
    ctx.require_db();
    ensure_post_tables(ctx);
    // Withdrawing one's own like works even when the post is out of sight.
    if (liked) require_visible_post(ctx, call.post_id, call.caller, "DB posts_like read");
    auto tx = db_step("DB posts_like tx", [&] { return ctx.db().begin(); });
    const auto changed =
        liked ? db_step("DB posts_like insert", [&] { return tx->exec(kInsertLike, call.caller, call.post_id); })
              : db_step("DB posts_like delete", [&] { return tx->exec(kDeleteLike, call.caller, call.post_id); });
    if (changed.affected_rows > 0) {
        db_step("DB posts_like counter", [&] { return tx->exec(kMoveLikes, liked ? 1 : -1, call.post_id); });
    }
    auto row = db_step("DB posts_like read", [&] { return tx->query_one(kReadLikes, call.post_id); });
    db_step("DB posts_like commit", [&] { tx.commit(); });
    return json{{"post_id", call.post_id}, {"liked", liked}, {"likes", row ? row->i64(0) : 0}};
}

// --- posts_bookmark ----------------------------------------------------------

json posts_bookmark(Ctx& ctx, const Args& a) {
    const auto bookmarked = a.boolean("bookmarked");
    const auto call = open_post_call(ctx, a);
    ctx.require_db();
    ensure_post_tables(ctx);
    if (bookmarked) {
        require_visible_post(ctx, call.post_id, call.caller, "DB posts_bookmark insert");
        db_step("DB posts_bookmark insert", [&] { return ctx.db().exec(kInsertBookmark, call.caller, call.post_id); });
    } else {
        db_step("DB posts_bookmark delete", [&] { return ctx.db().exec(kDeleteBookmark, call.caller, call.post_id); });
    }
    return json{{"post_id", call.post_id}, {"bookmarked", bookmarked}};
}

// --- posts_reaction ----------------------------------------------------------

// A kind as sent: trimmed, lower-cased, one of the ten.
std::optional<std::string> read_reaction_kind(const Args& a) {
    auto given = a.opt_str("kind");
    if (!given) return std::nullopt;
    return normalize_reaction_kind(*given);
}

// Three distinct users reacting to a new account's posts end its quarantine.
void relieve_author_quarantine(Ctx& ctx, std::int64_t post_id, std::int32_t reactor) {
    best_effort(kLog, "quarantine relief", [&] {
        auto row = ctx.db().query_one(kPostAuthor, post_id);
        if (!row) return;
        const auto author = i32_or(*row, "user_id");
        if (author == reactor || !quarantine_state(ctx, author).open) return;
        auto count = ctx.db().query_one(kDistinctReactors, author, author);
        if (count && count->i64(0) >= kReactorsToLiftQuarantine) lift_quarantine(ctx, author, "3_positive_reactions");
    });
}

json reaction_summary(Ctx& ctx, std::int64_t post_id, std::int32_t caller) {
    json items = json::array({json{{"id", post_id},
                                   {"reactions_summary", json::object()},
                                   {"my_reaction", nullptr},
                                   {"my_reactions", json::array()}}});
    attach_post_reactions(ctx, items, caller);
    const auto& item = items.front();
    return json{{"post_id", post_id},
                {"my_reaction", item["my_reaction"]},
                {"my_reactions", item["my_reactions"]},
                {"reactions_summary", item["reactions_summary"]}};
}

json posts_reaction(Ctx& ctx, const Args& a) {
    const auto call = open_post_call(ctx, a);
    const auto kind = read_reaction_kind(a);
    ctx.require_db();
    ensure_post_tables(ctx);
    if (!kind) {
        db_step("DB posts_reaction delete-all",
                [&] { return ctx.db().exec(kDeleteAllReactions, call.post_id, call.caller); });
        return reaction_summary(ctx, call.post_id, call.caller);
    }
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
    auto added = db_step("DB posts_reaction insert",
                         [&] { return ctx.db().exec(kInsertReaction, call.post_id, call.caller, *kind); });
    if (added.affected_rows > 0) relieve_author_quarantine(ctx, call.post_id, call.caller);
    return reaction_summary(ctx, call.post_id, call.caller);
}

// --- posts_reaction_users ----------------------------------------------------

json posts_reaction_users(Ctx& ctx, const Args& a) {
    const auto call = open_post_call(ctx, a);
    const auto kind = read_reaction_kind(a);
    ctx.require_db();
    ensure_post_tables(ctx);
    json out = json::array();
    if (!db_step("DB posts_reaction_users", [&] { return visible_post(ctx, call.post_id, call.caller); })) return out;
    auto rows = db_step("DB posts_reaction_users", [&] {
        return kind ? ctx.db().query(kReactorsOfKind, call.post_id, *kind) : ctx.db().query(kAllReactors, call.post_id);
    });
    for (const auto& row : rows) {
        out.push_back(json{{"user_id", i32_or(row, "user_id")},
                           {"username", str_or(row, "username")},
                           {"avatar_url", text_or_null(row, "avatar_url")},
                           {"kind", str_or(row, "kind")}});
    }
    return out;
}

}  // namespace

const ModuleDescriptor& post_reactions_module() {
    static constexpr CommandBinding kCommands[] = {
        {"posts_like", posts_like},
        {"posts_bookmark", posts_bookmark},
        {"posts_reaction", posts_reaction},
        {"posts_reaction_users", posts_reaction_users},
    };
    static constexpr ModuleDescriptor kModule{"post_reactions", kCommands};
    return kModule;
}

}  // namespace qzn
