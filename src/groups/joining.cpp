/*
 * Lets a user into a group at once or stores a pending request, and reads or sets the checks a
 * group puts on joining. Both join commands create missing tables, refuse banned users and
 * existing members, then read the group's settings and branch. With approval on, request_to_join
 * stores the request, notifies staff and ends through fail; otherwise join_under_guard admits the
 * user. An admission tests the ban, the membership and the remaining uses again inside its
 * transaction, because the earlier reads may be out of date by then. The invitation travels along
 * as an optional code, empty when the group was named by its id.
 */
#include "groups/joining.hpp"

#include <algorithm>
#include <optional>

#include "accounts/antibot.hpp"
#include "accounts/staff_roles.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "core/texts.hpp"
#include "groups/custom_roles.hpp"
#include "groups/group_authority.hpp"
#include "groups/group_records.hpp"
#include "groups/group_schema.hpp"
#include "groups/invites.hpp"
#include "groups/membership.hpp"
#include "social/notifications.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"groups"};

// The flags default to 0, matching the false defaults of JoinSecurity, so a group without a row
// and a group with an untouched row behave alike.
constexpr std::string_view kCreateSecurity =
    "CREATE TABLE IF NOT EXISTS `group_security_config` ("
    "`group_id` VARCHAR(100) NOT NULL, "
    "`require_approval` TINYINT(1) NOT NULL DEFAULT 0, "
    "`require_js_challenge` TINYINT(1) NOT NULL DEFAULT 0, "
    "`honeypot_enabled` TINYINT(1) NOT NULL DEFAULT 0, "
    "`created_at` TIMESTAMP NULL DEFAULT CURRENT_TIMESTAMP, "
    "`updated_at` TIMESTAMP NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`group_id`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci";
// The unique key includes the status, so a user has at most one pending row per group, while an
// already decided row does not block a new pending one.
constexpr std::string_view kCreateRequests =
    "CREATE TABLE IF NOT EXISTS `group_join_requests` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`group_id` VARCHAR(100) NOT NULL, "
    "`user_id` INT NOT NULL, "
    "`status` ENUM('pending','approved','rejected') NOT NULL DEFAULT 'pending', "
    "`reason` VARCHAR(255) NULL, "
    "`created_at` TIMESTAMP NULL DEFAULT CURRENT_TIMESTAMP, "
    "`decided_at` TIMESTAMP NULL DEFAULT NULL, "
    "`decided_by` INT NULL, "
    "PRIMARY KEY (`id`), "
    "UNIQUE KEY `uq_group_user_pending` (`group_id`, `user_id`, `status`), "
    "KEY `idx_group_status` (`group_id`, `status`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci";

// The expiry is judged on the database clock.
constexpr std::string_view kInvitation =
    "SELECT group_id, max_uses, uses, expires_at IS NOT NULL AND expires_at < NOW() AS expired FROM "
    "quenzo_invite_codes WHERE code = ?";
// Counts one use unless the code ran out meanwhile: the row lock makes
// concurrent joins queue here, so `uses` never passes `max_uses`.
constexpr std::string_view kCountUse =
    "UPDATE quenzo_invite_codes SET uses = uses + 1 WHERE code = ? AND (max_uses IS NULL OR uses < max_uses)";
// Reads the privacy for the check in group_join, together with the columns the returned card is
// built from.
constexpr std::string_view kGroupRow =
    "SELECT id, name, icon, description, created_by, privacy FROM `groups` WHERE id = ? LIMIT 1";
// The privacy test sits in the query, so a private group and a missing one both give no row and
// get the same answer.
constexpr std::string_view kPublicGroup = "SELECT name FROM `groups` WHERE id = ? AND privacy = 'public' LIMIT 1";
constexpr std::string_view kSecurity =
    "SELECT require_approval, require_js_challenge, honeypot_enabled FROM group_security_config WHERE group_id = ? "
    "LIMIT 1";
// Relies on `group_id` being the primary key: the first save inserts the row, later ones overwrite
// all three flags in place.
constexpr std::string_view kUpsertSecurity =
    "INSERT INTO group_security_config (group_id, require_approval, require_js_challenge, honeypot_enabled) VALUES "
    "(?, ?, ?, ?) ON DUPLICATE KEY UPDATE require_approval = VALUES(require_approval), require_js_challenge = "
    "VALUES(require_js_challenge), honeypot_enabled = VALUES(honeypot_enabled)";
