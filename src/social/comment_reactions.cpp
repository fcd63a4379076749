/*
 * Toggles a user's reactions on a comment and lists who reacted. Both commands check the comment
 * id and the kind before they touch the database, then make sure the table exists, then run their
 * queries. The toggle writes first and reads the counts and the caller's own kinds afterwards, so
 * its answer reflects the change. The listing only reads, through one shared SELECT that is
 * completed with or without a kind filter. The argument and result records pair each struct with a
 * name and a field visitor, and the module descriptor at the end publishes the commands and the
 * schema step.
 */
#include "social/comment_reactions.hpp"

#include <map>
#include <string>

#include "accounts/antibot.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "social/post_records.hpp"

namespace qzn {

namespace {

// The primary key spans all three columns: a user may hold several kinds on one comment, but each
// kind once. The toggle relies on that key to reject a second insert of the same row. The
// (comment_id, kind) index matches the grouping of the summary query.
constexpr std::string_view kCreateReactions =
    "CREATE TABLE IF NOT EXISTS `comment_reactions` ("
    "`comment_id` BIGINT NOT NULL, "
    "`user_id` INT NOT NULL, "
    "`kind` VARCHAR(16) NOT NULL, "
    "`created_at` TIMESTAMP NULL DEFAULT current_timestamp(), "
    "PRIMARY KEY (`comment_id`, `user_id`, `kind`), "
    "KEY `idx_comment_reactions_kind` (`comment_id`, `kind`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

// The three conditions cover the whole primary key, so the count is 0 or 1.
constexpr std::string_view kCountMine =
    "SELECT COUNT(*) FROM comment_reactions WHERE comment_id = ? AND user_id = ? AND kind = ?";
constexpr std::string_view kDeleteMine =
    "DELETE FROM comment_reactions WHERE comment_id = ? AND user_id = ? AND kind = ?";
constexpr std::string_view kInsertMine = "INSERT INTO comment_reactions (comment_id, user_id, kind) VALUES (?, ?, ?)";
constexpr std::string_view kSummary =
    "SELECT kind, COUNT(*) AS cnt FROM comment_reactions WHERE comment_id = ? GROUP BY kind";
constexpr std::string_view kMine = "SELECT kind FROM comment_reactions WHERE comment_id = ? AND user_id = ?";

// The reacting users with their name and avatar. The avatar falls back to
// the user's latest profile row, found through its own index rather than by
// numbering every profile row.
const std::string kReactors =
    "SELECT r.user_id, r.kind, COALESCE(NULLIF(TRIM(u.username), ''), 'Utilisateur') AS username, "
    "COALESCE(NULLIF(TRIM(u.avatar_url), ''), upc.avatar) AS avatar_url FROM comment_reactions r LEFT JOIN users u "
    "ON u.id = r.user_id LEFT JOIN user_profiles upc ON upc.id = (SELECT np.id FROM user_profiles np WHERE "
    "np.user_id = r.user_id ORDER BY np.updated_at DESC, np.id DESC LIMIT 1) WHERE r.comment_id = ?";
// kReactors ends inside its WHERE clause, so a further condition can be appended directly. It must
// stay defined above these two strings, because globals of one file are initialised in order of
// definition.
const std::string kReactorsOfKind = kReactors + " AND r.kind = ? ORDER BY r.created_at ASC LIMIT 200";
// The cap covers all kinds together, and rows are sorted by kind first: with 450 reactions of the
// first kind, at most 50 of the later ones are returned. The summary counts have no such cap.
const std::string kAllReactors = kReactors + " ORDER BY r.kind ASC, r.created_at ASC LIMIT 500";

struct CommentReactArgs {
    SessionToken token;
    std::int64_t comment_id = 0;
    std::string kind;
};
// The pointer is never read; its type alone selects the overload.
constexpr std::string_view record_name(const CommentReactArgs*) {
    return "CommentReactArgs";
}
template <typename V, typename R>
requires same_record<R, CommentReactArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    // Requests spell this key commentId, while the answer below uses comment_id.
    v.field("commentId", r.comment_id);
    v.field("kind", r.kind);
}

struct CommentReactorsArgs {
    SessionToken token;
    std::int64_t comment_id = 0;
    // When absent, reactors of all kinds are listed.
    std::optional<std::string> kind;
};
constexpr std::string_view record_name(const CommentReactorsArgs*) {
    return "CommentReactorsArgs";
}
template <typename V, typename R>
requires same_record<R, CommentReactorsArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("commentId", r.comment_id);
    v.field("kind", r.kind);
}

// The caller's reactions on the comment and its count per kind (an object
// keyed by the kinds present, in their order).
struct CommentReactions {
    std::int64_t comment_id = 0;
    // The query behind this list has no ORDER BY, so the order of the kinds is not fixed.
    std::vector<std::string> my_reactions;
    json reactions_summary;
};
constexpr std::string_view record_name(const CommentReactions*) {
    return "CommentReactions";
}
template <typename V, typename R>
requires same_record<R, CommentReactions>
void visit(V& v, R& r) {
    v.field("comment_id", r.comment_id);
    v.field("my_reactions", r.my_reactions);
    v.field("reactions_summary", r.reactions_summary);
}

