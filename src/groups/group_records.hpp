#pragma once
// The JSON records the group commands answer, read from result rows by column
// name. A column that is missing, NULL or of another kind gives the member's
// neutral value; a row never fails a command. Members keep the listed order.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/db.hpp"
#include "core/json.hpp"
#include "core/records.hpp"

namespace qzn {

// The number of members of `g` who are not trust-banned, as a select
// expression on `groups g`.
inline constexpr std::string_view kMemberCountSql =
    "(SELECT COUNT(*) FROM group_members mc WHERE mc.group_id = g.id AND mc.group_trust_banned = 0)";

// A user id column as decimal text; "0" when NULL or unreadable.
std::string id_text(const db::Row& row, std::string_view column);
// A count column as an unsigned 32-bit number; negative gives 0.
std::uint32_t count_u32(const db::Row& row, std::string_view column);

// A group in a list, with the caller's role and its appearance.
struct GroupSummary {
    std::string id;
    std::string name;
    std::optional<std::string> icon_url;
    std::optional<std::string> description;
    std::string owner_id;
    std::string role;
    std::uint32_t member_count = 0;
    std::optional<std::string> group_type;
    std::optional<std::string> kind;
    std::optional<std::string> banner_url;
    std::optional<std::string> theme_accent;
    bool is_official = false;
    std::optional<std::string> theme_config;
    std::optional<std::string> home_config;
};
constexpr std::string_view record_name(const GroupSummary*) {
    return "GroupSummary";
}
template <typename V, typename R>
requires same_record<R, GroupSummary>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("name", r.name);
    v.field("icon_url", r.icon_url);
    v.field("description", r.description);
    v.field("owner_id", r.owner_id);
    v.field("role", r.role);
    v.field("member_count", r.member_count);
    v.field("group_type", r.group_type);
    v.field("kind", r.kind);
    v.field("banner_url", r.banner_url);
    v.field("theme_accent", r.theme_accent);
    v.field("is_official", r.is_official);
    v.field("theme_config", r.theme_config);
    v.field("home_config", r.home_config);
}

// The guest form (public browsing) has role "guest" and no appearance
// settings whatever the row holds.
enum class SummaryForm { Member, Guest };
GroupSummary group_summary(const db::Row& row, SummaryForm form = SummaryForm::Member);

// A group's card: who founded it and how it shows.
struct GroupCard {
    std::string id;
    std::string name;
    std::optional<std::string> icon_url;
    std::optional<std::string> description;
    std::string owner_id;
};
constexpr std::string_view record_name(const GroupCard*) {
    return "GroupCard";
}
template <typename V, typename R>
requires same_record<R, GroupCard>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("name", r.name);
    v.field("icon_url", r.icon_url);
    v.field("description", r.description);
    v.field("owner_id", r.owner_id);
}

// The card from a row of id, name, icon, description, created_by.
GroupCard group_card_of(const db::Row& row, std::string_view fallback_id = "");
// The card of a group as stored, or nothing when there is no such group.
// Throws the database error.
std::optional<GroupCard> fetch_group_card(db::Connection& conn, std::string_view group_id);

// What a member reads of the group: its identity, counts and place.
struct GroupAbout {
    std::string id;
    std::string name;
    std::optional<std::string> icon_url;
    std::optional<std::string> description;
    std::optional<std::string> group_type;
    std::optional<std::string> kind;
    std::optional<std::string> privacy;
    std::optional<std::string> created_at;
    std::string owner_id;
    std::optional<std::string> owner_pseudo;
    std::uint32_t member_count = 0;
    std::uint32_t admin_count = 0;
    std::uint32_t channels_count = 0;
    std::uint32_t forum_topics_count = 0;
    bool is_official = false;
    std::optional<std::string> country;
    std::optional<std::string> city;
};
constexpr std::string_view record_name(const GroupAbout*) {
    return "GroupAbout";
}
template <typename V, typename R>
requires same_record<R, GroupAbout>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("name", r.name);
    v.field("icon_url", r.icon_url);
    v.field("description", r.description);
    v.field("group_type", r.group_type);
    v.field("kind", r.kind);
    v.field("privacy", r.privacy);
    v.field("created_at", r.created_at);
    v.field("owner_id", r.owner_id);
    v.field("owner_pseudo", r.owner_pseudo);
    v.field("member_count", r.member_count);
    v.field("admin_count", r.admin_count);
    v.field("channels_count", r.channels_count);
    v.field("forum_topics_count", r.forum_topics_count);
    v.field("is_official", r.is_official);
    v.field("country", r.country);
    v.field("city", r.city);
}

// `forum_topics` is counted apart (the forum may not exist yet).
GroupAbout group_about_record(const db::Row& row, std::uint32_t forum_topics);

