/*
 * Runs the vote on two records: the match row, and a log of actions where step 0 opens the vote,
 * steps 1 to 6 are bans and mode votes start at step 7. A call checks its arguments before it
 * touches the tables, loads the match header, tests the header and the log against the phase it
 * needs, writes, and answers a state rebuilt from the log as it then stands. The phases must come
 * in that order, since a ban needs the captains stored at the opening and a mode vote needs the
 * map the sixth ban leaves. Turn length, maps left and closing follow the engine's rules, which
 * the timed path shares.
 */
#include "competition/mm_vote_commands.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "competition/mm_host_election.hpp"
#include "competition/mm_team_tables.hpp"
#include "competition/mm_vote_engine.hpp"
#include "core/args.hpp"
#include "core/db_steps.hpp"
#include "core/errors.hpp"
#include "core/binding.hpp"
#include "core/text.hpp"

namespace qzn {

namespace {

constexpr const char* kNotMember = "Tu n'es pas membre de ce match.";

constexpr std::string_view kSelectMemberTeam =
    "SELECT team FROM mm_team_match_members WHERE match_id = ? AND user_id = ? LIMIT 1";
constexpr std::string_view kSelectPartyHost = "SELECT host_user_id FROM group_parties WHERE id = ? LIMIT 1";
constexpr std::string_view kSelectFirstMember =
    "SELECT MIN(user_id) AS first_member FROM group_party_members WHERE party_id = ?";
// The opening row holds step 0 and both captains as "a|b" in `target`. IGNORE turns a second
// opening of the same match into a no-op instead of an error.
constexpr std::string_view kInsertInit =
    "INSERT IGNORE INTO mm_vote_actions (match_id, step, team, action, target, by_user_id) VALUES (?, 0, 'A', "
    "'init', ?, ?)";
constexpr std::string_view kInsertBan =
    "INSERT INTO mm_vote_actions (match_id, step, team, action, target, by_user_id) VALUES (?, ?, ?, 'ban_map', ?, ?)";
// The IS NULL test lets the first writer win: a map once chosen is not replaced.
constexpr std::string_view kSetMap = "UPDATE mm_team_match SET selected_map = ? WHERE id = ? AND selected_map IS NULL";
// An empty log gives 7, but a log holding just the opening row gives 0 + 1 = 1, a ban's step.
// `write_mode_vote` therefore raises the result to 7 at least.
constexpr std::string_view kSelectNextStep =
    "SELECT COALESCE(MAX(step), 6) + 1 AS next_step FROM mm_vote_actions WHERE match_id = ?";
constexpr std::string_view kDeletePrevVote =
    "DELETE FROM mm_vote_actions WHERE match_id = ? AND action = 'vote_mode' AND by_user_id = ?";
constexpr std::string_view kInsertVote =
    "INSERT INTO mm_vote_actions (match_id, step, team, action, target, by_user_id) VALUES (?, ?, ?, 'vote_mode', ?, "
    "?)";
constexpr std::string_view kCountMembers = "SELECT COUNT(*) FROM mm_team_match_members WHERE match_id = ?";
// Counts people, not rows, so the total can be compared with the number of members.
constexpr std::string_view kCountVoters =
    "SELECT COUNT(DISTINCT by_user_id) FROM mm_vote_actions WHERE match_id = ? AND action = 'vote_mode'";

// Two votes at once may pick the same step; the later one runs again.
constexpr int kVoteAttempts = 3;

// Every vote command reads the token, the match id and its choice, then
// checks the session, then the match id.
struct VoteMatchArgs {
    SessionToken token;
    std::int64_t match_id = 0;
};
constexpr std::string_view record_name(const VoteMatchArgs*) {
    return "VoteMatchArgs";
}
template <typename V, typename R>
requires same_record<R, VoteMatchArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("matchId", r.match_id);
}

// `target_map` is the raw text of the caller; the command trims and lowers it before any
// comparison.
struct BanMapArgs {
    SessionToken token;
    std::int64_t match_id = 0;
    std::string target_map;
};
constexpr std::string_view record_name(const BanMapArgs*) {
    return "BanMapArgs";
}
template <typename V, typename R>
requires same_record<R, BanMapArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("matchId", r.match_id);
    v.field("targetMap", r.target_map);
}

struct CastModeArgs {
    SessionToken token;
    std::int64_t match_id = 0;
    std::string mode;
};
constexpr std::string_view record_name(const CastModeArgs*) {
    return "CastModeArgs";
}
template <typename V, typename R>
requires same_record<R, CastModeArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("matchId", r.match_id);
    v.field("mode", r.mode);
}

