#pragma once
// SQL text shared between statements: a select list or a join that several
// queries repeat is written once as a named constant, and the statements are
// joined from the named pieces at compile time:
//
//     constexpr std::string_view kSelect = "SELECT id, name FROM t";
//     constexpr std::string_view kById = " WHERE id = ?";
//     constexpr std::string_view kFetchOne = sql_join<kSelect, kById>;
#include <array>
#include <cstddef>
#include <string_view>

namespace qzn {

namespace detail {

template <const std::string_view&... Parts>
struct SqlJoin {
    static constexpr std::size_t kSize = (Parts.size() + ... + 0);
    static constexpr std::array<char, kSize + 1> kText = [] {
        std::array<char, kSize + 1> out{};
        std::size_t at = 0;
        for (const std::string_view part : {Parts...}) {
            for (const char c : part) out[at++] = c;
        }
        return out;
    }();
};

}  // namespace detail

// The pieces one after the other, as one constant (NUL-terminated).
template <const std::string_view&... Parts>
inline constexpr std::string_view sql_join{detail::SqlJoin<Parts...>::kText.data(), detail::SqlJoin<Parts...>::kSize};

}  // namespace qzn
