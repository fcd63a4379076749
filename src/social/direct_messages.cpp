#include "social/direct_messages.hpp"

#include <algorithm>

#include "accounts/tiers.hpp"
#include "core/count_guards.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "social/friendships.hpp"
#include "social/message_records.hpp"
#include "social/privacy.hpp"
#include "social/profile_columns.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"dm"};

constexpr std::size_t kMaxMessageChars = 4000;
constexpr std::int64_t kNewContactsPerHour = 5;
constexpr std::int64_t kDefaultListLimit = 100;
constexpr std::int64_t kMaxListLimit = 500;

constexpr std::string_view kRefused = "Tu ne peux pas envoyer de message à cet utilisateur.";
// A block or a policy that cannot be read keeps the message back without
// telling the sender that the recipient refuses him.
constexpr std::string_view kMessageCheckUnavailable =
    "Impossible de vérifier pour le moment si tu peux écrire à cet utilisateur, réessaie dans un instant.";

// `idx_recipient_sender` serves the per-peer unread counts, the read mark
// and the inbox's incoming half; `idx_pair_created` the outgoing half and
// the history.
constexpr std::string_view kCreateDirectMessages =
    "CREATE TABLE IF NOT EXISTS `direct_messages` ("
    "`id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT, "
    "`sender_id` INT NOT NULL, "
    "`recipient_id` INT NOT NULL, "
    "`content` TEXT NOT NULL, "
    "`created_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "`read_at` TIMESTAMP NULL DEFAULT NULL, "
    "PRIMARY KEY (`id`), "
    "KEY `idx_pair_created` (`sender_id`, `recipient_id`, `created_at`), "
    "KEY `idx_recipient_new` (`recipient_id`, `read_at`), "
    "KEY `idx_recipient_sender` (`recipient_id`, `sender_id`, `read_at`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci";

// The inbox's counts name the recipient index (the server may otherwise take
// the pair index and sort every message of the pair): a table made before
// the index gets it.
constexpr std::string_view kAddRecipientIndex =
    "CREATE INDEX IF NOT EXISTS `idx_recipient_sender` ON `direct_messages` (`recipient_id`, `sender_id`, "
    "`read_at`)";

// The inbox kept on write: one row per user and peer, holding the newest
// message id between them (either direction), so that the inbox is read by
// key whatever the history's length. The row (0, 0) marks the summary as
// built from the messages that were there before it.
constexpr std::string_view kCreateConversations =
    "CREATE TABLE IF NOT EXISTS `dm_conversations` ("
    "`user_id` INT NOT NULL, "
    "`peer_id` INT NOT NULL, "
    "`last_message_id` BIGINT UNSIGNED NOT NULL, "
    "PRIMARY KEY (`user_id`, `peer_id`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci";
constexpr std::string_view kSummaryBuilt = "SELECT 1 FROM dm_conversations WHERE user_id = 0 AND peer_id = 0";
constexpr std::string_view kBackfillOutgoing =
    "INSERT INTO dm_conversations (user_id, peer_id, last_message_id) "
    "SELECT sender_id, recipient_id, MAX(id) FROM direct_messages GROUP BY sender_id, recipient_id "
    "ON DUPLICATE KEY UPDATE last_message_id = GREATEST(last_message_id, VALUES(last_message_id))";
constexpr std::string_view kBackfillIncoming =
    "INSERT INTO dm_conversations (user_id, peer_id, last_message_id) "
    "SELECT recipient_id, sender_id, MAX(id) FROM direct_messages GROUP BY recipient_id, sender_id "
    "ON DUPLICATE KEY UPDATE last_message_id = GREATEST(last_message_id, VALUES(last_message_id))";
constexpr std::string_view kMarkSummaryBuilt =
    "INSERT IGNORE INTO dm_conversations (user_id, peer_id, last_message_id) VALUES (0, 0, 0)";
