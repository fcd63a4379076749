/*
 * Runs the moderation commands of a group: role change, kick, ban, unban, the list of running bans
 * and the transfer of ownership. Role change, kick and ban share one path: check_member_action
 * checks the texts and the session, require_moderator settles by which right the caller acts,
 * parse_user_id reads the target, and require_outranked compares the two before a membership or
 * ban row is written. Unban and the list reuse the caller's half of that path. The transfer judges
 * its caller twice, on plain reads and again on locked owner rows. The ban meets concurrent joins
 * on the membership guard row, so its transaction must start there.
 */
#include "groups/moderation.hpp"

#include <charconv>

#include "accounts/identity_keys.hpp"
#include "accounts/staff_roles.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "core/text_bounds.hpp"
#include "core/texts.hpp"
#include "feed_heads/module.hpp"
#include "groups/custom_roles.hpp"
#include "groups/group_authority.hpp"
#include "groups/group_identity.hpp"
#include "groups/group_records.hpp"
#include "groups/group_schema.hpp"
#include "groups/join_requests.hpp"
#include "groups/joining.hpp"
#include "groups/membership.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"groups"};

constexpr std::string_view kSetRole = "UPDATE group_members SET role = ? WHERE group_id = ? AND user_id = ?";
constexpr std::string_view kDeleteMember = "DELETE FROM group_members WHERE group_id = ? AND user_id = ?";
// The days are bound twice, once for the NULL test and once for the interval. Banning someone
// again replaces the whole row: a 7-day ban followed by one without a duration gets a NULL end and
// so becomes permanent.
constexpr std::string_view kUpsertBan =
    "INSERT INTO group_bans (group_id, user_id, reason, banned_by, banned_at, expires_at) VALUES (?, ?, ?, ?, NOW(), "
    "CASE WHEN ? IS NULL THEN NULL ELSE DATE_ADD(NOW(), INTERVAL ? DAY) END) ON DUPLICATE KEY UPDATE reason = "
    "VALUES(reason), banned_by = VALUES(banned_by), banned_at = VALUES(banned_at), expires_at = VALUES(expires_at)";
constexpr std::string_view kDeleteBan = "DELETE FROM group_bans WHERE group_id = ? AND user_id = ?";
// This flag sits on the membership row, so the update does something only while the user still has
// one; a ban deletes that row and rests on group_bans alone.
constexpr std::string_view kClearTrustBan =
    "UPDATE group_members SET group_trust_banned = 0 WHERE group_id = ? AND user_id = ?";
// One profile is picked per banned user, or the join would repeat the ban once per profile: one
// with an avatar first, then the latest updated, then the highest id. The LEFT JOINs keep a ban
// whose banner's account or target's profile is gone. Expired bans are filtered out here, since
// their rows may still be in the table.
constexpr std::string_view kBansList =
    "SELECT b.user_id, u.username AS pseudo, up.avatar AS avatar_url, b.reason, bu.username AS banned_by_pseudo, "
    "DATE_FORMAT(b.banned_at, '%Y-%m-%dT%H:%i:%sZ') AS banned_at, DATE_FORMAT(b.expires_at, '%Y-%m-%dT%H:%i:%sZ') AS "
    "expires_at FROM group_bans b JOIN users u ON u.id = b.user_id LEFT JOIN users bu ON bu.id = b.banned_by LEFT "
    "JOIN user_profiles up ON up.id = (SELECT np.id FROM user_profiles np WHERE np.user_id = b.user_id ORDER BY "
    "(np.avatar IS NOT NULL AND np.avatar <> '') DESC, np.updated_at DESC, np.id DESC LIMIT 1) WHERE b.group_id = ? "
    "AND (b.expires_at IS NULL OR b.expires_at > NOW()) ORDER BY b.banned_at DESC";
