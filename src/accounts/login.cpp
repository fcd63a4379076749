#include "accounts/login.hpp"

#include <chrono>
#include <thread>

#include "accounts/antibot.hpp"
#include "accounts/passwords.hpp"
#include "accounts/sessions.hpp"
#include "core/text.hpp"

namespace qzn {
namespace {

constexpr std::int64_t kThrottleWindowSeconds = 3600;
constexpr std::int64_t kLockoutFailures = 10;
constexpr std::int64_t kLockoutSeconds = 900;
constexpr std::int64_t kMaxDelayMs = 8000;

constexpr const char* kExpireDueBans =
    "UPDATE users SET trust_banned = 0, ban_until = NULL, ban_by = NULL, ban_is_staff = 0, ban_reason = NULL "
    "WHERE trust_banned = 1 AND ban_until IS NOT NULL AND ban_until <= NOW()";
constexpr const char* kAnchorTrustGrant =
    "UPDATE users SET trust_last_grant_at = NOW() WHERE trust_last_grant_at IS NULL";
constexpr const char* kGrantDailyTrust =
    "UPDATE users SET trust_score = LEAST(100, trust_score + 5 * DATEDIFF(NOW(), trust_last_grant_at)), "
    "trust_last_grant_at = NOW() WHERE DATEDIFF(NOW(), trust_last_grant_at) >= 1 AND trust_score < 100 "
    "AND NOT (ban_is_staff = 1 AND trust_banned = 1)";

constexpr const char* kCountRecentFailures =
    "SELECT COUNT(*) FROM login_attempts WHERE username = ? AND success = 0 "
    "AND attempted_at >= DATE_SUB(NOW(), INTERVAL ? SECOND)";
constexpr const char* kSecondsSinceLastFailure =
    "SELECT TIMESTAMPDIFF(SECOND, MAX(attempted_at), NOW()) FROM login_attempts WHERE username = ? AND success = 0";

constexpr const char* kSignInLookup =
    "SELECT id, username, nickname, password, trust_banned, twofa_secret, twofa_login_required, locale, "
    "(deletion_scheduled_at IS NOT NULL) AS is_deletion_pending, (suspended_at IS NOT NULL) AS is_suspended "
    "FROM users WHERE email = ? LIMIT 1";
constexpr const char* kUpgradePassword = "UPDATE users SET password = ? WHERE id = ?";

constexpr const char* kWrongCredentials = "Email ou mot de passe incorrect";

// Lifts timed bans that ran out, for every account.
void expire_due_bans(Ctx& ctx) {
    try {
        ctx.db().exec(kExpireDueBans);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "[auth] expire_due_bans: %s\n", e.what());
    }
}

// Five trust points per calendar day since the last grant, up to 100, for
// every account not under a staff ban.
void grant_daily_trust(Ctx& ctx) {
    try {
        ctx.db().exec(kAnchorTrustGrant);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "[auth] trust grant anchor: %s\n", e.what());
        return;
    }
    try {
        ctx.db().exec(kGrantDailyTrust);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "[auth] trust grant: %s\n", e.what());
    }
}

// The upkeep every password sign-in runs for all accounts.
void run_login_upkeep(Ctx& ctx) {
    try {
        ctx.runtime().upkeep.schema(ctx);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "[auth] ensure_schema_all: %s\n", e.what());
    }
    expire_due_bans(ctx);
    grant_daily_trust(ctx);
    try {
        ctx.runtime().upkeep.daily_gems(ctx);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "[auth] daily gems: %s\n", e.what());
    }
}

bool is_blank(const std::optional<std::string>& text) {
    return !text || trim_ws(*text).empty();
}

}  // namespace

DeviceContext read_device_context(const Args& a) {
    DeviceContext device;
    device.device_fp = valid_device_fp(trim_optional_text(a.opt_str("deviceFp")));
    device.country_hint = short_text_filter(trim_optional_text(a.opt_str("countryHint")));
    device.tz_offset_minutes = a.opt_i64("tzOffsetMinutes");
    return device;
}

