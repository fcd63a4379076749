#include "accounts/two_factor_store.hpp"

#include <chrono>
#include <cstring>
#include <vector>

#include "core/random.hpp"
#include "core/text.hpp"
#include "platform/credentials.hpp"

namespace qzn {
namespace {

constexpr std::string_view kCodeAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
constexpr int kCodesPerList = 10;

struct RecoveryCodes {
    std::vector<std::string> codes;
    std::uint64_t generated_at = 0;

    std::string to_text() const {
        nlohmann::ordered_json out;
        out["codes"] = codes;
        out["generated_at"] = generated_at;
        return out.dump();
    }
    json to_json() const { return json{{"codes", codes}, {"generated_at", generated_at}}; }
};

class CorruptCodes : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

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

char ascii_upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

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
        if (i == 5) code += '-';
        const auto bytes = secure_random_bytes(4);
        std::uint32_t value = 0;
        std::memcpy(&value, bytes.data(), sizeof value);
        code += kCodeAlphabet[value & 31];
    }
    return code;
}

namespace {

json auth_2fa_save_secret(Ctx& ctx, const Args& a) {
    const std::string secret(trim_ws(a.str("secretBase32")));
    if (secret.empty()) fail("Secret vide refusé");
    auto entry = open_secret_entry(ctx);
    try {
        entry.set(secret);
    } catch (const platform::CredentialError& e) {
        fail("Écriture Keychain 2FA : {}", e.what());
    }
    return nullptr;
}

json auth_2fa_load_secret(Ctx& ctx, const Args& a) {
    auto secret = read_entry(open_secret_entry(ctx), "Lecture Keychain 2FA");
    return secret ? json(*secret) : json(nullptr);
}

json auth_2fa_clear_secret(Ctx& ctx, const Args& a) {
    remove_entry(open_secret_entry(ctx), "Suppression Keychain 2FA");
    return nullptr;
}

json auth_2fa_generate_recovery_codes(Ctx& ctx, const Args& a) {
    RecoveryCodes codes;
    for (int i = 0; i < kCodesPerList; ++i) codes.codes.push_back(generate_backup_code());
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    codes.generated_at = static_cast<std::uint64_t>(
        std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(now).count()));
    write_recovery_codes(open_recovery_entry(ctx), codes);
    return codes.to_json();
}

json auth_2fa_load_recovery_codes(Ctx& ctx, const Args& a) {
    auto codes = read_recovery_codes(open_recovery_entry(ctx));
    return codes ? codes->to_json() : json(nullptr);
}

json auth_2fa_consume_recovery_code(Ctx& ctx, const Args& a) {
    std::string typed(trim_ws(a.str("code")));
    if (typed.empty()) fail("Code vide refusé");
    for (char& c : typed) c = ascii_upper(c);
    auto entry = open_recovery_entry(ctx);
    auto codes = read_recovery_codes(entry);
    if (!codes) return false;
    for (auto it = codes->codes.begin(); it != codes->codes.end(); ++it) {
        if (same_code(*it, typed)) {
            codes->codes.erase(it);
            write_recovery_codes(entry, *codes);
            return true;
        }
    }
    return false;
}

json auth_2fa_clear_recovery_codes(Ctx& ctx, const Args& a) {
    remove_entry(open_recovery_entry(ctx), "Suppression Keychain recovery");
    return nullptr;
}

}  // namespace

const ModuleDescriptor& two_factor_store_module() {
    static constexpr CommandBinding kCommands[] = {
        {"auth_2fa_save_secret", auth_2fa_save_secret},
        {"auth_2fa_load_secret", auth_2fa_load_secret},
        {"auth_2fa_clear_secret", auth_2fa_clear_secret},
        {"auth_2fa_generate_recovery_codes", auth_2fa_generate_recovery_codes},
        {"auth_2fa_load_recovery_codes", auth_2fa_load_recovery_codes},
        {"auth_2fa_consume_recovery_code", auth_2fa_consume_recovery_code},
        {"auth_2fa_clear_recovery_codes", auth_2fa_clear_recovery_codes},
    };
    static constexpr ModuleDescriptor kModule{"two_factor_store", kCommands};
    return kModule;
}

}  // namespace qzn