// An account with no tier reads as 'normal', which gives no platform right in the transfer.
constexpr std::string_view kCallerTier = "SELECT COALESCE(tier, 'normal') FROM users WHERE id = ? LIMIT 1";
// The owner rows are read on the roles' index, whatever the statistics say:
// read through the first key instead, the locking read takes every member's
// row of the group, and two transfers planned apart take the owner's two
// index entries in opposite orders.
constexpr std::string_view kCurrentOwner =
    "SELECT user_id FROM group_members FORCE INDEX (idx_group_members_role) WHERE group_id = ? AND role = 'owner' "
    "LIMIT 1 FOR UPDATE";
// The group's owner rows, locked for the transfer: the caller's right is
// judged on them, not on a read made before.
constexpr std::string_view kLockOwners =
    "SELECT user_id FROM group_members FORCE INDEX (idx_group_members_role) WHERE group_id = ? AND role = 'owner' "
    "FOR UPDATE";
constexpr std::string_view kDemoteOwner = "UPDATE group_members SET role = 'admin' WHERE group_id = ? AND user_id = ?";
constexpr std::string_view kHandToPlatform = "UPDATE `groups` SET created_by = NULL, is_official = 1 WHERE id = ?";
// Through the index of the names; of the accounts it takes the name for,
// only the one of this very name (its letters in any case) is the new owner.
constexpr std::string_view kFindUser = "id, username";
constexpr std::string_view kCountTargetMember = "SELECT COUNT(*) FROM group_members WHERE group_id = ? AND user_id = ?";
constexpr std::string_view kPromoteOwner = "UPDATE group_members SET role = 'owner' WHERE group_id = ? AND user_id = ?";
constexpr std::string_view kAddOwner = "INSERT INTO group_members (group_id, user_id, role) VALUES (?, ?, 'owner')";
constexpr std::string_view kSetCreator = "UPDATE `groups` SET created_by = ? WHERE id = ?";

constexpr std::string_view kSelfTarget = "Tu ne peux pas te cibler toi-même";
constexpr std::size_t kReasonMax = 500;

// What a moderation command works on: the group, the caller and his place.
struct Moderator {
    std::string group_id;
    std::int32_t caller = 0;
    // Empty when the caller has no role in the group, when the role could not be read, or when its
    // text is not a known rank.
    std::optional<GroupRank> rank;
    // Kept apart from group_right because one person can hold both, and require_outranked judges
    // him by a different rule for each.
    bool platform_admin = false;
    // Whether his group role alone lets him run the command.
    bool group_right = false;
};

// The group roles that may run a command, from the lowest.
Moderator require_moderator(Ctx& ctx, std::string group_id, std::int32_t caller, GroupRank lowest) {
    Moderator out{std::move(group_id), caller, std::nullopt, false, false};
    // A failed read counts as no role, so it can only take a right away: the caller then passes on
    // his platform standing or not at all.
    const auto role = check_read(kLog, "caller role", [&] {
                          return fetch_member_role(ctx.db(), out.group_id, caller);
                      }).value_or(std::nullopt);
    out.rank = role ? parse_group_rank(*role) : std::nullopt;
    // True implies that rank is set; require_outranked relies on this when it dereferences
    // by.rank.
    out.group_right = out.rank && *out.rank >= lowest;
    out.platform_admin = is_platform_admin(ctx, caller);
    if (!out.platform_admin && !out.group_right) fail(std::string(kPermissionDenied));
    return out;
}

// The owner is never moved by these commands. A target ranked below the
// caller in the group (or outside it) is within his group right; past that
// only a platform admin goes, and he goes as staff, under the staff rank
// rule.
void require_outranked(Ctx& ctx, const Moderator& by, std::int32_t target) {
    // Unlike the caller's own role, a target role that cannot be read ends the command: taken as
    // "no role", it would make an owner look like an outsider whom anyone with a group right may
    // act on.
    const auto role =
        db_step(texts::kDatabaseErrorLabel, [&] { return fetch_member_role(ctx.db(), by.group_id, target); });
    // An unknown role text ranks as Member, while no row at all stays empty; both are distinct
    // from the caller's case, where an unknown text gives no rank.
    const auto rank = role ? std::optional(parse_group_rank(*role).value_or(GroupRank::Member)) : std::nullopt;
    // Comes before either right is looked at, so a platform admin is stopped here too.
    if (rank == GroupRank::Owner) fail(std::string(kPermissionDenied));
    // The comparison is strict: a moderator kicking another moderator does not return here. He is
    // refused on the next line, unless he is also a platform admin, whose power over the target is
    // then checked as staff.
    if (by.group_right && (!rank || *rank < *by.rank)) return;
    if (!by.platform_admin) fail(std::string(kPermissionDenied));
    require_power_over_member(ctx, GroupPower::PlatformRole, by.caller, target);
}

