#pragma once
// Small helpers to seed accounts and sessions for command tests.
#include <cstdint>
#include <string>
#include <string_view>

#include "app/startup.hpp"
#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/session.hpp"

namespace qzn::test {

// `piece` written `times` times: texts of an exact length in characters.
inline std::string repeat_text(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// Inserts a bare account and answers its id.
inline std::int32_t seed_user(db::Connection& conn, std::string_view username, std::string_view email) {
    auto r = conn.exec("INSERT INTO users (username, email, password) VALUES (?, ?, 'x')", username, email);
    return static_cast<std::int32_t>(r.last_insert_id);
}

// The account of `email`, inserted the first time (for a fixture that runs
// before each test of a suite on one database); answers its id.
inline std::int32_t account_of(db::Connection& conn, std::string_view username, std::string_view email) {
    if (auto row = conn.query_one("SELECT id FROM users WHERE email = ?", email)) return row->i32(0);
    return seed_user(conn, username, email);
}

// Opens a live session for the account in the back end's store; answers the token.
inline std::string sign_in(Backend& backend, std::int32_t user_id, std::string_view username) {
    auto token = generate_session_token();
    insert_session(*backend.runtime.states.find<SessionState>(), token, user_id, username);
    return token;
}

// A context for calling module routines directly, outside any command.
inline Ctx routine_ctx(Backend& backend) {
    return Ctx(backend.runtime, "test");
}

}  // namespace qzn::test
