#include "groups/group_lists.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <span>
#include <string>

#include "core/binding.hpp"
#include "core/group_member_counts.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "groups/group_records.hpp"
#include "groups/group_schema.hpp"
#include "search/reader.hpp"

namespace qzn {

namespace {

// The member counts are read as kept on write once every group's is there
// (`group_member_counts_kept`); until then they are counted at the call.
constexpr std::string_view kKeptCount = QZN_KEPT_MEMBER_COUNT("g");

// One user's memberships (trust-banned ones left out), by group name: his
// membership rows on their index first, then each one's group, never every
// group first however few the statistics count.
std::string user_groups_sql(std::string_view count) {
    return fmt::format(
        "SELECT g.id, g.name, g.icon, g.description, g.created_by, g.group_type, g.kind, g.banner_url, "
        "g.theme_accent, g.theme_config, g.home_config, COALESCE(g.is_official, 0) AS is_official, gm.role, {} AS "
        "member_count FROM group_members gm FORCE INDEX (idx_group_members_user) STRAIGHT_JOIN `groups` g FORCE "
        "INDEX (PRIMARY) ON g.id = gm.group_id WHERE gm.user_id = ? AND gm.group_trust_banned = 0 ORDER BY g.name "
        "ASC",
        count);
}
const std::string kUserGroups = user_groups_sql(kMemberCountSql);
const std::string kKeptUserGroups = user_groups_sql(kKeptCount);
const std::string kOtherUserGroups = kUserGroups + " LIMIT 200";
const std::string kKeptOtherUserGroups = kKeptUserGroups + " LIMIT 200";

// Public groups without a membership row of the caller, most populated first
// (then by name): with the kept counts, read from the head of the size
// index, passing over the caller's own groups.
std::string public_groups_head(std::string_view count, std::string_view from) {
    return fmt::format(
        "SELECT g.id, g.name, g.icon, g.description, g.created_by, g.kind, COALESCE(g.is_official, 0) AS is_official, "
        "{} AS member_count FROM `groups` g{} WHERE g.privacy = 'public' AND g.id <> 'QU3NZO000000' AND NOT EXISTS "
        "(SELECT 1 FROM group_members me WHERE me.group_id = g.id AND me.user_id = ?)",
        count, from);
}
const std::string kPublicGroupsHead = public_groups_head(kMemberCountSql, "");
constexpr std::string_view kPublicGroupsTail = " ORDER BY member_count DESC, g.name ASC, g.id ASC LIMIT ?";
const std::string kPublicGroups = kPublicGroupsHead + std::string(kPublicGroupsTail);
const std::string kKeptPublicGroups = public_groups_head(kKeptCount, " FORCE INDEX (idx_groups_size_name)") +
                                      " ORDER BY g.member_count DESC, g.name ASC, g.id ASC LIMIT ?";
constexpr std::string_view kTextFilter = " AND (g.name LIKE ? OR COALESCE(g.description, '') LIKE ?)";
const std::string kPublicGroupsMatching = kPublicGroupsHead + std::string(kTextFilter) + std::string(kPublicGroupsTail);
// A common text: the groups walked in their size order, each checked.
const std::string kKeptPublicGroupsMatching = public_groups_head(kKeptCount, " FORCE INDEX (idx_groups_size_name)") +
                                              std::string(kTextFilter) +
                                              " ORDER BY g.member_count DESC, g.name ASC, g.id ASC LIMIT ?";

// The public groups of the search index's candidates for a text, each read
// by its id, whatever the statistics say of the table: bound the caller, the
// ids, the pattern twice, then the limit.
std::string public_groups_by_ids_sql(std::string_view member_count, std::size_t count) {
    return fmt::format(
        "SELECT g.id, g.name, g.icon, g.description, g.created_by, g.kind, COALESCE(g.is_official, 0) AS is_official, "
        "{} AS member_count FROM `groups` g FORCE INDEX (PRIMARY) WHERE g.privacy = 'public' AND g.id <> "
        "'QU3NZO000000' AND NOT EXISTS (SELECT 1 FROM group_members me WHERE me.group_id = g.id AND me.user_id = ?) "
        "AND g.id IN ({}) AND (g.name LIKE ? OR COALESCE(g.description, '') LIKE ?){}",
        member_count, db::placeholder_list(count), kPublicGroupsTail);
}

// The candidates one list of the index may give a browse: a text found in
// more groups than this is a common one, whose page the size order finds
// sooner than its candidates would.
constexpr std::size_t kMostBrowseCandidates = 300;

// The groups whose name or description may hold the text, from the search
// index: nothing when it cannot answer (its fill has not ended, the text has
// no letter to look for) or when the text is common.
std::optional<std::vector<std::string>> browse_candidates(Ctx& ctx, db::Connection& conn, std::string_view pattern) {
    if (!search_domain_ready(ctx, SearchDomain::GroupName) || !search_domain_ready(ctx, SearchDomain::GroupDescription))
        return std::nullopt;
    const auto grams = pattern_grams(ctx, pattern, SearchDomain::GroupName);
    if (grams.empty()) return std::nullopt;
    std::set<std::string> out;
    for (const auto domain : {SearchDomain::GroupName, SearchDomain::GroupDescription}) {
        SearchWalk walk(conn, domain, grams);
        const auto entries = walk.next(kMostBrowseCandidates + 1);
        if (entries.size() > kMostBrowseCandidates) return std::nullopt;
        for (const auto& e : entries) out.insert(e.ref);
    }
    return std::vector<std::string>(out.begin(), out.end());
}

constexpr std::uint32_t kDefaultBrowseLimit = 50;
constexpr std::uint32_t kMaxBrowseLimit = 100;

std::vector<GroupSummary> summaries(const db::Rows& rows, SummaryForm form) {
    std::vector<GroupSummary> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(group_summary(row, form));
    return out;
}

std::vector<GroupSummary> group_my_list(Ctx& ctx, const Caller& me, const NoArgs&) {
    const auto uid = me.user_id;
    ctx.require_db();
    ensure_groups_schema(ctx);
    auto rows = db_step("Erreur lecture groupes ", [&] {
        return ctx.db().query(group_member_counts_kept(ctx) ? kKeptUserGroups : kUserGroups, uid);
    });
    return summaries(rows, SummaryForm::Member);
}

struct UserGroupsArgs {
    SessionToken token;
    std::int32_t target_user_id = 0;
};
constexpr std::string_view record_name(const UserGroupsArgs*) {
    return "UserGroupsArgs";
}
template <typename V, typename R>
requires same_record<R, UserGroupsArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("targetUserId", r.target_user_id);
}

std::vector<GroupSummary> group_list_by_user(Ctx& ctx, const Caller&, const UserGroupsArgs& r) {
    const auto target = r.target_user_id;
    if (target < 1) fail("target_user_id invalide");
    ctx.require_db();
    ensure_groups_schema(ctx);
    auto rows = db_step("Erreur lecture groupes tiers ", [&] {
        return ctx.db().query(group_member_counts_kept(ctx) ? kKeptOtherUserGroups : kOtherUserGroups, target);
    });
    return summaries(rows, SummaryForm::Member);
}

struct BrowsePublicArgs {
    SessionToken token;
    std::optional<std::string> query;
    std::optional<std::uint32_t> limit;
};
constexpr std::string_view record_name(const BrowsePublicArgs*) {
    return "BrowsePublicArgs";
}
template <typename V, typename R>
requires same_record<R, BrowsePublicArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("query", r.query);
    v.field("limit", r.limit);
}