// A user id written in decimal: an optional sign, then digits only.
std::int32_t parse_user_id(std::string_view text) {
    auto digits = trim_ws(text);
    // std::from_chars takes a minus sign but not a plus, so the plus is removed by hand. " +42 "
    // gives 42 and "-5" gives -5, but "+-5" must be refused here, or dropping the plus would let
    // it through as -5.
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
        if (!digits.empty() && digits.front() == '-') fail("user_id invalide");
    }
    std::int32_t value = 0;
    const auto* end = digits.data() + digits.size();
    const auto [ptr, ec] = std::from_chars(digits.data(), end, value);
    // The whole text must be used up: "12a" stops at the 'a' and is refused. A number too large
    // for 32 bits, such as 2147483648, comes back with an error code and is refused as well.
    if (digits.empty() || ec != std::errc() || ptr != end) fail("user_id invalide");
    return value;
}

// Presence of the three texts, in this order.
void check_member_action_args(std::string_view group_id, std::string_view target, std::string_view token) {
    if (trim_ws(group_id).empty()) fail(std::string(kGroupMissing));
    if (trim_ws(target).empty()) fail("Utilisateur manquant");
    if (trim_ws(token).empty()) fail(std::string(texts::kSessionExpired));
}

// What the kick, the ban and the role change check first: the three texts
// and the session. Answers the group id and the caller.
std::pair<std::string, std::int32_t> check_member_action(Ctx& ctx, std::string_view group_text,
                                                         std::string_view target_text, const SessionToken& token) {
    // Blank fields are reported before the session is looked up, so an incomplete request gets the
    // message about its missing field even when the session has ended.
    check_member_action_args(group_text, target_text, token.text);
    const auto caller = require_session(ctx, token);
    ctx.require_db();
    // Only the group id is handed back trimmed. The target is still raw text, and the commands
    // parse it after the right check, so a caller without the right gets the permission refusal
    // rather than a remark on the id.
    return {std::string(trim_ws(group_text)), caller};
}

struct MemberSetRoleArgs {
    std::string role;
    std::string group_id;
    std::string user_id;
    SessionToken token;
};
// The pointer is never read; its type alone selects the overload for this record.
constexpr std::string_view record_name(const MemberSetRoleArgs*) {
    return "MemberSetRoleArgs";
}
// The quoted names are what the visitor sees, and they differ from the members (groupId for
// group_id). Renaming a member changes nothing for the visitor; changing a string does.
template <typename V, typename R>
requires same_record<R, MemberSetRoleArgs>
void visit(V& v, R& r) {
    v.field("role", r.role);
    v.field("groupId", r.group_id);
    v.field("userId", r.user_id);
    v.field("token", r.token);
}

