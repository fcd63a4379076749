/*
 * Serves the invitations to a party: whom one can invite, sending, the invitee's inbox, answering
 * and cancelling. The commands open the pool and the tables through open_invitations before they
 * read or write an invitation. An invitation starts as 'pending' and leaves that status once, for
 * 'accepted', 'declined' or 'cancelled', through set_status, whose conditional update settles
 * answers given at the same time. Senders take turns on the locked party row, and accepting hands
 * the status change over to the transaction that admits the member.
 */
#include "parties/party_invitations.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/sql_text.hpp"
#include "core/text.hpp"
#include "core/texts.hpp"
#include "parties/party_access.hpp"
#include "parties/party_admission.hpp"
#include "parties/party_records.hpp"
#include "parties/party_tables.hpp"
#include "social/notifications.hpp"

namespace qzn {

namespace {

// "Invitation introuvable.", which screens tell apart by its key.
constexpr const char* kInvitationNotFound = texts::kInvitationNotFound.data();
// Answers both the early check on the status read and an update that found nothing pending, so
// being late reads the same whichever of them notices it.
constexpr const char* kAlreadyHandled = "Cette invitation a déjà été traitée.";

// The notification title's column holds 180 characters.
constexpr std::size_t kNotificationTitleLimit = 180;

constexpr std::string_view kCountMember = "SELECT COUNT(*) FROM group_party_members WHERE party_id = ? AND user_id = ?";
// Taken while the party row is locked, so that two senders never both find
// no pending invitation and both insert one.
constexpr std::string_view kLockInvitedParty = "SELECT title FROM group_parties WHERE id = ? FOR UPDATE";
// Only a pending row counts, so a person who declined, or whose invitation was cancelled, can be
// invited again. The sender is not compared: one pending invitation per person and party is
// enough, whoever sent it.
constexpr std::string_view kFindPending =
    "SELECT id FROM party_invitations WHERE party_id = ? AND to_user_id = ? AND status = 'pending' LIMIT 1";
constexpr std::string_view kInsertInvitation =
    "INSERT INTO party_invitations (party_id, from_user_id, to_user_id, status) VALUES (?, ?, ?, 'pending')";
// The invitee's notice; its body stays NULL.
constexpr std::string_view kInsertNotice =
    "INSERT INTO notifications (user_id, kind, title, body, payload_json) VALUES (?, 'party_invite', ?, NULL, ?)";
constexpr std::string_view kSenderName = "SELECT username FROM users WHERE id = ? LIMIT 1";

// The inner joins leave out an invitation whose party or sender no longer has a row. The 100
// newest are kept, the higher id first among equal times.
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
// The avatar is the account's own when it is not blank, else that of the latest updated profile
// row. The closing space here and after the WHERE parts keeps the words apart once the pieces are
// joined.
constexpr std::string_view kCandidateColumns =
    "SELECT u.id AS user_id, u.username AS pseudo, u.nickname, COALESCE(NULLIF(TRIM(u.avatar_url), ''), (SELECT "
    "up.avatar FROM user_profiles up FORCE INDEX (idx_user_profiles_user) WHERE up.user_id = u.id ORDER BY "
    "up.updated_at DESC, up.id DESC LIMIT 1)) AS "
    "avatar_url FROM users u ";
// A friendship is one row with the caller on either side, so both directions are read and the
// caller's id is bound twice.
constexpr std::string_view kFriendsOfCaller =
    "WHERE u.id IN (SELECT f.user_b FROM friendships f WHERE f.user_a = ? AND f.status = 'accepted' UNION SELECT "
    "f.user_a FROM friendships f WHERE f.user_b = ? AND f.status = 'accepted') ";
// The comparison runs under the named collation, whatever the column's own is.
constexpr std::string_view kMembersOfGroup =
    "WHERE u.id IN (SELECT gm.user_id FROM group_members gm WHERE gm.group_id COLLATE utf8mb4_unicode_ci = ?) ";
// Takes the caller, then the party. Beyond 500 people the list is cut in order of username.
constexpr std::string_view kNotCallerNorInParty =
    "AND u.id <> ? AND NOT EXISTS (SELECT 1 FROM group_party_members pm WHERE pm.party_id = ? AND pm.user_id = u.id) "
    "ORDER BY u.username ASC LIMIT 500";
// The placeholders are, in order, caller, caller, caller, party; the group form below takes group,
// caller, party. They are bound by position in party_invite_candidates, so a change to a piece
// must be followed there.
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

// A failed read throws, and the caller decides what that means: it refuses a sender, but does not
// hold back an invitation to someone else.
bool is_member_row(Ctx& ctx, std::int64_t party_id, std::int32_t user_id) {
    auto row = ctx.db().query_one(kCountMember, party_id, user_id);
    return row && row->i64(0) > 0;
}

// An empty sender stands for a name that could not be read, and the sentence then does without it.
// With sender "lea" and party "Duo" the title is "lea t'invite à « Duo »".
std::string invitation_title(std::string_view sender, std::string_view party_title) {
    const auto title = sender.empty() ? fmt::format("Invitation à « {} »", party_title)
                                      : fmt::format("{} t'invite à « {} »", sender, party_title);
    return truncate_with_ellipsis(title, kNotificationTitleLimit);
}

struct InviteSendArgs {
    SessionToken token;
    std::int64_t party_id = 0;
    std::int32_t to_user_id = 0;
};
constexpr std::string_view record_name(const InviteSendArgs*) {
    return "InviteSendArgs";
}
template <typename V, typename R>
requires same_record<R, InviteSendArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("partyId", r.party_id);
    v.field("toUserId", r.to_user_id);
}

// The id of the invitation sent, or of the one already pending.
std::int64_t party_invite_send(Ctx& ctx, const Caller& me, const InviteSendArgs& r) {
    const auto party_id = r.party_id;
    const auto to_user_id = r.to_user_id;
    const auto uid = me.user_id;
    // Needs no table, so it is answered before any is opened.
    if (to_user_id == uid) fail("Tu ne peux pas t'inviter toi-même.");
    open_invitations(ctx);
    require_target_account(ctx, to_user_id);
    // Made here, ahead of the transaction below: creating a table inside it would commit it
    // implicitly and release the lock on the party.
    ensure_notifications_tables(ctx);
    // The host and admins may invite without a membership row of their own; the others need one.
    if (!is_party_host_or_admin(ctx, party_id, uid)) {
        // The sender's own membership decides: a count that cannot be read
        // refuses.
        const auto member =
            check_read(kDbLog, "invite sender membership", [&] { return is_member_row(ctx, party_id, uid); });
        if (!member.value_or(false)) fail("Tu dois être membre de la partie pour y inviter quelqu'un.");
    }
    // The reverse of the sender's check: a count that cannot be read is taken as "not in the
    // party", and the invitation goes on.
    const auto invitee_in =
        best_effort(kDbLog, "invitee membership", [&] { return is_member_row(ctx, party_id, to_user_id); });
    if (invitee_in.value_or(false)) fail("Cette personne est déjà dans la partie.");
    const auto sender = best_effort(kDbLog, "invite sender name", [&] {
                            auto row = ctx.db().query_one(kSenderName, uid);
                            return row ? str_or(*row, "username") : std::string();
                        }).value_or(std::string());

    return db_transaction_step("INSERT invitation", [&] {
        auto tx = ctx.db().begin();
        // Comes before the plain read of the pending invitation. Under InnoDB's repeatable read
        // the first plain read fixes the snapshot, so one made before waiting here would hide the
        // invitation that another sender commits meanwhile.
        auto party = tx->query_one(kLockInvitedParty, party_id);
        if (!party) fail(kPartyNotFound);
        // Nothing has been written yet, so leaving without a commit loses nothing, and the invitee
        // gets no second notice. The id may be that of another sender's invitation.
        if (auto pending = tx->query_one(kFindPending, party_id, to_user_id)) return pending->i64(0);
        const auto invitation_id =
            static_cast<std::int64_t>(tx->exec(kInsertInvitation, party_id, uid, to_user_id).last_insert_id);
        // The doubled braces are fmt's escape for a single one: party 7, invitation 42 and sender
        // 3 give {"party_id":7,"invitation_id":42,"from_user_id":3}. Only integers go in, so no
        // JSON escaping is needed.
        const auto payload =
            fmt::format(R"({{"party_id":{},"invitation_id":{},"from_user_id":{}}})", party_id, invitation_id, uid);
        // The invitation stands even when its notice cannot be written (a
        // failed statement leaves the transaction open; a deadlock does not).
        try {
            tx->exec(kInsertNotice, to_user_id, invitation_title(sender, str_or(*party, "title")), payload);
        } catch (const db::DbError& e) {
            // A deadlock makes InnoDB roll back the whole transaction, the invitation included.
            // Swallowing it would commit nothing and return the id of a row that does not exist.
            if (is_deadlock(e)) throw;
            kDbLog.warn("party_invite notification: {}", e.what());
        }
        tx.commit();
        return invitation_id;
    });
}

struct PartyInvitation {
    std::int64_t id = 0;
    std::int64_t party_id = 0;
    std::string party_title;
    std::string party_code;
    std::int32_t from_user_id = 0;
    std::string from_pseudo;
    std::int32_t to_user_id = 0;
    std::string status;
    std::string created_at;
};
constexpr std::string_view record_name(const PartyInvitation*) {
    return "PartyInvitation";
}
template <typename V, typename R>
requires same_record<R, PartyInvitation>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("party_id", r.party_id);
    v.field("party_title", r.party_title);
    v.field("party_code", r.party_code);
    v.field("from_user_id", r.from_user_id);
    v.field("from_pseudo", r.from_pseudo);
    v.field("to_user_id", r.to_user_id);
    v.field("status", r.status);
    v.field("created_at", r.created_at);
}

