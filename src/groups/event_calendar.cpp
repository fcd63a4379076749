#include "groups/event_calendar.hpp"

#include <algorithm>
#include <vector>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/log.hpp"
#include "groups/group_events.hpp"
#include "social/relations.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"groups"};

// The caller's group events from three months back to a year ahead; the
// caller's memberships lead (user_id index), each group's events come
// through (group_id, start_at): both named, as a planner that counts few
// events would walk every event first.
constexpr std::string_view kGroupAgenda =
    "SELECT CONCAT('ge-', ge.id) AS id, ge.title, DATE_FORMAT(ge.start_at, '%Y-%m-%dT%H:%i:%sZ') AS starts_at, "
    "COALESCE(NULLIF(TRIM(ge.external_location), ''), g.name, 'En ligne') AS location, ge.category, "
    "COALESCE(g.name, u.username, 'Groupe') AS host, "
    "(SELECT COUNT(*) FROM group_event_responses r WHERE r.event_id = ge.id AND r.status = 'accepted') AS confirmed, "
    "ge.description FROM group_members gm FORCE INDEX (idx_group_members_user) "
    "STRAIGHT_JOIN group_events ge FORCE INDEX (idx_group_start) ON ge.group_id = gm.group_id "
    "LEFT JOIN `groups` g ON g.id = ge.group_id LEFT JOIN users u ON u.id = ge.created_by "
    "WHERE gm.user_id = ? AND ge.start_at >= NOW() - INTERVAL 3 MONTH AND ge.start_at <= NOW() + INTERVAL 12 MONTH "
    "ORDER BY ge.start_at ASC LIMIT 300";
// The scheduled or live watch parties of the hosts the caller follows: his
// follows lead, each host's parties come through their host index (never
// every party first, which a planner that counts few of them would walk).
constexpr std::string_view kFollowedParties =
    "SELECT CONCAT('wp-', w.id) AS id, COALESCE(NULLIF(TRIM(w.title), ''), CONCAT('Stream \u2014 ', u.username)) "
    "AS title, DATE_FORMAT(COALESCE(w.scheduled_at, w.started_at, w.created_at), '%Y-%m-%dT%H:%i:%sZ') AS starts_at, "
    "CONCAT('En ligne \u00b7 ', w.source_kind) AS location, 'stream' AS category, u.username AS host, "
    "w.viewer_count AS confirmed, NULL AS description FROM user_follows uf FORCE INDEX (PRIMARY) "
    "STRAIGHT_JOIN watch_parties w FORCE INDEX (idx_host) ON w.host_id = uf.followee_id "
    "STRAIGHT_JOIN users u FORCE INDEX (PRIMARY) ON u.id = w.host_id "
    "WHERE uf.follower_id = ? AND w.status IN ('scheduled', 'live') ORDER BY starts_at ASC LIMIT 200";

// One entry of the caller's agenda: a group event or a watch party.
struct CalendarEntry {
    std::string id;
    std::string title;
    std::string starts_at;
    std::string location;
    std::optional<std::string> city;
    std::optional<std::string> country;
    std::string category;
    std::string host;
    std::int64_t confirmed = 0;
    std::optional<std::string> description;
};
constexpr std::string_view record_name(const CalendarEntry*) {
    return "CalendarEntry";
}
template <typename V, typename R>
requires same_record<R, CalendarEntry>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("title", r.title);
    v.field("startsAt", r.starts_at);
    v.field("location", r.location);
    v.field("city", r.city);
    v.field("country", r.country);
    v.field("category", r.category);
    v.field("host", r.host);
    v.field("confirmed", r.confirmed);
    v.field("description", r.description);
}

CalendarEntry calendar_entry_of(const db::Row& row) {
    const auto optional_text = [&](std::string_view column) {
        auto v = opt_str_or_none(row, column);
        return v && !v->empty() ? v : std::nullopt;
    };
    const auto category = opt_str_or_none(row, "category");
    CalendarEntry out;
    out.id = str_or(row, "id");
    out.title = str_or(row, "title");
    out.starts_at = str_or(row, "starts_at");
    out.location = str_or(row, "location", "En ligne");
    out.city = optional_text("city");
    out.country = optional_text("country");
    out.category = category ? normalize_event_category(*category) : std::string("meetup");
    out.host = str_or(row, "host");
    out.confirmed = i64_or(row, "confirmed");
    out.description = optional_text("description");
    return out;
}

std::vector<CalendarEntry> events_calendar_aggregate(Ctx& ctx, const Caller& me, const NoArgs&) {
    const auto uid = me.user_id;
    ctx.require_db();
    ensure_group_events_tables(ctx);
    // A follows table that cannot be repaired shows as the query's failure.
    best_effort(kLog, "calendar follows tables", [&] { ensure_follows_tables(ctx); });
    const auto events = db_step("SELECT group_events agenda", [&] { return ctx.db().query(kGroupAgenda, uid); });
    const auto parties =
        db_step("SELECT followed streams agenda", [&] { return ctx.db().query(kFollowedParties, uid); });
    std::vector<CalendarEntry> entries;
    entries.reserve(events.size() + parties.size());
    for (const auto* rows : {&events, &parties}) {
        for (const auto& row : *rows) {
            auto entry = calendar_entry_of(row);
            if (!entry.starts_at.empty()) entries.push_back(std::move(entry));
        }
    }
    // Stable: at one start time group events stay before watch parties.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const CalendarEntry& x, const CalendarEntry& y) { return x.starts_at < y.starts_at; });
    return entries;
}

}  // namespace

const ModuleDescriptor& event_calendar_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "events_calendar_aggregate", .fn = bind<events_calendar_aggregate>(), .needs = Needs::Session}};
    static constexpr ModuleDescriptor kModule{"events", kCommands};
    return kModule;
}

}  // namespace qzn
