#include "accounts/signin_guards.hpp"

#include <openssl/sha.h>

#include <array>
#include <charconv>
#include <chrono>

#include "accounts/antibot.hpp"
#include "accounts/identity_keys.hpp"
#include "accounts/passwords.hpp"
#include "core/db_steps.hpp"
#include "core/texts.hpp"
#include "core/random.hpp"
#include "core/text.hpp"
#include "platform/http_get.hpp"

namespace qzn {
namespace {

constexpr Logger kLog{"auth"};

constexpr std::string_view kLocales[] = {"fr", "en", "es", "de", "it", "pt", "ar", "ja", "zh", "ko", "ru"};
constexpr std::int64_t kChallengeMaxAgeSeconds = 300;
constexpr std::string_view kPwnedUserAgent = "Quenzo-Desktop/0.9.9";
constexpr std::chrono::seconds kPwnedTimeout{4};
constexpr std::size_t kAtoSignalPrefixBytes = 16;
constexpr std::int64_t kTwofaWindowMinutes = 15;
constexpr std::int64_t kTwofaLockFailures = 5;
constexpr std::int64_t kTwofaLockMinutes = 15;
constexpr std::int64_t kResetCooldownHours = 24;
constexpr std::string_view kNoFingerprintKey = "__no_fp__";
// The lengths of the columns the sign-in records write.
constexpr std::size_t kLoginNameCharacters = 64;
constexpr std::size_t kEmailCharacters = 255;

constexpr std::string_view kInsertLoginAttempt =
    "INSERT INTO login_attempts (username, success, device_fp) VALUES (?, ?, ?)";

constexpr std::string_view kKnownDeviceLookup =
    "SELECT country_hint, tz_offset_minutes FROM user_known_devices WHERE user_id = ? AND device_fp = ? LIMIT 1";
constexpr std::string_view kCountUserDevices = "SELECT COUNT(*) FROM user_known_devices WHERE user_id = ?";
constexpr std::string_view kLastCountry =
    "SELECT country_hint FROM user_known_devices WHERE user_id = ? AND country_hint IS NOT NULL "
    "ORDER BY last_seen_at DESC LIMIT 1";
constexpr std::string_view kCountOtherUsersOfDevice =
    "SELECT COUNT(*) FROM user_known_devices WHERE device_fp = ? AND user_id <> ?";
constexpr std::string_view kTouchKnownDevice =
    "INSERT INTO user_known_devices (user_id, device_fp, country_hint, tz_offset_minutes) VALUES (?, ?, ?, ?) "
    "ON DUPLICATE KEY UPDATE country_hint = COALESCE(VALUES(country_hint), country_hint), "
    "tz_offset_minutes = COALESCE(VALUES(tz_offset_minutes), tz_offset_minutes), last_seen_at = NOW()";

// The account's key and, filed by earlier versions, the typed address: the
// latter byte for byte, never another address the column's collation takes
// for it (a look-alike's lock is not this account's).
constexpr std::string_view kTwofaLockLeft =
    "SELECT TIMESTAMPDIFF(SECOND, NOW(), locked_until) FROM twofa_attempts "
    "WHERE email IN (?, ?) AND BINARY email IN (?, ?) AND locked_until > NOW() ORDER BY locked_until DESC LIMIT 1";
// Assignments run left to right, so the lock is decided on the old count and
// window before they are moved.
constexpr std::string_view kRecordTwofaFailure =
    "INSERT INTO twofa_attempts (email, fail_count, window_start, locked_until) VALUES (?, 1, NOW(), NULL) "
    "ON DUPLICATE KEY UPDATE "
    "locked_until = IF(window_start < NOW() - INTERVAL ? MINUTE, locked_until, "
    "IF(fail_count + 1 >= ?, NOW() + INTERVAL ? MINUTE, locked_until)), "
    "fail_count = IF(window_start < NOW() - INTERVAL ? MINUTE, 1, fail_count + 1), "
    "window_start = IF(window_start < NOW() - INTERVAL ? MINUTE, NOW(), window_start)";
constexpr std::string_view kResetTwofa = "DELETE FROM twofa_attempts WHERE email IN (?, ?) AND BINARY email IN (?, ?)";

constexpr std::string_view kCountKnownResetDevice =
    "SELECT COUNT(*) FROM user_known_devices WHERE user_id = ? AND device_fp = ?";
constexpr std::string_view kResetCooldownLeft =
    "SELECT TIMESTAMPDIFF(SECOND, NOW(), unlocks_at) FROM password_reset_cooldowns "
    "WHERE email = ? AND device_fp = ? LIMIT 1";
constexpr std::string_view kStartResetCooldown =
    "INSERT INTO password_reset_cooldowns (email, device_fp, unlocks_at) "
    "VALUES (?, ?, DATE_ADD(NOW(), INTERVAL ? HOUR)) ON DUPLICATE KEY UPDATE unlocks_at = VALUES(unlocks_at)";

char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool ascii_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    }
    return true;
}

