/*
 * Turns one submitted score into a stored row, an updated best, a rank and sometimes a gem reward.
 * The command checks the bounds, opens the call and prepares the gem tables, then submit does the
 * rest in a single transaction. Inside it the order matters: the player is locked, his earlier
 * best is read before the insert, and the rank is read after the bests are updated. A reward that
 * fails is undone to a savepoint and reported only once the score is committed.
 */
#include "games/minigame_scores.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "competition/mm_solo_tables.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/log.hpp"
#include "games/common.hpp"
#include "games/minigame_bests.hpp"
#include "games/minigame_store.hpp"
#include "market/gems.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"minigames"};

// Both bounds are themselves accepted scores.
constexpr std::int64_t kMinScore = -1'000'000'000;
constexpr std::int64_t kMaxScore = 1'000'000'000;
constexpr std::int32_t kTopReward = 5;
// The comparison is strict: a bot score of 24 is still paid, 25 is not.
constexpr std::int32_t kBotScoreLimit = 24;
// kPaidToday spells this reason out in its SQL. The two must stay equal, or the search for today's
// payment would look for another reason than the one credited.
constexpr std::string_view kTopReason = "minigame_top1";
// kSignals takes its number of placeholders from this array's size and bot_objects binds the
// entries in turn, so a new type only has to be added here.
constexpr std::array<std::string_view, 5> kSignalTypes = {"webdriver", "selenium", "phantomjs", "nightmare",
                                                          "headless_useragent"};

// The game's switch and the player's standing before this score.
constexpr std::string_view kBefore =
    "SELECT (SELECT COUNT(*) FROM `minigame_disabled` WHERE `game` = ?) AS disabled, b.best_score, b.plays FROM "
    "(SELECT 1) one LEFT JOIN `minigame_bests` b ON b.user_id = ? AND b.game = ?";
constexpr std::string_view kInsertScore = "INSERT INTO `minigame_scores` (`user_id`,`game`,`score`) VALUES (?,?,?)";
// Players of the game, and those of them whose best is above the bound.
constexpr std::string_view kScoreStanding =
    "SELECT COUNT(*) AS players, COALESCE(SUM(best_score > ?), 0) AS above FROM `minigame_bests` WHERE game = ?";
constexpr std::string_view kBotScore = "SELECT bot_score FROM `users` WHERE id = ?";
const std::string kSignals = fmt::format(
    "SELECT COUNT(*) FROM `bot_signals`\n          WHERE user_id = ?\n            AND recorded_at > DATE_SUB(NOW(), "
    "INTERVAL 24 HOUR)\n            AND signal_type IN ({})",
    db::placeholder_list(kSignalTypes.size()));
// `ref_id` is matched against the game, so a player who is first in two games on one day can be
// paid for both. The day is the database's, not the server process's.
constexpr std::string_view kPaidToday =
    "SELECT id FROM `gems_ledger` WHERE user_id = ? AND reason = 'minigame_top1' AND ref_id = ? AND "
    "DATE(created_at) = CURDATE() LIMIT 1 FOR UPDATE";

// The gem fields stay 0 unless submit fills them; gems_awarded is therefore 0 for a player who is
// not first or has had today's reward.
struct Standing {
    bool is_new_best = false;
    std::int64_t best_score = 0;
    std::int64_t plays = 0;
    std::int64_t rank = 0;
    std::int64_t total_players = 0;
    bool is_top1 = false;
    std::int32_t gems_awarded = 0;
    std::int32_t gems_balance = 0;
};
constexpr std::string_view record_name(const Standing*) {
    return "ScoreStanding";
}
template <typename V, typename R>
requires same_record<R, Standing>
void visit(V& v, R& r) {
    v.field("is_new_best", r.is_new_best);
    v.field("best_score", r.best_score);
    v.field("plays", r.plays);
    v.field("rank", r.rank);
    v.field("total_players", r.total_players);
    v.field("is_top1", r.is_top1);
    v.field("gems_awarded", r.gems_awarded);
    v.field("gems_balance", r.gems_balance);
}

// The anti-bot defence's objection to paying `user_id`; a failed read
// withholds nothing.
bool bot_objects(db::Connection& tx, std::int32_t user_id) {
    // A failed read, a missing user and a null column all end as an empty value here, and the
    // decision then rests on the signals alone.
    const auto bot_score = best_effort(kLog, "bot_score read", [&] {
                               auto row = tx.query_one(kBotScore, user_id);
                               return row ? row->opt_i64(0) : std::nullopt;
                           }).value_or(std::nullopt);
    if (bot_score && *bot_score > kBotScoreLimit) return true;
    const auto signals = best_effort(kLog, "bot_signals read", [&] {
                             std::vector<db::Value> values{db::to_value(user_id)};
                             for (auto type : kSignalTypes) values.push_back(db::to_value(type));
                             auto row = tx.query_one(kSignals, std::span<const db::Value>(values));
                             return row ? row->i64(0) : 0;
                         }).value_or(0);
    return signals != 0;
}

// The daily reward inside the submission's transaction, the player's row
// already locked; answers the balance after the credit, or nothing when the
// reward is withheld or was paid today.
std::optional<std::int32_t> pay_top_reward(db::Connection& tx, std::int32_t user_id, const std::string& game) {
    // Asked before the ledger search, so that a withheld reward takes no lock on ledger rows.
    if (bot_objects(tx, user_id)) return std::nullopt;
    const auto paid = mm_tx_step("gems dedup lookup", [&] { return tx.query_one(kPaidToday, user_id, game); });
    if (paid) return std::nullopt;
    return credit_gems_in(tx, user_id, kTopReward, kTopReason, game);
}

