#include "social/universal_search.hpp"

#include <algorithm>

#include "core/db_steps.hpp"
#include "core/text.hpp"
#include "social/privacy.hpp"
#include "social/profile_columns.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"search"};

// Banned accounts, accounts about to be deleted and users who left discovery
// are never found.
const std::string kUsers = fmt::format(
    "SELECT u.id, u.username, up.avatar, up.wallpaper, COALESCE(u.last_city, '') AS city, {} FROM users u{} LEFT "
    "JOIN user_privacy pv ON pv.user_id = u.id WHERE u.trust_banned = 0 AND u.trust_permanent_ban = 0 AND "
    "u.deletion_scheduled_at IS NULL AND (pv.user_id IS NULL OR pv.searchable_in_discover = 1) AND LOWER(u.username) "
    "LIKE ? ORDER BY u.username LIMIT ?",
    kShownTier, kNewestProfileJoin);
// Public groups only; the platform's own group is not listed.
constexpr std::string_view kGroups =
    "SELECT g.id, g.name, g.icon, g.banner_url, (SELECT COUNT(*) FROM group_members gm WHERE gm.group_id = g.id AND "
    "gm.group_trust_banned = 0) AS member_count FROM `groups` g WHERE g.privacy = 'public' AND g.id <> "
    "'QU3NZO000000' AND LOWER(g.name) LIKE ? ORDER BY member_count DESC LIMIT ?";
// Public parties, the open ones first.
constexpr std::string_view kParties =
    "SELECT id, group_id, title, party_type, status FROM group_parties WHERE visibility = 'public' AND LOWER(title) "
    "LIKE ? ORDER BY CASE WHEN status = 'open' THEN 0 ELSE 1 END, created_at DESC LIMIT ?";
// Posts everyone may read: public posts of public profiles, neither seeded
// nor written by a shadow-banned or banned author. A deleted post has no row.
constexpr std::string_view kPosts =
    "SELECT p.id, LEFT(p.content, 140) AS body, u.username FROM posts p JOIN users u ON u.id = p.user_id LEFT JOIN "
    "user_privacy pv ON pv.user_id = p.user_id WHERE p.visibility = 'public' AND p.qu3nzo_seed_key IS NULL AND "
    "u.email NOT LIKE '%@%.seed.%' AND u.shadowbanned_at IS NULL AND u.trust_banned = 0 AND "
    "COALESCE(pv.profile_visibility, 'public') = 'public' AND LOWER(p.content) LIKE ? ORDER BY p.created_at DESC, "
    "p.id DESC LIMIT ?";

json user_hit(const db::Row& row) {
    json out = json::object();
    out["user_id"] = i32_or(row, "id");
    out["pseudo"] = str_or(row, "username");
    out["avatar_url"] = text_or_null(row, "avatar");
    out["banner_url"] = text_or_null(row, "wallpaper");
    const auto city = str_or(row, "city");
    out["city"] = city.empty() ? json(nullptr) : json(city);
    out["tier"] = str_or(row, "tier", "normal");
    return out;
}

json group_hit(const db::Row& row) {
    json out = json::object();
    out["group_id"] = str_or(row, "id");
    out["name"] = str_or(row, "name");
    out["icon"] = text_or_null(row, "icon");
    out["banner_url"] = text_or_null(row, "banner_url");
    out["member_count"] = i64_or(row, "member_count");
    return out;
}

json party_hit(const db::Row& row) {
    json out = json::object();
    out["party_id"] = i64_or(row, "id");
    out["group_id"] = str_or(row, "group_id");
    out["title"] = str_or(row, "title");
    out["party_type"] = str_or(row, "party_type");
    out["status"] = str_or(row, "status");
    return out;
}

json post_hit(const db::Row& row) {
    json out = json::object();
    out["post_id"] = i64_or(row, "id");
    out["body"] = str_or(row, "body");
    out["username"] = str_or(row, "username");
    return out;
}

// The searched text: trimmed, without leading at and number signs, ASCII
// letters lowered.
std::string search_text(std::string_view query) {
    auto text = trim_ws(query);
    while (!text.empty() && (text.front() == '@' || text.front() == '#')) text.remove_prefix(1);
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return out;
}

// One category: a failing query leaves its list empty, so the box always
// gets an answer.
template <typename Hit>
json category(Ctx& ctx, std::string_view label, std::string_view sql, const std::string& pattern, std::int64_t limit,
              Hit hit) {
    json out = json::array();
    const auto rows = best_effort(kLog, label, [&] { return ctx.db().query(sql, pattern, limit); });
    if (!rows) return out;
    for (const auto& row : *rows) out.push_back(hit(row));
    return out;
}

json universal_search(Ctx& ctx, const Args& a) {
    const auto query = a.str("query");
    const auto asked = a.opt_i64("limit");
    ctx.require_db();
    const auto limit = asked ? std::clamp<std::int64_t>(*asked, 1, 12) : 5;
    const auto text = search_text(query);
    json out = json::object();
    if (text.empty()) {
        for (const char* key : {"users", "groups", "parties", "posts"}) out[key] = json::array();
        out["total"] = 0;
        return out;
    }
    const auto pattern = fmt::format("%{}%", text);
    best_effort(kLog, "user_privacy", [&] { ensure_privacy_table(ctx); });
    out["users"] = category(ctx, "users", kUsers, pattern, limit, user_hit);
    out["groups"] = category(ctx, "groups", kGroups, pattern, limit, group_hit);
    out["parties"] = category(ctx, "parties", kParties, pattern, limit, party_hit);
    out["posts"] = category(ctx, "posts", kPosts, pattern, limit, post_hit);
    out["total"] = out["users"].size() + out["groups"].size() + out["parties"].size() + out["posts"].size();
    return out;
}

}  // namespace

const ModuleDescriptor& universal_search_module() {
    static constexpr CommandBinding kCommands[] = {{"universal_search", universal_search}};
    static constexpr ModuleDescriptor kModule{"universal_search", kCommands};
    return kModule;
}

}  // namespace qzn
