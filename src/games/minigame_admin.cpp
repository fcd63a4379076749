/*
 * Gives staff the figures of every mini-game and lets them clear a game's scores or switch it on
 * and off, and gives any caller the list of games switched off. Each staff command requires the
 * database, then checks the token, then makes sure its tables exist. The two commands that change
 * data do so in one transaction that also carries the audit row, so the change and its trace are
 * committed together. A game's switch is the mere presence of its row in `minigame_disabled`: a
 * row means off, no row means on.
 */
#include "games/minigame_admin.hpp"

#include <cmath>
#include <map>
#include <set>

#include "accounts/audit_trail.hpp"
#include "competition/mm_solo_tables.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "games/minigame_bests.hpp"
#include "games/minigame_store.hpp"

namespace qzn {

namespace {

// The overview's figures, one statement per table instead of six per game.
constexpr std::string_view kScoreFigures =
    "SELECT game, SUM(plays) AS plays, COUNT(*) AS players, MAX(best_score) AS best FROM `minigame_bests` WHERE "
    "game <> '' GROUP BY game";
constexpr std::string_view kDisabledGames = "SELECT `game` FROM `minigame_disabled`";
constexpr std::string_view kPlaytimeFigures =
    "SELECT game, COUNT(*) AS launches, AVG(`duration_ms`) AS avg_ms FROM `minigame_playtime` GROUP BY game";

constexpr std::string_view kClearScores = "DELETE FROM `minigame_scores` WHERE `game` = ?";
// FOR UPDATE holds the row, when there is one, until the transaction ends, so the previous state
// noted in the audit log is still true when the switch is written.
constexpr std::string_view kLockSwitch = "SELECT game FROM `minigame_disabled` WHERE `game` = ? FOR UPDATE";
// Switching off a game that is already off does not fail on the duplicate key: the row stays and
// takes the new staff member and time.
constexpr std::string_view kDisable =
    "INSERT INTO `minigame_disabled` (game, disabled_by) VALUES (?, ?)\n             ON DUPLICATE KEY UPDATE "
    "disabled_by = VALUES(disabled_by), disabled_at = current_timestamp()";
// Deleting a row that is not there affects nothing and raises no error, so enabling a game twice
// is harmless.
constexpr std::string_view kEnable = "DELETE FROM `minigame_disabled` WHERE `game` = ?";

// The zero defaults are what the overview shows for a game without any row.
struct ScoreFigures {
    std::int64_t plays = 0;
    std::int64_t players = 0;
    std::int64_t best = 0;
};
struct PlaytimeFigures {
    std::int64_t launches = 0;
    std::int64_t avg_ms = 0;
};

// The label names the step for db_step, so each caller can report a failed read under its own
// name.
std::set<std::string> disabled_games(db::Connection& conn, std::string_view label) {
    std::set<std::string> out;
    for (const auto& row : db_step(label, [&] { return conn.query(kDisabledGames); })) out.insert(row.str(0));
    return out;
}

// Runs before the transaction is begun, because in MySQL a CREATE TABLE commits whatever
// transaction is open on its connection.
void open_admin(Ctx& ctx) {
    ensure_minigame_tables(ctx);
    ensure_admin_audit_table(ctx);
}

// The staff commands look the token up as sent and check it themselves,
// once the database is there.
struct StaffArgs {
    AsGivenToken token;
};
constexpr std::string_view record_name(const StaffArgs*) {
    return "MinigameStaffArgs";
}
template <typename V, typename R>
requires same_record<R, StaffArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
}

struct ClearScoresArgs {
    AsGivenToken token;
    std::string game;
};
constexpr std::string_view record_name(const ClearScoresArgs*) {
    return "MinigameClearScoresArgs";
}
template <typename V, typename R>
requires same_record<R, ClearScoresArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("game", r.game);
}

struct SetEnabledArgs {
    AsGivenToken token;
    std::string game;
    // True removes the game's row from `minigame_disabled`, false writes it.
    bool enabled = false;
};
constexpr std::string_view record_name(const SetEnabledArgs*) {
    return "MinigameSetEnabledArgs";
}
template <typename V, typename R>
requires same_record<R, SetEnabledArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("game", r.game);
    v.field("enabled", r.enabled);
}

// One game of the staff overview.
struct GameOverview {
    std::string game;
    // Total plays over all players, whereas `players` counts the per-player rows the sum was taken
    // from.
    std::int64_t plays = 0;
    std::int64_t players = 0;
    std::int64_t best_score = 0;
    bool disabled = false;
    std::int64_t launches = 0;
    std::int64_t avg_session_ms = 0;
};
constexpr std::string_view record_name(const GameOverview*) {
    return "MinigameOverview";
}
template <typename V, typename R>
requires same_record<R, GameOverview>
void visit(V& v, R& r) {
    v.field("game", r.game);
    v.field("plays", r.plays);
    v.field("players", r.players);
    v.field("best_score", r.best_score);
    v.field("disabled", r.disabled);
    v.field("launches", r.launches);
    v.field("avg_session_ms", r.avg_session_ms);
}