// Sets a role in a single UPDATE once the requested rank has passed three limits: never owner, not
// above the caller's own rank, and only on a target he outranks. A platform admin is exempt from
// the second limit and may also target himself.
Nothing group_member_set_role(Ctx& ctx, const Caller&, const MemberSetRoleArgs& r) {
    const auto& target_text = r.user_id;
    auto opened = check_member_action(ctx, r.group_id, target_text, r.token);
    const auto caller = opened.second;
    const auto wanted = normalize_requested_rank(r.role);
    const auto by = require_moderator(ctx, std::move(opened.first), caller, GroupRank::Admin);
    const auto target = parse_user_id(target_text);
    if (target == caller && !by.platform_admin) fail(std::string(kSelfTarget));
    // "owner" changes hands only through a transfer.
    if (wanted == GroupRank::Owner) fail(std::string(kPermissionDenied));
    // Equal ranks pass, so a group admin can make someone else admin.
    if (!by.platform_admin && (!by.rank || wanted > *by.rank)) fail(std::string(kPermissionDenied));
    // Skipped for oneself, because a rank is never below itself and the group right could not
    // cover the case.
    if (target != caller) require_outranked(ctx, by, target);
    // require_outranked, which protects the owner, was skipped for a self-change. Without this
    // line a platform admin who owns the group could step down and leave it with no owner.
    if (target == caller && by.rank == GroupRank::Owner) fail(std::string(kPermissionDenied));
    db_step("Erreur changement de rôle ",
            [&] { ctx.db().exec(kSetRole, group_rank_text(wanted), by.group_id, target); });
    return nullptr;
}

struct MemberKickArgs {
    std::string group_id;
    std::string user_id;
    SessionToken token;
    std::optional<std::string> reason;
};
constexpr std::string_view record_name(const MemberKickArgs*) {
    return "MemberKickArgs";
}
template <typename V, typename R>
requires same_record<R, MemberKickArgs>
void visit(V& v, R& r) {
    v.field("groupId", r.group_id);
    v.field("userId", r.user_id);
    v.field("token", r.token);
    v.field("reason", r.reason);
}

// Removes the membership but records no ban, so the user may come back through the usual
// admission. The lowest rank allowed is Moderator, where the other commands built on
// require_moderator ask for Admin.
Nothing group_kick_member(Ctx& ctx, const Caller&, const MemberKickArgs& r) {
    const auto& target_text = r.user_id;
    auto opened = check_member_action(ctx, r.group_id, target_text, r.token);
    const auto caller = opened.second;
    const auto by = require_moderator(ctx, std::move(opened.first), caller, GroupRank::Moderator);
    const auto target = parse_user_id(target_text);
    if (target == caller) fail(std::string(kSelfTarget));
    require_outranked(ctx, by, target);
    // Done before the transaction opens: in MySQL a statement that changes the schema commits
    // whatever transaction is under way.
    ensure_custom_roles_tables(ctx);
    db_step("Erreur expulsion ", [&] {
        // The membership, the feed change and the custom roles go in one transaction, so a failure
        // part way does not leave roles held by someone who is no longer a member.
        auto tx = ctx.db().begin();
        tx->exec(kDeleteMember, by.group_id, target);
        feed_member_changed(*tx, by.group_id, target);
        remove_member_custom_roles(*tx, by.group_id, target);
        tx.commit();
    });
    return nullptr;
}

struct MemberBanArgs {
    std::string group_id;
    std::string user_id;
    SessionToken token;
    std::optional<std::string> reason;
    std::optional<std::int64_t> duration_days;
};
constexpr std::string_view record_name(const MemberBanArgs*) {
    return "MemberBanArgs";
}
template <typename V, typename R>
requires same_record<R, MemberBanArgs>
void visit(V& v, R& r) {
    v.field("groupId", r.group_id);
    v.field("userId", r.user_id);
    v.field("token", r.token);
    v.field("reason", r.reason);
    v.field("durationDays", r.duration_days);
}

// The ban's row. Its end is the server's time plus the days: an end past what
// the column holds refuses the duration.
void upsert_ban(db::Connection& tx, const std::string& group_id, std::int32_t target,
                const std::optional<std::string>& reason, std::int32_t caller,
                const std::optional<std::int64_t>& duration) {
    try {
        tx.exec(kUpsertBan, group_id, target, reason, caller, duration, duration);
    } catch (const db::DbError& e) {
        // Only the overflow of expires_at becomes a refusal, worded with the request's own field
        // name, durationDays. Any other database error goes on unchanged to the enclosing step.
        if (is_end_past_column(e.code(), e.what(), "expires_at"))
            fail(refusal_text(Refusal::OutOfRange, "durationDays"));
        throw;
    }
}

