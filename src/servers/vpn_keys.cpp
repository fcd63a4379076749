/*
 * Draws a private key, derives its public half, and keeps only the private half, as Base64 text,
 * in the credential store. Asking for the public key later reads that text back, decodes it and
 * derives the public half again, so the two cannot drift apart. Both commands go through
 * `open_key_entry` and `x25519_public_key`, and raw private bytes stay in `VpnKeyBytes` or are
 * wiped by hand.
 */
#include "servers/vpn_keys.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "core/base64.hpp"
#include "core/binding.hpp"
#include "core/ctx.hpp"
#include "core/errors.hpp"
#include "platform/credentials.hpp"

namespace qzn {

namespace {

// Every refusal of the stored text reads the same, whatever the decoder
// found wrong with it.
constexpr std::string_view kBadBase64 = "invalid Base64 encoding";

// getrandom may deliver fewer bytes than asked: after 20 of 32, `filled` is 20 and the next call
// asks for the last 12. A signal before any byte arrives only repeats the call. With flags 0 it
// waits until the kernel's generator is seeded.
void fill_random(VpnKeyBytes& key) {
    std::size_t filled = 0;
    while (filled < key.size()) {
        const ssize_t got = ::getrandom(key.data() + filled, key.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            fail("Générateur aléatoire indisponible : {}", std::strerror(errno));
        }
        filled += static_cast<std::size_t>(got);
    }
}

// The size is passed along because key bytes may be zero, which would end a C string early.
std::string key_text(const std::uint8_t* bytes, std::size_t size) {
    return encode_base64(std::string_view(reinterpret_cast<const char*>(bytes), size));
}

platform::CredentialEntry open_key_entry(Ctx& ctx) {
    try {
        return platform::CredentialEntry(ctx.settings().credential_service, kVpnKeyAccount);
    } catch (const platform::CredentialInitError& e) {
        fail("Keychain VPN init : {}", e.what());
    }
}

// The stored text decoded into raw key bytes; the decoded copy is wiped too.
void decode_private_key(const std::string& text, VpnKeyBytes& key) {
    Base64Result decoded = decode_base64_strict(text);
    if (!decoded.bytes) fail("Décodage clé privée : {}", kBadBase64);
    std::string& raw = *decoded.bytes;
    // The length verdict is taken first and acted on last: `fail` leaves the function, so failing
    // before the wipe would leave the decoded bytes in memory. A text of 31 bytes is never copied
    // into `key`, but is still wiped.
    const bool right_length = raw.size() == key.size();
    if (right_length) std::memcpy(key.data(), raw.data(), key.size());
    OPENSSL_cleanse(raw.data(), raw.size());
    if (!right_length) fail("Clé privée invalide (longueur)");
}

// The new pair as drawn: the private half goes to the store and back to the
// caller that asked for it, never elsewhere.
struct VpnKeyPair {
    std::string private_key;
    std::string public_key;
};
constexpr std::string_view record_name(const VpnKeyPair*) {
    return "VpnKeyPair";
}
template <typename V, typename R>
requires same_record<R, VpnKeyPair>
void visit(V& v, R& r) {
    v.field("private_key", r.private_key);
    v.field("public_key", r.public_key);
}

VpnKeyPair vpn_generate_keypair(Ctx& ctx, const Caller&, const NoArgs&) {
    VpnKeyBytes private_key;
    fill_random(private_key);
    const auto public_key = x25519_public_key(private_key);
    VpnKeyPair pair;
    pair.private_key = key_text(private_key.data(), private_key.size());
    pair.public_key = key_text(public_key.data(), public_key.size());
    // The store is touched only once both halves exist, so a failed derivation leaves it as it
    // was. When saving fails, the caller gets an error and no pair, never a key that was not kept.
    const auto entry = open_key_entry(ctx);
    try {
        entry.set(pair.private_key);
    } catch (const platform::CredentialError& e) {
        fail("Keychain VPN sauvegarde clé privée : {}", e.what());
    }
    return pair;
}

std::optional<std::string> vpn_get_public_key(Ctx& ctx, const Caller&, const NoArgs&) {
    const auto text = read_vpn_private_key_text(ctx, "Lecture Keychain VPN");
    // No stored key is an ordinary answer, null, while a stored text that does not decode to 32
    // bytes is a failure.
    if (!text) return std::nullopt;
    VpnKeyBytes private_key;
    decode_private_key(*text, private_key);
    const auto public_key = x25519_public_key(private_key);
    return key_text(public_key.data(), public_key.size());
}

}  // namespace

VpnKeyBytes::~VpnKeyBytes() {
    // OPENSSL_cleanse rather than memset: the compiler may drop a plain write to memory that is
    // about to go away.
    OPENSSL_cleanse(bytes_.data(), bytes_.size());
}

std::array<std::uint8_t, 32> x25519_public_key(const VpnKeyBytes& private_key) {
    // OpenSSL clamps a copy of the scalar itself and wipes its own copy when
    // the key is freed.
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, private_key.data(), private_key.size()), EVP_PKEY_free);
    std::array<std::uint8_t, 32> public_key{};
    // `length` goes in as the room available and comes back as the bytes written, hence the second
    // comparison. `key` is tested first, so a failed creation never reaches the call that reads
    // it.
    std::size_t length = public_key.size();
    if (!key || EVP_PKEY_get_raw_public_key(key.get(), public_key.data(), &length) != 1 ||
        length != public_key.size()) {
        fail("Calcul clé publique VPN impossible");
    }
    return public_key;
}

std::optional<std::string> read_vpn_private_key_text(Ctx& ctx, std::string_view read_label) {
    // Opened outside the try because its failure already has its own sentence; `read_label` names
    // read failures only.
    const auto entry = open_key_entry(ctx);
    try {
        return entry.get();
    } catch (const platform::CredentialError& e) {
        fail("{} : {}", read_label, e.what());
    }
}

const ModuleDescriptor& vpn_keys_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "vpn_generate_keypair", .fn = bind<vpn_generate_keypair>()},
        {.name = "vpn_get_public_key", .fn = bind<vpn_get_public_key>()},
    };
    static constexpr ModuleDescriptor kModule{"vpn_keys", kCommands};
    return kModule;
}

}  // namespace qzn
