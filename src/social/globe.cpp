/*
 * Builds the city list of the globe by joining several grouped queries in memory. globe_stats
 * first reads the places where users live, then one map of figures per subject, and looks each
 * place up by city_key; the country plays no part in that join. Cities known only from posts are
 * appended last, with `seen` keeping out those already listed. Only the places query is
 * indispensable: the other reads can fail and leave their figures at zero, unless the database
 * server itself is lost.
 */
#include "social/globe.hpp"

#include <unordered_map>
#include <unordered_set>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/text.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"globe"};

// Places where users live, the 500 most populated. The newest profile row
// gives the presence word; departments come from the posts (below). The
// grouping names its columns by position: the joined profile row has city
// and country columns of its own.
constexpr std::string_view kPlaces =
    "SELECT COALESCE(NULLIF(TRIM(u.last_city), ''), '') AS city, COALESCE(NULLIF(TRIM(u.last_country), ''), "
    "'France') AS country, COALESCE(NULLIF(TRIM(u.last_country_code), ''), 'FR') AS country_code, COUNT(DISTINCT "
    "u.id) AS members, COUNT(DISTINCT CASE WHEN u.last_login_at IS NOT NULL AND TIMESTAMPDIFF(SECOND, "
    "u.last_login_at, NOW()) BETWEEN 0 AND 330 AND COALESCE(up.last_status, 'offline') NOT IN ('offline', "
    "'invisible') THEN u.id END) AS online_count FROM users u LEFT JOIN user_profiles up ON up.id = (SELECT np.id "
    "FROM user_profiles np WHERE np.user_id = u.id ORDER BY np.updated_at DESC, np.id DESC LIMIT 1) WHERE "
    "u.deletion_scheduled_at IS NULL AND u.trust_permanent_ban = 0 AND u.trust_banned = 0 AND u.email NOT LIKE "
    "'%@%.seed.%' GROUP BY 1, 2, 3 ORDER BY members DESC LIMIT 500";
// One department per city as written on its posts, in one pass over them
// rather than one look-up per place.
constexpr std::string_view kDepartments =
    "SELECT TRIM(city) AS ck, TRIM(department) AS department FROM posts WHERE city IS NOT NULL AND TRIM(city) != '' "
    "AND department IS NOT NULL AND TRIM(department) != '' GROUP BY ck";
// Counts all posts with a city, whatever their author's own city. The alias `ck` and the count `n`
// are the names count_by_city_key reads, here and in the three statements below.
constexpr std::string_view kPostsPerCity =
    "SELECT LOWER(TRIM(city)) AS ck, COUNT(*) AS n FROM posts WHERE city IS NOT NULL AND TRIM(city) != '' GROUP BY "
    "ck";
// A party counts for the city its host last had, not for a place of its own. A null city makes the
// last condition null, so such hosts drop out without a separate test.
constexpr std::string_view kPartiesPerCity =
    "SELECT LOWER(TRIM(u.last_city)) AS ck, COUNT(*) AS n FROM group_parties pa JOIN users u ON pa.host_user_id = "
    "u.id WHERE pa.visibility = 'public' AND u.trust_banned = 0 AND u.email NOT LIKE '%@%.seed.%' AND "
    "TRIM(u.last_city) != '' GROUP BY ck";
// COALESCE treats a null kind as 'community'; without it, NULL <> 'game' would be null and the
// group would not be counted. The back quotes are needed because GROUPS is a reserved word in
// MySQL 8.
constexpr std::string_view kGroupsPerCity =
    "SELECT LOWER(TRIM(u.last_city)) AS ck, COUNT(*) AS n FROM `groups` g JOIN users u ON g.created_by = u.id WHERE "
    "g.privacy = 'public' AND COALESCE(g.kind, 'community') <> 'game' AND u.trust_banned = 0 AND u.email NOT LIKE "
    "'%@%.seed.%' AND TRIM(u.last_city) != '' GROUP BY ck";
