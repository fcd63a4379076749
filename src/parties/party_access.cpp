/*
 * Decides who may read or run a party and who belongs to a group. One path reads the facts in a
 * single statement into `PartyAccessFacts` and judges them with rules that touch no database. The
 * other asks the database step by step and stops at the first answer that settles the question.
 * Reads behind yes-or-no answers go through `check_read`, whose empty result counts as no, whereas
 * the fact readers use `db_step` and fail with a label. The `Ctx` overloads borrow a pooled
 * connection and hand over to the connection overloads.
 */
#include "parties/party_access.hpp"

#include <algorithm>
#include <limits>

#include "core/db_steps.hpp"
#include "core/log.hpp"
#include "core/sql_text.hpp"
#include "core/text.hpp"
#include "parties/party_tables.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"parties"};

// The leading space matters, as the fragments are joined as they stand. The head likewise ends in
// "NOT " and names the table `p`, the alias that `kPartyGroupGone` expects.
constexpr std::string_view kAuthorityTail = " LIMIT 1";
constexpr std::string_view kAuthorityHead =
    "SELECT host_user_id, group_id, admin_user_ids FROM group_parties p WHERE p.id = ? AND NOT ";
constexpr std::string_view kSelectPartyAuthority = sql_join<kAuthorityHead, kPartyGroupGone, kAuthorityTail>;
constexpr std::string_view kSelectGroupRole =
    "SELECT role FROM group_members WHERE group_id = ? AND user_id = ? LIMIT 1";
constexpr std::string_view kSelectTier = "SELECT COALESCE(tier, 'normal') FROM users WHERE id = ? LIMIT 1";
constexpr std::string_view kFactsSelect = "SELECT ";
constexpr std::string_view kSelectChannelHead = "SELECT c.party_id, c.kind, ";
constexpr std::string_view kFactsFromParty = " FROM group_parties p WHERE p.id = ? LIMIT 1";
// The LEFT JOIN keeps a channel whose party row is missing. Its `p` columns are then NULL and
// `found` is 0, which differs from a channel that does not exist and returns no row.
constexpr std::string_view kFactsFromChannel =
    " FROM party_channels c LEFT JOIN group_parties p ON p.id = c.party_id WHERE c.id = ? LIMIT 1";
// The four placeholders of `kPartyAccessColumns` come before the one in the WHERE clause, so the
// user id is bound four times and the party or channel id last.
constexpr std::string_view kSelectPartyFacts = sql_join<kFactsSelect, kPartyAccessColumns, kFactsFromParty>;
constexpr std::string_view kSelectChannelFacts = sql_join<kSelectChannelHead, kPartyAccessColumns, kFactsFromChannel>;
// A membership of a group being deleted counts for nothing. Bound: the
// group, the user, the group twice.
constexpr std::string_view kCountGroupMember =
    "SELECT COUNT(*) FROM group_members WHERE group_id COLLATE utf8mb4_unicode_ci = ? AND user_id = ? AND NOT "
    "(EXISTS (SELECT 1 FROM group_deletions gd WHERE gd.group_id = ?) AND NOT EXISTS (SELECT 1 FROM `groups` gdg "
    "WHERE gdg.id = ?))";

// A count that may fail; a failure reads as nothing found, except a lost
// server, which passes on.
template <typename... T>
std::int64_t count_or_zero(db::Connection& conn, std::string_view label, std::string_view sql, T&&... values) {
    // An empty result from `check_read` becomes 0, the same as a count that found nothing, so a
    // caller testing `> 0` refuses in both cases.
    return check_read(kLog, label,
                      [&] {
                          auto row = conn.query_one(sql, std::forward<T>(values)...);
                          return row ? row->i64(0) : std::int64_t{0};
                      })
        .value_or(0);
}

}  // namespace

