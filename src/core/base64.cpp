#include "core/base64.hpp"

#include <fmt/format.h>
#include <openssl/evp.h>

namespace qzn {

int base64_sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

namespace {

std::size_t padding_of(std::string_view text) {
    std::size_t pad = 0;
    while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
    return pad;
}

}  // namespace

std::optional<std::size_t> base64_decoded_length(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    return text.size() / 4 * 3 - padding_of(text);
}

namespace {

constexpr char kPad = '=';

Base64Result refused(std::string error) {
    return {std::nullopt, std::move(error)};
}

std::string invalid_symbol(std::size_t offset, char c) {
    return fmt::format("Invalid symbol {}, offset {}.", static_cast<unsigned char>(c), offset);
}

}  // namespace

// The refusals read as the decoder's own descriptions, which the user is
// shown after "Base64 invalide : ". Every group but the last holds four
// symbols; the last group carries the padding and the length checks.
Base64Result decode_base64_strict(std::string_view text) {
    const std::size_t rest = text.size() % 4;
    // A stray last character (a line break, say) is named first.
    if (rest == 1 && text.back() != kPad && base64_sextet(text.back()) < 0)
        return refused(invalid_symbol(text.size() - 1, text.back()));
    const std::size_t last_group = rest == 0 ? (text.size() >= 4 ? text.size() - 4 : 0) : text.size() - rest;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t buffer = 0;
    int bits = 0;
    const auto take = [&](int sextet) {
        buffer = (buffer << 6) | static_cast<std::uint32_t>(sextet);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
        }
    };
    for (std::size_t i = 0; i < last_group; ++i) {
        const int sextet = base64_sextet(text[i]);
        if (sextet < 0) return refused(invalid_symbol(i, text[i]));
        take(sextet);
    }
    std::size_t symbols = 0, pads = 0, first_pad = 0;
    for (std::size_t i = last_group; i < text.size(); ++i) {
        const char c = text[i];
        if (c == kPad) {
            // Padding stands only for the third and fourth symbols.
            if (i - last_group < 2) return refused(invalid_symbol(i, c));
            if (pads++ == 0) first_pad = i;
            continue;
        }
        // Nothing but padding after the padding.
        if (pads > 0) return refused(invalid_symbol(first_pad, kPad));
        const int sextet = base64_sextet(c);
        if (sextet < 0) return refused(invalid_symbol(i, c));
        take(sextet);
        ++symbols;
    }
    // One symbol alone is six bits, not a byte.
    if (!text.empty() && symbols < 2) return refused(fmt::format("Invalid input length: {}", last_group + symbols));
    if ((symbols + pads) % 4 != 0) return refused("Invalid padding");
    // The bits of the last symbol beyond the data must be zero.
    if (bits > 0 && (buffer & ((1u << bits) - 1)) != 0) {
        const std::size_t last = last_group + symbols - 1;
        return refused(fmt::format("Invalid last symbol {}, offset {}.", static_cast<unsigned char>(text[last]), last));
    }
    return {std::move(out), {}};
}

std::string encode_base64(std::string_view bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    if (!bytes.empty()) {
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    }
    return out;
}

}  // namespace qzn