// IGNORE turns a clash with the pending row's unique key into zero affected rows, which
// request_to_join reads as "already pending" instead of a database error.
constexpr std::string_view kInsertRequest =
    "INSERT IGNORE INTO group_join_requests (group_id, user_id, status) VALUES (?, ?, 'pending')";
constexpr std::string_view kUsername = "SELECT username FROM users WHERE id = ? LIMIT 1";
// Staff is judged by the membership role alone; holding a custom role does not bring a
// notification.
constexpr std::string_view kStaff =
    "SELECT user_id FROM group_members WHERE group_id = ? AND role IN ('owner','admin','moderator')";
constexpr std::string_view kCountMember = "SELECT COUNT(*) FROM group_members WHERE group_id = ? AND user_id = ?";

// Given both for an unknown text and for the id of a group that is not public, so the answer does
// not reveal that such a group exists.
constexpr std::string_view kInvalidCode = "Code ou lien d'invitation invalide";
constexpr std::string_view kUsedUp = "Cette invitation a expiré (nombre d'utilisations atteint)";
// Shares its prefix with the sentence for a new request, so both outcomes can be recognised as
// pending although they arrive as failures.
constexpr std::string_view kAlreadyPending = "PENDING_APPROVAL:Une demande est déjà en attente pour ce groupe.";
constexpr std::string_view kRequestSent =
    "PENDING_APPROVAL:Demande envoyée \u2014 un admin du groupe doit l'approuver.";

struct JoinSecurity {
    bool require_approval = false;
    bool require_js_challenge = false;
    bool honeypot_enabled = false;
};
constexpr std::string_view record_name(const JoinSecurity*) {
    return "JoinSecurity";
}
template <typename V, typename R>
requires same_record<R, JoinSecurity>
void visit(V& v, R& r) {
    // These keys are in snake case, while SecuritySetArgs takes the same flags in camel case; the
    // two spellings are separate parts of the command interface.
    v.field("require_approval", r.require_approval);
    v.field("require_js_challenge", r.require_js_challenge);
    v.field("honeypot_enabled", r.honeypot_enabled);
}

// A group that never saved its settings has no row and gets all flags false: no approval, no
// challenge, no honeypot.
JoinSecurity read_join_security(Ctx& ctx, std::string_view group_id) {
    const auto row = db_step("group_security_config select", [&] { return ctx.db().query_one(kSecurity, group_id); });
    if (!row) return {};
    return {bool_or(*row, "require_approval"), bool_or(*row, "require_js_challenge"),
            bool_or(*row, "honeypot_enabled")};
}

// The tables a join touches, before any transaction.
void ensure_join_prerequisites(Ctx& ctx) {
    // Comes first because each following step needs the database.
    ctx.require_db();
    ensure_invite_codes_table(ctx);
    ensure_group_join_tables(ctx);
    ensure_groups_schema(ctx);
    ensure_custom_roles_tables(ctx);
}

// A plain read outside any transaction, good for an early answer only; admit_member reports an
// existing membership again during the admission.
bool is_member(Ctx& ctx, std::string_view group_id, std::int32_t user_id) {
    return db_step(texts::kDatabaseErrorLabel, [&] {
               auto row = ctx.db().query_one(kCountMember, group_id, user_id);
               return row ? row->i64(0) : std::int64_t{0};
           }) > 0;
}

// Counts one use of the code on the join's transaction; a code that ran out
// meanwhile refuses (and the transaction rolls back).
void count_code_use(db::Connection& tx, const std::optional<std::string>& code) {
    // A join by public group id has no invitation, so there is nothing to count.
    if (!code) return;
    const auto counted = tx_step(texts::kDatabaseErrorLabel, [&] { return tx.exec(kCountUse, *code); });
    // The update always changes the row it matches, so zero rows means the condition failed. With
    // max_uses 5 and uses 4, two joins can both pass read_invitation; the first raises uses to 5,
    // the second then finds 5 < 5 false and is refused.
    if (counted.affected_rows == 0) fail(std::string(kUsedUp));
}

