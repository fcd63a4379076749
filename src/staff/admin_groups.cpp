/*
 * Answers the staff console about groups and carries out its two actions on them. The list reads
 * the leading members into a map keyed by group id, then the newest groups, and joins the two in
 * memory as each group row becomes a console record. A visibility change is one UPDATE, with a
 * lookup when it changes nothing, while a forced deletion starts in a transaction shared with its
 * journal row. The handlers check the staff token before touching group data, and the list also
 * brings up tables and indexes before its first read.
 */
#include "staff/admin_groups.hpp"

#include <map>
#include <utility>
#include <vector>

#include "accounts/audit_trail.hpp"
#include "accounts/staff_roles.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/group_deletion.hpp"
#include "core/text.hpp"
#include "staff/command_args.hpp"

namespace qzn {

namespace {

// Leading members of every group, in the order the console shows them:
// owners, admins, then "moderator" and "mod" members, each by join time. The
// role index keeps the plain members out of the read.
constexpr std::string_view kListGroupStaff =
    "SELECT gm.group_id, gm.role, gm.user_id, COALESCE(NULLIF(TRIM(u.nickname), ''), u.username) AS pseudo, "
    "u.trust_score, CAST(UNIX_TIMESTAMP(gm.created_at) * 1000 AS SIGNED) AS since_ms "
    "FROM group_members gm FORCE INDEX (idx_group_members_lead) JOIN users u ON u.id = gm.user_id "
    "WHERE gm.role IN ('owner', 'admin', 'moderator', 'mod') "
    "ORDER BY gm.group_id, FIELD(gm.role, 'owner', 'admin', 'moderator', 'mod'), gm.created_at ASC";

// The newest groups, picked on the creation index alone. The group id is converted for the comparison with the
// report's content id, so that the two columns' collations never clash and
// the reports' index on (kind, content id) serves each group.
constexpr std::string_view kListGroups =
    "SELECT g.id, g.name, g.description, g.created_by, g.kind, g.group_type, g.privacy, "
    "COALESCE(g.is_official, 0) AS is_official, "
    "CAST(UNIX_TIMESTAMP(g.created_at) * 1000 AS SIGNED) AS created_ms, "
    "(SELECT COUNT(*) FROM group_members gm WHERE gm.group_id = g.id AND gm.group_trust_banned = 0) AS "
    "members_count, "
    "(SELECT ROUND(AVG(u2.trust_score)) FROM group_members gm2 JOIN users u2 ON u2.id = gm2.user_id "
    "WHERE gm2.group_id = g.id) AS avg_trust, "
    "(SELECT COUNT(*) FROM content_reports cr WHERE cr.content_kind = 'group_desc' "
    "AND cr.content_id = CONVERT(g.id USING utf8mb4) AND cr.status = 'open') AS flags_count, "
    "(SELECT COALESCE(NULLIF(TRIM(uo.nickname), ''), uo.username) FROM users uo WHERE uo.id = g.created_by LIMIT 1) "
    "AS owner_pseudo "
    "FROM (SELECT id FROM `groups` ORDER BY created_at DESC, id DESC LIMIT 2000) newest "
    "JOIN `groups` g ON g.id = newest.id ORDER BY g.created_at DESC, g.id DESC";

constexpr std::string_view kSetVisibility = "UPDATE `groups` SET privacy = ? WHERE id = ?";
// Asked after an update that changed no row, to tell a group already at the wanted visibility from
// an unknown id.
constexpr std::string_view kGroupExists = "SELECT 1 FROM `groups` WHERE id = ? LIMIT 1";
// FOR UPDATE holds the row until the transaction ends, so this has to run inside one; the name is
// read for the journal row.
constexpr std::string_view kLockGroup = "SELECT name FROM `groups` WHERE id = ? LIMIT 1 FOR UPDATE";

// The console reads the newest groups first and the leading members of all
// groups; without these indexes every call sorts the whole group table and
// reads every membership.
constexpr std::string_view kConsoleIndexes[] = {
    "ALTER TABLE `groups` ADD INDEX IF NOT EXISTS `idx_groups_created` (`created_at`, `id`)",
    "ALTER TABLE `group_members` ADD INDEX IF NOT EXISTS `idx_group_members_lead` (`role`, `group_id`)",
};

// Stands in for the owner's name when an unofficial group has no creator with a usable name.
constexpr std::string_view kEmDash = "\xE2\x80\x94";

// The group tables belong to the groups area, above this one: their schema
// step is the one the start-up bound into the bring-up plan.
void ensure_group_tables(Ctx& ctx) {
    // The step is found by its exact name, so renaming it in the groups area without changing it
    // here turns the console's list into the error below.
    for (const auto& step : ctx.runtime().schema_plan) {
        if (step.name == "ensure_groups_schema" && step.run) {
            step.run(ctx);
            return;
        }
    }
    fail("Schéma des groupes indisponible.");
}

// Serves both as this module's schema step and as a call at the start of the list. The staff query
// names idx_group_members_lead in FORCE INDEX, which the server rejects when that index does not
// exist, so this must come before it. IF NOT EXISTS lets the statements run again on a table that
// already has the indexes.
void ensure_console_index(Ctx& ctx) {
    ensure_once(ctx, "admin_groups_console_indexes", [&] {
        auto conn = ctx.db().acquire();
        for (const auto sql : kConsoleIndexes)
            db_step("admin_groups_list index", [&] { exec_schema_change(*conn, sql); });
    });
}

// A leading member of a group as the console shows him.
struct GroupStaffEntry {
    // The numeric user id behind a "u-" prefix, unlike AdminGroup::owner_id, which is the bare
    // number: user 42 is "u-42" here and "42" there.
    std::string id;
    std::string pseudo;
    // One of "owner", "admin" or "mod"; the stored "moderator" is shown as "mod".
    std::string role;
    // When the membership was created, in milliseconds since the Unix epoch.
    std::int64_t since = 0;
    std::int32_t trust_score = 0;
};
constexpr std::string_view record_name(const GroupStaffEntry*) {
    return "GroupStaffEntry";
}
// The quoted names are the record's outward field names and can differ from the members, as with
// "trustScore"; renaming one changes what the console receives.
template <typename V, typename R>
requires same_record<R, GroupStaffEntry>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("pseudo", r.pseudo);
    v.field("role", r.role);
    v.field("since", r.since);
    v.field("trustScore", r.trust_score);
}

// One group as the console shows it, with display values already worked out, so that nothing here
// can be written back to the table as it stands.
struct AdminGroup {
    std::string id;
    std::string name;
    std::string slug;
    // Decimal text of the creator's user id, "0" when the group has none.
    std::string owner_id;
    std::string owner_pseudo;
    std::string visibility;
    std::string category;
    std::string description;
    // Leaves out members banned from the group, whereas the trust average below takes in all
    // memberships.
    std::int64_t members_count = 0;
    // Counts the open reports on the group's description, not those already closed.
    std::int64_t flags_count = 0;
    std::int64_t created_at = 0;
    // Rounded average of the members' own trust scores.
    std::int32_t trust_score = 0;
    bool is_official = false;
    std::vector<GroupStaffEntry> staff;
};
constexpr std::string_view record_name(const AdminGroup*) {
    return "AdminGroup";
}
template <typename V, typename R>
requires same_record<R, AdminGroup>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("name", r.name);
    v.field("slug", r.slug);
    v.field("ownerId", r.owner_id);
    v.field("ownerPseudo", r.owner_pseudo);
    v.field("visibility", r.visibility);
    v.field("category", r.category);
    v.field("description", r.description);
    v.field("membersCount", r.members_count);
    v.field("flagsCount", r.flags_count);
    v.field("createdAt", r.created_at);
    v.field("trustScore", r.trust_score);
    v.field("isOfficial", r.is_official);
    v.field("staff", r.staff);
}

