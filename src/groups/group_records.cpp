/*
 * Builds the groups' JSON records out of database rows. The builders look columns up by name, so
 * one builder can serve queries that select different columns, and a query must use exactly the
 * column names read here. Only fetch_group_card runs a query itself; the others work on what the
 * caller passes in. The helpers id_text and count_u32 keep ids and counts in the same form across
 * the records.
 */
#include "groups/group_records.hpp"

#include <limits>

#include "core/db_steps.hpp"

namespace qzn {

namespace {

// The table name is quoted because GROUPS is a reserved word in newer MySQL.
constexpr std::string_view kSelectCard =
    "SELECT id, name, icon, description, created_by FROM `groups` WHERE id = ? LIMIT 1";

}  // namespace

// Ids leave as JSON strings, not numbers: 42 becomes "42".
std::string id_text(const db::Row& row, std::string_view column) {
    auto id = opt_i32_or_none(row, column);
    return id ? std::to_string(*id) : std::string("0");
}

// Clamps at both ends instead of wrapping: -1 gives 0, and 4294967296 gives 4294967295 where a
// plain cast would give 0.
std::uint32_t count_u32(const db::Row& row, std::string_view column) {
    const auto n = i64_or(row, column);
    if (n <= 0) return 0;
    return n > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                         : static_cast<std::uint32_t>(n);
}

GroupSummary group_summary(const db::Row& row, SummaryForm form) {
    const bool guest = form == SummaryForm::Guest;
    // For a guest the row is not even looked at, so a browsing query that selects these columns
    // still does not send them out.
    const auto member_only = [&](std::string_view column) {
        return guest ? std::nullopt : opt_str_or_none(row, column);
    };
    GroupSummary out;
    out.id = str_or(row, "id");
    out.name = str_or(row, "name");
    out.icon_url = opt_str_or_none(row, "icon");
    out.description = opt_str_or_none(row, "description");
    out.owner_id = id_text(row, "created_by");
    // A member's row without a role reads as "member"; a guest's role ignores the column.
    out.role = guest ? std::string("guest") : str_or(row, "role", "member");
    out.member_count = count_u32(row, "member_count");
    // The group type is withheld from guests like the appearance settings, while kind and
    // is_official are read for both forms.
    out.group_type = member_only("group_type");
    out.kind = opt_str_or_none(row, "kind");
    out.banner_url = member_only("banner_url");
    out.theme_accent = member_only("theme_accent");
    out.is_official = bool_or(row, "is_official");
    out.theme_config = member_only("theme_config");
    out.home_config = member_only("home_config");
    return out;
}

GroupCard group_card_of(const db::Row& row, std::string_view fallback_id) {
    return GroupCard{str_or(row, "id", fallback_id), str_or(row, "name"), opt_str_or_none(row, "icon"),
                     opt_str_or_none(row, "description"), id_text(row, "created_by")};
}

std::optional<GroupCard> fetch_group_card(db::Connection& conn, std::string_view group_id) {
    auto row = conn.query_one(kSelectCard, group_id);
    if (!row) return std::nullopt;
    // The asked id is the fallback, so the card carries an id even if the column cannot be read.
    return group_card_of(*row, group_id);
}

GroupAbout group_about_record(const db::Row& row, std::uint32_t forum_topics) {
    // Read first because it decides the owner: an official group shows id "0" and a fixed name,
    // whatever created_by and owner_pseudo hold.
    const bool official = bool_or(row, "is_official");
    GroupAbout out;
    out.id = str_or(row, "id");
    out.name = str_or(row, "name");
    out.icon_url = opt_str_or_none(row, "icon");
    out.description = opt_str_or_none(row, "description");
    out.group_type = opt_str_or_none(row, "group_type");
    out.kind = opt_str_or_none(row, "kind");
    out.privacy = opt_str_or_none(row, "privacy");
    out.created_at = opt_str_or_none(row, "created_at");
    out.owner_id = official ? std::string("0") : id_text(row, "created_by");
    out.owner_pseudo = official ? std::optional<std::string>("Qu3nzo") : opt_str_or_none(row, "owner_pseudo");
    out.member_count = count_u32(row, "member_count");
    out.admin_count = count_u32(row, "admin_count");
    out.channels_count = count_u32(row, "channels_count");
    out.forum_topics_count = forum_topics;
    out.is_official = official;
    out.country = opt_str_or_none(row, "country");
    out.city = opt_str_or_none(row, "city");
    return out;
}

// The recent member count and the games do not come from this row; the caller gathers them
// beforehand. The list is taken by value and moved into the record.
GroupPreview group_preview_record(const db::Row& row, std::uint32_t recent_members, std::vector<PreviewGame> games) {
    GroupPreview out;
    out.id = str_or(row, "id");
    out.name = str_or(row, "name");
    out.icon_url = opt_str_or_none(row, "icon");
    out.description = opt_str_or_none(row, "description");
    out.group_type = opt_str_or_none(row, "group_type");
    out.kind = opt_str_or_none(row, "kind");
    out.member_count = count_u32(row, "member_count");
    out.channels_count = count_u32(row, "channels_count");
    out.created_at = opt_str_or_none(row, "created_at");
    out.recent_members_7d = recent_members;
    out.is_member = bool_or(row, "is_member");
    out.games = std::move(games);
    return out;
}

PreviewGame preview_game(const db::Row& row) {
    return PreviewGame{str_or(row, "game"), opt_str_or_none(row, "display_name")};
}

// The single role column becomes a list of one: "admin" gives ["admin"], NULL gives ["member"].
// The values are matched to the members by position, so they must follow the order of the struct;
// two swapped strings would still compile.
GroupMemberRow group_member_row(const db::Row& row) {
    return GroupMemberRow{id_text(row, "user_id"),          str_or(row, "username"),
                          opt_str_or_none(row, "nickname"), opt_str_or_none(row, "username_style"),
                          {str_or(row, "role", "member")},  str_or(row, "tier", "normal")};
}

GroupInviteCode group_invite_code(const db::Row& row, std::string_view group_id,
                                  const std::optional<std::string>& creator_pseudo) {
    GroupInviteCode out;
    out.code = str_or(row, "code");
    out.group_id = str_or(row, "group_id", group_id);
    out.creator_id = id_text(row, "creator_user_id");
    out.creator_pseudo = creator_pseudo;
    out.uses = count_u32(row, "uses");
    // Tested apart from the conversion, since count_u32 alone would turn NULL into 0. NULL leaves
    // max_uses empty, while a stored 0 stays 0.
    if (opt_i64_or_none(row, "max_uses")) out.max_uses = count_u32(row, "max_uses");
    out.expires_at = opt_str_or_none(row, "expires_at");
    out.created_at = str_or(row, "created_at");
    return out;
}

// Filled by position: the last five members are all optional strings, so a changed order here or
// in the struct would mix them up without a compile error.
GroupBan group_ban_record(const db::Row& row) {
    return GroupBan{id_text(row, "user_id"),
                    str_or(row, "pseudo"),
                    opt_str_or_none(row, "avatar_url"),
                    opt_str_or_none(row, "reason"),
                    opt_str_or_none(row, "banned_by_pseudo"),
                    opt_str_or_none(row, "banned_at"),
                    opt_str_or_none(row, "expires_at")};
}

// The pseudo is read from the column username here, but from pseudo in group_ban_record; the
// queries must name their columns accordingly.
GroupJoinRequest group_join_request_record(const db::Row& row) {
    return GroupJoinRequest{id_text(row, "user_id"), str_or(row, "username"), opt_str_or_none(row, "avatar_url"),
                            opt_str_or_none(row, "created_at")};
}

}  // namespace qzn
