#pragma once
// A party's powers as permission bits. A party holds named roles
// (`party_roles`), each with a set of bits; a member may hold several
// (`party_role_members`). A user's bits in a party are the OR of the roles
// held, plus the party's default role ("membre") for every member; the host
// holds every bit, and ADMIN widens to every bit. A new party gets four
// default roles and its host the "owner" role (`seed_default_party_roles`).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/json.hpp"
#include "core/module.hpp"
#include "core/records.hpp"

namespace qzn {

namespace party_permission {
inline constexpr std::int64_t kSpeak = 1;
inline constexpr std::int64_t kSendMessages = 2;
inline constexpr std::int64_t kManageChannels = 4;
inline constexpr std::int64_t kManageRoles = 8;
inline constexpr std::int64_t kKick = 16;
inline constexpr std::int64_t kAdmin = 32;
inline constexpr std::int64_t kManageServer = 64;
inline constexpr std::int64_t kViewConsole = 128;
inline constexpr std::int64_t kAll = 255;
}  // namespace party_permission

inline constexpr const char* kPermissionRefused = "Permission refusée pour cette action.";
inline constexpr const char* kNotPartyMember = "Tu n'es pas membre de cette partie.";

// The protected role of the host, and the base role every member has.
inline constexpr std::string_view kPartyOwnerRoleName = "owner";
inline constexpr std::string_view kPartyMemberRoleName = "membre";

// Creates `party_roles` (with its `emoji` column) and `party_role_members`,
// once per process; fails with "party_roles create: {e}",
// "party_roles.emoji introspect: {e}", "ALTER party_roles add emoji: {e}" or
// "party_role_members create: {e}".
void ensure_party_roles_tables(Ctx& ctx);

// The user's bits in the party; a failed read counts as no host and no
// role, except a database server that is down or silent, whose failure
// passes on (`check_read`).
std::int64_t party_permissions(db::Connection& conn, std::int64_t party_id, std::int32_t user_id);
std::int64_t party_permissions(Ctx& ctx, std::int64_t party_id, std::int32_t user_id);

// The pieces of that read, for a statement that reads the bits with rows of
// its own: two columns, `held` (the OR of the roles held) and `base` (the
// default role's bits when the user has a membership row), of the party `p`
// (`group_parties`), each taking the user's id as its placeholder; with the
// party's `host_user_id` beside them, `party_permission_bits` gives the bits.
inline constexpr std::string_view kPartyBitsColumns =
    "COALESCE((SELECT BIT_OR(r.permissions) FROM party_role_members rm JOIN party_roles r ON r.id = rm.role_id AND "
    "r.party_id = rm.party_id WHERE rm.party_id = p.id AND rm.user_id = ?), 0) AS held, "
    "COALESCE((SELECT BIT_OR(r.permissions) FROM party_roles r WHERE r.party_id = p.id AND r.is_default = 1 AND "
    "EXISTS(SELECT 1 FROM group_party_members m WHERE m.party_id = p.id AND m.user_id = ?)), 0) AS base";
std::int64_t party_permission_bits(const db::Row& row, std::int32_t user_id);

// Passes when the user holds at least one bit of `mask`, else
// "Permission refusée pour cette action.".
void require_party_permission(Ctx& ctx, std::int64_t party_id, std::int32_t user_id, std::int64_t mask);
// Passes when the user has a membership row, else "Tu n'es pas membre de
// cette partie." (also when the count fails, unless the database server is
// down or silent: that failure passes on).
void require_party_member(Ctx& ctx, std::int64_t party_id, std::int32_t user_id);
// Whether the user has a membership row (no when the count fails, unless the
// database server is down or silent: that failure passes on).
bool has_party_membership(Ctx& ctx, std::int64_t party_id, std::int32_t user_id);

// The name to store (trimmed, control characters removed), or "Nom
// obligatoire." / "Nom trop long ({max} caractères max).".
std::string validate_party_role_name(std::string_view text, std::size_t max_chars);
// "" or "#RRGGBB" as given (trimmed), or "Couleur invalide (format #RRGGBB).".
std::string validate_party_role_color(std::string_view text);

struct PartyRole {
    std::int64_t id = 0;
    std::int64_t party_id = 0;
    std::string name;
    std::string color;
    std::int64_t permissions = 0;
    std::int32_t position = 0;
    bool is_default = false;
    std::optional<std::string> emoji;
};
constexpr std::string_view record_name(const PartyRole*) {
    return "PartyRole";
}
template <typename V, typename R>
requires same_record<R, PartyRole>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("party_id", r.party_id);
    v.field("name", r.name);
    v.field("color", r.color);
    v.field("permissions", r.permissions);
    v.field("position", r.position);
    v.field("is_default", r.is_default);
    v.field("emoji", r.emoji);
}
// The columns a role row is selected with.
inline constexpr std::string_view kPartyRoleColumns =
    "id, party_id, name, color, permissions, position, is_default, emoji";
PartyRole party_role_from_row(const db::Row& row);

// What the role commands read of a role before acting on it.
struct PartyRoleHead {
    std::int64_t party_id = 0;
    std::string name;
    std::int64_t permissions = 0;
    bool is_default = false;
};
// The role's party, name, bits and default mark; "Rôle introuvable." when it
// is missing or cannot be read (an unreadable column takes its zero value).
PartyRoleHead read_party_role_head(Ctx& ctx, std::int64_t role_id);

// One assignment as the assignment list answers it.
struct PartyRoleMember {
    std::int64_t party_id = 0;
    std::int32_t user_id = 0;
    std::int64_t role_id = 0;
    std::string pseudo;
};
constexpr std::string_view record_name(const PartyRoleMember*) {
    return "PartyRoleMember";
}
template <typename V, typename R>
requires same_record<R, PartyRoleMember>
void visit(V& v, R& r) {
    v.field("party_id", r.party_id);
    v.field("user_id", r.user_id);
    v.field("role_id", r.role_id);
    v.field("pseudo", r.pseudo);
}

// Gives the party its missing default roles: on a party without roles the
// four defaults and "owner" to the host; on a party holding only "owner" and
// "membre" the two middle roles. Fails only with the ensure texts and
// "seed default roles: {e}". The connection form runs on the caller's
// connection (the tables must already be ensured).
void seed_default_party_roles(db::Connection& conn, std::int64_t party_id, std::int32_t host_user_id);
void seed_default_party_roles(Ctx& ctx, std::int64_t party_id, std::int32_t host_user_id);

// `party_my_permissions`, `party_roles_list`; the roles bring-up step.
const ModuleDescriptor& party_roles_module();

}  // namespace qzn
