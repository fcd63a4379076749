#include "games/relay_payouts.hpp"

#include <algorithm>
#include <limits>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "games/common.hpp"
#include "games/relay_store.hpp"
#include "market/gems.hpp"

namespace qzn {

namespace {

constexpr std::int32_t kDuelStake = 10;
constexpr std::int32_t kThemeReward = 1;
constexpr std::string_view kQuizGame = "quiztime";

constexpr std::string_view kClaimSettlement =
    "INSERT IGNORE INTO minigame_duel_settlements (session_id, loser_user, winner_user, stake) VALUES (?, ?, ?, ?)";
constexpr std::string_view kSelectBalance = "SELECT gems FROM users WHERE id = ?";
constexpr std::string_view kLockBalance = "SELECT gems FROM users WHERE id = ? FOR UPDATE";
constexpr std::string_view kSetBalance = "UPDATE users SET gems = ? WHERE id = ?";
constexpr std::string_view kLedgerLoss =
    "INSERT INTO gems_ledger (user_id, delta, reason, ref_id, balance_after) VALUES (?, ?, 'duel_loss', ?, ?)";
constexpr std::string_view kLedgerWin =
    "INSERT INTO gems_ledger (user_id, delta, reason, ref_id, balance_after) VALUES (?, ?, 'duel_win', ?, ?)";
constexpr std::string_view kClaimThemeReward =
    "INSERT IGNORE INTO quiz_theme_session_rewards (session_id, author_user, used_by) VALUES (?, ?, ?)";

// A balance read under its row lock; absent when the user has no row.
std::optional<std::int64_t> locked_gems(db::Connection& tx, std::int32_t user_id, std::string_view label) {
    auto row = db_step(label, [&] { return tx.query_one(kLockBalance, user_id); });
    if (!row) return std::nullopt;
    return row->i64(0);
}

// The loser pays what he holds, up to the stake (a negative balance pays
// nothing and stays); the winner always receives the whole stake, the
// platform adding the rest. Both balances are written back whole, with a
// ledger row each, even a loss of 0.
WagerSettlement pay_stake(db::Connection& tx, std::int32_t loser, std::int32_t winner, const std::string& ref) {
    const auto loser_before = locked_gems(tx, loser, "SELECT solde perdant").value_or(0);
    const auto paid = static_cast<std::int32_t>(std::clamp<std::int64_t>(loser_before, 0, kDuelStake));
    const auto loser_after = static_cast<std::int32_t>(loser_before - paid);
    db_step("UPDATE solde perdant", [&] { tx.exec(kSetBalance, loser_after, loser); });
    db_step("INSERT ledger perdant", [&] { tx.exec(kLedgerLoss, loser, -paid, ref, loser_after); });
    const auto winner_after = locked_gems(tx, winner, "SELECT solde gagnant").value_or(0) + kDuelStake;
    if (winner_after > std::numeric_limits<std::int32_t>::max()) fail("Solde de gems trop élevé");
    db_step("UPDATE solde gagnant", [&] { tx.exec(kSetBalance, winner_after, winner); });
    db_step("INSERT ledger gagnant", [&] { tx.exec(kLedgerWin, winner, kDuelStake, ref, winner_after); });
    return WagerSettlement{true, kDuelStake, paid, kDuelStake - paid, loser_after, winner};
}

// The caller is the loser; his opponent in the session the winner.
WagerSettlement minigame_duel_settle(Ctx& ctx, const Caller& me, const RelaySessionArgs& r) {
    const auto session_id = r.session_id;
    const auto user_id = me.user_id;
    ensure_minigame_net_tables(ctx);
    ensure_gems_tables(ctx);
    auto conn = ctx.db().acquire();
    const auto session = load_minigame_session(*conn, session_id, user_id);
    if (!session.opponent_id) fail("Pas d'adversaire dans cette partie.");
    const auto winner = *session.opponent_id;
    const auto ref = std::to_string(session_id);
    {
        auto tx = db_step("begin tx", [&] { return db::Transaction(*conn); });
        // Both players' rows in ascending id before the claim: two
        // settlements of one session, whichever player calls, queue here.
        db_step("lock users", [&] { lock_user_rows(*tx, {user_id, winner}); });
        const auto claim = db_step("INSERT settlement",
                                   [&] { return tx->exec(kClaimSettlement, session_id, user_id, winner, kDuelStake); });
        if (claim.affected_rows == 1) {
            const auto settled = pay_stake(*tx, user_id, winner, ref);
            db_step("commit tx", [&] { tx.commit(); });
            return settled;
        }
    }
    // Settled before, by either player: the transaction is rolled back.
    auto row = db_step("SELECT solde", [&] { return conn->query_one(kSelectBalance, user_id); });
    return WagerSettlement{false, kDuelStake, 0, 0, row ? row->i32(0) : 0, winner};
}

// Only the host of a running Quiz Time duel with a guest rewards, and only
// an author who is neither of the two players.
bool may_reward(const MinigameSession& session, std::int32_t author_id) {
    return author_id >= 1 && session.role == "host" && session.status == "active" && session.game_slug == kQuizGame &&
           session.guest_user && author_id != session.host_user && author_id != *session.guest_user;
}

struct ThemeRewardArgs {
    SessionToken token;
    std::int64_t session_id = 0;
    std::int32_t author_id = 0;
};
constexpr std::string_view record_name(const ThemeRewardArgs*) {
    return "ThemeRewardArgs";
}
template <typename V, typename R>
requires same_record<R, ThemeRewardArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("sessionId", r.session_id);
    v.field("authorId", r.author_id);
}

ThemeRewardResult quiz_theme_creator_reward(Ctx& ctx, const Caller& me, const ThemeRewardArgs& r) {
    const auto session_id = r.session_id;
    const auto author_id = r.author_id;
    const auto user_id = me.user_id;
    ensure_minigame_net_tables(ctx);
    ensure_gems_tables(ctx);
    auto conn = ctx.db().acquire();
    const auto session = load_minigame_session(*conn, session_id, user_id);
    const ThemeRewardResult refused{false, author_id, 0};
    if (!may_reward(session, author_id)) return refused;
    const auto ref = std::to_string(session_id);
    auto tx = db_step("begin tx", [&] { return db::Transaction(*conn); });
    db_step("lock users", [&] { lock_user_rows(*tx, {author_id}); });
    const auto claim =
        db_step("INSERT theme reward", [&] { return tx->exec(kClaimThemeReward, session_id, author_id, user_id); });
    if (claim.affected_rows == 0) return refused;
    // An author without an account keeps the session's claim: no later call
    // rewards anyone for it.
    if (!locked_gems(*tx, author_id, "SELECT solde auteur")) {
        db_step("commit tx", [&] { tx.commit(); });
        return refused;
    }
    credit_gems_in(*tx, author_id, kThemeReward, "theme_used", ref);
    db_step("commit tx", [&] { tx.commit(); });
    return ThemeRewardResult{true, author_id, kThemeReward};
}

}  // namespace

const ModuleDescriptor& relay_payouts_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "minigame_duel_settle", .fn = bind<minigame_duel_settle>(), .needs = Needs::Session},
        {.name = "quiz_theme_creator_reward", .fn = bind<quiz_theme_creator_reward>(), .needs = Needs::Session},
    };
    static constexpr ModuleDescriptor kModule{"relay_payouts", kCommands};
    return kModule;
}

}  // namespace qzn
