/*
 * Puts sanctions on users, globally or inside one group, lifts them, lists them and answers
 * whether one is in force. admin_sanction_user works out who acts and with what right, fills a
 * NewSanction, and insert_sanction commits the trust loss, the sanction and its audit row
 * together. Lifting loads the sanction first, because its group decides which right is needed.
 * has_active_sanction is the question other code asks before an action, and it fails if the answer
 * cannot be read. A sanction is never deleted here, only marked as lifted.
 */
#include "staff/sanctions.hpp"

#include <algorithm>

#include "accounts/access.hpp"
#include "accounts/audit_trail.hpp"
#include "accounts/staff_roles.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/log.hpp"
#include "core/sql_text.hpp"
#include "core/text.hpp"
#include "staff/command_args.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"sanctions"};

constexpr std::string_view kCreateSanctions =
    "CREATE TABLE IF NOT EXISTS `user_sanctions` ("
    "`id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT, "
    "`target_user_id` INT NOT NULL, "
    "`scope` VARCHAR(16) NOT NULL, "
    "`group_id` VARCHAR(64) NULL, "
    "`reason` VARCHAR(500) NOT NULL, "
    "`trust_delta` INT NOT NULL DEFAULT 0, "
    "`created_by` INT NOT NULL, "
    "`created_by_is_staff` TINYINT NOT NULL DEFAULT 0, "
    "`created_at` TIMESTAMP NOT NULL DEFAULT current_timestamp(), "
    "`expires_at` DATETIME NULL, "
    "`lifted_at` DATETIME NULL, "
    "`lifted_by` INT NULL, "
    "PRIMARY KEY (`id`), KEY `idx_target` (`target_user_id`), KEY `idx_active` (`target_user_id`, `scope`, "
    "`lifted_at`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

constexpr std::string_view kSanctionSelect =
    "SELECT id, target_user_id, scope, group_id, reason, trust_delta, created_by, created_by_is_staff, "
    "DATE_FORMAT(created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at, DATE_FORMAT(expires_at, '%Y-%m-%dT%H:%i:%sZ') "
    "AS expires_at, DATE_FORMAT(lifted_at, '%Y-%m-%dT%H:%i:%sZ') AS lifted_at, lifted_by FROM user_sanctions";
// These tails are joined to the select at compile time and start with a space, because the select
// ends right after the table name.
constexpr std::string_view kById = " WHERE id = ? LIMIT 1";
constexpr std::string_view kOfGroup = " WHERE group_id = ? ORDER BY created_at DESC LIMIT 200";
constexpr std::string_view kOfUser = " WHERE target_user_id = ? ORDER BY created_at DESC LIMIT 200";
// Drops lifted and expired rows, unlike the group and user lists, which return the full history up
// to 200 rows.
constexpr std::string_view kActiveOfUser =
    " WHERE target_user_id = ? AND lifted_at IS NULL AND (expires_at IS NULL OR expires_at > NOW()) ORDER BY "
    "created_at DESC LIMIT 50";

constexpr std::string_view kFetchSanction = sql_join<kSanctionSelect, kById>;
constexpr std::string_view kListGroupSanctions = sql_join<kSanctionSelect, kOfGroup>;
constexpr std::string_view kListUserSanctions = sql_join<kSanctionSelect, kOfUser>;
constexpr std::string_view kListMySanctions = sql_join<kSanctionSelect, kActiveOfUser>;

// Without a group, a sanction given inside some group does not count.
constexpr std::string_view kCountActiveGlobal =
    "SELECT COUNT(*) FROM user_sanctions WHERE target_user_id = ? AND scope = ? AND lifted_at IS NULL AND "
    "(expires_at IS NULL OR expires_at > NOW()) AND group_id IS NULL";
// Inside a group both kinds count: a global "post" sanction bars posting there just as the group's
// own would.
constexpr std::string_view kCountActiveInGroup =
    "SELECT COUNT(*) FROM user_sanctions WHERE target_user_id = ? AND scope = ? AND lifted_at IS NULL AND "
    "(expires_at IS NULL OR expires_at > NOW()) AND (group_id IS NULL OR group_id = ?)";