// Works on non-members too: with no role to outrank, the group right is enough, and the ban row
// then keeps the user from joining later.
Nothing group_ban_member(Ctx& ctx, const Caller&, const MemberBanArgs& r) {
    const auto& target_text = r.user_id;
    auto opened = check_member_action(ctx, r.group_id, target_text, r.token);
    const auto caller = opened.second;
    const auto& reason_text = r.reason;
    const auto& days = r.duration_days;
    ensure_groups_schema(ctx);
    const auto by = require_moderator(ctx, std::move(opened.first), caller, GroupRank::Admin);
    const auto target = parse_user_id(target_text);
    if (target == caller) fail(std::string(kSelfTarget));
    require_outranked(ctx, by, target);
    // A missing or blank reason is stored as NULL. Trimming comes before the cut, so surrounding
    // blanks do not use up the allowed length.
    std::optional<std::string> reason;
    if (reason_text && !trim_ws(*reason_text).empty())
        reason = std::string(utf8_prefix(trim_ws(*reason_text), kReasonMax));
    // Zero and negative days mean the same as no duration, a permanent ban: 0 and -3 are bound as
    // NULL, while 7 ends the ban seven days after the server's NOW().
    const auto duration = days && *days > 0 ? days : std::nullopt;
    ensure_custom_roles_tables(ctx);
    ensure_group_join_tables(ctx);
    // The pair's guard row first, as every admission takes it: a join running
    // meanwhile either commits before (and its membership goes here) or sees
    // this ban.
    constexpr std::string_view kLabel = "Erreur bannissement ";
    // The body may run again after a conflict, so it opens its own transaction and leaves the
    // captured values as they were; moving from reason or by in here would break the second run.
    db_transaction_step(kLabel, [&] {
        auto tx = ctx.db().begin();
        tx_step(kLabel, [&] {
            hold_membership_guard(*tx, by.group_id, target);
            upsert_ban(*tx, by.group_id, target, reason, caller, duration);
            tx->exec(kDeleteMember, by.group_id, target);
            feed_member_changed(*tx, by.group_id, target);
            remove_member_custom_roles(*tx, by.group_id, target);
        });
        // Runs on the same transaction, before the commit, so that the ban and the rejection of a
        // waiting join request take effect together. It stands outside tx_step, so this command's
        // label is not put on its failures here.
        reject_pending_request(*tx, by.group_id, target, caller);
        tx_step(kLabel, [&] { tx.commit(); });
    });
    return nullptr;
}

struct MemberUnbanArgs {
    SessionToken token;
    std::string group_id;
    std::string user_id;
};
constexpr std::string_view record_name(const MemberUnbanArgs*) {
    return "MemberUnbanArgs";
}
template <typename V, typename R>
requires same_record<R, MemberUnbanArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("groupId", r.group_id);
    v.field("userId", r.user_id);
}

// Lifts both things that is_banned_from_group looks at, the ban row and the trust flag. A user who
// has neither is not an error: the statements simply match no row.
Nothing group_unban_member(Ctx& ctx, const Caller&, const MemberUnbanArgs& r) {
    const auto group_id = checked_group_id(r.group_id);
    const auto& target_text = r.user_id;
    const auto caller = require_session(ctx, r.token);
    ctx.require_db();
    ensure_groups_schema(ctx);
    const auto by = require_moderator(ctx, group_id, caller, GroupRank::Admin);
    const auto target = parse_user_id(target_text);
    // The power asked for follows the right the caller came in by: the group's if his role is
    // enough, otherwise the platform's. There is no such check when he names himself.
    if (target != caller)
        require_power_over_member(ctx, by.group_right ? GroupPower::GroupRole : GroupPower::PlatformRole, caller,
                                  target);
    db_step("Erreur débannissement ", [&] { ctx.db().exec(kDeleteBan, by.group_id, target); });
    // Best effort, after the ban row is already gone: if this fails the command still succeeds,
    // and a member under the trust ban stays refused by refuse_banned.
    best_effort(kLog, "trust ban clear", [&] { ctx.db().exec(kClearTrustBan, by.group_id, target); });
    return nullptr;
}

