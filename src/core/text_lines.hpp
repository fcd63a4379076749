#pragma once
// Splitting a file's text into its lines.
#include <string_view>
#include <vector>

#include "core/lifetime.hpp"

namespace qzn {

// The lines of `text`: each ends at a line feed, one carriage return before
// it is dropped, and a final line feed opens no empty last line.
std::vector<std::string_view> text_lines(std::string_view text QZN_LIFETIMEBOUND);
template <TemporaryString Text>
std::vector<std::string_view> text_lines(Text&& text QZN_LIFETIMEBOUND) {
    return text_lines(std::string_view(text));
}

}  // namespace qzn
