#include "accounts/registration.hpp"

#include "accounts/antibot.hpp"
#include "accounts/passwords.hpp"
#include "accounts/sessions.hpp"
#include "accounts/signin_guards.hpp"
#include "accounts/tiers.hpp"
#include "core/text.hpp"

namespace qzn {
namespace {

constexpr std::string_view kReservedNames[] = {
    "quenzo",    "qu3nzo",   "qu3nz",      "quenz",     "quènzo",    "admin",  "administrator",
    "moderator", "modo",     "moderation", "owner",     "staff",     "system", "root",
    "support",   "official", "everyone",   "everybody", "anonymous",
};

constexpr const char* kCountEmail = "SELECT COUNT(*) FROM users WHERE email = ?";
constexpr const char* kCountUsername = "SELECT COUNT(*) FROM users WHERE username = ?";
constexpr const char* kInsertAccount =
    "INSERT INTO users (username, nickname, email, password, app_version, trust_score, locale) "
    "VALUES (?, ?, ?, ?, ?, 100, ?)";

constexpr const char* kEmailTaken = "__EMAIL_TAKEN__ Cet email est déjà associé à un compte";
constexpr const char* kUsernameTaken = "__USERNAME_TAKEN__ Ce pseudo est déjà pris";

std::int64_t count_of(Ctx& ctx, const char* sql, std::string_view value) {
    try {
        auto row = ctx.db().query_one(sql, value);
        return row ? row->i64(0) : 0;
    } catch (const db::DbError& e) {
        fail("Erreur base de données : {}", e.what());
    }
}

std::int32_t insert_account(Ctx& ctx, const std::string& pseudo, const std::string& email, const std::string& hash,
                            const std::string& locale) {
    try {
        return static_cast<std::int32_t>(
            ctx.db().exec(kInsertAccount, pseudo, pseudo, email, hash, kClientVersion, locale).last_insert_id);
    } catch (const db::DbError& e) {
        const std::string_view text = e.what();
        const bool username_clash =
            text.find("uniq_users_username") != std::string_view::npos ||
            (text.find("Duplicate entry") != std::string_view::npos && text.find("username") != std::string_view::npos);
        if (username_clash) fail(kUsernameTaken);
        fail("Erreur création du compte : {}", e.what());
    }
}

}  // namespace

bool is_reserved_username(std::string_view name) {
    const std::string folded = fold_username(name);
    for (auto reserved : kReservedNames) {
        if (ascii_alnum_only(reserved) == folded) return true;
    }
    return false;
}

namespace {

json auth_register(Ctx& ctx, const Args& a) {
    const std::string locale = normalize_locale(a.opt_str("locale"));
    const std::string email = to_lower_unicode(trim_ws(a.str("email")));
    const std::string pseudo(trim_ws(a.str("pseudo")));
    const std::string password = a.str("password");
    const auto device_fp_raw = a.opt_str("deviceFp");
    const SignupBehaviour behaviour{valid_device_fp(trim_optional_text(device_fp_raw)), a.opt_i64("signupDurationMs"),
                                    a.opt_f64("typingSpeedCps"), a.opt_f64("mouseEntropy"), [&] {
                                        auto method = trim_optional_text(a.opt_str("captchaMethod"));
                                        return method && !method->empty() ? method : std::nullopt;
                                    }()};
    const auto country_hint = short_text_filter(trim_optional_text(a.opt_str("countryHint")));
    const auto tz_offset = a.opt_i64("tzOffsetMinutes");

    if (pseudo.empty() || email.empty() || password.empty()) fail("Email, pseudo et mot de passe requis");
    if (password.size() < kMinPasswordBytes) fail("Mot de passe trop court (minimum 8 caractères)");
    if (is_reserved_username(pseudo)) fail("__USERNAME_RESERVED__ Ce pseudo est réservé.");
    ctx.db();
    try {
        ctx.runtime().upkeep.schema(ctx);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "[auth] ensure_schema_all: %s\n", e.what());
    }
    if (auto honeypot = a.opt_str("honeypot"); honeypot && !trim_ws(*honeypot).empty()) {
        record_honeypot_hit(ctx, std::nullopt, "signup_email_confirm", device_fp_raw);
        fail("Inscription temporairement indisponible.");
    }
    verify_js_challenge(a.opt_str("jsNonce"), a.opt_str("jsToken"));
    refuse_breached_password(password);
    if (count_of(ctx, kCountEmail, email) > 0) fail(kEmailTaken);
    if (count_of(ctx, kCountUsername, pseudo) > 0) fail(kUsernameTaken);
    const std::int32_t user_id = insert_account(ctx, pseudo, email, hash_password(password), locale);

    // The account exists: nothing below may fail the registration.
    try {
        on_register(ctx, user_id, behaviour);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "[bots::on_register] %s\n", e.what());
    }
    try {
        check_known_device(ctx, user_id, {behaviour.device_fp, country_hint, tz_offset});
    } catch (const std::exception&) {
    }
    AuthSession session;
    session.token = generate_session_token();
    insert_session(ctx.sessions(), session.token, user_id, pseudo);
    store_session_row(ctx, session.token, user_id);
    session.user_id = user_id;
    session.display_name = pseudo;
    session.nickname = pseudo;
    session.locale = locale;
    const TierTrust standing = fetch_tier_trust(ctx, user_id);
    session.tier = standing.tier;
    session.trust_score = standing.trust_score;
    return session.to_json();
}

}  // namespace

const ModuleDescriptor& registration_module() {
    static constexpr CommandBinding kCommands[] = {
        {"auth_register", auth_register},
    };
    static constexpr ModuleDescriptor kModule{"registration", kCommands};
    return kModule;
}

}  // namespace qzn
