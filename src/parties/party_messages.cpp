#include "parties/party_messages.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/sql_text.hpp"
#include "core/text.hpp"
#include "parties/party_access.hpp"
#include "parties/party_channel_perms.hpp"
#include "parties/party_chat_tables.hpp"
#include "parties/party_roles.hpp"
#include "staff/content_policy.hpp"

namespace qzn {

namespace {

constexpr std::size_t kMessageMax = 4000;
constexpr std::int64_t kDefaultPage = 50;
constexpr std::int64_t kMaxPage = 200;
constexpr std::string_view kSourceKind = "party_chat";
constexpr const char* kMessageNotFound = "Message introuvable.";

// The message query: the message, its author's display data and a preview
// of the message it answers, in one statement. The author's style comes from
// the newest profile row, so a user with several rows is listed once.
constexpr std::string_view kMessageSelect =
    "SELECT m.id, m.channel_id, m.party_id, m.user_id, m.content, "
    "DATE_FORMAT(m.created_at, '%Y-%m-%dT%H:%i:%sZ') AS cts, DATE_FORMAT(m.edited_at, '%Y-%m-%dT%H:%i:%sZ') AS ets, "
    "DATE_FORMAT(m.deleted_at, '%Y-%m-%dT%H:%i:%sZ') AS dts, m.reply_to_message_id AS reply_id, "
    "COALESCE(u.username, CONCAT('user-', m.user_id)) AS pseudo, u.nickname AS nickname, "
    "(SELECT up.username_style FROM user_profiles up FORCE INDEX (idx_user_profiles_user) WHERE up.user_id = m.user_id "
    "ORDER BY up.updated_at DESC, up.id DESC LIMIT 1) AS username_style, u.avatar_url AS avatar, "
    "CASE WHEN r.id IS NULL THEN NULL ELSE COALESCE(ru.username, CONCAT('user-', r.user_id)) END AS reply_pseudo, "
    "CASE WHEN r.deleted_at IS NULL THEN r.content ELSE '' END AS reply_content, "
    "DATE_FORMAT(r.deleted_at, '%Y-%m-%dT%H:%i:%sZ') AS reply_deleted ";
constexpr std::string_view kFromMessage = "FROM party_messages m ";
// A page deep in a long channel would otherwise walk the primary key back
// from `beforeId` through every other channel's messages.
constexpr std::string_view kFromChannelPage = "FROM party_messages m FORCE INDEX (idx_party_messages_channel) ";
constexpr std::string_view kMessageJoins =
    "LEFT JOIN users u ON u.id = m.user_id LEFT JOIN party_messages r ON r.id = m.reply_to_message_id "
    "LEFT JOIN users ru ON ru.id = r.user_id ";
constexpr std::string_view kByIdEnding = "WHERE m.id = ? LIMIT 1";
constexpr std::string_view kLatestEnding = "WHERE m.channel_id = ? ORDER BY m.id DESC LIMIT ?";
constexpr std::string_view kEarlierEnding = "WHERE m.channel_id = ? AND m.id < ? ORDER BY m.id DESC LIMIT ?";
constexpr std::string_view kMessageById = sql_join<kMessageSelect, kFromMessage, kMessageJoins, kByIdEnding>;

// A page with the caller's reading of its channel in front, for the listing
// polled every few seconds: no row when the channel does not exist, one row
// without message when the page is empty.
constexpr std::string_view kReadingSelect = "SELECT ";
constexpr std::string_view kReadingPage = ", pg.* FROM ";
constexpr std::string_view kPageOpen = " LEFT JOIN (";
constexpr std::string_view kPageClose = ") pg ON TRUE WHERE c.id = ? ORDER BY pg.id DESC";
constexpr std::string_view kReadLatestPage =
    sql_join<kReadingSelect, kPartyChannelReadingColumns, kReadingPage, kPartyChannelReadingFrom, kPageOpen,
             kMessageSelect, kFromChannelPage, kMessageJoins, kLatestEnding, kPageClose>;
constexpr std::string_view kReadEarlierPage =
    sql_join<kReadingSelect, kPartyChannelReadingColumns, kReadingPage, kPartyChannelReadingFrom, kPageOpen,
             kMessageSelect, kFromChannelPage, kMessageJoins, kEarlierEnding, kPageClose>;

constexpr std::string_view kSelectChannelHead = "SELECT party_id, kind FROM party_channels WHERE id = ? LIMIT 1";
constexpr std::string_view kSelectReplyTarget = "SELECT id FROM party_messages WHERE id = ? AND channel_id = ? LIMIT 1";
constexpr std::string_view kInsertMessage =
    "INSERT INTO party_messages (channel_id, party_id, user_id, content, reply_to_message_id) VALUES (?, ?, ?, ?, ?)";
constexpr std::string_view kSelectForEdit =
    "SELECT channel_id, user_id, DATE_FORMAT(deleted_at, '%Y-%m-%dT%H:%i:%sZ') AS dts FROM party_messages WHERE id = ? "
    "LIMIT 1";
constexpr std::string_view kSelectForDelete =
    "SELECT party_id, user_id, DATE_FORMAT(deleted_at, '%Y-%m-%dT%H:%i:%sZ') AS dts FROM party_messages WHERE id = ? "
    "LIMIT 1";
constexpr std::string_view kUpdateContent =
    "UPDATE party_messages SET content = ?, edited_at = CURRENT_TIMESTAMP WHERE id = ?";
// The condition keeps the first deletion's time and user when two deletions race.
constexpr std::string_view kSoftDelete =
    "UPDATE party_messages SET deleted_at = CURRENT_TIMESTAMP, deleted_by = ? WHERE id = ? AND deleted_at IS NULL";

struct ChannelHead {
    std::int64_t party_id = 0;
    std::string kind;
};

// The channel's party and kind in one read; "Canal introuvable." or
// "SELECT party_channel: {e}".
ChannelHead read_channel(db::Connection& conn, std::int64_t channel_id) {
    const auto row = db_step("SELECT party_channel", [&] { return conn.query_one(kSelectChannelHead, channel_id); });
    if (!row) fail(kChannelNotFound);
    return {i64_or(*row, "party_id"), str_or(*row, "kind", "text")};
}

// The text to store: trimmed, not empty, at most 4000 characters.
std::string validate_message_text(std::string_view text) {
    const auto content = trim_ws(text);
    if (content.empty()) fail("Message vide.");
    if (utf8_length(content) > kMessageMax) fail("Message trop long (max {} caractères).", kMessageMax);
    return std::string(content);
}

std::int64_t page_size(std::optional<std::int64_t> limit) {
    if (!limit) return kDefaultPage;
    return std::clamp<std::int64_t>(*limit, 1, kMaxPage);
}

struct ChatListArgs {
    SessionToken token;
    std::int64_t channel_id = 0;
    std::optional<std::int64_t> before_id;
    std::optional<std::int64_t> limit;
};
constexpr std::string_view record_name(const ChatListArgs*) {
    return "ChatListArgs";
}
template <typename V, typename R>
requires same_record<R, ChatListArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("channelId", r.channel_id);
    v.field("beforeId", r.before_id);
    v.field("limit", r.limit);
}

std::vector<PartyMessage> party_chat_list(Ctx& ctx, const Caller& me, const ChatListArgs& r) {
    const auto channel_id = r.channel_id;
    const auto& before_id = r.before_id;
    const auto limit = page_size(r.limit);
    const auto caller = me.user_id;
    ctx.require_db();
    ensure_party_chat_tables(ctx);
    ensure_party_roles_tables(ctx);
    ensure_party_channel_perms_table(ctx);
    auto conn = ctx.db().acquire();
    // Polled every few seconds: the channel, its party, the caller's access,
    // bits and view right with the page in one read; the refusals come in
    // the order of the checks made one by one.
    const auto rows = db_step("SELECT party_channel", [&] {
        const auto c = caller;
        return before_id
                   ? conn->query(kReadEarlierPage, c, c, c, c, c, c, c, c, channel_id, *before_id, limit, channel_id)
                   : conn->query(kReadLatestPage, c, c, c, c, c, c, c, c, channel_id, limit, channel_id);
    });
    if (rows.empty()) fail(kChannelNotFound);
    const auto reading = party_channel_reading_from_row(rows.front(), caller);
    const auto& channel = reading.channel;
    require_party_access(channel.party, caller);
    if (channel.kind == "dedicated" && !is_party_host_or_admin(channel.party, caller) &&
        (reading.bits & party_permission::kManageServer) == 0)
        fail("Permission MANAGE_SERVER requise pour lire le channel serveur.");
    if (!reading.may_view) fail(std::string(capability_refusal(ChannelCapability::View)));
    std::vector<PartyMessage> out;
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        if (!row->is_null("id")) out.push_back(party_message_from_row(*row));
    }
    return out;
}