// Fills the record by position, so the values must follow the order of its fields; two neighbours
// of the same type would swap without a compile error. The fallback "pending" agrees with the
// inbox query, which selects no other status.
PartyInvitation invitation_of(const db::Row& row) {
    return PartyInvitation{i64_or(row, "id"),         i64_or(row, "party_id"),          str_or(row, "party_title"),
                           str_or(row, "party_code"), i32_or(row, "from_user_id"),      str_or(row, "from_pseudo"),
                           i32_or(row, "to_user_id"), str_or(row, "status", "pending"), str_or(row, "ts")};
}

// The query is bound to the caller's own id, so no one reads another's inbox; without pending
// invitations the list is empty.
std::vector<PartyInvitation> party_invite_inbox(Ctx& ctx, const Caller& me, const NoArgs&) {
    open_invitations(ctx);
    const auto rows = db_step("SELECT inbox", [&] { return ctx.db().query(kInbox, me.user_id); });
    std::vector<PartyInvitation> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(invitation_of(row));
    return out;
}

// The invitation's row, or "Invitation introuvable.".
db::Row read_invitation(Ctx& ctx, std::int64_t invitation_id) {
    auto row = db_step("SELECT invite", [&] { return ctx.db().query_one(kReadInvitation, invitation_id); });
    if (!row) fail(kInvitationNotFound);
    return std::move(*row);
}

