/*
 * Holds the tables and the shared entry checks that the mini-game commands rely on. A player
 * command on one game passes through open_minigame_call, which settles the slug and the caller
 * before it touches the tables. The tables are created on first need, and a table of bests found
 * empty beside existing scores is filled at that moment. The staff check and the gem balance read
 * stand apart from this path.
 */
#include "games/minigame_store.hpp"

#include <algorithm>

#include "accounts/staff_roles.hpp"
#include "core/db_steps.hpp"
#include "core/text.hpp"
#include "games/minigame_bests.hpp"

namespace qzn {

namespace {

constexpr std::string_view kCreateScores =
    "CREATE TABLE IF NOT EXISTS `minigame_scores` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`user_id` INT NOT NULL, "
    "`game` VARCHAR(32) NOT NULL, "
    "`score` BIGINT NOT NULL, "
    "`created_at` TIMESTAMP NOT NULL DEFAULT current_timestamp(), "
    "PRIMARY KEY (`id`), "
    "KEY `idx_game_score` (`game`,`score`), "
    "KEY `idx_user_game` (`user_id`,`game`), "
    "KEY `idx_created` (`created_at`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

// A row's presence is the switch: a game is off while its slug is in this table, and an empty
// table leaves every game on.
constexpr std::string_view kCreateDisabled =
    "CREATE TABLE IF NOT EXISTS `minigame_disabled` ("
    "`game` VARCHAR(32) NOT NULL, "
    "`disabled_at` TIMESTAMP NOT NULL DEFAULT current_timestamp(), "
    "`disabled_by` INT NULL, "
    "PRIMARY KEY (`game`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

// `ended_at` and `duration_ms` are both null while a record is open, and the end of a session
// looks for that null.
constexpr std::string_view kCreatePlaytime =
    "CREATE TABLE IF NOT EXISTS `minigame_playtime` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`user_id` INT NOT NULL, "
    "`game` VARCHAR(32) NOT NULL, "
    "`started_at` TIMESTAMP NOT NULL DEFAULT current_timestamp(), "
    "`ended_at` TIMESTAMP NULL DEFAULT NULL, "
    "`duration_ms` BIGINT NULL DEFAULT NULL, "
    "PRIMARY KEY (`id`), "
    "KEY `idx_pt_game` (`game`), "
    "KEY `idx_pt_user_game` (`user_id`,`game`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

// The leaderboards and ranks read along (`game`, `best_score`,
// `last_played`); the primary key serves a player's own rows.
constexpr std::string_view kCreateBests =
    "CREATE TABLE IF NOT EXISTS `minigame_bests` ("
    "`user_id` INT NOT NULL, "
    "`game` VARCHAR(32) NOT NULL, "
    "`best_game` VARCHAR(32) NOT NULL, "
    "`best_score` BIGINT NOT NULL, "
    "`best_at` TIMESTAMP NOT NULL DEFAULT current_timestamp(), "
    "`plays` BIGINT NOT NULL DEFAULT 0, "
    "`last_played` TIMESTAMP NOT NULL DEFAULT current_timestamp(), "
    "PRIMARY KEY (`user_id`,`game`), "
    "KEY `idx_bests_board` (`game`,`best_score`,`last_played`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

// EXISTS can stop at the first row it finds, so this stays cheap however many scores there are.
constexpr std::string_view kStoreState =
    "SELECT EXISTS(SELECT 1 FROM `minigame_bests`) AS has_bests, EXISTS(SELECT 1 FROM `minigame_scores`) AS "
    "has_scores";

constexpr std::string_view kSelectBalance = "SELECT gems FROM `users` WHERE id = ?";

// Equal to the width of the `game` columns above. It counts characters, not bytes.
constexpr std::size_t kMaxSlugChars = 32;

// Scores written before the table of bests existed: their bests, worked out
// once, in one transaction.
void fill_bests_from_scores(Ctx& ctx) {
    auto conn = ctx.db().acquire();
    auto state = db_step("minigame_bests create", [&] { return conn->query_one(kStoreState); });
    // Bests already present mean the fill is done or submissions have begun to keep the table, so
    // it is left alone. Without scores there is nothing to work out.
    if (!state || state->boolean("has_bests") || !state->boolean("has_scores")) return;
    db_transaction_step("minigame_bests create", [&] {
        // Uses the connection that read the state. If the rebuild fails before the commit, the
        // table stays empty and the same test can choose the fill again.
        db::Transaction tx(*conn);
        rebuild_all_bests(*tx);
        tx.commit();
    });
}

}  // namespace

std::string normalize_minigame_slug(std::string_view raw) {
    // " Snake " becomes "snake" and passes; a string of blanks becomes empty and gets the first
    // message.
    const auto slug = to_lower_ascii(trim_ws(raw));
    // Checked before the list so that an overlong name is not echoed back in the second message.
    if (slug.empty() || utf8_length(slug) > kMaxSlugChars) fail("Slug de jeu invalide (1..32 caractères).");
    if (std::find(MINIGAME_SLUGS.begin(), MINIGAME_SLUGS.end(), slug) == MINIGAME_SLUGS.end())
        fail("Jeu '{}' non supporté.", slug);
    return slug;
}

std::int32_t minigame_session_user(Ctx& ctx, const SessionToken& token) {
    return require_session(ctx, token, SessionRefusal::Invalid);
}

std::int32_t require_minigame_staff(Ctx& ctx, const SessionToken& token) {
    // Only the staff path trims: a token sent with a trailing space is looked up without it here,
    // but with it in minigame_session_user.
    const auto user_id = require_session(ctx, SessionToken{std::string(trim_ws(token.text))}, SessionRefusal::Invalid);
    // Every role passes, whatever its text; a failed read is no role.
    if (!fetch_staff_role(ctx, user_id)) fail("Accès refusé : staff Qu3nzo requis.");
    return user_id;
}

// The order decides which message a caller sees when several things are wrong: an unknown game is
// reported before a bad session. The tables come last, so a returned call means the caller's
// queries can count on them.
MinigameCall open_minigame_call(Ctx& ctx, const SessionToken& token, std::string_view raw_game) {
    MinigameCall call;
    call.game = normalize_minigame_slug(raw_game);
    call.user_id = minigame_session_user(ctx, token);
    ctx.require_db();
    ensure_minigame_tables(ctx);
    return call;
}

void ensure_minigame_tables(Ctx& ctx) {
    // The inner block gives its connection back before fill_bests_from_scores takes one of its
    // own, so this work never holds two at once. All four tables have to exist by then, as the
    // fill reads the scores and the bests.
    ensure_once(ctx, "minigame_tables", [&] {
        {
            auto conn = ctx.db().acquire();
            db_step("minigame_scores create", [&] { return exec_schema_change(*conn, kCreateScores); });
            db_step("minigame_disabled create", [&] { return exec_schema_change(*conn, kCreateDisabled); });
            db_step("minigame_playtime create", [&] { return exec_schema_change(*conn, kCreatePlaytime); });
            db_step("minigame_bests create", [&] { return exec_schema_change(*conn, kCreateBests); });
        }
        fill_bests_from_scores(ctx);
    });
}

std::int32_t read_gem_balance(db::Connection& conn, std::int32_t user_id) {
    auto row = db_step("gems balance", [&] { return conn.query_one(kSelectBalance, user_id); });
    // A null `gems` column counts as 0, just like a missing user.
    return row ? row->opt_i32(0).value_or(0) : 0;
}

const ModuleDescriptor& minigame_store_module() {
    // The module offers no commands, only this schema step; the arrays are static because the
    // descriptor refers to them after the function returns.
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_minigame_tables", ensure_minigame_tables}};
    static constexpr ModuleDescriptor kModule{"minigame_store", {}, kSteps};
    return kModule;
}

}  // namespace qzn