void require_vote_tables(Ctx& ctx) {
    ctx.require_db();
    ensure_mm_team_tables(ctx);
}

// The text trimmed, its ASCII capitals lowered.
std::string normalized_choice(std::string_view text) {
    return to_lower_ascii(trim_ws(text));
}

// The comparison is exact and case-sensitive, so a caller's text must go through
// `normalized_choice` first; the pools are written in lower case.
bool in_pool(const std::vector<std::string>& pool, std::string_view name) {
    return std::find(pool.begin(), pool.end(), name) != pool.end();
}

// Answers nullopt for a user who is not in the match, which callers use as the membership test.
// The team is "A" or "B" as stored with the member.
std::optional<std::string> match_member_team(Ctx& ctx, std::int64_t match_id, std::int32_t user_id) {
    const auto row =
        db_step("SELECT member team", [&] { return ctx.db().query_one(kSelectMemberTeam, match_id, user_id); });
    if (!row) return std::nullopt;
    return str_or(*row, "team");
}

std::optional<std::int32_t> party_host_id(Ctx& ctx, std::int64_t party_id) {
    const auto row = db_step("SELECT party host", [&] { return ctx.db().query_one(kSelectPartyHost, party_id); });
    return row ? opt_i32_or_none(*row, "host_user_id") : std::nullopt;
}

// MIN over a party without members still gives one row, holding NULL, so the value has to be
// tested as well as the row.
std::optional<std::int32_t> party_first_member(Ctx& ctx, std::int64_t party_id) {
    const auto row =
        db_step("SELECT party first member", [&] { return ctx.db().query_one(kSelectFirstMember, party_id); });
    return row ? opt_i32_or_none(*row, "first_member") : std::nullopt;
}

// The party's host, else its member with the lowest id.
std::int32_t team_captain(Ctx& ctx, std::int64_t party_id, std::string_view team) {
    if (auto host = party_host_id(ctx, party_id)) return *host;
    if (auto first = party_first_member(ctx, party_id)) return *first;
    // Reached when the party has neither a host nor a member. The vote is then not opened, because
    // the opening row needs both captains.
    fail("Aucun membre dans la team {} — impossible d'élire un capitaine.", team);
}

// Reads the header again instead of reusing the command's own, since a ban or a vote may just have
// set the map, the mode or the status.
VoteState current_state(Ctx& ctx, std::int64_t match_id) {
    const auto header = load_vote_match_header(ctx, match_id);
    return build_vote_state(header, load_vote_actions(ctx, match_id));
}

// May be called again while the vote runs: the opening row is written once and later calls just
// answer the state.
VoteState mm_vote_propose(Ctx& ctx, const Caller& me, const VoteMatchArgs& r) {
    const auto match_id = r.match_id;
    const auto caller = me.user_id;
    require_team_match_id(match_id);
    require_vote_tables(ctx);
    const auto header = load_vote_match_header(ctx, match_id);
    if (!match_member_team(ctx, match_id, caller)) fail(kNotMember);
    // Six bans must leave one map, so at least seven are needed. A game without a pool has size 0
    // and is refused here too.
    if (map_pool_for_game(header.game_slug).size() < 7)
        fail("Aucun pool de maps configuré pour le jeu '{}'", header.game_slug);
    if (header.status != "vote_in_progress")
        fail("Le match doit être 'vote_in_progress' pour démarrer le vote (état : {}).", header.status);
    // The log is a temporary here, so the pointer found in it may be tested but not kept. This
    // test spares the captain lookups on a repeated call; two first calls at once are settled by
    // the INSERT IGNORE.
    if (!find_init_action(load_vote_actions(ctx, match_id))) {
        const auto captain_a = team_captain(ctx, header.team_a_party_id, "A");
        const auto captain_b = team_captain(ctx, header.team_b_party_id, "B");
        // A second opening, here or on another client, changes nothing: the
        // first captains stand.
        db_step("INSERT init",
                [&] { ctx.db().exec(kInsertInit, match_id, fmt::format("{}|{}", captain_a, captain_b), captain_a); });
    }
    // The log is read again so that the answer shows the stored captains, even when another
    // client's opening won. The header can be reused because opening the vote does not change the
    // match row.
    return build_vote_state(header, load_vote_actions(ctx, match_id));
}