constexpr std::string_view kStreamsPerCity =
    "SELECT LOWER(TRIM(u.last_city)) AS ck, COUNT(*) AS n FROM `streams` s JOIN users u ON s.streamer_user_id = "
    "u.id WHERE s.status = 'live' AND TRIM(u.last_city) != '' GROUP BY ck";
// Unlike the counts above, this keeps the city as written, since it is shown to the user. One city
// can come back in several rows when its posts name different countries.
constexpr std::string_view kPostsOnlyCities =
    "SELECT TRIM(city) AS city, COALESCE(NULLIF(TRIM(country), ''), 'France') AS country, COUNT(*) AS n FROM posts "
    "WHERE city IS NOT NULL AND TRIM(city) != '' GROUP BY LOWER(TRIM(city)), country";

using CityCounts = std::unordered_map<std::string, std::int64_t>;

// The one form in which cities are compared: " PARIS " becomes "paris". Maps must be filled and
// searched through it, or their entries will not meet.
std::string city_key(std::string_view city) {
    return to_lower_unicode(trim_ws(city));
}

// Code of a country named on posts; only the countries the community lives in.
std::string code_of_country_name(std::string_view name) {
    // Built once, on the first call. The keys have to be written as city_key gives them, trimmed
    // and in lower case, because the look-up goes through it; spellings with and without an accent
    // are separate entries. An unlisted country gives an empty code, not "FR".
    static const std::unordered_map<std::string, std::string> kCodes = {
        {"france", "FR"},  {"belgique", "BE"}, {"belgium", "BE"}, {"suisse", "CH"},  {"switzerland", "CH"},
        {"canada", "CA"},  {"maroc", "MA"},    {"morocco", "MA"}, {"algérie", "DZ"}, {"algerie", "DZ"},
        {"algeria", "DZ"}, {"tunisie", "TN"},  {"tunisia", "TN"},
    };
    auto found = kCodes.find(city_key(name));
    return found == kCodes.end() ? std::string() : found->second;
}

// Figures by city key; a failed statement gives no figures (the parties and
// streams tables belong to modules that may not be there yet), except a
// database server that is down or silent, which fails the command.
CityCounts count_by_city_key(Ctx& ctx, std::string_view statement) {
    CityCounts out;
    db::Rows rows;
    try {
        rows = ctx.db().query(statement);
    } catch (const db::DbError& e) {
        // Logged before pass_on_lost_server, which may leave by an exception, so the message is
        // written in both cases.
        kLog.debug("city counts: {}", e.what());
        pass_on_lost_server(e);
        return out;
    }
    for (const auto& row : rows) {
        const auto ck = opt_str_or_none(row, "ck");
        if (!ck) continue;
        // The key is normalised again although the SQL already lowers and trims, so that both
        // sides of the join come from the same function.
        auto key = city_key(*ck);
        if (key.empty()) continue;
        out[std::move(key)] = i64_or(row, "n");
    }
    return out;
}

// A read that yields no rows object gives an empty map, and the places are then shown without a
// department.
std::unordered_map<std::string, std::string> departments(Ctx& ctx) {
    std::unordered_map<std::string, std::string> out;
    auto rows = check_read(kLog, "departments", [&] { return ctx.db().query(kDepartments); });
    if (!rows) return out;
    for (const auto& row : *rows) {
        auto key = city_key(str_or(row, "ck"));
        // emplace keeps the entry already present, so when two rows reduce to the same key the
        // first department stays.
        if (!key.empty()) out.emplace(std::move(key), str_or(row, "department"));
    }
    return out;
}

// A city without figures counts as 0. The empty key, which stands for users with no city, is
// answered without a search.
std::int64_t count_of(const CityCounts& counts, const std::string& key) {
    if (key.empty()) return 0;
    auto found = counts.find(key);
    return found == counts.end() ? 0 : found->second;
}