constexpr std::string_view kGroupRole = "SELECT role FROM group_members WHERE group_id = ? AND user_id = ? LIMIT 1";
constexpr std::string_view kLockTrust = "SELECT trust_score FROM users WHERE id = ? FOR UPDATE";
constexpr std::string_view kSetSanctionTrust = "UPDATE users SET trust_score = ? WHERE id = ?";
// The hours are bound twice, once for the NULL test and once for the interval. NULL hours store no
// expiry, and 24 stores the database's current time plus one day.
constexpr std::string_view kInsertSanction =
    "INSERT INTO user_sanctions (target_user_id, scope, group_id, reason, trust_delta, created_by, "
    "created_by_is_staff, expires_at) VALUES (?, ?, ?, ?, ?, ?, ?, CASE WHEN ? IS NULL THEN NULL ELSE NOW() + "
    "INTERVAL ? HOUR END)";
// Skipping rows already lifted keeps the time and author of the first lift when the call is
// repeated.
constexpr std::string_view kLiftSanction =
    "UPDATE user_sanctions SET lifted_at = NOW(), lifted_by = ? WHERE id = ? AND lifted_at IS NULL";

// Matches the VARCHAR(500) of the `reason` column.
constexpr std::size_t kSanctionReasonLimit = 500;
// Stands in for the score when the user row or its trust_score is missing.
constexpr std::int32_t kDefaultSanctionTrust = 50;

// Changes the bytes A to Z and nothing else, so multi-byte UTF-8 text passes through intact and
// the result does not depend on the locale.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return out;
}

struct SanctionUserArgs {
    SessionToken token;
    std::int32_t target_user_id = 0;
    std::string scope;
    // Missing or blank means a global sanction, which asks for a different right than a group one.
    std::optional<std::string> group_id;
    std::string reason;
    // In hours; a missing, zero or negative value gives a sanction without an expiry.
    std::optional<std::int64_t> duration_hours;
    std::optional<std::int32_t> trust_penalty;
};
constexpr std::string_view record_name(const SanctionUserArgs*) {
    return "SanctionUserArgs";
}
template <typename V, typename R>
requires same_record<R, SanctionUserArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("targetUserId", r.target_user_id);
    v.field("scope", r.scope);
    v.field("groupId", r.group_id);
    v.field("reason", r.reason);
    v.field("durationHours", r.duration_hours);
    v.field("trustPenalty", r.trust_penalty);
}

struct LiftSanctionArgs {
    SessionToken token;
    std::int64_t sanction_id = 0;
};
constexpr std::string_view record_name(const LiftSanctionArgs*) {
    return "LiftSanctionArgs";
}
template <typename V, typename R>
requires same_record<R, LiftSanctionArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("sanctionId", r.sanction_id);
}

// An empty result means that no row has this id; the callers turn it into their own message.
std::optional<Sanction> fetch_sanction(Ctx& ctx, std::int64_t id) {
    auto row = db_step("fetch sanction", [&] { return ctx.db().query_one(kFetchSanction, id); });
    if (!row) return std::nullopt;
    return sanction_of(*row);
}

// Shared by the three list commands. The sql must take exactly one parameter, the key, and the
// label names the database step.
std::vector<Sanction> sanction_list(Ctx& ctx, std::string_view sql, std::string_view label, const db::Value& key) {
    auto rows = db_step(label, [&] { return ctx.db().query(sql, key); });
    std::vector<Sanction> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(sanction_of(row));
    return out;
}

// A failed look-up counts as no right.
bool is_group_owner_or_admin(Ctx& ctx, std::string_view group_id, std::int32_t user_id) {
    return check_read(kLog, "group role",
                      [&] {
                          auto row = ctx.db().query_one(kGroupRole, group_id, user_id);
                          // Someone outside the group has no row, so the role is empty and the
                          // answer is false. Lower-casing makes "Owner" count like "owner".
                          auto role = row ? ascii_lower(row->str(0)) : std::string();
                          return role == "owner" || role == "admin";
                      })
        .value_or(false);
}

// Lowers the target's trust inside `tx` and answers the points actually
// taken; the row lock keeps two concurrent penalties from both starting
// from the same score.
std::int32_t lower_trust(db::Connection& tx, std::int32_t target, std::int32_t penalty) {
    auto row = db_step("baisse trust", [&] { return tx.query_one(kLockTrust, target); });
    const std::int32_t current = row ? row->opt_i32(0).value_or(kDefaultSanctionTrust) : kDefaultSanctionTrust;
    // With a trust of 30 and a penalty of 50, lowered is 0 and taken is 30, so the sanction
    // records 30 and not the 50 asked for.
    const std::int32_t lowered = std::clamp(current - penalty, 0, 100);
    const std::int32_t taken = current - lowered;
    // A score already at 0 has nothing left to take, so the UPDATE is skipped.
    if (taken <= 0) return 0;
    db_step("baisse trust", [&] { return tx.exec(kSetSanctionTrust, lowered, target); });
    return taken;
}

