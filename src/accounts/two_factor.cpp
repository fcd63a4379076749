/*
 * Provides time-based one-time codes and the commands that offer, enrol, check and switch them
 * off. A secret arrives as Base32 text, is trimmed, decoded and checked, and the code is compared
 * with those of three neighbouring time steps. Generating a secret stores nothing: the client
 * sends it back with a matching code, and only then does enrolment write it to the account.
 * verify_totp_code just compares, while accept_account_totp also claims the matched step in the
 * database so that it cannot be used again. The secret, the two settings and the last accepted
 * step live in columns of the users row.
 */
#include "accounts/two_factor.hpp"

#include <liboath/oath.h>
#include <openssl/evp.h>
#include <png.h>
#include <qrencode.h>

#include <chrono>
#include <memory>
#include <vector>

#include "accounts/passwords.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/random.hpp"
#include "core/text.hpp"
#include "core/text_bounds.hpp"
#include "core/texts.hpp"

namespace qzn {
namespace {

constexpr std::string_view kIssuer = "Qu3nzo";
// The enrolment address carries neither digits nor period, because authenticator apps assume 6 and
// 30 when they are absent. Changing either value here means adding it to the address too.
constexpr int kDigits = 6;
constexpr int kPeriodSeconds = 30;
// 16 bytes are the 128 bits named in the refusal text of check_totp_inputs.
constexpr std::size_t kMinSecretBytes = 16;
// 20 bytes are 160 bits, exactly 32 Base32 characters, so a generated secret has no partial group
// at its end.
constexpr std::size_t kGeneratedSecretBytes = 20;
// The position of a character is its 5-bit value: A is 0, Z is 25, 2 is 26 and 7 is 31.
// decode_base32 relies on this order.
constexpr std::string_view kBase32Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
constexpr int kQrPixelsPerModule = 8;
constexpr int kQrBorderModules = 4;

// Enrolment turns recovery on but leaves the login setting and the last accepted step as they
// were. An earlier secret is overwritten.
constexpr std::string_view kEnroll = "UPDATE users SET twofa_secret = ?, twofa_recovery_enabled = 1 WHERE id = ?";
constexpr std::string_view kStatus =
    "SELECT twofa_secret, twofa_login_required, twofa_recovery_enabled FROM users WHERE id = ? LIMIT 1";
constexpr std::string_view kReadSecret = "SELECT twofa_secret FROM users WHERE id = ?";
constexpr std::string_view kSetLoginRequired = "UPDATE users SET twofa_login_required = ? WHERE id = ?";
constexpr std::string_view kSetRecoveryEnabled = "UPDATE users SET twofa_recovery_enabled = ? WHERE id = ?";
// The settings are cleared with the secret because both are meaningful only while one is stored.
// twofa_last_step is kept, so a step already spent stays spent after a new enrolment.
constexpr std::string_view kDisable =
    "UPDATE users SET twofa_secret = NULL, twofa_login_required = 0, twofa_recovery_enabled = 0 WHERE id = ?";
// Claims a time step for the account: it changes the row only when the step
// is later than the last one accepted, so a code is taken once, by one client.
constexpr std::string_view kClaimStep =
    "UPDATE users SET twofa_last_step = ? WHERE id = ? AND (twofa_last_step IS NULL OR twofa_last_step < ?)";

void oath_init_once() {
    // A local static is initialised once even when several threads arrive together, so each helper
    // that uses the library can call this freely.
    static const int rc = oath_init();
    (void)rc;
}

// Strict RFC 4648 Base32: upper-case alphabet only, no padding, no blanks.
std::vector<std::uint8_t> decode_base32(std::string_view text) {
    // The whole text is checked before any decoding, so the lookups in the second loop always find
    // their character and no partial result is built from bad input.
    for (char c : text) {
        if (kBase32Alphabet.find(c) == std::string_view::npos) {
            fail("Secret base32 invalide : Could not decode base32 secret.");
        }
    }
    std::vector<std::uint8_t> out;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        // Each character adds five bits, and a byte leaves as soon as eight are waiting. For "MY",
        // 12 and 24 give 408 in ten bits; shifted right by two that is 102, the letter f. The two
        // bits left over are dropped. Older bits pushed off the top of the buffer have already
        // been written out.
        buffer = (buffer << 5) | static_cast<std::uint32_t>(kBase32Alphabet.find(c));
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>((buffer >> bits) & 0xFF));
        }
    }
    return out;
}

