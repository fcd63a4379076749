#include "accounts/registration.hpp"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uspoof.h>

#include <algorithm>
#include <array>
#include <memory>

#include "accounts/antibot.hpp"
#include "accounts/identity_lookup.hpp"
#include "accounts/passwords.hpp"
#include "accounts/sessions.hpp"
#include "accounts/signin_guards.hpp"
#include "accounts/staff_roles.hpp"
#include "accounts/tiers.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "core/texts.hpp"
#include "search/name_writes.hpp"

namespace qzn {
namespace {

constexpr Logger kLog{"auth"};
// The sign-up anti-bot step's failures are reported under a tag of their own.
constexpr Logger kOnRegisterLog{"bots::on_register"};

constexpr std::string_view kReservedNames[] = {
    "quenzo",    "qu3nzo",   "qu3nz",      "quenz",     "quènzo",    "admin",  "administrator",
    "moderator", "modo",     "moderation", "owner",     "staff",     "system", "root",
    "support",   "official", "everyone",   "everybody", "anonymous",
};

constexpr std::string_view kCountEmail = "SELECT COUNT(*) FROM users WHERE email = ?";
constexpr std::string_view kCountUsername = "SELECT COUNT(*) FROM users WHERE username = ?";
constexpr std::string_view kInsertAccount =
    "INSERT INTO users (username, nickname, email, password, app_version, trust_score, locale) "
    "VALUES (?, ?, ?, ?, ?, 100, ?)";

constexpr std::string_view kUsernameTaken = "Ce pseudo est déjà pris";
// The unique index of the e-mail addresses (the base schema's).
constexpr std::string_view kEmailKey = "uniq_users_email";

std::int64_t count_of(Ctx& ctx, std::string_view sql, std::string_view value) {
    const auto row = db_step(texts::kDatabaseErrorLabel, [&] { return ctx.db().query_one(sql, value); });
    return row ? row->i64(0) : 0;
}

// The insert meets the user-name unique index when another registration took
// the name between the check and the insert.
bool is_username_clash(std::string_view error) {
    return error.find("uniq_users_username") != std::string_view::npos ||
           (error.find("Duplicate entry") != std::string_view::npos &&
            error.find("username") != std::string_view::npos);
}

std::int32_t insert_account(Ctx& ctx, const std::string& pseudo, const std::string& email, const std::string& hash,
                            const std::string& locale) {
    // The account and what the search knows of it are written together.
    return db_transaction_step("Erreur création du compte ", [&] {
        auto tx = ctx.db().begin();
        const auto inserted = tx_step("Erreur création du compte ", [&] {
            try {
                return tx->exec(kInsertAccount, pseudo, pseudo, email, hash, kClientVersion, locale);
            } catch (const db::DbError& e) {
                // The e-mail is checked before the insert too: another
                // registration of the same address took it since.
                if (is_duplicate_on(e, kEmailKey)) fail("{} {}", markers::kEmailTaken, texts::kEmailAlreadyUsed);
                if (is_username_clash(e.what())) fail("{} {}", markers::kUsernameTaken, kUsernameTaken);
                throw;
            }
        });
        const auto id = static_cast<std::int32_t>(inserted.last_insert_id);
        tx_step("Erreur création du compte ", [&] { index_user_for_search(ctx, *tx, id); });
        tx_step("Erreur création du compte ", [&] { tx.commit(); });
        return id;
    });
}

// The confusable skeleton of Unicode TR 39 (ICU's spoof checker): letters of
// other scripts drawn like Latin ones read as those Latin letters (a Cyrillic
// "а" as "a"). The text itself when the checker cannot give one.
std::string confusable_skeleton(const std::string& text) {
    struct CheckerDeleter {
        void operator()(USpoofChecker* checker) const { uspoof_close(checker); }
    };
    // Opened once; taking skeletons does not change it, so threads share it.
    static const std::unique_ptr<USpoofChecker, CheckerDeleter> checker = [] {
        UErrorCode status = U_ZERO_ERROR;
        USpoofChecker* opened = uspoof_open(&status);
        if (U_FAILURE(status)) {
            kLog.warn("spoof checker: {}", u_errorName(status));
            if (opened) uspoof_close(opened);
            return std::unique_ptr<USpoofChecker, CheckerDeleter>();
        }
        return std::unique_ptr<USpoofChecker, CheckerDeleter>(opened);
    }();
    if (!checker) return text;
    UErrorCode status = U_ZERO_ERROR;
    const auto length = static_cast<std::int32_t>(text.size());
    const std::int32_t needed = uspoof_getSkeletonUTF8(checker.get(), 0, text.data(), length, nullptr, 0, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return text;
    std::string skeleton(static_cast<std::size_t>(needed), '\0');
    status = U_ZERO_ERROR;
    uspoof_getSkeletonUTF8(checker.get(), 0, text.data(), length, skeleton.data(), needed, &status);
    return U_FAILURE(status) ? text : skeleton;
}

// The text case-folded and in compatibility form (NFKC_Casefold), so that
// full-width and other variant forms read as the plain letters.
std::string compatibility_folded(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* folding = icu::Normalizer2::getNFKCCasefoldInstance(status);
    if (U_FAILURE(status)) return to_lower_unicode(text);
    const icu::UnicodeString folded = folding->normalize(
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size()))), status);
    if (U_FAILURE(status)) return to_lower_unicode(text);
    std::string out;
    folded.toUTF8String(out);
    return out;
}

