/*
 * Drives the group event commands and the calendar command by name against a database and compares
 * their JSON answers with exact values. A small fixture adds shorthands for creating an event and
 * answering one, while users, groups and memberships come from the base fixture's helpers. Events
 * and answers are first made through the commands; rows that need a chosen age or a missing
 * account are then inserted with SQL before the list or the calendar is read. Dates near a
 * window's edge come from the database's own NOW(), so they move with the day of the run.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "forum_events_support.hpp"

namespace qzn {
namespace {

class GroupEventsTest : public test::ForumEventsTest {
protected:
    // Starts from arguments that pass, then `update` lets `extra` add keys or replace the
    // defaults, so a test names just the field it is about. The value comes back unchecked: after
    // a refusal it is the error text, which a test can compare directly with a message.
    json create(std::int32_t who, const std::string& group_id, json extra) {
        json args = {{"token", token(who)}, {"groupId", group_id}, {"title", "Soirée"}, {"startAt", "2030-06-01"}};
        args.update(extra);
        return call("group_event_create", args).value;
    }
    // Returns the whole result, not its value alone, because the callers also read `ok` and
    // `error()`. The status is sent as given, so trimming and letter case are left to the command.
    test::CallResult respond(std::int32_t who, std::int64_t event_id, const std::string& status) {
        return call("group_event_respond", {{"token", token(who)}, {"eventId", event_id}, {"status", status}});
    }
};

TEST_F(GroupEventsTest, CreationChecksTitleStartAndCategoryBeforeWriting) {
    const auto owner = user("owner");
    const auto outsider = user("outsider");
    group("G", owner);

    // A 200-character accented title is 400 bytes and still fits.
    const auto accented = repeat("é", 200);
    // The title is padded on purpose: with its two spaces it has 202 characters, so the limit of
    // 200 must apply after trimming.
    auto event = create(owner, "G",
                        {{"title", " " + accented + " "},
                         {"startAt", "2030-06-01T18:30:00Z"},
                         {"category", " Tournoi "},
                         {"description", "  "},
                         {"externalLocation", " Lyon "}});
    ASSERT_TRUE(event.is_object()) << event.dump();
    EXPECT_EQ(event["title"], accented);
    EXPECT_EQ(event["startAt"], "2030-06-01T18:30:00Z");
    EXPECT_EQ(event["category"], "tournament");
    // A description of blanks is stored as no description, not as an empty string.
    EXPECT_EQ(event["description"], nullptr);
    EXPECT_EQ(event["externalLocation"], "Lyon");
    // Nobody has answered yet: creating the event already counts its creator as accepted, which is
    // why the next check finds a response too.
    EXPECT_EQ(event["confirmed"], 1);
    EXPECT_EQ(event["myResponse"], "accepted");
    EXPECT_EQ(event["host"], "owner");
    // Comparing a vector pins the order of the keys as well as their names, so a field added or
    // moved in the answer fails here.
    std::vector<std::string> keys;
    for (const auto& [key, value] : event.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "groupId", "title", "description", "startAt", "externalLocation",
                                              "category", "createdBy", "host", "confirmed", "myResponse"}));

    struct Start {
        const char* input;
        const char* answered;
    };
    // Missing parts are filled with zeros and a fraction is dropped: a bare date becomes midnight,
    // "18:30" becomes "18:30:00", and each answer ends in "Z".
    for (const auto& s :
         {Start{"2030-06-01", "2030-06-01T00:00:00Z"}, Start{"2030-06-01T18:30", "2030-06-01T18:30:00Z"},
          Start{"2030-06-01T18:30:00.000Z", "2030-06-01T18:30:00Z"}}) {
        SCOPED_TRACE(s.input);
        EXPECT_EQ(create(owner, "G", {{"startAt", s.input}})["startAt"], s.answered);
    }
    struct Category {
        json input;
        const char* stored;
    };
    // Letter case does not matter and short forms map to one stored word. An empty, null or
    // unlisted category is not refused; it ends as "meetup".
    for (const auto& c : {Category{"WATCHPARTY", "watch-party"}, Category{"asso", "association"},
                          Category{"Stream", "stream"}, Category{"Sortie", "meetup"}, Category{"", "meetup"},
                          Category{nullptr, "meetup"}, Category{"Événement", "meetup"}}) {
        SCOPED_TRACE(c.input.dump());
        EXPECT_EQ(create(owner, "G", {{"category", c.input}})["category"], c.stored);
    }
    // Taken after the accepted calls, so it stands at 11: the first event, three starts and seven
    // categories. The refusals below must leave it there.
    const auto before = count("SELECT COUNT(*) FROM group_events");

    // `who` 0 means no user: the row is sent with an empty token, which its `extra` then replaces.
    struct Refusal {
        const char* name;
        std::int32_t who;
        json extra;
        std::string error;
    };
    const Refusal refusals[] = {
        {"201 characters", owner, {{"title", repeat("é", 201)}}, "Titre 1..200 caractères."},
        {"blank title", owner, {{"title", "   "}}, "Titre 1..200 caractères."},
        {"time only", owner, {{"startAt", "18:30"}}, "Date de début invalide."},
        {"blank group", owner, {{"groupId", "  "}}, "group_id obligatoire."},
        {"not a member", outsider, json::object(), "Tu n'es pas membre de ce groupe."},
        {"no session", 0, {{"token", "nope"}}, "Session expirée, reconnecte-toi"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.name);
        // The base arguments are valid for the owner, so each row fails for the one thing its
        // `extra` or its user changes. The call is spelled out here because `create` would ask for
        // a token even for user 0.
        json args = {{"token", r.who ? token(r.who) : std::string()},
                     {"groupId", "G"},
                     {"title", "Soirée"},
                     {"startAt", "2030-06-01"}};
        args.update(r.extra);
        EXPECT_EQ(err("group_event_create", args), r.error);
    }
    // A date the database refuses fails the insert as a start too short does,
    // and nothing stays.
    EXPECT_EQ(create(owner, "G", {{"startAt", "2030-13-45"}}), "Date de début invalide.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_events"), before);
    // Each accepted creation wrote one response, the creator's own, so both tables hold the same
    // number of rows. A refused creation that left its response behind would break this equality.
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_event_responses"), before);
}

TEST_F(GroupEventsTest, AnswersReplaceEachOtherAndTheListShowsTheLastMonth) {
    const auto owner = user("owner");
    const auto member_id = user("member");
    const auto outsider = user("outsider");
    group("G", owner);
    group("H", outsider);
    member("G", member_id);
    const auto id = create(owner, "G", json::object())["id"].get<std::int64_t>();
    // An event in a group the member does not belong to, used below to show that a valid event id
    // alone gives no right to answer.
    const auto other = create(outsider, "H", json::object())["id"].get<std::int64_t>();

    auto answered = respond(member_id, id, " Maybe ");
    ASSERT_TRUE(answered.ok) << answered.error();
    EXPECT_EQ(answered.value["myResponse"], "maybe");
    // Only "accepted" answers are counted: the owner's makes 1, and a "maybe" adds nothing.
    // Accepting raises it to 2, and declining brings it back to 1.
    EXPECT_EQ(answered.value["confirmed"], 1);
    EXPECT_EQ(respond(member_id, id, "accepted").value["confirmed"], 2);
    answered = respond(member_id, id, "DECLINED");
    EXPECT_EQ(answered.value["confirmed"], 1);
    EXPECT_EQ(answered.value["myResponse"], "declined");
    // Three answers from one member leave a single row, so a new answer replaces the earlier one.
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_event_responses WHERE user_id = " + std::to_string(member_id)), 1);

    struct Refusal {
        const char* name;
        test::CallResult result;
        const char* error;
    };
    // The calls run here, in row order, while the array is built; the loop below only compares
    // results that are already there.
    const Refusal refusals[] = {
        {"not a word", respond(member_id, id, "yes"), "Réponse invalide."},
        {"no such event", respond(member_id, 999999, "maybe"), "Événement introuvable."},
        {"another group's event", respond(member_id, other, "maybe"), "Tu n'es pas membre de ce groupe."},
        {"list of another group", call("group_event_list", {{"token", token(member_id)}, {"groupId", "H"}}),
         "Tu n'es pas membre de ce groupe."},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.result.error(), r.error);
    }

    // Three weeks back is listed, two months back is not; earliest first. A
    // creator without an account row is shown as "Membre".
    sql("DELETE FROM group_events");
    sql("INSERT INTO group_events (id, group_id, title, start_at, created_by) VALUES "
        "(10, 'G', 'later', NOW() + INTERVAL 1 DAY, " +
        std::to_string(owner) +
        "), (11, 'G', 'past', NOW() - INTERVAL 3 WEEK, 999999), (12, 'G', 'old', NOW() - INTERVAL 2 MONTH, 1)");
    // The padded group id still finds the group, so it is trimmed before the lookup.
    const auto list = ok("group_event_list", {{"token", token(member_id)}, {"groupId", " G "}});
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["title"], "past");
    EXPECT_EQ(list[0]["host"], "Membre");
    // These rows were inserted directly, without the creator's response that the create command
    // writes, so nobody is confirmed and the caller has no answer.
    EXPECT_EQ(list[0]["confirmed"], 0);
    EXPECT_EQ(list[0]["myResponse"], nullptr);
    EXPECT_EQ(list[1]["title"], "later");
}

TEST_F(GroupEventsTest, CalendarMergesGroupEventsAndFollowedWatchPartiesByStart) {
    const auto me = user("me");
    const auto streamer = user("streamer");
    const auto stranger = user("stranger");
    // With no group and nobody followed the answer is an empty array, not null or an error.
    EXPECT_EQ(ok("events_calendar_aggregate", {{"token", token(me)}}), json::array());

    group("G", me);
    group("H", stranger);
    // Days ahead at fixed hours, inside the window.
    const auto day = [&](int days, const char* hour) {
        // The hour is pasted into the format string and comes out unchanged, so the database picks
        // the date and the test picks the time.
        return text(fmt::format("SELECT DATE_FORMAT(NOW() + INTERVAL {} DAY, '%Y-%m-%d {}')", days, hour));
    };
    const auto first = day(10, "10:00:00");
    const auto second = day(11, "10:00:00");
    // An earlier hour on a later day: an order by time of day alone would put it in the wrong
    // place.
    const auto third = day(12, "09:00:00");
    // Index 10 is the space between date and time, so "2030-06-01 10:00:00" becomes
    // "2030-06-01T10:00:00Z". The string is taken by value, which leaves the caller's SQL form
    // usable.
    const auto iso = [](std::string t) {
        t[10] = 'T';
        return t + "Z";
    };
    exec("UPDATE `groups` SET name = 'Les Amis' WHERE id = 'G'");
    // `start` is pasted in as SQL, not bound, so that it can be an expression such as NOW() -
    // INTERVAL 2 MONTH. A fixed date must therefore bring its own quotes.
    const auto event = [&](int id, const std::string& group_id, const std::string& start, const std::string& place) {
        exec(
            "INSERT INTO group_events (id, group_id, title, start_at, external_location, category, created_by) "
            "VALUES (?, ?, ?, " +
                start + ", ?, 'Tournoi', ?)",
            id, group_id, "e" + std::to_string(id), place, me);
    };
    // The window runs from three months back to twelve months ahead.
    event(1, "G", "NOW() - INTERVAL 3 MONTH - INTERVAL 1 DAY", "");
    // The blank place is what makes the calendar show the group's name as the location.
    event(2, "G", "NOW() - INTERVAL 2 MONTH", "  ");
    event(3, "G", "NOW() + INTERVAL 12 MONTH + INTERVAL 1 DAY", "");
    event(4, "G", "'" + first + "'", " Salle 3 ");
    event(5, "H", "NOW() + INTERVAL 1 DAY", "");  // not my group
    // This group id has a membership, added next, but no row in `groups`, so the event must be
    // reached through the membership alone.
    event(6, "ghost", "'" + second + "'", "");
    member("ghost", me);
    // Two answers to event 4, one of them "maybe", so its confirmed count must be 1.
    exec("INSERT INTO group_event_responses (event_id, user_id, status) VALUES (4, ?, 'accepted'), (4, ?, 'maybe')", me,
         streamer);

    exec("INSERT INTO user_follows (follower_id, followee_id) VALUES (?, ?)", me, streamer);
    // As with events, `scheduled` is pasted as SQL so that it can be NULL. `created_at` is always
    // `third`, which shows when the calendar falls back on it.
    const auto party = [&](int id, std::int32_t host, const std::string& title, const std::string& status,
                           const std::string& scheduled) {
        exec(
            "INSERT INTO watch_parties (id, host_id, source_kind, title, status, scheduled_at, viewer_count, "
            "created_at) VALUES (?, ?, 'twitch', ?, ?, " +
                scheduled + ", 7, ?)",
            id, host, title, status, third);
    };
    party(1, streamer, "  ", "scheduled", "'" + first + "'");  // same second as event 4
    party(2, streamer, "Fin", "ended", "'" + second + "'");
    party(3, stranger, "Pas suivi", "live", "'" + second + "'");
    party(4, streamer, "Sans date", "live", "NULL");

    const auto calendar = ok("events_calendar_aggregate", {{"token", token(me)}});
    std::vector<std::string> ids;
    for (const auto& entry : calendar) ids.push_back(entry["id"].get<std::string>());
    // Events 1 and 3 lie a day outside the window and 5 is in another group; party 2 has ended and
    // 3 has a host nobody here follows. At the same second the group event comes before the party.
    EXPECT_EQ(ids, (std::vector<std::string>{"ge-2", "ge-4", "wp-1", "ge-6", "wp-4"}));
    EXPECT_EQ(calendar[0]["location"], "Les Amis");
    EXPECT_EQ(calendar[0]["category"], "tournament");
    // Comparing the dumped text also pins key order and nulls. The doubled braces are how fmt
    // writes a literal brace.
    EXPECT_EQ(calendar[1].dump(),
              fmt::format(R"({{"id":"ge-4","title":"e4","startsAt":"{}","location":"Salle 3","city":null,)"
                          R"("country":null,"category":"tournament","host":"Les Amis","confirmed":1,)"
                          R"("description":null}})",
                          iso(first)));
    // A blank party title is replaced by one built from the host's name, and `confirmed` carries
    // the viewer count, 7.
    EXPECT_EQ(calendar[2].dump(),
              fmt::format(R"({{"id":"wp-1","title":"Stream — streamer","startsAt":"{}",)"
                          R"("location":"En ligne · twitch","city":null,"country":null,"category":"stream",)"
                          R"("host":"streamer","confirmed":7,"description":null}})",
                          iso(first)));
    // No group row: "En ligne" and the creator's name.
    EXPECT_EQ(calendar[3]["location"], "En ligne");
    EXPECT_EQ(calendar[3]["host"], "me");
    // Party 4 has no scheduled time, so it starts at its creation time.
    EXPECT_EQ(calendar[4]["startsAt"], iso(third));
}

}  // namespace
}  // namespace qzn
