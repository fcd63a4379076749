#pragma once
// Small helpers for command bodies that talk to the database: naming the
// failing step of a statement, and reading row columns that may be missing
// or unreadable without failing the whole row.
#include <optional>
#include <string_view>

#include "core/db.hpp"
#include "core/errors.hpp"
#include "core/json.hpp"

namespace qzn {

// Runs `fn` (one or a few statements) and turns a database failure into the
// command's failure "{label}: {e}".
template <typename Fn>
auto db_step(std::string_view label, Fn&& fn) {
    try {
        return fn();
    } catch (const db::DbError& e) {
        fail("{}: {}", label, e.what());
    }
}

// The value `read` gives, or `fallback` when the column is missing or of
// another kind.
template <typename T, typename Fn>
T read_or(Fn&& read, T fallback) {
    try {
        return read();
    } catch (const std::exception&) {
        return fallback;
    }
}

// A column as JSON text or null (NULL, missing or unreadable).
inline json text_or_null(const db::Row& row, std::string_view column) {
    return read_or<json>(
        [&] {
            auto v = row.opt_str(column);
            return v ? json(*v) : json(nullptr);
        },
        nullptr);
}

// A column as a JSON 32-bit integer or null.
inline json i32_or_null(const db::Row& row, std::string_view column) {
    return read_or<json>(
        [&] {
            auto v = row.opt_i32(column);
            return v ? json(*v) : json(nullptr);
        },
        nullptr);
}

}  // namespace qzn