// Everything after the checks, as one transaction; a failing reward is
// rolled back to its savepoint, the score committed, and its text answered.
Standing submit(Ctx& ctx, std::int32_t user_id, const std::string& game, std::int64_t score) {
    // Lives outside the transaction body, so that the text outlasts the commit.
    std::optional<std::string> reward_failure;
    auto out = db_transaction_step("minigame_score_submit", [&] {
        // Clears what an earlier run of this body may have left; otherwise a run that succeeds
        // could still be answered with an old failure.
        reward_failure.reset();
        auto tx = mm_tx_step("gems tx begin", [&] { return ctx.db().begin(); });
        // With the player's row held, two submissions by the same player go one after the other,
        // so neither the earlier best nor the search for today's reward can be outdated by the
        // other.
        mm_tx_step("minigame lock player", [&] { lock_user_rows(*tx, {user_id}); });
        // The query starts from a one-row table and joins the bests to it, so a player's first
        // score still gets a row back, with the switch filled in and `best_score` null.
        const auto before =
            mm_tx_step("minigame_scores best lookup", [&] { return tx->query_one(kBefore, game, user_id, game); });
        // Refused before the insert, so a disabled game gains no score row.
        if (before && before->i64("disabled") > 0) fail("Le jeu '{}' est désactivé.", game);
        const auto previous = before ? before->opt_i64("best_score") : std::nullopt;
        const auto id = mm_tx_step("minigame_scores insert",
                                   [&] { return tx->exec(kInsertScore, user_id, game, score).last_insert_id; });
        record_best(*tx, static_cast<std::int64_t>(id));

        Standing s;
        // Equalling the old best is not a new best. With a best of 50 after 3 plays, a score of 40
        // gives is_new_best false, best_score 50 and plays 4.
        s.is_new_best = !previous || score > *previous;
        s.best_score = previous ? std::max(*previous, score) : score;
        s.plays = (previous ? before->i64("plays") : 0) + 1;
        // Ranks the player's best, not the score just sent, so a leader who plays badly stays
        // first and may still receive the day's reward. His own row is already in the table: it
        // counts among the players but not above himself.
        const auto standing =
            mm_tx_step("minigame rank lookup", [&] { return tx->query_one(kScoreStanding, s.best_score, game); });
        // Bests of 100, 100 and 80 give ranks 1, 1 and 3, because only strictly higher bests are
        // counted.
        s.rank = (standing ? standing->i64("above") : 0) + 1;
        s.total_players = standing ? standing->i64("players") : 1;
        s.is_top1 = s.rank == 1;

        std::optional<std::int32_t> paid_balance;
        if (s.is_top1) {
            // Marks the point after the score and the bests are written; going back to it drops
            // the reward's changes alone.
            mm_tx_step("gems tx savepoint", [&] { tx->exec_text("SAVEPOINT top_reward"); });
            try {
                paid_balance = pay_top_reward(*tx, user_id, game);
            } catch (const CommandError& e) {
                mm_tx_step("gems tx rollback", [&] { tx->exec_text("ROLLBACK TO SAVEPOINT top_reward"); });
                reward_failure = e.what();
            }
        }
        if (paid_balance) {
            s.gems_awarded = kTopReward;
            s.gems_balance = *paid_balance;
        } else if (!reward_failure) {
            // Not first, withheld or already paid: the balance is read on the same connection.
            // After a failed reward it is skipped, since the answer will be the failure's text.
            s.gems_balance = read_gem_balance(*tx, user_id);
        }
        mm_tx_step("gems tx commit", [&] { tx.commit(); });
        return s;
    });
    // Raised only after the commit. Thrown inside the body, it would prevent the commit and lose
    // the score as well.
    if (reward_failure) fail("{}", *reward_failure);
    return out;
}

struct SubmitArgs {
    AsGivenToken token;
    std::string game;
    std::int64_t score = 0;
};
constexpr std::string_view record_name(const SubmitArgs*) {
    return "ScoreSubmitArgs";
}
template <typename V, typename R>
requires same_record<R, SubmitArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("game", r.game);
    v.field("score", r.score);
}

Standing minigame_score_submit(Ctx& ctx, const Caller&, const SubmitArgs& r) {
    const auto score = r.score;
    if (score < kMinScore || score > kMaxScore) fail("Score hors borne ({}..{}).", kMinScore, kMaxScore);
    const auto opened = open_minigame_call(ctx, r.token, r.game);
    const auto user_id = opened.user_id;
    const auto& game = opened.game;
    // Done before submit opens its transaction, because creating a table in MySQL or MariaDB
    // commits whatever transaction is open.
    ensure_gems_tables(ctx);
    return submit(ctx, user_id, game, score);
}

}  // namespace

const ModuleDescriptor& minigame_scores_module() {
    // The score's bounds are checked before the token (looked up as sent).
    static constexpr CommandBinding kCommands[] = {
        {.name = "minigame_score_submit", .fn = bind<minigame_score_submit>()},
    };
    static constexpr ModuleDescriptor kModule{"minigame_scores", kCommands};
    return kModule;
}

}  // namespace qzn