PartyAccessFacts party_access_from_row(const db::Row& row) {
    PartyAccessFacts f;
    f.found = bool_or(row, "found");
    // Stops before the other columns, which may be NULL when the party is missing. A party whose
    // group is being deleted also ends here, although its row can still hold values.
    if (!f.found) return f;
    f.group_id = str_or(row, "group_id");
    // The fallback is not "public", so an unset visibility does not open the party to everyone.
    f.visibility = str_or(row, "visibility", "group");
    f.host_user_id = i32_or(row, "host_user_id");
    f.admin_user_ids = str_or(row, "admin_user_ids");
    f.member = bool_or(row, "is_member");
    // Empty when the user has no row in the party's group, which keeps "no role" apart from a
    // role's text.
    f.group_role = opt_str_or_none(row, "group_role");
    f.in_group = bool_or(row, "in_group");
    f.tier = str_or(row, "tier");
    return f;
}

PartyAccessFacts read_party_access(db::Connection& conn, std::int64_t party_id, std::int32_t user_id) {
    const auto row = db_step("SELECT party visibility", [&] {
        return conn.query_one(kSelectPartyFacts, user_id, user_id, user_id, user_id, party_id);
    });
    // No row gives default facts with `found` false, so a missing party reaches the rules like one
    // whose group is being deleted.
    return row ? party_access_from_row(*row) : PartyAccessFacts{};
}

std::optional<PartyChannelAccess> read_party_channel_access(db::Connection& conn, std::int64_t channel_id,
                                                            std::int32_t user_id, std::string_view label) {
    const auto row = db_step(
        label, [&] { return conn.query_one(kSelectChannelFacts, user_id, user_id, user_id, user_id, channel_id); });
    // Empty only for a missing channel. A channel whose party is gone still returns a value, so
    // callers have to look at `party.found` as well.
    if (!row) return std::nullopt;
    return PartyChannelAccess{i64_or(*row, "party_id"), str_or(*row, "kind", "text"), party_access_from_row(*row)};
}

bool is_party_host_or_admin(const PartyAccessFacts& facts, std::int32_t user_id) {
    // Has to come first: default facts carry host id 0, which would otherwise match a user id of
    // 0.
    if (!facts.found) return false;
    if (facts.host_user_id == user_id) return true;
    if (is_listed_party_admin(facts.admin_user_ids, user_id)) return true;
    if (facts.group_role && (*facts.group_role == "owner" || *facts.group_role == "admin")) return true;
    // "owner" here is the user's platform tier; the "owner" tested above is a role in the party's
    // group.
    return facts.tier == "owner";
}

bool is_party_member(const PartyAccessFacts& facts, std::int32_t user_id) {
    return facts.found && (facts.member || is_party_host_or_admin(facts, user_id));
}

// The same refusals, in the same order, as the checks made one by one.
void require_party_access(const PartyAccessFacts& facts, std::int32_t user_id) {
    if (!facts.found) fail(kPartyNotFound);
    // Beyond this test the visibility is not looked at again. For any other value a party member,
    // a host-or-admin or a member of the party's group gets in, and the rest are refused.
    if (facts.visibility == "public") return;
    if (is_party_member(facts, user_id)) return;
    if (facts.in_group) return;
    fail(kNoPartyAccess);
}