// One city of the globe with its figures.
struct CityActivity {
    std::string city;
    std::string country;
    std::string country_code;
    // Empty when no post gives a department for the city, and for the cities that come from posts
    // alone.
    std::string department;
    std::int64_t members = 0;
    std::int64_t online = 0;
    std::int64_t posts = 0;
    std::int64_t parties = 0;
    std::int64_t groups = 0;
    std::int64_t streams = 0;
};
constexpr std::string_view record_name(const CityActivity*) {
    return "CityActivity";
}
template <typename V, typename R>
requires same_record<R, CityActivity>
void visit(V& v, R& r) {
    v.field("city", r.city);
    v.field("country", r.country);
    v.field("country_code", r.country_code);
    v.field("department", r.department);
    v.field("members", r.members);
    v.field("online", r.online);
    v.field("posts", r.posts);
    v.field("parties", r.parties);
    v.field("groups", r.groups);
    v.field("streams", r.streams);
}

// Sets what identifies the city and its user counts; the other four figures stay at 0 until the
// caller fills them.
CityActivity city_activity(std::string city, std::string country, std::string code, std::string department,
                           std::int64_t members, std::int64_t online) {
    CityActivity out;
    out.city = std::move(city);
    out.country = std::move(country);
    out.country_code = std::move(code);
    out.department = std::move(department);
    out.members = members;
    out.online = online;
    return out;
}

std::vector<CityActivity> globe_stats(Ctx& ctx, const Caller&, const NoArgs&) {
    ctx.require_db();
    // A failure here fails the command, since the rest only adds figures to these places.
    auto places = db_step("DB globe_stats ", [&] { return ctx.db().query(kPlaces); });
    const auto posts = count_by_city_key(ctx, kPostsPerCity);
    const auto parties = count_by_city_key(ctx, kPartiesPerCity);
    const auto groups = count_by_city_key(ctx, kGroupsPerCity);
    const auto streams = count_by_city_key(ctx, kStreamsPerCity);
    const auto department_of = departments(ctx);
    std::vector<CityActivity> out;
    std::unordered_set<std::string> seen;
    for (const auto& row : places) {
        auto city = str_or(row, "city");
        // Taken before `city` is moved into the record below, because the key is still needed for
        // the figures.
        const auto key = city_key(city);
        // Places with an empty city stay in the answer, but are not recorded as seen.
        if (!key.empty()) seen.insert(key);
        const auto department = department_of.find(key);
        auto record =
            city_activity(std::move(city), str_or(row, "country", "France"), str_or(row, "country_code", "FR"),
                          department == department_of.end() ? std::string() : department->second,
                          i64_or(row, "members"), i64_or(row, "online_count"));
        record.posts = count_of(posts, key);
        record.parties = count_of(parties, key);
        record.groups = count_of(groups, key);
        record.streams = count_of(streams, key);
        out.push_back(std::move(record));
    }
    auto posts_only = check_read(kLog, "posts-only cities", [&] { return ctx.db().query(kPostsOnlyCities); });
    // The places gathered so far are still a complete answer for the cities where users live, so
    // they are returned alone.
    if (!posts_only) return out;
    for (const auto& row : *posts_only) {
        auto city = str_or(row, "city");
        const auto key = city_key(city);
        // insert both tests and marks the key: a city already listed is skipped, and so is the
        // second row of one found only on posts.
        if (key.empty() || !seen.insert(key).second) continue;
        auto country = str_or(row, "country", "France");
        // Worked out before the next statement moves `country` away.
        auto code = code_of_country_name(country);
        auto record = city_activity(std::move(city), std::move(country), std::move(code), "", 0, 0);
        // The count comes from this row, not from the `posts` map; parties, groups and streams
        // stay at 0 for these cities.
        record.posts = i64_or(row, "n");
        out.push_back(std::move(record));
    }
    return out;
}

}  // namespace

const ModuleDescriptor& globe_module() {
    static constexpr CommandBinding kCommands[] = {{.name = "globe_stats", .fn = bind<globe_stats>()}};
    static constexpr ModuleDescriptor kModule{"globe", kCommands};
    return kModule;
}

}  // namespace qzn