bool is_ascii_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A signed decimal: an optional sign then one or more digits, no overflow.
std::optional<std::int64_t> parse_signed_decimal(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    std::int64_t value = 0;
    const char* begin = text.data() + (text.front() == '+' ? 1 : 0);
    auto [end, ec] = std::from_chars(begin, text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string sha1_upper_hex(std::string_view text) {
    std::array<std::uint8_t, SHA_DIGEST_LENGTH> digest{};
    SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest.data());
    std::string hex = hex_encode(digest.data(), digest.size());
    for (char& c : hex) c = (c >= 'a' && c <= 'f') ? static_cast<char>(c - 'a' + 'A') : c;
    return hex;
}

}  // namespace

std::string_view utf8_byte_prefix(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

std::optional<std::string> valid_device_fp(const std::optional<std::string>& text) {
    if (!text || text->empty() || text->size() > 64) return std::nullopt;
    return text;
}

std::string normalize_locale(const std::optional<std::string>& text) {
    const std::string lowered = to_lower_unicode(trim_ws(text.value_or("")));
    for (auto locale : kLocales) {
        if (lowered == locale) return lowered;
    }
    return "fr";
}

std::string read_leet_digits(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '0': out += 'o'; break;
            case '1': out += 'i'; break;
            case '3': out += 'e'; break;
            case '4': out += 'a'; break;
            case '5': out += 's'; break;
            case '7': out += 't'; break;
            default: out += c;
        }
    }
    return out;
}

std::string fold_username(std::string_view text) {
    std::string out;
    for (char c : read_leet_digits(text)) {
        if (is_ascii_alnum(c)) out += ascii_lower(c);
    }
    return out;
}

std::string ascii_alnum_only(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (is_ascii_alnum(c)) out += c;
    }
    return out;
}

void verify_js_challenge(Ctx& ctx, const std::optional<std::string>& nonce_arg,
                         const std::optional<std::string>& answer_arg) {
    const std::string nonce(trim_ws(nonce_arg.value_or("")));
    const std::string answer(trim_ws(answer_arg.value_or("")));
    if (nonce.empty() || answer.empty()) fail("Challenge JS manquant. Recharge la page.");
    const auto stamp = parse_signed_decimal(std::string_view(nonce).substr(0, nonce.find(':')));
    if (!stamp) fail("Challenge JS malformé.");
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // Unsigned on purpose: a stamp in the future wraps to a huge age.
    const std::uint64_t age = static_cast<std::uint64_t>(now) - static_cast<std::uint64_t>(*stamp);
    if (age > static_cast<std::uint64_t>(kChallengeMaxAgeSeconds)) fail("Challenge JS expiré. Recharge la page.");
    const std::string expected = sha256_hex(nonce + ctx.settings().js_challenge_salt);
    if (!ascii_iequal(answer, expected)) fail("Challenge JS invalide.");
}

bool check_password_pwned(std::string_view range_url, std::string_view password) {
    const std::string digest = sha1_upper_hex(password);
    const std::string_view prefix = std::string_view(digest).substr(0, 5);
    const std::string_view suffix = std::string_view(digest).substr(5);
    std::optional<platform::HttpReply> reply;
    try {
        reply = platform::http_get(fmt::format("{}/range/{}", range_url, prefix), kPwnedTimeout, kPwnedUserAgent);
    } catch (const platform::HttpClientError& e) {
        fail("hibp client: {}", e.what());
    }
    if (!reply || reply->status < 200 || reply->status > 299) return false;
    std::string_view body = reply->body;
    while (!body.empty()) {
        const auto end = body.find('\n');
        std::string_view line = body.substr(0, end);
        body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (ascii_iequal(trim_ws(line.substr(0, line.find(':'))), suffix)) return true;
    }
    return false;
}