// Writes ban `step`; the sixth also selects the one map left, in the same
// transaction. Answers how many maps the sixth ban left.
std::size_t write_ban(Ctx& ctx, std::int64_t match_id, std::int32_t step, std::string_view team, std::int32_t captain,
                      const std::string& map, const std::vector<std::string>& left_before) {
    // Both writes go through `tx`, not `ctx.db()`: a statement sent outside it would not share its
    // commit.
    auto tx = db_step("tx begin", [&] { return ctx.db().begin(); });
    db_step("INSERT ban", [&] { tx->exec(kInsertBan, match_id, step, std::string(team), map, captain); });
    std::size_t left = 0;
    if (step == kVoteBanCount) {
        std::optional<std::string> last;
        // `left_before` was read before this ban, so the banned map is skipped by name. With seven
        // maps and five bans it holds two names; one is skipped, `left` becomes 1 and `last` is
        // the other.
        for (const auto& candidate : left_before) {
            if (candidate == map) continue;
            ++left;
            last = candidate;
        }
        // The map is set when exactly one is left. Any other count goes back to the caller, which
        // reports it.
        if (left == 1) db_step("UPDATE selected_map", [&] { tx->exec(kSetMap, *last, match_id); });
    }
    db_step("tx commit", [&] { tx.commit(); });
    return left;
}

// The checks go from the text of the call to the match, then the log, then the turn, and the write
// comes last. The ban is recorded under the captain of the turn, whoever plays it.
VoteState mm_vote_ban_map(Ctx& ctx, const Caller& me, const BanMapArgs& r) {
    const auto match_id = r.match_id;
    const auto caller = me.user_id;
    require_team_match_id(match_id);
    const auto map = normalized_choice(r.target_map);
    // Bounds the length and the characters before the name is used in a query or an error text.
    if (!is_simple_slug(map, 64)) fail("Map invalide");
    require_vote_tables(ctx);
    const auto header = load_vote_match_header(ctx, match_id);
    if (header.status != "vote_in_progress") fail("Phase ban interdite (état match : {}).", header.status);
    if (header.selected_map) fail("La map est déjà sélectionnée.");
    const auto& pool = map_pool_for_game(header.game_slug);
    if (!in_pool(pool, map)) fail("Map '{}' hors du pool {} maps.", map, pool.size());
    const auto actions = load_vote_actions(ctx, match_id);
    const auto* init = find_init_action(actions);
    if (!init) fail("Vote pas initialisé — appelle mm_vote_propose d'abord.");
    const auto captains = parse_captains(init->target);
    if (!captains) fail("Init corrompu — capitaines illisibles.");
    const auto done = count_done_bans(actions);
    // The step follows from the number of bans in the log. After two bans it is 3, which is odd,
    // so team A and the first captain are on turn; after three it is 4, for team B.
    const std::int32_t step = done + 1;
    // With six bans done the step would be 7, which belongs to the mode votes.
    if (step > kVoteBanCount) fail("Tous les bans sont déjà faits.");
    const std::string team = step % 2 == 1 ? "A" : "B";
    const auto captain = step % 2 == 1 ? captains->first : captains->second;
    // The captain on turn may ban at once and needs no member lookup, being named in the opening
    // row.
    if (caller != captain) {
        // Another member may play a turn left idle for 30 whole seconds.
        const auto started = last_action_time_upto(actions, done, header.now_ts);
        // Refuses while 29 seconds or fewer have passed and accepts from 30, the same limit at
        // which `resolve_vote_timeouts` bans by itself. The first turn counts from the opening
        // row. With the last action at 1000, another member is accepted from 1030.
        if (header.now_ts - started <= kVoteBanTurnSecs - 1)
            fail("Tour du capitaine team {} (user {}). Pas encore le tien.", team, captain);
        // Members of either team pass: the team found here is not compared with the team on turn.
        if (!match_member_team(ctx, match_id, caller)) fail(kNotMember);
    }
    // Computed from the log read before the write, as `write_ban` expects. The name is known to be
    // in the pool by now, so its absence here means it was banned.
    const auto left_before = maps_left(pool, actions);
    if (!in_pool(left_before, map)) fail("Map '{}' déjà bannie.", map);
    const auto left = write_ban(ctx, match_id, step, team, captain, map, left_before);
    if (step == kVoteBanCount && left != 1) fail("Bug pick-ban : {} maps restantes après 6 bans (attendu 1).", left);
    return current_state(ctx, match_id);
}