// The reply reference: the message when it lies in the same channel,
// otherwise none (the message is posted without it).
std::optional<std::int64_t> reply_target(db::Connection& conn, std::int64_t reply_to, std::int64_t channel_id) {
    const auto row =
        db_step("SELECT reply target", [&] { return conn.query_one(kSelectReplyTarget, reply_to, channel_id); });
    if (!row) return std::nullopt;
    return i64_or(*row, "id");
}

struct ChatSendArgs {
    SessionToken token;
    std::int64_t channel_id = 0;
    std::string content;
    std::optional<std::int64_t> reply_to_message_id;
};
constexpr std::string_view record_name(const ChatSendArgs*) {
    return "ChatSendArgs";
}
template <typename V, typename R>
requires same_record<R, ChatSendArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("channelId", r.channel_id);
    v.field("content", r.content);
    v.field("replyToMessageId", r.reply_to_message_id);
}

PartyMessage party_chat_send(Ctx& ctx, const Caller& me, const ChatSendArgs& r) {
    const auto channel_id = r.channel_id;
    const auto& content_arg = r.content;
    const auto& reply_to = r.reply_to_message_id;
    const auto caller = me.user_id;
    ctx.require_db();
    ensure_party_chat_tables(ctx);
    ChannelHead channel;
    std::string content;
    std::optional<std::int64_t> reply;
    {
        auto conn = ctx.db().acquire();
        channel = read_channel(*conn, channel_id);
        if (!is_party_member(*conn, channel.party_id, caller)) fail(kNotPartyMember);
        if (channel.kind == "dedicated" && !can_manage_party_server(*conn, channel.party_id, caller))
            fail("Permission MANAGE_SERVER requise pour le channel serveur.");
        require_party_channel_capability(*conn, channel.party_id, channel_id, caller, ChannelCapability::Send);
        content = validate_message_text(content_arg);
        if (reply_to) reply = reply_target(*conn, *reply_to, channel_id);
    }
    check_banned_words(ctx, caller, kSourceKind, std::to_string(channel_id), content);
    const auto id = db_step("INSERT party_message", [&] {
        return static_cast<std::int64_t>(
            ctx.db().exec(kInsertMessage, channel_id, channel.party_id, caller, content, reply).last_insert_id);
    });
    return load_party_message(ctx, id);
}

