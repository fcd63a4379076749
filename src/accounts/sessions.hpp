#pragma once
// Signed-in sessions beyond the in-memory store: the `app_sessions` rows, the
// opening of a session after a verified sign-in (with its `AuthSession`
// answer), and the session kept in the OS credential store across restarts
// (`auth_save_session`, `auth_load_session`, `auth_clear_session`).
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "accounts/signin_guards.hpp"
#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/module.hpp"
#include "core/records.hpp"

namespace qzn {

// The client version stamped on accounts at registration and sign-in.
inline constexpr std::string_view kClientVersion = "1.0.33";

// The answer of the three sign-in commands.
struct AuthSession {
    std::string token;
    std::string user_id;  // the account id as decimal text
    std::string display_name;
    std::string nickname;
    std::string tier = "normal";
    std::int32_t trust_score = 0;
    OptionalKey<AtoWarning> ato_warning;  // its key only when a flag is raised
    bool requires_2fa = false;
    std::string locale = "fr";
};
constexpr std::string_view record_name(const AuthSession*) {
    return "AuthSession";
}
template <typename V, typename R>
requires same_record<R, AuthSession>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("user_id", r.user_id);
    v.field("display_name", r.display_name);
    v.field("nickname", r.nickname);
    v.field("tier", r.tier);
    v.field("trust_score", r.trust_score);
    v.field("ato_warning", r.ato_warning);
    v.field("requires_2fa", r.requires_2fa);
    v.field("locale", r.locale);
}

// Creates `app_sessions` once per process and database. Throws
// "app_sessions create: {e}".
void ensure_app_sessions_table(Ctx& ctx);

// Writes or renews the token's row (keyed by the token's SHA-256), valid
// seven days by the database clock.
// Never fails: a lost row only makes the session unrestorable (and is logged).
void store_session_row(Ctx& ctx, std::string_view token, std::int32_t user_id);

// Ends every stored session of the account on the caller's transaction, so
// that no client can restore one after a restart (a table never created holds
// none). The sessions this client holds in memory end with
// `revoke_user_sessions` once the transaction committed; the other clients'
// end at their next standing check. Throws the database error.
void delete_session_rows(db::Connection& tx, std::int32_t user_id);

// A new session for the account: a fresh token in the store and its row,
// with the tier and trust read back. Never fails.
AuthSession begin_session(Ctx& ctx, std::int32_t user_id, std::string display_name, std::string nickname,
                          std::string locale);

struct OpenSessionInput {
    std::int32_t user_id = 0;
    std::string display_name;
    std::string nickname;
    std::string locale;
    std::string login_name;  // the lower-cased e-mail used to sign in
    DeviceContext device;
};

// Turns a verified account into a signed-in session; never fails. The
// machine's public address is recorded after the reply, as a one-shot job.
AuthSession open_session(Ctx& ctx, const OpenSessionInput& input);

// The credential-store entry of the stored session.
inline constexpr std::string_view kStoredSessionAccount = "quenzo.session.token";

// The module: its commands (and its schema steps and states, when it has any).
const ModuleDescriptor& sessions_module();

}  // namespace qzn
