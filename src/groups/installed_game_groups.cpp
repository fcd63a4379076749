#include "groups/installed_game_groups.hpp"

#include <fmt/format.h>

#include <string>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/group_member_counts.hpp"
#include "core/guards.hpp"
#include "groups/group_records.hpp"
#include "groups/group_schema.hpp"

namespace qzn {

namespace {

constexpr int kMatchLimit = 50;

// A user game matches a group game on the same game id, or, when the group
// game's display name is longer than two bytes and the user game has a
// display name at all, when one name holds the other. The columns compare
// without regard to case (their collation), and LOCATE reads both names as
// plain text, so a "%" or "_" in a name is no wildcard; it also spares the
// LOWER() and pattern building per pair that make a name comparison cost
// three times as much over thousands of group games.
constexpr std::string_view kGameMatches =
    "(gg.game = ug.game_id OR (gg.display_name IS NOT NULL AND LENGTH(gg.display_name) > 2 AND "
    "TRIM(ug.display_name) <> '' AND (LOCATE(gg.display_name, ug.display_name) > 0 OR LOCATE(ug.display_name, "
    "gg.display_name) > 0)))";

// Each pair of a user game and a group comes once, however many of the
// group's game rows (one per server) match. Bound: the caller twice.
std::string match_installed_games_sql(std::string_view count) {
    return fmt::format(
        "SELECT ug.game_id AS user_game_id, ug.display_name AS user_game_name, ug.source AS user_game_source, g.id AS "
        "group_id, g.name AS group_name, g.icon AS group_icon, g.description AS group_description, {} AS member_count "
        "FROM (SELECT DISTINCT ug.id AS user_game, g.id AS group_id FROM user_games ug JOIN group_games gg ON {} JOIN "
        "`groups` g ON g.id = gg.group_id JOIN users u ON u.id = g.created_by WHERE ug.user_id = ? AND g.privacy = "
        "'public' AND u.tier IN ('official', 'owner') AND NOT EXISTS (SELECT 1 FROM group_members gm WHERE gm.group_id "
        "= g.id AND gm.user_id = ?)) pairs JOIN user_games ug ON ug.id = pairs.user_game JOIN `groups` g ON g.id = "
        "pairs.group_id ORDER BY member_count DESC, g.name ASC LIMIT {}",
        count, kGameMatches, kMatchLimit);
}
// The member counts as kept on write once every group's is there
// (`group_member_counts_kept`), else counted at the call.
const std::string kMatchInstalledGames = match_installed_games_sql(kMemberCountSql);
const std::string kKeptMatchInstalledGames = match_installed_games_sql(QZN_KEPT_MEMBER_COUNT("g"));

// A public group of an official account, not yet joined, that plays one of
// the caller's installed games.
struct InstalledGameGroup {
    std::string user_game_id;
    std::string user_game_name;
    std::string user_game_source;
    std::string group_id;
    std::string group_name;
    std::optional<std::string> group_icon;
    std::optional<std::string> group_description;
    std::int64_t member_count = 0;
};
constexpr std::string_view record_name(const InstalledGameGroup*) {
    return "InstalledGameGroup";
}
template <typename V, typename R>
requires same_record<R, InstalledGameGroup>
void visit(V& v, R& r) {
    v.field("user_game_id", r.user_game_id);
    v.field("user_game_name", r.user_game_name);
    v.field("user_game_source", r.user_game_source);
    v.field("group_id", r.group_id);
    v.field("group_name", r.group_name);
    v.field("group_icon", r.group_icon);
    v.field("group_description", r.group_description);
    v.field("member_count", r.member_count);
}

InstalledGameGroup match_of(const db::Row& row) {
    return InstalledGameGroup{
        str_or(row, "user_game_id"),
        str_or(row, "user_game_name"),
        str_or(row, "user_game_source"),
        str_or(row, "group_id"),
        str_or(row, "group_name"),
        opt_str_or_none(row, "group_icon"),
        opt_str_or_none(row, "group_description"),
        i64_or(row, "member_count"),
    };
}

std::vector<InstalledGameGroup> groups_match_installed_games(Ctx& ctx, const Caller& me, const NoArgs&) {
    const auto caller = me.user_id;
    ctx.require_db();
    ensure_groups_schema(ctx);
    const auto rows = db_step("groups_match_installed_games", [&] {
        return ctx.db().query(group_member_counts_kept(ctx) ? kKeptMatchInstalledGames : kMatchInstalledGames, caller,
                              caller);
    });
    std::vector<InstalledGameGroup> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(match_of(row));
    return out;
}

}  // namespace

const ModuleDescriptor& installed_game_groups_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "groups_match_installed_games", .fn = bind<groups_match_installed_games>(), .needs = Needs::Session},
    };
    static constexpr ModuleDescriptor kModule{"installed_game_groups", kCommands};
    return kModule;
}

}  // namespace qzn