struct ChatEditArgs {
    SessionToken token;
    std::int64_t message_id = 0;
    std::string content;
};
constexpr std::string_view record_name(const ChatEditArgs*) {
    return "ChatEditArgs";
}
template <typename V, typename R>
requires same_record<R, ChatEditArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("messageId", r.message_id);
    v.field("content", r.content);
}

PartyMessage party_chat_edit(Ctx& ctx, const Caller& me, const ChatEditArgs& r) {
    const auto message_id = r.message_id;
    const auto& content_arg = r.content;
    const auto caller = me.user_id;
    ctx.require_db();
    ensure_party_chat_tables(ctx);
    const auto row = db_step("SELECT message", [&] { return ctx.db().query_one(kSelectForEdit, message_id); });
    if (!row) fail(kMessageNotFound);
    if (i32_or(*row, "user_id") != caller) fail("Tu ne peux modifier que tes propres messages.");
    if (opt_str_or_none(*row, "dts")) fail("Ce message a été supprimé.");
    const auto content = validate_message_text(content_arg);
    check_banned_words(ctx, caller, kSourceKind, std::to_string(i64_or(*row, "channel_id")), content);
    db_step("UPDATE party_message", [&] { ctx.db().exec(kUpdateContent, content, message_id); });
    return load_party_message(ctx, message_id);
}

