/*
 * Issues, lists and revokes the invite codes of a group. Each command checks its arguments and the
 * session token itself, makes sure that the table exists, then asks for membership of the group
 * before it reads or writes a code. Creating inserts a row and reads it back for the answer;
 * revoking a code made by someone else takes a further right. Listing and deleting both filter on
 * the group id, so membership of one group does not open the codes of another.
 */
#include "groups/invites.hpp"

#include <algorithm>
#include <cctype>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/random.hpp"
#include "core/text.hpp"
#include "groups/group_authority.hpp"
#include "groups/group_records.hpp"
#include "groups/membership.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"groups"};

// The group id has its own key: the group's codes are listed by it.
constexpr std::string_view kCreateInviteCodes =
    "CREATE TABLE IF NOT EXISTS `quenzo_invite_codes` ("
    "`code` VARCHAR(20) NOT NULL, "
    "`group_id` VARCHAR(100) NOT NULL, "
    "`creator_user_id` INT NOT NULL, "
    "`max_uses` INT DEFAULT NULL, "
    "`uses` INT NOT NULL DEFAULT 0, "
    "`expires_at` DATETIME DEFAULT NULL, "
    "`created_at` TIMESTAMP NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`code`), "
    "KEY `idx_invite_codes_group` (`group_id`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci";

// The lifetime is bound twice, once for the NULL test and once for the interval. The expiry counts
// from the database's clock: 3600 gives one hour after its NOW(), and no lifetime gives NULL, as
// does an absent max_uses in its own column.
constexpr std::string_view kInsertCode =
    "INSERT INTO quenzo_invite_codes (code, group_id, creator_user_id, max_uses, expires_at) VALUES (?, ?, ?, ?, "
    "CASE WHEN ? IS NULL THEN NULL ELSE NOW() + INTERVAL ? SECOND END)";
constexpr std::string_view kReadCode =
    "SELECT code, group_id, creator_user_id, max_uses, uses, DATE_FORMAT(expires_at, '%Y-%m-%dT%H:%i:%sZ') AS "
    "expires_at, DATE_FORMAT(created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at FROM quenzo_invite_codes WHERE code = ?";
// Newest first; every code of the group, used-up and expired ones included.
constexpr std::string_view kListCodes =
    "SELECT code, group_id, creator_user_id, max_uses, uses, DATE_FORMAT(expires_at, '%Y-%m-%dT%H:%i:%sZ') AS "
    "expires_at, DATE_FORMAT(created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at FROM quenzo_invite_codes WHERE "
    "group_id = ? ORDER BY created_at DESC";
constexpr std::string_view kCodeCreator =
    "SELECT creator_user_id FROM quenzo_invite_codes WHERE code = ? AND group_id = ?";
constexpr std::string_view kDeleteCode = "DELETE FROM quenzo_invite_codes WHERE code = ? AND group_id = ?";

// The error texts in group_invite_create spell out this limit and the next one, so text and value
// change together. An absent value skips its range check.
constexpr std::int32_t kMaxUsesLimit = 10000;
constexpr std::int64_t kMaxLifetimeSeconds = 2592000;  // 30 days

struct InviteCreateArgs {
    SessionToken token;
    std::string group_id;
    std::optional<std::int32_t> max_uses;
    std::optional<std::int64_t> expires_in_seconds;
};
constexpr std::string_view record_name(const InviteCreateArgs*) {
    return "InviteCreateArgs";
}
template <typename V, typename R>
requires same_record<R, InviteCreateArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("groupId", r.group_id);
    v.field("maxUses", r.max_uses);
    v.field("expiresInSeconds", r.expires_in_seconds);
}

GroupInviteCode group_invite_create(Ctx& ctx, const Caller&, const InviteCreateArgs& r) {
    const auto group_id = std::string(trim_ws(r.group_id));
    const auto& max_uses = r.max_uses;
    const auto& lifetime = r.expires_in_seconds;
    if (group_id.empty()) fail("Groupe manquant");
    const auto session = require_session_entry(ctx, r.token);
    if (max_uses && (*max_uses < 1 || *max_uses > kMaxUsesLimit)) fail("max_uses doit être entre 1 et 10000");
    if (lifetime && (*lifetime < 1 || *lifetime > kMaxLifetimeSeconds)) fail("Expiration max : 30 jours");
    ctx.require_db();
    ensure_invite_codes_table(ctx);
    if (!is_group_member(ctx, group_id, session.user_id)) fail("Permission insuffisante (invite_create requis)");
    const auto code = generate_invite_code();
    // The primary key refuses a code that is already in the table, so an insert cannot take over
    // an existing invitation; it fails instead.
    db_step("Erreur création invitation ",
            [&] { ctx.db().exec(kInsertCode, code, group_id, session.user_id, max_uses, lifetime, lifetime); });
    // Read back because the database fills in the creation time, the use count and the expiry,
    // which are not known here.
    const auto row = db_step("Erreur lecture invitation ", [&] { return ctx.db().query_one(kReadCode, code); });
    if (!row) fail("Erreur lecture invitation : aucune ligne");
    auto out = group_invite_code(*row, group_id, session.username);
    if (out.code.empty()) out.code = code;
    return out;
}

