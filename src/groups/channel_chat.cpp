/*
 * Posts messages to `channel_messages` and reads them back a page at a time. Both commands resolve
 * the token themselves and then go through checked_channel, which applies the access rules and
 * returns the form of the channel id used for storing and for reading. Posting passes the rate
 * check and the text screening before that, and sends mentions only once the message is stored.
 * Reading first makes sure the `edited_at` column exists, because the page queries select it.
 */
#include "groups/channel_chat.hpp"

#include <algorithm>

#include "accounts/antibot.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/runtime.hpp"
#include "core/text.hpp"
#include "core/texts.hpp"
#include "groups/channel_perms.hpp"
#include "groups/channel_rules.hpp"
#include "groups/channel_tables.hpp"
#include "groups/group_voice_records.hpp"
#include "social/mentions.hpp"
#include "social/message_records.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"chat"};

// Counted in characters of the trimmed text, not bytes, so accented letters cost no more than
// plain ones.
constexpr std::size_t kMaxMessageChars = 2000;
constexpr std::uint32_t kDefaultPage = 50;
constexpr std::uint32_t kMaxPage = 200;

// Limited to the connection's current database, as another one on the same server may have a table
// of the same name.
constexpr std::string_view kCountEditedAt =
    "SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
    "AND TABLE_NAME = 'channel_messages' AND COLUMN_NAME = 'edited_at'";
constexpr std::string_view kAddEditedAt = "ALTER TABLE `channel_messages` ADD COLUMN `edited_at` DATETIME NULL";

constexpr std::string_view kInsertMessage =
    "INSERT INTO channel_messages (channel_id, user_id, username, message_html, message_text) "
    "VALUES (?, ?, ?, ?, ?)";
constexpr std::string_view kMessageTime =
    "SELECT DATE_FORMAT(created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at FROM channel_messages WHERE id = ?";

constexpr std::string_view kPageColumns =
    "SELECT id, channel_id, user_id, username, message_text, "
    "DATE_FORMAT(created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at, "
    "DATE_FORMAT(edited_at, '%Y-%m-%dT%H:%i:%sZ') AS edited_at FROM channel_messages ";
// Sorted newest first so that LIMIT keeps the latest messages; ascending order would return the
// start of the history instead. The shared column text ends in a space, which keeps it apart from
// WHERE.
const std::string kNewestPage = fmt::format("{}WHERE channel_id = ? ORDER BY id DESC LIMIT ?", kPageColumns);
// The given id is itself excluded. A reader whose oldest message is 120 passes 120 and gets the
// next messages below it, with no repeats, and messages posted meanwhile do not shift the page as
// an offset would.
const std::string kPageBefore = fmt::format("{}WHERE channel_id = ? AND id < ? ORDER BY id DESC LIMIT ?", kPageColumns);

// Any use other than Send falls to View, so a new kind of use needs a case of its own if it is to
// ask for more than reading.
ChannelCapability capability_of(ChannelUse use) {
    return use == ChannelUse::Send ? ChannelCapability::Send : ChannelCapability::View;
}

// The channel as it is stored and read: a decimal id in its plain decimal
// form ("+17" is channel 17), any other text as given. A group channel asks
// for a seat in its group and the channel's rules for reading or posting;
// other channels (the welcome channel) are open to every signed-in user.
std::string checked_channel(Ctx& ctx, std::string_view channel, std::int32_t user_id, ChannelUse use) {
    const auto id = parse_decimal_i64(channel);
    if (!id) return std::string(channel);
    std::optional<std::string> group;
    try {
        group = find_channel_group(ctx, *id);
    } catch (const db::DbError& e) {
        // A channel that cannot be looked up is not let through.
        kLog.warn("channel lookup: {}", e.what());
        // Gets the error before it is turned into a refusal, so that a lost server can be reported
        // as such. Otherwise the user sees the refusal for the capability this use asks for.
        pass_on_lost_server(e);
        fail(std::string(capability_refusal(capability_of(use))));
    }
    if (group) {
        // The seat in the group is settled before the channel's own rules are looked at.
        require_group_member_strict(ctx, *group, user_id);
        require_channel_rules_in(ctx, *id, *group, user_id, use);
    }
    // Sending and listing both use this value as the key, so a channel has one history however its
    // number was written.
    return std::to_string(*id);
}

struct ChannelChatSendArgs {
    SessionToken token;
    std::string channel_id;
    std::string content;
    std::string client_local_id;
};
constexpr std::string_view record_name(const ChannelChatSendArgs*) {
    return "ChannelChatSendArgs";
}
template <typename V, typename R>
requires same_record<R, ChannelChatSendArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("channelId", r.channel_id);
    v.field("content", r.content);
    v.field("clientLocalId", r.client_local_id);
}

struct ChannelChatListArgs {
    SessionToken token;
    std::string channel_id;
    std::optional<std::uint32_t> limit;
    std::optional<std::string> before_id;
};
constexpr std::string_view record_name(const ChannelChatListArgs*) {
    return "ChannelChatListArgs";
}
template <typename V, typename R>
requires same_record<R, ChannelChatListArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("channelId", r.channel_id);
    v.field("limit", r.limit);
    v.field("beforeId", r.before_id);
}

