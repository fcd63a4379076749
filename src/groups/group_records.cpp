#include "groups/group_records.hpp"

#include <limits>

#include "core/db_steps.hpp"

namespace qzn {

namespace {

constexpr std::string_view kSelectCard =
    "SELECT id, name, icon, description, created_by FROM `groups` WHERE id = ? LIMIT 1";

json text_or(const db::Row& row, std::string_view column, std::string_view fallback) {
    return str_or(row, column, fallback);
}

}  // namespace

std::string id_text(const db::Row& row, std::string_view column) {
    auto id = opt_i32_or_none(row, column);
    return id ? std::to_string(*id) : std::string("0");
}

std::uint32_t count_u32(const db::Row& row, std::string_view column) {
    const auto n = i64_or(row, column);
    if (n <= 0) return 0;
    return n > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                         : static_cast<std::uint32_t>(n);
}

json group_summary(const db::Row& row, SummaryForm form) {
    const bool guest = form == SummaryForm::Guest;
    json out = json::object();
    out["id"] = str_or(row, "id");
    out["name"] = str_or(row, "name");
    out["icon_url"] = text_or_null(row, "icon");
    out["description"] = text_or_null(row, "description");
    out["owner_id"] = id_text(row, "created_by");
    out["role"] = guest ? json("guest") : text_or(row, "role", "member");
    out["member_count"] = count_u32(row, "member_count");
    out["group_type"] = guest ? json(nullptr) : text_or_null(row, "group_type");
    out["kind"] = text_or_null(row, "kind");
    out["banner_url"] = guest ? json(nullptr) : text_or_null(row, "banner_url");
    out["theme_accent"] = guest ? json(nullptr) : text_or_null(row, "theme_accent");
    out["is_official"] = bool_or(row, "is_official");
    out["theme_config"] = guest ? json(nullptr) : text_or_null(row, "theme_config");
    out["home_config"] = guest ? json(nullptr) : text_or_null(row, "home_config");
    return out;
}

json group_card(const db::Row& row, std::string_view fallback_id) {
    json out = json::object();
    out["id"] = str_or(row, "id", fallback_id);
    out["name"] = str_or(row, "name");
    out["icon_url"] = text_or_null(row, "icon");
    out["description"] = text_or_null(row, "description");
    out["owner_id"] = id_text(row, "created_by");
    return out;
}

json group_card(std::string_view id, std::string_view name, const std::optional<std::string>& icon,
                const std::optional<std::string>& description, std::int32_t owner_id) {
    json out = json::object();
    out["id"] = id;
    out["name"] = name;
    out["icon_url"] = icon ? json(*icon) : json(nullptr);
    out["description"] = description ? json(*description) : json(nullptr);
    out["owner_id"] = std::to_string(owner_id);
    return out;
}

std::optional<json> fetch_group_card(db::Connection& conn, std::string_view group_id) {
    auto row = conn.query_one(kSelectCard, group_id);
    if (!row) return std::nullopt;
    return group_card(*row, group_id);
}

json group_about_record(const db::Row& row, std::uint32_t forum_topics) {
    const bool official = bool_or(row, "is_official");
    json out = json::object();
    out["id"] = str_or(row, "id");
    out["name"] = str_or(row, "name");
    out["icon_url"] = text_or_null(row, "icon");
    out["description"] = text_or_null(row, "description");
    out["group_type"] = text_or_null(row, "group_type");
    out["kind"] = text_or_null(row, "kind");
    out["privacy"] = text_or_null(row, "privacy");
    out["created_at"] = text_or_null(row, "created_at");
    out["owner_id"] = official ? std::string("0") : id_text(row, "created_by");
    out["owner_pseudo"] = official ? json("Qu3nzo") : text_or_null(row, "owner_pseudo");
    out["member_count"] = count_u32(row, "member_count");
    out["admin_count"] = count_u32(row, "admin_count");
    out["channels_count"] = count_u32(row, "channels_count");
    out["forum_topics_count"] = forum_topics;
    out["is_official"] = official;
    out["country"] = text_or_null(row, "country");
    out["city"] = text_or_null(row, "city");
    return out;
}

json group_preview_record(const db::Row& row, std::uint32_t recent_members, json games) {
    json out = json::object();
    out["id"] = str_or(row, "id");
    out["name"] = str_or(row, "name");
    out["icon_url"] = text_or_null(row, "icon");
    out["description"] = text_or_null(row, "description");
    out["group_type"] = text_or_null(row, "group_type");
    out["kind"] = text_or_null(row, "kind");
    out["member_count"] = count_u32(row, "member_count");
    out["channels_count"] = count_u32(row, "channels_count");
    out["created_at"] = text_or_null(row, "created_at");
    out["recent_members_7d"] = recent_members;
    out["is_member"] = bool_or(row, "is_member");
    out["games"] = std::move(games);
    return out;
}

json preview_game(const db::Row& row) {
    json out = json::object();
    out["game"] = str_or(row, "game");
    out["display_name"] = text_or_null(row, "display_name");
    return out;
}

json group_member_row(const db::Row& row) {
    json out = json::object();
    out["user_id"] = id_text(row, "user_id");
    out["pseudo"] = str_or(row, "username");
    out["nickname"] = text_or_null(row, "nickname");
    out["username_style"] = text_or_null(row, "username_style");
    out["roles"] = json::array({str_or(row, "role", "member")});
    out["tier"] = str_or(row, "tier", "normal");
    return out;
}

json group_invite_code(const db::Row& row, std::string_view group_id,
                       const std::optional<std::string>& creator_pseudo) {
    json out = json::object();
    out["code"] = str_or(row, "code");
    out["group_id"] = str_or(row, "group_id", group_id);
    out["creator_id"] = id_text(row, "creator_user_id");
    out["creator_pseudo"] = creator_pseudo ? json(*creator_pseudo) : json(nullptr);
    out["uses"] = count_u32(row, "uses");
    out["max_uses"] = opt_i64_or_none(row, "max_uses") ? json(count_u32(row, "max_uses")) : json(nullptr);
    out["expires_at"] = text_or_null(row, "expires_at");
    out["created_at"] = str_or(row, "created_at");
    return out;
}

json group_ban_record(const db::Row& row) {
    json out = json::object();
    out["user_id"] = id_text(row, "user_id");
    out["pseudo"] = str_or(row, "pseudo");
    out["avatar_url"] = text_or_null(row, "avatar_url");
    out["reason"] = text_or_null(row, "reason");
    out["banned_by_pseudo"] = text_or_null(row, "banned_by_pseudo");
    out["banned_at"] = text_or_null(row, "banned_at");
    out["expires_at"] = text_or_null(row, "expires_at");
    return out;
}

json group_join_request_record(const db::Row& row) {
    json out = json::object();
    out["user_id"] = id_text(row, "user_id");
    out["pseudo"] = str_or(row, "username");
    out["avatar_url"] = text_or_null(row, "avatar_url");
    out["created_at"] = text_or_null(row, "created_at");
    return out;
}

}  // namespace qzn