void pre_login_throttle(Ctx& ctx, std::string_view email) {
    ensure_antibot_schema(ctx);
    std::int64_t failures = 0;
    try {
        auto row = ctx.db().query_one(kCountRecentFailures, email, kThrottleWindowSeconds);
        failures = row ? row->i64(0) : 0;
    } catch (const db::DbError& e) {
        fail("pre_login count: {}", e.what());
    }
    if (failures >= kLockoutFailures) {
        std::optional<std::int64_t> elapsed;
        try {
            auto row = ctx.db().query_one(kSecondsSinceLastFailure, email);
            elapsed = row ? row->opt_i64(0) : std::nullopt;
            if (!elapsed) elapsed = kLockoutSeconds;
        } catch (const db::DbError&) {
        }
        if (elapsed && *elapsed < kLockoutSeconds) {
            fail("Trop de tentatives échouées. Réessaie dans {} min.",
                 std::max<std::int64_t>(1, (kLockoutSeconds - *elapsed) / 60));
        }
    }
    if (failures > 0) {
        const std::int64_t delay =
            std::min<std::int64_t>(std::int64_t{1} << std::min<std::int64_t>(failures, 13), kMaxDelayMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    }
}

SignInAccount verify_sign_in(Ctx& ctx, std::string_view email, std::string_view password,
                             const std::optional<std::string>& device_fp) {
    auto row = ctx.db().query_one(kSignInLookup, email);
    if (!row) {
        record_login_attempt(ctx, email, false, device_fp);
        fail(kWrongCredentials);
    }
    if (row->is_null("password")) fail("Lecture password : unexpected null; try decoding as an `Option`");
    const std::string stored = row->str("password");
    if (!verify_password(stored, password)) {
        record_login_attempt(ctx, email, false, device_fp);
        fail(kWrongCredentials);
    }
    const auto id = row->opt_i32("id");
    if (!id) fail(read_id_error_text("unexpected null"));
    if (is_sha256_hex(stored)) {
        try {
            ctx.db().exec(kUpgradePassword, hash_password(password), *id);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "[auth] legacy hash upgrade: %s\n", e.what());
        }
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

json auth_login(Ctx& ctx, const Args& a) {
    const std::string email = to_lower_unicode(trim_ws(a.str("email")));
    const std::string password = a.str("password");
    if (email.empty() || password.empty()) fail("Email et mot de passe requis");
    ctx.db();
    run_login_upkeep(ctx);
    if (auto honeypot = a.opt_str("honeypot"); !is_blank(honeypot)) {
        record_honeypot_hit(ctx, std::nullopt, "login_email_confirm", a.opt_str("deviceFp"));
        fail(kWrongCredentials);
    }
    verify_js_challenge(a.opt_str("jsNonce"), a.opt_str("jsToken"));
    const DeviceContext device = read_device_context(a);
    pre_login_throttle(ctx, email);
    const SignInAccount account = verify_sign_in(ctx, email, password, device.device_fp);
    if (account.twofa_login_required && !is_blank(account.twofa_secret)) {
        AuthSession pending;
        pending.user_id = account.id;
        pending.display_name = account.username;
        pending.nickname = account.nickname;
        pending.tier = "normal";
        pending.trust_score = 0;
        pending.requires_2fa = true;
        pending.locale = account.locale;
        return pending.to_json();
    }
    return open_session(ctx, {account.id, account.username, account.nickname, account.locale, email, device}).to_json();
}

}  // namespace

const ModuleDescriptor& login_module() {
    static constexpr CommandBinding kCommands[] = {
        {"auth_login", auth_login},
    };
    static constexpr ModuleDescriptor kModule{"login", kCommands};
    return kModule;
}

}  // namespace qzn