// Group id and visibility arrive as typed; the handler trims both before using them.
struct GroupVisibilityArgs {
    SessionToken token;
    std::string group_id;
    std::string visibility;
};
constexpr std::string_view record_name(const GroupVisibilityArgs*) {
    return "GroupVisibilityArgs";
}
template <typename V, typename R>
requires same_record<R, GroupVisibilityArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("groupId", r.group_id);
    v.field("visibility", r.visibility);
}

// Any role other than the exact texts "owner" and "admin" becomes "mod", which covers both
// moderator spellings the query lets through. A missing trust score counts as 50.
GroupStaffEntry staff_entry(const db::Row& row) {
    const auto role = opt_str_or_none(row, "role");
    std::string shown = "mod";
    if (role && (*role == "owner" || *role == "admin")) shown = *role;
    return GroupStaffEntry{fmt::format("u-{}", i32_or(row, "user_id")), str_or(row, "pseudo"), std::move(shown),
                           i64_or(row, "since_ms"), i32_or(row, "trust_score", 50)};
}

// Builds one console record and takes the group's leaders out of the map instead of copying them,
// so each group id should be converted once per map. A group without leaders gets an empty list.
AdminGroup group_row(const db::Row& row, std::map<std::string, std::vector<GroupStaffEntry>>& staff) {
    const auto id = str_or(row, "id");
    const auto name = str_or(row, "name");
    const bool official = i64_or(row, "is_official") != 0;
    const auto owner_id = opt_i32_or_none(row, "created_by");
    auto owner_pseudo = opt_str_or_none(row, "owner_pseudo");
    // The query already falls back from nickname to user name, so this is reached when the creator
    // is absent or both names are blank.
    if (!owner_pseudo || trim_ws(*owner_pseudo).empty())
        owner_pseudo = official ? std::string("Qu3nzo (officiel)") : std::string(kEmDash);
    const auto members = i64_or(row, "members_count");
    const auto flags = i64_or(row, "flags_count");
    std::vector<GroupStaffEntry> leaders;
    if (auto found = staff.find(id); found != staff.end()) leaders = std::move(found->second);
    // Privacy is "public" on an exact match alone; NULL or any other stored text is shown as
    // "private", so an unknown value never appears as public. The initialisers follow the member
    // order of AdminGroup.
    return AdminGroup{
        id,
        name,
        group_slug(name),
        std::to_string(owner_id.value_or(0)),
        std::move(*owner_pseudo),
        opt_str_or_none(row, "privacy") == std::optional<std::string>("public") ? "public" : "private",
        std::string(group_category(opt_str_or_none(row, "kind"), opt_str_or_none(row, "group_type"))),
        str_or(row, "description"),
        members < 1 ? 0 : members,
        flags < 1 ? 0 : flags,
        i64_or(row, "created_ms"),
        i32_or(row, "avg_trust"),
        official,
        std::move(leaders),
    };
}

