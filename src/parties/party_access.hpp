#pragma once
// Who may act on a party. Every party feature (chat, roles, voice, server
// tools, remote play, matchmaking results) decides with these checks:
// - `is_party_host_or_admin`: the host, a listed party administrator, an
//   owner or admin of the party's group, or the platform owner;
// - `is_group_admin`: a group's owner or admin, or the platform owner;
// - `is_party_member`: a membership row, or host-or-admin as above;
// - `require_party_access` / `require_party_group_access`: may read the party
//   (public, member, host-or-admin, or member of its group);
// - `require_group_member`: has a membership row in the group.
// The yes-or-no checks answer no when the database fails; the require
// checks refuse. None looks at the party's status. Each exists on a pooled
// connection (Ctx) and on a connection the caller holds, so a transaction
// can check on its own connection.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/sql_text.hpp"

namespace qzn {

inline constexpr const char* kNoPartyAccess = "Tu n'as pas accès à cette partie.";
inline constexpr const char* kNotPartyGroupMember = "Tu n'es pas membre de ce groupe.";

// The party administrators of `admin_user_ids`: the comma-separated pieces
// that read, once trimmed, as 32-bit decimal integers (an optional sign
// allowed); the others are skipped.
std::vector<std::int32_t> parse_party_admin_ids(std::string_view admin_user_ids);
bool is_listed_party_admin(std::string_view admin_user_ids, std::int32_t user_id);

bool is_party_host_or_admin(db::Connection& conn, std::int64_t party_id, std::int32_t user_id);
bool is_party_host_or_admin(Ctx& ctx, std::int64_t party_id, std::int32_t user_id);

bool is_group_admin(db::Connection& conn, std::string_view group_id, std::int32_t user_id);
bool is_group_admin(Ctx& ctx, std::string_view group_id, std::int32_t user_id);

bool is_party_member(db::Connection& conn, std::int64_t party_id, std::int32_t user_id);
bool is_party_member(Ctx& ctx, std::int64_t party_id, std::int32_t user_id);

// What the access rules look at, read in one statement: the party's group,
// visibility and authority columns, and the caller's membership of the
// party, role in the party's group and tier. `found` is false when there is
// no such party.
struct PartyAccessFacts {
    bool found = false;
    std::string group_id;
    std::string visibility;
    std::int32_t host_user_id = 0;
    std::string admin_user_ids;
    bool member = false;
    std::optional<std::string> group_role;
    bool in_group = false;
    std::string tier;
};
// The columns of those facts, for a statement that reads them together with
// rows of its own: they read the party as `p` (`group_parties`), take four
// placeholders, each the caller's id, and `party_access_from_row` reads them
// back (`found` stays false where `p` is NULL). The group columns compare
// under the group tables' collation, so the group's key is used.
// A party whose group is being deleted (its row gone, its job not ended)
// is gone: it is listed, joined and read no more, and the parties' loop
// removes it. A party of a group that never had a row stays as it was.
inline constexpr std::string_view kPartyGroupGone =
    "(EXISTS (SELECT 1 FROM group_deletions gd WHERE gd.group_id = p.group_id COLLATE utf8mb4_unicode_ci) AND NOT "
    "EXISTS (SELECT 1 FROM `groups` gdg WHERE gdg.id = p.group_id COLLATE utf8mb4_unicode_ci))";
inline constexpr std::string_view kPartyFoundHead = "(p.id IS NOT NULL AND NOT ";
inline constexpr std::string_view kPartyAccessTail =
    ") AS found, p.group_id, p.visibility, p.host_user_id, p.admin_user_ids, "
    "EXISTS(SELECT 1 FROM group_party_members m WHERE m.party_id = p.id AND m.user_id = ?) AS is_member, "
    "(SELECT g.role FROM group_members g WHERE g.group_id = p.group_id COLLATE utf8mb4_unicode_ci AND g.user_id "
    "= ? LIMIT 1) AS group_role, "
    "EXISTS(SELECT 1 FROM group_members g WHERE g.group_id = p.group_id COLLATE utf8mb4_unicode_ci AND "
    "g.user_id = ?) AS in_group, "
    "(SELECT COALESCE(u.tier, 'normal') FROM users u WHERE u.id = ? LIMIT 1) AS tier";
inline constexpr std::string_view kPartyAccessColumns = sql_join<kPartyFoundHead, kPartyGroupGone, kPartyAccessTail>;
PartyAccessFacts party_access_from_row(const db::Row& row);
// A party channel's party and kind, with the access facts of that party.
struct PartyChannelAccess {
    std::int64_t party_id = 0;
    std::string kind;
    PartyAccessFacts party;
};

// Fails with "SELECT party visibility: {e}".
PartyAccessFacts read_party_access(db::Connection& conn, std::int64_t party_id, std::int32_t user_id);
// None when the channel does not exist; fails with "{label}: {e}".
std::optional<PartyChannelAccess> read_party_channel_access(db::Connection& conn, std::int64_t channel_id,
                                                            std::int32_t user_id, std::string_view label);
// The rules of the checks below, on facts already read.
bool is_party_host_or_admin(const PartyAccessFacts& facts, std::int32_t user_id);
bool is_party_member(const PartyAccessFacts& facts, std::int32_t user_id);
void require_party_access(const PartyAccessFacts& facts, std::int32_t user_id);

// Fails with "Partie introuvable.", "Tu n'as pas accès à cette partie." or
// "SELECT party visibility: {e}".
void require_party_access(db::Connection& conn, std::int64_t party_id, std::int32_t user_id);
void require_party_access(Ctx& ctx, std::int64_t party_id, std::int32_t user_id);
// The same check under its other name.
void require_party_group_access(db::Connection& conn, std::int64_t party_id, std::int32_t user_id);
void require_party_group_access(Ctx& ctx, std::int64_t party_id, std::int32_t user_id);

// Fails with "Tu n'es pas membre de ce groupe." (also when the count fails,
// and when the group is being deleted,
// unless the database server is down or silent: that failure passes on).
void require_group_member(db::Connection& conn, std::string_view group_id, std::int32_t user_id);
void require_group_member(Ctx& ctx, std::string_view group_id, std::int32_t user_id);
// The same check as a yes-or-no answer.
bool is_group_member(db::Connection& conn, std::string_view group_id, std::int32_t user_id);

}  // namespace qzn
