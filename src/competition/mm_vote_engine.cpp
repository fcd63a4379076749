/*
 * Turns a match's log of vote actions into a state, and moves a stalled vote on. The log decides:
 * the number of bans gives the turn, the latest action starts its clock, and the sixth ban starts
 * the clock of the mode vote. `resolve_vote_timeouts` plays what is overdue, first a ban, then the
 * closing of the mode vote, and is reached both from a state read and from the sweep over all
 * matches still voting. Several clients may do this at once, so writes rely on duplicate keys and
 * on IS NULL tests to let the first one win. Times are compared with the database clock carried in
 * the header.
 */
#include "competition/mm_vote_engine.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <map>

#include "competition/mm_team_records.hpp"
#include "competition/mm_team_tables.hpp"
#include "core/db_steps.hpp"
#include "core/errors.hpp"
#include "core/log.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"mm_vote tick"};

// The header carries the database's clock: every countdown and time-out of
// the call compares the log's times with it.
constexpr std::string_view kSelectHeader =
    "SELECT game_slug, status, team_a_party_id, team_b_party_id, selected_map, selected_mode, UNIX_TIMESTAMP() AS "
    "now_ts FROM mm_team_match WHERE id = ? LIMIT 1";
constexpr std::string_view kInsertAutoBan =
    "INSERT INTO mm_vote_actions (match_id, step, team, action, target, by_user_id) VALUES (?, ?, ?, 'ban_map', ?, ?)";
// Like the map set by a captain's ban, this one is written just while no map is selected.
constexpr std::string_view kSetMapAuto =
    "UPDATE mm_team_match SET selected_map = ? WHERE id = ? AND selected_map IS NULL";
constexpr std::string_view kSetMode =
    "UPDATE mm_team_match SET selected_mode = ? WHERE id = ? AND selected_mode IS NULL";
// Starts the match if it is still voting and has both choices. Run a second time it matches no
// row, so a match that has moved on is not set back.
constexpr std::string_view kSetRunning =
    "UPDATE mm_team_match SET status = 'running' WHERE id = ? AND status = 'vote_in_progress' AND selected_map IS NOT "
    "NULL AND selected_mode IS NOT NULL";
// Read through `idx_mm_team_match_vote`: only the matches still voting.
// The sweep's work: the matches it reads below.
constexpr std::string_view kSweepWork =
    "EXISTS (SELECT 1 FROM mm_team_match WHERE status = 'vote_in_progress' AND selected_mode IS NULL)";
// `kSweepWork` repeats this condition. Change both together, or the work test and the sweep would
// look at different matches.
constexpr std::string_view kSelectVoting =
    "SELECT id FROM mm_team_match WHERE status = 'vote_in_progress' AND selected_mode IS NULL";
// The view has one row per indexed column, so an existing index counts 2 here. Test for zero, not
// for one.
constexpr std::string_view kCountSweepIndex =
    "SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = "
    "'mm_team_match' AND INDEX_NAME = 'idx_mm_team_match_vote'";
constexpr std::string_view kAddSweepIndex =
    "ALTER TABLE `mm_team_match` ADD INDEX `idx_mm_team_match_vote` (`status`, `selected_mode`)";

// The pools are returned by reference, so an unknown game needs an empty list that outlives the
// call.
const std::vector<std::string> kNoPool;
// Each map pool holds seven names, so that six bans leave exactly one. Keep them in lower case, as
// players' choices are lowered before the comparison. Their order matters too: `auto_ban_pick`
// picks by position among the maps left.
const std::vector<std::string> kMinecraftMaps = {"survival_world", "creative_flat", "skywars",    "bedwars",
                                                 "the_bridge",     "hub_lobby",     "sky_islands"};
const std::vector<std::string> kRustMaps = {"procedural_01", "procedural_02", "procedural_03", "procedural_04",
                                            "barren",        "hapis_island",  "savas_island"};
const std::vector<std::string> kCs2Maps = {"de_dust2",   "de_mirage", "de_inferno", "de_nuke",
                                           "de_ancient", "de_anubis", "de_vertigo"};
// Mode names must be lower case and at most 32 characters of letters, digits, '-' or '_', or
// `mm_vote_cast_mode` would refuse them.
const std::vector<std::string> kMinecraftModes = {"survival", "creative", "adventure"};
const std::vector<std::string> kRustModes = {"vanilla", "modded_pvp", "modded_pve"};
const std::vector<std::string> kCs2Modes = {"competitive", "casual", "wingman"};