// The token is checked before any schema work, and the tables must exist before the indexes can be
// added to them.
std::vector<AdminGroup> admin_groups_list(Ctx& ctx, const Caller&, const StaffTokenArgs& r) {
    ctx.require_db();
    require_staff_member(ctx, r.token);
    ensure_group_tables(ctx);
    ensure_console_index(ctx);
    const auto staff_rows = db_step("admin_groups_list staff SELECT", [&] { return ctx.db().query(kListGroupStaff); });
    std::map<std::string, std::vector<GroupStaffEntry>> staff;
    // Rows arrive already sorted by role and join time, and appending keeps that order within each
    // group.
    for (const auto& row : staff_rows) staff[str_or(row, "group_id")].push_back(staff_entry(row));
    // A second statement, so a group created after the staff read can be listed without its
    // leaders.
    const auto rows = db_step("admin_groups_list SELECT", [&] { return ctx.db().query(kListGroups); });
    std::vector<AdminGroup> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(group_row(row, staff));
    return out;
}

// Trims the id and refuses a blank one. Both actions call it first, so a missing id is reported
// before the database or the token is looked at.
std::string required_group_id(std::string_view given) {
    auto id = std::string(trim_ws(given));
    if (id.empty()) fail("Groupe manquant");
    return id;
}

Nothing admin_group_set_visibility(Ctx& ctx, const Caller&, const GroupVisibilityArgs& r) {
    const auto group_id = required_group_id(r.group_id);
    const auto visibility = std::string(trim_ws(r.visibility));
    // The comparison is exact after trimming: " public " passes, "Public" is refused. This keeps
    // other texts out of the privacy column.
    if (visibility != "public" && visibility != "private") fail("Visibilité invalide");
    ctx.require_db();
    require_staff_member(ctx, r.token);
    // True when the group exists, whether or not its row changed; both statements use the same
    // connection.
    const auto changed = db_step("admin_group_set_visibility UPDATE", [&] {
        auto conn = ctx.db().acquire();
        if (conn->exec(kSetVisibility, visibility, group_id).affected_rows > 0) return true;
        // The server counts changed rows: a group already at that visibility
        // changes none and is still found.
        return conn->query_one(kGroupExists, group_id).has_value();
    });
    if (!changed) fail("Groupe introuvable");
    return nullptr;
}

