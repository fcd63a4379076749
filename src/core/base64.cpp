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

Base64Result decode_base64_strict(std::string_view text) {
    if (text.size() % 4 != 0) return {std::nullopt, fmt::format("longueur invalide ({} caractères)", text.size())};
    const std::size_t pad = padding_of(text);
    const std::size_t data_chars = text.size() - pad;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (std::size_t i = 0; i < data_chars; ++i) {
        const int v = base64_sextet(text[i]);
        if (v < 0) return {std::nullopt, fmt::format("symbole invalide à la position {}", i)};
        buffer = (buffer << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
        }
    }
    if (bits > 0 && (buffer & ((1u << bits) - 1)) != 0) {
        return {std::nullopt, fmt::format("bits finaux non nuls à la position {}", data_chars - 1)};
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
