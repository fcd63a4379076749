#pragma once
// Anti-bot store and brakes: the anti-bot tables and `users` columns, the bot
// signal journal, per-action rate limits with burst penalties, the new-account
// quarantine, the bot score, the honeypot traps, the browser challenge issuer
// and the sign-up step run for every new account.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/module.hpp"

namespace qzn {

// Creates the eleven anti-bot tables and adds the missing anti-bot columns of
// `users`, once per process and database. A column another client added
// meanwhile counts as added. Throws CommandError "{table} create: {e}",
// "schema introspection {column}: {e}" or "ALTER users add {column}: {e}".
void ensure_antibot_schema(Ctx& ctx);

// Appends one signal; false (and a log line) when it could not be stored
// (callers go on).
bool record_bot_signal(Ctx& ctx, std::int32_t user_id, std::string_view signal_type,
                       const std::optional<std::string>& value);
// The user's signals of one type, all time or over the last `window_seconds`;
// 0 on any failure.
std::int64_t count_bot_signals(Ctx& ctx, std::int32_t user_id, std::string_view signal_type,
                               std::optional<std::int64_t> window_seconds);

// The kinds of rate-limited action, stored by name in `user_action_log`.
enum class ActionKind { PostCreate, DmSend, Follow, Reaction, GroupJoin };
std::string_view action_kind_name(ActionKind kind);

// Throws CommandError "count_actions: {e}".
std::int64_t count_user_actions(Ctx& ctx, std::int32_t user_id, ActionKind kind, std::int64_t window_seconds);
// Posts created in the last rolling 24 hours; throws "count posts today: {e}".
std::int64_t count_posts_today(Ctx& ctx, std::int32_t user_id);
// Deletes abuse events older than 180 days; never fails.
void purge_abuse_events(Ctx& ctx);

// Allows the action and logs it, or throws CommandError with the refusal
// ("Limite atteinte : {limit} {label} {period}. Réessaie plus tard.") or the
// failing step. Feature commands call it before they act and stop on a throw.
// The action counts from then on, whatever the command does after: a join
// with a wrong code or a chat line with a banned word spends the allowance.
void check_action_rate(Ctx& ctx, std::int32_t user_id, ActionKind kind);
// The same cap for an action written in one transaction, in two steps, so
// that the cap counts only actions that exist. `screen_action_rate` refuses
// an action past the cap before the command's other checks and writes
// nothing. `hold_action_rate`, on the action's own transaction, takes the
// account's guard row of the action (its racing actions are counted one
// after the other, on a cluster too), counts again and logs the action there:
// an action refused or failed after it leaves no log line. Call it after
// the screen, before the transaction's first read. Both throw the refusal or the failing step;
// on the transaction a write conflict is passed on.
void screen_action_rate(Ctx& ctx, std::int32_t user_id, ActionKind kind);
void hold_action_rate(Ctx& ctx, db::Connection& tx, std::int32_t user_id, ActionKind kind);

struct QuarantineState {
    bool open = false;
    std::int64_t seconds_left = 0;  // meaningful only when open
};
// Closes a quarantine that ran out on the way. Throws "read quarantine: {e}".
QuarantineState quarantine_state(Ctx& ctx, std::int32_t user_id);
// Throws "lift quarantine: {e}".
void lift_quarantine(Ctx& ctx, std::int32_t user_id, std::string_view reason);
// Throws the quarantine post-cap refusal or the failing step.
void enforce_quarantine_post_cap(Ctx& ctx, std::int32_t user_id);
// The same cap on the new post's own transaction, where it holds: an author in
// quarantine first writes his posting guard row, so his racing posts are
// counted one after the other (on a cluster too, where they conflict on the
// row and the loser runs again). Call it before the transaction's first
// read. Throws the refusal or the failing step; a deadlock is passed on.
void hold_quarantine_post_cap(Ctx& ctx, db::Connection& tx, std::int32_t user_id);

struct BotScoreOutcome {
    std::int64_t score = 0;
    bool shadowbanned = false;
    bool suspended = false;
    bool flagged = false;
};
// Rebuilds `bot_score` from the signal journal and the account facts and
// stamps the shadowban and suspension marks. Throws the schema step's text
// or "apply bot_score: {e}".
BotScoreOutcome recompute_bot_score(Ctx& ctx, std::int32_t user_id);

// Logs a filled hidden form field; every failure is logged and passed over.
void record_honeypot_hit(Ctx& ctx, std::optional<std::int32_t> user_id, std::string_view field,
                         const std::optional<std::string>& device_fp);

// What the sign-up form measured about the person filling it in.
struct SignupBehaviour {
    std::optional<std::string> device_fp;  // trimmed, 1 to 64 bytes
    std::optional<std::int64_t> signup_duration_ms;
    std::optional<double> typing_speed_cps;
    std::optional<double> mouse_entropy;
    std::optional<std::string> captcha_method;  // trimmed, not empty
};
// The anti-bot step for a new account: 48-hour quarantine, behaviour signals,
// shared-fingerprint and sybil-ring detection. Throws the schema step's text
// or "set quarantine: {e}"; later failures are dropped.
void on_register(Ctx& ctx, std::int32_t user_id, const SignupBehaviour& behaviour);

// The post text filter: at most 5 @mentions and 10 #hashtags, and no link
// whose host contains an entry of `blocklist`. Answers the refusal text, or
// nothing when the text passes. Pure: no database, no state.
std::optional<std::string> phishing_refusal(std::string_view text, std::span<const std::string> blocklist);
// The same with the installation's blocklist (a setting); throws the refusal.
void check_phishing_links(Ctx& ctx, std::string_view text);

// The module: its commands (and its schema steps and states, when it has any).
const ModuleDescriptor& antibot_module();

}  // namespace qzn