// A user name as it looks: case and width folded, leet digits read as
// letters, every look-alike character replaced by the letter it imitates,
// then folded like `fold_username`.
std::string look_alike_form(std::string_view name) {
    return fold_username(confusable_skeleton(read_leet_digits(compatibility_folded(name))));
}

const std::array<std::string, std::size(kReservedNames)>& reserved_look_alike_forms() {
    static const auto forms = [] {
        std::array<std::string, std::size(kReservedNames)> out;
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = look_alike_form(kReservedNames[i]);
        return out;
    }();
    return forms;
}

// The erased form: the name the deletion gives an account it erases
// ("deleted_" and the account's id), and every name the database's
// comparison of names (blind to case, width, accents and ignorable
// characters) or a reader takes for it: a name of that form marks its
// account as erased, whose every call is then refused.
bool has_erased_account_form(std::string_view name) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* decomposing = icu::Normalizer2::getNFKDInstance(status);
    if (U_FAILURE(status)) return false;
    const auto folded = compatibility_folded(name);
    icu::UnicodeString decomposed = decomposing->normalize(
        icu::UnicodeString::fromUTF8(icu::StringPiece(folded.data(), static_cast<std::int32_t>(folded.size()))),
        status);
    if (U_FAILURE(status)) return false;
    std::string plain;
    std::string decomposed_text;
    decomposed.toUTF8String(decomposed_text);
    for (const char32_t c : utf8_characters(decomposed_text)) {
        const auto code = static_cast<UChar32>(c);
        // Marks, controls and the characters the comparison ignores (an
        // enclosing circle, a DEL, a backspace) leave the name it reads.
        const auto type = u_charType(code);
        if (type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_CONTROL_CHAR || type == U_FORMAT_CHAR ||
            u_hasBinaryProperty(code, UCHAR_DEFAULT_IGNORABLE_CODE_POINT))
            continue;
        if (u_isdigit(code)) {
            plain += static_cast<char>('0' + u_charDigitValue(code));
        } else {
            plain += utf8_of(c);
        }
    }
    const auto underscore = plain.rfind('_');
    if (underscore == std::string::npos || underscore + 1 == plain.size()) return false;
    const auto id = std::string_view(plain).substr(underscore + 1);
    if (!std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    static const std::string erased_prefix = confusable_skeleton("deleted");
    return confusable_skeleton(plain.substr(0, underscore)) == erased_prefix;
}

}  // namespace

bool is_reserved_username(std::string_view name) {
    if (has_erased_account_form(name)) return true;
    const std::string folded = fold_username(name);
    for (auto reserved : kReservedNames) {
        if (ascii_alnum_only(reserved) == folded) return true;
    }
    // The same names written with letters of other scripts (a Cyrillic "А"
    // in "Аdmin") fold to nothing above; compare what they look like.
    const std::string seen = look_alike_form(name);
    if (seen.empty()) return false;
    for (const auto& reserved : reserved_look_alike_forms()) {
        if (reserved == seen) return true;
    }
    return false;
}