struct ChatDeleteArgs {
    SessionToken token;
    std::int64_t message_id = 0;
};
constexpr std::string_view record_name(const ChatDeleteArgs*) {
    return "ChatDeleteArgs";
}
template <typename V, typename R>
requires same_record<R, ChatDeleteArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("messageId", r.message_id);
}

PartyMessage party_chat_delete(Ctx& ctx, const Caller& me, const ChatDeleteArgs& r) {
    const auto message_id = r.message_id;
    const auto caller = me.user_id;
    ctx.require_db();
    ensure_party_chat_tables(ctx);
    const auto row = db_step("SELECT message", [&] { return ctx.db().query_one(kSelectForDelete, message_id); });
    if (!row) fail(kMessageNotFound);
    const bool is_author = i32_or(*row, "user_id") == caller;
    if (!is_author && !is_party_host_or_admin(ctx, i64_or(*row, "party_id"), caller))
        fail("Réservé à l'auteur ou à un admin de la party.");
    if (!opt_str_or_none(*row, "dts"))
        db_step("UPDATE delete party_message", [&] { ctx.db().exec(kSoftDelete, caller, message_id); });
    return load_party_message(ctx, message_id);
}

}  // namespace

PartyMessage party_message_from_row(const db::Row& row) {
    PartyMessage m;
    m.deleted_at = opt_str_or_none(row, "dts");
    m.reply_to_id = opt_i64_or_none(row, "reply_id");
    m.id = i64_or(row, "id");
    m.channel_id = i64_or(row, "channel_id");
    m.party_id = i64_or(row, "party_id");
    m.user_id = i32_or(row, "user_id");
    m.author_pseudo = str_or(row, "pseudo");
    m.author_nickname = opt_str_or_none(row, "nickname");
    m.author_username_style = opt_str_or_none(row, "username_style");
    m.author_avatar = opt_str_or_none(row, "avatar");
    if (!m.deleted_at) m.content = str_or(row, "content");
    m.created_at = str_or(row, "cts");
    m.edited_at = opt_str_or_none(row, "ets");
    if (m.reply_to_id) {
        m.reply_to_pseudo = opt_str_or_none(row, "reply_pseudo");
        m.reply_to_content =
            opt_str_or_none(row, "reply_deleted") ? std::string() : opt_str_or_none(row, "reply_content");
    }
    return m;
}

PartyMessage load_party_message(Ctx& ctx, std::int64_t message_id) {
    const auto row = db_step("SELECT message", [&] { return ctx.db().query_one(kMessageById, message_id); });
    if (!row) fail("SELECT message: {}", kMessageNotFound);
    return party_message_from_row(*row);
}

const ModuleDescriptor& party_messages_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "party_chat_list", .fn = bind<party_chat_list>(), .needs = Needs::Session},
        {.name = "party_chat_send", .fn = bind<party_chat_send>(), .needs = Needs::Session},
        {.name = "party_chat_edit", .fn = bind<party_chat_edit>(), .needs = Needs::Session},
        {.name = "party_chat_delete", .fn = bind<party_chat_delete>(), .needs = Needs::Session},
    };
    static constexpr ModuleDescriptor kModule{"party_messages", kCommands};
    return kModule;
}

}  // namespace qzn