std::vector<GroupBan> group_bans_list(Ctx& ctx, const Caller&, const TokenGroupArgs& r) {
    const auto group_id = checked_group_id(r.group_id);
    const auto caller = require_session(ctx, r.token);
    ctx.require_db();
    ensure_groups_schema(ctx);
    const auto by = require_moderator(ctx, group_id, caller, GroupRank::Admin);
    // Users refused only because of the trust flag do not appear, since the query reads group_bans
    // alone.
    const auto rows = db_step("DB group_bans_list", [&] { return ctx.db().query(kBansList, by.group_id); });
    std::vector<GroupBan> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(group_ban_record(row));
    return out;
}

// The group's current owner row, locked, then demoted to admin unless it is
// `keep`.
void demote_current_owner(db::Connection& tx, std::string_view group_id, std::optional<std::int32_t> keep) {
    const auto owner = tx.query_one(kCurrentOwner, group_id);
    // A group handed to the platform has no owner row left, so finding none is a normal case.
    if (!owner) return;
    const auto id = owner->i32(0);
    // Happens when the platform owner transfers a group to the person who already owns it: with
    // owner 12 and keep 12 the row stays as it is.
    if (keep && id == *keep) return;
    tx.exec(kDemoteOwner, group_id, id);
}

constexpr std::string_view kOwnerOnly = "Réservé au propriétaire du groupe ou Owner Qu3nzo.";

// Locks the owner rows and checks, on them, that the caller still owns the
// group (the platform owner may transfer any group). Of two transfers by one
// owner, the second finds the new owner in place and is refused; on a cluster
// both write the old owner's row, so the second conflicts and runs again.
void require_owner_on_locked_rows(db::Connection& tx, std::string_view group_id, std::int32_t caller,
                                  bool platform_owner) {
    // The query runs for the platform owner as well, although its rows are then ignored: the locks
    // make two transfers of the same group wait for each other.
    const auto owners = tx_step("DB ex-owner \u2192 admin", [&] { return tx.query(kLockOwners, group_id); });
    if (platform_owner) return;
    for (const auto& row : owners)
        if (row.opt_i32(0) == caller) return;
    fail(std::string(kOwnerOnly));
}

struct TransferOwnershipArgs {
    SessionToken token;
    std::string group_id;
    std::string new_owner_pseudo;
};
constexpr std::string_view record_name(const TransferOwnershipArgs*) {
    return "TransferOwnershipArgs";
}
template <typename V, typename R>
requires same_record<R, TransferOwnershipArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("groupId", r.group_id);
    v.field("newOwnerPseudo", r.new_owner_pseudo);
}

