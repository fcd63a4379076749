/*
 * Serves four commands for someone who cannot sign in: two tell which recovery an account offers,
 * two replace its password. Each one normalises the typed address and looks the account up through
 * `account_at`. The resets run `guard_reset` before that lookup, then check their own proof, and
 * reach `store_new_password` only when every check has passed. A failed check leaves through
 * `fail`, so the stored password stays as it was.
 */
#include "accounts/recovery.hpp"

#include "accounts/identity_keys.hpp"
#include "accounts/identity_lookup.hpp"
#include "accounts/passwords.hpp"
#include "accounts/signin_guards.hpp"
#include "accounts/two_factor.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/text.hpp"
#include "core/text_bounds.hpp"
#include "core/texts.hpp"

namespace qzn {
namespace {

// The width of the e-mail columns.
constexpr std::size_t kEmailChars = 255;

// These four are column lists, not whole statements; the lookup builds the SELECT around them.
// `secret_question` must stay first here, as its reader takes it by position 0.
constexpr std::string_view kReadQuestion = "secret_question, email";
constexpr std::string_view kReadTotpRecovery = "twofa_secret, twofa_recovery_enabled, email";
constexpr std::string_view kReadAnswerAccount = "id, secret_answer_hash, date_of_birth, email";
constexpr std::string_view kReadTotpAccount = "id, twofa_secret, twofa_recovery_enabled, email";
constexpr std::string_view kUpdatePassword = "UPDATE users SET password = ? WHERE id = ?";

constexpr std::string_view kNoAccount = "Aucun compte ne correspond à cet email";

// The account at the address (its columns `columns`): the one holding the
// address's key. A look-alike of an address reaches none, so neither its
// question nor its reset.
std::optional<db::Row> account_at(Ctx& ctx, std::string_view columns, std::string_view email) {
    return db_step(texts::kDatabaseErrorLabel,
                   [&] { return account_by_identity(ctx, IdentityKind::Email, columns, email); });
}

// `sql` is one of the column lists above. An absent account ends the command here, so callers
// always get a row, moved out of the optional.
db::Row find_account(Ctx& ctx, std::string_view sql, std::string_view email) {
    auto row = account_at(ctx, sql, email);
    if (!row) fail(std::string(kNoAccount));
    return std::move(*row);
}

// A null id is reported as a read error rather than turned into a number the password update would
// then use.
std::int32_t read_id(const db::Row& row) {
    const auto id = row.opt_i32("id");
    if (!id) fail(read_id_error_text("unexpected null"));
    return *id;
}

struct RecoveryEmailArgs {
    std::string email;
};
// The pointer only selects the overload by type; it is never read.
constexpr std::string_view record_name(const RecoveryEmailArgs*) {
    return "RecoveryEmailArgs";
}
template <typename V, typename R>
requires same_record<R, RecoveryEmailArgs>
void visit(V& v, R& r) {
    v.field("email", r.email);
}

// The device is read last, once the other fields passed their checks.
struct AnswerResetArgs {
    std::string email;
    std::string answer;
    std::string birth_date;
    std::string new_password;
    std::optional<std::string> device_fp;
};
constexpr std::string_view record_name(const AnswerResetArgs*) {
    return "AnswerResetArgs";
}
// The quoted names are the ones the caller sends, so renaming a member is harmless but renaming a
// string changes the command's interface.
template <typename V, typename R>
requires same_record<R, AnswerResetArgs>
void visit(V& v, R& r) {
    v.field("email", r.email);
    v.field("answer", r.answer);
    v.field("birthDate", r.birth_date);
    v.field("newPassword", r.new_password);
    v.field("deviceFp", r.device_fp);
}

struct TotpResetArgs {
    std::string email;
    std::string code;
    std::string new_password;
    std::optional<std::string> device_fp;
};
constexpr std::string_view record_name(const TotpResetArgs*) {
    return "TotpResetArgs";
}
template <typename V, typename R>
requires same_record<R, TotpResetArgs>
void visit(V& v, R& r) {
    v.field("email", r.email);
    v.field("code", r.code);
    v.field("newPassword", r.new_password);
    v.field("deviceFp", r.device_fp);
}

// The steps both resets share before the account is looked up.
void guard_reset(Ctx& ctx, std::string_view email, const std::string& new_password,
                 const std::optional<std::string>& device_fp) {
    // The address is kept with the reset cooldown of its device.
    require_text_within("email", email, kEmailChars);
    // `size()` counts UTF-8 bytes: eight ASCII letters give exactly 8 and pass, seven give 7 and
    // fail.
    if (new_password.size() < kMinPasswordBytes) fail("Mot de passe trop court (8 caractères minimum)");
    refuse_breached_password(ctx, new_password);
    ctx.require_db();
    check_password_reset_cooldown(ctx, email, valid_device_fp(trim_optional_text(device_fp)));
}

// Hashing comes before the database step, so a hashing failure keeps its own message and no UPDATE
// is sent.
void store_new_password(Ctx& ctx, std::int32_t user_id, std::string_view new_password) {
    const std::string hash = hash_password(new_password);
    db_step(texts::kPasswordUpdateLabel, [&] { return ctx.db().exec(kUpdatePassword, hash, user_id); });
}

}  // namespace

// Trimming and lower-casing come before hashing, so " Paris " and "paris" give the same digest.
// Whatever stores an answer must apply the same two steps, or the right answer no longer matches.
// An account without a stored hash matches no answer.
bool verify_secret_answer(std::string_view answer, const std::optional<std::string>& stored_hash) {
    const std::string digest = sha256_hex(to_lower_unicode(trim_ws(answer)));
    if (!stored_hash) return false;
    return constant_time_equal(digest, *stored_hash);
}

namespace {

std::string auth_forgot_password_question(Ctx& ctx, const Caller&, const RecoveryEmailArgs& r) {
    const std::string email = typed_address(r.email);
    if (email.empty()) fail("Email requis");
    ctx.require_db();
    const db::Row row = find_account(ctx, kReadQuestion, email);
    const auto question = row.opt_str(0);
    // Trimming serves the blank test only; the question is returned as stored.
    if (!question || trim_ws(*question).empty()) fail("Aucune question secrète enregistrée pour ce compte");
    return *question;
}

// Answers false, not an error, for an empty address, an unknown account, recovery switched off or
// a blank secret. The condition mirrors the one in `auth_forgot_password_totp`; change both
// together, or this would offer a reset that the other refuses.
bool auth_forgot_password_totp_available(Ctx& ctx, const Caller&, const RecoveryEmailArgs& r) {
    const std::string email = typed_address(r.email);
    if (email.empty()) return false;
    const auto row = account_at(ctx, kReadTotpRecovery, email);
    if (!row) return false;
    const auto secret = opt_str_or_none(*row, "twofa_secret");
    return bool_or(*row, "twofa_recovery_enabled") && secret && !trim_ws(*secret).empty();
}

Nothing auth_forgot_password_reset(Ctx& ctx, const Caller&, const AnswerResetArgs& r) {
    const std::string email = typed_address(r.email);
    const std::string answer(trim_ws(r.answer));
    const std::string birth_date(trim_ws(r.birth_date));
    const std::string& new_password = r.new_password;
    if (email.empty() || answer.empty() || birth_date.empty() || new_password.empty()) {
        fail("Tous les champs sont requis");
    }
    guard_reset(ctx, email, new_password, r.device_fp);
    const db::Row row = find_account(ctx, kReadAnswerAccount, email);
    const std::int32_t user_id = read_id(row);
    if (!verify_secret_answer(answer, row.opt_str("secret_answer_hash"))) fail("Réponse incorrecte");
    const auto stored_birth = row.opt_str("date_of_birth");
    // A null or blank stored date skips this check, although the caller must still send one. Dates
    // are compared as trimmed text, not parsed: "1990-01-02" and "02/01/1990" do not match.
    if (stored_birth && !trim_ws(*stored_birth).empty() && trim_ws(*stored_birth) != birth_date) {
        fail("Date de naissance incorrecte");
    }
    store_new_password(ctx, user_id, new_password);
    return nullptr;
}

Nothing auth_forgot_password_totp(Ctx& ctx, const Caller&, const TotpResetArgs& r) {
    const std::string email = typed_address(r.email);
    const std::string code(trim_ws(r.code));
    const std::string& new_password = r.new_password;
    if (email.empty() || code.empty() || new_password.empty()) fail("Tous les champs sont requis");
    guard_reset(ctx, email, new_password, r.device_fp);
    const db::Row row = find_account(ctx, kReadTotpAccount, email);
    const std::int32_t user_id = read_id(row);
    const auto secret = row.opt_str("twofa_secret");
    if (!row.boolean("twofa_recovery_enabled") || !secret || trim_ws(*secret).empty()) {
        fail("La récupération par code d'authentification n'est pas activée pour ce compte");
    }
    // Attempts are counted under keys made from the account's id and address, hence only once the
    // account is known.
    const AttemptKeys codes = account_attempt_keys(user_id, email);
    check_twofa_lock(ctx, codes);
    // The form is checked before the attempt is recorded, so a code refused here does not count as
    // one.
    require_totp_form(*secret, code);
    // Recorded before the code is verified: a wrong code leaves through `fail` with its attempt
    // already counted, and only an accepted one reaches the reset below.
    record_twofa_attempt(ctx, codes);
    if (!accept_account_totp(ctx, user_id, *secret, code)) fail("Code d'authentification invalide");
    reset_twofa_attempts(ctx, codes);
    store_new_password(ctx, user_id, new_password);
    return nullptr;
}

}  // namespace

const ModuleDescriptor& recovery_module() {
    // Both tables are static because the descriptor refers to the commands and the caller receives
    // a reference to the descriptor; locals would be gone on return.
    static constexpr CommandBinding kCommands[] = {
        {.name = "auth_forgot_password_question", .fn = bind<auth_forgot_password_question>()},
        {.name = "auth_forgot_password_totp_available", .fn = bind<auth_forgot_password_totp_available>()},
        {.name = "auth_forgot_password_reset", .fn = bind<auth_forgot_password_reset>()},
        {.name = "auth_forgot_password_totp", .fn = bind<auth_forgot_password_totp>()},
    };
    static constexpr ModuleDescriptor kModule{"recovery", kCommands};
    return kModule;
}

}  // namespace qzn