// A game a previewed group plays.
struct PreviewGame {
    std::string game;
    std::optional<std::string> display_name;
};
constexpr std::string_view record_name(const PreviewGame*) {
    return "PreviewGame";
}
template <typename V, typename R>
requires same_record<R, PreviewGame>
void visit(V& v, R& r) {
    v.field("game", r.game);
    v.field("display_name", r.display_name);
}

// A public group as a visitor previews it.
struct GroupPreview {
    std::string id;
    std::string name;
    std::optional<std::string> icon_url;
    std::optional<std::string> description;
    std::optional<std::string> group_type;
    std::optional<std::string> kind;
    std::uint32_t member_count = 0;
    std::uint32_t channels_count = 0;
    std::optional<std::string> created_at;
    std::uint32_t recent_members_7d = 0;
    bool is_member = false;
    std::vector<PreviewGame> games;
};
constexpr std::string_view record_name(const GroupPreview*) {
    return "GroupPreview";
}
template <typename V, typename R>
requires same_record<R, GroupPreview>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("name", r.name);
    v.field("icon_url", r.icon_url);
    v.field("description", r.description);
    v.field("group_type", r.group_type);
    v.field("kind", r.kind);
    v.field("member_count", r.member_count);
    v.field("channels_count", r.channels_count);
    v.field("created_at", r.created_at);
    v.field("recent_members_7d", r.recent_members_7d);
    v.field("is_member", r.is_member);
    v.field("games", r.games);
}

// The preview with its recent writers and its games.
GroupPreview group_preview_record(const db::Row& row, std::uint32_t recent_members, std::vector<PreviewGame> games);
PreviewGame preview_game(const db::Row& row);

// A member in the group's plain list.
struct GroupMemberRow {
    std::string user_id;
    std::string pseudo;
    std::optional<std::string> nickname;
    std::optional<std::string> username_style;
    std::vector<std::string> roles;
    std::string tier;
};
constexpr std::string_view record_name(const GroupMemberRow*) {
    return "GroupMemberRow";
}
template <typename V, typename R>
requires same_record<R, GroupMemberRow>
void visit(V& v, R& r) {
    v.field("user_id", r.user_id);
    v.field("pseudo", r.pseudo);
    v.field("nickname", r.nickname);
    v.field("username_style", r.username_style);
    v.field("roles", r.roles);
    v.field("tier", r.tier);
}
GroupMemberRow group_member_row(const db::Row& row);
// An invite code of a group and its use.
struct GroupInviteCode {
    std::string code;
    std::string group_id;
    std::string creator_id;
    std::optional<std::string> creator_pseudo;
    std::uint32_t uses = 0;
    std::optional<std::uint32_t> max_uses;
    std::optional<std::string> expires_at;
    std::string created_at;
};
constexpr std::string_view record_name(const GroupInviteCode*) {
    return "GroupInviteCode";
}
template <typename V, typename R>
requires same_record<R, GroupInviteCode>
void visit(V& v, R& r) {
    v.field("code", r.code);
    v.field("group_id", r.group_id);
    v.field("creator_id", r.creator_id);
    v.field("creator_pseudo", r.creator_pseudo);
    v.field("uses", r.uses);
    v.field("max_uses", r.max_uses);
    v.field("expires_at", r.expires_at);
    v.field("created_at", r.created_at);
}

// `group_id` falls back to the asked group.
GroupInviteCode group_invite_code(const db::Row& row, std::string_view group_id,
                                  const std::optional<std::string>& creator_pseudo = std::nullopt);
// A ban of a user from the group.
struct GroupBan {
    std::string user_id;
    std::string pseudo;
    std::optional<std::string> avatar_url;
    std::optional<std::string> reason;
    std::optional<std::string> banned_by_pseudo;
    std::optional<std::string> banned_at;
    std::optional<std::string> expires_at;
};
constexpr std::string_view record_name(const GroupBan*) {
    return "GroupBan";
}
template <typename V, typename R>
requires same_record<R, GroupBan>
void visit(V& v, R& r) {
    v.field("user_id", r.user_id);
    v.field("pseudo", r.pseudo);
    v.field("avatar_url", r.avatar_url);
    v.field("reason", r.reason);
    v.field("banned_by_pseudo", r.banned_by_pseudo);
    v.field("banned_at", r.banned_at);
    v.field("expires_at", r.expires_at);
}
GroupBan group_ban_record(const db::Row& row);
// A pending request to join a group.
struct GroupJoinRequest {
    std::string user_id;
    std::string pseudo;
    std::optional<std::string> avatar_url;
    std::optional<std::string> created_at;
};
constexpr std::string_view record_name(const GroupJoinRequest*) {
    return "GroupJoinRequest";
}
template <typename V, typename R>
requires same_record<R, GroupJoinRequest>
void visit(V& v, R& r) {
    v.field("user_id", r.user_id);
    v.field("pseudo", r.pseudo);
    v.field("avatar_url", r.avatar_url);
    v.field("created_at", r.created_at);
}
GroupJoinRequest group_join_request_record(const db::Row& row);

}  // namespace qzn
