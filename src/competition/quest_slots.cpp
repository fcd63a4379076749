#include "competition/quest_slots.hpp"

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
#include <set>
#include <span>
#include <thread>
#include <vector>

#include "competition/quests.hpp"
#include "core/db_steps.hpp"
#include "core/binding.hpp"
#include "core/text.hpp"

namespace qzn {

namespace {

constexpr std::string_view kCreateSlots =
    "CREATE TABLE IF NOT EXISTS `city_quest_slots` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`uid` VARCHAR(220) NOT NULL, "
    "`scope` ENUM('city','country') NOT NULL, "
    "`city` VARCHAR(96) NOT NULL DEFAULT '', "
    "`country` VARCHAR(96) NOT NULL, "
    "`day` DATE NOT NULL, "
    "`template_id` VARCHAR(64) NOT NULL, "
    "`kind` VARCHAR(24) NOT NULL, "
    "`title` VARCHAR(200) NOT NULL, "
    "`description` VARCHAR(1024) NOT NULL, "
    "`reward` VARCHAR(200) NOT NULL, "
    "`duration_hours` INT NOT NULL DEFAULT 24, "
    "`progress_step` INT NOT NULL DEFAULT 0, "
    "`progress_total` INT NOT NULL DEFAULT 1, "
    "`locked_by_user_id` INT NULL DEFAULT NULL, "
    "`locked_at` TIMESTAMP NULL DEFAULT NULL, "
    "`completed_by_user_id` INT NULL DEFAULT NULL, "
    "`completed_at` TIMESTAMP NULL DEFAULT NULL, "
    "`cancelled_at` TIMESTAMP NULL DEFAULT NULL, "
    "PRIMARY KEY (`id`), "
    "UNIQUE KEY `uniq_slot_uid` (`uid`), "
    "KEY `idx_scope_city_day` (`scope`, `city`, `day`), "
    "KEY `idx_scope_country_day` (`scope`, `country`, `day`), "
    "KEY `idx_locked` (`locked_by_user_id`, `completed_at`, `cancelled_at`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

const std::string kSelectSlot = fmt::format("{}WHERE s.uid = ?", kQuestSlotSelect);
const std::string kSelectCityDay =
    fmt::format("{}WHERE s.scope = ? AND s.country = ? AND s.city = ? AND s.day = ? ORDER BY s.kind, s.template_id",
                kQuestSlotSelect);
const std::string kSelectCountryDay =
    fmt::format("{}WHERE s.scope = ? AND s.country = ? AND s.day = ? ORDER BY s.kind, s.template_id", kQuestSlotSelect);

constexpr std::string_view kInsertSlotsHead =
    "INSERT IGNORE INTO city_quest_slots (uid, scope, city, country, day, template_id, kind, title, description, "
    "reward, duration_hours, progress_step, progress_total) VALUES ";
constexpr std::string_view kInsertSlotRow = "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 1)";

constexpr std::size_t kZoneChars = 96;
constexpr std::string_view kZonePlaceholder = "{zone}";

// One statement for the whole day: `rows` value lists (the catalogue bounds
// it; nothing of the input goes into the text).
std::string insert_slots_sql(std::size_t rows) {
    std::string sql(kInsertSlotsHead);
    for (std::size_t i = 0; i < rows; ++i) {
        if (i > 0) sql += ", ";
        sql += kInsertSlotRow;
    }
    return sql;
}

std::string fill_zone(std::string_view text, std::string_view zone) {
    std::string out;
    std::size_t from = 0;
    for (auto at = text.find(kZonePlaceholder); at != std::string_view::npos; at = text.find(kZonePlaceholder, from)) {
        out.append(text.substr(from, at - from)).append(zone);
        from = at + kZonePlaceholder.size();
    }
    out.append(text.substr(from));
    return out;
}

// The first characters of `text` that fit in `room`, which shrinks by them.
std::string_view take_room(std::string_view text QZN_LIFETIMEBOUND, std::size_t& room) {
    const auto kept = utf8_prefix(text, room);
    room -= utf8_length(kept);
    return kept;
}

template <TemporaryString Text>
std::string_view take_room(Text&& text QZN_LIFETIMEBOUND, std::size_t& room) {
    return take_room(std::string_view(text), room);
}

std::int64_t clock_seconds(Ctx& ctx) {
    if (auto clock = ctx.runtime().states.find<QuestSlotClock>(); clock && clock->unix_seconds)
        return clock->unix_seconds();
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

struct Zone {
    TemplateScope scope;
    std::string country;
    std::string city;  // empty for a country
    const std::string& name() const { return scope == TemplateScope::City ? city : country; }
};

struct DaySlot {
    const QuestTemplate* entry;
    std::string uid;
};

// The day's chosen templates with the uids of their slots.
std::vector<DaySlot> day_slots(const Zone& zone, const std::string& day) {
    std::vector<DaySlot> out;
    for (const auto* entry : expand_quest_templates(zone.scope, zone.name(), day))
        out.push_back({entry, quest_slot_uid(zone.scope, zone.country, zone.city, day, entry->id)});
    return out;
}

// Answers false when this client was chosen as a deadlock victim while
// another one inserted the same day: the caller reads the day again.
bool insert_day_slots(Ctx& ctx, const Zone& zone, const std::string& day, std::vector<DaySlot> slots) {
    if (slots.empty()) return true;
    // In the key's order, so that clients inserting the same day at once
    // take their row locks in one order.
    std::sort(slots.begin(), slots.end(), [](const DaySlot& a, const DaySlot& b) { return a.uid < b.uid; });
    const auto scope_name = template_scope_name(zone.scope);
    std::vector<db::Value> values;
    values.reserve(slots.size() * 11);
    for (const auto& [entry, uid] : slots) {
        for (auto value : db::params(uid, scope_name, zone.city, zone.country, day, entry->id, entry->kind,
                                     fill_zone(entry->title, zone.name()), fill_zone(entry->description, zone.name()),
                                     entry->reward, entry->duration_hours))
            values.push_back(std::move(value));
    }
    const auto sql = insert_slots_sql(slots.size());
    // Slots another client inserted first keep their holder and progress.
    try {
        ctx.db().exec(sql, std::span<const db::Value>(values));
        return true;
    } catch (const db::DbError& e) {
        if (is_deadlock(e)) return false;
        kDbLog.warn("slot insert: {}", e.what());
        fail("slot insert: {}", e.what());
    }
}

db::Rows select_day_slots(Ctx& ctx, const Zone& zone, const std::string& day) {
    return db_step("slots list", [&] {
        if (zone.scope == TemplateScope::City)
            return ctx.db().query(kSelectCityDay, "city", zone.country, zone.city, day);
        return ctx.db().query(kSelectCountryDay, "country", zone.country, day);
    });
}

bool holds_every_slot(const db::Rows& rows, const std::vector<DaySlot>& slots) {
    std::set<std::string> present;
    for (const auto& row : rows) present.insert(str_or(row, "uid"));
    return std::all_of(slots.begin(), slots.end(), [&](const DaySlot& s) { return present.count(s.uid) > 0; });
}

// How long a deadlock victim waits before its next run: 10 ms a run, plus up
// to 15 ms drawn for this thread.
std::chrono::milliseconds deadlock_pause(int run) {
    thread_local std::minstd_rand draw(
        static_cast<std::uint_fast32_t>(std::hash<std::thread::id>{}(std::this_thread::get_id())));
    return std::chrono::milliseconds(10 * run + static_cast<int>(draw() % 16));
}

// The zone's day is read first: once its slots are there (every listing of
// the day after the first), that read is the whole listing.
std::vector<QuestSlot> list_day_slots(Ctx& ctx, const Zone& zone) {
    ctx.require_db();
    ensure_quest_slots_table(ctx);
    const auto day = utc_day_text(clock_seconds(ctx));
    const auto slots = day_slots(zone, day);
    auto rows = select_day_slots(ctx, zone, day);
    // Clients listing a new day at once insert the same rows: a deadlock
    // victim finds the winner's rows on its next read, or inserts again. A
    // victim first steps aside for a while of its own, growing with each
    // run, so that the clients which met do not meet again at once.
    constexpr int kInsertRuns = 8;
    for (int run = 1; !holds_every_slot(rows, slots); ++run) {
        if (run > kInsertRuns) fail("slot insert: the day's slots could not be written");
        if (!insert_day_slots(ctx, zone, day, slots)) std::this_thread::sleep_for(deadlock_pause(run));
        rows = select_day_slots(ctx, zone, day);
    }
    std::vector<QuestSlot> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(quest_slot_from_row(row));
    return out;
}

// The zone comes as an object or as an array of its values in order.
struct ListCityInput {
    std::string country;
    std::string city;
};
constexpr std::string_view record_name(const ListCityInput*) {
    return "ListCityInput";
}
constexpr bool positional_form(const ListCityInput*) {
    return true;
}
template <typename V, typename R>
requires same_record<R, ListCityInput>
void visit(V& v, R& r) {
    v.field("country", r.country);
    v.field("city", r.city);
}

struct ListCityArgs {
    SessionToken token;
    ListCityInput input;
};
constexpr std::string_view record_name(const ListCityArgs*) {
    return "ListCityArgs";
}
template <typename V, typename R>
requires same_record<R, ListCityArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("input", r.input);
}

struct ListCountryInput {
    std::string country;
};
constexpr std::string_view record_name(const ListCountryInput*) {
    return "ListCountryInput";
}
constexpr bool positional_form(const ListCountryInput*) {
    return true;
}
template <typename V, typename R>
requires same_record<R, ListCountryInput>
void visit(V& v, R& r) {
    v.field("country", r.country);
}

struct ListCountryArgs {
    SessionToken token;
    ListCountryInput input;
};
constexpr std::string_view record_name(const ListCountryArgs*) {
    return "ListCountryArgs";
}
template <typename V, typename R>
requires same_record<R, ListCountryArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("input", r.input);
}

std::vector<QuestSlot> quest_slots_list_city(Ctx& ctx, const Caller&, const ListCityArgs& r) {
    Zone zone{TemplateScope::City, truncate_trimmed(r.input.country, kZoneChars),
              truncate_trimmed(r.input.city, kZoneChars)};
    if (zone.city.empty() || zone.country.empty()) fail("city et country requis");
    return list_day_slots(ctx, zone);
}

std::vector<QuestSlot> quest_slots_list_country(Ctx& ctx, const Caller&, const ListCountryArgs& r) {
    Zone zone{TemplateScope::Country, truncate_trimmed(r.input.country, kZoneChars), ""};
    if (zone.country.empty()) fail("country requis");
    return list_day_slots(ctx, zone);
}

}  // namespace

