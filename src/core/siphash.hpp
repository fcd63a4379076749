#pragma once
// SipHash, the keyed 64-bit hash of short inputs. The bug report groups hash
// their texts with SipHash-1-3 and two zero keys, so the same report gives the
// same group on every machine and in every process.
#include <cstdint>
#include <string_view>

namespace qzn {

struct SipKeys {
    std::uint64_t k0 = 0;
    std::uint64_t k1 = 0;
};

// SipHash-c-d of `data`: `compression_rounds` rounds per 8-byte block,
// `final_rounds` rounds at the end.
std::uint64_t siphash(std::string_view data, SipKeys keys, int compression_rounds, int final_rounds);

// SipHash-1-3.
inline std::uint64_t siphash13(std::string_view data, SipKeys keys = {}) {
    return siphash(data, keys, 1, 3);
}

}  // namespace qzn