// The admission and the use of the code commit together. The ban is checked
// again here, under the pair's guard row, so that a ban made while this join
// ran is never passed by. Answers false when the user already had a row.
bool join_under_guard(Ctx& ctx, std::string_view label, std::string_view group_id, std::int32_t user_id,
                      const std::optional<std::string>& code) {
    // The transaction is opened inside the lambda, so each run of the lambda starts with a fresh
    // one.
    return db_transaction_step(label, [&] {
        auto tx = ctx.db().begin();
        const auto admission = tx_step(label, [&] { return admit_member(*tx, group_id, user_id); });
        if (admission == Admission::Banned) fail(std::string(kBannedFromGroup));
        // Leaves before the use is counted and without a commit, so joining twice does not spend a
        // second use of the code.
        if (admission == Admission::AlreadyMember) return false;
        // Must stay between the admission and the commit: a refusal here also undoes the
        // membership row just added.
        count_code_use(*tx, code);
        tx_step(label, [&] { tx.commit(); });
        return true;
    });
}

// Stores a pending request and tells the group's staff, in one transaction
// with the use of the code; always ends on one of the pending sentences.
[[noreturn]] void request_to_join(Ctx& ctx, std::string_view group_id, std::string_view group_name,
                                  std::int32_t user_id, const std::optional<std::string>& code) {
    auto tx = db_step(texts::kDatabaseErrorLabel, [&] { return ctx.db().begin(); });
    const auto inserted =
        db_step("INSERT group_join_requests", [&] { return tx->exec(kInsertRequest, group_id, user_id); });
    // Comes before the use is counted, so repeating a pending request costs the invitation
    // nothing.
    if (inserted.affected_rows == 0) fail(std::string(kAlreadyPending));
    count_code_use(*tx, code);
    // The name only serves the notification text; if it cannot be read, the request still goes
    // through with an empty name.
    const auto username = best_effort(kLog, "requester name", [&] {
                              auto row = tx->query_one(kUsername, user_id);
                              return row ? row->str(0) : std::string();
                          }).value_or(std::string());
    const auto staff = db_step(texts::kDatabaseErrorLabel, [&] { return tx->query(kStaff, group_id); });
    std::string quoted_id(group_id);
    // Double quotes are dropped because the id is pasted into a JSON string below, where one would
    // end the string early: `a"b` becomes `ab`.
    quoted_id.erase(std::remove(quoted_id.begin(), quoted_id.end(), '"'), quoted_id.end());
    const auto body = fmt::format("{} souhaite rejoindre « {} ».", username, group_name);
    // Doubled braces are fmt's escape for single ones, so the id g1 gives {"group_id":"g1"}.
    const auto payload = fmt::format(R"({{"group_id":"{}"}})", quoted_id);
    for (const auto& row : staff) {
        const auto recipient = row.i32(0);
        // A requester who is also found among the staff is not told about their own request.
        if (recipient == user_id) continue;
        db_step(texts::kDatabaseErrorLabel, [&] {
            insert_notification(*tx, recipient, "group_join_request", "Nouvelle demande d'adhésion", body, payload);
        });
    }
    // A failure before this point leaves no request, no counted use and no notification behind.
    db_step(texts::kDatabaseErrorLabel, [&] { tx.commit(); });
    // Success is also reported through fail. It has to follow the commit, since leaving earlier
    // would drop the stored request.
    fail(std::string(kRequestSent));
}

// The invitation behind a code, or nothing when the text is no code.
struct Invitation {
    std::string group_id;
};

// Tells three cases apart: no row returns nothing, so the caller may try the text as a group id; a
// used-up or expired code fails at once; otherwise the group's id is returned. No lock is taken,
// so count_code_use has the last word on the uses.
std::optional<Invitation> read_invitation(Ctx& ctx, const std::string& code) {
    const auto row = db_step(texts::kDatabaseErrorLabel, [&] { return ctx.db().query_one(kInvitation, code); });
    if (!row) return std::nullopt;
    const auto max_uses = opt_i32_or_none(*row, "max_uses");
    // A NULL `max_uses` means no limit. With a limit of 5, uses 4 passes and uses 5 is refused.
    // This test precedes the expiry, so a code that is both used up and expired is reported as
    // used up.
    if (max_uses && i32_or(*row, "uses") >= *max_uses) fail(std::string(kUsedUp));
    if (i64_or(*row, "expired") != 0) fail("Cette invitation a expiré");
    return Invitation{str_or(*row, "group_id")};
}