std::string encode_base32(const std::vector<std::uint8_t>& bytes) {
    oath_init_once();
    char* encoded = nullptr;
    size_t length = 0;
    if (oath_base32_encode(reinterpret_cast<const char*>(bytes.data()), bytes.size(), &encoded, &length) != OATH_OK) {
        fail("Encodage base32 impossible");
    }
    // The library allocates the text, so it is copied before being freed. Trailing "=" is then
    // removed because decode_base32 refuses padding.
    std::string out(encoded, length);
    free(encoded);
    while (!out.empty() && out.back() == '=') out.pop_back();
    return out;
}

// The checks a code generator makes on its secret and account name; throws
// "Initialisation TOTP : {e}".
void check_totp_inputs(const std::vector<std::uint8_t>& secret, std::string_view account) {
    // Counts decoded bytes, not characters: 25 Base32 characters give 15 bytes and are refused
    // with 120 bits, while 26 give the required 16.
    if (secret.size() < kMinSecretBytes) {
        fail("Initialisation TOTP : The length of the shared secret MUST be at least 128 bits. {} bits is not enough",
             secret.size() * 8);
    }
    // In the enrolment address a colon separates issuer from account, so one inside the name would
    // make the label ambiguous.
    if (account.find(':') != std::string_view::npos) {
        fail("Initialisation TOTP : Account Name can't contain a colon. \"{}\" contains a colon", account);
    }
}

// The 30-second step a time falls in.
std::int64_t step_of(std::int64_t seconds) {
    // Integer division: second 59 is in step 1 and second 60 opens step 2. This number is what the
    // claim stores and compares.
    return seconds / kPeriodSeconds;
}

std::int64_t unix_seconds() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    // Refuses a clock set before 1970, for which division would round towards zero and give wrong
    // steps.
    if (seconds < 0) fail("Erreur de vérification : second time provided was later than self");
    return seconds;
}

std::string code_at(const std::vector<std::uint8_t>& secret, std::int64_t when) {
    oath_init_once();
    // Room for the six digits and the terminating zero the library writes.
    char out[kDigits + 1] = {};
    // The start offset of 0 counts steps from the Unix epoch, the same origin step_of uses, so a
    // code and its step number always agree.
    const int rc = oath_totp_generate(reinterpret_cast<const char*>(secret.data()), secret.size(),
                                      static_cast<time_t>(when), kPeriodSeconds, 0, kDigits, out);
    if (rc != OATH_OK) fail("Erreur de vérification : {}", oath_strerror(rc));
    return std::string(out, kDigits);
}

// Compares with the codes of the previous, current and next steps; answers
// the latest step whose code matches. Every comparison is made.
std::optional<std::int64_t> matching_step_now(const std::vector<std::uint8_t>& secret, std::string_view code) {
    // The clock is read once so that the three candidates are exactly one period apart, even if a
    // step boundary passes during the loop.
    const std::int64_t now = unix_seconds();
    std::optional<std::int64_t> matched;
    for (int offset : {-1, 0, 1}) {
        // At second 95 the times tried are 65, 95 and 125, which are steps 2, 3 and 4. The offsets
        // rise, so a later match replaces an earlier one.
        const std::int64_t when = now + offset * kPeriodSeconds;
        if (constant_time_equal(code_at(secret, when), code)) matched = step_of(when);
    }
    return matched;
}

// Counts bytes and compares with '0' to '9' directly, so digits of other scripts fail and the
// locale plays no part.
bool is_six_ascii_digits(std::string_view code) {
    if (code.size() != static_cast<std::size_t>(kDigits)) return false;
    for (char c : code) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// Keeps ASCII letters, digits and "-._~"; every other byte is %XX.
std::string uri_encode(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        // The loop variable is unsigned because isalnum is undefined for negative values, and the
        // 0x80 bound stops a locale from letting accented bytes through. "a@b" becomes "a%40b",
        // and "é" becomes "%C3%A9".
        if (std::isalnum(c) && c < 0x80) {
            out += static_cast<char>(c);
        } else if (c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += fmt::format("%{:02X}", c);
        }
    }
    return out;
}

