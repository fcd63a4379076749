#include "games/minigame_playtime.hpp"

#include <algorithm>

#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "games/minigame_store.hpp"

namespace qzn {

namespace {

constexpr std::int64_t kMaxDurationMs = 43'200'000;

constexpr std::string_view kStart = "INSERT INTO `minigame_playtime` (`user_id`,`game`) VALUES (?,?)";
constexpr std::string_view kEnd =
    "UPDATE `minigame_playtime`\n            SET `ended_at` = current_timestamp(), `duration_ms` = ?\n          "
    "WHERE `id` = ? AND `user_id` = ? AND `ended_at` IS NULL";

json minigame_session_start(Ctx& ctx, const Args& a) {
    const auto token = read_token(a, TokenForm::AsGiven);
    const auto raw_game = a.str("game");
    const auto opened = open_minigame_call(ctx, token, raw_game);
    const auto user_id = opened.user_id;
    const auto& game = opened.game;
    const auto id =
        db_step("minigame_playtime start", [&] { return ctx.db().exec(kStart, user_id, game).last_insert_id; });
    return static_cast<std::int64_t>(id);
}

json minigame_session_end(Ctx& ctx, const Args& a) {
    const auto token = read_token(a, TokenForm::AsGiven);
    const auto session_id = a.i64("sessionId");
    const auto duration_ms = a.i64("durationMs");
    const auto user_id = minigame_session_user(ctx, token);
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
        {"minigame_session_start", minigame_session_start},
        {"minigame_session_end", minigame_session_end},
    };
    static constexpr ModuleDescriptor kModule{"minigame_playtime", kCommands};
    return kModule;
}

}  // namespace qzn
