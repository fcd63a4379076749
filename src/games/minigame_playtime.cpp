/*
 * Keeps one row per mini-game launch and lets the player who opened it close it with a measured
 * time. Starting goes through open_minigame_call, inserts the row and answers its id. Ending needs
 * that id back, checks the caller again and fills in the end time and the duration.
 */
#include "games/minigame_playtime.hpp"

#include <algorithm>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "games/minigame_store.hpp"

namespace qzn {

namespace {

constexpr std::int64_t kMaxDurationMs = 43'200'000;

constexpr std::string_view kStart = "INSERT INTO `minigame_playtime` (`user_id`,`game`) VALUES (?,?)";
// The placeholders take the duration, the record's id and the caller, in that order. `ended_at IS
// NULL` is what makes closing final: a repeated end matches no row, so the first duration stays.
constexpr std::string_view kEnd =
    "UPDATE `minigame_playtime`\n            SET `ended_at` = current_timestamp(), `duration_ms` = ?\n          "
    "WHERE `id` = ? AND `user_id` = ? AND `ended_at` IS NULL";

std::int64_t minigame_session_start(Ctx& ctx, const Caller&, const MinigameGameArgs& r) {
    const auto opened = open_minigame_call(ctx, r.token, r.game);
    const auto user_id = opened.user_id;
    const auto& game = opened.game;
    const auto id =
        db_step("minigame_playtime start", [&] { return ctx.db().exec(kStart, user_id, game).last_insert_id; });
    return static_cast<std::int64_t>(id);
}

struct SessionEndArgs {
    AsGivenToken token;
    std::int64_t session_id = 0;
    std::int64_t duration_ms = 0;
};
constexpr std::string_view record_name(const SessionEndArgs*) {
    return "MinigameSessionEndArgs";
}
template <typename V, typename R>
requires same_record<R, SessionEndArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("sessionId", r.session_id);
    v.field("durationMs", r.duration_ms);
}

Nothing minigame_session_end(Ctx& ctx, const Caller&, const SessionEndArgs& r) {
    const auto session_id = r.session_id;
    const auto duration_ms = r.duration_ms;
    // No game is sent with an end, so the steps open_minigame_call takes after the slug are done
    // here one by one: caller, pool, tables.
    const auto user_id = minigame_session_user(ctx, r.token);
    // A duration of -5 becomes 0, and 50'000'000 becomes 43'200'000, which is 12 × 3'600 × 1'000.
    const auto clamped = std::clamp(duration_ms, std::int64_t{0}, kMaxDurationMs);
    ctx.require_db();
    ensure_minigame_tables(ctx);
    // Another user's record, a closed one or an unknown id change nothing.
    db_step("minigame_playtime end", [&] { ctx.db().exec(kEnd, clamped, session_id, user_id); });
    return nullptr;
}

}  // namespace

const ModuleDescriptor& minigame_playtime_module() {
    static constexpr CommandBinding kCommands[] = {
        // Each checks the token itself (looked up as sent).
        {.name = "minigame_session_start", .fn = bind<minigame_session_start>()},
        {.name = "minigame_session_end", .fn = bind<minigame_session_end>()},
    };
    static constexpr ModuleDescriptor kModule{"minigame_playtime", kCommands};
    return kModule;
}

}  // namespace qzn
