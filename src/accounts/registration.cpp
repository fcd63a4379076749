#include "accounts/registration.hpp"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uspoof.h>

#include <algorithm>
#include <tuple>
#include <set>
#include <map>
#include <array>
#include <memory>

#include "core/derived_columns.hpp"
#include "core/log.hpp"
#include "core/schema_changes.hpp"
#include "core/client_releases.hpp"
#include "core/leases.hpp"
#include "accounts/antibot.hpp"
#include "accounts/identity_keys.hpp"
#include "accounts/identity_lookup.hpp"
#include "accounts/passwords.hpp"
#include "accounts/sessions.hpp"
#include "accounts/signin_guards.hpp"
#include "accounts/staff_roles.hpp"
#include "accounts/tiers.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/derived_columns.hpp"
#include "core/log.hpp"
#include "core/schema_changes.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "core/texts.hpp"
#include "search/name_writes.hpp"
#include "search/tables.hpp"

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

constexpr std::string_view kInsertAccount =
    "INSERT INTO users (username, nickname, email, password, app_version, trust_score, locale, email_key, "
    "username_key) VALUES (?, ?, ?, ?, ?, 100, ?, ?, ?)";

constexpr std::string_view kUsernameTaken = "Ce pseudo est déjà pris";
// The unique index of the e-mail addresses (the base schema's).
constexpr std::string_view kEmailKey = "uniq_users_email";

// The insert meets the user-name unique index when another registration took
// the name between the check and the insert.
bool is_username_clash(std::string_view error) {
    return error.find("uniq_users_username") != std::string_view::npos ||
           (error.find("Duplicate entry") != std::string_view::npos &&
            error.find("username") != std::string_view::npos);
}

struct IdentityKeys {
    std::string email;
    std::string username;
};