// Both rows of a pair, the lower user id first, so that two sends of one
// pair in opposite directions lock them in the same order.
constexpr std::string_view kUpsertConversations =
    "INSERT INTO dm_conversations (user_id, peer_id, last_message_id) VALUES (?, ?, ?), (?, ?, ?) "
    "ON DUPLICATE KEY UPDATE last_message_id = GREATEST(last_message_id, VALUES(last_message_id))";

// Serialises one author's sends, so that two sends racing past the
// new-contact limit cannot both pass it. The recipient's row is held shared
// (its standing is read again before the commit): both rows are taken first,
// the lower id first, so that two sends of one pair in opposite directions
// never hold one row each while waiting for the other.
constexpr std::string_view kLockSender = "SELECT id FROM users WHERE id = ? FOR UPDATE";
constexpr std::string_view kShareAccount = "SELECT id FROM users WHERE id = ? LOCK IN SHARE MODE";
constexpr std::string_view kCountRecentToRecipient =
    "SELECT COUNT(*) FROM direct_messages WHERE sender_id = ? AND recipient_id = ? "
    "AND created_at >= NOW() - INTERVAL 1 HOUR";
constexpr std::string_view kCountNewContacts =
    "SELECT COUNT(DISTINCT dm.recipient_id) FROM direct_messages dm WHERE dm.sender_id = ? "
    "AND dm.created_at >= NOW() - INTERVAL 1 HOUR AND NOT EXISTS (SELECT 1 FROM friendships f "
    "WHERE f.status = 'accepted' AND ((f.user_a = ? AND f.user_b = dm.recipient_id) "
    "OR (f.user_a = dm.recipient_id AND f.user_b = ?)))";
constexpr std::string_view kInsertMessage =
    "INSERT INTO direct_messages (sender_id, recipient_id, content) VALUES (?, ?, ?)";
constexpr std::string_view kMessageTime =
    "SELECT DATE_FORMAT(created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at_s FROM direct_messages WHERE id = ?";

// The newest messages of the pair, each direction from its own index.
constexpr std::string_view kListMessages =
    "SELECT id, sender_id, recipient_id, content, created_at_s, read_at_s FROM ("
    "(SELECT id, sender_id, recipient_id, content, created_at, "
    "DATE_FORMAT(created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at_s, "
    "DATE_FORMAT(read_at, '%Y-%m-%dT%H:%i:%sZ') AS read_at_s FROM direct_messages "
    "WHERE sender_id = ? AND recipient_id = ? ORDER BY created_at DESC, id DESC LIMIT ?) "
    "UNION ALL "
    "(SELECT id, sender_id, recipient_id, content, created_at, "
    "DATE_FORMAT(created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at_s, "
    "DATE_FORMAT(read_at, '%Y-%m-%dT%H:%i:%sZ') AS read_at_s FROM direct_messages "
    "WHERE sender_id = ? AND recipient_id = ? ORDER BY created_at DESC, id DESC LIMIT ?)"
    ") pair ORDER BY created_at DESC, id DESC LIMIT ?";

// The caller's row is held shared first, as a send to the caller holds it
// before it writes its message: the messages' locks are never taken while a
// send waits for them with the row held. The pair's unread entries are
// walked on the recipient index, whatever the history's length.
constexpr std::string_view kMarkRead =
    "UPDATE direct_messages FORCE INDEX (`idx_recipient_sender`) SET read_at = CURRENT_TIMESTAMP "
    "WHERE recipient_id = ? AND sender_id = ? AND read_at IS NULL";

