/*
 * Turns an e-mail, a password and a one-time code into a session through a single command. The
 * password is verified first, since the account it yields supplies the secret and the keys for the
 * code step. The session is opened last, once the code has been accepted.
 */
#include "accounts/two_factor_login.hpp"

#include "accounts/identity_lookup.hpp"
#include "accounts/login.hpp"
#include "accounts/sessions.hpp"
#include "accounts/two_factor.hpp"
#include "core/binding.hpp"
#include "core/text.hpp"
#include "core/texts.hpp"

namespace qzn {

namespace {

struct TwoFactorLoginArgs {
    std::string email;
    std::string password;
    std::string code;
    DeviceArgs device;
};
constexpr std::string_view record_name(const TwoFactorLoginArgs*) {
    return "TwoFactorLoginArgs";
}
template <typename V, typename R>
requires same_record<R, TwoFactorLoginArgs>
void visit(V& v, R& r) {
    v.field("email", r.email);
    v.field("password", r.password);
    v.field("code", r.code);
    visit(v, r.device);
}

AuthSession auth_login_2fa(Ctx& ctx, const Caller&, const TwoFactorLoginArgs& r) {
    const std::string email = typed_address(r.email);
    const std::string& password = r.password;
    const std::string& code = r.code;
    if (email.empty() || password.empty()) fail(std::string(texts::kEmailAndPasswordRequired));
    ctx.require_db();
    const DeviceContext device = device_context(r.device);
    const AttemptKeys attempts = pre_login_throttle(ctx, email);
    const SignInAccount account = verify_sign_in(ctx, email, password, attempts, device.device_fp);
    // A secret made only of spaces counts as no secret, so such an account is refused here before
    // any code attempt is recorded.
    if (!account.twofa_secret || trim_ws(*account.twofa_secret).empty()) {
        fail("La 2FA n'est pas configurée pour ce compte");
    }
    const AttemptKeys codes = account_attempt_keys(account.id, email);
    check_twofa_lock(ctx, codes);
    // Comes before the recording: a code of the wrong form throws here and costs no attempt.
    require_totp_form(*account.twofa_secret, code);
    // Recorded before the comparison, so a wrong or replayed code is already counted when fail
    // leaves the function. Only an accepted code reaches the reset.
    record_twofa_attempt(ctx, codes);
    if (!accept_account_totp(ctx, account.id, *account.twofa_secret, code)) fail("Code 2FA invalide");
    reset_twofa_attempts(ctx, codes);
    return open_session(ctx, {account.id, account.username, account.nickname, account.locale, email, device});
}

}  // namespace

const ModuleDescriptor& two_factor_login_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "auth_login_2fa", .fn = bind<auth_login_2fa>()},
    };
    static constexpr ModuleDescriptor kModule{"two_factor_login", kCommands};
    return kModule;
}

}  // namespace qzn
