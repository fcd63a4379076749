/*
 * Keeps one TOTP secret and one list of recovery codes in two separate credential entries and
 * exposes commands to write, read, clear and consume them. The code list travels as JSON text:
 * to_text writes it and parse_codes checks it again on each read. Each command opens its entry
 * afresh, and the helpers turn credential errors into fail messages with a prefix naming the step.
 * No state is held in memory between calls.
 */
#include "accounts/two_factor_store.hpp"

#include <chrono>
#include <cstring>
#include <vector>

#include "core/binding.hpp"
#include "core/random.hpp"
#include "core/text.hpp"
#include "platform/credentials.hpp"

namespace qzn {
namespace {

// Exactly 32 symbols, 24 letters and 8 digits. The mask in generate_backup_code depends on that
// size: a shorter alphabet would be read past its end, a longer one would never use its tail.
constexpr std::string_view kCodeAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
constexpr int kCodesPerList = 10;

struct RecoveryCodes {
    std::vector<std::string> codes;
    std::uint64_t generated_at = 0;

    // These two keys are the ones parse_codes requires, so renaming one here alone would make
    // stored lists unreadable. The ordered JSON type keeps "codes" ahead of "generated_at".
    std::string to_text() const {
        nlohmann::ordered_json out;
        out["codes"] = codes;
        out["generated_at"] = generated_at;
        return out.dump();
    }
};
constexpr std::string_view record_name(const RecoveryCodes*) {
    return "RecoveryCodes";
}
template <typename V, typename R>
requires same_record<R, RecoveryCodes>
void visit(V& v, R& r) {
    // The same field names appear in to_text and parse_codes, which do not go through this visit;
    // a new field has to be added in all three places.
    v.field("codes", r.codes);
    v.field("generated_at", r.generated_at);
}

struct SecretArgs {
    std::string secret_base32;
};
constexpr std::string_view record_name(const SecretArgs*) {
    return "SecretArgs";
}
template <typename V, typename R>
requires same_record<R, SecretArgs>
void visit(V& v, R& r) {
    v.field("secretBase32", r.secret_base32);
}

struct RecoveryCodeArgs {
    std::string code;
};
constexpr std::string_view record_name(const RecoveryCodeArgs*) {
    return "RecoveryCodeArgs";
}
template <typename V, typename R>
requires same_record<R, RecoveryCodeArgs>
void visit(V& v, R& r) {
    v.field("code", r.code);
}

// A type of its own for bad stored text, so that read_recovery_codes can catch it and put its own
// prefix before the reason.
class CorruptCodes : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Rejects the whole text at the first wrong part, so no partial list is returned. Extra keys are
// ignored and the number of codes is not checked: a list shortened by use, even down to zero
// codes, is valid.
RecoveryCodes parse_codes(const std::string& text) {
    json value;
    try {
        value = json::parse(text);
    } catch (const json::exception& e) {
        throw CorruptCodes(e.what());
    }
    if (!value.is_object()) throw CorruptCodes("invalid type, expected struct RecoveryCodes");
    if (!value.contains("codes")) throw CorruptCodes("missing field `codes`");
    if (!value.contains("generated_at")) throw CorruptCodes("missing field `generated_at`");
    const json& codes = value["codes"];
    const json& at = value["generated_at"];
    if (!codes.is_array()) throw CorruptCodes("invalid type for `codes`, expected a sequence");
    // Accepts an integer of either JSON kind as long as it is not negative, which makes the
    // unsigned read below exact. For example 1700000000 passes, while -1, 1.5 and "12" are
    // refused.
    if (!at.is_number_unsigned() && !(at.is_number_integer() && at.get<std::int64_t>() >= 0)) {
        throw CorruptCodes("invalid value for `generated_at`, expected u64");
    }
    RecoveryCodes out;
    for (const auto& code : codes) {
        if (!code.is_string()) throw CorruptCodes("invalid type in `codes`, expected a string");
        out.codes.push_back(code.get<std::string>());
    }
    out.generated_at = at.get<std::uint64_t>();
    return out;
}

platform::CredentialEntry open_entry(Ctx& ctx, std::string_view account, std::string_view init_prefix) {
    try {
        return platform::CredentialEntry(ctx.settings().credential_service, account);
    } catch (const platform::CredentialInitError& e) {
        fail("{} : {}", init_prefix, e.what());
    }
}

platform::CredentialEntry open_secret_entry(Ctx& ctx) {
    return open_entry(ctx, kTwofaSecretAccount, "Initialisation Keychain");
}
platform::CredentialEntry open_recovery_entry(Ctx& ctx) {
    return open_entry(ctx, kTwofaRecoveryAccount, "Initialisation Keychain recovery");
}

// An empty optional means the entry holds nothing and is passed on as it is; only a credential
// error becomes a failure. Callers can thus tell absence from a read that went wrong.
std::optional<std::string> read_entry(const platform::CredentialEntry& entry, std::string_view read_prefix) {
    try {
        return entry.get();
    } catch (const platform::CredentialError& e) {
        fail("{} : {}", read_prefix, e.what());
    }
}

std::optional<RecoveryCodes> read_recovery_codes(const platform::CredentialEntry& entry) {
    auto text = read_entry(entry, "Lecture Keychain recovery");
    if (!text) return std::nullopt;
    try {
        return parse_codes(*text);
    } catch (const CorruptCodes& e) {
        fail("Lecture codes recovery corrompus : {}", e.what());
    }
}

void write_recovery_codes(const platform::CredentialEntry& entry, const RecoveryCodes& codes) {
    const std::string text = codes.to_text();
    try {
        entry.set(text);
    } catch (const platform::CredentialError& e) {
        fail("Écriture Keychain recovery : {}", e.what());
    }
}

void remove_entry(const platform::CredentialEntry& entry, std::string_view delete_prefix) {
    try {
        entry.remove();
    } catch (const platform::CredentialError& e) {
        fail("{} : {}", delete_prefix, e.what());
    }
}

// Changes a to z only and leaves other bytes alone, whatever the locale, so multi-byte characters
// keep their length and value.
char ascii_upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Gathers the differences of all positions before answering, so the loop length does not depend on
// where the first mismatch lies. Case is ignored on both sides, but the dash counts: "ABCDE-FGHJK"
// has 11 characters and does not match "ABCDEFGHJK" with 10.
bool same_code(std::string_view stored, std::string_view typed) {
    if (stored.size() != typed.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        diff |= static_cast<unsigned char>(ascii_upper(stored[i]) ^ ascii_upper(typed[i]));
    }
    return diff == 0;
}

}  // namespace

std::string generate_backup_code() {
    std::string code;
    for (int i = 0; i < 10; ++i) {
        // i counts symbols, not characters, so the dash lands between the fifth and the sixth and
        // the result is 11 characters long.
        if (i == 5) code += '-';
        const auto bytes = secure_random_bytes(4);
        std::uint32_t value = 0;
        std::memcpy(&value, bytes.data(), sizeof value);
        // Keeps the low five bits, an index from 0 to 31. As 32 divides the range of a 32-bit
        // value evenly, no symbol is favoured. A value of 37 gives 37 & 31 = 5, the letter F.
        code += kCodeAlphabet[value & 31];
    }
    return code;
}

namespace {

// Stores the trimmed secret, so spaces around a pasted value are not kept. The blank and size
// checks both run before the entry is opened.
Nothing auth_2fa_save_secret(Ctx& ctx, const Caller&, const SecretArgs& r) {
    const std::string secret(trim_ws(r.secret_base32));
    if (secret.empty()) fail("Secret vide refusé");
    platform::require_secret_within(platform::SecretKind::Key, secret);
    auto entry = open_secret_entry(ctx);
    try {
        entry.set(secret);
    } catch (const platform::CredentialError& e) {
        fail("Écriture Keychain 2FA : {}", e.what());
    }
    return nullptr;
}

std::optional<std::string> auth_2fa_load_secret(Ctx& ctx, const Caller&, const NoArgs&) {
    return read_entry(open_secret_entry(ctx), "Lecture Keychain 2FA");
}

Nothing auth_2fa_clear_secret(Ctx& ctx, const Caller&, const NoArgs&) {
    remove_entry(open_secret_entry(ctx), "Suppression Keychain 2FA");
    return nullptr;
}

RecoveryCodes auth_2fa_generate_recovery_codes(Ctx& ctx, const Caller&, const NoArgs&) {
    RecoveryCodes codes;
    for (int i = 0; i < kCodesPerList; ++i) codes.codes.push_back(generate_backup_code());
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // A clock set before 1970 gives a negative count, which the unsigned cast would turn into a
    // huge number: -5 would become 18446744073709551611. The clamp stores 0 instead.
    codes.generated_at = static_cast<std::uint64_t>(
        std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(now).count()));
    // Written before the list is returned, so a failed write throws and the caller never receives
    // codes that were not stored.
    write_recovery_codes(open_recovery_entry(ctx), codes);
    return codes;
}

std::optional<RecoveryCodes> auth_2fa_load_recovery_codes(Ctx& ctx, const Caller&, const NoArgs&) {
    return read_recovery_codes(open_recovery_entry(ctx));
}

// Spends one code from the stored list. A missing list and an unknown code both answer false,
// whereas a blank code, a corrupt list or a credential error fails with a message.
bool auth_2fa_consume_recovery_code(Ctx& ctx, const Caller&, const RecoveryCodeArgs& r) {
    std::string typed(trim_ws(r.code));
    if (typed.empty()) fail("Code vide refusé");
    for (char& c : typed) c = ascii_upper(c);
    auto entry = open_recovery_entry(ctx);
    auto codes = read_recovery_codes(entry);
    if (!codes) return false;
    for (auto it = codes->codes.begin(); it != codes->codes.end(); ++it) {
        if (same_code(*it, typed)) {
            // The erase invalidates the iterator, so the function must leave the loop here. True
            // is returned only after the shortened list is written; if that write fails, the code
            // is not accepted. Using the last code leaves an entry with an empty list, which still
            // loads as a list rather than as nothing.
            codes->codes.erase(it);
            write_recovery_codes(entry, *codes);
            return true;
        }
    }
    return false;
}

Nothing auth_2fa_clear_recovery_codes(Ctx& ctx, const Caller&, const NoArgs&) {
    remove_entry(open_recovery_entry(ctx), "Suppression Keychain recovery");
    return nullptr;
}

}  // namespace

// The tables are static because the returned reference is used after the call ends.
const ModuleDescriptor& two_factor_store_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "auth_2fa_save_secret", .fn = bind<auth_2fa_save_secret>()},
        {.name = "auth_2fa_load_secret", .fn = bind<auth_2fa_load_secret>()},
        {.name = "auth_2fa_clear_secret", .fn = bind<auth_2fa_clear_secret>()},
        {.name = "auth_2fa_generate_recovery_codes", .fn = bind<auth_2fa_generate_recovery_codes>()},
        {.name = "auth_2fa_load_recovery_codes", .fn = bind<auth_2fa_load_recovery_codes>()},
        {.name = "auth_2fa_consume_recovery_code", .fn = bind<auth_2fa_consume_recovery_code>()},
        {.name = "auth_2fa_clear_recovery_codes", .fn = bind<auth_2fa_clear_recovery_codes>()},
    };
    static constexpr ModuleDescriptor kModule{"two_factor_store", kCommands};
    return kModule;
}

}  // namespace qzn