std::string base64_encode(const std::vector<std::uint8_t>& bytes) {
    // Four characters for each started group of three bytes: 4 bytes give 8 characters.
    // EVP_EncodeBlock also writes a terminating zero, which falls on the string's own terminator
    // and is not in the count it returns.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    const int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// The QR code at level M, raised to Q or H while the version stays the same.
std::unique_ptr<QRcode, decltype(&QRcode_free)> encode_qr(const std::string& text) {
    // Version 0 lets the library choose the smallest symbol that holds the text. The smart pointer
    // carries QRcode_free, so each early exit releases the code.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> best(
        QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), QRcode_free);
    if (!best) fail("Génération QR code : Data length = {} bits, Max capacity = {} bits", text.size() * 8, 23648);
    for (QRecLevel level : {QR_ECLEVEL_Q, QR_ECLEVEL_H}) {
        // Asks for stronger correction at the current version. The library moves to a larger
        // version when the text no longer fits, and that difference ends the loop; H needs more
        // room than Q, so there is no point in trying it after Q has failed.
        std::unique_ptr<QRcode, decltype(&QRcode_free)> higher(
            QRcode_encodeString(text.c_str(), best->version, level, QR_MODE_8, 1), QRcode_free);
        if (!higher || higher->version != best->version) break;
        best = std::move(higher);
    }
    return best;
}

