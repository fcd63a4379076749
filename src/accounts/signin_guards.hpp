#pragma once
// Defences on the sign-in road shared by login, two-factor login,
// registration, password change and recovery: device and locale filters,
// the browser-challenge check, the breached-password range look-up, the
// sign-in journal, the account-takeover device check, and the throttles of
// two-factor codes and password resets.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/ctx.hpp"
#include "core/records.hpp"

namespace qzn {

// The text when it is 1 to 64 bytes long (callers trim first).
std::optional<std::string> valid_device_fp(const std::optional<std::string>& text);
// One of fr, en, es, de, it, pt, ar, ja, zh, ko, ru after trimming and
// lower-casing; "fr" otherwise.
std::string normalize_locale(const std::optional<std::string>& text);
// The digits 0 1 3 4 5 7 read as o i e a s t; every other character kept.
std::string read_leet_digits(std::string_view text);
// ASCII letters lower-cased, 0 1 3 4 5 7 read as o i e a s t, every other
// character but ASCII letters and digits dropped.
std::string fold_username(std::string_view text);
// Only the ASCII letters and digits of `text`, case kept.
std::string ascii_alnum_only(std::string_view text);

// At most `limit` bytes of `text`, cut back to the last whole UTF-8 character.
std::string_view utf8_byte_prefix(std::string_view text, std::size_t limit);

// Throws CommandError with one of the four challenge refusals. The salt is
// the installation's setting.
void verify_js_challenge(Ctx& ctx, const std::optional<std::string>& nonce, const std::optional<std::string>& answer);

// True when the password is in the breached-password corpus of the range
// service at `range_url`; network, status and body problems read as false.
// Throws "hibp client: {e}" when no HTTP client can be built. Only the first
// five SHA-1 digits leave the machine.
bool check_password_pwned(std::string_view range_url, std::string_view password);
// Throws the breach refusal when the password is listed; a failed look-up
// is logged and lets the caller go on.
void refuse_breached_password(Ctx& ctx, std::string_view password);

// The longest device fingerprint a record holds.
inline constexpr std::size_t kDeviceFpCharacters = 64;

// `text` when it has at most `characters` characters, else the first that
// many hexadecimal digits (64 at most) of its SHA-256: a key that fits its
// column and still tells long texts apart.
std::string column_key(std::string_view text, std::size_t characters);
// At most the first `characters` characters of `text`.
std::optional<std::string> column_prefix(const std::optional<std::string>& text, std::size_t characters);

// The name under which the sign-in journal files and counts a login name:
// itself, or its key when longer than the column.
std::string login_attempt_key(std::string_view login_name);

// The names under which the failures of one sign-in address are counted.
// `key` names the account that the address's identity key finds (the one
// that signs in with it, as `account_by_identity` reads it), or, for an
// address that reaches none, that identity key: every spelling of one
// identity (case, composed or not) shares its count, and an address the
// column's collation only takes for another (an accent, ß for ss) is
// another. `typed` is the address as the caller normalised it; counts and
// locks filed under it by earlier versions are still read, byte for byte,
// never written.
struct AttemptKeys {
    std::string key;
    std::string typed;
};
// The names of an account the caller has already looked up.
AttemptKeys account_attempt_keys(std::int32_t user_id, std::string_view typed);
// Looks the address up; a look-up that fails fails with the
// limit-unavailable sentence, as an unreadable count does.
AttemptKeys sign_in_attempt_keys(Ctx& ctx, std::string_view email);

// Files one sign-in attempt (the name as login_attempt_key gives it, the
// fingerprint cut to its column). One that cannot be filed fails with the
// limit-unavailable sentence: an uncounted attempt would pass the throttle.
void record_login_attempt(Ctx& ctx, std::string_view login_name, bool success,
                          const std::optional<std::string>& device_fp);

struct AtoWarning {
    bool device_unknown = false;
    bool country_changed = false;
    bool fp_collision_other_user = false;
    bool any() const { return device_unknown || country_changed || fp_collision_other_user; }
};
constexpr std::string_view record_name(const AtoWarning*) {
    return "AtoWarning";
}
template <typename V, typename R>
requires same_record<R, AtoWarning>
void visit(V& v, R& r) {
    v.field("device_unknown", r.device_unknown);
    v.field("country_changed", r.country_changed);
    v.field("fp_collision_other_user", r.fp_collision_other_user);
}

struct DeviceContext {
    std::optional<std::string> device_fp;
    std::optional<std::string> country_hint;
    std::optional<std::int64_t> tz_offset_minutes;
};

// The account-takeover check: compares the device and country with the
// account's earlier ones, records signals, remembers the device. Throws
// "known_device lookup: {e}" or "touch_known_device upsert: {e}".
AtoWarning check_known_device(Ctx& ctx, std::int32_t user_id, const DeviceContext& device);

// Throws "Trop de codes 2FA erronés. Réessaie dans {minutes} min." while the
// account is locked (or the anti-bot schema step's text).
void check_twofa_lock(Ctx& ctx, const AttemptKeys& keys);
// One more code tried for the account, counted before it is checked; the
// fifth within 15 minutes locks it for 15 minutes. A count that cannot be
// written fails with the limit-unavailable sentence. A right code then
// resets the count (best effort: a count left only brings the lock sooner).
void record_twofa_attempt(Ctx& ctx, const AttemptKeys& keys);
void reset_twofa_attempts(Ctx& ctx, const AttemptKeys& keys);

// Lets a reset go on from a known device or after the 24-hour cooldown of an
// unknown one; throws the cooldown refusal otherwise.
void check_password_reset_cooldown(Ctx& ctx, std::string_view email, const std::optional<std::string>& device_fp);

}  // namespace qzn
