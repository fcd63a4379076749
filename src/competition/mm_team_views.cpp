/*
 * Answers three session commands that read team matchmaking: a group's waiting queue, one match
 * with its players and votes, and the match history. Each handler checks its arguments first, then
 * requires the database, makes sure the tables exist, runs its queries in labelled steps and turns
 * the rows into records. The history alone builds its SQL at run time; text and bound values grow
 * side by side, so the values must be appended in the order of their placeholders.
 */
#include "competition/mm_team_views.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "competition/mm_team_records.hpp"
#include "competition/mm_team_tables.hpp"
#include "core/args.hpp"
#include "core/db_steps.hpp"
#include "core/errors.hpp"
#include "core/game_slug.hpp"
#include "core/binding.hpp"
#include "core/text.hpp"

namespace qzn {

namespace {

constexpr std::int64_t kDefaultHistoryPage = 20;
// Larger requests are cut to this rather than refused.
constexpr std::int64_t kMaxHistoryPage = 100;

// The waiting parties of one group and game, longest waiting first.
const std::string kSelectQueueList = fmt::format(
    "SELECT {} FROM mm_team_queue q WHERE q.group_id = ? AND q.game_slug = ? AND q.status = 'waiting' ORDER BY "
    "q.joined_at ASC",
    kTeamQueueEntryColumns);

// The history request after cleaning. An absent filter adds no condition, and those present are
// combined with AND.
struct HistoryFilter {
    std::optional<std::string> game_slug;
    std::optional<std::string> group_id;
    std::optional<std::int32_t> user_id;
    // A number of rows, not a page number.
    std::int64_t page = kDefaultHistoryPage;
};

// The conditions of the game and player filters, and their values in order.
void add_common_conditions(const HistoryFilter& filter, std::string& sql, std::vector<db::Value>& values) {
    if (filter.game_slug) {
        sql += " AND m.game_slug = ?";
        values.emplace_back(*filter.game_slug);
    }
    if (filter.user_id) {
        // A subquery instead of a join keeps `m` the only table in the FROM clause, so the same
        // text fits the plain query and both halves of the group query.
        sql += " AND m.id IN (SELECT mm.match_id FROM mm_team_match_members mm WHERE mm.user_id = ?)";
        values.emplace_back(std::int64_t{*filter.user_id});
    }
}

// Newest first; matches made in the same second keep a stable order.
constexpr std::string_view kHistoryOrder = " ORDER BY m.started_at DESC, m.id DESC LIMIT ?";

// A group's matches are those where either side's stored group is the
// group: each side is read through its own index and the two newest pages
// are merged, so a page never sorts every match of the table.
std::string history_sql(const HistoryFilter& filter, std::vector<db::Value>& values) {
    if (!filter.group_id) {
        // The always-true condition lets each filter start with " AND", whether or not another
        // came before it.
        auto sql = fmt::format("SELECT {} FROM mm_team_match m WHERE 1=1", kTeamMatchSummaryColumns);
        add_common_conditions(filter, sql, values);
        sql += kHistoryOrder;
        values.emplace_back(filter.page);
        return sql;
    }
    std::string sql = "SELECT ";
    sql += kTeamMatchSummaryColumns;
    sql += " FROM (";
    bool first = true;
    // UNION also drops duplicates, so a match between two parties of the same group is listed
    // once. For group "g1", game "arena" and a page of 20, the bound values are g1, arena, 20, g1,
    // arena, 20, 20.
    for (const auto side : {"team_a_group_id", "team_b_group_id"}) {
        if (!first) sql += " UNION ";
        first = false;
        // A placeholder cannot stand for a column name, so the name is written into the text; it
        // comes only from the two literals above. The parentheses tie ORDER BY and LIMIT to this
        // half instead of the whole union.
        sql += fmt::format("(SELECT m.id FROM mm_team_match m WHERE m.{} = ?", side);
        values.emplace_back(*filter.group_id);
        add_common_conditions(filter, sql, values);
        sql += kHistoryOrder;
        // A full page per side is enough, since no match beyond a side's newest 20 can be among
        // the newest 20 overall. The merge then handles at most 40 ids.
        values.emplace_back(filter.page);
        sql += ")";
    }
    sql += ") AS g JOIN mm_team_match m ON m.id = g.id";
    // Sorted and cut again, because the union promises no order and may hold up to two pages.
    sql += kHistoryOrder;
    values.emplace_back(filter.page);
    return sql;
}

struct TeamQueueListArgs {
    SessionToken token;
    std::string group_id;
    std::string game_slug;
};
// Chosen by the pointer's type alone; the pointer is never read.
constexpr std::string_view record_name(const TeamQueueListArgs*) {
    return "TeamQueueListArgs";
}
template <typename V, typename R>
requires same_record<R, TeamQueueListArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("groupId", r.group_id);
    v.field("gameSlug", r.game_slug);
}

struct TeamMatchArgs {
    SessionToken token;
    // The default 0 lies below the smallest id the handler accepts.
    std::int64_t match_id = 0;
};
constexpr std::string_view record_name(const TeamMatchArgs*) {
    return "TeamMatchArgs";
}
template <typename V, typename R>
requires same_record<R, TeamMatchArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("matchId", r.match_id);
}