// Replaces the caller's vote, in one transaction: the earlier vote is never
// lost without the new one. The step is taken above every step so far.
void write_mode_vote(Ctx& ctx, std::int64_t match_id, std::int32_t caller, const std::string& team,
                     const std::string& mode) {
    // Each attempt opens its own transaction and reads the next step anew. Duplicates on the first
    // and second attempts lead to another try; on the third the error is logged and reported.
    for (int attempt = 1;; ++attempt) {
        auto tx = db_step("tx begin", [&] { return ctx.db().begin(); });
        const auto next = db_step("SELECT next step", [&] {
            const auto row = tx->query_one(kSelectNextStep, match_id);
            return row ? i64_or(*row, "next_step", 7) : 7;
        });
        // Keeps votes out of the ban steps: a log with just the opening row gives 1, raised to 7.
        // With steps 0 to 8 present the result is 9.
        const auto step = static_cast<std::int32_t>(std::max<std::int64_t>(next, kVoteBanCount + 1));
        // Runs after the next step was read, so the new vote gets a higher step than the one it
        // replaces, even if that one was the last in the log.
        db_step("DELETE prev vote_mode", [&] { tx->exec(kDeletePrevVote, match_id, caller); });
        // This insert is not passed through `db_step`, because the catch below has to see the
        // `DbError` itself to tell a taken step from another failure.
        try {
            tx->exec(kInsertVote, match_id, step, team, mode, caller);
        } catch (const db::DbError& e) {
            if (e.is_duplicate_key() && attempt < kVoteAttempts) continue;
            kDbLog.warn("INSERT vote_mode: {}", e.what());
            fail("INSERT vote_mode: {}", e.what());
        }
        db_step("tx commit", [&] { tx.commit(); });
        return;
    }
}

// A member may vote again to change mode until the mode is selected; `write_mode_vote` removes the
// earlier row, so a person counts once in the tally.
VoteState mm_vote_cast_mode(Ctx& ctx, const Caller& me, const CastModeArgs& r) {
    const auto match_id = r.match_id;
    const auto caller = me.user_id;
    require_team_match_id(match_id);
    const auto mode = normalized_choice(r.mode);
    if (!is_simple_slug(mode, 32)) fail("Mode invalide");
    require_vote_tables(ctx);
    const auto header = load_vote_match_header(ctx, match_id);
    if (header.status != "vote_in_progress") fail("Vote mode interdit (état match : {}).", header.status);
    if (!header.selected_map) fail("Map pas encore sélectionnée — phase ban en cours.");
    if (header.selected_mode) fail("Mode déjà sélectionné.");
    const auto& pool = mode_pool_for_game(header.game_slug);
    if (!in_pool(pool, mode)) fail("Mode '{}' hors pool {} modes.", mode, pool.size());
    const auto team = match_member_team(ctx, match_id, caller);
    if (!team) fail(kNotMember);
    write_mode_vote(ctx, match_id, caller, *team, mode);
    // Counted after the vote is committed, so the caller's own vote is included. If the two last
    // voters both see a full count, both try to close, and the IS NULL test on the mode lets one
    // choice stand.
    const auto members = db_step("COUNT members", [&] { return ctx.db().query_one(kCountMembers, match_id)->i64(0); });
    const auto voters = db_step("COUNT votes", [&] { return ctx.db().query_one(kCountVoters, match_id)->i64(0); });
    // Without the test on `members`, a match with no member rows would pass as 0 >= 0. The log is
    // loaded anew so that the tally holds the vote just written.
    if (members > 0 && voters >= members) close_mode_vote(ctx, match_id, load_vote_actions(ctx, match_id));
    return current_state(ctx, match_id);
}

// Reading can write: overdue turns are played before the state is built, so the answer does not
// show a turn that has already run out. The caller need not be a member.
VoteState mm_vote_state(Ctx& ctx, const Caller&, const VoteMatchArgs& r) {
    const auto match_id = r.match_id;
    require_team_match_id(match_id);
    require_vote_tables(ctx);
    resolve_vote_timeouts(ctx, match_id);
    return current_state(ctx, match_id);
}

}  // namespace

const ModuleDescriptor& mm_vote_commands_module() {
    // The tables are static because the descriptor refers to them and is handed out by reference.
    static constexpr CommandBinding kCommands[] = {
        {.name = "mm_vote_propose", .fn = bind<mm_vote_propose>(), .needs = Needs::Session},
        {.name = "mm_vote_ban_map", .fn = bind<mm_vote_ban_map>(), .needs = Needs::Session},
        {.name = "mm_vote_cast_mode", .fn = bind<mm_vote_cast_mode>(), .needs = Needs::Session},
        {.name = "mm_vote_state", .fn = bind<mm_vote_state>(), .needs = Needs::Session},
    };
    static constexpr ModuleDescriptor kModule{"mm_vote_commands", kCommands};
    return kModule;
}

}  // namespace qzn
