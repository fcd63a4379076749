#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qzn {

// Bytes from the operating system's secure random source (through OpenSSL).
std::vector<std::uint8_t> secure_random_bytes(std::size_t count);

// Two lowercase hexadecimal digits per byte, high nibble first.
std::string hex_encode(const std::uint8_t* data, std::size_t size);
inline std::string hex_encode(const std::vector<std::uint8_t>& bytes) {
    return hex_encode(bytes.data(), bytes.size());
}

// A uniformly drawn integer in [0, bound).
std::uint64_t secure_random_below(std::uint64_t bound);

}  // namespace qzn