std::vector<GroupSummary> group_browse_public(Ctx& ctx, const Caller& me, const BrowsePublicArgs& r) {
    const auto& query = r.query;
    const auto limit = std::min(r.limit.value_or(kDefaultBrowseLimit), kMaxBrowseLimit);
    const auto uid = me.user_id;
    ctx.require_db();
    ensure_groups_schema(ctx);
    const auto text = query ? trim_ws(*query) : std::string_view();
    // The text is a substring pattern as typed: its % and _ match as LIKE
    // wildcards, which the search box has always allowed.
    auto rows = db_step("DB group_browse_public", [&] {
        const bool kept = group_member_counts_kept(ctx);
        if (text.empty()) return ctx.db().query(kept ? kKeptPublicGroups : kPublicGroups, uid, limit);
        const auto pattern = fmt::format("%{}%", text);
        // A rare text: its few candidates by id. A common one (or an index
        // not filled yet): the groups in their size order, each checked.
        auto conn = ctx.db().acquire();
        const auto candidates = browse_candidates(ctx, *conn, pattern);
        if (!candidates)
            return conn->query(kept ? kKeptPublicGroupsMatching : kPublicGroupsMatching, uid, pattern, pattern, limit);
        if (candidates->empty()) return db::Rows();
        std::vector<db::Value> values{std::int64_t{uid}};
        values.insert(values.end(), candidates->begin(), candidates->end());
        values.emplace_back(pattern);
        values.emplace_back(pattern);
        values.emplace_back(std::int64_t{limit});
        return conn->query(
            public_groups_by_ids_sql(kept ? kKeptCount : std::string_view(kMemberCountSql), candidates->size()),
            std::span<const db::Value>(values));
    });
    return summaries(rows, SummaryForm::Guest);
}

}  // namespace

const ModuleDescriptor& group_lists_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "group_my_list", .fn = bind<group_my_list>(), .needs = Needs::Session},
        {.name = "group_list_by_user", .fn = bind<group_list_by_user>(), .needs = Needs::Session},
        {.name = "group_browse_public", .fn = bind<group_browse_public>(), .needs = Needs::Session},
    };
    static constexpr ModuleDescriptor kModule{"group_lists", kCommands};
    return kModule;
}

}  // namespace qzn
