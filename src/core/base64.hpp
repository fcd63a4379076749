#pragma once
// Standard Base64 (RFC 4648, "+" and "/"), written padded and read strictly:
// padding where the length calls for it, zero bits after the last byte,
// nothing else allowed (no white space, no line breaks, no data-URL prefix).
#include <optional>
#include <string>
#include <string_view>

namespace qzn {

struct Base64Result {
    std::optional<std::string> bytes;
    // Why the text was refused, when it was, in the decoder's own words:
    // "Invalid symbol {byte}, offset {i}.", "Invalid input length: {n}",
    // "Invalid last symbol {byte}, offset {i}." or "Invalid padding".
    std::string error;
};

// The six bits a standard Base64 symbol stands for; -1 for any other byte.
int base64_sextet(char c);

Base64Result decode_base64_strict(std::string_view text);

// The padded standard form of `bytes`, on one line.
std::string encode_base64(std::string_view bytes);

// The byte count a well-formed text decodes to; nothing when its length or
// padding cannot be right.
std::optional<std::size_t> base64_decoded_length(std::string_view text);

}  // namespace qzn