// The texts are checked before the session.
ChannelMessageReply chat_send_message(Ctx& ctx, const Caller&, const ChannelChatSendArgs& r) {
    const auto& raw_channel = r.channel_id;
    const auto& raw_content = r.content;
    const auto& raw_client_id = r.client_local_id;
    const auto channel = trim_ws(raw_channel);
    const auto content = trim_ws(raw_content);
    const auto client_id = trim_ws(raw_client_id);
    if (channel.empty()) fail("channel_id requis");
    if (content.empty()) fail("Message vide");
    // Exactly 2000 characters pass and 2001 are refused. Surrounding white space is already gone
    // and does not count.
    if (utf8_length(content) > kMaxMessageChars) fail("Message trop long (max {} caractères)", kMaxMessageChars);
    if (client_id.empty()) fail("client_local_id requis pour la déduplication");
    const auto author = require_session_entry(ctx, r.token);
    ctx.require_db();
    // Channel posts are counted under the DmSend kind. The check comes before the channel is
    // looked up, so a post later refused by the channel's rules has already gone through it.
    check_action_rate(ctx, author.user_id, ActionKind::DmSend);
    // Receives the channel as the user wrote it, trimmed, since the stored form is only known
    // after checked_channel.
    ctx.runtime().upkeep.screen_text(ctx, author.user_id, "dm", std::string(channel), content);
    const auto stored_channel = checked_channel(ctx, channel, author.user_id, ChannelUse::Send);
    const auto id = db_step(texts::kDatabaseErrorLabel, [&] {
        return ctx.db()
            .exec(kInsertMessage, stored_channel, author.user_id, author.username, content, content)
            .last_insert_id;
    });
    // The insert does not set created_at, so the time is read back from the row, in the same
    // format the page queries use. A missing row is thrown as a database error so that it is
    // reported under this step's label.
    const auto created = db_step("Lecture date ", [&] {
        auto row = ctx.db().query_one(kMessageTime, id);
        if (!row) throw db::DbError("message introuvable");
        return opt_str_or_none(*row, "created_at");
    });
    const json payload = {{"channel_id", stored_channel}};
    // Runs after the insert, so a message that could not be stored notifies nobody. The payload
    // carries the stored form of the channel id.
    notify_mention(ctx, author.user_id, author.username, content, "le chat", payload.dump());
    ChannelMessage message;
    message.id = static_cast<std::int64_t>(id);
    message.channel_id = stored_channel;
    message.author_id = author.user_id;
    message.author_pseudo = author.username;
    message.content = std::string(content);
    message.created_at = created.value_or(now_unix_secs_text());
    message.client_local_id = std::string(client_id);
    return channel_message_reply(message);
}

std::vector<ChannelMessageReply> chat_messages_list(Ctx& ctx, const Caller&, const ChannelChatListArgs& r) {
    const auto& raw_channel = r.channel_id;
    const auto& limit = r.limit;
    const auto& before_arg = r.before_id;
    const auto channel = trim_ws(raw_channel);
    if (channel.empty()) fail("channel_id requis");
    const auto reader = require_session(ctx, r.token);
    // An absent limit gives 50, 0 becomes 1 and 1000 becomes 200.
    const auto page = std::clamp(limit.value_or(kDefaultPage), std::uint32_t{1}, kMaxPage);
    ctx.require_db();
    ensure_channel_messages_columns(ctx);
    // Absent and blank both mean the newest page, while other text must be a decimal id. The
    // trimmed text is copied within this expression because value_or returns a temporary that is
    // gone at its end.
    const std::string before_text(trim_ws(before_arg.value_or("")));
    std::optional<std::int64_t> before;
    if (!before_text.empty()) {
        before = parse_decimal_i64(before_text);
        if (!before) fail("before_id invalide");
    }
    const auto stored_channel = checked_channel(ctx, channel, reader, ChannelUse::Read);
    const auto rows = db_step("Erreur lecture messages ", [&] {
        return before ? ctx.db().query(kPageBefore, stored_channel, *before, page)
                      : ctx.db().query(kNewestPage, stored_channel, page);
    });
    auto messages = read_channel_message_rows(rows, stored_channel);
    // The queries deliver newest first and the reply runs oldest first: rows 9, 8, 7 go out as 7,
    // 8, 9.
    std::reverse(messages.begin(), messages.end());
    return channel_message_replies(messages);
}

}  // namespace

void ensure_channel_messages_columns(Ctx& ctx) {
    ensure_once(ctx, "chat", [&] {
        // One connection serves both the look-up and the change, so both act on the same current
        // database.
        auto conn = ctx.db().acquire();
        const auto count = db_step("channel_messages.edited_at introspect", [&] {
            auto row = conn->query_one(kCountEditedAt);
            return row ? row->i64(0) : std::int64_t{0};
        });
        // The column is added only when the count is zero, because adding one that exists is an
        // error in MySQL.
        if (count == 0)
            db_step("ALTER channel_messages add edited_at", [&] { exec_schema_change(*conn, kAddEditedAt); });
    });
}

const ModuleDescriptor& channel_chat_module() {
    // Needs::None lets each command refuse blank texts first; both still require a valid token
    // before touching messages.
    static constexpr CommandBinding kCommands[] = {
        {.name = "chat_send_message", .fn = bind<chat_send_message>(), .needs = Needs::None},
        {.name = "chat_messages_list", .fn = bind<chat_messages_list>(), .needs = Needs::None},
    };
    // The step is published here as well, although listing also calls it directly.
    static constexpr SchemaStepBinding kSteps[] = {
        {"ensure_channel_messages_columns", ensure_channel_messages_columns}};
    static constexpr ModuleDescriptor kModule{"channel_chat", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
