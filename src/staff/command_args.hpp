#pragma once
// The argument records several staff commands share. The token is a field:
// each command checks the caller's right itself, after steps of its own (the
// pool, its tables) that come before the check.
#include <cstdint>
#include <string>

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

// The token and the account a staff command acts on or reads.
struct StaffTargetUserArgs {
    SessionToken token;
    std::int32_t target_user_id = 0;
};
constexpr std::string_view record_name(const StaffTargetUserArgs*) {
    return "StaffTargetUserArgs";
}
template <typename V, typename R>
requires same_record<R, StaffTargetUserArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("targetUserId", r.target_user_id);
}

// The token and the group a staff command acts on or reads.
struct StaffGroupArgs {
    SessionToken token;
    std::string group_id;
};
constexpr std::string_view record_name(const StaffGroupArgs*) {
    return "StaffGroupArgs";
}
template <typename V, typename R>
requires same_record<R, StaffGroupArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("groupId", r.group_id);
}

}  // namespace qzn