// Zero rows means that the invitation is unknown or no longer pending. Of an acceptance and a
// cancellation at once, the first changes one row; the second matches none and fails. Because it
// throws, a caller that runs it inside a transaction does not go on to commit.
void set_status(db::Connection& conn, std::string_view status, std::int64_t invitation_id) {
    if (conn.exec(kSetStatus, status, invitation_id).affected_rows == 0) fail(kAlreadyHandled);
}

struct InviteRespondArgs {
    SessionToken token;
    std::int64_t invitation_id = 0;
    bool accept = false;
};
constexpr std::string_view record_name(const InviteRespondArgs*) {
    return "InviteRespondArgs";
}
template <typename V, typename R>
requires same_record<R, InviteRespondArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("invitationId", r.invitation_id);
    v.field("accept", r.accept);
}

Nothing party_invite_respond(Ctx& ctx, const Caller& me, const InviteRespondArgs& r) {
    const auto invitation_id = r.invitation_id;
    const bool accept = r.accept;
    const auto uid = me.user_id;
    open_invitations(ctx);
    const auto invitation = read_invitation(ctx, invitation_id);
    // Checked before the status, so another account gets this refusal whatever became of the
    // invitation.
    if (i32_or(invitation, "to_user_id") != uid) fail("Cette invitation ne t'est pas adressée.");
    // Spares the work for an invitation that is plainly settled. The row can still change after
    // this read, so the decision belongs to set_status.
    if (str_or(invitation, "status") != "pending") fail(kAlreadyHandled);
    if (!accept) {
        // Declining is a single conditional statement, so it needs no transaction, unlike
        // accepting, which also writes a membership.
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

struct InviteCancelArgs {
    SessionToken token;
    std::int64_t invitation_id = 0;
};
constexpr std::string_view record_name(const InviteCancelArgs*) {
    return "InviteCancelArgs";
}
template <typename V, typename R>
requires same_record<R, InviteCancelArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("invitationId", r.invitation_id);
}

Nothing party_invite_cancel(Ctx& ctx, const Caller& me, const InviteCancelArgs& r) {
    const auto invitation_id = r.invitation_id;
    const auto uid = me.user_id;
    open_invitations(ctx);
    const auto invitation = read_invitation(ctx, invitation_id);
    if (str_or(invitation, "status") != "pending") fail(kAlreadyHandled);
    // The sender passes without a look at the party; for anyone else the right is asked of the
    // party the invitation belongs to, not of an id sent by the caller.
    if (i32_or(invitation, "from_user_id") != uid &&
        !is_party_host_or_admin(ctx, i64_or(invitation, "party_id"), uid)) {
        fail("Tu ne peux pas annuler cette invitation.");
    }
    auto conn = ctx.db().acquire();
    // The row is kept under its new status rather than deleted; the searches for pending
    // invitations no longer find it.
    db_step("UPDATE invite cancel", [&] { set_status(*conn, "cancelled", invitation_id); });
    return nullptr;
}

struct InviteCandidate {
    std::int32_t user_id = 0;
    std::string pseudo;
    std::optional<std::string> nickname;
    std::optional<std::string> avatar_url;
    // Also false when the pending invitations could not be read.
    bool already_invited = false;
};
constexpr std::string_view record_name(const InviteCandidate*) {
    return "InviteCandidate";
}
template <typename V, typename R>
requires same_record<R, InviteCandidate>
void visit(V& v, R& r) {
    v.field("user_id", r.user_id);
    v.field("pseudo", r.pseudo);
    v.field("nickname", r.nickname);
    v.field("avatar_url", r.avatar_url);
    v.field("already_invited", r.already_invited);
}

// `pending` holds the invitees of the whole party, whoever invited them, so the mark does not mean
// that this caller sent the invitation.
InviteCandidate candidate_of(const db::Row& row, const std::vector<std::int32_t>& pending) {
    const auto user_id = i32_or(row, "user_id");
    return InviteCandidate{user_id, str_or(row, "pseudo"), opt_str_or_none(row, "nickname"),
                           opt_str_or_none(row, "avatar_url"),
                           std::find(pending.begin(), pending.end(), user_id) != pending.end()};
}

std::vector<InviteCandidate> party_invite_candidates(Ctx& ctx, const Caller& me, const PartyIdArgs& r) {
    const auto party_id = r.party_id;
    const auto uid = me.user_id;
    open_invitations(ctx);
    auto party = db_step("SELECT party ctx", [&] { return ctx.db().query_one(kPartyContext, party_id); });
    if (!party) fail(kPartyNotFound);
    const auto group_id = str_or(*party, "group_id");
    // Decides where the candidates come from: the caller's friends for a public party, the members
    // of its group for any other. A missing visibility counts as "group", the narrower case.
    const bool is_public = str_or(*party, "visibility", "group") == "public";
    // Comes after the party was found, so an unknown id is answered with the party's own "not
    // found" text, and before any names are read.
    require_party_group_access(ctx, party_id, uid);
    const auto rows = db_step("SELECT invite candidates", [&] {
        return is_public ? ctx.db().query(kFriendCandidates, uid, uid, uid, party_id)
                         : ctx.db().query(kGroupCandidates, group_id, uid, party_id);
    });
    std::vector<std::int32_t> pending;
    // A failure only loses the marks: the list is still answered, and inviting someone again
    // returns the pending invitation instead of adding one.
    best_effort(kDbLog, "pending invitees", [&] {
        for (const auto& row : ctx.db().query(kPendingInvitees, party_id)) pending.push_back(row.i32(0));
    });
    std::vector<InviteCandidate> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(candidate_of(row, pending));
    return out;
}

}  // namespace

// With Needs::Session the caller is known before a command's body runs, so the bodies take the
// user from `me` and do not read the token among their arguments.
const ModuleDescriptor& party_invitations_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "party_invite_candidates", .fn = bind<party_invite_candidates>(), .needs = Needs::Session},
        {.name = "party_invite_send", .fn = bind<party_invite_send>(), .needs = Needs::Session},
        {.name = "party_invite_inbox", .fn = bind<party_invite_inbox>(), .needs = Needs::Session},
        {.name = "party_invite_respond", .fn = bind<party_invite_respond>(), .needs = Needs::Session},
        {.name = "party_invite_cancel", .fn = bind<party_invite_cancel>(), .needs = Needs::Session},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_party_invitations_table", ensure_party_invitations_table}};
    static constexpr ModuleDescriptor kModule{"party_invitations", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