// The inbox from its summary: the newest message of each conversation by
// key (when that message is gone, the newest one left between the two, by
// the pair's indexes), the unread count from the unread entries of the
// recipient index, then the peer's display fields (newest profile row).
// The inbox is every client's poll: a conversation's unread messages are
// counted up to kMaxCountedUnread (when the kMaxCountedUnread-th newest of
// them, walked to on the recipient index, is there, the count is that;
// otherwise the fewer ones are counted), so that a flood of unread messages
// costs no more than the badge can show.
constexpr int kMaxCountedUnread = 100;
const std::string kConversations = fmt::format(
    "SELECT c.peer_id, peer.username AS peer_pseudo, "
    "COALESCE(NULLIF(TRIM(peer.nickname), ''), peer.username) AS peer_nickname, "
    "up.username_style AS peer_username_style, "
    "COALESCE(NULLIF(TRIM(peer.avatar_url), ''), up.avatar) AS peer_avatar, "
    "last.content AS last_message, last.sender_id AS last_author, "
    "DATE_FORMAT(last.created_at, '%Y-%m-%dT%H:%i:%sZ') AS last_at, "
    "COALESCE((SELECT {0} FROM direct_messages d3 FORCE INDEX (idx_recipient_sender) WHERE d3.recipient_id = "
    "c.user_id AND d3.sender_id = c.peer_id AND d3.read_at IS NULL ORDER BY d3.id DESC LIMIT 1 OFFSET {1}), (SELECT "
    "COUNT(*) FROM direct_messages d2 FORCE INDEX (idx_recipient_sender) WHERE d2.recipient_id = c.user_id AND "
    "d2.sender_id = c.peer_id AND d2.read_at IS NULL)) AS unread_count "
    "FROM dm_conversations c "
    "JOIN direct_messages last ON last.id = COALESCE("
    "(SELECT k.id FROM direct_messages k WHERE k.id = c.last_message_id), "
    "NULLIF(GREATEST("
    "COALESCE((SELECT MAX(o.id) FROM direct_messages o WHERE o.sender_id = c.user_id AND o.recipient_id = c.peer_id), "
    "0), "
    "COALESCE((SELECT MAX(i.id) FROM direct_messages i WHERE i.sender_id = c.peer_id AND i.recipient_id = c.user_id), "
    "0)"
    "), 0)) "
    "JOIN users peer ON peer.id = c.peer_id "
    "LEFT JOIN user_profiles up ON up.id = (SELECT np.id FROM user_profiles np WHERE np.user_id = peer.id "
    "ORDER BY np.updated_at DESC, np.id DESC LIMIT 1) "
    "WHERE c.user_id = ? "
    "ORDER BY last.created_at DESC, last.id DESC",
    kMaxCountedUnread, kMaxCountedUnread - 1);

// One message of a pair; read_at is null while unread.
struct DirectMessage {
    std::uint64_t id = 0;
    std::int32_t sender_id = 0;
    std::int32_t recipient_id = 0;
    std::string content;
    std::string created_at;
    std::optional<std::string> read_at;
};
constexpr std::string_view record_name(const DirectMessage*) {
    return "DirectMessage";
}
template <typename V, typename R>
requires same_record<R, DirectMessage>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("sender_id", r.sender_id);
    v.field("recipient_id", r.recipient_id);
    v.field("content", r.content);
    v.field("created_at", r.created_at);
    v.field("read_at", r.read_at);
}

DirectMessage direct_message_row(const db::Row& row) {
    const auto id = row.find("id");
    return DirectMessage{id && !row.is_null(*id) ? row.u64(*id) : 0,
                         i32_or(row, "sender_id"),
                         i32_or(row, "recipient_id"),
                         str_or(row, "content"),
                         str_or(row, "created_at_s"),
                         opt_str_or_none(row, "read_at_s")};
}

struct DmSendArgs {
    SessionToken token;
    std::int32_t recipient_id = 0;
    std::string content;
};
constexpr std::string_view record_name(const DmSendArgs*) {
    return "DmSendArgs";
}
template <typename V, typename R>
requires same_record<R, DmSendArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("recipientId", r.recipient_id);
    v.field("content", r.content);
}

struct DmMessagesArgs {
    SessionToken token;
    std::int32_t peer_user_id = 0;
    std::optional<std::int64_t> limit;
};
constexpr std::string_view record_name(const DmMessagesArgs*) {
    return "DmMessagesArgs";
}
template <typename V, typename R>
requires same_record<R, DmMessagesArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("peerUserId", r.peer_user_id);
    v.field("limit", r.limit);
}

