#include "parties/party_access.hpp"

#include <algorithm>
#include <limits>

#include "core/db_steps.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "parties/party_tables.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"parties"};

constexpr std::string_view kSelectPartyAuthority =
    "SELECT host_user_id, group_id, admin_user_ids FROM group_parties WHERE id = ? LIMIT 1";
constexpr std::string_view kSelectGroupRole =
    "SELECT role FROM group_members WHERE group_id = ? AND user_id = ? LIMIT 1";
constexpr std::string_view kSelectTier = "SELECT COALESCE(tier, 'normal') FROM users WHERE id = ? LIMIT 1";
constexpr std::string_view kCountPartyMember =
    "SELECT COUNT(*) FROM group_party_members WHERE party_id = ? AND user_id = ?";
constexpr std::string_view kSelectVisibility = "SELECT group_id, visibility FROM group_parties WHERE id = ? LIMIT 1";
constexpr std::string_view kCountGroupMember =
    "SELECT COUNT(*) FROM group_members WHERE group_id COLLATE utf8mb4_unicode_ci = ? AND user_id = ?";

// A count that may fail; a failure reads as nothing found.
template <typename... T>
std::int64_t count_or_zero(db::Connection& conn, std::string_view label, std::string_view sql, T&&... values) {
    return best_effort(kLog, label,
                       [&] {
                           auto row = conn.query_one(sql, std::forward<T>(values)...);
                           return row ? row->i64(0) : std::int64_t{0};
                       })
        .value_or(0);
}

}  // namespace

std::vector<std::int32_t> parse_party_admin_ids(std::string_view admin_user_ids) {
    std::vector<std::int32_t> out;
    std::size_t start = 0;
    while (start <= admin_user_ids.size()) {
        const auto comma = admin_user_ids.find(',', start);
        const auto end = comma == std::string_view::npos ? admin_user_ids.size() : comma;
        const auto value = parse_decimal_i64(admin_user_ids.substr(start, end - start));
        if (value && *value >= std::numeric_limits<std::int32_t>::min() &&
            *value <= std::numeric_limits<std::int32_t>::max())
            out.push_back(static_cast<std::int32_t>(*value));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return out;
}

bool is_listed_party_admin(std::string_view admin_user_ids, std::int32_t user_id) {
    const auto ids = parse_party_admin_ids(admin_user_ids);
    return std::find(ids.begin(), ids.end(), user_id) != ids.end();
}

bool is_group_admin(db::Connection& conn, std::string_view group_id, std::int32_t user_id) {
    const auto role = best_effort(kLog, "group role", [&] {
        auto row = conn.query_one(kSelectGroupRole, group_id, user_id);
        return row ? row->opt_str(0) : std::optional<std::string>();
    });
    if (role && *role && (**role == "owner" || **role == "admin")) return true;
    const auto tier = best_effort(kLog, "user tier", [&] {
        auto row = conn.query_one(kSelectTier, user_id);
        return row ? row->str(0) : std::string();
    });
    return tier && *tier == "owner";
}

bool is_party_host_or_admin(db::Connection& conn, std::int64_t party_id, std::int32_t user_id) {
    const auto row =
        best_effort(kLog, "party authority", [&] { return conn.query_one(kSelectPartyAuthority, party_id); });
    if (!row || !*row) return false;
    const auto& party = **row;
    if (i32_or(party, "host_user_id") == user_id) return true;
    if (is_listed_party_admin(str_or(party, "admin_user_ids"), user_id)) return true;
    return is_group_admin(conn, str_or(party, "group_id"), user_id);
}

bool is_party_member(db::Connection& conn, std::int64_t party_id, std::int32_t user_id) {
    if (count_or_zero(conn, "party membership", kCountPartyMember, party_id, user_id) > 0) return true;
    return is_party_host_or_admin(conn, party_id, user_id);
}

bool is_group_member(db::Connection& conn, std::string_view group_id, std::int32_t user_id) {
    return count_or_zero(conn, "group membership", kCountGroupMember, group_id, user_id) > 0;
}

void require_group_member(db::Connection& conn, std::string_view group_id, std::int32_t user_id) {
    if (!is_group_member(conn, group_id, user_id)) fail(kNotGroupMember);
}

void require_party_access(db::Connection& conn, std::int64_t party_id, std::int32_t user_id) {
    const auto row = db_step("SELECT party visibility", [&] { return conn.query_one(kSelectVisibility, party_id); });
    if (!row) fail(kPartyNotFound);
    if (str_or(*row, "visibility", "group") == "public") return;
    if (is_party_member(conn, party_id, user_id)) return;
    if (is_group_member(conn, str_or(*row, "group_id"), user_id)) return;
    fail(kNoPartyAccess);
}

void require_party_group_access(db::Connection& conn, std::int64_t party_id, std::int32_t user_id) {
    require_party_access(conn, party_id, user_id);
}

bool is_party_host_or_admin(Ctx& ctx, std::int64_t party_id, std::int32_t user_id) {
    return is_party_host_or_admin(*ctx.db().acquire(), party_id, user_id);
}
bool is_group_admin(Ctx& ctx, std::string_view group_id, std::int32_t user_id) {
    return is_group_admin(*ctx.db().acquire(), group_id, user_id);
}
bool is_party_member(Ctx& ctx, std::int64_t party_id, std::int32_t user_id) {
    return is_party_member(*ctx.db().acquire(), party_id, user_id);
}
void require_party_access(Ctx& ctx, std::int64_t party_id, std::int32_t user_id) {
    require_party_access(*ctx.db().acquire(), party_id, user_id);
}
void require_party_group_access(Ctx& ctx, std::int64_t party_id, std::int32_t user_id) {
    require_party_access(*ctx.db().acquire(), party_id, user_id);
}
void require_group_member(Ctx& ctx, std::string_view group_id, std::int32_t user_id) {
    require_group_member(*ctx.db().acquire(), group_id, user_id);
}

}  // namespace qzn