// Two outcomes share the same checks: one reserved name hands the group to the platform, any other
// name must be an account that becomes the owner. In both, the old owner is demoted before the new
// state is written, and created_by changes in the same transaction.
Nothing group_transfer_ownership(Ctx& ctx, const Caller&, const TransferOwnershipArgs& r) {
    const auto group_id = std::string(trim_ws(r.group_id));
    const auto name = std::string(trim_ws(r.new_owner_pseudo));
    if (group_id.empty() || name.empty()) fail("Paramètres manquants");
    const auto caller = require_session(ctx, r.token);
    ctx.require_db();
    ensure_groups_schema(ctx);
    // A failed read falls back to "normal", so the caller then needs to own the group. Only the
    // tier "owner" lifts that condition; being a platform admin is not looked at here.
    const auto tier = check_read(kLog, "caller tier", [&] {
                          auto row = ctx.db().query_one(kCallerTier, caller);
                          return row ? row->str(0) : std::string("normal");
                      }).value_or("normal");
    const auto role = check_read(kLog, "caller role", [&] {
                          return fetch_member_role(ctx.db(), group_id, caller);
                      }).value_or(std::nullopt);
    const bool platform_owner = tier == "owner";
    // An early refusal on an unlocked read, which spares most callers the transaction. It does not
    // decide the matter, as ownership can change before the locks are taken.
    if (!platform_owner && role != std::optional<std::string>("owner")) fail(std::string(kOwnerOnly));
    if (fold_name_for_match(name) == "quenzo") {
        if (!platform_owner) fail("Transférer à Qu3nzo est réservé au staff Qu3nzo.");
        db_transaction_step("DB transfert Qu3nzo", [&] {
            auto tx = ctx.db().begin();
            require_owner_on_locked_rows(*tx, group_id, caller, platform_owner);
            // Nobody is kept: the current owner becomes an admin, and the group is left without an
            // owner row, marked official and with no creator.
            tx_step("DB ex-owner \u2192 admin", [&] { demote_current_owner(*tx, group_id, std::nullopt); });
            tx_step("DB transfert Qu3nzo", [&] {
                tx->exec(kHandToPlatform, group_id);
                tx.commit();
            });
        });
        return nullptr;
    }
    const auto found = check_read(kLog, "new owner",
                                  [&] { return account_by_identity(ctx, IdentityKind::Username, kFindUser, name); });
    // The outer optional is empty when the read failed, the inner one when no account matches;
    // both give the same answer.
    if (!found || !*found) fail("Utilisateur « {} » introuvable.", name);
    const auto new_owner = (*found)->i32(0);
    if (new_owner == caller) fail("Tu es déjà propriétaire (rien à transférer).");
    require_target_account(ctx, new_owner, fmt::format("Utilisateur « {} » introuvable.", name));
    db_transaction_step("DB promote owner", [&] {
        auto tx = ctx.db().begin();
        require_owner_on_locked_rows(*tx, group_id, caller, platform_owner);
        // Passing new_owner as the one to keep avoids demoting and promoting the same row.
        tx_step("DB ex-owner \u2192 admin", [&] { demote_current_owner(*tx, group_id, new_owner); });
        const auto member = best_effort(kLog, "new owner membership", [&] {
                                auto row = tx->query_one(kCountTargetMember, group_id, new_owner);
                                return row ? row->i64(0) : std::int64_t{0};
                            }).value_or(0);
        // An UPDATE would match no row for someone outside the group and leave it without an
        // owner, so he is inserted instead. Only that branch reports a membership change to the
        // feeds, because a promotion adds no member.
        if (member > 0) {
            tx_step("DB promote owner", [&] { tx->exec(kPromoteOwner, group_id, new_owner); });
        } else {
            tx_step("DB ajout owner", [&] {
                tx->exec(kAddOwner, group_id, new_owner);
                feed_member_changed(*tx, group_id, new_owner);
            });
        }
        // The commit is in the last step, so the demotion, the new owner row and created_by become
        // visible at once; the group is never seen between two owners.
        tx_step("DB groups.created_by", [&] {
            tx->exec(kSetCreator, new_owner, group_id);
            tx.commit();
        });
    });
    return nullptr;
}

}  // namespace

// Both objects are static because the caller receives a reference and the descriptor is built on
// the command array. The entries say Needs::None, and each handler calls require_session and
// require_db itself, which lets it report missing fields first.
const ModuleDescriptor& moderation_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "group_member_set_role", .fn = bind<group_member_set_role>(), .needs = Needs::None},
        {.name = "group_transfer_ownership", .fn = bind<group_transfer_ownership>(), .needs = Needs::None},
        {.name = "group_kick_member", .fn = bind<group_kick_member>(), .needs = Needs::None},
        {.name = "group_ban_member", .fn = bind<group_ban_member>(), .needs = Needs::None},
        {.name = "group_unban_member", .fn = bind<group_unban_member>(), .needs = Needs::None},
        {.name = "group_bans_list", .fn = bind<group_bans_list>(), .needs = Needs::None},
    };
    static constexpr ModuleDescriptor kModule{"group_moderation", kCommands};
    return kModule;
}

}  // namespace qzn