namespace {

// The anti-bot fields the sign-up checks once the server is reached come last.
struct RegisterArgs {
    std::optional<std::string> locale;
    std::string email;
    std::string pseudo;
    std::string password;
    std::optional<std::string> device_fp;
    std::optional<std::int64_t> signup_duration_ms;
    std::optional<double> typing_speed_cps;
    std::optional<double> mouse_entropy;
    std::optional<std::string> captcha_method;
    std::optional<std::string> country_hint;
    std::optional<std::int64_t> tz_offset_minutes;
    std::optional<std::string> honeypot;
    std::optional<std::string> js_nonce;
    std::optional<std::string> js_token;
};
constexpr std::string_view record_name(const RegisterArgs*) {
    return "RegisterArgs";
}
template <typename V, typename R>
requires same_record<R, RegisterArgs>
void visit(V& v, R& r) {
    v.field("locale", r.locale);
    v.field("email", r.email);
    v.field("pseudo", r.pseudo);
    v.field("password", r.password);
    v.field("deviceFp", r.device_fp);
    v.field("signupDurationMs", r.signup_duration_ms);
    v.field("typingSpeedCps", r.typing_speed_cps);
    v.field("mouseEntropy", r.mouse_entropy);
    v.field("captchaMethod", r.captcha_method);
    v.field("countryHint", r.country_hint);
    v.field("tzOffsetMinutes", r.tz_offset_minutes);
    v.field("honeypot", r.honeypot);
    v.field("jsNonce", r.js_nonce);
    v.field("jsToken", r.js_token);
}

AuthSession auth_register(Ctx& ctx, const Caller&, const RegisterArgs& r) {
    const std::string locale = normalize_locale(r.locale);
    const auto address = account_address_form(r.email);
    const std::string email = address.value_or(std::string(trim_ws(r.email)));
    const std::string pseudo(trim_ws(r.pseudo));
    const std::string& password = r.password;
    const auto& device_fp_raw = r.device_fp;
    const SignupBehaviour behaviour{valid_device_fp(trim_optional_text(device_fp_raw)), r.signup_duration_ms,
                                    r.typing_speed_cps, r.mouse_entropy, [&] {
                                        auto method = trim_optional_text(r.captcha_method);
                                        return method && !method->empty() ? method : std::nullopt;
                                    }()};
    const auto country_hint = short_text_filter(trim_optional_text(r.country_hint));
    const auto tz_offset = r.tz_offset_minutes;

    if (pseudo.empty() || email.empty() || password.empty()) fail("Email, pseudo et mot de passe requis");
    if (password.size() < kMinPasswordBytes) fail("Mot de passe trop court (minimum 8 caractères)");
    if (!address) fail("Format d'email invalide");
    if (is_reserved_username(pseudo)) fail("{} Ce pseudo est réservé.", markers::kUsernameReserved);
    // A server that is down says so once, not after the ignored bring-up.
    ctx.require_reachable_db();
    best_effort(kLog, "ensure_schema_all", [&] { ctx.runtime().upkeep.schema(ctx); });
    if (const auto& honeypot = r.honeypot; honeypot && !trim_ws(*honeypot).empty()) {
        record_honeypot_hit(ctx, std::nullopt, "signup_email_confirm", device_fp_raw);
        fail("Inscription temporairement indisponible.");
    }
    verify_js_challenge(ctx, r.js_nonce, r.js_token);
    refuse_breached_password(ctx, password);
    // The collation's comparison keeps an address from being taken twice in
    // two spellings; the owner's is taken by his account before it exists.
    if (count_of(ctx, kCountEmail, email) > 0) fail("{} {}", markers::kEmailTaken, texts::kEmailAlreadyUsed);
    if (is_owner_look_alike(ctx, email)) fail("{} {}", markers::kEmailTaken, texts::kEmailReserved);
    if (count_of(ctx, kCountUsername, pseudo) > 0) fail("{} {}", markers::kUsernameTaken, kUsernameTaken);
    const std::int32_t user_id = insert_account(ctx, pseudo, email, hash_password(password), locale);

    // The account exists: nothing below may fail the registration.
    // The owner account is marked as it registers, not at the next pin some
    // staff call runs: until then every rank read would take it for a plain
    // account.
    if (is_owner_address(email, ctx.settings().owner_email)) {
        best_effort(kLog, "owner account", [&] {
            ensure_tier_columns(ctx);
            ensure_staff_role_column(ctx);
        });
    }
    best_effort(kOnRegisterLog, "", [&] { on_register(ctx, user_id, behaviour); });
    best_effort(kLog, "", [&] { check_known_device(ctx, user_id, {behaviour.device_fp, country_hint, tz_offset}); });
    return begin_session(ctx, user_id, pseudo, pseudo, locale);
}

}  // namespace

const ModuleDescriptor& registration_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "auth_register", .fn = bind<auth_register>()},
    };
    static constexpr ModuleDescriptor kModule{"registration", kCommands};
    return kModule;
}

}  // namespace qzn
