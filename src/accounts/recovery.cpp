#include "accounts/recovery.hpp"

#include "accounts/passwords.hpp"
#include "accounts/signin_guards.hpp"
#include "accounts/two_factor.hpp"
#include "core/db_steps.hpp"
#include "core/text.hpp"
#include "core/text_bounds.hpp"
#include "core/texts.hpp"

namespace qzn {
namespace {

// The width of the e-mail columns.
constexpr std::size_t kEmailChars = 255;

constexpr std::string_view kReadQuestion = "SELECT secret_question FROM users WHERE email = ? LIMIT 1";
constexpr std::string_view kReadTotpRecovery =
    "SELECT twofa_secret, twofa_recovery_enabled FROM users WHERE email = ? LIMIT 1";
constexpr std::string_view kReadAnswerAccount =
    "SELECT id, secret_answer_hash, date_of_birth FROM users WHERE email = ? LIMIT 1";
constexpr std::string_view kReadTotpAccount =
    "SELECT id, twofa_secret, twofa_recovery_enabled FROM users WHERE email = ? LIMIT 1";
constexpr std::string_view kUpdatePassword = "UPDATE users SET password = ? WHERE id = ?";

constexpr std::string_view kNoAccount = "Aucun compte ne correspond à cet email";

db::Row find_account(Ctx& ctx, std::string_view sql, std::string_view email) {
    auto row = db_step(texts::kDatabaseErrorLabel, [&] { return ctx.db().query_one(sql, email); });
    if (!row) fail(std::string(kNoAccount));
    return std::move(*row);
}

std::int32_t read_id(const db::Row& row) {
    const auto id = row.opt_i32("id");
    if (!id) fail(read_id_error_text("unexpected null"));
    return *id;
}

// The steps both resets share before the account is looked up.
void guard_reset(Ctx& ctx, std::string_view email, const std::string& new_password, const Args& a) {
    // The address is kept with the reset cooldown of its device.
    require_text_within("email", email, kEmailChars);
    if (new_password.size() < kMinPasswordBytes) fail("Mot de passe trop court (8 caractères minimum)");
    refuse_breached_password(ctx, new_password);
    ctx.require_db();
    check_password_reset_cooldown(ctx, email, valid_device_fp(trim_optional_text(a.opt_str("deviceFp"))));
}

void store_new_password(Ctx& ctx, std::int32_t user_id, std::string_view new_password) {
    const std::string hash = hash_password(new_password);
    db_step(texts::kPasswordUpdateLabel, [&] { return ctx.db().exec(kUpdatePassword, hash, user_id); });
}

}  // namespace

bool verify_secret_answer(std::string_view answer, const std::optional<std::string>& stored_hash) {
    const std::string digest = sha256_hex(to_lower_unicode(trim_ws(answer)));
    if (!stored_hash) return false;
    return constant_time_equal(digest, *stored_hash);
}

namespace {

json auth_forgot_password_question(Ctx& ctx, const Args& a) {
    const std::string email(trim_ws(a.str("email")));
    if (email.empty()) fail("Email requis");
    ctx.require_db();
    const db::Row row = find_account(ctx, kReadQuestion, email);
    const auto question = row.opt_str(0);
    if (!question || trim_ws(*question).empty()) fail("Aucune question secrète enregistrée pour ce compte");
    return *question;
}

json auth_forgot_password_totp_available(Ctx& ctx, const Args& a) {
    const std::string email(trim_ws(a.str("email")));
    if (email.empty()) return false;
    const auto row = db_step(texts::kDatabaseErrorLabel, [&] { return ctx.db().query_one(kReadTotpRecovery, email); });
    if (!row) return false;
    const auto secret = opt_str_or_none(*row, "twofa_secret");
    return bool_or(*row, "twofa_recovery_enabled") && secret && !trim_ws(*secret).empty();
}

json auth_forgot_password_reset(Ctx& ctx, const Args& a) {
    const std::string email(trim_ws(a.str("email")));
    const std::string answer(trim_ws(a.str("answer")));
    const std::string birth_date(trim_ws(a.str("birthDate")));
    const std::string new_password = a.str("newPassword");
    if (email.empty() || answer.empty() || birth_date.empty() || new_password.empty()) {
        fail("Tous les champs sont requis");
    }
    guard_reset(ctx, email, new_password, a);
    const db::Row row = find_account(ctx, kReadAnswerAccount, email);
    const std::int32_t user_id = read_id(row);
    if (!verify_secret_answer(answer, row.opt_str("secret_answer_hash"))) fail("Réponse incorrecte");
    const auto stored_birth = row.opt_str("date_of_birth");
    if (stored_birth && !trim_ws(*stored_birth).empty() && trim_ws(*stored_birth) != birth_date) {
        fail("Date de naissance incorrecte");
    }
    store_new_password(ctx, user_id, new_password);
    return nullptr;
}

json auth_forgot_password_totp(Ctx& ctx, const Args& a) {
    const std::string email(trim_ws(a.str("email")));
    const std::string code(trim_ws(a.str("code")));
    const std::string new_password = a.str("newPassword");
    if (email.empty() || code.empty() || new_password.empty()) fail("Tous les champs sont requis");
    guard_reset(ctx, email, new_password, a);
    const db::Row row = find_account(ctx, kReadTotpAccount, email);
    const std::int32_t user_id = read_id(row);
    const auto secret = row.opt_str("twofa_secret");
    if (!row.boolean("twofa_recovery_enabled") || !secret || trim_ws(*secret).empty()) {
        fail("La récupération par code d'authentification n'est pas activée pour ce compte");
    }
    check_twofa_lock(ctx, email);
    if (!accept_account_totp(ctx, user_id, *secret, code)) {
        record_twofa_failure(ctx, email);
        fail("Code d'authentification invalide");
    }
    reset_twofa_attempts(ctx, email);
    store_new_password(ctx, user_id, new_password);
    return nullptr;
}

}  // namespace

const ModuleDescriptor& recovery_module() {
    static constexpr CommandBinding kCommands[] = {
        {"auth_forgot_password_question", auth_forgot_password_question},
        {"auth_forgot_password_totp_available", auth_forgot_password_totp_available},
        {"auth_forgot_password_reset", auth_forgot_password_reset},
        {"auth_forgot_password_totp", auth_forgot_password_totp},
    };
    static constexpr ModuleDescriptor kModule{"recovery", kCommands};
    return kModule;
}

}  // namespace qzn
