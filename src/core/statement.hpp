#pragma once
// An SQL text built in pieces with the values it binds, for the statements
// whose conditions a caller chooses (the feed rule, the circle pages).
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/db.hpp"

namespace qzn {

// SQL text with its bound values, in placeholder order.
struct Statement {
    std::string sql;
    std::vector<db::Value> values;

    template <typename... T>
    Statement& add(std::string_view text, T&&... bound) {
        sql += text;
        (values.push_back(db::to_value(std::forward<T>(bound))), ...);
        return *this;
    }
};

}  // namespace qzn
