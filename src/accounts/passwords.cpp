/*
 * Turns a password into the text stored for it, and checks a typed password against that text.
 * Hashing draws a fresh salt, so two hashes of one password differ and only `verify_password` can
 * compare them. Verification picks its path from the stored text alone: an Argon2 prefix goes to
 * the library, 64 hex digits to a SHA-256 comparison, anything else is a mismatch. Nothing is
 * shared between calls.
 */
#include "accounts/passwords.hpp"

#include <argon2.h>
#include <openssl/sha.h>

#include <array>
#include <vector>

#include "core/errors.hpp"
#include "core/random.hpp"

namespace qzn {
namespace {

constexpr std::uint32_t kTimeCost = 2;
constexpr std::uint32_t kMemoryKib = 19456;
constexpr std::uint32_t kParallelism = 1;
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;

// The Argon2 variant named at the start of a PHC string, if any.
bool argon2_variant(std::string_view stored, argon2_type& type) {
    // The closing `$` is part of each prefix: without it `$argon2i` would also match the start of
    // an `$argon2id$` string.
    if (stored.starts_with("$argon2id$")) {
        type = Argon2_id;
    } else if (stored.starts_with("$argon2i$")) {
        type = Argon2_i;
    } else if (stored.starts_with("$argon2d$")) {
        type = Argon2_d;
    } else {
        return false;
    }
    return true;
}

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

std::string hash_password(std::string_view password) {
    std::vector<std::uint8_t> salt;
    try {
        salt = secure_random_bytes(kSaltBytes);
    } catch (const std::exception& e) {
        fail("hash mot de passe : {}", e.what());
    }
    // The length counts the terminating NUL: 98 for these parameters, cut to the 97 visible
    // characters below.
    const std::size_t length =
        argon2_encodedlen(kTimeCost, kMemoryKib, kParallelism, kSaltBytes, kHashBytes, Argon2_id);
    std::string encoded(length, '\0');
    const int rc = argon2id_hash_encoded(kTimeCost, kMemoryKib, kParallelism, password.data(), password.size(),
                                         salt.data(), salt.size(), kHashBytes, encoded.data(), encoded.size());
    if (rc != ARGON2_OK) fail("hash mot de passe : {}", argon2_error_message(rc));
    encoded.resize(encoded.find('\0') == std::string::npos ? encoded.size() : encoded.find('\0'));
    return encoded;
}

bool verify_password(std::string_view stored, std::string_view password) {
    argon2_type type;
    if (argon2_variant(stored, type)) {
        // The library reads a NUL-terminated string, which a view does not promise, hence the
        // copy.
        const std::string encoded(stored);
        return argon2_verify(encoded.c_str(), password.data(), password.size(), type) == ARGON2_OK;
    }
    if (stored.starts_with('$')) return false;  // a PHC string of another algorithm
    if (!is_sha256_hex(stored)) return false;
    return constant_time_equal(sha256_hex(password), stored);
}

bool is_sha256_hex(std::string_view stored) {
    if (stored.size() != 64 || stored.starts_with("$argon2")) return false;
    for (char c : stored) {
        if (!is_hex_digit(c)) return false;
    }
    return true;
}

std::string sha256_hex(std::string_view text) {
    std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest.data());
    return hex_encode(digest.data(), digest.size());
}

bool constant_time_equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    // Differences pile up instead of ending the loop: 'a' ^ 'b' is 3, and once a bit of `diff` is
    // set no later equal byte clears it.
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace qzn