// Keeps the order and any repeats of the text. "12,x,3000000000,-3" gives {12, -3}: "x" is no
// number and 3000000000 is above the 32-bit maximum of 2147483647.
std::vector<std::int32_t> parse_party_admin_ids(std::string_view admin_user_ids) {
    std::vector<std::int32_t> out;
    std::size_t start = 0;
    while (start <= admin_user_ids.size()) {
        const auto comma = admin_user_ids.find(',', start);
        const auto end = comma == std::string_view::npos ? admin_user_ids.size() : comma;
        const auto value = parse_decimal_i64(admin_user_ids.substr(start, end - start));
        // The range is tested before the cast because narrowing could turn one id into another:
        // 4294967297 would become 1 and give user 1 the rights.
        if (value && *value >= std::numeric_limits<std::int32_t>::min() &&
            *value <= std::numeric_limits<std::int32_t>::max())
            out.push_back(static_cast<std::int32_t>(*value));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return out;
}

// Compares whole numbers, not text, so user 12 is not found in "112,123".
bool is_listed_party_admin(std::string_view admin_user_ids, std::int32_t user_id) {
    const auto ids = parse_party_admin_ids(admin_user_ids);
    return std::find(ids.begin(), ids.end(), user_id) != ids.end();
}

bool is_group_admin(db::Connection& conn, std::string_view group_id, std::int32_t user_id) {
    // The result is optional twice: the outer level is empty when the read failed, the inner one
    // when there is no membership row or its role is NULL. Neither ends the check, as the platform
    // tier is still asked.
    const auto role = check_read(kLog, "group role", [&] {
        auto row = conn.query_one(kSelectGroupRole, group_id, user_id);
        return row ? row->opt_str(0) : std::optional<std::string>();
    });
    if (role && *role && (**role == "owner" || **role == "admin")) return true;
    const auto tier = check_read(kLog, "user tier", [&] {
        auto row = conn.query_one(kSelectTier, user_id);
        // An unknown user reads as an empty tier, which is not "owner".
        return row ? row->str(0) : std::string();
    });
    return tier && *tier == "owner";
}

bool is_party_host_or_admin(db::Connection& conn, std::int64_t party_id, std::int32_t user_id) {
    const auto row =
        check_read(kLog, "party authority", [&] { return conn.query_one(kSelectPartyAuthority, party_id); });
    // The outer level stands for a failed read, the inner one for no row. The query leaves out a
    // party whose group is being deleted, so even its host is answered no.
    if (!row || !*row) return false;
    const auto& party = **row;
    if (i32_or(party, "host_user_id") == user_id) return true;
    if (is_listed_party_admin(str_or(party, "admin_user_ids"), user_id)) return true;
    // Reached when the party's own columns do not settle it; this costs up to two more reads, the
    // group role and then the tier.
    return is_group_admin(conn, str_or(party, "group_id"), user_id);
}

bool is_party_member(db::Connection& conn, std::int64_t party_id, std::int32_t user_id) {
    // Runs the same statement as `read_party_access`, but through `check_read`, so that a failed
    // read can be answered no instead of being raised with a label.
    const auto facts = check_read(kLog, "party membership", [&] {
        auto row = conn.query_one(kSelectPartyFacts, user_id, user_id, user_id, user_id, party_id);
        return row ? party_access_from_row(*row) : PartyAccessFacts{};
    });
    return facts && is_party_member(*facts, user_id);
}

bool is_group_member(db::Connection& conn, std::string_view group_id, std::int32_t user_id) {
    // The group id is bound again for the deletion test. A membership is discounted only when a
    // deletion row exists and the group's own row is gone; either one alone leaves it counted.
    return count_or_zero(conn, "group membership", kCountGroupMember, group_id, user_id, group_id, group_id) > 0;
}

void require_group_member(db::Connection& conn, std::string_view group_id, std::int32_t user_id) {
    if (!is_group_member(conn, group_id, user_id)) fail(kNotPartyGroupMember);
}

void require_party_access(db::Connection& conn, std::int64_t party_id, std::int32_t user_id) {
    // The facts are read before any rule runs, so a database error surfaces as the labelled read
    // failure and not as `kNoPartyAccess`.
    require_party_access(read_party_access(conn, party_id, user_id), user_id);
}

void require_party_group_access(db::Connection& conn, std::int64_t party_id, std::int32_t user_id) {
    require_party_access(conn, party_id, user_id);
}

bool is_party_host_or_admin(Ctx& ctx, std::int64_t party_id, std::int32_t user_id) {
    // The acquired handle is a temporary that lives to the end of the full expression, so the
    // connection stays held for the whole check. A caller inside a transaction needs the
    // connection overload, because a separate connection does not see its uncommitted rows.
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
