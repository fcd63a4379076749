/*
 * Folds a byte string, eight bytes at a time, into four 64-bit words seeded from the key, then
 * mixes them further and XORs them into one hash. The state lives only for the call, so equal
 * input, keys and round counts give equal hashes.
 */
#include "core/siphash.hpp"

#include <bit>

namespace qzn {

namespace {

struct SipState {
    std::uint64_t v0, v1, v2, v3;

    void round() {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }

    void absorb(std::uint64_t m, int rounds) {
        // The block enters v3 before the rounds and v0 after them; this order is part of the
        // hash's value.
        v3 ^= m;
        for (int i = 0; i < rounds; ++i) round();
        v0 ^= m;
    }
};

// Bytes are read little-endian whatever the machine's order.
std::uint64_t load_le(const unsigned char* p, std::size_t n) {
    // `n` must not pass 8, or the shift leaves the 64-bit word; 0 reads nothing and gives 0.
    std::uint64_t out = 0;
    for (std::size_t i = 0; i < n; ++i) out |= std::uint64_t{p[i]} << (8 * i);
    return out;
}

}  // namespace

std::uint64_t siphash(std::string_view data, SipKeys keys, int compression_rounds, int final_rounds) {
    SipState s{keys.k0 ^ 0x736f6d6570736575ULL, keys.k1 ^ 0x646f72616e646f6dULL, keys.k0 ^ 0x6c7967656e657261ULL,
               keys.k1 ^ 0x7465646279746573ULL};
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    const std::size_t size = data.size();
    // For 20 bytes `whole` is 16: two full blocks, then a last one with 4 bytes and the length 20
    // on top. A size divisible by 8, even 0, still gets that last block.
    const std::size_t whole = size - size % 8;
    for (std::size_t i = 0; i < whole; i += 8) s.absorb(load_le(bytes + i, 8), compression_rounds);
    // The last block carries the remaining bytes and the length's low byte.
    const std::uint64_t last = load_le(bytes + whole, size - whole) | (std::uint64_t{size & 0xff} << 56);
    s.absorb(last, compression_rounds);
    s.v2 ^= 0xff;
    for (int i = 0; i < final_rounds; ++i) s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace qzn
