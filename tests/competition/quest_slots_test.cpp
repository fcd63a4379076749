/*
 * Checks the daily quest slots from the choice of templates up to the listing commands. The plain
 * functions for choosing templates, dating a moment and building a uid are tested first, without
 * the fixture. QuestSlotsTest then calls the city and country listings, which create a zone's
 * twenty rows for the day when they are absent and otherwise answer the stored ones. The day comes
 * from the fixture's clock, and scope, zone, day and template id together form the uid, so
 * repeated or simultaneous listings land on the same rows.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "competition/quest_slots.hpp"
#include "competition/quest_templates.hpp"
#include "core/text.hpp"
#include "quest_support.hpp"

namespace qzn::test {
namespace {

using Ids = std::vector<std::string>;

// Copies the ids out of the chosen entries and keeps their order, so that a whole day's choice can
// be compared with a plain list.
Ids chosen_ids(TemplateScope scope, const std::string& zone, const std::string& day) {
    Ids out;
    for (const auto* entry : expand_quest_templates(scope, zone, day)) out.emplace_back(entry->id);
    return out;
}

TEST(QuestTemplates, TheDaysChoiceIsTheSameOnEveryClient) {
    // The lists are compared element by element, order included. A change to the templates, the
    // hash or the way of drawing shows up here, and it would also give an already listed zone a
    // different choice for the same day.
    const Ids lyon = {"comeback", "noobcoach",  "achievement", "highscore",   "trainup",       "newgame",  "coopwin",
                      "rivals",   "partyup",    "supportcall", "localstream", "discoverlocal", "modhunt",  "lanfest",
                      "openmic",  "afterparty", "watchparty",  "speedevent",  "cityphoto",     "firstpost"};
    const Ids france = {"challenger",  "tournament",  "newgame",    "ladder",      "scrim",
                        "highscore",   "achievement", "speedrun",   "comeback",    "modhunt",
                        "skinconcept", "soundbite",   "charityrun", "expoday",     "firstpost",
                        "questmaster", "fanart",      "clipshare",  "guideauthor", "memeoftheday"};
    struct Case {
        TemplateScope scope;
        std::string zone;
        std::string day;
        Ids expected;
    };
    const std::vector<Case> cases = {
        {TemplateScope::City, "Lyon", "2026-12-15", lyon},
        {TemplateScope::City, "LYON", "2026-12-15", lyon},
        {TemplateScope::City, "lyon", "2026-12-15", lyon},
        {TemplateScope::Country, "France", "2026-12-15", france},
    };
    // The three spellings of Lyon must draw the same list, since the uid is lower-cased too;
    // otherwise one city would collect slots from several choices.
    for (const auto& c : cases) EXPECT_EQ(chosen_ids(c.scope, c.zone, c.day), c.expected) << c.zone;
    // The next day opens with four other templates, which shows that the day enters the choice as
    // well as the zone.
    const auto next_day = chosen_ids(TemplateScope::City, "Lyon", "2026-12-16");
    EXPECT_EQ(Ids(next_day.begin(), next_day.begin() + 4), (Ids{"modhunt", "lanfest", "localstream", "discoverlocal"}));
}

TEST(QuestTemplates, AZoneDrawsOnlyTemplatesOfItsScope) {
    // Adding or removing a template changes this count and can also change the pinned lists above.
    ASSERT_EQ(quest_templates().size(), 50u);
    EXPECT_EQ(fnv1a_64(""), 14695981039346656037ULL);
    for (int d = 1; d <= 28; ++d) {
        const auto day = fmt::format("2027-02-{:02}", d);
        // The test is "not Country" rather than "is City", because templates marked Both may be
        // drawn for either kind of zone.
        for (const auto* entry : expand_quest_templates(TemplateScope::City, "Lyon", day))
            EXPECT_NE(entry->scope, TemplateScope::Country) << entry->id;
        for (const auto* entry : expand_quest_templates(TemplateScope::Country, "France", day))
            EXPECT_NE(entry->scope, TemplateScope::City) << entry->id;
        EXPECT_EQ(expand_quest_templates(TemplateScope::City, "Lyon", day).size(), 20u);
    }
    EXPECT_EQ(expand_quest_templates(TemplateScope::Both, "x", "2026-12-15").size(), 20u);
}

TEST(QuestSlotDay, TheDayChangesAtMidnightUtc) {
    struct Case {
        std::int64_t seconds;
        std::string day;
    };
    // The edges: a moment before 1970 is held at 1970-01-01, 2000 has a 29 February, and 2100 has
    // none, so its second before 1 March still falls on the 28th. The last entry is the final
    // second of the year 9999.
    const std::vector<Case> cases = {
        {1797370200, "2026-12-15"},  // 23:30 at UTC+2 is 21:30 UTC
        {1797377400, "2026-12-15"},  // 01:30 on the 16th at UTC+2 is 23:30 UTC on the 15th
        {1797379200, "2026-12-16"},  // 00:00 UTC
        {0, "1970-01-01"},          {-86400 * 3, "1970-01-01"},   {951782400, "2000-02-29"},
        {4107542399, "2100-02-28"}, {253402300799, "9999-12-31"},
    };
    for (const auto& c : cases) EXPECT_EQ(utc_day_text(c.seconds), c.day) << c.seconds;
}

TEST(QuestSlotUid, NamesAreLowerCasedAndCutToFit) {
    EXPECT_EQ(quest_slot_uid(TemplateScope::City, "France", "Lyon", "2026-12-15", "meetup"),
              "city:france:lyon:2026-12-15:meetup");
    // A country uid has no city part at all, not an empty one between two colons.
    EXPECT_EQ(quest_slot_uid(TemplateScope::Country, "FRANCE", "", "2026-12-15", "ladder"),
              "country:france:2026-12-15:ladder");
    // Lower-casing has to work on characters and not only on ASCII letters: É becomes é. The space
    // inside the name is kept.
    EXPECT_EQ(quest_slot_uid(TemplateScope::City, "ÉIRE", "Dún Laoghaire", "2026-12-15", "meetup"),
              "city:éire:dún laoghaire:2026-12-15:meetup");
    // 96 + 96 characters and the longest id: the city part gives way.
    const std::string country(96, 'c');
    const std::string city(96, 'v');
    // Counted out: "city:" 5, country 96, colon 1, city 96, colon 1, day 10, colon 1, id 13 make
    // 223. The limit is 220, so the city loses three characters and 93 remain, while day and
    // template id stay whole.
    const auto uid = quest_slot_uid(TemplateScope::City, country, city, "2026-12-15", "discoverlocal");
    EXPECT_EQ(utf8_length(uid), kQuestSlotUidChars);
    EXPECT_EQ(uid, fmt::format("city:{}:{}:2026-12-15:discoverlocal", country, std::string(93, 'v')));
    // A name whose lower case is longer than itself (İ becomes two characters).
    const std::string dotted = [] {
        std::string s;
        for (int i = 0; i < 96; ++i) s += "İ";
        return s;
    }();
    // The lower-cased country has 192 characters here. Even with nothing left of the city the uid
    // would come to 223, so cutting the city alone is not enough. Only the limit is checked, not
    // which characters remain.
    EXPECT_LE(utf8_length(quest_slot_uid(TemplateScope::City, dotted, city, "2026-12-15", "discoverlocal")),
              kQuestSlotUidChars);
    // Without a city to shorten, the country itself has to give way: 8 + 192 + 1 + 10 + 1 + 13 is
    // 225.
    EXPECT_LE(utf8_length(quest_slot_uid(TemplateScope::Country, dotted, "", "2026-12-15", "discoverlocal")),
              kQuestSlotUidChars);
}

class QuestSlotsTest : public QuestTest {
protected:
    json list_city(std::int32_t who, const std::string& country, const std::string& city) {
        return ok("quest_slots_list_city", args(who, {{"input", {{"country", country}, {"city", city}}}}));
    }
    json list_country(std::int32_t who, const std::string& country) {
        return ok("quest_slots_list_country", args(who, {{"input", {{"country", country}}}}));
    }
    static Ids uids(const json& slots) {
        Ids out;
        for (const auto& s : slots) out.push_back(s["uid"]);
        return out;
    }
};

TEST_F(QuestSlotsTest, ACitysDayHoldsTwentySlotsOrderedByKind) {
    const auto slots = list_city(alice, "France", "Lyon");
    ASSERT_EQ(slots.size(), 20u);
    std::set<std::string> expected;
    // Compared as a set, since the listing is sorted by kind and doesn't keep the order in which
    // the templates were drawn.
    for (const auto& id : chosen_ids(TemplateScope::City, "Lyon", "2026-12-15"))
        expected.insert("city:france:lyon:2026-12-15:" + id);
    const auto got = uids(slots);
    EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), expected);
    // By kind (creative, event, gaming, social), then template id.
    std::vector<std::pair<std::string, std::string>> order;
    // Pairs compare by kind first and by template id where the kinds are equal, so one is_sorted
    // covers both levels of the order.
    for (const auto& s : slots) order.emplace_back(s["kind"], s["templateId"]);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    EXPECT_EQ(order.front().first, "creative");
    EXPECT_EQ(order.back().first, "social");

    const auto& first = slots[0];
    // The keys are compared as a list, so a field that is added, renamed or moved in the answer
    // fails here.
    EXPECT_EQ(keys(first), (Ids{"uid",
                                "scope",
                                "city",
                                "country",
                                "day",
                                "templateId",
                                "kind",
                                "title",
                                "description",
                                "reward",
                                "durationHours",
                                "progressStep",
                                "progressTotal",
                                "lockedByUserId",
                                "lockedByUsername",
                                "lockedAt",
                                "completedByUserId",
                                "completedByUsername",
                                "completedAt",
                                "cancelledAt"}));
    EXPECT_EQ(first["scope"], "city");
    EXPECT_EQ(first["day"], "2026-12-15");
    EXPECT_EQ(first["progressTotal"], 1);
    // The fields of a free slot are present with the value null, not left out of the object.
    for (const char* key : {"lockedByUserId", "lockedByUsername", "lockedAt", "completedByUserId",
                            "completedByUsername", "completedAt", "cancelledAt"})
        EXPECT_TRUE(first[key].is_null()) << key;
    for (const auto& s : slots) EXPECT_EQ(s["description"].get<std::string>().find("{zone}"), std::string::npos);
    const auto cityphoto =
        std::find_if(slots.begin(), slots.end(), [](const json& s) { return s["templateId"] == "cityphoto"; });
    ASSERT_NE(cityphoto, slots.end());
    EXPECT_EQ((*cityphoto)["description"], "Publie une photo gaming culture de Lyon (setup, café, salle).");
    EXPECT_EQ((*cityphoto)["reward"], "+80 💎 · Sticker City");
    EXPECT_EQ((*cityphoto)["durationHours"], 72);
}

TEST_F(QuestSlotsTest, ListingAgainAddsNothingAndKeepsTheFirstCallersTexts) {
    list_city(alice, "France", "Lyon");
    // Writes Alice's hold straight into the table, so that a listing which rewrote existing rows
    // would be noticed by the lost lock or step.
    exec("UPDATE city_quest_slots SET locked_by_user_id = ?, locked_at = NOW(), progress_step = 1 WHERE uid = ?", alice,
         "city:france:lyon:2026-12-15:comeback");
    // Bob's spelling is trimmed and lower-cased to the same uids, so he is answered with Alice's
    // rows and her "Lyon" and "France".
    const auto again = list_city(bob, " FRANCE ", "LYON");
    EXPECT_EQ(count("SELECT COUNT(*) FROM city_quest_slots"), 20);
    ASSERT_EQ(again.size(), 20u);
    for (const auto& s : again) {
        EXPECT_EQ(s["city"], "Lyon");
        EXPECT_EQ(s["country"], "France");
    }
    const auto held =
        std::find_if(again.begin(), again.end(), [](const json& s) { return s["templateId"] == "comeback"; });
    EXPECT_EQ((*held)["lockedByUsername"], "alice");
    EXPECT_EQ((*held)["progressStep"], 1);
    // A slot missing from the day (a client that stopped half-way) is made
    // again by the next listing; the others stay as they are.
    exec("DELETE FROM city_quest_slots WHERE uid = 'city:france:lyon:2026-12-15:firstpost'");
    const auto mended = list_city(bob, "France", "Lyon");
    EXPECT_EQ(mended.size(), 20u);
    // Mending the day must not touch the other nineteen rows; Alice's lock on the comeback slot is
    // the witness.
    EXPECT_EQ(count("SELECT COUNT(*) FROM city_quest_slots WHERE locked_by_user_id = ?", alice), 1);
}

TEST_F(QuestSlotsTest, ClientsListingAtOnceMakeOneCopy) {
    // The rounds start from an empty table, a partly filled day and a complete one.
    for (int round = 0; round < 3; ++round) {
        // The second round finds half the day there.
        if (round == 1) exec("DELETE FROM city_quest_slots WHERE kind IN ('gaming', 'event')");
        // Even calls come from Bob and odd ones from Alice. Unlike the claim races this one has no
        // loser: the four listings must succeed, even when another call has just inserted the same
        // uid.
        const auto listed = race(
            4, "quest_slots_list_city",
            [&](int i) {
                return args(i % 2 ? alice : bob, {{"input", {{"country", "France"}, {"city", "Lyon"}}}});
            },
            "");
        EXPECT_EQ(listed, 4);
        EXPECT_EQ(count("SELECT COUNT(*) FROM city_quest_slots"), 20);
    }
}

TEST_F(QuestSlotsTest, ACountrysSlotsStayOutOfItsCities) {
    list_city(alice, "France", "Lyon");
    const auto slots = list_country(alice, "France");
    ASSERT_EQ(slots.size(), 20u);
    for (const auto& s : slots) {
        EXPECT_EQ(s["scope"], "country");
        EXPECT_EQ(s["city"], "");
        // rfind with position 0 looks for the prefix at the very start only; a result of 0 means
        // the uid begins with it.
        EXPECT_EQ(s["uid"].get<std::string>().rfind("country:france:2026-12-15:", 0), 0u);
    }
    // The placeholder is filled in the one title that holds it.
    const auto challenger =
        std::find_if(slots.begin(), slots.end(), [](const json& s) { return s["templateId"] == "challenger"; });
    ASSERT_NE(challenger, slots.end());
    EXPECT_EQ((*challenger)["title"], "Défi France");
    // The table now holds the country's rows beside the city's, and the city listing must still
    // answer only its own twenty.
    EXPECT_EQ(list_city(alice, "France", "Lyon").size(), 20u);
}

TEST_F(QuestSlotsTest, TheDescriptionKeepsTheCallersCase) {
    // A day on which Lyon draws the vocal template.
    std::int64_t seconds = 1797336000;
    while (true) {
        // Steps forward a day at a time from 2026-12-15 at noon until the choice contains
        // voicelead. This relies on voicelead being a template that a city can draw.
        const auto ids = chosen_ids(TemplateScope::City, "Lyon", utc_day_text(seconds));
        if (std::find(ids.begin(), ids.end(), "voicelead") != ids.end()) break;
        seconds += 86400;
    }
    // The clock has to be set before the listing, which takes its day from it; on the default day
    // the template isn't drawn for Lyon.
    set_clock(seconds);
    const auto slots = list_city(alice, "France", "Lyon");
    const auto voice =
        std::find_if(slots.begin(), slots.end(), [](const json& s) { return s["templateId"] == "voicelead"; });
    ASSERT_NE(voice, slots.end());
    EXPECT_EQ((*voice)["description"], "Ouvre un salon vocal « Lyon Lounge » et accueille 3 visiteurs.");
    // The same name appears as "Lyon" in the description and as "lyon" in the uid.
    EXPECT_EQ((*voice)["uid"], "city:france:lyon:" + utc_day_text(seconds) + ":voicelead");
}

TEST_F(QuestSlotsTest, TheDayIsTheUtcDateOfTheClock) {
    set_clock(1797370200);  // 2026-12-15 23:30 at UTC+2
    EXPECT_EQ(list_city(alice, "France", "Lyon")[0]["day"], "2026-12-15");
    set_clock(1797377400);  // 2026-12-16 01:30 at UTC+2, still the 15th in UTC
    EXPECT_EQ(list_city(alice, "France", "Lyon")[0]["day"], "2026-12-15");
    // Two listings at moments two hours apart, on either side of midnight at UTC+2, still share
    // one set of rows.
    EXPECT_EQ(count("SELECT COUNT(*) FROM city_quest_slots"), 20);
    set_clock(1797379200);
    const auto next = list_city(alice, "France", "Lyon");
    EXPECT_EQ(next[0]["day"], "2026-12-16");
    // The new day adds its own twenty rows, and those of the day before stay in the table.
    EXPECT_EQ(count("SELECT COUNT(*) FROM city_quest_slots"), 40);
}

TEST_F(QuestSlotsTest, LongZoneNamesAreCutToTheColumns) {
    const std::string country(96, 'C');
    // 99 and 100 characters go in, and 96 of each are stored.
    const auto slots = list_city(alice, country + "XYZ", std::string(100, 'V'));
    ASSERT_EQ(slots.size(), 20u);
    for (const auto& s : slots) {
        EXPECT_EQ(s["city"], std::string(96, 'V'));
        EXPECT_EQ(s["country"], country);
        // Two names of 96 characters can still exceed the uid limit together with a long template
        // id, so the uid needs its own cut beyond that of the columns.
        EXPECT_LE(utf8_length(s["uid"].get<std::string>()), kQuestSlotUidChars);
    }
    EXPECT_EQ(list_city(alice, country, std::string(96, 'V')).size(), 20u);
}

TEST_F(QuestSlotsTest, ListingsRefuseAnEmptyZone) {
    struct Case {
        std::string command;
        json input;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"quest_slots_list_city", {{"country", "France"}, {"city", "   "}}, "city et country requis"},
        {"quest_slots_list_city", {{"country", ""}, {"city", "Lyon"}}, "city et country requis"},
        {"quest_slots_list_country", {{"country", " \n "}}, "country requis"},
    };
    // Zone names are trimmed before the check, so spaces and a line break count as empty.
    for (const auto& c : cases) EXPECT_EQ(err(c.command, args(alice, {{"input", c.input}})), c.error) << c.input;
    EXPECT_EQ(err("quest_slots_list_city", {{"token", "nope"}, {"input", {{"country", "F"}, {"city", "L"}}}}),
              "Session expirée, reconnecte-toi");
    // A refused listing, including the one with an unknown session, must not have created rows.
    EXPECT_EQ(count("SELECT COUNT(*) FROM city_quest_slots"), 0);
    // The array form of the record: country, then city.
    EXPECT_EQ(ok("quest_slots_list_city", args(alice, {{"input", {"France", "Lyon"}}})).size(), 20u);
}

TEST(QuestSlotReading, UnreadableColumnsTakeTheirDefaults) {
    // The row names only five columns, so two situations are covered: title and the numbers are
    // present but null, while scope, progress_total and cancelled_at are missing altogether.
    auto names = std::make_shared<const std::vector<std::string>>(
        std::vector<std::string>{"uid", "title", "duration_hours", "progress_step", "locked_by_user_id"});
    const db::Row row(names, {std::string("u"), nullptr, nullptr, nullptr, nullptr});
    const auto s = record_value(quest_slot_from_row(row));
    EXPECT_EQ(s["uid"], "u");
    EXPECT_EQ(s["title"], "");
    EXPECT_EQ(s["scope"], "");
    // The number defaults differ by field: 24 hours and a total of 1, but a step of 0. Texts
    // become empty, and optional ids and dates stay null.
    EXPECT_EQ(s["durationHours"], 24);
    EXPECT_EQ(s["progressStep"], 0);
    EXPECT_EQ(s["progressTotal"], 1);
    EXPECT_TRUE(s["lockedByUserId"].is_null());
    EXPECT_TRUE(s["cancelledAt"].is_null());
}

}  // namespace
}  // namespace qzn::test