std::int32_t insert_account(Ctx& ctx, const std::string& pseudo, const std::string& email, const std::string& hash,
                            const std::string& locale, const IdentityKeys& keys) {
    // The account and what the search knows of it are written together, the
    // search's tables made before the transaction opens.
    db_step("Erreur création du compte ", [&] { ensure_search_index(ctx); });
    return db_transaction_step("Erreur création du compte ", [&] {
        auto tx = ctx.db().begin();
        const auto inserted = tx_step("Erreur création du compte ", [&] {
            try {
                return tx->exec(kInsertAccount, pseudo, pseudo, email, hash, kClientVersion, locale, keys.email,
                                keys.username);
            } catch (const db::DbError& e) {
                // The e-mail is checked before the insert too: another
                // registration of the same address took it since.
                if (is_duplicate_on(e, kEmailKey)) fail("{} {}", markers::kEmailTaken, texts::kEmailAlreadyUsed);
                if (is_username_clash(e.what())) fail("{} {}", markers::kUsernameTaken, kUsernameTaken);
                throw;
            }
        });
        const auto id = static_cast<std::int32_t>(inserted.last_insert_id);
        // The claims decide: another registration of the same identity,
        // however spelled, holds the key or waits for this one's commit.
        tx_step("Erreur création du compte ", [&] {
            if (!claim_identity(*tx, IdentityKind::Email, keys.email, id))
                fail("{} {}", markers::kEmailTaken, texts::kEmailAlreadyUsed);
            if (!claim_identity(*tx, IdentityKind::Username, keys.username, id))
                fail("{} {}", markers::kUsernameTaken, kUsernameTaken);
        });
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

// A new address or user name shows as it compares: nothing invisible or
// turning it around, no compatibility form standing for plain letters.
void refuse_identity_flaws(std::string_view email, std::string_view pseudo) {
    switch (identity_flaw(email)) {
        case IdentityFlaw::Invisible: fail(std::string(texts::kEmailInvisibleCharacter));
        case IdentityFlaw::Compatibility: fail(std::string(texts::kEmailCompatibilityForm));
        case IdentityFlaw::OntoAscii: fail("Format d'email invalide");
        case IdentityFlaw::None: break;
    }
    switch (identity_flaw(pseudo)) {
        case IdentityFlaw::Invisible: fail(std::string(texts::kUsernameInvisibleCharacter));
        case IdentityFlaw::Compatibility:
        case IdentityFlaw::OntoAscii: fail(std::string(texts::kUsernameCompatibilityForm));
        case IdentityFlaw::None: break;
    }
}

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
    refuse_identity_flaws(trim_ws(r.email), pseudo);
    // A server that is down says so once, not after the ignored bring-up.
    ctx.require_reachable_db();
    best_effort(kLog, "ensure_schema_all", [&] { ctx.runtime().upkeep.schema(ctx); });
    if (const auto& honeypot = r.honeypot; honeypot && !trim_ws(*honeypot).empty()) {
        record_honeypot_hit(ctx, std::nullopt, "signup_email_confirm", device_fp_raw);
        fail("Inscription temporairement indisponible.");
    }
    verify_js_challenge(ctx, r.js_nonce, r.js_token);
    refuse_breached_password(ctx, password);
    ensure_identity_keys(ctx);
    const auto email_key = storable_identity_key(email);
    const auto username_key = storable_identity_key(pseudo);
    if (!email_key) fail("Format d'email invalide");
    if (!username_key) fail("{} {}", markers::kUsernameTaken, kUsernameTaken);
    // An identity is taken by its claim, or by an account not keyed yet; the
    // owner's address by his account before it exists.
    if (identity_taken(ctx, IdentityKind::Email, email)) fail("{} {}", markers::kEmailTaken, texts::kEmailAlreadyUsed);
    if (is_owner_look_alike(ctx, email)) fail("{} {}", markers::kEmailTaken, texts::kEmailReserved);
    if (identity_taken(ctx, IdentityKind::Username, pseudo)) fail("{} {}", markers::kUsernameTaken, kUsernameTaken);
    const std::int32_t user_id =
        insert_account(ctx, pseudo, email, hash_password(password), locale, {*email_key, *username_key});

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

// The identity keys (accounts/identity_keys.hpp).
namespace {

constexpr Logger kKeysLog{"identity keys"};

// Wide enough for the key of any address the 255 characters of `email` hold
// but for folds that grow a text several times over, which are refused.
constexpr std::size_t kKeyBytes = 1024;

constexpr std::string_view kMakeClaims =
    "CREATE TABLE IF NOT EXISTS `identity_claims` (`kind` TINYINT NOT NULL, `claimed_key` VARBINARY(1024) NOT "
    "NULL, `user_id` INT NOT NULL, PRIMARY KEY (`kind`, `claimed_key`), KEY `idx_identity_claims_user` "
    "(`user_id`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
constexpr std::string_view kMakeTwins =
    "CREATE TABLE IF NOT EXISTS `identity_key_twins` (`user_id` INT NOT NULL, `kind` TINYINT NOT NULL, "
    "`holder_id` INT NOT NULL, `found_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, PRIMARY KEY (`user_id`, "
    "`kind`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
// Nullable columns at the end of the table: added at once, whatever its
// size.
constexpr std::string_view kAddKeyColumns =
    "ALTER TABLE `users` ADD COLUMN IF NOT EXISTS `email_key` VARBINARY(1024) NULL, ADD COLUMN IF NOT EXISTS "
    "`username_key` VARBINARY(1024) NULL";
// The rows not keyed yet, found without reading every account once the
// first walk is over.
constexpr std::string_view kKeyIndexes[] = {
    "CREATE INDEX IF NOT EXISTS `idx_users_email_key` ON `users` (`email_key`)",
    "CREATE INDEX IF NOT EXISTS `idx_users_username_key` ON `users` (`username_key`)",
};
// A row written without its keys (by an older client, or plain SQL) and a
// text changed under its key reopen the fill; a changed text loses its key.
constexpr std::string_view kInsertTrigger =
    "CREATE TRIGGER IF NOT EXISTS `users_identity_keys_on_insert` AFTER INSERT ON `users` FOR EACH ROW BEGIN IF "
    "NEW.email_key IS NULL OR NEW.username_key IS NULL THEN UPDATE derived_column_fills SET done = 0 WHERE name = "
    "'users_identity_keys' AND done = 1; END IF; END";
constexpr std::string_view kUpdateTrigger =
    "CREATE TRIGGER IF NOT EXISTS `users_identity_keys_on_update` BEFORE UPDATE ON `users` FOR EACH ROW BEGIN IF "
    "NOT (BINARY NEW.email <=> BINARY OLD.email) AND NEW.email_key <=> OLD.email_key THEN SET NEW.email_key = NULL; "
    "END IF; IF NOT (BINARY NEW.username <=> BINARY OLD.username) AND NEW.username_key <=> OLD.username_key THEN "
    "SET NEW.username_key = NULL; END IF; IF (NEW.email_key IS NULL AND OLD.email_key IS NOT NULL) OR "
    "(NEW.username_key IS NULL AND OLD.username_key IS NOT NULL) THEN UPDATE derived_column_fills SET done = 0 "
    "WHERE name = 'users_identity_keys' AND done = 1; END IF; END";
constexpr std::string_view kBeginFill = "INSERT IGNORE INTO derived_column_fills (name) VALUES (?)";

constexpr std::string_view kInsertClaim = "INSERT INTO identity_claims (kind, claimed_key, user_id) VALUES (?, ?, ?)";
constexpr std::string_view kClaimHolder = "SELECT user_id FROM identity_claims WHERE kind = ? AND claimed_key = ?";
// A claim holds while its account has the key: an account gone, or whose
// text changed around the client, held it last.
constexpr std::string_view kHeldClaims[] = {
    "SELECT c.user_id FROM identity_claims c JOIN users u ON u.id = c.user_id AND u.email_key = c.claimed_key "
    "WHERE c.kind = 1 AND c.claimed_key = ?",
    "SELECT c.user_id FROM identity_claims c JOIN users u ON u.id = c.user_id AND u.username_key = c.claimed_key "
    "WHERE c.kind = 2 AND c.claimed_key = ?",
};
constexpr std::string_view kDropLapsedClaims[] = {
    "DELETE c FROM identity_claims c LEFT JOIN users u ON u.id = c.user_id WHERE c.kind = 1 AND c.claimed_key = ? "
    "AND (u.id IS NULL OR NOT (u.email_key <=> c.claimed_key))",
    "DELETE c FROM identity_claims c LEFT JOIN users u ON u.id = c.user_id WHERE c.kind = 2 AND c.claimed_key = ? "
    "AND (u.id IS NULL OR NOT (u.username_key <=> c.claimed_key))",
};

constexpr std::string_view kFillHeld = "SELECT last_key, done FROM derived_column_fills WHERE name = ? FOR UPDATE";
constexpr std::string_view kFillMoved = "UPDATE derived_column_fills SET last_key = ?, done = ? WHERE name = ?";
constexpr std::string_view kWalkSlice =
    "SELECT id, email, username, email_key, username_key FROM users WHERE id > ? ORDER BY id LIMIT ?";
constexpr std::string_view kUnkeyedSlice =
    "(SELECT id, email, username, email_key, username_key FROM users WHERE email_key IS NULL ORDER BY id LIMIT ?) "
    "UNION (SELECT id, email, username, email_key, username_key FROM users WHERE username_key IS NULL ORDER BY id "
    "LIMIT ?) ORDER BY id";
constexpr std::string_view kDropStaleClaim =
    "DELETE FROM identity_claims WHERE kind = ? AND claimed_key = ? AND user_id = ?";
constexpr std::string_view kRecordTwin =
    "INSERT INTO identity_key_twins (user_id, kind, holder_id) VALUES (?, ?, ?) ON DUPLICATE KEY UPDATE holder_id = "
    "VALUES(holder_id)";
// The last key of the fill once its walk of every row is over: from then on
// it looks for the rows without a key only.
constexpr std::string_view kWalked = "*";
constexpr int kFillSliceRows = 500;

std::string_view text_column(IdentityKind kind) {
    return kind == IdentityKind::Email ? "email" : "username";
}

// What a row gets in place of a key that another account holds, or that is
// too long: never a key (no identity holds a NUL), so nothing finds it,
// and no longer empty, so the fill does not take it again.
std::string unclaimed_mark(IdentityKind kind, std::int64_t id) {
    return fmt::format("{}{}:{}", '\0', static_cast<int>(kind), id);
}

struct KeyedRow {
    std::int64_t id = 0;
    std::string email;
    std::string username;
    std::optional<std::string> keys[2];
};

// Answers whether the fill was begun here, on a table small enough to be
// keyed at once.
bool make_identity_key_schema(Ctx& ctx) {
    auto conn = ctx.db().acquire();
    exec_schema_change(*conn, kMakeClaims);
    exec_schema_change(*conn, kMakeTwins);
    exec_schema_change(*conn, kAddKeyColumns);
    ensure_row_fills_table(*conn);
    const bool begun = schema_lacks(*conn, kInsertTrigger) || schema_lacks(*conn, kUpdateTrigger);
    // Begun before the triggers: a start stopped between the two finds its
    // fill there.
    if (begun) conn->exec(kBeginFill, kIdentityKeysFill);
    try {
        exec_schema_change(*conn, kInsertTrigger);
        exec_schema_change(*conn, kUpdateTrigger);
    } catch (const db::DbError& e) {
        if (!is_refused_trigger(e)) throw;
        // Without them, a row an older client changes keeps its old key
        // until an operator empties it.
        kKeysLog.warn("the identity keys' triggers are refused ({}): give the client's account the TRIGGER right",
                      e.what());
    }
    for (const auto statement : kKeyIndexes) exec_schema_change(*conn, statement);
    return begun && estimated_table_rows(*conn, "users") <= kDeferredBuildRows;
}

void make_identity_keys(Ctx& ctx) {
    if (!make_identity_key_schema(ctx)) return;
    while (fill_identity_keys_slice(ctx.db())) {
    }
}

// The collation's unique indexes of `users`, each replaced by a plain index
// under its own name: an older client's start that adds it again ("ADD
// UNIQUE INDEX uniq_users_username") then finds the name taken and adds
// nothing, and the look-ups by text keep their index.
struct CollationIndex {
    std::string_view name;
    std::string_view replace;
    std::string_view add;
};
constexpr CollationIndex kCollationIndexes[] = {
    {"uniq_users_email", "ALTER TABLE `users` DROP INDEX `uniq_users_email`, ADD INDEX `uniq_users_email` (`email`)",
     "ALTER TABLE `users` ADD INDEX IF NOT EXISTS `uniq_users_email` (`email`)"},
    {"uniq_users_username",
     "ALTER TABLE `users` DROP INDEX `uniq_users_username`, ADD INDEX `uniq_users_username` (`username`)",
     "ALTER TABLE `users` ADD INDEX IF NOT EXISTS `uniq_users_username` (`username`)"},
};
constexpr std::string_view kIndexUnique =
    "SELECT MIN(NON_UNIQUE) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = "
    "'users' AND INDEX_NAME = ?";
constexpr std::string_view kContractionRecorded = "SELECT 1 FROM layout_contractions WHERE area = ?";
constexpr std::string_view kContractionLease = "users_identity_contraction";
constexpr std::chrono::seconds kContractionLeaseTtl{600};

bool collation_indexes_contracted(db::Connection& conn) {
    return conn.query_one(kContractionRecorded, std::string(kAccountsArea)).has_value();
}

void contract_collation_indexes(Ctx& ctx) {
    ensure_client_releases(ctx);
    auto& pool = ctx.db();
    if (collation_indexes_contracted(*pool.acquire())) return;
    const auto& settings = ctx.settings();
    // Whether a client of the previous layout was seen within the window;
    // one that starts after this read may make twins by its count, then
    // insert, which the fill names: no index can be held for its start.
    const auto seen = [&] {
        auto tx = pool.begin();
        const auto sighting = accounts_layout_sighting(*tx, 1, settings.release_heartbeat);
        tx.commit();
        const auto window = std::chrono::duration_cast<std::chrono::microseconds>(settings.release_window).count();
        return sighting.last_seen && *sighting.last_seen > sighting.now - window;
    }();
    if (seen) return;
    auto lease = Lease::try_take(pool, kContractionLease, kContractionLeaseTtl);
    if (!lease) return;  // another client contracts them
    auto conn = pool.acquire();
    if (collation_indexes_contracted(*conn)) return;
    // Built here, online, rather than left to the background builds: the
    // contraction is recorded only once both names hold plain indexes. A
    // unique build of the names left to the background by this start may
    // land between a look and a change, so the names are looked at again.
    BuildingIndexes building;
    for (int pass = 0; pass < 3; ++pass) {
        bool plain = true;
        for (const auto& index : kCollationIndexes) {
            const auto unique = conn->query_one(kIndexUnique, std::string(index.name));
            if (!unique || unique->is_null(0)) {
                exec_online_change(*conn, index.add);
                plain = false;
            } else if (unique->i64(0) == 0) {
                exec_online_change(*conn, index.replace);
                kKeysLog.info("`{}` no longer unique: the identity keys' claims decide who is who", index.name);
                plain = false;
            }
        }
        if (plain) {
            record_layout_contraction(*conn, kAccountsArea, kAccountsLayout);
            return;
        }
    }
    kKeysLog.warn("the collation's unique indexes of `users` are not plain yet: the next start looks again");
}

// A row written around this release (by plain SQL, or by an older client,
// which knows no key) holds no claim until it is keyed; a newcomer that
// claimed its identity first would make the row that was there first the
// twin. So a registration or an address change keys the rows left unkeyed
// before it looks, a few slices of them (there are only the few written
// since the loop's last pass). During the first walk of a large table the
// rows not walked yet are the loop's: they were written under the
// collation's unique indexes, and are looked up by their text.
constexpr std::string_view kFillState = "SELECT last_key, done FROM derived_column_fills WHERE name = ?";
constexpr int kSlicesBeforeClaim = 4;

void key_rows_written_around(Ctx& ctx) {
    auto& pool = ctx.db();
    const auto fill =
        db_step(texts::kDatabaseErrorLabel, [&] { return pool.query_one(kFillState, kIdentityKeysFill); });
    if (!fill || fill->i64(1) != 0 || fill->opt_str(0) != std::optional<std::string>(kWalked)) return;
    db_transaction_step(texts::kDatabaseErrorLabel, [&] {
        for (int slice = 0; slice < kSlicesBeforeClaim && fill_identity_keys_slice(pool); ++slice) {
        }
    });
}

// The keys' loop (a turn of its own): the rows written around this release
// are keyed within seconds, whichever older clients run.
void fill_identity_keys(Ctx& ctx) {
    ctx.require_db();
    ensure_identity_keys(ctx);
    auto& pool = ctx.db();
    if (derived_fill_over(pool, kIdentityKeysFill)) return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    while (std::chrono::steady_clock::now() < until && fill_identity_keys_slice(pool)) {
    }
}

std::string claim_lookup_sql(IdentityKind kind, std::string_view columns) {
    return fmt::format(
        "SELECT {} FROM identity_claims c JOIN users ON users.id = c.user_id WHERE c.kind = ? AND c.claimed_key = ? "
        "AND users.{}_key = c.claimed_key",
        columns, text_column(kind));
}

std::string unkeyed_lookup_sql(IdentityKind kind, std::string_view columns) {
    return fmt::format("SELECT {0}, {1} AS identity_text FROM users WHERE {1} = ? AND {1}_key IS NULL", columns,
                       text_column(kind));
}

std::optional<db::Row> same_identity_of(db::Rows rows, std::string_view typed) {
    const auto key = identity_key(typed);
    for (auto& row : rows) {
        const auto stored = row.opt_str("identity_text");
        if (stored && identity_key(*stored) == key) return std::move(row);
    }
    return std::nullopt;
}

// The slice's rows with their keys worked out: claimed where free, marked
// where another account holds them, stale claims dropped.
void key_rows(db::Connection& tx, std::vector<KeyedRow>& rows) {
    std::string claims_sql;
    std::vector<db::Value> claims;
    for (const auto& row : rows) {
        for (int k = 0; k < 2; ++k) {
            if (!row.keys[k]) continue;
            claims_sql += claims_sql.empty() ? "(?, ?, ?)" : ", (?, ?, ?)";
            claims.push_back(db::to_value(k + 1));
            claims.push_back(db::to_value(*row.keys[k]));
            claims.push_back(db::to_value(row.id));
        }
    }
    if (!claims.empty())
        tx.exec("INSERT IGNORE INTO identity_claims (kind, claimed_key, user_id) VALUES " + claims_sql,
                std::span<const db::Value>(claims));
    std::string ids_sql;
    std::vector<db::Value> ids;
    for (const auto& row : rows) {
        ids_sql += ids_sql.empty() ? "?" : ", ?";
        ids.push_back(db::to_value(row.id));
    }
    std::set<std::tuple<std::int64_t, int, std::string>> held;
    for (const auto& claim :
         tx.query("SELECT user_id, kind, claimed_key FROM identity_claims WHERE user_id IN (" + ids_sql + ")",
                  std::span<const db::Value>(ids)))
        held.emplace(claim.i64(0), static_cast<int>(claim.i64(1)), claim.str(2));
    for (auto& row : rows) {
        for (int k = 0; k < 2; ++k) {
            const auto kind = static_cast<IdentityKind>(k + 1);
            for (const auto& [user, claim_kind, claimed] : held) {
                if (user == row.id && claim_kind == k + 1 && claimed != row.keys[k])
                    tx.exec(kDropStaleClaim, k + 1, claimed, row.id);
            }
            if (row.keys[k] && held.count({row.id, k + 1, *row.keys[k]}) > 0) continue;
            auto holder = row.keys[k] ? tx.query_one(kClaimHolder, k + 1, *row.keys[k]) : std::nullopt;
            // A claim of an account of this slice holds (its key is written
            // below); another one may have lapsed.
            const bool in_slice = holder && std::any_of(rows.begin(), rows.end(), [&](const KeyedRow& other) {
                                      return other.id == holder->i64(0) && other.keys[k] == row.keys[k];
                                  });
            if (row.keys[k] && !in_slice && claim_identity(tx, kind, *row.keys[k], static_cast<std::int32_t>(row.id)))
                continue;
            if (row.keys[k] && !in_slice) holder = tx.query_one(kClaimHolder, k + 1, *row.keys[k]);
            if (holder) {
                tx.exec(kRecordTwin, row.id, k + 1, holder->i64(0));
                kKeysLog.warn(
                    "account {} has the {} of account {} (twins stored apart): it keeps no claim of it; see "
                    "identity_key_twins",
                    row.id, text_column(kind), holder->i64(0));
            }
            row.keys[k] = unclaimed_mark(kind, row.id);
        }
    }
    std::string values_sql;
    std::vector<db::Value> values;
    for (const auto& row : rows) {
        values_sql += values_sql.empty() ? "SELECT ? AS id, ? AS email, ? AS username, ? AS ek, ? AS uk"
                                         : " UNION ALL SELECT ?, ?, ?, ?, ?";
        values.push_back(db::to_value(row.id));
        values.push_back(db::to_value(row.email));
        values.push_back(db::to_value(row.username));
        values.push_back(db::to_value(*row.keys[0]));
        values.push_back(db::to_value(*row.keys[1]));
    }
    // A row whose text changed since it was read keeps no key: the change
    // reopened the fill, which reads it again.
    tx.exec("UPDATE users u JOIN (" + values_sql +
                ") v ON u.id = v.id AND BINARY u.email = BINARY v.email AND BINARY u.username = BINARY v.username "
                "SET u.email_key = v.ek, u.username_key = v.uk",
            std::span<const db::Value>(values));
}

}  // namespace

std::optional<std::string> storable_identity_key(std::string_view text) {
    auto key = identity_key(text);
    if (key.empty() || key.size() > kKeyBytes) return std::nullopt;
    return key;
}

void ensure_identity_keys(Ctx& ctx) {
    know_slice_fill(kIdentityKeysFill, fill_identity_keys_slice, FillLoop::OwnLoop);
    ensure_once(ctx, "identity_keys", [&] { make_identity_keys(ctx); });
    ensure_once(ctx, "identity_collation_indexes", [&] { contract_collation_indexes(ctx); });
}

bool claim_identity(db::Connection& tx, IdentityKind kind, const std::string& key, std::int32_t user_id) {
    tx.exec(kDropLapsedClaims[static_cast<int>(kind) - 1], key);
    try {
        tx.exec(kInsertClaim, static_cast<int>(kind), key, user_id);
        return true;
    } catch (const db::DbError& e) {
        if (is_duplicate_on(e)) return false;
        throw;
    }
}

bool unkeyed_account_has(Ctx& ctx, IdentityKind kind, std::string_view typed) {
    const auto rows =
        db_step(texts::kDatabaseErrorLabel, [&] { return ctx.db().query(unkeyed_lookup_sql(kind, "id"), typed); });
    return same_identity_of(rows, typed).has_value();
}

bool identity_taken(Ctx& ctx, IdentityKind kind, std::string_view typed, std::int32_t except) {
    key_rows_written_around(ctx);
    const auto key = identity_key(typed);
    const auto holder = db_step(texts::kDatabaseErrorLabel,
                                [&] { return ctx.db().query_one(kHeldClaims[static_cast<int>(kind) - 1], key); });
    if (holder && holder->i64(0) != except) return true;
    const auto rows =
        db_step(texts::kDatabaseErrorLabel, [&] { return ctx.db().query(unkeyed_lookup_sql(kind, "id"), typed); });
    for (const auto& row : rows) {
        const auto stored = row.opt_str("identity_text");
        if (stored && identity_key(*stored) == key && row.i64(0) != except) return true;
    }
    return false;
}

std::optional<db::Row> account_by_identity(db::Connection& conn, IdentityKind kind, std::string_view columns,
                                           std::string_view typed) {
    if (auto row = conn.query_one(claim_lookup_sql(kind, columns), static_cast<int>(kind), identity_key(typed)))
        return row;
    return same_identity_of(conn.query(unkeyed_lookup_sql(kind, columns), typed), typed);
}

std::optional<db::Row> account_by_identity(Ctx& ctx, IdentityKind kind, std::string_view columns,
                                           std::string_view typed) {
    ensure_identity_keys(ctx);
    auto conn = ctx.db().acquire();
    return account_by_identity(*conn, kind, columns, typed);
}

bool fill_identity_keys_slice(db::Pool& pool) {
    auto tx = pool.begin();
    const auto held = tx->query_one(kFillHeld, kIdentityKeysFill);
    if (!held || held->i64(1) != 0) return false;
    const auto from = held->opt_str(0);
    const bool walking = from != std::optional<std::string>(kWalked);
    const auto read = walking ? tx->query(kWalkSlice, from ? parse_decimal_i64(*from).value_or(0) : 0, kFillSliceRows)
                              : tx->query(kUnkeyedSlice, kFillSliceRows, kFillSliceRows);
    std::vector<KeyedRow> rows;
    std::int64_t last = 0;
    for (const auto& row : read) {
        last = std::max(last, row.i64(0));
        if (!row.is_null(3) && !row.is_null(4)) continue;
        KeyedRow keyed{row.i64(0), row.str(1), row.str(2), {}};
        keyed.keys[0] = row.is_null(3) ? storable_identity_key(keyed.email) : row.opt_str(3);
        keyed.keys[1] = row.is_null(4) ? storable_identity_key(keyed.username) : row.opt_str(4);
        rows.push_back(std::move(keyed));
    }
    if (!rows.empty()) key_rows(*tx, rows);
    const bool more = static_cast<int>(read.size()) >= kFillSliceRows;
    if (walking) {
        tx->exec(kFillMoved, more ? fmt::format("{}", last) : std::string(kWalked), 0, kIdentityKeysFill);
    } else {
        tx->exec(kFillMoved, std::string(kWalked), more ? 0 : 1, kIdentityKeysFill);
    }
    tx.commit();
    if (!walking && !more) kKeysLog.info("{}: every account keyed", kIdentityKeysFill);
    return walking || more;
}

const ModuleDescriptor& identity_keys_module() {
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_identity_keys", ensure_identity_keys}};
    static constexpr LoopBinding kLoops[] = {{"fill_identity_keys", fill_identity_keys}};
    static constexpr ModuleDescriptor kModule{"identity_keys", {}, kSteps, kLoops};
    return kModule;
}

}  // namespace qzn
