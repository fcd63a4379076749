/*
 * Draws random bytes from OpenSSL, builds bounded integers from eight of them at a time, and turns
 * bytes into hexadecimal text.
 */
#include "core/random.hpp"

#include <openssl/rand.h>

#include <stdexcept>

namespace qzn {

std::vector<std::uint8_t> secure_random_bytes(std::size_t count) {
    std::vector<std::uint8_t> out(count);
    if (count > 0 && RAND_bytes(out.data(), static_cast<int>(count)) != 1) {
        throw std::runtime_error("secure random source unavailable");
    }
    return out;
}

std::string hex_encode(const std::uint8_t* data, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(size * 2, '0');
    for (std::size_t i = 0; i < size; ++i) {
        out[2 * i] = kDigits[data[i] >> 4];
        out[2 * i + 1] = kDigits[data[i] & 0x0F];
    }
    return out;
}

std::uint64_t secure_random_below(std::uint64_t bound) {
    // Bounds 0 and 1 give 0 without a draw, which also keeps a zero bound out of the modulo below.
    if (bound <= 1) return 0;
    // Rejection sampling keeps the draw uniform.
    const std::uint64_t limit = UINT64_MAX - UINT64_MAX % bound;
    for (;;) {
        auto bytes = secure_random_bytes(8);
        std::uint64_t v = 0;
        for (auto b : bytes) v = (v << 8) | b;
        // For bound 10 the limit is UINT64_MAX - 5, so the top six values are drawn again.
        if (v < limit) return v % bound;
    }
}

}  // namespace qzn
