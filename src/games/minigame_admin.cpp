#include "games/minigame_admin.hpp"

#include <cmath>
#include <map>
#include <set>

#include "accounts/audit_trail.hpp"
#include "competition/mm_solo_tables.hpp"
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
constexpr std::string_view kLockSwitch = "SELECT game FROM `minigame_disabled` WHERE `game` = ? FOR UPDATE";
constexpr std::string_view kDisable =
    "INSERT INTO `minigame_disabled` (game, disabled_by) VALUES (?, ?)\n             ON DUPLICATE KEY UPDATE "
    "disabled_by = VALUES(disabled_by), disabled_at = current_timestamp()";
constexpr std::string_view kEnable = "DELETE FROM `minigame_disabled` WHERE `game` = ?";

struct ScoreFigures {
    std::int64_t plays = 0;
    std::int64_t players = 0;
    std::int64_t best = 0;
};
struct PlaytimeFigures {
    std::int64_t launches = 0;
    std::int64_t avg_ms = 0;
};

std::set<std::string> disabled_games(db::Connection& conn, std::string_view label) {
    std::set<std::string> out;
    for (const auto& row : db_step(label, [&] { return conn.query(kDisabledGames); })) out.insert(row.str(0));
    return out;
}

void open_admin(Ctx& ctx) {
    ensure_minigame_tables(ctx);
    ensure_admin_audit_table(ctx);
}

json admin_minigame_overview(Ctx& ctx, const Args& a) {
    const auto token = read_token(a, TokenForm::AsGiven);
    ctx.require_db();
    require_minigame_staff(ctx, token);
    ensure_minigame_tables(ctx);
    auto conn = ctx.db().acquire();
    std::map<std::string, ScoreFigures, std::less<>> scores;
    for (const auto& row : db_step("admin overview plays", [&] { return conn->query(kScoreFigures); }))
        scores[str_or(row, "game")] = {i64_or(row, "plays"), i64_or(row, "players"), i64_or(row, "best")};
    const auto disabled = disabled_games(*conn, "minigame_disabled lookup");
    std::map<std::string, PlaytimeFigures, std::less<>> playtime;
    for (const auto& row : db_step("admin overview launches", [&] { return conn->query(kPlaytimeFigures); })) {
        const auto avg = row.opt_f64("avg_ms");
        playtime[str_or(row, "game")] = {i64_or(row, "launches"), avg ? std::llround(*avg) : 0};
    }
    json out = json::array();
    for (auto game : MINIGAME_SLUGS) {
        const auto s = scores.find(game);
        const auto p = playtime.find(game);
        const auto sf = s == scores.end() ? ScoreFigures{} : s->second;
        const auto pf = p == playtime.end() ? PlaytimeFigures{} : p->second;
        out.push_back(json{
            {"game", game},
            {"plays", sf.plays},
            {"players", sf.players},
            {"best_score", sf.best},
            {"disabled", disabled.contains(std::string(game))},
            {"launches", pf.launches},
            {"avg_session_ms", pf.avg_ms},
        });
    }
    return out;
}

json admin_minigame_clear_scores(Ctx& ctx, const Args& a) {
    const auto token = read_token(a, TokenForm::AsGiven);
    const auto raw_game = a.str("game");
    const auto game = normalize_minigame_slug(raw_game);
    ctx.require_db();
    const auto staff = require_minigame_staff(ctx, token);
    open_admin(ctx);
    return db_transaction_step("admin clear scores", [&] {
        auto tx = mm_tx_step("admin clear scores", [&] { return ctx.db().begin(); });
        drop_game_bests(*tx, game);
        const auto deleted = mm_tx_step("admin clear scores", [&] { return tx->exec(kClearScores, game); });
        write_audit_log(*tx, {staff, std::nullopt, "minigame_clear_scores", std::to_string(deleted.affected_rows),
                              std::string("0"), game});
        mm_tx_step("admin clear scores", [&] { tx.commit(); });
        return json(deleted.affected_rows);
    });
}

json admin_minigame_set_enabled(Ctx& ctx, const Args& a) {
    const auto token = read_token(a, TokenForm::AsGiven);
    const auto raw_game = a.str("game");
    const auto enabled = a.boolean("enabled");
    const auto game = normalize_minigame_slug(raw_game);
    ctx.require_db();
    const auto staff = require_minigame_staff(ctx, token);
    open_admin(ctx);
    const auto label = enabled ? "admin enable game" : "admin disable game";
    db_transaction_step(label, [&] {
        auto tx = mm_tx_step(label, [&] { return ctx.db().begin(); });
        const auto was_disabled = mm_tx_step(label, [&] { return tx->query_one(kLockSwitch, game); }).has_value();
        if (enabled) {
            mm_tx_step(label, [&] { tx->exec(kEnable, game); });
        } else {
            mm_tx_step(label, [&] { tx->exec(kDisable, game, staff); });
        }
        write_audit_log(
            *tx, {staff, std::nullopt, "minigame_set_enabled", std::string(was_disabled ? "disabled" : "enabled"),
                  std::string(enabled ? "enabled" : "disabled"), game});
        mm_tx_step(label, [&] { tx.commit(); });
    });
    return enabled;
}

json minigame_disabled_list(Ctx& ctx, const Args&) {
    ctx.require_db();
    ensure_minigame_tables(ctx);
    auto conn = ctx.db().acquire();
    json out = json::array();
    for (const auto& row : db_step("minigame_disabled_list", [&] { return conn->query(kDisabledGames); }))
        out.push_back(str_or(row, "game"));
    return out;
}

}  // namespace

const ModuleDescriptor& minigame_admin_module() {
    static constexpr CommandBinding kCommands[] = {
        {"admin_minigame_overview", admin_minigame_overview},
        {"admin_minigame_clear_scores", admin_minigame_clear_scores},
        {"admin_minigame_set_enabled", admin_minigame_set_enabled},
        {"minigame_disabled_list", minigame_disabled_list},
    };
    static constexpr ModuleDescriptor kModule{"minigame_admin", kCommands};
    return kModule;
}

}  // namespace qzn
