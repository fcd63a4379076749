/*
 * Keeps one database row per member and channel for each announced stream, and lists a group's
 * recent ones. The publish command trims and bounds its ids, then passes session, membership,
 * sanction and channel checks before it writes; the withdraw command needs only the session,
 * because it deletes by the caller's own id. Both bring a numeric channel id to the same text,
 * which is what lets a withdrawal find its row and the list find the channel's name. Every command
 * creates the table first if need be, and no state is kept in memory between calls.
 */
#include "groups/group_streams.hpp"

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "groups/channel_perms.hpp"
#include "groups/group_authority.hpp"
#include "groups/channel_rules.hpp"
#include "groups/channel_tables.hpp"
#include "groups/group_voice_records.hpp"
#include "staff/sanctions.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"streams"};

// Compared with a length in characters, not bytes, as VARCHAR(100) counts: 100 letters "é" fit,
// though they take 200 bytes in UTF-8.
constexpr std::size_t kMaxIdLength = 100;

// The primary key allows one row per member and channel, which the upsert and the delete rely on;
// a member may be live in several channels at once. `idx_pub_group` is named in the list query's
// FORCE INDEX, so renaming or dropping it makes that query fail.
constexpr std::string_view kCreatePublishers =
    "CREATE TABLE IF NOT EXISTS `group_stream_publishers` ("
    "`group_id` VARCHAR(100) NOT NULL, "
    "`channel_id` VARCHAR(100) NOT NULL, "
    "`user_id` INT(11) NOT NULL, "
    "`with_webcam` TINYINT(1) NOT NULL DEFAULT 0, "
    "`started_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`channel_id`, `user_id`), "
    "INDEX `idx_pub_group` (`group_id`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci";

// The group is part of the condition, so a channel that belongs to another group gives no row,
// just like one that doesn't exist.
constexpr std::string_view kChannelOfGroup =
    "SELECT channel_type FROM group_text_channels WHERE id = ? AND group_id = ? LIMIT 1";
// Announcing again in the same channel updates the row and restarts its time: a stream announced
// at 10:00 and again at 15:00 is listed until 21:00, not 16:00.
constexpr std::string_view kUpsertPublisher =
    "INSERT INTO group_stream_publishers (group_id, channel_id, user_id, with_webcam, started_at) VALUES (?, ?, ?, "
    "?, NOW()) ON DUPLICATE KEY UPDATE with_webcam = VALUES(with_webcam), started_at = NOW()";
constexpr std::string_view kDeletePublisher =
    "DELETE FROM group_stream_publishers WHERE channel_id = ? AND user_id = ?";
// The channel is matched by its number (so the primary key serves the join)
// and by its id written as text, so that a registration under a name such as
// "lobby" or "1e1" never borrows another channel's name. The group's
// publishers lead on their group index, then each one's account and newest
// profile row by their keys: a planner that counts few publishers (a fresh
// table's statistics) would otherwise read every group's.
constexpr std::string_view kLivePublishers =
    "SELECT p.channel_id, c.name AS channel_name, p.user_id, u.username AS pseudo, (SELECT up.avatar FROM "
    "user_profiles up FORCE INDEX (idx_user_profiles_user) WHERE up.user_id = p.user_id ORDER BY up.updated_at DESC, "
    "up.id DESC LIMIT 1) AS avatar, p.with_webcam, DATE_FORMAT(p.started_at, '%Y-%m-%dT%H:%i:%sZ') AS started_at "
    "FROM group_stream_publishers p FORCE INDEX (idx_pub_group) STRAIGHT_JOIN users u FORCE INDEX (PRIMARY) ON u.id "
    "= p.user_id LEFT JOIN group_text_channels c ON c.id = CAST(p.channel_id AS SIGNED) AND "
    "CAST(c.id AS CHAR) = p.channel_id WHERE p.group_id = ? AND p.started_at >= NOW() - INTERVAL 6 HOUR ORDER BY "
    "c.name ASC, p.started_at ASC";