// The honeypot and the script token are optional: whether their absence or content matters depends
// on the group's settings, not on the reading of the arguments.
struct GroupJoinArgs {
    SessionToken token;
    std::string code;
    std::optional<std::string> honeypot;
    std::optional<std::string> js_token;
};
constexpr std::string_view record_name(const GroupJoinArgs*) {
    return "GroupJoinArgs";
}
template <typename V, typename R>
requires same_record<R, GroupJoinArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("code", r.code);
    v.field("honeypot", r.honeypot);
    v.field("jsToken", r.js_token);
}

GroupCard group_join(Ctx& ctx, const Caller& me, const GroupJoinArgs& r) {
    const auto& pasted = r.code;
    const auto& honeypot = r.honeypot;
    const auto& js_token = r.js_token;
    const auto uid = me.user_id;
    ensure_join_prerequisites(ctx);
    // Counted before the code is looked up, so attempts with wrong codes fall under the rate limit
    // too.
    check_action_rate(ctx, uid, ActionKind::GroupJoin);
    const auto code = extract_invite_code(pasted);
    // Reached with an empty code when the pasted text is blank.
    if (code.empty()) fail("Le code d'invitation est obligatoire");
    const auto invitation = read_invitation(ctx, code);
    // Without an invitation the text itself is tried as a group id; the privacy check below is
    // what limits this to public groups.
    const auto group_id = invitation ? invitation->group_id : code;
    const auto group = db_step(texts::kDatabaseErrorLabel, [&] { return ctx.db().query_one(kGroupRow, group_id); });
    // A text that is no code names a group by its id, and only a public one.
    if (!group || (!invitation && str_or(*group, "privacy") != "public")) fail(std::string(kInvalidCode));
    // The acquired connection is a temporary, released at the end of this statement, so it is not
    // held through the rest of the join.
    refuse_banned(*ctx.db().acquire(), group_id, uid);
    if (is_member(ctx, group_id, uid)) fail("Tu fais déjà partie de ce groupe");
    const auto security = read_join_security(ctx, group_id);
    // A field holding only white space counts as untouched; anything else is taken as filled in by
    // a bot.
    if (security.honeypot_enabled && honeypot && !trim_ws(*honeypot).empty()) fail("Demande rejetée (signal anti-bot)");
    // The token is compared with the extracted code, not the pasted link. A missing token fails
    // like a wrong one, but only when the group requires the challenge.
    if (security.require_js_challenge && !(js_token && is_valid_join_challenge(trim_ws(*js_token), code)))
        fail("Challenge non résolu, recharge le modal et réessaie");
    // Set only for a real invitation; passing a group id on as a code would match no row in
    // count_code_use and refuse the join as used up.
    const auto used_code = invitation ? std::optional<std::string>(code) : std::nullopt;
    // Does not return, so the admission below runs only for groups without approval.
    if (security.require_approval) request_to_join(ctx, group_id, str_or(*group, "name"), uid, used_code);
    // False means another join of the same user got in after the is_member check, hence the same
    // sentence as above.
    if (!join_under_guard(ctx, "Erreur rejoindre groupe ", group_id, uid, used_code))
        fail("Tu fais déjà partie de ce groupe");
    return group_card_of(*group, group_id);
}

// The direct join offered on a public group's preview: no code, no honeypot
// or challenge; approval still applies.
Nothing group_join_by_id(Ctx& ctx, const Caller& me, const TokenGroupArgs& r) {
    const auto& group_id = r.group_id;
    const auto uid = me.user_id;
    ensure_join_prerequisites(ctx);
    const auto group = check_read(kLog, "public group", [&] { return ctx.db().query_one(kPublicGroup, group_id); });
    // check_read wraps the query's own optional in a second one, so both layers must hold a value
    // before the row is used.
    if (!group || !*group) fail(std::string(kGroupNotFound));
    check_action_rate(ctx, uid, ActionKind::GroupJoin);
    refuse_banned(*ctx.db().acquire(), group_id, uid);
    // Unlike group_join, an existing member gets a plain success here, so repeating the call is
    // harmless to the caller.
    if (is_member(ctx, group_id, uid)) return nullptr;
    if (read_join_security(ctx, group_id).require_approval)
        request_to_join(ctx, group_id, str_or(**group, "name"), uid, std::nullopt);
    // The result is ignored on purpose of the same rule: already being a member counts as having
    // joined.
    join_under_guard(ctx, "Erreur ajout membre ", group_id, uid, std::nullopt);
    return nullptr;
}