void ensure_quest_slots_table(Ctx& ctx) {
    ensure_once(ctx, "city_quest_slots", [&] {
        db_step("city_quest_slots create", [&] { exec_schema_change(*ctx.db().acquire(), kCreateSlots); });
    });
}

QuestSlot quest_slot_from_row(const db::Row& row) {
    return QuestSlot{str_or(row, "uid"),
                     str_or(row, "scope"),
                     str_or(row, "city"),
                     str_or(row, "country"),
                     str_or(row, "day"),
                     quest_task_of(row),
                     opt_i32_or_none(row, "locked_by_user_id"),
                     opt_str_or_none(row, "locked_by_username"),
                     opt_str_or_none(row, "locked_at"),
                     opt_i32_or_none(row, "completed_by_user_id"),
                     opt_str_or_none(row, "completed_by_username"),
                     opt_str_or_none(row, "completed_at"),
                     opt_str_or_none(row, "cancelled_at")};
}

QuestSlot fetch_quest_slot(Ctx& ctx, std::string_view uid) {
    return quest_slot_from_row(fetch_one_row(ctx, "slot fetch", kSelectSlot, uid));
}

std::string utc_day_text(std::int64_t unix_seconds) {
    // Days since 1970-01-01 to a proleptic Gregorian date, years counted from
    // March so the leap day falls last, in eras of 400 years.
    const std::int64_t z = std::max<std::int64_t>(unix_seconds, 0) / 86400 + 719468;
    const std::int64_t era = z / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    return fmt::format("{:04}-{:02}-{:02}", year, month, day);
}