struct CommentReactor {
    std::int32_t user_id = 0;
    std::string username;
    std::optional<std::string> avatar_url;
    std::string kind;
};
constexpr std::string_view record_name(const CommentReactor*) {
    return "CommentReactor";
}
template <typename V, typename R>
requires same_record<R, CommentReactor>
void visit(V& v, R& r) {
    v.field("user_id", r.user_id);
    v.field("username", r.username);
    v.field("avatar_url", r.avatar_url);
    v.field("kind", r.kind);
}

// Flips one kind and leaves the caller's other kinds alone: a first call adds the row, a second
// with the same kind removes it.
CommentReactions comments_reaction(Ctx& ctx, const Caller& me, const CommentReactArgs& r) {
    const auto comment_id = r.comment_id;
    const auto& raw_kind = r.kind;
    const auto caller = me.user_id;
    if (comment_id < 1) fail("comment_id invalide");
    const auto kind = normalize_reaction_kind(raw_kind);
    ctx.require_db();
    ensure_comment_reactions_table(ctx);
    // This runs before the direction of the toggle is known, so removing a reaction passes the
    // same rate check as adding one.
    check_action_rate(ctx, caller, ActionKind::Reaction);
    const auto held = db_step("DB comment_reactions check", [&] {
        auto row = ctx.db().query_one(kCountMine, comment_id, caller, kind);
        return row ? row->i64(0) : 0;
    });
    if (held > 0) {
        // If a concurrent toggle has already removed the row, this matches nothing and the
        // reaction simply stays off.
        db_step("DB comment_reactions delete", [&] { return ctx.db().exec(kDeleteMine, comment_id, caller, kind); });
    } else {
        // Two toggles at once both count nothing: the one whose insert meets
        // the other's row toggles it off, as it would have had it counted
        // after the other's insert.
        unique_step(
            "DB comment_reactions insert", [&] { return ctx.db().exec(kInsertMine, comment_id, caller, kind); },
            [&] { return ctx.db().exec(kDeleteMine, comment_id, caller, kind); });
    }
    // The map orders the kinds by name, and adding instead of assigning sums rows that read back
    // under the same name.
    std::map<std::string, std::int64_t> counts;
    for (const auto& row :
         db_step("DB comment_reactions summary", [&] { return ctx.db().query(kSummary, comment_id); }))
        counts[str_or(row, "kind")] += i64_or(row, "cnt");
    CommentReactions out;
    out.comment_id = comment_id;
    for (const auto& row :
         db_step("DB comment_reactions mine", [&] { return ctx.db().query(kMine, comment_id, caller); }))
        out.my_reactions.push_back(str_or(row, "kind"));
    // Starting from an empty object makes a comment without reactions answer {} rather than null.
    out.reactions_summary = json::object();
    for (const auto& [name, count] : counts) out.reactions_summary[name] = count;
    return out;
}

// The caller is unnamed because the list does not depend on who asks; the binding still requires a
// session.
std::vector<CommentReactor> comments_reaction_users(Ctx& ctx, const Caller&, const CommentReactorsArgs& r) {
    const auto comment_id = r.comment_id;
    const auto& raw_kind = r.kind;
    if (comment_id < 1) fail("comment_id invalide");
    std::optional<std::string> kind;
    if (raw_kind) kind = normalize_reaction_kind(*raw_kind);
    ctx.require_db();
    ensure_comment_reactions_table(ctx);
    // The two statements take different numbers of parameters, so each branch binds its own set.
    const auto rows = db_step("DB comments_reaction_users", [&] {
        return kind ? ctx.db().query(kReactorsOfKind, comment_id, *kind) : ctx.db().query(kAllReactors, comment_id);
    });
    std::vector<CommentReactor> out;
    out.reserve(rows.size());
    for (const auto& row : rows) {
        out.push_back(CommentReactor{i32_or(row, "user_id"), str_or(row, "username"),
                                     opt_str_or_none(row, "avatar_url"), str_or(row, "kind")});
    }
    return out;
}

}  // namespace

// The schema step and both commands come through here, sharing one ensure_once key.
void ensure_comment_reactions_table(Ctx& ctx) {
    ensure_once(ctx, "comment_reactions", [&] {
        auto conn = ctx.db().acquire();
        db_step("comment_reactions create", [&] { return exec_schema_change(*conn, kCreateReactions); });
    });
}

// The descriptor is returned by reference and built from the two arrays, so all three are static
// and outlive the call.
const ModuleDescriptor& comment_reactions_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "comments_reaction", .fn = bind<comments_reaction>(), .needs = Needs::Session},
        {.name = "comments_reaction_users", .fn = bind<comments_reaction_users>(), .needs = Needs::Session},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_comment_reactions_table", ensure_comment_reactions_table}};
    static constexpr ModuleDescriptor kModule{"comment_reactions", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