void refuse_breached_password(Ctx& ctx, std::string_view password) {
    // Without a working client the password is let through.
    const auto found =
        best_effort(kLog, "", [&] { return check_password_pwned(ctx.settings().pwned_range_url, password); });
    if (found.value_or(false)) fail("Ce mot de passe a été retrouvé dans une fuite publique. Choisis-en un autre.");
}

std::string column_key(std::string_view text, std::size_t characters) {
    std::size_t count = 0;
    for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    if (count <= characters) return std::string(text);
    // 64 hexadecimal digits: one key per text, whatever its length.
    return sha256_hex(text).substr(0, std::min<std::size_t>(characters, 64));
}

std::optional<std::string> column_prefix(const std::optional<std::string>& text, std::size_t characters) {
    if (!text) return std::nullopt;
    std::size_t count = 0;
    for (std::size_t i = 0; i < text->size(); ++i) {
        if ((static_cast<unsigned char>((*text)[i]) & 0xC0) == 0x80) continue;
        if (++count > characters) return text->substr(0, i);
    }
    return text;
}

std::string login_attempt_key(std::string_view login_name) {
    return column_key(login_name, kLoginNameCharacters);
}

namespace {

constexpr std::string_view kAccountKeyPrefix = "user:";
constexpr std::string_view kAddressKeyPrefix = "mail:";

}  // namespace

AttemptKeys account_attempt_keys(std::int32_t user_id, std::string_view typed) {
    return {fmt::format("{}{}", kAccountKeyPrefix, user_id), std::string(typed)};
}

AttemptKeys sign_in_attempt_keys(Ctx& ctx, std::string_view email) {
    std::optional<db::Row> row;
    try {
        row = account_by_identity(ctx, IdentityKind::Email, "id", email);
    } catch (const std::exception& e) {
        fail_unread_check(kLog, "sign-in attempt key", e, texts::kLimitCheckUnavailable);
    }
    if (const auto id = row ? row->opt_i32("id") : std::nullopt) return account_attempt_keys(*id, email);
    // A prefix and 59 hexadecimal digits: the journal's column holds 64.
    return {fmt::format("{}{}", kAddressKeyPrefix, sha256_hex(identity_key(email)).substr(0, 59)), std::string(email)};
}

void record_login_attempt(Ctx& ctx, std::string_view login_name, bool success,
                          const std::optional<std::string>& device_fp) {
    // The throttle counts these rows: an attempt that cannot be recorded
    // would go uncounted, so the sign-in waits instead.
    try {
        ctx.db().exec(kInsertLoginAttempt, login_attempt_key(login_name), success,
                      column_prefix(device_fp, kDeviceFpCharacters));
    } catch (const std::exception& e) {
        fail_unread_check(kLog, "login_attempts insert", e, texts::kLimitCheckUnavailable);
    }
}

AtoWarning check_known_device(Ctx& ctx, std::int32_t user_id, const DeviceContext& device) {
    AtoWarning warning;
    if (!device.device_fp || device.device_fp->empty()) return warning;
    const std::string& fp = *device.device_fp;
    const auto known =
        db_step("known_device lookup", [&] { return ctx.db().query_one(kKnownDeviceLookup, user_id, fp); });
    if (!known) {
        warning.device_unknown = true;
        // The very first device of an account is no takeover sign.
        const auto devices = best_effort(kLog, "known devices count", [&] {
            auto row = ctx.db().query_one(kCountUserDevices, user_id);
            return row ? row->i64(0) : 0;
        });
        if (devices.value_or(0) > 0) {
            record_bot_signal(ctx, user_id, "ato_device_unknown",
                              std::string(utf8_byte_prefix(fp, kAtoSignalPrefixBytes)));
        }
    }
    const auto last_country = best_effort(kLog, "last country", [&] {
        auto row = ctx.db().query_one(kLastCountry, user_id);
        return row ? opt_str_or_none(*row, "country_hint") : std::nullopt;
    });
    const std::string previous(trim_ws(last_country.value_or(std::nullopt).value_or("")));
    const std::string current(trim_ws(device.country_hint.value_or("")));
    if (!previous.empty() && !current.empty() && !ascii_iequal(previous, current)) {
        warning.country_changed = true;
        record_bot_signal(ctx, user_id, "ato_country_changed", fmt::format("{}->{}", previous, current));
    }
    const auto others = best_effort(kLog, "shared device count", [&] {
        auto row = ctx.db().query_one(kCountOtherUsersOfDevice, fp, user_id);
        return row ? row->i64(0) : 0;
    });
    if (others.value_or(0) > 0) {
        warning.fp_collision_other_user = true;
        record_bot_signal(ctx, user_id, "ato_fp_shared_with_other_user", std::nullopt);
    }
    db_step("touch_known_device upsert", [&] {
        return ctx.db().exec(kTouchKnownDevice, user_id, fp, device.country_hint, device.tz_offset_minutes);
    });
    return warning;
}

