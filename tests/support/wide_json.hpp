#pragma once
// One wide JSON object for the tests and benchmarks of wide input:
// {"k0":0,"k1":0,...}.
#include <cstddef>
#include <string>
#include <string_view>

namespace qzn::test {

// `members` members named k0, k1, ... whose values are all `value`.
inline std::string wide_object(std::size_t members, std::string_view value = "0") {
    std::string text = "{";
    text.reserve(members * (10 + value.size()));
    for (std::size_t i = 0; i < members; ++i) {
        if (i > 0) text += ',';
        text += "\"k";
        text += std::to_string(i);
        text += "\":";
        text += value;
    }
    return text + "}";
}

}  // namespace qzn::test
