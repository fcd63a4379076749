/*
 * Keeps the one `friendships` row that two users share and moves it between pending, accepted and
 * blocked, with no row meaning no relation. Each command parses the other member's id into a
 * `Pair`, makes sure the table exists, then runs one conditional statement whose WHERE clause
 * decides whether the change is allowed. Sending and accepting also write notifications, inside
 * the same transaction as the row. The lookups at the end read the same row from one viewer's
 * side, and sending a request uses them to choose between accepting, inserting and doing nothing.
 */
#include "social/friendships.hpp"

#include <algorithm>

#include <charconv>

#include "accounts/tiers.hpp"
#include "core/binding.hpp"
#include "core/count_guards.hpp"
#include "core/db_steps.hpp"
#include "core/texts.hpp"
#include "core/guards.hpp"
#include "social/notifications.hpp"
#include "social/privacy.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"friends"};

// One row per pair: `user_a` holds the lower id and `user_b` the higher, so `uk_pair` catches a
// duplicate whichever side wrote first. `initiator` is the sender of a pending request or the
// author of a block; accepting changes only the status, so a friendship keeps its sender there.
constexpr std::string_view kCreateFriendships =
    "CREATE TABLE IF NOT EXISTS `friendships` ("
    "`id` INT UNSIGNED NOT NULL AUTO_INCREMENT, "
    "`user_a` INT NOT NULL, "
    "`user_b` INT NOT NULL, "
    "`status` ENUM('pending','accepted','blocked') NOT NULL DEFAULT 'pending', "
    "`initiator` INT NOT NULL, "
    "`created_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "`updated_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`id`), "
    "UNIQUE KEY `uk_pair` (`user_a`, `user_b`), "
    "KEY `idx_user_a` (`user_a`), "
    "KEY `idx_user_b` (`user_b`), "
    "KEY `idx_status` (`status`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

// The lower id must be bound first, or an existing row is not found.
constexpr std::string_view kPairRow = "SELECT status, initiator FROM friendships WHERE user_a = ? AND user_b = ?";
// Finds the notification by its payload text, so the bound value must come from
// `friend_request_payload`, which also built the stored one. The `read_at IS NULL` test keeps the
// time of a first reading.
constexpr std::string_view kMarkRequestRead =
    "UPDATE notifications SET read_at = NOW() WHERE user_id = ? AND kind = 'friend_request' AND read_at IS NULL "
    "AND payload_json = ?";

// A block or a friendship reads the same from both sides; only a pending request depends on the
// viewer. With initiator 8 in the pair (3, 8), viewer 8 gets `PendingOut` and viewer 3 gets
// `PendingIn`.
FriendStatus status_from_row(const db::Row& row, std::int32_t viewer) {
    const auto status = str_or(row, "status");
    if (status == "blocked") return FriendStatus::Blocked;
    if (status == "accepted") return FriendStatus::Accepted;
    if (status == "pending")
        return i32_or(row, "initiator") == viewer ? FriendStatus::PendingOut : FriendStatus::PendingIn;
    return FriendStatus::None;
}

// The caller and the other member of a pair, ordered as the table keeps it.
struct Pair {
    std::int32_t caller;
    std::int32_t peer;
    // Caller 8 and peer 3 give a = 3 and b = 8, the same as caller 3 and peer 8. Binding `caller`
    // and `peer` directly would miss rows or store a second, reversed one.
    std::int32_t a() const { return std::min(caller, peer); }
    std::int32_t b() const { return std::max(caller, peer); }
};

constexpr std::string_view kPendingSentLastHour =
    "SELECT COUNT(*) FROM friendships WHERE initiator = ? AND status = 'pending' AND created_at >= NOW() - "
    "INTERVAL 1 HOUR";
// IGNORE turns a clash on `uk_pair` into zero affected rows instead of an error, which is how
// `create_request` learns that another row got there first.
constexpr std::string_view kInsertRequest =
    "INSERT IGNORE INTO friendships (user_a, user_b, status, initiator) VALUES (?, ?, 'pending', ?)";
// The `initiator` test keeps senders from accepting their own requests, and the status test makes
// a second accept change nothing.
constexpr std::string_view kAcceptRequest =
    "UPDATE friendships SET status = 'accepted' WHERE user_a = ? AND user_b = ? AND status = 'pending' AND "
    "initiator <> ?";
// Has no `initiator` test, so either member can end a pending request: the recipient declines it,
// the sender withdraws it.
constexpr std::string_view kDeletePending =
    "DELETE FROM friendships WHERE user_a = ? AND user_b = ? AND status = 'pending'";
constexpr std::string_view kDeleteAccepted =
    "DELETE FROM friendships WHERE user_a = ? AND user_b = ? AND status = 'accepted'";
constexpr std::string_view kDeleteOwnBlock =
    "DELETE FROM friendships WHERE user_a = ? AND user_b = ? AND status = 'blocked' AND initiator = ?";
// A block by the other member stays his: only its author lifts it.
constexpr std::string_view kBlock =
    "INSERT INTO friendships (user_a, user_b, status, initiator) VALUES (?, ?, 'blocked', ?) ON DUPLICATE KEY "
    "UPDATE initiator = IF(status = 'blocked', initiator, VALUES(initiator)), status = 'blocked'";
// A nickname that is empty or only spaces counts as absent and gives way to the username.
constexpr std::string_view kDisplayName =
    "SELECT COALESCE(NULLIF(TRIM(nickname), ''), username) FROM users WHERE id = ?";
// Whether the two users have a friend in common.
constexpr std::string_view kMutualFriend =
    "SELECT 1 FROM friendships f1 JOIN friendships f2 ON IF(f1.user_a = ?, f1.user_b, f1.user_a) = "
    "IF(f2.user_a = ?, f2.user_b, f2.user_a) WHERE f1.status = 'accepted' AND (f1.user_a = ? OR f1.user_b = ?) "
    "AND f2.status = 'accepted' AND (f2.user_a = ? OR f2.user_b = ?) LIMIT 1";

constexpr std::string_view kUnknownUser = "Un utilisateur";
constexpr std::int64_t kHourlyRequests = 10;

// A user id sent as decimal text: an optional sign, then digits only, within
// the signed 32-bit range; no white space.
std::int32_t parse_user_id_text(std::string_view text, std::string_view refusal) {
    // `from_chars` does not accept a leading plus, so it is removed here: "+12" is read as 12.
    const bool plus = !text.empty() && text.front() == '+';
    if (plus) text.remove_prefix(1);
    // A minus is skipped only when no plus came before it, so "+-5" is refused, as is a lone "-"
    // that leaves no digits.
    const auto digits = text.substr(!plus && !text.empty() && text.front() == '-' ? 1 : 0);
    const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), is_digit)) fail(std::string(refusal));
    std::int32_t value = 0;
    // Parses `text`, not `digits`, so that the minus counts and -2147483648 still fits. 2147483648
    // is all digits but out of range, and is refused through `ec`.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) fail(std::string(refusal));
    return value;
}

// The other member's id comes as decimal text: the token is read, then the
// id's text, then the session is checked, then the id parsed.
struct FriendTargetArgs {
    SessionToken token;
    std::string target_user_id;
};
constexpr std::string_view record_name(const FriendTargetArgs*) {
    return "FriendTargetArgs";
}
template <typename V, typename R>
requires same_record<R, FriendTargetArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("targetUserId", r.target_user_id);
}

// Differs from `FriendTargetArgs` in the field name callers send, `peerUserId`, and so in the
// refusal text. Accept, decline, remove and unblock take this one; send and block take the other.
struct FriendPeerArgs {
    SessionToken token;
    std::string peer_user_id;
};
constexpr std::string_view record_name(const FriendPeerArgs*) {
    return "FriendPeerArgs";
}
template <typename V, typename R>
requires same_record<R, FriendPeerArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("peerUserId", r.peer_user_id);
}

// The caller's side comes from the checked `Caller`, not from the request's arguments.
Pair target_pair(const Caller& me, const FriendTargetArgs& r) {
    return Pair{me.user_id, parse_user_id_text(r.target_user_id, "target_user_id invalide")};
}

Pair peer_pair(const Caller& me, const FriendPeerArgs& r) {
    return Pair{me.user_id, parse_user_id_text(r.peer_user_id, "peer_user_id invalide")};
}

// The name only fills a notification's wording, so a failed read, a missing account and a NULL all
// end in `kUnknownUser` rather than stopping the request.
std::string display_name_of(Ctx& ctx, std::int32_t user_id) {
    auto name = best_effort(kLog, "display name", [&] {
        auto row = ctx.db().query_one(kDisplayName, user_id);
        return row && !row->is_null(0) ? row->str(0) : std::string(kUnknownUser);
    });
    return name ? *name : std::string(kUnknownUser);
}

bool exempt_from_request_limit(std::string_view tier) {
    return tier == "contributor" || tier == "official" || tier == "owner";
}

// Refuses a new request the target's privacy choice does not allow.
void check_request_policy(Ctx& ctx, const Pair& pair) {
    // The choice read is the peer's, not the caller's. A value other than the two named below
    // falls through to the refusal.
    const auto policy = read_privacy(ctx, pair.peer, "friend_send_request").friend_request_policy;
    if (policy == "everyone") return;
    if (policy == "friends-of-friends") {
        auto mutual = db_step("friend_send_request", [&] {
            // The first two values pick the other member in `f1` and `f2`, the next two tie `f1`
            // to the caller and the last two tie `f2` to the peer. For caller 2 and peer 9, the
            // accepted rows (2, 5) and (5, 9) both yield 5 and match.
            return ctx.db().query_one(kMutualFriend, pair.caller, pair.peer, pair.caller, pair.caller, pair.peer,
                                      pair.peer);
        });
        if (mutual) return;
    }
    fail("Cette personne n'accepte pas de demandes d'ami.");
}

// Whether the sender's new requests count against the hourly limit.
enum class RequestLimit { Counted, Exempt };

RequestLimit request_limit_of(Ctx& ctx, std::int32_t caller) {
    return exempt_from_request_limit(fetch_tier_trust(ctx, caller).tier) ? RequestLimit::Exempt : RequestLimit::Counted;
}

// In the request's transaction, before the count: the sender's guard row, so
// that two of his requests racing through two nodes of a cluster conflict
// when they commit and the later one, run again, counts the other. A count
// that cannot be read keeps the request back.
void check_request_limit(db::Connection& tx, std::int32_t caller) {
    write_count_guard(tx, "friend_requests", caller);
    std::int64_t count = 0;
    try {
        auto row = tx.query_one(kPendingSentLastHour, caller);
        count = row ? row->i64(0) : 0;
    } catch (const std::exception& e) {
        fail_unread_check(kLog, "request count", e, texts::kLimitCheckUnavailable);
    }
    // The count is taken before the insert: with 9 already there the tenth request passes, with 10
    // the next is refused.
    if (count >= kHourlyRequests)
        fail("Limite anti-spam atteinte : {} demandes d'ami par heure pour un compte Normal.", kHourlyRequests);
}

// Turns the peer's pending request to the caller into a friendship; the
// request's notification is marked read and the peer told, in one
// transaction. Answers whether a friendship was made.
bool accept_request(Ctx& ctx, const Pair& pair, std::string_view label) {
    // Read ahead of the transaction, so that a transaction step that is run again does not repeat
    // it.
    const auto name = display_name_of(ctx, pair.caller);
    return db_transaction_step(label, [&] {
        auto tx = ctx.db().begin();
        const auto changed = tx->exec(kAcceptRequest, pair.a(), pair.b(), pair.caller);
        // Runs even when no row changed, so the notification of a request that is already gone is
        // cleared too.
        tx->exec(kMarkRequestRead, pair.caller, friend_request_payload(pair.peer));
        // Only a real change tells the peer; accepting twice does not send a second notification.
        if (changed.affected_rows > 0) {
            insert_notification(*tx, pair.peer, "friend_accept", "Demande d'ami acceptée",
                                fmt::format("{} a accepté ta demande d'ami.", name),
                                friend_request_payload(pair.caller));
        }
        tx.commit();
        return changed.affected_rows > 0;
    });
}

// A new pending request and its notification, in one transaction, within
// the sender's hourly limit. Answers false when a row for the pair appeared
// meanwhile (nothing written).
bool create_request(Ctx& ctx, const Pair& pair, RequestLimit limit) {
    const auto name = display_name_of(ctx, pair.caller);
    // Comes before `begin()`, because a schema change inside a MySQL transaction would commit it
    // implicitly.
    if (limit == RequestLimit::Counted) ensure_count_guards(ctx);
    return db_transaction_step("friend_send_request", [&] {
        auto tx = ctx.db().begin();
        if (limit == RequestLimit::Counted) check_request_limit(*tx, pair.caller);
        const auto inserted = tx->exec(kInsertRequest, pair.a(), pair.b(), pair.caller);
        // Leaves without `commit()`, so the guard row's write is not kept either, and the caller
        // of this function reads the pair again.
        if (inserted.affected_rows == 0) return false;
        insert_notification(*tx, pair.peer, "friend_request", "Nouvelle demande d'ami",
                            fmt::format("{} souhaite t'ajouter en ami.", name), friend_request_payload(pair.caller));
        tx.commit();
        return true;
    });
}

Nothing friend_send_request(Ctx& ctx, const Caller& me, const FriendTargetArgs& r) {
    const auto pair = target_pair(me, r);
    if (pair.peer == pair.caller) fail("Tu ne peux pas t'ajouter toi-même");
    ctx.require_db();
    require_target_account(ctx, pair.peer);
    ensure_friendships_table(ctx);
    ensure_notifications_tables(ctx);
    // Two passes at most: a row that appears between the read and the insert
    // is answered as it stands.
    for (int pass = 0; pass < 2; ++pass) {
        // Read anew on each pass. If the first pass sees no row but the peer's own request lands
        // before the insert, the insert changes nothing and the second pass finds `PendingIn` and
        // accepts it.
        const auto status = lookup_friend_status(ctx, pair.caller, pair.peer);
        if (status == FriendStatus::PendingIn) {
            // Two people asking each other become friends at once; the privacy choice and the
            // hourly limit apply only to new requests.
            accept_request(ctx, pair, "friend_send_request");
            return nullptr;
        }
        // A request already sent, a friendship and a block all get the same plain answer as a
        // request just made, and nothing is written.
        if (status != FriendStatus::None) return nullptr;
        check_request_policy(ctx, pair);
        if (create_request(ctx, pair, request_limit_of(ctx, pair.caller))) return nullptr;
    }
    return nullptr;
}

Nothing friend_accept(Ctx& ctx, const Caller& me, const FriendPeerArgs& r) {
    const auto pair = peer_pair(me, r);
    ctx.require_db();
    require_target_account(ctx, pair.peer);
    ensure_friendships_table(ctx);
    ensure_notifications_tables(ctx);
    // The result is not used: accepting a request that no longer waits gives the same answer.
    accept_request(ctx, pair, "friend_accept");
    return nullptr;
}

// Does not require the peer's account to be available, so a request can still be cleared after its
// sender's account has gone.
Nothing friend_decline(Ctx& ctx, const Caller& me, const FriendPeerArgs& r) {
    const auto pair = peer_pair(me, r);
    ctx.require_db();
    ensure_friendships_table(ctx);
    db_step("friend_decline", [&] { return ctx.db().exec(kDeletePending, pair.a(), pair.b()); });
    // Marks only the caller's own notification. When a sender withdraws a request, the recipient's
    // one stays unread until `friend_requests_incoming` clears it.
    mark_friend_request_read(ctx, pair.caller, pair.peer);
    return nullptr;
}

Nothing friend_block(Ctx& ctx, const Caller& me, const FriendTargetArgs& r) {
    const auto pair = target_pair(me, r);
    if (pair.peer == pair.caller) fail("Tu ne peux pas te bloquer toi-même");
    ctx.require_db();
    ensure_friendships_table(ctx);
    // A block names its target in the pair's row and the feed's heads: an
    // account that is gone, being deleted or never was gets no such row.
    require_target_account(ctx, pair.peer);
    // Overwrites a pending or accepted row, so blocking also ends a friendship. `kBlock` must
    // assign `initiator` before `status`: MySQL applies these from left to right, and in the other
    // order the IF would already see 'blocked' and keep the old initiator.
    db_step("friend_block", [&] { return ctx.db().exec(kBlock, pair.a(), pair.b(), pair.caller); });
    return nullptr;
}

Nothing friend_remove(Ctx& ctx, const Caller& me, const FriendPeerArgs& r) {
    const auto pair = peer_pair(me, r);
    ctx.require_db();
    ensure_friendships_table(ctx);
    // Touches accepted rows only, from either side; a pending request or a block stays as it is.
    db_step("friend_remove", [&] { return ctx.db().exec(kDeleteAccepted, pair.a(), pair.b()); });
    return nullptr;
}

Nothing friend_unblock(Ctx& ctx, const Caller& me, const FriendPeerArgs& r) {
    const auto pair = peer_pair(me, r);
    ctx.require_db();
    ensure_friendships_table(ctx);
    // When the block is the peer's, no row matches and the answer is the same. Lifting a block
    // deletes the row, so an earlier friendship does not come back.
    db_step("friend_unblock", [&] { return ctx.db().exec(kDeleteOwnBlock, pair.a(), pair.b(), pair.caller); });
    return nullptr;
}

}  // namespace

std::string_view friend_status_text(FriendStatus status) {
    switch (status) {
        case FriendStatus::PendingOut: return "pending_out";
        case FriendStatus::PendingIn: return "pending_in";
        case FriendStatus::Accepted: return "accepted";
        case FriendStatus::Blocked: return "blocked";
        case FriendStatus::None: break;
    }
    // Placed after the switch so that a value outside the enumerators also gets a text.
    return "none";
}

// IF NOT EXISTS makes a repeated run harmless, for instance when another process has already
// created the table.
void ensure_friendships_table(Ctx& ctx) {
    ensure_once(ctx, "friends", [&] {
        db_step("friendships create", [&] { return exec_schema_change(*ctx.db().acquire(), kCreateFriendships); });
    });
}

// Works on the connection it is given and does not create the table, so whoever calls it directly
// must have ensured that first. A user paired with themselves is `None` without a query.
FriendStatus lookup_friend_status(db::Connection& conn, std::int32_t viewer, std::int32_t other) {
    if (viewer == other) return FriendStatus::None;
    auto row = db_step("friendships lookup",
                       [&] { return conn.query_one(kPairRow, std::min(viewer, other), std::max(viewer, other)); });
    return row ? status_from_row(*row, viewer) : FriendStatus::None;
}

FriendStatus lookup_friend_status(Ctx& ctx, std::int32_t viewer, std::int32_t other) {
    // Repeats the test of the other overload to spare the table check and a connection.
    if (viewer == other) return FriendStatus::None;
    ensure_friendships_table(ctx);
    auto conn = db_step("friendships lookup", [&] { return ctx.db().acquire(); });
    return lookup_friend_status(*conn, viewer, other);
}

// True whichever of the two made the block, so the order of the ids does not matter.
bool are_blocked(Ctx& ctx, std::int32_t a, std::int32_t b) {
    return lookup_friend_status(ctx, a, b) == FriendStatus::Blocked;
}

bool are_friends(Ctx& ctx, std::int32_t a, std::int32_t b) {
    return lookup_friend_status(ctx, a, b) == FriendStatus::Accepted;
}

// Doubled braces are fmt's escape for single ones: sender 42 gives {"from_user_id":42}.
// Notifications are matched on this text here and in the friend lists, so changing its form would
// leave stored ones unmatched.
std::string friend_request_payload(std::int32_t sender) {
    return fmt::format("{{\"from_user_id\":{}}}", sender);
}

// Best effort: a failure here does not undo or fail the command that called it.
void mark_friend_request_read(Ctx& ctx, std::int32_t recipient, std::int32_t sender) {
    best_effort(kLog, "friend request read",
                [&] { return ctx.db().exec(kMarkRequestRead, recipient, friend_request_payload(sender)); });
}

const ModuleDescriptor& friendships_module() {
    // Static, because the descriptor returned by reference refers to these arrays after the call
    // ends.
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_friendships_table", ensure_friendships_table}};
    static constexpr CommandBinding kCommands[] = {
        {.name = "friend_send_request", .fn = bind<friend_send_request>(), .needs = Needs::Session},
        {.name = "friend_accept", .fn = bind<friend_accept>(), .needs = Needs::Session},
        {.name = "friend_decline", .fn = bind<friend_decline>(), .needs = Needs::Session},
        {.name = "friend_block", .fn = bind<friend_block>(), .needs = Needs::Session},
        {.name = "friend_remove", .fn = bind<friend_remove>(), .needs = Needs::Session},
        {.name = "friend_unblock", .fn = bind<friend_unblock>(), .needs = Needs::Session},
    };
    static constexpr ModuleDescriptor kModule{"friendships", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
