/*
 * Gives staff two read-only lookups on accounts: a short search, and a dossier that gathers what
 * is stored about one account. The search takes text that reads as a 32-bit number as an id and
 * other text as the beginning of a user name. The dossier first loads the identity row, which must
 * exist, then fills its lists through one shared helper that turns a failed query into an empty
 * section, and adds totals. Both commands require the right to view moderation logs before they
 * read any account data.
 */
#include "staff/admin_investigations.hpp"

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "accounts/access.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "staff/admin_violations.hpp"
#include "staff/content_policy.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"investigations"};

// --- User search -------------------------------------------------------------

constexpr std::string_view kSearchById =
    "SELECT u.id, u.username AS pseudo, u.tier, DATE_FORMAT(u.last_login_at, '%Y-%m-%dT%H:%i:%sZ') AS last_seen "
    "FROM `users` u WHERE u.id = ? LIMIT 5";
// Percent signs and underscores typed by staff keep their pattern meaning: the
// search is a staff tool, and the index on the name serves the prefix.
constexpr std::string_view kSearchByName =
    "SELECT u.id, u.username AS pseudo, u.tier, DATE_FORMAT(u.last_login_at, '%Y-%m-%dT%H:%i:%sZ') AS last_seen "
    "FROM `users` u WHERE u.username LIKE ? ORDER BY u.username ASC LIMIT 20";

// A signed 32-bit decimal (one optional sign, digits only); nothing else.
std::optional<std::int32_t> search_id(std::string_view text) {
    // The parse accepts 64 bits, so the range is checked before narrowing. "42" is an id, while
    // "3000000000" exceeds 2147483647 and is searched as a name instead.
    const auto value = parse_decimal_i64(text);
    if (!value || *value < std::numeric_limits<std::int32_t>::min() ||
        *value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(*value);
}

// The query is free text, either an id or the beginning of a user name; the handler decides which.
struct UserSearchArgs {
    AsGivenToken token;
    std::string query;
};
constexpr std::string_view record_name(const UserSearchArgs*) {
    return "UserSearchArgs";
}
template <typename V, typename R>
requires same_record<R, UserSearchArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("query", r.query);
}

// The tier and the last login stay optional so that a NULL column reaches the console as absent
// rather than as an empty text.
struct UserSearchHit {
    std::int32_t id = 0;
    std::string pseudo;
    std::optional<std::string> tier;
    // Null for an account with no recorded login.
    std::optional<std::string> last_seen;
};
constexpr std::string_view record_name(const UserSearchHit*) {
    return "UserSearchHit";
}
template <typename V, typename R>
requires same_record<R, UserSearchHit>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("pseudo", r.pseudo);
    v.field("tier", r.tier);
    v.field("last_seen", r.last_seen);
}

UserSearchHit search_hit(const db::Row& row) {
    return UserSearchHit{i32_or(row, "id"), str_or(row, "pseudo"), opt_str_or_none(row, "tier"),
                         opt_str_or_none(row, "last_seen")};
}

// The right is checked before the text, so a caller without it is refused even for a blank search.
std::vector<UserSearchHit> admin_investigations_user_search(Ctx& ctx, const Caller&, const UserSearchArgs& r) {
    ctx.require_db();
    require_capability(ctx, r.token, Capability::ViewModerationLogs);
    const auto text = trim_ws(r.query);
    std::vector<UserSearchHit> out;
    // Without this return a blank search would become the pattern "%" and list the first twenty
    // accounts by name.
    if (text.empty()) return out;
    const auto rows = db_step("user search", [&] {
        // Text that reads as an id is looked up by id alone; when no account has it, the answer is
        // empty and the names are not tried.
        if (const auto id = search_id(text)) return ctx.db().query(kSearchById, *id);
        // "mar" becomes "mar%", a match on the beginning of the name.
        return ctx.db().query(kSearchByName, std::string(text) + "%");
    });
    for (const auto& row : rows) out.push_back(search_hit(row));
    return out;
}

// --- Dossier -----------------------------------------------------------------

constexpr std::string_view kDossierIdentity =
    "SELECT u.username, u.email, u.tier, DATE_FORMAT(u.created_at, '%Y-%m-%dT%H:%i:%sZ') AS joined_at, "
    "DATE_FORMAT(u.last_login_at, '%Y-%m-%dT%H:%i:%sZ') AS last_login_at, up.bio AS bio "
    "FROM `users` u LEFT JOIN `user_profiles` up ON up.user_id = u.id WHERE u.id = ? LIMIT 1";
