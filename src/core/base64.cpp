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
// shown after "Base64 invalide : ".
Base64Result decode_base64_strict(std::string_view text) {
    // One symbol alone after the last whole group is six bits, not a byte;
    // a stray last character is named instead when it is one.
    if (text.size() % 4 == 1) {
        const char last = text.back();
        if (last != kPad && base64_sextet(last) < 0) return refused(invalid_symbol(text.size() - 1, last));
        return refused(fmt::format("Invalid input length: {}", text.size()));
    }
    std::optional<std::size_t> first_pad;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == kPad) {
            // Padding stands only for the last one or two symbols of a group.
            if (!first_pad && i % 4 < 2) return refused(invalid_symbol(i, c));
            if (!first_pad) first_pad = i;
            continue;
        }
        // Nothing but padding after the padding.
        if (first_pad) return refused(invalid_symbol(*first_pad, kPad));
        if (base64_sextet(c) < 0) return refused(invalid_symbol(i, c));
    }
    if (text.size() % 4 != 0) return refused("Invalid padding");
    const std::size_t data_chars = first_pad.value_or(text.size());
    std::string out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (std::size_t i = 0; i < data_chars; ++i) {
        buffer = (buffer << 6) | static_cast<std::uint32_t>(base64_sextet(text[i]));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
        }
    }
    // The bits of the last symbol beyond the data must be zero.
    if (bits > 0 && (buffer & ((1u << bits) - 1)) != 0) {
        return refused(fmt::format("Invalid last symbol {}, offset {}.",
                                   static_cast<unsigned char>(text[data_chars - 1]), data_chars - 1));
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