struct TeamHistoryArgs {
    SessionToken token;
    std::optional<std::int32_t> user_id;
    std::optional<std::string> group_id;
    std::optional<std::string> game_slug;
    std::optional<std::int64_t> limit;
};
constexpr std::string_view record_name(const TeamHistoryArgs*) {
    return "TeamHistoryArgs";
}
template <typename V, typename R>
requires same_record<R, TeamHistoryArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("userId", r.user_id);
    v.field("groupId", r.group_id);
    v.field("gameSlug", r.game_slug);
    v.field("limit", r.limit);
}

// The trimmed group is the one searched for, so " g1 " finds "g1" and a text of blanks is refused.
// Likewise the query gets the slug returned by the validation, not the raw text.
std::vector<TeamQueueEntry> mm_team_queue_list(Ctx& ctx, const Caller&, const TeamQueueListArgs& r) {
    const auto group_id = std::string(trim_ws(r.group_id));
    if (group_id.empty()) fail("Groupe manquant");
    const auto game_slug = validate_game_slug(r.game_slug);
    if (!game_slug) fail("Jeu invalide (alphanumérique, max 64 caractères)");
    ctx.require_db();
    ensure_mm_team_tables(ctx);
    const auto rows =
        db_step("SELECT mm_team_queue_list", [&] { return ctx.db().query(kSelectQueueList, group_id, *game_slug); });
    return team_queue_entries_of(rows);
}

// Null for an unknown match.
std::optional<TeamMatch> mm_team_match_get(Ctx& ctx, const Caller&, const TeamMatchArgs& r) {
    const auto match_id = r.match_id;
    if (match_id <= 0) fail("match_id invalide");
    ctx.require_db();
    ensure_mm_team_tables(ctx);
    auto conn = ctx.db().acquire();
    const auto row = db_step("SELECT mm_team_match", [&] { return conn->query_one(kSelectTeamMatch, match_id); });
    // An unknown match ends here, before the player and vote queries.
    if (!row) return std::nullopt;
    auto members = db_step("SELECT mm_team_match_members",
                           [&] { return team_match_members_of(conn->query(kSelectTeamMatchMembers, match_id)); });
    auto votes =
        db_step("SELECT mm_vote_actions", [&] { return vote_actions_of(conn->query(kSelectVoteActions, match_id)); });
    return team_match_of(*row, std::move(members), std::move(votes));
}

// Treats blank text as not given: "  " means no filter, while " arena " becomes "arena".
std::optional<std::string> given_text(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const auto trimmed = trim_ws(*text);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

std::vector<TeamMatchSummary> mm_team_match_history(Ctx& ctx, const Caller&, const TeamHistoryArgs& r) {
    const auto& user_id = r.user_id;
    const auto& raw_group = r.group_id;
    const auto& raw_game = r.game_slug;
    const auto& limit = r.limit;
    HistoryFilter filter;
    // A limit of 500 becomes 100, and 0 or -5 becomes 1; no limit at all gives 20.
    filter.page = limit ? std::clamp<std::int64_t>(*limit, 1, kMaxHistoryPage) : kDefaultHistoryPage;
    if (const auto game = given_text(raw_game)) {
        filter.game_slug = validate_game_slug(*game);
        // A blank game was already taken as no filter, so only a non-blank, invalid one fails.
        // Without this check, the empty result would silently widen the history to all games.
        if (!filter.game_slug) fail("Jeu invalide");
    }
    filter.group_id = given_text(raw_group);
    filter.user_id = user_id;
    ctx.require_db();
    ensure_mm_team_tables(ctx);
    std::vector<db::Value> values;
    // This call also fills `values`, so it must come before the query that binds them.
    const auto sql = history_sql(filter, values);
    const auto rows = db_step("SELECT mm_team_match_history",
                              [&] { return ctx.db().acquire()->query(sql, std::span<const db::Value>(values)); });
    return team_match_summaries_of(rows);
}

}  // namespace

// Lists no schema step of its own; each handler ensures the tables when called.
const ModuleDescriptor& mm_team_views_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "mm_team_queue_list", .fn = bind<mm_team_queue_list>(), .needs = Needs::Session},
        {.name = "mm_team_match_get", .fn = bind<mm_team_match_get>(), .needs = Needs::Session},
        {.name = "mm_team_match_history", .fn = bind<mm_team_match_history>(), .needs = Needs::Session},
    };
    static constexpr ModuleDescriptor kModule{"mm_team_views", kCommands};
    return kModule;
}

}  // namespace qzn
