#include "parties/party_listings.hpp"

#include <fmt/format.h>

#include <string>
#include <vector>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/text.hpp"
#include "groups/group_authority.hpp"
#include "parties/party_access.hpp"
#include "parties/party_records.hpp"
#include "parties/party_tables.hpp"
#include "social/profile_columns.hpp"

namespace qzn {

namespace {

constexpr int kGroupListLimit = 100;
constexpr int kGlobalListLimit = 200;

// Whether a party is listed at all, as a column of its own: ended parties
// wait for the clean-up (an ended tournament a week), and the listings walk
// the live ones only, newest first, on the indexes below.
// The column is stored: the server computes an indexed virtual column again
// whenever it purges an old version of a row. A database that holds it as
// virtual has it made again, stored, with its indexes, once; then the
// statement finds its work done and is not sent.
constexpr std::string_view kLiveColumn =
    "ALTER TABLE `group_parties` DROP INDEX IF EXISTS `idx_party_public_live`, DROP INDEX IF EXISTS "
    "`idx_party_public_game_live`, DROP INDEX IF EXISTS `idx_party_group_live`, DROP COLUMN IF EXISTS `live`, "
    "ADD COLUMN `live` TINYINT(1) AS (`status` <> 'ended') PERSISTENT, "
    "ADD INDEX `idx_party_public_live` (`visibility`, `live`, `created_at`), "
    "ADD INDEX `idx_party_public_game_live` (`visibility`, `game_slug`, `live`, `created_at`), "
    "ADD INDEX `idx_party_group_live` (`group_id`, `live`, `created_at`)";

constexpr std::string_view kListingIndexes[] = {
    "CREATE INDEX IF NOT EXISTS `idx_party_visibility_created` ON `group_parties` (`visibility`, `created_at`)",
    "CREATE INDEX IF NOT EXISTS `idx_party_public_live` ON `group_parties` (`visibility`, `live`, `created_at`)",
    "CREATE INDEX IF NOT EXISTS `idx_party_public_game` ON `group_parties` (`visibility`, `game_slug`, `created_at`)",
    "CREATE INDEX IF NOT EXISTS `idx_party_public_game_live` ON `group_parties` (`visibility`, `game_slug`, `live`, "
    "`created_at`)",
    "CREATE INDEX IF NOT EXISTS `idx_party_group_live` ON `group_parties` (`group_id`, `live`, `created_at`)",
    "CREATE INDEX IF NOT EXISTS `idx_party_host` ON `group_parties` (`host_user_id`, `created_at`)",
    "CREATE INDEX IF NOT EXISTS `idx_party_host_live` ON `group_parties` (`host_user_id`, `live`, `created_at`)",
};

// The game-group mark of a group and the slug of its name.
constexpr std::string_view kSelectGameGroup =
    "SELECT kind, COALESCE(is_official, 0) AS is_official, LOWER(REPLACE(REPLACE(REPLACE(`name`, ' ', '-'), ':', "
    "''), '''', '')) AS name_slug FROM `groups` WHERE id = ? LIMIT 1";

// Each listing first picks the ids of the parties it shows, every branch on
// its own index and bounded by the limit, then reads the whole records of
// those ids only. Every branch names its index and its join order: the
// server's statistics (sampled, stale in a fresh table, an average over
// groups of very different sizes) would otherwise let it walk a group's
// ended parties on another index, or every party before the few picked.
// Bound: the caller (lobby password), then the branches' values.
// The parties of a group being deleted are left out.
std::string listing_statement(bool with_group, std::string_view picked_ids) {
    return fmt::format(
        "SELECT {}, {}{}{} FROM ({}) picked STRAIGHT_JOIN group_parties p ON p.id = picked.id STRAIGHT_JOIN users u ON "
        "u.id = p.host_user_id {} WHERE NOT {} ORDER BY p.created_at DESC",
        kPartySelect, kPartyViewerSelect, with_group ? ", " : "", with_group ? kPartyGroupSelect : "", picked_ids,
        with_group ? kPartyGroupJoin : "", kPartyGroupGone);
}

// A group's live parties, newest first, on the index of its live parties:
// the ended ones, however many, are not walked. Bound: the group id.
constexpr std::string_view kGroupLiveBranch =
    "SELECT p.id, p.created_at FROM group_parties p FORCE INDEX (idx_party_group_live) STRAIGHT_JOIN users hu ON "
    "hu.id = p.host_user_id WHERE p.group_id = ? AND p.live = 1 ORDER BY p.created_at DESC LIMIT {0}";

// Bound: the group id.
const std::string kGroupPartyIds =
    fmt::format("SELECT id FROM ({}) own ORDER BY created_at DESC LIMIT {}",
                fmt::format(fmt::runtime(kGroupLiveBranch), kGroupListLimit), kGroupListLimit);
// Bound: the group id, the game slug, the group id. The game's live public
// parties of other groups (on the index of a game's live public parties)
// join the group's own.
const std::string kGameGroupPartyIds = fmt::format(
    "SELECT id FROM (({1}) UNION ALL (SELECT p.id, p.created_at FROM group_parties p FORCE INDEX "
    "(idx_party_public_game_live) STRAIGHT_JOIN users hu ON hu.id = p.host_user_id WHERE p.visibility = 'public' AND "
    "p.game_slug = ? AND p.game_slug <> '' AND p.group_id <> ? AND p.live = 1 ORDER BY p.created_at DESC LIMIT {0})) "
    "both_kinds ORDER BY created_at DESC LIMIT {0}",
    kGroupListLimit, fmt::format(fmt::runtime(kGroupLiveBranch), kGroupListLimit));
// Bound: the caller twice. The parties of the caller's groups (his
// memberships first, then each group's live parties), every public one and
// the caller's own, each branch on the index of its live parties (a
// group's, the public ones, a host's): the ended ones of a group or a host,
// however many, are not walked.
const std::string kVisiblePartyIds = fmt::format(
    "SELECT id FROM ((SELECT p.id, p.created_at FROM group_members gm FORCE INDEX (idx_group_members_user) "
    "STRAIGHT_JOIN group_parties p FORCE INDEX (idx_party_group_live) ON p.group_id = gm.group_id COLLATE "
    "utf8mb4_unicode_ci AND p.live = 1 STRAIGHT_JOIN users hu ON hu.id = p.host_user_id WHERE gm.user_id = ? ORDER "
    "BY p.created_at DESC LIMIT {0}) UNION (SELECT p.id, p.created_at FROM group_parties p FORCE INDEX "
    "(idx_party_public_live) STRAIGHT_JOIN users hu ON hu.id = p.host_user_id WHERE p.visibility = 'public' AND "
    "p.live = 1 ORDER BY p.created_at DESC LIMIT {0}) UNION (SELECT p.id, p.created_at FROM group_parties p FORCE "
    "INDEX (idx_party_host_live) STRAIGHT_JOIN users hu ON hu.id = p.host_user_id WHERE p.host_user_id = ? AND "
    "p.live = 1 ORDER BY p.created_at DESC LIMIT {0})) visible ORDER BY created_at DESC LIMIT {0}",
    kGlobalListLimit);

const std::string kSelectGroupParties = listing_statement(false, kGroupPartyIds);
const std::string kSelectGameGroupParties = listing_statement(false, kGameGroupPartyIds);
const std::string kSelectVisibleParties = listing_statement(true, kVisiblePartyIds);

// What the listings need once the session is checked.
void prepare_listing(Ctx& ctx) {
    ctx.require_db();
    ensure_party_tables(ctx);
    ensure_username_style_column(ctx);
    ensure_party_listing_indexes(ctx);
}

// The group is checked before the session (Needs::None, the token a field).
struct PartyGroupListArgs {
    SessionToken token;
    std::string group_id;
};
constexpr std::string_view record_name(const PartyGroupListArgs*) {
    return "PartyGroupListArgs";
}
template <typename V, typename R>
requires same_record<R, PartyGroupListArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("groupId", r.group_id);
}

// The slug of the group's name when the group is an official game group;
// nothing otherwise, and when the group cannot be read (a lost server
// passes on: the list would be the wrong one).
std::optional<std::string> official_game_slug(Ctx& ctx, std::string_view group_id) {
    try {
        const auto row = ctx.db().query_one(kSelectGameGroup, group_id);
        if (!row || str_or(*row, "kind") != "game" || i64_or(*row, "is_official") == 0) return std::nullopt;
        return str_or(*row, "name_slug");
    } catch (const db::DbError& e) {
        pass_on_lost_server(e);
        return std::nullopt;
    }
}

template <typename ReadRow>
std::vector<GroupParty> parties_of(const db::Rows& rows, std::int32_t caller, ReadRow read_row) {
    std::vector<GroupParty> out;
    out.reserve(rows.size());
    for (const auto& row : rows) {
        auto party = read_row(row);
        apply_lobby_password_rule(party, caller, row);
        out.push_back(std::move(party));
    }
    return out;
}

std::vector<GroupParty> group_party_list(Ctx& ctx, const Caller&, const PartyGroupListArgs& r) {
    const std::string group_id(trim_ws(r.group_id));
    if (group_id.empty()) fail(kGroupMissing);
    const auto caller = require_session(ctx, r.token);
    prepare_listing(ctx);
    require_group_member(ctx, group_id, caller);
    const auto slug = official_game_slug(ctx, group_id);
    const auto rows = db_step("SELECT group_parties", [&] {
        if (slug && !slug->empty()) return ctx.db().query(kSelectGameGroupParties, caller, group_id, *slug, group_id);
        return ctx.db().query(kSelectGroupParties, caller, group_id);
    });
    return parties_of(rows, caller, party_from_row);
}

std::vector<GroupParty> parties_global_list(Ctx& ctx, const Caller& me, const NoArgs&) {
    prepare_listing(ctx);
    ensure_party_group_slug_column(ctx);
    const auto rows = db_step("SELECT parties_global_list", [&] {
        return ctx.db().query(kSelectVisibleParties, me.user_id, me.user_id, me.user_id);
    });
    return parties_of(rows, me.user_id, party_with_group_from_row);
}

GroupParty group_party_get(Ctx& ctx, const Caller& me, const PartyIdArgs& r) {
    ctx.require_db();
    return load_party(ctx, me.user_id, r.party_id);
}

}  // namespace

void ensure_party_listing_indexes(Ctx& ctx) {
    ensure_once(ctx, "group_parties listing indexes", [&] {
        db_step("group_parties listing indexes", [&] {
            auto conn = ctx.db().acquire();
            exec_schema_change(*conn, kLiveColumn);
            for (const auto statement : kListingIndexes) exec_schema_change(*conn, statement);
        });
    });
}

const ModuleDescriptor& party_listings_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "group_party_list", .fn = bind<group_party_list>(), .needs = Needs::None},
        {.name = "parties_global_list", .fn = bind<parties_global_list>(), .needs = Needs::Session},
        {.name = "group_party_get", .fn = bind<group_party_get>(), .needs = Needs::Session},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_party_listing_indexes", ensure_party_listing_indexes}};
    static constexpr ModuleDescriptor kModule{"party_listings", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