JoinSecurity group_security_get(Ctx& ctx, const Caller&, const TokenGroupArgs& r) {
    const auto group_id = checked_group_id(r.group_id);
    const auto uid = require_session(ctx, r.token);
    ctx.require_db();
    ensure_group_join_tables(ctx);
    // Reading the settings takes membership or platform admin rank; changing them goes through the
    // stricter check in group_security_set.
    if (!is_group_member(ctx, group_id, uid) && !is_platform_admin(ctx, uid))
        fail("Permission insuffisante (membre requis)");
    return read_join_security(ctx, group_id);
}

struct SecuritySetArgs {
    SessionToken token;
    std::string group_id;
    bool require_approval = false;
    bool require_js_challenge = false;
    bool honeypot_enabled = false;
};
constexpr std::string_view record_name(const SecuritySetArgs*) {
    return "SecuritySetArgs";
}
template <typename V, typename R>
requires same_record<R, SecuritySetArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("groupId", r.group_id);
    v.field("requireApproval", r.require_approval);
    v.field("requireJsChallenge", r.require_js_challenge);
    v.field("honeypotEnabled", r.honeypot_enabled);
}

// Replaces all three flags together and returns the values it wrote without reading them back.
JoinSecurity group_security_set(Ctx& ctx, const Caller&, const SecuritySetArgs& r) {
    const auto group_id = checked_group_id(r.group_id);
    const JoinSecurity wanted{r.require_approval, r.require_js_challenge, r.honeypot_enabled};
    const auto uid = require_session(ctx, r.token);
    ctx.require_db();
    ensure_group_join_tables(ctx);
    // Must precede the upsert, which itself checks no rights.
    require_group_manage_guild(ctx, group_id, uid);
    db_step("group_security_config upsert", [&] {
        ctx.db().exec(kUpsertSecurity, group_id, wanted.require_approval, wanted.require_js_challenge,
                      wanted.honeypot_enabled);
    });
    return wanted;
}

}  // namespace

void ensure_group_join_tables(Ctx& ctx) {
    ensure_once(ctx, "group_join_tables", [&] {
        auto conn = ctx.db().acquire();
        db_step("group_security_config create", [&] { exec_schema_change(*conn, kCreateSecurity); });
        db_step("group_join_requests create", [&] { exec_schema_change(*conn, kCreateRequests); });
    });
}

// "x/y/AB12" gives "AB12" and "AB12" stays as it is. With "AB12/" nothing follows the slash, so
// the whole text is kept, slash included.
std::string extract_invite_code(std::string_view pasted) {
    const auto text = trim_ws(pasted);
    const auto slash = text.rfind('/');
    if (slash != std::string_view::npos && slash + 1 < text.size()) return std::string(text.substr(slash + 1));
    return std::string(text);
}

// For the code "ABCDEFGHIJ", "t1:k3f:ABCDEFGH" is accepted. "t1::ABCDEFGH" fails for its empty
// middle part, and "t1:K3F:ABCDEFGH" for its capitals.
bool is_valid_join_challenge(std::string_view token, std::string_view code) {
    constexpr std::string_view kPrefix = "t1:";
    // Starting at 0, substr is valid on a token shorter than the prefix as well; it just compares
    // unequal.
    if (token.substr(0, kPrefix.size()) != kPrefix) return false;
    token.remove_prefix(kPrefix.size());
    const auto colon = token.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    const auto base36 = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); };
    if (!std::all_of(token.begin(), token.begin() + static_cast<std::ptrdiff_t>(colon), base36)) return false;
    // Everything after the second colon is compared, so extra text at the end makes the token
    // fail.
    return token.substr(colon + 1) == utf8_prefix(code, 8);
}

const ModuleDescriptor& joining_module() {
    // The two security commands declare no session need because they call require_session
    // themselves, after checking the group id.
    static constexpr CommandBinding kCommands[] = {
        {.name = "group_join", .fn = bind<group_join>(), .needs = Needs::Session},
        {.name = "group_join_by_id", .fn = bind<group_join_by_id>(), .needs = Needs::Session},
        {.name = "group_security_get", .fn = bind<group_security_get>(), .needs = Needs::None},
        {.name = "group_security_set", .fn = bind<group_security_set>(), .needs = Needs::None},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_group_join_tables", ensure_group_join_tables}};
    static constexpr ModuleDescriptor kModule{"group_joining", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
