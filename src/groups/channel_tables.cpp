/*
 * Brings the channel schema up to date and decides who may manage a group's channels.
 * ensure_channel_tables adds the late columns and creates the side tables under ensure_once, while
 * the look-ups resolve a channel to its group and a user to his role there.
 * require_manage_channels builds on the role look-up and turns to custom roles when the group role
 * is not enough. group_channel_of turns a row into the record that is answered, with defaults for
 * some unreadable columns.
 */
#include "groups/channel_tables.hpp"

#include <fmt/format.h>

#include "accounts/staff_roles.hpp"
#include "core/db_steps.hpp"
#include "core/texts.hpp"
#include "groups/custom_roles.hpp"

namespace qzn {

namespace {

constexpr std::string_view kCountChannelColumn =
    "SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = "
    "'group_text_channels' AND COLUMN_NAME = ?";

constexpr std::string_view kCreateCategories =
    "CREATE TABLE IF NOT EXISTS group_channel_categories ("
    "id BIGINT NOT NULL AUTO_INCREMENT, "
    "group_id VARCHAR(100) NOT NULL, "
    "name VARCHAR(64) NOT NULL, "
    "color VARCHAR(16) NULL, "
    "position INT NOT NULL DEFAULT 0, "
    "created_at TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (id), "
    "KEY idx_gcc_group (group_id, position)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci";

// The primary key allows one read mark per user and channel; the second index serves look-ups by
// channel alone.
constexpr std::string_view kCreateReads =
    "CREATE TABLE IF NOT EXISTS channel_reads ("
    "user_id INT NOT NULL, "
    "channel_id BIGINT NOT NULL, "
    "last_read_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (user_id, channel_id), "
    "KEY idx_channel_reads_channel (channel_id)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci";

constexpr std::string_view kCreatePresence =
    "CREATE TABLE IF NOT EXISTS channel_view_presence ("
    "channel_id BIGINT NOT NULL, "
    "user_id INT NOT NULL, "
    "last_ping_at TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (channel_id, user_id), "
    "KEY idx_cvp_user (user_id)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci";

// A column that an existing channel table may lack, with the statements that add it. An empty
// index means that the column has none.
struct LateColumn {
    std::string_view name;
    std::string_view add;
    std::string_view index;  // added only right after the column, when any
};

constexpr LateColumn kTypeColumn{
    "channel_type", "ALTER TABLE group_text_channels ADD COLUMN channel_type VARCHAR(16) NOT NULL DEFAULT 'text'",
    "ALTER TABLE group_text_channels ADD INDEX idx_group_type (group_id, channel_type)"};
constexpr LateColumn kCategoryColumn{"category_id",
                                     "ALTER TABLE group_text_channels ADD COLUMN category_id BIGINT NULL",
                                     "ALTER TABLE group_text_channels ADD INDEX idx_gtc_category (category_id)"};
constexpr LateColumn kEmojiColumn{"emoji", "ALTER TABLE group_text_channels ADD COLUMN emoji VARCHAR(255) NULL", ""};
constexpr LateColumn kColorColumn{"color", "ALTER TABLE group_text_channels ADD COLUMN color VARCHAR(16) NULL", ""};

constexpr std::string_view kChannelGroup = "SELECT group_id FROM group_text_channels WHERE id = ? LIMIT 1";
constexpr std::string_view kMemberRole = "SELECT role FROM group_members WHERE group_id = ? AND user_id = ? LIMIT 1";
// JSON_SEARCH gives NULL when the stored keys hold no match, so a row comes back only if one of
// the user's roles in this group carries the key.
constexpr std::string_view kHoldsManageChannels =
    "SELECT 1 FROM group_member_custom_roles a JOIN group_custom_roles r ON r.id = a.role_id WHERE a.group_id = ? "
    "AND a.user_id = ? AND JSON_SEARCH(r.permissions_json, 'one', 'manage_channels') IS NOT NULL LIMIT 1";

constexpr Logger kLog{"channels"};

// Probes one late column and adds it when missing; its index goes with it.
void add_late_column(Ctx& ctx, const LateColumn& column) {
    auto count = db_step(fmt::format("group_text_channels.{} introspect", column.name),
                         [&] { return ctx.db().query_one(kCountChannelColumn, column.name); });
    // A probe that gives no row counts as a missing column, and the ALTER is tried.
    if (count && count->i64(0) > 0) return;
    auto conn = ctx.db().acquire();
    db_step(fmt::format("ALTER group_text_channels add {}", column.name),
            [&] { exec_schema_change(*conn, column.add); });
    // The index only affects speed, so a failure to add it does not fail the caller, as a failed
    // column ALTER does.
    if (!column.index.empty()) best_effort(kLog, "channel index", [&] { exec_schema_change(*conn, column.index); });
}

void create_table(Ctx& ctx, std::string_view label, std::string_view sql) {
    db_step(label, [&] { exec_schema_change(*ctx.db().acquire(), sql); });
}

}  // namespace

void ensure_channel_tables(Ctx& ctx) {
    ensure_once(ctx, "channel_tables", [&] {
        add_late_column(ctx, kTypeColumn);
        create_table(ctx, "group_channel_categories create", kCreateCategories);
        add_late_column(ctx, kCategoryColumn);
        add_late_column(ctx, kEmojiColumn);
        add_late_column(ctx, kColorColumn);
        create_table(ctx, "channel_reads create", kCreateReads);
        create_table(ctx, "channel_view_presence create", kCreatePresence);
    });
}

std::string require_group_role(Ctx& ctx, std::string_view group_id, std::int32_t user_id) {
    auto row = db_step(texts::kDatabaseErrorLabel, [&] { return ctx.db().query_one(kMemberRole, group_id, user_id); });
    if (!row) fail(std::string(kNotGroupMember));
    // A membership row with a NULL role still makes a member; only a missing row is refused above.
    return row->opt_str(0).value_or("member");
}

std::optional<std::string> find_channel_group(Ctx& ctx, std::int64_t channel_id) {
    auto row = ctx.db().query_one(kChannelGroup, channel_id);
    if (!row) return std::nullopt;
    // A channel whose group is NULL gives an empty string, so that it stays distinct from a
    // channel that does not exist.
    return row->opt_str(0).value_or(std::string());
}

std::string group_id_of_channel(Ctx& ctx, std::int64_t channel_id, const ChannelLookupTexts& texts) {
    // The look-up throws the bare database error, so the caller's label is put on it here.
    auto group = db_step(texts.db_label, [&] { return find_channel_group(ctx, channel_id); });
    if (!group) fail(std::string(texts.not_found));
    return *group;
}

// Platform administrators pass before the membership look-up because they need not belong to the
// group. Everyone else must be a member, and only a role other than owner or admin leads to the
// custom-role query.
void require_manage_channels(Ctx& ctx, std::string_view group_id, std::int32_t user_id) {
    if (is_platform_admin(ctx, user_id)) return;
    const auto role = require_group_role(ctx, group_id, user_id);
    if (role == "owner" || role == "admin") return;
    // A failure here does not decide the answer: if the tables are really missing, the query below
    // reports the database error.
    best_effort(kLog, "custom roles tables", [&] { ensure_custom_roles_tables(ctx); });
    auto grant = db_step(texts::kDatabaseErrorLabel,
                         [&] { return ctx.db().query_one(kHoldsManageChannels, group_id, user_id); });
    if (!grant) fail(std::string(kManageChannelsRequired));
}

GroupChannel group_channel_of(const db::Row& row, std::string_view group_id) {
    GroupChannel out;
    out.id = std::to_string(i64_or(row, "id"));
    out.group_id = str_or(row, "group_id", group_id);
    out.name = str_or(row, "name");
    // Some columns have other names than the fields: description fills topic and display_order
    // fills position. A type that cannot be read is answered as "text".
    out.type = str_or(row, "channel_type", "text");
    out.topic = opt_str_or_none(row, "description");
    out.position = i32_or(row, "display_order");
    out.category_id = opt_i64_or_none(row, "category_id");
    out.unread_count = i64_or(row, "unread_count");
    out.emoji = opt_str_or_none(row, "emoji");
    out.color = opt_str_or_none(row, "color");
    return out;
}

}  // namespace qzn
