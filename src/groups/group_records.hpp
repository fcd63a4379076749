#pragma once
// The JSON records the group commands answer, read from result rows by column
// name. A column that is missing, NULL or of another kind gives the member's
// neutral value; a row never fails a command. Members keep the listed order.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/db.hpp"
#include "core/json.hpp"

namespace qzn {

// The number of members of `g` who are not trust-banned, as a select
// expression on `groups g`.
inline constexpr std::string_view kMemberCountSql =
    "(SELECT COUNT(*) FROM group_members mc WHERE mc.group_id = g.id AND mc.group_trust_banned = 0)";

// A user id column as decimal text; "0" when NULL or unreadable.
std::string id_text(const db::Row& row, std::string_view column);
// A count column as an unsigned 32-bit number; negative gives 0.
std::uint32_t count_u32(const db::Row& row, std::string_view column);

// `GroupSummary`: a group in a list. The guest form (public browsing) writes
// role "guest" and null appearance settings whatever the row holds.
enum class SummaryForm { Member, Guest };
json group_summary(const db::Row& row, SummaryForm form = SummaryForm::Member);

// `GroupCard`, from a row of id, name, icon, description, created_by.
json group_card(const db::Row& row, std::string_view fallback_id = "");
json group_card(std::string_view id, std::string_view name, const std::optional<std::string>& icon,
                const std::optional<std::string>& description, std::int32_t owner_id);
// The card of a group as stored, or nothing when there is no such group.
// Throws the database error.
std::optional<json> fetch_group_card(db::Connection& conn, std::string_view group_id);

// `GroupAbout`; `forum_topics` is counted apart (the forum may not exist yet).
json group_about_record(const db::Row& row, std::uint32_t forum_topics);

// `GroupPreview` with its recent writers and its `PreviewGame` list.
json group_preview_record(const db::Row& row, std::uint32_t recent_members, json games);
json preview_game(const db::Row& row);

// `GroupMemberRow`.
json group_member_row(const db::Row& row);
// `GroupInviteCode`: `group_id` falls back to the asked group.
json group_invite_code(const db::Row& row, std::string_view group_id,
                       const std::optional<std::string>& creator_pseudo = std::nullopt);
// `GroupBan`.
json group_ban_record(const db::Row& row);
// `GroupJoinRequest`.
json group_join_request_record(const db::Row& row);

}  // namespace qzn