struct DmPeerArgs {
    SessionToken token;
    std::int32_t peer_user_id = 0;
};
constexpr std::string_view record_name(const DmPeerArgs*) {
    return "DmPeerArgs";
}
template <typename V, typename R>
requires same_record<R, DmPeerArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("peerUserId", r.peer_user_id);
}

// The trimmed message, or the refusal.
std::string checked_content(std::string_view raw) {
    const auto content = trim_ws(raw);
    if (content.empty()) fail("Message vide.");
    if (utf8_length(content) > kMaxMessageChars) fail("Message trop long (max {} caractères).", kMaxMessageChars);
    return std::string(content);
}

// The pair's friendship; one that cannot be read keeps the message back.
FriendStatus pair_status(db::Connection& conn, std::int32_t me, std::int32_t peer) {
    try {
        return lookup_friend_status(conn, me, peer);
    } catch (const std::exception& e) {
        fail_unread_check(kLog, "dm_send friendship", e, kMessageCheckUnavailable);
    }
}

// The recipient's message policy: "everyone", "friends" or "nobody"; one
// that cannot be read keeps the message back.
std::string recipient_policy(Ctx& ctx, std::int32_t recipient) {
    try {
        return read_privacy(ctx, recipient, "dm_send privacy").dm_policy;
    } catch (const std::exception& e) {
        fail_unread_check(kLog, "dm_send privacy", e, kMessageCheckUnavailable);
    }
}

void require_policy_allows(std::string_view policy, FriendStatus status) {
    if (policy == "nobody" || (policy != "everyone" && status != FriendStatus::Accepted)) fail(std::string(kRefused));
}

bool is_unlimited_tier(std::string_view tier) {
    return tier == "contributor" || tier == "official" || tier == "owner";
}

// A count of the anti-spam rule; one that cannot be read keeps the message
// back, as a block that cannot be read does.
template <typename... T>
std::int64_t spam_count(db::Connection& conn, std::string_view sql, T&&... values) {
    try {
        auto row = conn.query_one(sql, std::forward<T>(values)...);
        return row ? row->i64(0) : std::int64_t{0};
    } catch (const std::exception& e) {
        fail_unread_check(kLog, "dm_send count", e, kMessageCheckUnavailable);
    }
}

// The new-contact rule of accounts below the contributor tier: at most five
// non-friends opened per sliding hour; friends and recent contacts pass.
void require_new_contact_allowance(db::Connection& conn, std::int32_t me, std::int32_t recipient, FriendStatus status) {
    if (status == FriendStatus::Accepted) return;
    if (spam_count(conn, kCountRecentToRecipient, me, recipient) > 0) return;
    if (spam_count(conn, kCountNewContacts, me, me, me) >= kNewContactsPerHour)
        fail(
            "Limite anti-spam atteinte : un compte Normal peut contacter {} nouvelles personnes par heure. Tu peux "
            "toujours répondre à tes conversations et écrire à tes amis.",
            kNewContactsPerHour);
}

DirectMessage dm_send(Ctx& ctx, const Caller& caller, const DmSendArgs& r) {
    const auto recipient = r.recipient_id;
    const auto& raw_content = r.content;
    const auto me = caller.user_id;
    if (recipient == me) fail("Tu ne peux pas t'écrire à toi-même.");
    const auto content = checked_content(raw_content);
    ctx.require_db();
    require_target_account(ctx, recipient);
    ensure_direct_messages_table(ctx);
    ensure_friendships_table(ctx);
    ensure_privacy_table(ctx);
    const auto policy = recipient_policy(ctx, recipient);
    const auto unlimited = is_unlimited_tier(fetch_tier_trust(ctx, me).tier);
    if (!unlimited) ensure_count_guards(ctx);
    const auto id = db_transaction_step("dm_send insert", [&] {
        auto tx = ctx.db().begin();
        if (recipient < me) tx->query(kShareAccount, recipient);
        tx->query(kLockSender, me);
        if (recipient > me) tx->query(kShareAccount, recipient);
        // The hourly allowance of new contacts counts the sender's messages.
        if (!unlimited) write_count_guard(*tx, "dm_new_contacts", me);
        const auto status = pair_status(*tx, me, recipient);
        if (status == FriendStatus::Blocked) fail(std::string(kRefused));
        require_policy_allows(policy, status);
        if (!unlimited) require_new_contact_allowance(*tx, me, recipient, status);
        const auto inserted = tx->exec(kInsertMessage, me, recipient, content);
        const auto id = inserted.last_insert_id;
        const auto low = std::min(me, recipient), high = std::max(me, recipient);
        tx->exec(kUpsertConversations, low, high, id, high, low, id);
        tx.commit();
        return id;
    });
    const auto created_at = db_step("dm_send fetch", [&] {
        auto row = ctx.db().query_one(kMessageTime, id);
        if (!row) throw db::DbError("message introuvable");
        return str_or(*row, "created_at_s");
    });
    return DirectMessage{id, me, recipient, content, created_at, std::nullopt};
}