// An 8-bit greyscale PNG of the code, 8 pixels per module, 4 modules of border.
std::vector<std::uint8_t> qr_png(const QRcode& code) {
    // The border counts on both sides: a code 21 modules wide gives (21 + 8) * 8 = 232 pixels.
    const int side = (code.width + 2 * kQrBorderModules) * kQrPixelsPerModule;
    std::vector<std::uint8_t> png_bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        // Accepts the case where only one of the two structures was created, as well as neither.
        png_destroy_write_struct(&png, &info);
        fail("Génération QR code : encodeur PNG indisponible");
    }
    // libpng reports an error by jumping back to this point, so it must be set before the first
    // call that writes. The second arrival takes the branch, frees the structures and throws.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fail("Génération QR code : encodage PNG impossible");
    }
    // Output goes to the vector through the pointer registered here. It is only appended to, and
    // no flush function is needed for memory.
    png_set_write_fn(
        png, &png_bytes,
        [](png_structp p, png_bytep data, png_size_t length) {
            auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
            out->insert(out->end(), data, data + length);
        },
        nullptr);
    png_set_IHDR(png, info, side, side, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // With 8-bit grey a pixel is one byte, so a row is exactly side bytes. The buffer is refilled
    // for each line.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(side));
    for (int y = 0; y < side; ++y) {
        const int module_y = y / kQrPixelsPerModule - kQrBorderModules;
        for (int x = 0; x < side; ++x) {
            const int module_x = x / kQrPixelsPerModule - kQrBorderModules;
            const bool inside = module_x >= 0 && module_y >= 0 && module_x < code.width && module_y < code.width;
            // The bounds test comes first and guards the array access, since border pixels have
            // indexes outside it. Only the lowest bit of a module byte says dark or light; the
            // other bits describe its role in the symbol.
            const bool dark = inside && (code.data[module_y * code.width + module_x] & 1);
            row[static_cast<std::size_t>(x)] = dark ? 0 : 255;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return png_bytes;
}

// The two-factor commands of the signed-in user look the token up as sent,
// untrimmed, and answer their own refusal.
std::int32_t twofa_session(Ctx& ctx, const SessionToken& token) {
    const auto user_id = session_user(ctx, token);
    if (!user_id) fail("Session invalide ou expirée");
    return *user_id;
}

// The arguments of a two-factor command of the signed-in user: the token
// alone, checked before anything else.
struct TwofaSessionArgs {};
constexpr std::string_view record_name(const TwofaSessionArgs*) {
    return "TwofaSessionArgs";
}
template <typename V, typename R>
requires same_record<R, TwofaSessionArgs>
void visit(V&, R&) {}
constexpr SessionCheck session_check(const TwofaSessionArgs*) {
    return &twofa_session;
}
constexpr TokenForm token_form(const TwofaSessionArgs*) {
    return TokenForm::AsGiven;
}

// Shared by the login and recovery settings; the command called decides which column the flag goes
// to.
struct TwofaFlagArgs {
    bool enabled = false;
};
constexpr std::string_view record_name(const TwofaFlagArgs*) {
    return "TwofaFlagArgs";
}
template <typename V, typename R>
requires same_record<R, TwofaFlagArgs>
void visit(V& v, R& r) {
    v.field("enabled", r.enabled);
}
constexpr SessionCheck session_check(const TwofaFlagArgs*) {
    return &twofa_session;
}
constexpr TokenForm token_form(const TwofaFlagArgs*) {
    return TokenForm::AsGiven;
}

struct EnrollArgs {
    // Sent back by the client, because generating an offer leaves no copy on the server.
    std::string secret_base32;
    std::string code;
};
constexpr std::string_view record_name(const EnrollArgs*) {
    return "EnrollArgs";
}
template <typename V, typename R>
requires same_record<R, EnrollArgs>
void visit(V& v, R& r) {
    v.field("secretBase32", r.secret_base32);
    v.field("code", r.code);
}
constexpr SessionCheck session_check(const EnrollArgs*) {
    return &twofa_session;
}
constexpr TokenForm token_form(const EnrollArgs*) {
    return TokenForm::AsGiven;
}

struct GenerateSecretArgs {
    std::string account;
};
constexpr std::string_view record_name(const GenerateSecretArgs*) {
    return "GenerateSecretArgs";
}
template <typename V, typename R>
requires same_record<R, GenerateSecretArgs>
void visit(V& v, R& r) {
    v.field("account", r.account);
}

struct VerifyCodeArgs {
    std::string secret_base32;
    std::string code;
    // Only checked for a colon; it has no influence on the code and may be empty.
    std::string account;
};
constexpr std::string_view record_name(const VerifyCodeArgs*) {
    return "VerifyCodeArgs";
}
template <typename V, typename R>
requires same_record<R, VerifyCodeArgs>
void visit(V& v, R& r) {
    v.field("secretBase32", r.secret_base32);
    v.field("code", r.code);
    v.field("account", r.account);
}

// A new secret, its enrolment address and the address as a QR code.
struct TwoFactorOffer {
    std::string secret_base32;
    std::string otpauth_url;
    // The bare Base64 of the PNG bytes, without a data URI prefix.
    std::string qr_png_base64;
    std::string issuer;
    std::int32_t digits = 0;
    std::int32_t period_seconds = 0;
};
constexpr std::string_view record_name(const TwoFactorOffer*) {
    return "TwoFactorOffer";
}
template <typename V, typename R>
requires same_record<R, TwoFactorOffer>
void visit(V& v, R& r) {
    v.field("secret_base32", r.secret_base32);
    v.field("otpauth_url", r.otpauth_url);
    v.field("qr_png_base64", r.qr_png_base64);
    v.field("issuer", r.issuer);
    v.field("digits", r.digits);
    v.field("period_seconds", r.period_seconds);
}

struct TwoFactorStatus {
    // Derived from the stored secret rather than from a column of its own; a blank secret counts
    // as not enrolled.
    bool enrolled = false;
    bool login_required = false;
    bool recovery_enabled = false;
};
constexpr std::string_view record_name(const TwoFactorStatus*) {
    return "TwoFactorStatus";
}
template <typename V, typename R>
requires same_record<R, TwoFactorStatus>
void visit(V& v, R& r) {
    v.field("enrolled", r.enrolled);
    v.field("login_required", r.login_required);
    v.field("recovery_enabled", r.recovery_enabled);
}

// The statement passed in must bind the flag first and the account id second, as both setting
// updates above do.
void set_account_flag(Ctx& ctx, std::int32_t user_id, bool enabled, std::string_view sql) {
    ctx.require_db();
    // Only switching on needs a stored secret. Switching off skips the check, so a setting can be
    // cleared on an account that has none.
    if (enabled) require_twofa_enabled(ctx, user_id);
    db_step("Erreur mise à jour ", [&] { return ctx.db().exec(sql, enabled, user_id); });
}

// The checks of `verify_totp_code`, then the step the code matches now.
std::optional<std::int64_t> verified_step(std::string_view secret_base32, std::string_view code_arg) {
    // The form is checked before decoding, so a missing secret or a code of the wrong length gets
    // its own message rather than a Base32 error.
    require_totp_form(secret_base32, code_arg);
    const auto bytes = decode_base32(trim_ws(secret_base32));
    // No account name is involved here; the empty one passes the colon test and leaves the secret
    // length as the only check.
    check_totp_inputs(bytes, "");
    return matching_step_now(bytes, trim_ws(code_arg));
}

}  // namespace

// Both values are judged after trimming, so blanks around a pasted code are accepted. Returns
// normally or throws.
void require_totp_form(std::string_view secret_base32, std::string_view code) {
    if (trim_ws(secret_base32).empty()) fail("Secret 2FA manquant");
    if (!is_six_ascii_digits(trim_ws(code))) fail("Le code doit faire exactement {} chiffres", kDigits);
}

// Malformed input throws; false means a well-formed code that matches none of the three steps.
// Nothing is recorded, so a code that passes here can still be claimed by accept_account_totp.
bool verify_totp_code(std::string_view secret_base32, std::string_view code) {
    return verified_step(secret_base32, code).has_value();
}

// False covers both a wrong code and a step already spent. After step 100 is accepted, codes of
// steps 99 and 100 are refused and one of step 101 passes.
bool accept_account_totp(Ctx& ctx, std::int32_t user_id, std::string_view secret_base32, std::string_view code) {
    const auto step = verified_step(secret_base32, code);
    if (!step) return false;
    const auto claimed =
        db_step(texts::kDatabaseErrorLabel, [&] { return ctx.db().exec(kClaimStep, *step, user_id, *step); });
    return claimed.affected_rows > 0;
}

// An offset of -1 gives the code of the previous step and 1 that of the next. The secret is
// trimmed and decoded as in verification, so bad Base32 throws, but its length is not checked.
std::string current_totp_code(std::string_view secret_base32, std::int64_t step_offset) {
    return code_at(decode_base32(trim_ws(secret_base32)), unix_seconds() + step_offset * kPeriodSeconds);
}

// A missing account, a NULL secret and a blank one all end in the same refusal.
void require_twofa_enabled(Ctx& ctx, std::int32_t user_id) {
    const auto row = db_step(texts::kDatabaseErrorLabel, [&] { return ctx.db().query_one(kReadSecret, user_id); });
    const auto secret = row ? opt_str_or_none(*row, "twofa_secret") : std::nullopt;
    if (!secret || trim_ws(*secret).empty()) fail("Active d'abord la 2FA (scan du QR) avant ce réglage.");
}

namespace {

// The longest account name an authenticator is given: an account's e-mail
// address (its longest text) fits. Checked before the address and its QR
// code are built, whose size grows far faster than the name's.
constexpr std::size_t kMaxAccountNameChars = 255;

// Works without the database: random bytes become Base32, then the enrolment address, then the QR
// image. The caller must keep the secret and send it to auth_2fa_enroll.
TwoFactorOffer auth_2fa_generate_secret(Ctx&, const Caller&, const GenerateSecretArgs& r) {
    const std::string_view account_text = trim_ws(r.account);
    if (account_text.empty()) fail("Identifiant de compte requis");
    require_text_within("account", account_text, kMaxAccountNameChars);
    const std::string account(account_text);
    const auto secret = secure_random_bytes(kGeneratedSecretBytes);
    // The generated secret is longer than the minimum, so in practice this refuses a colon in the
    // account name, before any address is built.
    check_totp_inputs(secret, account);
    const std::string secret_base32 = encode_base32(secret);
    // The issuer appears both in the label and as a parameter. Issuer and account are
    // percent-encoded; the secret needs no encoding because Base32 without padding holds only
    // letters and digits.
    const std::string url = fmt::format("otpauth://totp/{}:{}?secret={}&issuer={}", uri_encode(kIssuer),
                                        uri_encode(account), secret_base32, uri_encode(kIssuer));
    const auto qr = encode_qr(url);
    return TwoFactorOffer{secret_base32,        url,     base64_encode(qr_png(*qr)),
                          std::string(kIssuer), kDigits, kPeriodSeconds};
}

// Repeats the checks of verify_totp_code one by one to give each its own message, and also checks
// the account name. It takes no session and stores nothing.
bool auth_2fa_verify_code(Ctx&, const Caller&, const VerifyCodeArgs& r) {
    const std::string secret(trim_ws(r.secret_base32));
    const std::string code(trim_ws(r.code));
    const std::string account(trim_ws(r.account));
    if (secret.empty()) fail("Secret manquant");
    if (code.empty()) fail("Code de vérification requis");
    // The length is counted in characters: six full-width digits are six
    // characters, refused as not being digits.
    if (utf8_length(code) != static_cast<std::size_t>(kDigits)) {
        fail("Le code doit faire exactement {} chiffres", kDigits);
    }
    // Reached with six characters of any kind: "12345é" passes the length test above and is
    // refused here.
    if (!is_six_ascii_digits(code)) fail("Le code ne doit contenir que des chiffres");
    const auto bytes = decode_base32(secret);
    check_totp_inputs(bytes, account);
    return matching_step_now(bytes, code).has_value();
}

Nothing auth_2fa_enroll(Ctx& ctx, const Caller& me, const EnrollArgs& r) {
    const std::int32_t user_id = me.user_id;
    const std::string secret(trim_ws(r.secret_base32));
    if (secret.empty()) fail("Secret manquant");
    // The matching code proves that the authenticator holds this secret before it replaces what
    // the account has. A mistyped secret would otherwise be stored and no later code would match
    // it.
    if (!verify_totp_code(secret, r.code)) fail("Code invalide. Réessaie.");
    // Stores the trimmed Base32 text, the form that later checks decode again.
    db_step("Erreur enregistrement 2FA ", [&] { return ctx.db().exec(kEnroll, secret, user_id); });
    return nullptr;
}

TwoFactorStatus auth_2fa_status(Ctx& ctx, const Caller& me, const TwofaSessionArgs&) {
    const std::int32_t user_id = me.user_id;
    ctx.require_db();
    const auto row = db_step(texts::kDatabaseErrorLabel, [&] { return ctx.db().query_one(kStatus, user_id); });
    if (!row) fail("Compte introuvable");
    const auto secret = opt_str_or_none(*row, "twofa_secret");
    // The same blank test as in require_twofa_enabled, so an account shown as enrolled is also one
    // whose settings can be switched on.
    return TwoFactorStatus{secret && !trim_ws(*secret).empty(), bool_or(*row, "twofa_login_required"),
                           bool_or(*row, "twofa_recovery_enabled")};
}

Nothing auth_2fa_set_login_required(Ctx& ctx, const Caller& me, const TwofaFlagArgs& r) {
    set_account_flag(ctx, me.user_id, r.enabled, kSetLoginRequired);
    return nullptr;
}

Nothing auth_2fa_set_recovery_enabled(Ctx& ctx, const Caller& me, const TwofaFlagArgs& r) {
    set_account_flag(ctx, me.user_id, r.enabled, kSetRecoveryEnabled);
    return nullptr;
}

// Can be repeated: on an account without a secret the update writes the same cleared values and
// the command succeeds.
Nothing auth_2fa_disable_account(Ctx& ctx, const Caller& me, const TwofaSessionArgs&) {
    const std::int32_t user_id = me.user_id;
    ctx.require_db();
    db_step("Erreur désactivation 2FA ", [&] { return ctx.db().exec(kDisable, user_id); });
    return nullptr;
}

}  // namespace

const ModuleDescriptor& two_factor_module() {
    // The five commands that use the caller's user_id declare Needs::Session; generating and
    // verifying work from their arguments alone and do not.
    static constexpr CommandBinding kCommands[] = {
        {.name = "auth_2fa_generate_secret", .fn = bind<auth_2fa_generate_secret>()},
        {.name = "auth_2fa_verify_code", .fn = bind<auth_2fa_verify_code>()},
        {.name = "auth_2fa_enroll", .fn = bind<auth_2fa_enroll>(), .needs = Needs::Session},
        {.name = "auth_2fa_status", .fn = bind<auth_2fa_status>(), .needs = Needs::Session},
        {.name = "auth_2fa_set_login_required", .fn = bind<auth_2fa_set_login_required>(), .needs = Needs::Session},
        {.name = "auth_2fa_set_recovery_enabled", .fn = bind<auth_2fa_set_recovery_enabled>(), .needs = Needs::Session},
        {.name = "auth_2fa_disable_account", .fn = bind<auth_2fa_disable_account>(), .needs = Needs::Session},
    };
    static constexpr ModuleDescriptor kModule{"two_factor", kCommands};
    return kModule;
}

}  // namespace qzn
