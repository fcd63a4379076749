#pragma once
// The argument records several staff commands share: the token alone, for a
// command that checks the caller's right itself, after steps of its own (the
// pool, its tables) that come before the check.
#include "core/records.hpp"

namespace qzn {

// The token, trimmed before it is looked up.
struct StaffTokenArgs {
    SessionToken token;
};
constexpr std::string_view record_name(const StaffTokenArgs*) {
    return "StaffTokenArgs";
}
template <typename V, typename R>
requires same_record<R, StaffTokenArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
}

// The token, looked up exactly as sent.
struct StaffExactTokenArgs {
    AsGivenToken token;
};
constexpr std::string_view record_name(const StaffExactTokenArgs*) {
    return "StaffExactTokenArgs";
}
template <typename V, typename R>
requires same_record<R, StaffExactTokenArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
}

}  // namespace qzn
