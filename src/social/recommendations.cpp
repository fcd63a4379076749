/*
 * Builds one list of suggested users from two queries that share a common outer filter. Friends of
 * friends fill the list first, and members of the caller's groups are queried only if places
 * remain. Both queries rank by their own count, and each entry carries a French sentence giving
 * its reason. The tables for follows and friendships are ensured before the first query runs.
 */
#include "social/recommendations.hpp"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "core/db_steps.hpp"
#include "core/binding.hpp"
#include "social/friendships.hpp"
#include "social/profile_columns.hpp"
#include "social/relations.hpp"

namespace qzn {

namespace {

constexpr std::int64_t kDefaultSuggestions = 20;
constexpr std::int64_t kMaxSuggestions = 50;

// The candidate `u` with his newest profile row, kept when he is a real,
// active account with no friendship row (any status) with the caller. The
// three placeholders take the caller's id.
std::string candidates_query(std::string_view counted, std::string_view extra_columns, std::string_view order) {
    // `counted` must yield a `cand` column, and `order` a number to rank by; equal counts fall
    // back to the username. The inner join on users drops ids without an account. LEAST and
    // GREATEST put the pair in the order friendship rows are looked up by: for caller 9 and
    // candidate 4, the row sought has user_a 4 and user_b 9. As any status excludes, pending and
    // blocked pairs are left out too. The arguments are spliced in as SQL, so they must be fixed
    // text.
    return fmt::format(
        "SELECT u.id AS user_id, COALESCE(u.username, '(supprimé)') AS pseudo, "
        "COALESCE(NULLIF(TRIM(u.avatar_url), ''), up.avatar) AS avatar_url{} FROM ({}) c JOIN users u ON u.id = "
        "c.cand{} WHERE u.id <> ? AND u.trust_banned = 0 AND u.deletion_scheduled_at IS NULL AND u.email NOT LIKE "
        "'%@%.seed.%' AND NOT EXISTS (SELECT 1 FROM friendships x WHERE x.user_a = LEAST(?, u.id) AND x.user_b = "
        "GREATEST(?, u.id)) ORDER BY {} DESC, u.username ASC LIMIT ?",
        extra_columns, counted, kNewestProfileJoin, order);
}

// Friends of the caller's friends, each side of a friendship row read
// through its own index. Binds: caller, caller, then the candidate filter's.
const std::string kFriendsOfFriends = candidates_query(
    "SELECT p.cand, COUNT(DISTINCT p.friend_id) AS mutual_count, GROUP_CONCAT(DISTINCT p.friend_id ORDER BY "
    "p.friend_id ASC) AS mutual_ids FROM (SELECT f2.user_b AS cand, mid.friend_id FROM (SELECT user_b AS friend_id "
    "FROM friendships WHERE user_a = ? AND status = 'accepted' UNION ALL SELECT user_a FROM friendships WHERE "
    "user_b = ? AND status = 'accepted') mid JOIN friendships f2 ON f2.user_a = mid.friend_id AND f2.status = "
    "'accepted' UNION ALL SELECT f2.user_a, mid.friend_id FROM (SELECT user_b AS friend_id FROM friendships WHERE "
    "user_a = ? AND status = 'accepted' UNION ALL SELECT user_a FROM friendships WHERE user_b = ? AND status = "
    "'accepted') mid JOIN friendships f2 ON f2.user_b = mid.friend_id AND f2.status = 'accepted') p GROUP BY "
    "p.cand",
    ", c.mutual_count, c.mutual_ids", "c.mutual_count");

// Members of the caller's groups. Binds: caller, then the candidate filter's.
const std::string kGroupPeers = candidates_query(
    "SELECT o.user_id AS cand, COUNT(DISTINCT o.group_id) AS group_count FROM group_members m JOIN group_members "
    "o ON o.group_id = m.group_id AND o.user_id <> m.user_id WHERE m.user_id = ? GROUP BY o.user_id",
    ", c.group_count", "c.group_count");

// French takes the singular for 0 and 1, so 1 gives "1 ami commun" and 3 gives "3 amis communs".
std::string plural(std::int64_t n) {
    return n > 1 ? "s" : "";
}

// Splits the comma-separated GROUP_CONCAT text and skips empty pieces. For "4,9" the commas are
// taken at 1 and then at the end, 3, giving "4" and "9"; start becomes 4 and the loop stops. Empty
// text makes one pass and gives no ids.
std::vector<std::string> mutual_ids(const db::Row& row) {
    std::vector<std::string> ids;
    const auto text = str_or(row, "mutual_ids");
    std::size_t start = 0;
    while (start <= text.size()) {
        // Without a further comma, find returns npos; min turns that into the end of the text, so
        // the last id is cut like the others and `comma + 1` cannot wrap to zero.
        const auto comma = std::min(text.find(',', start), text.size());
        if (comma > start) ids.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return ids;
}

struct RecommendationsArgs {
    SessionToken token;
    std::optional<std::int64_t> limit;
};
constexpr std::string_view record_name(const RecommendationsArgs*) {
    return "RecommendationsArgs";
}
template <typename V, typename R>
requires same_record<R, RecommendationsArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("limit", r.limit);
}

// A suggested player; the ids travel as decimal text.
struct Suggestion {
    std::string user_id;
    std::string pseudo;
    std::optional<std::string> avatar_url;
    std::vector<std::string> mutual_user_ids;
    std::string reason;
};
constexpr std::string_view record_name(const Suggestion*) {
    return "Suggestion";
}
template <typename V, typename R>
requires same_record<R, Suggestion>
void visit(V& v, R& r) {
    v.field("user_id", r.user_id);
    v.field("pseudo", r.pseudo);
    v.field("avatar_url", r.avatar_url);
    v.field("mutual_user_ids", r.mutual_user_ids);
    v.field("reason", r.reason);
}

Suggestion suggestion(const db::Row& row, std::vector<std::string> mutual, std::string reason) {
    return Suggestion{std::to_string(i32_or(row, "user_id")), str_or(row, "pseudo"), opt_str_or_none(row, "avatar_url"),
                      std::move(mutual), std::move(reason)};
}

std::vector<Suggestion> relations_recommendations(Ctx& ctx, const Caller& me, const RecommendationsArgs& r) {
    const auto uid = me.user_id;
    ctx.require_db();
    ensure_follows_tables(ctx);
    ensure_friendships_table(ctx);
    // An absent limit gives 20, while 0 or a negative one gives 1 and 200 gives 50, so the SQL
    // LIMIT is never negative.
    const auto limit = std::clamp<std::int64_t>(r.limit.value_or(kDefaultSuggestions), 1, kMaxSuggestions);
    // The caller's id is bound seven times: four for the two copies of the inner friend list, each
    // reading both sides of a row, and three for the candidate filter. The limit comes last. A
    // change to either SQL text must keep this order.
    auto fof = db_step("relations_recommendations fof",
                       [&] { return ctx.db().query(kFriendsOfFriends, uid, uid, uid, uid, uid, uid, uid, limit); });
    std::vector<Suggestion> out;
    std::unordered_set<std::string> listed;
    for (const auto& row : fof) {
        const auto n = i64_or(row, "mutual_count");
        auto entry = suggestion(row, mutual_ids(row), fmt::format("{} ami{} commun{}", n, plural(n), plural(n)));
        listed.insert(entry.user_id);
        out.push_back(std::move(entry));
    }
    // With a limit of 20 and 15 friends of friends, the group query is asked for at most 5 rows; a
    // full list skips it.
    const auto remaining = limit - static_cast<std::int64_t>(out.size());
    if (remaining <= 0) return out;
    // Four caller ids here: one for the group membership and three for the candidate filter, then
    // the places left.
    auto peers = db_step("relations_recommendations groups",
                         [&] { return ctx.db().query(kGroupPeers, uid, uid, uid, uid, remaining); });
    for (const auto& row : peers) {
        const auto n = i64_or(row, "group_count");
        auto entry = suggestion(row, {}, fmt::format("Membre de {} groupe{} en commun", n, plural(n)));
        // Someone can be both a friend of a friend and a group peer; he keeps his first entry,
        // with its mutual friends and reason.
        if (listed.contains(entry.user_id)) continue;
        out.push_back(std::move(entry));
    }
    return out;
}

}  // namespace

const ModuleDescriptor& recommendations_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "relations_recommendations", .fn = bind<relations_recommendations>(), .needs = Needs::Session},
    };
    static constexpr ModuleDescriptor kModule{"recommendations", kCommands};
    return kModule;
}

}  // namespace qzn