std::vector<GroupInviteCode> group_invite_list(Ctx& ctx, const Caller&, const TokenGroupArgs& r) {
    const auto group_id = checked_group_id(r.group_id);
    const auto uid = require_session(ctx, r.token);
    ctx.require_db();
    ensure_invite_codes_table(ctx);
    if (!is_group_member(ctx, group_id, uid)) fail("Permission insuffisante (tu n'es pas membre de ce groupe)");
    std::vector<GroupInviteCode> out;
    const auto rows = check_read(kLog, "invite list", [&] { return ctx.db().query(kListCodes, group_id); });
    // A failed read is answered with an empty list, not an error, so an empty answer does not
    // prove that the group has no codes.
    if (!rows) return out;
    for (const auto& row : *rows) out.push_back(group_invite_code(row, group_id));
    return out;
}

// Any member revokes his own codes; the codes of others need the right to
// manage the group.
struct InviteRevokeArgs {
    SessionToken token;
    std::string group_id;
    std::string code;
};
constexpr std::string_view record_name(const InviteRevokeArgs*) {
    return "InviteRevokeArgs";
}
template <typename V, typename R>
requires same_record<R, InviteRevokeArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("groupId", r.group_id);
    v.field("code", r.code);
}

Nothing group_invite_revoke(Ctx& ctx, const Caller&, const InviteRevokeArgs& r) {
    const auto group_id = std::string(trim_ws(r.group_id));
    // Only the surrounding blanks go; the case is left alone. The table's collation ignores case,
    // so a code typed in lower case still matches.
    const auto code = std::string(trim_ws(r.code));
    if (group_id.empty()) fail("Groupe manquant");
    if (code.empty()) fail("Code manquant");
    const auto uid = require_session(ctx, r.token);
    ctx.require_db();
    ensure_invite_codes_table(ctx);
    if (!is_group_member(ctx, group_id, uid)) fail("Permission insuffisante");
    const auto creator =
        db_step("Erreur révocation invitation ", [&] { return ctx.db().query_one(kCodeCreator, code, group_id); });
    // A code that is unknown, already revoked or of another group counts as done, so repeating a
    // revocation succeeds. The membership check comes earlier, so an outsider is refused whether
    // or not the code exists.
    if (!creator) return nullptr;
    if (creator->opt_i32(0) != uid) require_group_manage_guild(ctx, group_id, uid);
    db_step("Erreur révocation invitation ", [&] { ctx.db().exec(kDeleteCode, code, group_id); });
    return nullptr;
}

}  // namespace

void ensure_invite_codes_table(Ctx& ctx) {
    ensure_once(ctx, "quenzo_invite_codes", [&] {
        db_step("quenzo_invite_codes create", [&] { exec_schema_change(*ctx.db().acquire(), kCreateInviteCodes); });
    });
}

std::string generate_invite_code() {
    // Five bytes make ten hexadecimal digits, or 40 random bits: the bytes 15 and 160 come out as
    // 0FA0. The code column holds 20 characters, so more than ten bytes would not fit.
    auto code = hex_encode(secure_random_bytes(5));
    // The parameter is unsigned char because toupper is undefined for negative values other than
    // EOF, which a plain char can hold.
    std::transform(code.begin(), code.end(), code.begin(), [](unsigned char c) { return std::toupper(c); });
    return code;
}

const ModuleDescriptor& invites_module() {
    // With Needs::None the handlers look up the session from their own token argument; a command
    // added here has to do the same.
    static constexpr CommandBinding kCommands[] = {
        {.name = "group_invite_create", .fn = bind<group_invite_create>(), .needs = Needs::None},
        {.name = "group_invite_list", .fn = bind<group_invite_list>(), .needs = Needs::None},
        {.name = "group_invite_revoke", .fn = bind<group_invite_revoke>(), .needs = Needs::None},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_invite_codes_table", ensure_invite_codes_table}};
    static constexpr ModuleDescriptor kModule{"group_invites", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
