#include "parties/party_invitations.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/sql_text.hpp"
#include "core/text.hpp"
#include "parties/party_access.hpp"
#include "parties/party_admission.hpp"
#include "parties/party_tables.hpp"
#include "social/notifications.hpp"

namespace qzn {

namespace {

constexpr const char* kInvitationNotFound = "Invitation introuvable.";
constexpr const char* kAlreadyHandled = "Cette invitation a déjà été traitée.";

// The notification title's column holds 180 characters.
constexpr std::size_t kNotificationTitleLimit = 180;

constexpr std::string_view kCountMember = "SELECT COUNT(*) FROM group_party_members WHERE party_id = ? AND user_id = ?";
// Taken while the party row is locked, so that two senders never both find
// no pending invitation and both insert one.
constexpr std::string_view kLockInvitedParty = "SELECT title FROM group_parties WHERE id = ? FOR UPDATE";
constexpr std::string_view kFindPending =
    "SELECT id FROM party_invitations WHERE party_id = ? AND to_user_id = ? AND status = 'pending' LIMIT 1";
constexpr std::string_view kInsertInvitation =
    "INSERT INTO party_invitations (party_id, from_user_id, to_user_id, status) VALUES (?, ?, ?, 'pending')";
// The invitee's notice; its body stays NULL.
constexpr std::string_view kInsertNotice =
    "INSERT INTO notifications (user_id, kind, title, body, payload_json) VALUES (?, 'party_invite', ?, NULL, ?)";
constexpr std::string_view kSenderName = "SELECT username FROM users WHERE id = ? LIMIT 1";

constexpr std::string_view kInbox =
    "SELECT i.id, i.party_id, p.title AS party_title, COALESCE(p.public_code, '') AS party_code, i.from_user_id, "
    "uf.username AS from_pseudo, i.to_user_id, i.status, DATE_FORMAT(i.created_at, '%Y-%m-%dT%H:%i:%sZ') AS ts "
    "FROM party_invitations i JOIN group_parties p ON p.id = i.party_id JOIN users uf ON uf.id = i.from_user_id "
    "WHERE i.to_user_id = ? AND i.status = 'pending' ORDER BY i.created_at DESC, i.id DESC LIMIT 100";

constexpr std::string_view kReadInvitation =
    "SELECT party_id, from_user_id, to_user_id, status FROM party_invitations WHERE id = ? LIMIT 1";
// Every change of status is conditional on the invitation being pending
// still: of two answers at once, one changes it.
constexpr std::string_view kSetStatus =
    "UPDATE party_invitations SET status = ?, responded_at = NOW() WHERE id = ? AND status = 'pending'";

constexpr std::string_view kPartyContext = "SELECT group_id, visibility FROM group_parties WHERE id = ? LIMIT 1";
constexpr std::string_view kCandidateColumns =
    "SELECT u.id AS user_id, u.username AS pseudo, u.nickname, COALESCE(NULLIF(TRIM(u.avatar_url), ''), (SELECT "
    "up.avatar FROM user_profiles up WHERE up.user_id = u.id ORDER BY up.updated_at DESC, up.id DESC LIMIT 1)) AS "
    "avatar_url FROM users u ";
constexpr std::string_view kFriendsOfCaller =
    "WHERE u.id IN (SELECT f.user_b FROM friendships f WHERE f.user_a = ? AND f.status = 'accepted' UNION SELECT "
    "f.user_a FROM friendships f WHERE f.user_b = ? AND f.status = 'accepted') ";
constexpr std::string_view kMembersOfGroup =
    "WHERE u.id IN (SELECT gm.user_id FROM group_members gm WHERE gm.group_id COLLATE utf8mb4_unicode_ci = ?) ";
constexpr std::string_view kNotCallerNorInParty =
    "AND u.id <> ? AND NOT EXISTS (SELECT 1 FROM group_party_members pm WHERE pm.party_id = ? AND pm.user_id = u.id) "
    "ORDER BY u.username ASC LIMIT 500";
constexpr std::string_view kFriendCandidates = sql_join<kCandidateColumns, kFriendsOfCaller, kNotCallerNorInParty>;
constexpr std::string_view kGroupCandidates = sql_join<kCandidateColumns, kMembersOfGroup, kNotCallerNorInParty>;
constexpr std::string_view kPendingInvitees =
    "SELECT to_user_id FROM party_invitations WHERE party_id = ? AND status = 'pending'";

// The opening of every invitation command after the session: the pool and
// the invitation table (the party tables too: the commands read them).
void open_invitations(Ctx& ctx) {
    ctx.require_db();
    ensure_party_tables(ctx);
    ensure_party_invitations_table(ctx);
}

bool is_member_row(Ctx& ctx, std::int64_t party_id, std::int32_t user_id) {
    auto row = ctx.db().query_one(kCountMember, party_id, user_id);
    return row && row->i64(0) > 0;
}

std::string invitation_title(std::string_view sender, std::string_view party_title) {
    const auto title = sender.empty() ? fmt::format("Invitation à « {} »", party_title)
                                      : fmt::format("{} t'invite à « {} »", sender, party_title);
    return truncate_with_ellipsis(title, kNotificationTitleLimit);
}

json party_invite_send(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto party_id = a.i64("partyId");
    const auto to_user_id = a.i32("toUserId");
    const auto uid = require_session(ctx, token);
    if (to_user_id == uid) fail("Tu ne peux pas t'inviter toi-même.");
    open_invitations(ctx);
    ensure_notifications_tables(ctx);
    if (!is_party_host_or_admin(ctx, party_id, uid)) {
        // The sender's own membership decides: a count that cannot be read
        // refuses.
        const auto member =
            best_effort(kDbLog, "invite sender membership", [&] { return is_member_row(ctx, party_id, uid); });
        if (!member.value_or(false)) fail("Tu dois être membre de la partie pour y inviter quelqu'un.");
    }
    const auto invitee_in =
        best_effort(kDbLog, "invitee membership", [&] { return is_member_row(ctx, party_id, to_user_id); });
    if (invitee_in.value_or(false)) fail("Cette personne est déjà dans la partie.");
    const auto sender = best_effort(kDbLog, "invite sender name", [&] {
                            auto row = ctx.db().query_one(kSenderName, uid);
                            return row ? str_or(*row, "username") : std::string();
                        }).value_or(std::string());

    return db_transaction_step("INSERT invitation", [&] {
        auto tx = ctx.db().begin();
        auto party = tx->query_one(kLockInvitedParty, party_id);
        if (!party) fail(kPartyNotFound);
        if (auto pending = tx->query_one(kFindPending, party_id, to_user_id)) return json(pending->i64(0));
        const auto invitation_id =
            static_cast<std::int64_t>(tx->exec(kInsertInvitation, party_id, uid, to_user_id).last_insert_id);
        const auto payload =
            fmt::format(R"({{"party_id":{},"invitation_id":{},"from_user_id":{}}})", party_id, invitation_id, uid);
        // The invitation stands even when its notice cannot be written (a
        // failed statement leaves the transaction open; a deadlock does not).
        try {
            tx->exec(kInsertNotice, to_user_id, invitation_title(sender, str_or(*party, "title")), payload);
        } catch (const db::DbError& e) {
            if (is_deadlock(e)) throw;
            kDbLog.warn("party_invite notification: {}", e.what());
        }
        tx.commit();
        return json(invitation_id);
    });
}

json invitation_json(const db::Row& row) {
    return json{
        {"id", i64_or(row, "id")},
        {"party_id", i64_or(row, "party_id")},
        {"party_title", str_or(row, "party_title")},
        {"party_code", str_or(row, "party_code")},
        {"from_user_id", i32_or(row, "from_user_id")},
        {"from_pseudo", str_or(row, "from_pseudo")},
        {"to_user_id", i32_or(row, "to_user_id")},
        {"status", str_or(row, "status", "pending")},
        {"created_at", str_or(row, "ts")},
    };
}

json party_invite_inbox(Ctx& ctx, const Args& a) {
    const auto uid = require_session(ctx, a);
    open_invitations(ctx);
    const auto rows = db_step("SELECT inbox", [&] { return ctx.db().query(kInbox, uid); });
    json out = json::array();
    for (const auto& row : rows) out.push_back(invitation_json(row));
    return out;
}

// The invitation's row, or "Invitation introuvable.".
db::Row read_invitation(Ctx& ctx, std::int64_t invitation_id) {
    auto row = db_step("SELECT invite", [&] { return ctx.db().query_one(kReadInvitation, invitation_id); });
    if (!row) fail(kInvitationNotFound);
    return std::move(*row);
}

void set_status(db::Connection& conn, std::string_view status, std::int64_t invitation_id) {
    if (conn.exec(kSetStatus, status, invitation_id).affected_rows == 0) fail(kAlreadyHandled);
}

json party_invite_respond(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto invitation_id = a.i64("invitationId");
    const bool accept = a.boolean("accept");
    const auto uid = require_session(ctx, token);
    open_invitations(ctx);
    const auto invitation = read_invitation(ctx, invitation_id);
    if (i32_or(invitation, "to_user_id") != uid) fail("Cette invitation ne t'est pas adressée.");
    if (str_or(invitation, "status") != "pending") fail(kAlreadyHandled);
    if (!accept) {
        auto conn = ctx.db().acquire();
        db_step("UPDATE invite declined", [&] { set_status(*conn, "declined", invitation_id); });
        return nullptr;
    }
    // Accepting follows the rule of joining, and the status changes on the
    // same transaction as the membership.
    admit_party_member(ctx, i64_or(invitation, "party_id"), uid,
                       [&](db::Connection& tx) { set_status(tx, "accepted", invitation_id); });
    return nullptr;
}

json party_invite_cancel(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto invitation_id = a.i64("invitationId");
    const auto uid = require_session(ctx, token);
    open_invitations(ctx);
    const auto invitation = read_invitation(ctx, invitation_id);
    if (str_or(invitation, "status") != "pending") fail(kAlreadyHandled);
    if (i32_or(invitation, "from_user_id") != uid &&
        !is_party_host_or_admin(ctx, i64_or(invitation, "party_id"), uid)) {
        fail("Tu ne peux pas annuler cette invitation.");
    }
    auto conn = ctx.db().acquire();
    db_step("UPDATE invite cancel", [&] { set_status(*conn, "cancelled", invitation_id); });
    return nullptr;
}

json candidate_json(const db::Row& row, const std::vector<std::int32_t>& pending) {
    const auto user_id = i32_or(row, "user_id");
    return json{
        {"user_id", user_id},
        {"pseudo", str_or(row, "pseudo")},
        {"nickname", text_or_null(row, "nickname")},
        {"avatar_url", text_or_null(row, "avatar_url")},
        {"already_invited", std::find(pending.begin(), pending.end(), user_id) != pending.end()},
    };
}

json party_invite_candidates(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto party_id = a.i64("partyId");
    const auto uid = require_session(ctx, token);
    open_invitations(ctx);
    auto party = db_step("SELECT party ctx", [&] { return ctx.db().query_one(kPartyContext, party_id); });
    if (!party) fail(kPartyNotFound);
    const auto group_id = str_or(*party, "group_id");
    const bool is_public = str_or(*party, "visibility", "group") == "public";
    require_party_group_access(ctx, party_id, uid);
    const auto rows = db_step("SELECT invite candidates", [&] {
        return is_public ? ctx.db().query(kFriendCandidates, uid, uid, uid, party_id)
                         : ctx.db().query(kGroupCandidates, group_id, uid, party_id);
    });
    std::vector<std::int32_t> pending;
    best_effort(kDbLog, "pending invitees", [&] {
        for (const auto& row : ctx.db().query(kPendingInvitees, party_id)) pending.push_back(row.i32(0));
    });
    json out = json::array();
    for (const auto& row : rows) out.push_back(candidate_json(row, pending));
    return out;
}

}  // namespace

const ModuleDescriptor& party_invitations_module() {
    static constexpr CommandBinding kCommands[] = {
        {"party_invite_candidates", party_invite_candidates}, {"party_invite_send", party_invite_send},
        {"party_invite_inbox", party_invite_inbox},           {"party_invite_respond", party_invite_respond},
        {"party_invite_cancel", party_invite_cancel},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_party_invitations_table", ensure_party_invitations_table}};
    static constexpr ModuleDescriptor kModule{"party_invitations", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