void check_twofa_lock(Ctx& ctx, const AttemptKeys& keys) {
    ensure_antibot_schema(ctx);
    // A lock that cannot be read keeps the code back: read as "no lock", it
    // would let a guesser past the lock for as long as the read fails.
    std::optional<std::int64_t> seconds_left;
    try {
        const auto typed = column_key(keys.typed, kEmailCharacters);
        auto row = ctx.db().query_one(kTwofaLockLeft, keys.key, typed, keys.key, typed);
        if (row) seconds_left = row->i64(0);
    } catch (const std::exception& e) {
        fail_unread_check(kLog, "2FA lock read", e, texts::kLimitCheckUnavailable);
    }
    if (!seconds_left) return;
    const std::int64_t minutes = std::max<std::int64_t>(1, *seconds_left / 60);
    fail("Trop de codes 2FA erronés. Réessaie dans {} min.", minutes);
}

void record_twofa_attempt(Ctx& ctx, const AttemptKeys& keys) {
    // Counted before the code is checked: a count that cannot be written
    // refuses every code alike, the right one included, so the lock can
    // neither be passed nor the right code told from a wrong one.
    try {
        ctx.db().exec(kRecordTwofaFailure, keys.key, kTwofaWindowMinutes, kTwofaLockFailures, kTwofaLockMinutes,
                      kTwofaWindowMinutes, kTwofaWindowMinutes);
    } catch (const std::exception& e) {
        fail_unread_check(kLog, "2FA attempt count", e, texts::kLimitCheckUnavailable);
    }
}

void reset_twofa_attempts(Ctx& ctx, const AttemptKeys& keys) {
    // A count left behind only makes the lock come sooner.
    best_effort(kLog, "2FA failure reset", [&] {
        const auto typed = column_key(keys.typed, kEmailCharacters);
        ctx.db().exec(kResetTwofa, keys.key, typed, keys.key, typed);
    });
}

void check_password_reset_cooldown(Ctx& ctx, std::string_view email, const std::optional<std::string>& device_fp) {
    ensure_antibot_schema(ctx);
    const std::string key =
        column_key(device_fp && !device_fp->empty() ? *device_fp : std::string(kNoFingerprintKey), kDeviceFpCharacters);
    // A device is known to the account the address's key finds, never to
    // another one whose address the column's collation equates with it.
    const auto known = best_effort(kLog, "reset device lookup", [&] {
        const auto account = account_by_identity(ctx, IdentityKind::Email, "id", email);
        if (!account) return std::int64_t{0};
        auto row = ctx.db().query_one(kCountKnownResetDevice, account->i32(0), key);
        return row ? row->i64(0) : 0;
    });
    if (known.value_or(0) > 0) return;
    const auto cooldown = best_effort(kLog, "reset cooldown read", [&] {
        auto row = ctx.db().query_one(kResetCooldownLeft, email, key);
        return row ? std::optional<std::int64_t>(row->i64(0)) : std::nullopt;
    });
    if (cooldown && *cooldown) {
        const std::int64_t seconds_left = **cooldown;
        if (seconds_left <= 0) return;  // the cooldown has run out
        fail("Nouvel appareil détecté. Délai de sécurité : réessaie dans {}h.",
             std::max<std::int64_t>(1, seconds_left / 3600));
    }
    db_step("cooldown set", [&] { return ctx.db().exec(kStartResetCooldown, email, key, kResetCooldownHours); });
    fail("Nouvel appareil détecté. Pour ta sécurité, le reset sera autorisé dans {}h. Un email t'a été envoyé.",
         kResetCooldownHours);
}

}  // namespace qzn
