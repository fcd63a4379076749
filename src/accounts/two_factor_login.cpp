#include "accounts/two_factor_login.hpp"

#include "accounts/login.hpp"
#include "accounts/sessions.hpp"
#include "accounts/two_factor.hpp"
#include "core/text.hpp"
#include "core/texts.hpp"

namespace qzn {

namespace {

json auth_login_2fa(Ctx& ctx, const Args& a) {
    const std::string email = to_lower_unicode(trim_ws(a.str("email")));
    const std::string password = a.str("password");
    const std::string code = a.str("code");
    if (email.empty() || password.empty()) fail(std::string(texts::kEmailAndPasswordRequired));
    ctx.require_db();
    const DeviceContext device = read_device_context(a);
    pre_login_throttle(ctx, email);
    const SignInAccount account = verify_sign_in(ctx, email, password, device.device_fp);
    if (!account.twofa_secret || trim_ws(*account.twofa_secret).empty()) {
        fail("La 2FA n'est pas configurée pour ce compte");
    }
    check_twofa_lock(ctx, email);
    if (!accept_account_totp(ctx, account.id, *account.twofa_secret, code)) {
        record_twofa_failure(ctx, email);
        fail("Code 2FA invalide");
    }
    reset_twofa_attempts(ctx, email);
    return open_session(ctx, {account.id, account.username, account.nickname, account.locale, email, device}).to_json();
}

}  // namespace

const ModuleDescriptor& two_factor_login_module() {
    static constexpr CommandBinding kCommands[] = {
        {"auth_login_2fa", auth_login_2fa},
    };
    static constexpr ModuleDescriptor kModule{"two_factor_login", kCommands};
    return kModule;
}

}  // namespace qzn
