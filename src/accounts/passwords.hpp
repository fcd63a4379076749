#pragma once
// The one place where account passwords are hashed and checked. New hashes
// are Argon2id PHC strings; older accounts may still hold the unsalted
// SHA-256 hex digest, which is accepted and replaced at the next sign-in.
#include <cstddef>
#include <string>
#include <string_view>

namespace qzn {

// Shortest password accepted anywhere, in bytes of its UTF-8 form.
inline constexpr std::size_t kMinPasswordBytes = 8;

// Argon2id, v=19, m=19456 KiB, t=2, p=1, 16-byte salt, 32-byte output, as a
// 97-character PHC string. Throws CommandError "hash mot de passe : {e}".
std::string hash_password(std::string_view password);

// True when `password` matches `stored` in either form; every parse or
// compute failure is a mismatch. The PHC string's own parameters are used.
bool verify_password(std::string_view stored, std::string_view password);

// The legacy stored form: exactly 64 ASCII hexadecimal digits.
bool is_sha256_hex(std::string_view stored);

// Lowercase hexadecimal SHA-256 of the bytes of `text`.
std::string sha256_hex(std::string_view text);

// Byte-wise comparison that visits every position.
bool constant_time_equal(std::string_view a, std::string_view b);

}  // namespace qzn
