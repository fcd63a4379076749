#include "social/universal_search.hpp"

#include <algorithm>
#include <type_traits>

#include "core/binding.hpp"
#include "core/group_member_counts.hpp"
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
// Public groups only; the platform's own group is not listed. The largest
// first: with their member counts kept on write (`group_member_counts_kept`)
// read down the size index until the page is full, else counted at the call.
constexpr std::string_view kGroups =
    "SELECT g.id, g.name, g.icon, g.banner_url, (SELECT COUNT(*) FROM group_members gm WHERE gm.group_id = g.id AND "
    "gm.group_trust_banned = 0) AS member_count FROM `groups` g WHERE g.privacy = 'public' AND g.id <> "
    "'QU3NZO000000' AND LOWER(g.name) LIKE ? ORDER BY member_count DESC, g.id DESC LIMIT ?";
constexpr std::string_view kKeptGroups =
    "SELECT g.id, g.name, g.icon, g.banner_url, g.member_count FROM `groups` g FORCE INDEX (idx_groups_size) WHERE "
    "g.privacy = 'public' AND g.id <> 'QU3NZO000000' AND LOWER(g.name) LIKE ? ORDER BY g.member_count DESC, g.id "
    "DESC LIMIT ?";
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

struct UserHit {
    std::int32_t user_id = 0;
    std::string pseudo;
    std::optional<std::string> avatar_url;
    std::optional<std::string> banner_url;
    std::optional<std::string> city;
    std::string tier;
};
constexpr std::string_view record_name(const UserHit*) {
    return "UserHit";
}
template <typename V, typename R>
requires same_record<R, UserHit>
void visit(V& v, R& r) {
    v.field("user_id", r.user_id);
    v.field("pseudo", r.pseudo);
    v.field("avatar_url", r.avatar_url);
    v.field("banner_url", r.banner_url);
    v.field("city", r.city);
    v.field("tier", r.tier);
}

struct GroupHit {
    std::string group_id;
    std::string name;
    std::optional<std::string> icon;
    std::optional<std::string> banner_url;
    std::int64_t member_count = 0;
};
constexpr std::string_view record_name(const GroupHit*) {
    return "GroupHit";
}
template <typename V, typename R>
requires same_record<R, GroupHit>
void visit(V& v, R& r) {
    v.field("group_id", r.group_id);
    v.field("name", r.name);
    v.field("icon", r.icon);
    v.field("banner_url", r.banner_url);
    v.field("member_count", r.member_count);
}

struct PartyHit {
    std::int64_t party_id = 0;
    std::string group_id;
    std::string title;
    std::string party_type;
    std::string status;
};
constexpr std::string_view record_name(const PartyHit*) {
    return "PartyHit";
}
template <typename V, typename R>
requires same_record<R, PartyHit>
void visit(V& v, R& r) {
    v.field("party_id", r.party_id);
    v.field("group_id", r.group_id);
    v.field("title", r.title);
    v.field("party_type", r.party_type);
    v.field("status", r.status);
}

struct PostHit {
    std::int64_t post_id = 0;
    std::string body;
    std::string username;
};
constexpr std::string_view record_name(const PostHit*) {
    return "PostHit";
}
template <typename V, typename R>
requires same_record<R, PostHit>
void visit(V& v, R& r) {
    v.field("post_id", r.post_id);
    v.field("body", r.body);
    v.field("username", r.username);
}

// What the search box shows: each category's hits and their count.
struct SearchResults {
    std::vector<UserHit> users;
    std::vector<GroupHit> groups;
    std::vector<PartyHit> parties;
    std::vector<PostHit> posts;
    std::uint64_t total = 0;
};
constexpr std::string_view record_name(const SearchResults*) {
    return "SearchResults";
}
template <typename V, typename R>
requires same_record<R, SearchResults>
void visit(V& v, R& r) {
    v.field("users", r.users);
    v.field("groups", r.groups);
    v.field("parties", r.parties);
    v.field("posts", r.posts);
    v.field("total", r.total);
}

struct SearchArgs {
    std::string query;
    std::optional<std::int64_t> limit;
};
constexpr std::string_view record_name(const SearchArgs*) {
    return "SearchArgs";
}
template <typename V, typename R>
requires same_record<R, SearchArgs>
void visit(V& v, R& r) {
    v.field("query", r.query);
    v.field("limit", r.limit);
}

UserHit user_hit(const db::Row& row) {
    auto city = str_or(row, "city");
    return UserHit{i32_or(row, "id"),
                   str_or(row, "username"),
                   opt_str_or_none(row, "avatar"),
                   opt_str_or_none(row, "wallpaper"),
                   city.empty() ? std::nullopt : std::optional<std::string>(std::move(city)),
                   str_or(row, "tier", "normal")};
}

GroupHit group_hit(const db::Row& row) {
    return GroupHit{str_or(row, "id"), str_or(row, "name"), opt_str_or_none(row, "icon"),
                    opt_str_or_none(row, "banner_url"), i64_or(row, "member_count")};
}

PartyHit party_hit(const db::Row& row) {
    return PartyHit{i64_or(row, "id"), str_or(row, "group_id"), str_or(row, "title"), str_or(row, "party_type"),
                    str_or(row, "status")};
}

PostHit post_hit(const db::Row& row) {
    return PostHit{i64_or(row, "id"), str_or(row, "body"), str_or(row, "username")};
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
// gets an answer; a database server that is down or silent fails the search
// with its sentence instead, never an answer that nothing matches.
template <typename Hit>
auto category(Ctx& ctx, std::string_view label, std::string_view sql, const std::string& pattern, std::int64_t limit,
              Hit hit) {
    std::vector<std::invoke_result_t<Hit, const db::Row&>> out;
    const auto rows = check_read(kLog, label, [&] { return ctx.db().query(sql, pattern, limit); });
    if (!rows) return out;
    for (const auto& row : *rows) out.push_back(hit(row));
    return out;
}

SearchResults universal_search(Ctx& ctx, const Caller&, const SearchArgs& r) {
    const auto& asked = r.limit;
    ctx.require_db();
    const auto limit = asked ? std::clamp<std::int64_t>(*asked, 1, 12) : 5;
    const auto text = search_text(r.query);
    SearchResults out;
    if (text.empty()) return out;
    const auto pattern = fmt::format("%{}%", text);
    check_read(kLog, "user_privacy", [&] { ensure_privacy_table(ctx); });
    out.users = category(ctx, "users", kUsers, pattern, limit, user_hit);
    const auto kept = check_read(kLog, "groups", [&] { return group_member_counts_kept(ctx); });
    if (kept) out.groups = category(ctx, "groups", *kept ? kKeptGroups : kGroups, pattern, limit, group_hit);
    out.parties = category(ctx, "parties", kParties, pattern, limit, party_hit);
    out.posts = category(ctx, "posts", kPosts, pattern, limit, post_hit);
    out.total = out.users.size() + out.groups.size() + out.parties.size() + out.posts.size();
    return out;
}

}  // namespace

const ModuleDescriptor& universal_search_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "universal_search", .fn = bind<universal_search>(), .needs = Needs::None},
    };
    static constexpr ModuleDescriptor kModule{"universal_search", kCommands};
    return kModule;
}

}  // namespace qzn