// Three grouped reads are loaded into memory and then joined by slug. They run one after the other
// without a transaction begun here, so figures may differ by whatever was played in between.
std::vector<GameOverview> admin_minigame_overview(Ctx& ctx, const Caller&, const StaffArgs& r) {
    ctx.require_db();
    require_minigame_staff(ctx, r.token);
    ensure_minigame_tables(ctx);
    auto conn = ctx.db().acquire();
    // The transparent comparator lets the loop below search by slug without building a std::string
    // for each lookup.
    std::map<std::string, ScoreFigures, std::less<>> scores;
    for (const auto& row : db_step("admin overview plays", [&] { return conn->query(kScoreFigures); }))
        scores[str_or(row, "game")] = {i64_or(row, "plays"), i64_or(row, "players"), i64_or(row, "best")};
    const auto disabled = disabled_games(*conn, "minigame_disabled lookup");
    std::map<std::string, PlaytimeFigures, std::less<>> playtime;
    for (const auto& row : db_step("admin overview launches", [&] { return conn->query(kPlaytimeFigures); })) {
        // AVG gives NULL when a game has no usable duration, which becomes 0. Otherwise the mean
        // is rounded to the nearest millisecond, halves away from zero: 1234.5 becomes 1235.
        const auto avg = row.opt_f64("avg_ms");
        playtime[str_or(row, "game")] = {i64_or(row, "launches"), avg ? std::llround(*avg) : 0};
    }
    std::vector<GameOverview> out;
    // The catalogue drives the result, not the tables: a game nobody played still gets a line of
    // zeros, and rows under a slug outside the catalogue are left out.
    for (auto game : MINIGAME_SLUGS) {
        const auto s = scores.find(game);
        const auto p = playtime.find(game);
        const auto sf = s == scores.end() ? ScoreFigures{} : s->second;
        const auto pf = p == playtime.end() ? PlaytimeFigures{} : p->second;
        out.push_back(GameOverview{std::string(game), sf.plays, sf.players, sf.best,
                                   disabled.contains(std::string(game)), pf.launches, pf.avg_ms});
    }
    return out;
}

// Returns how many score rows were deleted; the rows of `minigame_bests` changed along the way are
// not part of that number.
std::uint64_t admin_minigame_clear_scores(Ctx& ctx, const Caller&, const ClearScoresArgs& r) {
    const auto game = normalize_minigame_slug(r.game);
    ctx.require_db();
    const auto staff = require_minigame_staff(ctx, r.token);
    open_admin(ctx);
    return db_transaction_step("admin clear scores", [&] {
        auto tx = mm_tx_step("admin clear scores", [&] { return ctx.db().begin(); });
        // The bests are corrected in the same transaction as the scores, so no reader sees a
        // committed best whose score is gone. This step reads only `minigame_bests` and does not
        // need the score rows.
        drop_game_bests(*tx, game);
        const auto deleted = mm_tx_step("admin clear scores", [&] { return tx->exec(kClearScores, game); });
        // The audit row holds the count before and after: clearing 37 scores writes "37" and "0".
        // It goes through the same transaction and must come before the commit.
        write_audit_log(*tx, {staff, std::nullopt, "minigame_clear_scores", std::to_string(deleted.affected_rows),
                              std::string("0"), game});
        mm_tx_step("admin clear scores", [&] { tx.commit(); });
        return static_cast<std::uint64_t>(deleted.affected_rows);
    });
}

// Returns the state asked for, whether or not it differs from the previous one.
bool admin_minigame_set_enabled(Ctx& ctx, const Caller&, const SetEnabledArgs& r) {
    const auto enabled = r.enabled;
    const auto game = normalize_minigame_slug(r.game);
    ctx.require_db();
    const auto staff = require_minigame_staff(ctx, r.token);
    open_admin(ctx);
    const auto label = enabled ? "admin enable game" : "admin disable game";
    db_transaction_step(label, [&] {
        auto tx = mm_tx_step(label, [&] { return ctx.db().begin(); });
        // Must be read before the write below, which would otherwise hide the previous state from
        // the audit row.
        const auto was_disabled = mm_tx_step(label, [&] { return tx->query_one(kLockSwitch, game); }).has_value();
        if (enabled) {
            mm_tx_step(label, [&] { tx->exec(kEnable, game); });
        } else {
            mm_tx_step(label, [&] { tx->exec(kDisable, game, staff); });
        }
        // Written even when nothing changed: disabling a game that was already off records
        // "disabled" twice.
        write_audit_log(
            *tx, {staff, std::nullopt, "minigame_set_enabled", std::string(was_disabled ? "disabled" : "enabled"),
                  std::string(enabled ? "enabled" : "disabled"), game});
        mm_tx_step(label, [&] { tx.commit(); });
    });
    return enabled;
}

// Takes no token. The query has no ORDER BY, so callers must not rely on the order of the list.
std::vector<std::string> minigame_disabled_list(Ctx& ctx, const Caller&, const NoArgs&) {
    ctx.require_db();
    ensure_minigame_tables(ctx);
    auto conn = ctx.db().acquire();
    std::vector<std::string> out;
    for (const auto& row : db_step("minigame_disabled_list", [&] { return conn->query(kDisabledGames); }))
        out.push_back(str_or(row, "game"));
    return out;
}

}  // namespace

// Both tables are static, so the returned reference and the commands it points to last for the
// whole program.
const ModuleDescriptor& minigame_admin_module() {
    static constexpr CommandBinding kCommands[] = {
        // The staff's token is checked by each handler, after the database.
        {.name = "admin_minigame_overview", .fn = bind<admin_minigame_overview>()},
        {.name = "admin_minigame_clear_scores", .fn = bind<admin_minigame_clear_scores>()},
        {.name = "admin_minigame_set_enabled", .fn = bind<admin_minigame_set_enabled>()},
        {.name = "minigame_disabled_list", .fn = bind<minigame_disabled_list>()},
    };
    static constexpr ModuleDescriptor kModule{"minigame_admin", kCommands};
    return kModule;
}

}  // namespace qzn