std::int64_t list_limit(const std::optional<std::int64_t>& limit) {
    return limit ? std::clamp(*limit, std::int64_t{1}, kMaxListLimit) : kDefaultListLimit;
}

std::vector<DirectMessage> dm_messages_list(Ctx& ctx, const Caller& caller, const DmMessagesArgs& r) {
    const auto peer = r.peer_user_id;
    const auto limit = list_limit(r.limit);
    const auto me = caller.user_id;
    ctx.require_db();
    ensure_direct_messages_table(ctx);
    const auto rows = db_step("dm_messages_list",
                              [&] { return ctx.db().query(kListMessages, me, peer, limit, peer, me, limit, limit); });
    // Read newest first, answered oldest first.
    std::vector<DirectMessage> out;
    out.reserve(rows.size());
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) out.push_back(direct_message_row(*it));
    return out;
}

Nothing dm_mark_read(Ctx& ctx, const Caller& caller, const DmPeerArgs& r) {
    const auto peer = r.peer_user_id;
    const auto me = caller.user_id;
    ctx.require_db();
    ensure_direct_messages_table(ctx);
    db_transaction_step("dm_mark_read", [&] {
        auto tx = ctx.db().begin();
        tx->query(kShareAccount, me);
        tx->exec(kMarkRead, me, peer);
        tx.commit();
    });
    return nullptr;
}

std::vector<DmConversation> dm_conversations_list(Ctx& ctx, const Caller& caller, const NoArgs&) {
    const auto me = caller.user_id;
    ctx.require_db();
    ensure_direct_messages_table(ctx);
    ensure_username_style_column(ctx);
    const auto rows = db_step("dm_conversations_list", [&] { return ctx.db().query(kConversations, me); });
    std::vector<DmConversation> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(read_dm_conversation(row));
    return out;
}

}  // namespace

void ensure_direct_messages_table(Ctx& ctx) {
    ensure_once(ctx, "dm", [&] {
        db_step("direct_messages create", [&] {
            auto conn = ctx.db().acquire();
            exec_schema_change(*conn, kCreateDirectMessages);
            exec_schema_change(*conn, kAddRecipientIndex);
            exec_schema_change(*conn, kCreateConversations);
            // A database that already holds messages gets the summary of its
            // conversations once; a start cut short builds it again (it is
            // idempotent) until the mark is written.
            if (!conn->query_one(kSummaryBuilt)) {
                conn->exec(kBackfillOutgoing);
                conn->exec(kBackfillIncoming);
                conn->exec(kMarkSummaryBuilt);
            }
        });
    });
}

const ModuleDescriptor& direct_messages_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "dm_send", .fn = bind<dm_send>(), .needs = Needs::Session},
        {.name = "dm_messages_list", .fn = bind<dm_messages_list>(), .needs = Needs::Session},
        {.name = "dm_mark_read", .fn = bind<dm_mark_read>(), .needs = Needs::Session},
        {.name = "dm_conversations_list", .fn = bind<dm_conversations_list>(), .needs = Needs::Session},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_direct_messages_table", ensure_direct_messages_table}};
    static constexpr ModuleDescriptor kModule{"direct_messages", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
