#pragma once
// Layout of the embedded front-end table that the build generates.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qzn::assets {

struct Entry {
    std::string_view key;       // absolute URL path, e.g. "/index.html"
    const std::uint8_t* begin;  // brotli-compressed bytes
    const std::uint8_t* end;
    std::size_t raw_size;
};

// Defined by the generated assets_index.cpp.
extern const Entry kEntries[];
extern const std::size_t kEntryCount;
// "'sha256-...'" of every script, ordered by upper-cased path.
extern const std::string_view kScriptHashes[];
extern const std::size_t kScriptHashCount;

}  // namespace qzn::assets