// Gives for example "post global 24h" or "party @groupe g1 permanent", the text stored as the
// audit row's new value.
std::string sanction_audit_value(const std::string& scope, const std::optional<std::string>& group,
                                 const std::optional<std::int64_t>& hours) {
    const auto span = hours ? fmt::format("{}h", *hours) : std::string("permanent");
    if (group) return fmt::format("{} @groupe {} {}", scope, *group, span);
    return fmt::format("{} global {}", scope, span);
}

// A sanction request after its checks. An empty group means global, empty hours mean permanent,
// and as_staff is stored in created_by_is_staff.
struct NewSanction {
    std::int32_t actor = 0;
    std::int32_t target = 0;
    std::string scope;
    std::optional<std::string> group;
    std::string reason;
    std::optional<std::int64_t> hours;
    std::int32_t penalty = 0;
    bool as_staff = true;
};

// The trust change, the sanction row and its audit row commit together: a
// failure anywhere leaves neither trust taken nor a sanction without its
// trace. Answers the new sanction's id.
std::int64_t insert_sanction(Ctx& ctx, const NewSanction& s) {
    auto tx = db_step("insertion sanction", [&] { return ctx.db().begin(); });
    // Runs before the insert because the row stores the points really taken. A penalty of zero or
    // less touches no user row.
    const std::int32_t taken = s.penalty > 0 ? lower_trust(*tx, s.target, s.penalty) : 0;
    auto inserted = db_step("insertion sanction", [&] {
        return tx->exec(kInsertSanction, s.target, s.scope, s.group, s.reason, taken, s.actor, s.as_staff, s.hours,
                        s.hours);
    });
    // Uses the same transaction as the insert. There is no old value to record, because the
    // sanction did not exist before.
    write_audit_log(*tx, {s.actor, s.target, "sanction_add", std::nullopt,
                          sanction_audit_value(s.scope, s.group, s.hours), s.reason});
    db_step("insertion sanction", [&] { tx.commit(); });
    return static_cast<std::int64_t>(inserted.last_insert_id);
}

}  // namespace

void ensure_sanctions_table(Ctx& ctx) {
    ensure_once(ctx, "user_sanctions", [&] {
        // A named connection, held until the schema change has finished.
        auto conn = ctx.db().acquire();
        db_step("sanctions ensure_schema", [&] { return exec_schema_change(*conn, kCreateSanctions); });
    });
}

// " Post " gives "post". The error message quotes the text as it was sent, before trimming and
// lower-casing.
std::string parse_sanction_scope(std::string_view text) {
    auto scope = ascii_lower(trim_ws(text));
    if (scope == "post" || scope == "party" || scope == "stream") return scope;
    fail("Portée de sanction invalide : '{}' (attendu : stream | party | post).", text);
}

bool has_active_sanction(Ctx& ctx, std::string_view scope, const std::optional<std::string>& group_id,
                         std::int32_t user_id) {
    // Normalised the same way as in parse_sanction_scope, so it equals the stored value. An
    // unknown scope is not refused here; it just matches no row.
    const auto normalised = ascii_lower(trim_ws(scope));
    // A sanction that cannot be read bars the action, but the user reads
    // that the check failed, never that he is barred.
    try {
        // Inside the try on purpose: a failure to create the table is reported as an unavailable
        // check, like a failed read.
        ensure_sanctions_table(ctx);
        std::optional<db::Row> row;
        // Takes the group query whenever a group is given, so global sanctions are counted there
        // as well.
        if (group_id) {
            row = ctx.db().query_one(kCountActiveInGroup, user_id, normalised, trim_ws(*group_id));
        } else {
            row = ctx.db().query_one(kCountActiveGlobal, user_id, normalised);
        }
        return row && row->i64(0) > 0;
    } catch (const std::exception& e) {
        fail_unread_check(kLog, fmt::format("active sanction check for user {}", user_id), e,
                          kSanctionCheckUnavailable);
    }
}