std::string quest_slot_uid(TemplateScope scope, std::string_view country, std::string_view city, std::string_view day,
                           std::string_view template_id) {
    const auto country_lc = to_lower_unicode(country);
    if (scope != TemplateScope::City) {
        const auto fixed = utf8_length(fmt::format("country::{}:{}", day, template_id));
        auto room = kQuestSlotUidChars > fixed ? kQuestSlotUidChars - fixed : 0;
        return fmt::format("country:{}:{}:{}", take_room(country_lc, room), day, template_id);
    }
    const auto city_lc = to_lower_unicode(city);
    const auto fixed = utf8_length(fmt::format("city:::{}:{}", day, template_id));
    auto room = kQuestSlotUidChars > fixed ? kQuestSlotUidChars - fixed : 0;
    // The country keeps its whole name when it can: the city gives way first.
    const auto country_part = take_room(country_lc, room);
    const auto city_part = take_room(city_lc, room);
    return fmt::format("city:{}:{}:{}:{}", country_part, city_part, day, template_id);
}

const ModuleDescriptor& quest_slots_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "quest_slots_list_city", .fn = bind<quest_slots_list_city>(), .needs = Needs::Session},
        {.name = "quest_slots_list_country", .fn = bind<quest_slots_list_country>(), .needs = Needs::Session},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_quest_slots_table", ensure_quest_slots_table}};
    static constexpr ModuleDescriptor kModule{"quest_slots", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