VoteAction vote_action(const db::Row& row) {
    VoteAction a;
    a.match_id = i64_or(row, "match_id");
    a.step = i32_or(row, "step");
    a.team = str_or(row, "team");
    a.action = str_or(row, "action");
    a.target = str_or(row, "target");
    a.by_user_id = i32_or(row, "by_user_id");
    // Kept as text; `parse_iso_utc` reads it when a clock is needed.
    a.acted_at = str_or(row, "ts");
    return a;
}

// The step must be 1 to 6 as well, so a ban row outside that range does not move the turn.
bool is_ban(const VoteAction& a) {
    return a.action == "ban_map" && a.step >= 1 && a.step <= kVoteBanCount;
}

const VoteAction* find_sixth_ban(const std::vector<VoteAction>& actions) {
    for (const auto& a : actions)
        if (a.step == kVoteBanCount && a.action == "ban_map") return &a;
    return nullptr;
}

// Teams alternate from A: A, B, A, B, A, B, three bans each. `mm_vote_ban_map` applies the same
// parity on its own, so the two must agree.
std::string_view turn_team(std::int32_t step) {
    return step % 2 == 1 ? "A" : "B";
}

std::int64_t not_below_zero(std::int64_t value) {
    return value > 0 ? value : 0;
}

// Plays the overdue turn `step`; false when another client played it first.
bool play_auto_ban(Ctx& ctx, std::int64_t match_id, std::int32_t step, std::int32_t captain,
                   const std::vector<std::string>& pool, const std::vector<VoteAction>& actions) {
    const auto left = maps_left(pool, actions);
    // The pick depends just on the match, the step and the maps left, so two clients that read the
    // same log choose the same map.
    const auto pick = auto_ban_pick(match_id, step, left);
    // The sixth ban and the map it leaves are written together: a ban is
    // never recorded without the map the vote then needs.
    auto tx = db_step("tx begin", [&] { return ctx.db().begin(); });
    try {
        tx->exec(kInsertAutoBan, match_id, step, std::string(turn_team(step)), pick, captain);
    } catch (const db::DbError& e) {
        // The step is taken: another client got there first. Returning before the commit leaves
        // its ban as the one recorded, and the caller reads the log again.
        if (e.is_duplicate_key()) return false;
        kDbLog.warn("INSERT auto-ban: {}", e.what());
        fail("INSERT auto-ban: {}", e.what());
    }
    if (step == kVoteBanCount) {
        // `left` still holds the picked map. With de_nuke and de_vertigo left and de_nuke picked,
        // `rest` is de_vertigo alone, which becomes the selected map.
        std::vector<std::string> rest;
        for (const auto& map : left)
            if (map != pick) rest.push_back(map);
        if (rest.size() == 1)
            db_step("UPDATE selected_map (auto)", [&] { tx->exec(kSetMapAuto, rest.front(), match_id); });
    }
    db_step("tx commit", [&] { tx.commit(); });
    return true;
}

// Bans every overdue turn, starting from the log as read; a fresh ban starts
// the next turn's 30 s, so with one clock for all a call plays at most one.
// Answers the number of bans made by then.
std::int32_t resolve_ban_turns(Ctx& ctx, std::int64_t match_id, const VoteMatchHeader& header,
                               std::pair<std::int32_t, std::int32_t> captains, std::vector<VoteAction> actions) {
    const auto& pool = map_pool_for_game(header.game_slug);
    // A game without maps has nothing to ban, so the count is answered as it stands.
    if (pool.empty()) return count_done_bans(actions);
    for (bool first = true;; first = false) {
        // The first pass uses the log the caller has already read; later ones must see the ban
        // just written, by this client or another.
        if (!first) actions = load_vote_actions(ctx, match_id);
        const auto done = count_done_bans(actions);
        if (done >= kVoteBanCount) return done;
        const std::int32_t step = done + 1;
        const auto reference = last_action_time_upto(actions, done, header.now_ts);
        // A turn is overdue at 30 seconds exactly. With the last action at 1000 nothing happens at
        // 1029, and the ban is played at 1030.
        if (header.now_ts - reference < kVoteBanTurnSecs) return done;
        // With no map left `auto_ban_pick` would answer an empty name, which must not be recorded
        // as a ban.
        if (maps_left(pool, actions).empty()) return done;
        const auto captain = step % 2 == 1 ? captains.first : captains.second;
        if (!play_auto_ban(ctx, match_id, step, captain, pool, actions)) {
            // Another client played this turn: read its row, unless the step
            // is held by something that is not a ban.
            if (count_done_bans(load_vote_actions(ctx, match_id)) <= done)
                fail("INSERT auto-ban: step {} already taken", step);
        }
    }
}

}  // namespace