// A member streaming in one of the group's rooms.
struct GroupStreamPublisher {
    std::string channel_id;
    // Empty when the LEFT JOIN finds no channel, as for an id such as "lobby"; the publisher is
    // listed all the same.
    std::optional<std::string> channel_name;
    std::int32_t user_id = 0;
    std::string user_pseudo;
    std::optional<std::string> user_avatar;
    bool with_webcam = false;
    std::string started_at;
};
constexpr std::string_view record_name(const GroupStreamPublisher*) {
    return "GroupStreamPublisher";
}
template <typename V, typename R>
requires same_record<R, GroupStreamPublisher>
void visit(V& v, R& r) {
    v.field("channel_id", r.channel_id);
    v.field("channel_name", r.channel_name);
    v.field("user_id", r.user_id);
    v.field("user_pseudo", r.user_pseudo);
    v.field("user_avatar", r.user_avatar);
    v.field("with_webcam", r.with_webcam);
    v.field("started_at", r.started_at);
}

// Columns are read by the names the list query gives them, so an alias changed there (`pseudo`,
// `avatar`) must change here too.
GroupStreamPublisher stream_publisher_of(const db::Row& row) {
    return GroupStreamPublisher{str_or(row, "channel_id"),      opt_str_or_none(row, "channel_name"),
                                i32_or(row, "user_id"),         str_or(row, "pseudo"),
                                opt_str_or_none(row, "avatar"), bool_or(row, "with_webcam"),
                                str_or(row, "started_at")};
}

struct StreamPublishArgs {
    SessionToken token;
    std::string group_id;
    std::string channel_id;
    bool with_webcam = false;
};
constexpr std::string_view record_name(const StreamPublishArgs*) {
    return "StreamPublishArgs";
}
template <typename V, typename R>
requires same_record<R, StreamPublishArgs>
void visit(V& v, R& r) {
    // These names are the argument keys callers send, in camel case, unlike the snake case keys of
    // the listed records.
    v.field("token", r.token);
    v.field("groupId", r.group_id);
    v.field("channelId", r.channel_id);
    v.field("withWebcam", r.with_webcam);
}

struct StreamUnpublishArgs {
    SessionToken token;
    std::string channel_id;
};
constexpr std::string_view record_name(const StreamUnpublishArgs*) {
    return "StreamUnpublishArgs";
}
template <typename V, typename R>
requires same_record<R, StreamUnpublishArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("channelId", r.channel_id);
}

// A channel id that reads as a number is one of the group's voice channels,
// where the member holds the stream capability and passes the channel's
// stream settings; it is stored in its plain decimal form. Any other id (a
// room of another kind, such as "lobby") is stored as given.
std::string check_stream_channel(Ctx& ctx, std::string_view group_id, std::string_view channel_text,
                                 std::int32_t user_id) {
    const auto channel_id = parse_decimal_i64(channel_text);
    if (!channel_id) return std::string(channel_text);
    ensure_channel_tables(ctx);
    auto row = check_read(kLog, "stream channel lookup",
                          [&] { return ctx.db().query_one(kChannelOfGroup, *channel_id, group_id); });
    // The result has two layers. An empty outer one means the lookup gave no answer, and the call
    // is then refused as if the capability were lacking instead of going on unchecked.
    if (!row) fail(std::string(capability_refusal(ChannelCapability::Stream)));
    // An absent channel and one of another type get the same refusal. The fallback type is "text",
    // so a row without a usable type is refused as well.
    if (!*row || str_or(**row, "channel_type", "text") != "voice") fail(std::string(kVoiceChannelNotFound));
    // Runs only once the channel is known to be a voice channel of this group, so the rules are
    // applied to a matching pair of ids.
    require_channel_rules_in(ctx, *channel_id, group_id, user_id, ChannelUse::Stream);
    // The list query compares the stored text with `CAST(c.id AS CHAR)`, so any other spelling of
    // the number would lose the channel's name.
    return std::to_string(*channel_id);
}

