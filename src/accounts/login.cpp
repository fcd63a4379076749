#include "accounts/login.hpp"

#include <chrono>
#include <thread>

#include "core/account_upkeep.hpp"
#include "accounts/antibot.hpp"
#include "accounts/identity_keys.hpp"
#include "accounts/identity_lookup.hpp"
#include "accounts/passwords.hpp"
#include "accounts/sessions.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/text.hpp"
#include "core/texts.hpp"

namespace qzn {
namespace {

constexpr Logger kLog{"auth"};

constexpr std::int64_t kThrottleWindowSeconds = 3600;
constexpr std::int64_t kLockoutFailures = 10;
constexpr std::int64_t kLockoutSeconds = 900;
constexpr std::int64_t kMaxDelayMs = 8000;

// The attempt key and the typed address (filed by earlier versions), each
// byte for byte: the column's collation would count a look-alike's
// failures too.
constexpr std::string_view kCountRecentFailures =
    "SELECT COUNT(*) FROM login_attempts WHERE username IN (?, ?) AND BINARY username IN (?, ?) AND success = 0 "
    "AND attempted_at >= DATE_SUB(NOW(), INTERVAL ? SECOND)";
constexpr std::string_view kSecondsSinceLastFailure =
    "SELECT TIMESTAMPDIFF(SECOND, MAX(attempted_at), NOW()) FROM login_attempts "
    "WHERE username IN (?, ?) AND BINARY username IN (?, ?) AND success = 0";

constexpr std::string_view kSignInColumns =
    "id, username, nickname, password, trust_banned, twofa_secret, twofa_login_required, locale, "
    "(deletion_scheduled_at IS NOT NULL) AS is_deletion_pending, (suspended_at IS NOT NULL) AS is_suspended, email";
constexpr std::string_view kUpgradePassword = "UPDATE users SET password = ? WHERE id = ?";

constexpr std::string_view kWrongCredentials = "Email ou mot de passe incorrect";

// The upkeep a password sign-in runs before it looks at its account: the
// schema, and its own account's expired ban and daily trust (one row each):
// the account the address's key finds, never a look-alike's. The upkeep of
// every other account runs in the background loops, never on a user's call:
// it grows with the platform.
void run_login_upkeep(Ctx& ctx, std::string_view email) {
    best_effort(kLog, "ensure_schema_all", [&] { ctx.runtime().upkeep.schema(ctx); });
    const auto account =
        best_effort(kLog, "upkeep account", [&] { return account_by_identity(ctx, IdentityKind::Email, "id", email); });
    if (account && *account) upkeep_own_account(ctx, (*account)->i32(0));
}

bool is_blank(const std::optional<std::string>& text) {
    return !text || trim_ws(*text).empty();
}

}  // namespace

DeviceContext device_context(const DeviceArgs& given) {
    DeviceContext device;
    device.device_fp = valid_device_fp(trim_optional_text(given.device_fp));
    device.country_hint = short_text_filter(trim_optional_text(given.country_hint));
    device.tz_offset_minutes = given.tz_offset_minutes;
    return device;
}

AttemptKeys pre_login_throttle(Ctx& ctx, std::string_view email) {
    ensure_antibot_schema(ctx);
    const AttemptKeys keys = sign_in_attempt_keys(ctx, email);
    // A count that cannot be read keeps the sign-in back: read as none, it
    // would let a guesser past the lock-out for as long as the read fails.
    const auto read = [&](std::string_view label, auto&& fn) {
        try {
            return fn();
        } catch (const std::exception& e) {
            fail_unread_check(kLog, label, e, texts::kLimitCheckUnavailable);
        }
    };
    const std::int64_t failures = read("pre_login count", [&] {
        const auto typed = login_attempt_key(keys.typed);
        const auto row =
            ctx.db().query_one(kCountRecentFailures, keys.key, typed, keys.key, typed, kThrottleWindowSeconds);
        return row ? row->i64(0) : std::int64_t{0};
    });
    if (failures >= kLockoutFailures) {
        const std::int64_t elapsed = read("pre_login last failure", [&] {
            const auto typed = login_attempt_key(keys.typed);
            const auto row = ctx.db().query_one(kSecondsSinceLastFailure, keys.key, typed, keys.key, typed);
            return (row ? row->opt_i64(0) : std::nullopt).value_or(kLockoutSeconds);
        });
        if (elapsed < kLockoutSeconds) {
            fail("Trop de tentatives échouées. Réessaie dans {} min.",
                 std::max<std::int64_t>(1, (kLockoutSeconds - elapsed) / 60));
        }
    }
    if (failures > 0) {
        const std::int64_t delay =
            std::min<std::int64_t>(std::int64_t{1} << std::min<std::int64_t>(failures, 13), kMaxDelayMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    }
    return keys;
}

SignInAccount verify_sign_in(Ctx& ctx, std::string_view email, std::string_view password, const AttemptKeys& keys,
                             const std::optional<std::string>& device_fp) {
    // The account holding the address's key signs in (or one not keyed yet
    // whose address it is); a look-alike fails like an unknown address,
    // filed under the key the throttle read.
    auto row = db_step(texts::kDatabaseErrorLabel,
                       [&] { return account_by_identity(ctx, IdentityKind::Email, kSignInColumns, email); });
    if (!row) {
        // An account registered a moment ago through another node of a
        // cluster may not be applied on this one yet: the miss is read again
        // once every write the cluster certified before it has been (on a
        // single server, the same read again).
        row = db_step(texts::kDatabaseErrorLabel, [&] {
            db::CausalBegins causal;
            auto tx = ctx.db().begin();
            auto found = account_by_identity(*tx, IdentityKind::Email, kSignInColumns, email);
            tx.commit();
            return found;
        });
    }
    if (!row) {
        record_login_attempt(ctx, keys.key, false, device_fp);
        fail(kWrongCredentials);
    }
    if (row->is_null("password")) fail("Lecture password : unexpected null; try decoding as an `Option`");
    const std::string stored = row->str("password");
    const auto id = row->opt_i32("id");
    if (!verify_password(stored, password)) {
        // Filed under the account found now, even when it came to the address
        // while the throttle waited.
        record_login_attempt(ctx, id ? account_attempt_keys(*id, email).key : keys.key, false, device_fp);
        fail(kWrongCredentials);
    }
    if (!id) fail(read_id_error_text("unexpected null"));
    if (is_sha256_hex(stored)) {
        best_effort(kLog, "legacy hash upgrade",
                    [&] { ctx.db().exec(kUpgradePassword, hash_password(password), *id); });
    }
    SignInAccount account;
    account.id = *id;
    if (row->is_null("username")) fail("Lecture username : unexpected null");
    account.username = row->str("username");
    const auto nickname = row->opt_str("nickname");
    account.nickname = is_blank(nickname) ? account.username : *nickname;
    account.locale = normalize_locale(row->opt_str("locale"));
    if (row->boolean("trust_banned")) fail("Compte suspendu. Contacte un administrateur.");
    if (row->boolean("is_deletion_pending")) fail("Ce compte est en cours de suppression.");
    if (row->boolean("is_suspended")) {
        fail("Compte en cours d'examen anti-bot. Tu peux soumettre un appel depuis l'écran de connexion.");
    }
    account.twofa_secret = row->opt_str("twofa_secret");
    account.twofa_login_required = row->boolean("twofa_login_required");
    return account;
}

namespace {

// The anti-bot fields come after the credentials, the device last.
struct LoginArgs {
    std::string email;
    std::string password;
    std::optional<std::string> honeypot;
    std::optional<std::string> js_nonce;
    std::optional<std::string> js_token;
    DeviceArgs device;
};
constexpr std::string_view record_name(const LoginArgs*) {
    return "LoginArgs";
}
template <typename V, typename R>
requires same_record<R, LoginArgs>
void visit(V& v, R& r) {
    v.field("email", r.email);
    v.field("password", r.password);
    v.field("honeypot", r.honeypot);
    v.field("jsNonce", r.js_nonce);
    v.field("jsToken", r.js_token);
    visit(v, r.device);
}

AuthSession auth_login(Ctx& ctx, const Caller&, const LoginArgs& r) {
    const std::string email = typed_address(r.email);
    const std::string& password = r.password;
    if (email.empty() || password.empty()) fail(std::string(texts::kEmailAndPasswordRequired));
    // The upkeep's steps each ignore their failure: with the server down
    // each would wait for it in turn before the login says so.
    ctx.require_reachable_db();
    run_login_upkeep(ctx, email);
    if (!is_blank(r.honeypot)) {
        record_honeypot_hit(ctx, std::nullopt, "login_email_confirm", r.device.device_fp);
        fail(kWrongCredentials);
    }
    verify_js_challenge(ctx, r.js_nonce, r.js_token);
    const DeviceContext device = device_context(r.device);
    const AttemptKeys attempts = pre_login_throttle(ctx, email);
    const SignInAccount account = verify_sign_in(ctx, email, password, attempts, device.device_fp);
    if (account.twofa_login_required && !is_blank(account.twofa_secret)) {
        AuthSession pending;
        pending.user_id = std::to_string(account.id);
        pending.display_name = account.username;
        pending.nickname = account.nickname;
        pending.tier = "normal";
        pending.trust_score = 0;
        pending.requires_2fa = true;
        pending.locale = account.locale;
        return pending;
    }
    return open_session(ctx, {account.id, account.username, account.nickname, account.locale, email, device});
}

}  // namespace

const ModuleDescriptor& login_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "auth_login", .fn = bind<auth_login>()},
    };
    static constexpr ModuleDescriptor kModule{"login", kCommands};
    return kModule;
}

}  // namespace qzn
