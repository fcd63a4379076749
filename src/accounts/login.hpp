#pragma once
// Password sign-in (`auth_login`) and the pieces the two-factor sign-in
// repeats: the failed-attempt throttle and the account checks.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "accounts/signin_guards.hpp"
#include "core/ctx.hpp"
#include "core/module.hpp"
#include "core/records.hpp"

namespace qzn {

// Refuses while ten failures in the last hour are fresher than 15 minutes,
// otherwise waits 2^min(failures, 13) ms (at most 8 s) after earlier failures.
// The failures are those of the address's account (or, without one, of every
// spelling of the address); answers the names they are counted under.
AttemptKeys pre_login_throttle(Ctx& ctx, std::string_view email);

// The account that passed the password and account-state checks.
struct SignInAccount {
    std::int32_t id = 0;
    std::string username;
    std::string nickname;  // the user name when blank
    std::optional<std::string> twofa_secret;
    bool twofa_login_required = false;
    std::string locale = "fr";
};

// Looks the account up by e-mail, checks the password (recording failures
// under the throttle's key), replaces a legacy hash, and refuses banned,
// deleting and suspended accounts.
SignInAccount verify_sign_in(Ctx& ctx, std::string_view email, std::string_view password, const AttemptKeys& keys,
                             const std::optional<std::string>& device_fp);

// The device arguments of a sign-in call, as sent.
struct DeviceArgs {
    std::optional<std::string> device_fp;
    std::optional<std::string> country_hint;
    std::optional<std::int64_t> tz_offset_minutes;
};
// Visited inline, in the sign-in commands' own records.
template <typename V, typename R>
requires same_record<R, DeviceArgs>
void visit(V& v, R& r) {
    v.field("deviceFp", r.device_fp);
    v.field("countryHint", r.country_hint);
    v.field("tzOffsetMinutes", r.tz_offset_minutes);
}

// The device context of a sign-in call, trimmed and length-filtered.
DeviceContext device_context(const DeviceArgs& given);

// The module: its commands (and its schema steps and states, when it has any).
const ModuleDescriptor& login_module();

}  // namespace qzn