// The dossier's lists are read by column name, so these aliases must stay in step with the
// function that converts the rows, here moderation_violation_of. The LEFT JOIN keeps a violation
// even when no account matches it.
constexpr std::string_view kDossierViolations =
    "SELECT v.id, v.user_id, u.username AS user_pseudo, v.source_type, v.source_ref, "
    "v.matched_word, v.matched_lang, v.content_excerpt, v.action_taken, "
    "DATE_FORMAT(v.created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at "
    "FROM `moderation_violations` v LEFT JOIN `users` u ON u.id = v.user_id "
    "WHERE v.user_id = ? ORDER BY v.created_at DESC LIMIT 500";
// Selects the actions done to the account, not those it carried out as staff; the joined name is
// the actor's.
constexpr std::string_view kDossierActions =
    "SELECT a.id, a.actor_id, u.username AS actor_pseudo, a.action, a.before_value, a.after_value, a.note, "
    "DATE_FORMAT(a.created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at "
    "FROM `admin_audit_log` a LEFT JOIN `users` u ON u.id = a.actor_id "
    "WHERE a.target_user = ? ORDER BY a.created_at DESC LIMIT 200";
// Selects the reports aimed at the account, whatever their status; the joined name is the
// reporter's.
constexpr std::string_view kDossierReports =
    "SELECT r.id, r.reporter_user_id AS reporter_id, u.username AS reporter_pseudo, "
    "r.content_kind, r.content_id, r.reason, r.status, DATE_FORMAT(r.created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at "
    "FROM `content_reports` r LEFT JOIN `users` u ON u.id = r.reporter_user_id "
    "WHERE r.target_user_id = ? ORDER BY r.created_at DESC LIMIT 200";
// The inner join drops a membership whose group no longer exists, while kCountMemberships still
// counts it, so the total can exceed the list even below 200.
constexpr std::string_view kDossierGroups =
    "SELECT g.id, g.name, gm.role FROM `group_members` gm JOIN `groups` g ON g.id = gm.group_id "
    "WHERE gm.user_id = ? ORDER BY g.name ASC LIMIT 200";
// Reads the thirty newest posts with their full text; the shortening happens later, in
// dossier_post_of.
constexpr std::string_view kDossierPosts =
    "SELECT p.id, p.content, p.media_type, DATE_FORMAT(p.created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at "
    "FROM `posts` p WHERE p.user_id = ? ORDER BY p.created_at DESC LIMIT 30";
// Posts, comments and memberships are counted apart from the lists, because the post and group
// lists are capped and comments have no list at all.
constexpr std::string_view kCountPosts = "SELECT COUNT(*) FROM `posts` WHERE user_id = ?";
constexpr std::string_view kCountComments = "SELECT COUNT(*) FROM `post_comments` WHERE user_id = ?";
constexpr std::string_view kCountMemberships = "SELECT COUNT(*) FROM `group_members` WHERE user_id = ?";

// Limit handed to utf8_prefix for a post's text, which keeps a dossier with long posts small.
constexpr std::size_t kPostExcerpt = 400;

// One staff action on the account, with the value before and after it where the journal holds
// them.
struct DossierAction {
    std::int64_t id = 0;
    std::int32_t actor_id = 0;
    // Absent when no account matches the actor id any more; the id itself is still shown.
    std::optional<std::string> actor_pseudo;
    std::string action;
    std::optional<std::string> before_value;
    std::optional<std::string> after_value;
    std::optional<std::string> note;
    // DATE_FORMAT writes the final "Z" as plain text and converts nothing, so the times the server
    // hands out must already be in UTC for this and the other dates here to be right.
    std::string created_at;
};
constexpr std::string_view record_name(const DossierAction*) {
    return "DossierAction";
}
template <typename V, typename R>
requires same_record<R, DossierAction>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("actor_id", r.actor_id);
    v.field("actor_pseudo", r.actor_pseudo);
    v.field("action", r.action);
    v.field("before_value", r.before_value);
    v.field("after_value", r.after_value);
    v.field("note", r.note);
    v.field("created_at", r.created_at);
}

struct DossierReport {
    std::int64_t id = 0;
    // Optional, unlike the actor of a staff action: a report row may carry no reporter.
    std::optional<std::int32_t> reporter_id;
    std::optional<std::string> reporter_pseudo;
    std::string content_kind;
    std::optional<std::string> content_id;
    std::optional<std::string> reason;
    std::optional<std::string> status;
    std::string created_at;
};
constexpr std::string_view record_name(const DossierReport*) {
    return "DossierReport";
}
template <typename V, typename R>
requires same_record<R, DossierReport>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("reporter_id", r.reporter_id);
    v.field("reporter_pseudo", r.reporter_pseudo);
    v.field("content_kind", r.content_kind);
    v.field("content_id", r.content_id);
    v.field("reason", r.reason);
    v.field("status", r.status);
    v.field("created_at", r.created_at);
}

