#pragma once
// Characters of UTF-8 texts, one by one.
#include <string>
#include <string_view>

namespace qzn {

// The characters (Unicode scalar values) of a UTF-8 text; an invalid byte
// reads as U+FFFD.
std::u32string utf8_characters(std::string_view text);

// One character written as UTF-8.
std::string utf8_of(char32_t c);

}  // namespace qzn