// Returns once the deletion is started and committed, not once the memberships are gone.
Nothing admin_group_force_delete(Ctx& ctx, const Caller&, const StaffGroupArgs& r) {
    const auto group_id = required_group_id(r.group_id);
    ctx.require_db();
    const auto caller = require_staff_member(ctx, r.token);
    // Both table checks stay ahead of the transaction, because a schema change in MySQL or MariaDB
    // commits the open transaction implicitly.
    ensure_admin_audit_table(ctx);
    ensure_group_deletion_tables(ctx);
    // The group goes for everybody with its journal row, in one short
    // transaction: a failure never leaves a deletion without its trace. The
    // members are emptied by the background loop, in batches.
    const auto started = db_transaction_step("admin_group_force_delete group", [&] {
        auto tx = db_step("admin_group_force_delete group", [&] { return ctx.db().begin(); });
        // Read before the deletion starts, while the name is still there for the journal. A second
        // deletion of the same group waits here until the first transaction ends.
        const auto group =
            tx_step("admin_group_force_delete group", [&] { return tx->query_one(kLockGroup, group_id); });
        // Nothing has been written at this point, so leaving without a commit loses nothing.
        if (!group) return false;
        tx_step("admin_group_force_delete group", [&] { return start_group_deletion(ctx, *tx, group_id); });
        // The entry is filled by position: the staff member acting, no target user, the action,
        // the group's old name, no new value, and the group id as the note.
        write_audit_log(*tx, {caller.user_id, std::nullopt, "group_force_delete", opt_str_or_none(*group, "name"),
                              std::nullopt, "group:" + group_id});
        tx_step("admin_group_force_delete group", [&] { tx.commit(); });
        return true;
    });
    if (!started) fail("Groupe introuvable");
    // Comes after the commit, when other connections can see that the deletion has started.
    group_deletion_started(ctx);
    return nullptr;
}

}  // namespace

// The flag `dash` tells that the last character written was a separator, which folds a run into
// one. "Élan  Pro!" first becomes "-lan-pro-", since the two bytes of "É" share one dash, and
// trimming leaves "lan-pro". Different names can give the same slug, so it does not identify a
// group.
std::string group_slug(std::string_view name) {
    std::string slug;
    bool dash = false;
    for (const unsigned char c : name) {
        // Bytes of a multi-byte character are never ASCII letters or digits,
        // so each non-ASCII character falls in a run of separators.
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
        if ((lower >= '0' && lower <= '9') || (lower >= 'a' && lower <= 'z')) {
            slug.push_back(lower);
            dash = false;
        } else if (!dash) {
            slug.push_back('-');
            dash = true;
        }
    }
    const auto first = slug.find_first_not_of('-');
    // A name without any ASCII letter or digit, or an empty one, has an empty slug.
    if (first == std::string::npos) return {};
    const auto last = slug.find_last_not_of('-');
    return slug.substr(first, last - first + 1);
}

// The kind is tested first, so a "game" group is "esports" even when its type is "studio". The
// match is case-sensitive: "sport" gives "association", "Sport" gives "other". The returned view
// points to a literal, not into the arguments, and stays valid after they are gone.
std::string_view group_category(const std::optional<std::string>& kind, const std::optional<std::string>& group_type) {
    if (kind == std::optional<std::string>("game")) return "esports";
    if (!group_type) return "other";
    static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
        {"association", "association"}, {"sport", "association"}, {"community", "community"},
        {"studio", "studio"},           {"crew", "crew"},         {"gaming", "esports"},
        {"league", "esports"},
    };
    for (const auto& [type, category] : kTypes)
        if (*group_type == type) return category;
    return "other";
}

// The tables are static, so the returned reference and the lists behind it last as long as the
// program. Each handler asks for the pool and checks the staff token itself.
const ModuleDescriptor& admin_groups_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "admin_groups_list", .fn = bind<admin_groups_list>(), .needs = Needs::None},
        {.name = "admin_group_set_visibility", .fn = bind<admin_group_set_visibility>(), .needs = Needs::None},
        {.name = "admin_group_force_delete", .fn = bind<admin_group_force_delete>(), .needs = Needs::None},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_admin_groups_console_index", ensure_console_index}};
    static constexpr ModuleDescriptor kModule{"admin_groups", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