// The group id is text, as in the groups table, whereas the other dossier entries have numeric
// ids.
struct DossierGroup {
    std::string id;
    std::string name;
    std::optional<std::string> role;
};
constexpr std::string_view record_name(const DossierGroup*) {
    return "DossierGroup";
}
template <typename V, typename R>
requires same_record<R, DossierGroup>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("name", r.name);
    v.field("role", r.role);
}

struct DossierPost {
    std::int64_t id = 0;
    std::string content;
    std::optional<std::string> media_type;
    std::string created_at;
};
constexpr std::string_view record_name(const DossierPost*) {
    return "DossierPost";
}
template <typename V, typename R>
requires same_record<R, DossierPost>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("content", r.content);
    v.field("media_type", r.media_type);
    v.field("created_at", r.created_at);
}

// The first three figures are lengths of the dossier's own lists, the last three come from COUNT
// queries.
struct DossierTotals {
    std::int64_t violations = 0;
    std::int64_t admin_actions = 0;
    std::int64_t reports = 0;
    std::int64_t posts = 0;
    std::int64_t comments = 0;
    std::int64_t groups = 0;
};
constexpr std::string_view record_name(const DossierTotals*) {
    return "DossierTotals";
}
template <typename V, typename R>
requires same_record<R, DossierTotals>
void visit(V& v, R& r) {
    v.field("violations", r.violations);
    v.field("admin_actions", r.admin_actions);
    v.field("reports", r.reports);
    v.field("posts", r.posts);
    v.field("comments", r.comments);
    v.field("groups", r.groups);
}

// The whole answer for one account. Its lists can be empty either because nothing is stored or
// because their query failed; the log tells the two apart.
struct UserDossier {
    std::int32_t user_id = 0;
    std::optional<std::string> pseudo;
    std::optional<std::string> email;
    std::optional<std::string> tier;
    std::optional<std::string> joined_at;
    std::optional<std::string> last_login_at;
    std::optional<std::string> bio;
    // Uses the record and row conversion of the violations module, so a change there also changes
    // the dossier.
    std::vector<ModerationViolation> violations;
    std::vector<DossierAction> admin_actions;
    std::vector<DossierReport> reports;
    std::vector<DossierGroup> groups;
    std::vector<DossierPost> recent_posts;
    DossierTotals totals;
};
constexpr std::string_view record_name(const UserDossier*) {
    return "UserDossier";
}
template <typename V, typename R>
requires same_record<R, UserDossier>
void visit(V& v, R& r) {
    // The dossier's field names are in snake case, while the command's own argument is "userId";
    // callers depend on both spellings.
    v.field("user_id", r.user_id);
    v.field("pseudo", r.pseudo);
    v.field("email", r.email);
    v.field("tier", r.tier);
    v.field("joined_at", r.joined_at);
    v.field("last_login_at", r.last_login_at);
    v.field("bio", r.bio);
    v.field("violations", r.violations);
    v.field("admin_actions", r.admin_actions);
    v.field("reports", r.reports);
    v.field("groups", r.groups);
    v.field("recent_posts", r.recent_posts);
    v.field("totals", r.totals);
}

struct DossierArgs {
    AsGivenToken token;
    // An id left at 0 is refused by the handler's check for a positive one.
    std::int32_t user_id = 0;
};
constexpr std::string_view record_name(const DossierArgs*) {
    return "DossierArgs";
}
template <typename V, typename R>
requires same_record<R, DossierArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("userId", r.user_id);
}

// The initialisers are matched to the struct by position. Swapping two of the same type, such as
// the before and after values, still compiles, so reorder the struct and this list together.
DossierAction admin_action_of(const db::Row& row) {
    return DossierAction{i64_or(row, "id"),
                         i32_or(row, "actor_id"),
                         opt_str_or_none(row, "actor_pseudo"),
                         str_or(row, "action"),
                         opt_str_or_none(row, "before_value"),
                         opt_str_or_none(row, "after_value"),
                         opt_str_or_none(row, "note"),
                         str_or(row, "created_at")};
}

DossierReport dossier_report_of(const db::Row& row) {
    return DossierReport{i64_or(row, "id"),
                         opt_i32_or_none(row, "reporter_id"),
                         opt_str_or_none(row, "reporter_pseudo"),
                         str_or(row, "content_kind"),
                         opt_str_or_none(row, "content_id"),
                         opt_str_or_none(row, "reason"),
                         opt_str_or_none(row, "status"),
                         str_or(row, "created_at")};
}