// Slugs are matched exactly, case included. An unknown one gets the empty pool, which callers test
// by its size.
const std::vector<std::string>& map_pool_for_game(std::string_view game_slug) {
    if (game_slug == "minecraft") return kMinecraftMaps;
    if (game_slug == "rust") return kRustMaps;
    if (game_slug == "cs2") return kCs2Maps;
    return kNoPool;
}

const std::vector<std::string>& mode_pool_for_game(std::string_view game_slug) {
    if (game_slug == "minecraft") return kMinecraftModes;
    if (game_slug == "rust") return kRustModes;
    if (game_slug == "cs2") return kCs2Modes;
    return kNoPool;
}

// Fails when the match does not exist, so callers can use the header without a test. An unset map
// or mode stays nullopt, and that is how the phases are told apart.
VoteMatchHeader load_vote_match_header(Ctx& ctx, std::int64_t match_id) {
    const auto row = db_step("SELECT match header", [&] { return ctx.db().query_one(kSelectHeader, match_id); });
    if (!row) fail("Match introuvable");
    VoteMatchHeader h;
    h.game_slug = str_or(*row, "game_slug");
    h.status = str_or(*row, "status");
    h.team_a_party_id = i64_or(*row, "team_a_party_id");
    h.team_b_party_id = i64_or(*row, "team_b_party_id");
    h.selected_map = opt_str_or_none(*row, "selected_map");
    h.selected_mode = opt_str_or_none(*row, "selected_mode");
    h.now_ts = i64_or(*row, "now_ts");
    return h;
}

// Answers an empty list for a vote not yet opened. The searches below go by step and action, not
// by position in the list.
std::vector<VoteAction> load_vote_actions(Ctx& ctx, std::int64_t match_id) {
    const auto rows = db_step("SELECT vote actions", [&] { return ctx.db().query(kSelectVoteActions, match_id); });
    std::vector<VoteAction> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(vote_action(row));
    return out;
}