// The initialiser is positional and must keep the field order of Sanction. lifted_at is tested
// first and moved into the record afterwards.
Sanction sanction_of(const db::Row& row) {
    auto lifted_at = opt_str_or_none(row, "lifted_at");
    const bool active = !lifted_at;
    return Sanction{i64_or(row, "id"),
                    i32_or(row, "target_user_id"),
                    str_or(row, "scope"),
                    opt_str_or_none(row, "group_id"),
                    str_or(row, "reason"),
                    i32_or(row, "trust_delta"),
                    i32_or(row, "created_by"),
                    bool_or(row, "created_by_is_staff"),
                    opt_str_or_none(row, "created_at"),
                    opt_str_or_none(row, "expires_at"),
                    std::move(lifted_at),
                    opt_i32_or_none(row, "lifted_by"),
                    active};
}

// The group's own leaders pass first; a platform admin passes without any role in the group. The
// group id is trimmed here, so callers may pass it as received.
void require_group_sanction_right(Ctx& ctx, std::string_view group_id, std::int32_t user_id) {
    if (is_group_owner_or_admin(ctx, trim_ws(group_id), user_id)) return;
    if (is_platform_admin(ctx, user_id)) return;
    fail("Permission insuffisante sur ce groupe.");
}

namespace {

// A global sanction is a staff action; so is a group one by a platform
// admin who leads no part of the group. Group leaders act on their members
// whatever the members' staff rank.
bool acts_as_staff(Ctx& ctx, const std::optional<std::string>& group_id, std::int32_t actor) {
    return !group_id || !is_group_owner_or_admin(ctx, trim_ws(*group_id), actor);
}

// Rights, rank, reason and penalty are checked in turn before insert_sanction runs, so a refused
// request leaves no row and takes no trust.
Sanction admin_sanction_user(Ctx& ctx, const Caller&, const SanctionUserArgs& r) {
    const auto& token = r.token;
    const auto target = r.target_user_id;
    const auto& scope_arg = r.scope;
    const auto& group_arg = r.group_id;
    const auto& reason_arg = r.reason;
    const auto& duration = r.duration_hours;
    const auto penalty = r.trust_penalty.value_or(0);
    ensure_sanctions_table(ctx);
    NewSanction s;
    s.target = target;
    s.penalty = penalty;
    s.scope = parse_sanction_scope(scope_arg);
    // A group id made of blanks is treated as none, which sends the request down the global path
    // and its capability check instead of the group one.
    if (group_arg && !trim_ws(*group_arg).empty()) s.group = std::string(trim_ws(*group_arg));

    if (!s.group) {
        s.actor = require_capability(ctx, token, Capability::ModerateContent);
    } else {
        // For a group the token only has to identify a user; the right itself comes from the group
        // role or the platform admin rank.
        s.actor = require_session(ctx, token);
        require_group_sanction_right(ctx, *s.group, s.actor);
        // Stored with the sanction. It is true for a platform admin even when he also leads the
        // group, whereas the rank check below relies on acts_as_staff.
        s.as_staff = is_platform_admin(ctx, s.actor);
    }
    // Needs the actor resolved just above, and applies to global and group sanctions alike.
    if (s.actor == target) fail("Tu ne peux pas te sanctionner toi-même.");
    // A group owner or admin skips the rank check; a global sanction and a platform admin without
    // a group role go through it.
    if (acts_as_staff(ctx, s.group, s.actor)) require_outranks_target(ctx, s.actor, target);
    s.reason = truncate_trimmed(reason_arg, kSanctionReasonLimit);
    // Tested after trimming, so a reason made of blanks is refused.
    if (s.reason.empty()) fail("Un motif est requis.");
    // Zero and negative durations leave hours empty, which the insert stores as no expiry.
    if (duration && *duration > 0) s.hours = *duration;
    if (penalty > 0) {
        // Trust belongs to the whole platform, not to a group, so a group sanction with a penalty
        // is refused outright and the penalty is not silently dropped.
        if (s.group) fail("La baisse de trust est réservée à la modération globale.");
        // A second capability on top of ModerateContent, asked for when points are to be taken. A
        // negative penalty does not reach this test and takes nothing.
        require_capability(ctx, token, Capability::SetUserTrust);
    }

    // Done before insert_sanction opens its transaction, since schema statements in MySQL commit
    // an open transaction on their connection.
    ensure_admin_audit_table(ctx);
    // insert_sanction has committed by the time it returns its id, so this read outside the
    // transaction can find the row.
    auto created = fetch_sanction(ctx, insert_sanction(ctx, s));
    if (!created) fail("Sanction créée mais introuvable.");
    return *created;
}

// Sets lifted_at and lifted_by and leaves the rest alone: the points recorded in trust_delta are
// not given back.
Sanction admin_lift_sanction(Ctx& ctx, const Caller&, const LiftSanctionArgs& r) {
    const auto& token = r.token;
    const auto sanction_id = r.sanction_id;
    ensure_sanctions_table(ctx);
    // Read before any permission check, because the stored group_id, not the caller, decides which
    // right applies.
    auto sanction = fetch_sanction(ctx, sanction_id);
    if (!sanction) fail("Sanction introuvable.");

    std::int32_t actor = 0;
    const auto& group_id = sanction->group_id;
    if (!group_id) {
        actor = require_capability(ctx, token, Capability::ModerateContent);
    } else {
        actor = require_session(ctx, token);
        require_group_sanction_right(ctx, *group_id, actor);
    }
    // The same rank rule as for giving a sanction, applied to the account that the stored row
    // names.
    if (acts_as_staff(ctx, group_id, actor)) require_outranks_target(ctx, actor, sanction->target_user_id);
    ensure_admin_audit_table(ctx);
    {
        auto tx = db_step("levée sanction", [&] { return ctx.db().begin(); });
        db_step("levée sanction", [&] { return tx->exec(kLiftSanction, actor, sanction_id); });
        // The old value is the sanction's scope and the new one the word "levée"; a lift carries
        // no reason.
        write_audit_log(*tx, {actor, sanction->target_user_id, "sanction_lift", sanction->scope, std::string("levée"),
                              std::nullopt});
        db_step("levée sanction", [&] { tx.commit(); });
    }
    // Reads the row again after the commit, so the answer carries the lift time set by the
    // database.
    auto lifted = fetch_sanction(ctx, sanction_id);
    if (!lifted) fail("Sanction introuvable après levée.");
    return *lifted;
}

std::vector<Sanction> group_list_sanctions(Ctx& ctx, const Caller&, const StaffGroupArgs& r) {
    // Trimmed once, so the permission check and the query use the same id.
    const auto group = std::string(trim_ws(r.group_id));
    ensure_sanctions_table(ctx);
    const auto uid = require_session(ctx, r.token);
    require_group_sanction_right(ctx, group, uid);
    return sanction_list(ctx, kListGroupSanctions, "liste sanctions groupe", group);
}

std::vector<Sanction> admin_list_sanctions(Ctx& ctx, const Caller&, const StaffTargetUserArgs& r) {
    ensure_sanctions_table(ctx);
    require_capability(ctx, r.token, Capability::ViewModerationLogs);
    // Includes lifted and expired sanctions, so staff see the user's history and not just what is
    // in force.
    return sanction_list(ctx, kListUserSanctions, "liste sanctions", db::to_value(r.target_user_id));
}

// The user id comes from the session, so a user can read only his own sanctions and needs no
// capability.
std::vector<Sanction> sanctions_for_me(Ctx& ctx, const Caller&, const StaffTokenArgs& r) {
    ensure_sanctions_table(ctx);
    const auto uid = require_session(ctx, r.token);
    return sanction_list(ctx, kListMySanctions, "mes sanctions", db::to_value(uid));
}

}  // namespace

const ModuleDescriptor& sanctions_module() {
    // Every command is bound with Needs::None and ignores its Caller; each one resolves the token
    // itself through require_session or require_capability.
    static constexpr CommandBinding kCommands[] = {
        {.name = "admin_sanction_user", .fn = bind<admin_sanction_user>(), .needs = Needs::None},
        {.name = "admin_lift_sanction", .fn = bind<admin_lift_sanction>(), .needs = Needs::None},
        {.name = "group_list_sanctions", .fn = bind<group_list_sanctions>(), .needs = Needs::None},
        {.name = "admin_list_sanctions", .fn = bind<admin_list_sanctions>(), .needs = Needs::None},
        {.name = "sanctions_for_me", .fn = bind<sanctions_for_me>(), .needs = Needs::None},
    };
    // Commands and has_active_sanction also call this step themselves, so they do not depend on it
    // having run first.
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_sanctions_table", ensure_sanctions_table}};
    static constexpr ModuleDescriptor kModule{"sanctions", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