Nothing group_stream_publish(Ctx& ctx, const Caller&, const StreamPublishArgs& r) {
    const auto group_id = std::string(trim_ws(r.group_id));
    const auto channel_text = std::string(trim_ws(r.channel_id));
    const auto with_webcam = r.with_webcam;
    if (group_id.empty() || channel_text.empty()) fail("group_id et channel_id obligatoires.");
    // The registry keeps both ids in 100 characters.
    if (utf8_length(group_id) > kMaxIdLength || utf8_length(channel_text) > kMaxIdLength)
        fail("group_id et channel_id : {} caractères au plus.", kMaxIdLength);
    const auto caller = require_session(ctx, r.token);
    ctx.require_db();
    ensure_group_stream_publishers_table(ctx);
    // Membership, sanction and channel rules all come before the write, so a refused call leaves
    // an earlier announcement and its start time as they were.
    require_group_member_strict(ctx, group_id, caller);
    if (has_active_sanction(ctx, "stream", group_id, caller)) fail(kBannedFromStreaming);
    const auto channel_id = check_stream_channel(ctx, group_id, channel_text, caller);
    db_step("INSERT group_stream_publishers",
            [&] { ctx.db().exec(kUpsertPublisher, group_id, channel_id, caller, with_webcam); });
    return nullptr;
}

// Asks for no group and no membership, so someone who has left the group can still withdraw. A
// call that matches no row succeeds too, which makes repeating it harmless.
Nothing group_stream_unpublish(Ctx& ctx, const Caller&, const StreamUnpublishArgs& r) {
    const auto channel_text = std::string(trim_ws(r.channel_id));
    if (channel_text.empty()) fail("channel_id obligatoire.");
    const auto caller = require_session(ctx, r.token);
    ctx.require_db();
    ensure_group_stream_publishers_table(ctx);
    // A numeric id was stored in its plain decimal form.
    const auto parsed = parse_decimal_i64(channel_text);
    const auto channel_id = parsed ? std::to_string(*parsed) : channel_text;
    db_step("DELETE group_stream_publishers", [&] { ctx.db().exec(kDeletePublisher, channel_id, caller); });
    return nullptr;
}

// Rows past the six hours are filtered out here but not deleted; they stay until withdrawn or
// announced again. Publishers without a channel name come first, since MySQL sorts NULL lowest in
// ascending order.
std::vector<GroupStreamPublisher> group_stream_list(Ctx& ctx, const Caller&, const TokenGroupArgs& r) {
    const auto group_id = std::string(trim_ws(r.group_id));
    if (group_id.empty()) fail("group_id obligatoire.");
    const auto caller = require_session(ctx, r.token);
    ctx.require_db();
    ensure_group_stream_publishers_table(ctx);
    require_group_member_strict(ctx, group_id, caller);
    auto rows = db_step("SELECT group_stream_publishers", [&] { return ctx.db().query(kLivePublishers, group_id); });
    std::vector<GroupStreamPublisher> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(stream_publisher_of(row));
    return out;
}

}  // namespace

void ensure_group_stream_publishers_table(Ctx& ctx) {
    ensure_once(ctx, "group_stream_publishers", [&] {
        // The acquired connection is a temporary that lives to the end of the full expression, so
        // it is held for the whole statement.
        db_step("group_stream_publishers create", [&] { exec_schema_change(*ctx.db().acquire(), kCreatePublishers); });
    });
}

const ModuleDescriptor& group_streams_module() {
    // The handlers check the session and the database themselves, after their arguments, so a
    // blank id is refused before either is touched. The tables are static because the returned
    // descriptor refers to them after the call ends.
    static constexpr CommandBinding kCommands[] = {
        {.name = "group_stream_publish", .fn = bind<group_stream_publish>(), .needs = Needs::None},
        {.name = "group_stream_unpublish", .fn = bind<group_stream_unpublish>(), .needs = Needs::None},
        {.name = "group_stream_list", .fn = bind<group_stream_list>(), .needs = Needs::None},
    };
    static constexpr SchemaStepBinding kSteps[] = {
        {"ensure_group_stream_publishers_table", ensure_group_stream_publishers_table}};
    static constexpr ModuleDescriptor kModule{"group_stream_publishers", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