// Counts in the proleptic Gregorian calendar with no time zone or leap seconds. The fields are not
// checked for range; they are added as they come.
std::int64_t civil_to_unix_secs(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour,
                                std::int64_t minute, std::int64_t second) {
    // Days from 1970-01-01, counting years from March so that the leap day
    // falls last, in eras of 400 years (146097 days).
    const std::int64_t y = month <= 2 ? year - 1 : year;
    // Rounds down for negative years as well, where plain division would round toward zero: y = -1
    // gives -400 / 400 = -1, and `yoe` is then 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // March becomes 0, and January and February become 10 and 11 of the year before.
    const std::int64_t mp = month > 2 ? month - 3 : month + 9;
    // The fraction gives the days before the month, counted from March: April (1) gives 155 / 5 =
    // 31 and May (2) gives 308 / 5 = 61.
    const std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the number of days from 0000-03-01 to 1970-01-01. For 1970-01-01 the era is 4 and
    // `doe` is 135080, so 584388 + 135080 - 719468 = 0.
    const std::int64_t days = era * 146097 + doe - 719468;
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

// Reads a decimal number of at most four characters, the sign included: "07" gives 7, "-5" gives
// -5, while "-", "" and "1a" give nullopt. The limit also rules out overflow.
std::optional<std::int64_t> parse_small_int(std::string_view field) {
    if (field.empty() || field.size() > 4) return std::nullopt;
    bool negative = false;
    std::string_view digits = field;
    if (field.front() == '+' || field.front() == '-') {
        negative = field.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

// Reads a time such as "1970-01-02T00:00:30Z", here 86400 + 30 = 86430. Text of another length,
// without the final Z or with an unreadable number gives `now`, so no time seems to have passed
// since that action.
std::int64_t parse_iso_utc(std::string_view acted_at, std::int64_t now) {
    if (acted_at.size() != 20 || acted_at[19] != 'Z') return now;
    // The numbers are taken at fixed offsets; the characters between them are not looked at.
    const auto year = parse_small_int(acted_at.substr(0, 4));
    const auto month = parse_small_int(acted_at.substr(5, 2));
    const auto day = parse_small_int(acted_at.substr(8, 2));
    const auto hour = parse_small_int(acted_at.substr(11, 2));
    const auto minute = parse_small_int(acted_at.substr(14, 2));
    const auto second = parse_small_int(acted_at.substr(17, 2));
    if (!year || !month || !day || !hour || !minute || !second) return now;
    return civil_to_unix_secs(*year, *month, *day, *hour, *minute, *second);
}

// Reads the "a|b" of the opening row: "12|34" gives 12 and 34, while "12" and "12|" give nullopt.
// Both numbers must be readable, as half a pair is of no use to the turns.
std::optional<std::pair<std::int32_t, std::int32_t>> parse_captains(std::string_view target) {
    const auto bar = target.find('|');
    if (bar == std::string_view::npos) return std::nullopt;
    auto rest = target.substr(bar + 1);
    // Text after a second bar is dropped, so "12|34|x" still reads as 12 and 34.
    if (const auto next = rest.find('|'); next != std::string_view::npos) rest = rest.substr(0, next);
    const auto read = [](std::string_view text) -> std::optional<std::int32_t> {
        // `from_chars` takes a minus sign but no plus, so one leading plus is removed first.
        if (!text.empty() && text.front() == '+') text.remove_prefix(1);
        if (text.empty()) return std::nullopt;
        std::int32_t value = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The whole text must be used up: "12a" stops at the letter and is refused. A number too
        // large for 32 bits sets `ec`.
        if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
        return value;
    };
    const auto a = read(target.substr(0, bar));
    const auto b = read(rest);
    if (!a || !b) return std::nullopt;
    return std::pair{*a, *b};
}

// Callers take this count plus one as the next step, which holds as long as the ban steps follow
// each other from 1 without gaps.
std::int32_t count_done_bans(const std::vector<VoteAction>& actions) {
    return static_cast<std::int32_t>(std::count_if(actions.begin(), actions.end(), is_ban));
}

// Finds when the current turn began: the latest time among actions up to `step`, the opening
// included. With the opening at 100 and ban 1 at 110, step 1 gives 110. With no such action it
// answers `now`, so nothing counts as elapsed.
std::int64_t last_action_time_upto(const std::vector<VoteAction>& actions, std::int32_t step, std::int64_t now) {
    std::optional<std::int64_t> latest;
    for (const auto& a : actions) {
        if (a.step > step) continue;
        const auto at = parse_iso_utc(a.acted_at, now);
        if (!latest || at > *latest) latest = at;
    }
    return latest.value_or(now);
}

// Accepts ASCII letters, digits, '-' and '_', from one byte up to `max` included. The ranges are
// spelled out so that the locale plays no part.
bool is_simple_slug(std::string_view text, std::size_t max) {
    if (text.empty() || text.size() > max) return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

// The pointer aims into `actions`: keep that vector alive and unchanged while it is used.
const VoteAction* find_init_action(const std::vector<VoteAction>& actions) {
    for (const auto& a : actions)
        if (a.step == 0 && a.action == "init") return &a;
    return nullptr;
}

// Keeps the order of the pool, on which the automatic pick depends. A banned name that is not in
// the pool, or is banned twice, makes no difference.
std::vector<std::string> maps_left(const std::vector<std::string>& pool, const std::vector<VoteAction>& actions) {
    std::vector<std::string> left;
    for (const auto& map : pool) {
        const bool banned = std::any_of(actions.begin(), actions.end(),
                                        [&](const VoteAction& a) { return a.action == "ban_map" && a.target == map; });
        if (!banned) left.push_back(map);
    }
    return left;
}

std::string auto_ban_pick(std::int64_t match_id, std::int32_t step, const std::vector<std::string>& left) {
    // Also keeps the modulo at the end from dividing by zero.
    if (left.empty()) return {};
    // SplitMix64's increment and finalizer over the match and the step.
    constexpr std::uint64_t kGolden = 0x9e3779b97f4a7c15ULL;
    constexpr std::uint64_t kMix1 = 0xbf58476d1ce4e5b9ULL;
    constexpr std::uint64_t kMix2 = 0x94d049bb133111ebULL;
    // Unsigned arithmetic wraps by definition, so the result is the same on every platform.
    // Changing a constant or a shift changes the picks.
    std::uint64_t x = (static_cast<std::uint64_t>(match_id) * kGolden) ^
                      (static_cast<std::uint64_t>(static_cast<std::int64_t>(step)) * kMix1);
    x ^= x >> 30;
    x *= kMix1;
    x ^= x >> 27;
    x *= kMix2;
    x ^= x >> 31;
    return left[x % left.size()];
}

// The most votes win, then the most votes from team A, then the smallest name. With casual and
// wingman at two votes each, one and two of them from team A, wingman wins. Without any vote the
// answer is nullopt.
std::optional<std::string> mode_vote_winner(const std::vector<VoteAction>& actions) {
    struct Tally {
        std::int32_t votes = 0;
        std::int32_t team_a = 0;
    };
    std::map<std::string, Tally> tally;  // byte order of the names
    for (const auto& a : actions) {
        if (a.action != "vote_mode") continue;
        auto& t = tally[a.target];
        ++t.votes;
        if (a.team == "A") ++t.team_a;
    }
    // Points into `tally`, which is not changed any more from here on.
    const std::pair<const std::string, Tally>* best = nullptr;
    for (const auto& entry : tally) {
        // Strictly better only: among equals the first (smallest) name stays.
        if (!best || entry.second.votes > best->second.votes ||
            (entry.second.votes == best->second.votes && entry.second.team_a > best->second.team_a))
            best = &entry;
    }
    if (!best) return std::nullopt;
    return best->first;
}

// Works on its arguments alone, without the database, so the state is as fresh as the header and
// log passed in.
VoteState build_vote_state(const VoteMatchHeader& header, const std::vector<VoteAction>& actions) {
    const auto now = header.now_ts;
    const auto* init = find_init_action(actions);
    const auto captains = init ? parse_captains(init->target) : std::nullopt;
    VoteState out;
    out.phase = "not_started";
    // Without an opening row the phase stays "not_started". Otherwise the first missing choice
    // decides: no map means "banning", a map without a mode "mode_voting", both "done".
    if (init) out.phase = !header.selected_map ? "banning" : !header.selected_mode ? "mode_voting" : "done";

    // Must run before the countdown below, which takes the number of bans from `banned_maps`.
    for (const auto& a : actions) {
        if (is_ban(a)) out.banned_maps.push_back(a.target);
        if (a.action == "vote_mode") out.mode_votes.push_back(ModeVote{a.by_user_id, a.team, a.target});
    }
    out.actions = actions;

    // Set before the turn is worked out, because `active_captain` is copied from these two fields.
    if (captains) {
        out.captain_a = captains->first;
        out.captain_b = captains->second;
    }
    std::int64_t countdown = 0;
    if (out.phase == "banning") {
        const auto done = static_cast<std::int32_t>(out.banned_maps.size());
        out.current_step = done + 1;
        out.active_team = std::string(turn_team(out.current_step));
        out.active_captain = out.current_step % 2 == 1 ? out.captain_a : out.captain_b;
        // With the last action at 1000 and the clock at 1012, this gives 1000 + 30 - 1012 = 18
        // seconds.
        countdown = last_action_time_upto(actions, done, now) + kVoteBanTurnSecs - now;
    } else if (out.phase == "mode_voting") {
        const auto* sixth = find_sixth_ban(actions);
        // The mode vote runs from the sixth ban. If that row is not in the log, the full time is
        // shown.
        countdown = (sixth ? parse_iso_utc(sixth->acted_at, now) : now) + kVoteModeSecs - now;
    }
    // An overdue turn shows 0 rather than a negative number, and the upper bound lets the value
    // fit the 32-bit field.
    countdown = std::min<std::int64_t>(not_below_zero(countdown), std::numeric_limits<std::int32_t>::max());

    // The header does not carry the id, so it comes from the log; before the opening it is 0.
    out.match_id = actions.empty() ? 0 : actions.front().match_id;
    out.game_slug = header.game_slug;
    out.map_pool = map_pool_for_game(header.game_slug);
    out.mode_pool = mode_pool_for_game(header.game_slug);
    out.selected_map = header.selected_map;
    out.selected_mode = header.selected_mode;
    out.countdown_secs = static_cast<std::int32_t>(countdown);
    return out;
}

// Called when all members have voted or when time is up. Without a vote there is no winner and the
// match stays open; a vote cast later can still decide it.
void close_mode_vote(Ctx& ctx, std::int64_t match_id, const std::vector<VoteAction>& actions) {
    const auto winner = mode_vote_winner(actions);
    if (!winner) return;
    // The mode and the start commit together: a match never keeps a mode
    // without running.
    auto tx = db_step("tx begin", [&] { return ctx.db().begin(); });
    // The mode must be set first: the next statement starts the match just when a mode is present.
    // If another client has already chosen one, it is kept.
    db_step("UPDATE selected_mode", [&] { tx->exec(kSetMode, *winner, match_id); });
    db_step("UPDATE match running", [&] { tx->exec(kSetRunning, match_id); });
    db_step("tx commit", [&] { tx.commit(); });
}

// Safe to repeat: it reads the match anew, and does nothing if the vote is over, not yet opened or
// not yet overdue.
void resolve_vote_timeouts(Ctx& ctx, std::int64_t match_id) {
    const auto header = load_vote_match_header(ctx, match_id);
    if (header.status != "vote_in_progress" || header.selected_mode) return;
    const auto actions = load_vote_actions(ctx, match_id);
    const auto* init = find_init_action(actions);
    // Without an opening no clock is running, so a match still waiting for its captains is left
    // alone.
    if (!init) return;
    const auto captains = parse_captains(init->target).value_or(std::pair{0, 0});
    auto after_bans = header;
    auto log = actions;
    if (!header.selected_map) {
        // Without six bans no map can be chosen yet: nothing more to read.
        if (resolve_ban_turns(ctx, match_id, header, captains, actions) < kVoteBanCount) return;
        // The sixth ban, made here or by another client, has set the map since the first read. The
        // header and log are loaded again to see it, along with a later clock.
        after_bans = load_vote_match_header(ctx, match_id);
        if (!after_bans.selected_map || after_bans.selected_mode) return;
        log = load_vote_actions(ctx, match_id);
    }
    const auto* sixth = find_sixth_ban(log);
    // The time for modes counts from the sixth ban. Without that row the reference is the present,
    // so no time has elapsed.
    const auto reference = sixth ? parse_iso_utc(sixth->acted_at, after_bans.now_ts) : after_bans.now_ts;
    if (after_bans.now_ts - reference < kVoteModeSecs) return;
    close_mode_vote(ctx, match_id, log);
}

// The tables must exist before an index can be added, so they are ensured first. The index is
// looked up before it is added, since adding it a second time would fail.
void ensure_vote_sweep_index(Ctx& ctx) {
    ensure_once(ctx, "mm_vote_sweep_index", [&] {
        ensure_mm_team_tables(ctx);
        auto conn = ctx.db().acquire();
        db_step("mm_team_match index idx_mm_team_match_vote", [&] {
            const auto row = conn->query_one(kCountSweepIndex);
            if (!row || row->i64(0) == 0) exec_schema_change(*conn, kAddSweepIndex);
        });
    });
}

void sweep_vote_timeouts(Ctx& ctx) {
    ctx.require_db();
    ensure_mm_team_tables(ctx);
    ensure_vote_sweep_index(ctx);
    // The ids are read once, up front. A match may finish before its turn in the loop;
    // `resolve_vote_timeouts` reads its header again and then leaves it alone.
    const auto rows = db_step("SELECT vote_in_progress matches", [&] { return ctx.db().query(kSelectVoting); });
    for (const auto& row : rows) {
        const auto id = i64_or(row, "id");
        // Each match has its own `best_effort` call, labelled with its id, instead of one around
        // the whole loop.
        best_effort(kLog, fmt::format("match {}", id), [&] { resolve_vote_timeouts(ctx, id); });
    }
}

const ModuleDescriptor& mm_vote_engine_module() {
    // The loop is bound together with `kSweepWork`, the condition under which the sweep has
    // matches to read. The module has no commands of its own, hence the empty list in its
    // descriptor.
    static constexpr LoopBinding kLoops[] = {{"sweep_vote_timeouts", sweep_vote_timeouts, kSweepWork}};
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_vote_sweep_index", ensure_vote_sweep_index}};
    static constexpr ModuleDescriptor kModule{"mm_vote_engine", {}, kSteps, kLoops};
    return kModule;
}

}  // namespace qzn