DossierGroup dossier_group_of(const db::Row& row) {
    return DossierGroup{str_or(row, "id"), str_or(row, "name"), opt_str_or_none(row, "role")};
}

DossierPost dossier_post_of(const db::Row& row) {
    return DossierPost{i64_or(row, "id"), std::string(utf8_prefix(str_or(row, "content"), kPostExcerpt)),
                       opt_str_or_none(row, "media_type"), str_or(row, "created_at")};
}

// One section of the dossier; a section whose table is missing or unreadable
// is empty rather than failing the whole dossier.
template <typename T>
std::vector<T> dossier_section(Ctx& ctx, std::string_view label, std::string_view sql, std::int32_t user_id,
                               T (*of)(const db::Row&)) {
    // Declared outside the guarded block, so rows converted before a failure midway are kept. T is
    // deduced from the conversion function, which ties each query to its record type.
    std::vector<T> out;
    best_effort(kLog, label, [&] {
        for (const auto& row : ctx.db().query(sql, user_id)) out.push_back(of(row));
    });
    return out;
}

// Gives 0 both when nothing is stored and when the query fails, so a zero in the totals may also
// mean an unreadable table; the label names the count in the log.
std::int64_t count_for_user(Ctx& ctx, std::string_view label, std::string_view sql, std::int32_t user_id) {
    return best_effort(kLog, label,
                       [&] {
                           auto row = ctx.db().query_one(sql, user_id);
                           return row ? row->i64(0) : 0;
                       })
        .value_or(0);
}

// The identity query goes through db_step, so its failure ends the command, while the sections and
// counts after it may fail one by one without losing the rest.
UserDossier admin_user_dossier(Ctx& ctx, const Caller&, const DossierArgs& r) {
    const auto user_id = r.user_id;
    ctx.require_db();
    ensure_content_policy_schema(ctx);
    require_capability(ctx, r.token, Capability::ViewModerationLogs);
    // Refuses zero and negative ids before any account query; the search, by contrast, accepts a
    // negative number and simply finds nothing.
    if (user_id <= 0) fail("user_id invalide");
    const auto identity = db_step("user profile", [&] { return ctx.db().query_one(kDossierIdentity, user_id); });
    // An unknown account stops here, so the sections are never read for an id without a user row.
    if (!identity) fail("Utilisateur introuvable.");

    // Each section is a statement of its own, without a common snapshot: a post written in between
    // can appear in the count and not in the list.
    auto violations = dossier_section(ctx, "dossier violations", kDossierViolations, user_id, moderation_violation_of);
    auto actions = dossier_section(ctx, "dossier admin actions", kDossierActions, user_id, admin_action_of);
    auto reports = dossier_section(ctx, "dossier reports", kDossierReports, user_id, dossier_report_of);
    auto groups = dossier_section(ctx, "dossier groups", kDossierGroups, user_id, dossier_group_of);
    auto posts = dossier_section(ctx, "dossier posts", kDossierPosts, user_id, dossier_post_of);
    // Taken before the lists are moved into the result, since their sizes would be lost
    // afterwards. The first three follow the query limits of 500, 200 and 200: an account with 750
    // violations shows 500.
    DossierTotals totals{
        static_cast<std::int64_t>(violations.size()),
        static_cast<std::int64_t>(actions.size()),
        static_cast<std::int64_t>(reports.size()),
        count_for_user(ctx, "dossier posts count", kCountPosts, user_id),
        count_for_user(ctx, "dossier comments count", kCountComments, user_id),
        count_for_user(ctx, "dossier groups count", kCountMemberships, user_id),
    };
    // Also filled by position, in the member order of UserDossier; identity columns that are NULL
    // stay absent.
    return UserDossier{user_id,
                       opt_str_or_none(*identity, "username"),
                       opt_str_or_none(*identity, "email"),
                       opt_str_or_none(*identity, "tier"),
                       opt_str_or_none(*identity, "joined_at"),
                       opt_str_or_none(*identity, "last_login_at"),
                       opt_str_or_none(*identity, "bio"),
                       std::move(violations),
                       std::move(actions),
                       std::move(reports),
                       std::move(groups),
                       std::move(posts),
                       totals};
}

}  // namespace

// Both tables are static because the returned reference outlives the call. The module declares no
// schema step; the dossier brings up the content policy schema when it is called.
const ModuleDescriptor& admin_investigations_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "admin_investigations_user_search",
         .fn = bind<admin_investigations_user_search>(),
         .needs = Needs::None},
        {.name = "admin_user_dossier", .fn = bind<admin_user_dossier>(), .needs = Needs::None},
    };
    static constexpr ModuleDescriptor kModule{"admin_investigations", kCommands};
    return kModule;
}

}  // namespace qzn
