/*
 * Runs the support ticket commands against a real database and checks both the reply and the rows
 * left behind. Tests act through the fixture's `call`, `ok` and `err` with a token per account,
 * then read tickets, status history and notifications directly over `conn`. Creation, claiming and
 * status changes are covered, with their refusals, the hourly limit and the notifications they
 * send. Exact row counts hold because the fixture empties the tables in `SetUp`; several tests
 * also clear notifications midway, so that creation messages do not mix with the ones being
 * checked. Two tests run callers in parallel to show that only one can win.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <future>

#include "schema/bringup.hpp"
#include "support_fixture.hpp"

namespace qzn {
namespace {

using test::repeat_text;

// The helpers start from a ticket that passes every check, so a test states just the fields it
// wants to change or break.
class SupportTicketsTest : public test::SupportFixture {
protected:
    // Returns the raw result, so callers can examine a refusal as well as a success.
    test::CallResult open_ticket(const std::string& who, json input) {
        json base = {{"ticketType", "bug"}, {"subject", "Écran noir"}, {"body", "Au lancement"}};
        // `update` replaces key by key, so an empty subject in `input` does override the default
        // one. A call written `open_ticket("plain", {})` passes a null json, on which `update`
        // would throw; the check lets it mean "all defaults".
        if (input.is_object()) base.update(input);
        return call("support_ticket_create", {{"token", tokens[who]}, {"input", base}});
    }
    // For tests that need a ticket to exist first. The check is `EXPECT_TRUE` because gtest's
    // `ASSERT_` macros cannot be used in a function that returns a value. The id arrives as text
    // and is parsed, since the commands take `ticketId` as a number.
    std::int64_t open_id(const std::string& who, json input = json::object()) {
        auto r = open_ticket(who, std::move(input));
        EXPECT_TRUE(r.ok) << r.error();
        return std::stoll(r.value["id"].get<std::string>());
    }
    // A null note leaves the argument out of the call entirely, while a blank note such as "   "
    // is sent as it is. The status table relies on both forms.
    test::CallResult set_status(const std::string& who, std::int64_t id, const std::string& status,
                                json note = nullptr) {
        json args = {{"token", tokens[who]}, {"ticketId", id}, {"newStatus", status}};
        if (!note.is_null()) args["note"] = note;
        return call("support_ticket_set_status", args);
    }
    json history(std::int64_t id) { return ok("ticket_history", {{"token", tokens["moderation"]}, {"ticketId", id}}); }
    // Tickets of `who` dated back by `seconds`, straight into the table.
    void seed_tickets(const std::string& who, int n, int seconds_ago) {
        // These rows bypass the command, so they have no history row and notify nobody. Their age
        // is computed from the database's `NOW()`, so a seeded age does not depend on the clock of
        // the test process.
        for (int i = 0; i < n; ++i) {
            conn->exec(
                "INSERT INTO support_tickets (reporter_id, ticket_type, subject, body, created_at) "
                "VALUES (?, 'other', 's', 'b', NOW() - INTERVAL ? SECOND)",
                ids[who], seconds_ago);
        }
    }
};

// Several inputs are wrong in two ways at once, and the expected text shows which check comes
// first. After all the refusals the three tables must still be empty.
TEST_F(SupportTicketsTest, CreationChecksRunInOrderAndWriteNothing) {
    const std::string type_error = "ticket_type invalide. Valeurs : bug, user, other";
    struct Case {
        json input;
        std::string expected;
    };
    // The first row has a bad type and an empty subject, and the type is reported; the third has a
    // blank subject and an empty body, and the subject is reported. "Bug" shows that the type is
    // case-sensitive. Rows without a `ticketType` use the default "bug".
    const Case cases[] = {
        {{{"ticketType", "Bug"}, {"subject", ""}}, type_error},
        {{{"ticketType", ""}}, type_error},
        {{{"subject", "   "}, {"body", ""}}, "Le sujet est requis."},
        {{{"body", " \n "}}, "Le message est requis."},
        {{{"ticketType", "user"}}, "Sélectionne l'utilisateur concerné."},
        {{{"ticketType", "user"}, {"targetUserId", nullptr}}, "Sélectionne l'utilisateur concerné."},
        {{{"ticketType", "user"}, {"targetUserId", "self"}}, "Tu ne peux pas te signaler toi-même."},
    };
    for (const auto& c : cases) {
        json input = c.input;
        // "self" is a marker in the table, replaced here by the reporter's numeric id. Sent as
        // text it would fail as a type error before reaching the self-report check.
        if (input.value("targetUserId", json()) == "self") input["targetUserId"] = ids["plain"];
        EXPECT_EQ(open_ticket("plain", input).error(), c.expected) << c.input;
    }
    // Both the token and the input are bad, and the missing field is what gets reported: the
    // arguments are decoded before the session is looked up.
    EXPECT_EQ(err("support_ticket_create", {{"token", "nope"}, {"input", {{"ticketType", "Bug"}}}}),
              "invalid args `input` for command `support_ticket_create`: missing field `subject`");
    // With a complete input the same bad token now gives the session error.
    EXPECT_EQ(err("support_ticket_create",
                  {{"token", "nope"}, {"input", {{"ticketType", "bug"}, {"subject", "s"}, {"body", "b"}}}}),
              "Session expirée, reconnecte-toi");
    // A target given as text, even of digits, is a type error of the record.
    EXPECT_FALSE(open_ticket("plain", {{"ticketType", "user"}, {"targetUserId", "12"}}).ok);
    EXPECT_EQ(count("SELECT COUNT(*) FROM support_tickets"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ticket_status_history"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM notifications"), 0);
}

TEST_F(SupportTicketsTest, CreationStoresTheNormalisedTicketAndTellsStaff) {
    // The subject sent is two spaces and 200 "é", and 180 "é" are expected back. Trimming must
    // therefore come before cutting, or only 178 would remain, and the cut must count characters,
    // because 180 "é" take 360 bytes in UTF-8.
    const auto subject = repeat_text("é", 200);
    auto r = open_ticket("plain", {{"ticketType", " bug "},
                                   {"targetUserId", ids["other"]},
                                   {"subject", "  " + subject},
                                   {"body", repeat_text("b", 5000)}});
    ASSERT_TRUE(r.ok) << r.error();
    const auto& t = r.value;
    std::vector<std::string> keys;
    for (const auto& [k, v] : t.items()) keys.push_back(k);
    // Comparing vectors checks the order of the fields as well as their presence, so adding,
    // dropping or moving one fails here.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "ticketType", "targetUsername", "subject", "body", "status",
                                              "createdAt", "updatedAt"}));
    EXPECT_TRUE(t["id"].is_string());
    EXPECT_EQ(t["ticketType"], "bug");
    // A target was sent, but this is a bug ticket: the target is dropped. The count on
    // `target_user_id` below shows it is not stored either, rather than just hidden from the
    // reply.
    EXPECT_EQ(t["targetUsername"], nullptr);
    EXPECT_EQ(t["subject"], repeat_text("é", 180));
    // The body is made of one-byte letters, so the byte size equals the character count: 5000
    // sent, 4000 kept.
    EXPECT_EQ(t["body"].get<std::string>().size(), 4000u);
    EXPECT_EQ(t["status"], "open");
    EXPECT_EQ(t["createdAt"], t["updatedAt"]);
    EXPECT_EQ(count("SELECT COUNT(*) FROM support_tickets WHERE target_user_id IS NULL"), 1);
    const auto id = t["id"].get<std::string>();
    // Creation itself writes the first history row, with no previous status. Other tests count
    // history from this base of one.
    auto h = history(std::stoll(id));
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0]["fromStatus"], nullptr);
    EXPECT_EQ(h[0]["toStatus"], "open");
    EXPECT_EQ(h[0]["note"], "Ticket créé");
    EXPECT_EQ(h[0]["actorUsername"], "plain");
    // One inbox row per staff member, none for plain users.
    auto notes = conn->query(
        "SELECT n.user_id, n.kind, n.title, n.body, n.payload_json FROM notifications n ORDER BY n.user_id");
    ASSERT_EQ(notes.size(), 4u);
    for (const auto& n : notes) {
        EXPECT_EQ(n.str(1), "ticket_received");
        EXPECT_EQ(n.str(2), "Nouveau ticket [Bug]");
        // The message carries the subject as stored, already trimmed and cut, not as it was sent.
        EXPECT_EQ(n.str(3), repeat_text("é", 180));
        // The payload holds the id as a bare number, whereas the command's reply gives it as a
        // string.
        EXPECT_EQ(n.str(4), "{\"ticketId\":" + id + "}");
    }
    // A user ticket about an account that does not exist is accepted; a staff
    // reporter hears of his own ticket.
    auto unknown = open_ticket("admin", {{"ticketType", "user"}, {"targetUserId", 999999}});
    ASSERT_TRUE(unknown.ok) << unknown.error();
    EXPECT_EQ(unknown.value["targetUsername"], nullptr);
    EXPECT_EQ(count("SELECT COUNT(*) FROM notifications WHERE title = 'Nouveau ticket [Utilisateur]' AND user_id = " +
                    std::to_string(ids["admin"])),
              1);
    // With type "user" and an existing account the name is filled in, unlike the bug ticket above
    // that sent the same target.
    auto named = open_ticket("plain", {{"ticketType", "user"}, {"targetUserId", ids["other"]}});
    EXPECT_EQ(named.value["targetUsername"], "other");
    open_ticket("plain", {{"ticketType", "other"}});
    EXPECT_EQ(count("SELECT COUNT(*) FROM notifications WHERE title = 'Nouveau ticket [Autre]'"), 4);
}

// Seven seeded tickets fall within the last hour (6 at 10 seconds, 1 at 3500), so one more is
// accepted as the eighth and the next is refused. The 3500-second ticket leaves 100 seconds of
// slack before it would expire by itself during the test.
TEST_F(SupportTicketsTest, HourlyLimitSlidesWithTheDatabaseClock) {
    seed_tickets("plain", 6, 10);
    seed_tickets("plain", 1, 3500);
    seed_tickets("plain", 3, 3700);  // older than the hour: not counted
    EXPECT_TRUE(open_ticket("plain", {}).ok);
    EXPECT_EQ(open_ticket("plain", {}).error(), "Tu as déjà ouvert 8 tickets cette heure. Réessaie plus tard.");
    // 6 + 1 + 3 seeded plus the one accepted; the refused call stored nothing.
    EXPECT_EQ(count("SELECT COUNT(*) FROM support_tickets"), 11);
    // The limit is counted per reporter, so another user can still open a ticket.
    EXPECT_TRUE(open_ticket("other", {}).ok);
    // Pushes the 3500-second ticket just past the hour. The reporter's count drops from 8 to 7,
    // which frees one place for the next call.
    conn->exec(
        "UPDATE support_tickets SET created_at = NOW() - INTERVAL 3601 SECOND WHERE created_at < NOW() - "
        "INTERVAL 3000 SECOND");
    EXPECT_TRUE(open_ticket("plain", {}).ok);
}

// Seven tickets are already counted, so the 12 callers compete for a single place. If counting and
// inserting were not serialised, several callers could each see seven and all insert.
TEST_F(SupportTicketsTest, RacingCreationsStopAtTheLimit) {
    seed_tickets("plain", 7, 60);
    std::vector<std::future<test::CallResult>> calls;
    for (int i = 0; i < 12; ++i) {
        // `std::launch::async` forces a separate thread; under the default policy the calls could
        // be deferred and run one by one inside `get()`.
        calls.push_back(std::async(std::launch::async, [this] { return open_ticket("plain", {}); }));
    }
    int accepted = 0;
    for (auto& c : calls) {
        auto r = c.get();
        if (r.ok) {
            ++accepted;
        } else {
            EXPECT_EQ(r.error(), "Tu as déjà ouvert 8 tickets cette heure. Réessaie plus tard.");
        }
    }
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM support_tickets"), 8);
    // The seven seeded tickets have no history, so this single row belongs to the accepted call.
    EXPECT_EQ(count("SELECT COUNT(*) FROM ticket_status_history"), 1);
}

// Leaves one ticket in progress, one closed and one open, so that each filter has a known result.
// A plain user who sends a bogus status gets the role refusal, which places the role check before
// the filter check.
TEST_F(SupportTicketsTest, ListsByStatusAndByReporter) {
    const auto a = open_id("plain");
    const auto b = open_id("plain");
    open_id("other");
    ok("support_ticket_claim", {{"token", tokens["moderation"]}, {"ticketId", a}});
    ASSERT_TRUE(set_status("admin", b, "closed").ok);
    struct Case {
        json status;
        std::string error;
        std::size_t rows;
    };
    // A null status means the argument is omitted, which lists everything, as "all" does. An empty
    // string is refused instead. Surrounding spaces are tolerated, but case is not.
    const Case cases[] = {
        {nullptr, "", 3},
        {"all", "", 3},
        {" closed ", "", 1},
        {"in_progress", "", 1},
        {"open", "", 1},
        {"resolved", "", 0},
        {"Closed", "status doit valoir open|in_progress|resolved|closed|all", 0},
        {"", "status doit valoir open|in_progress|resolved|closed|all", 0},
    };
    for (const auto& c : cases) {
        json args = {{"token", tokens["moderation"]}};
        if (!c.status.is_null()) args["status"] = c.status;
        auto r = call("support_tickets_list", args);
        if (c.error.empty()) {
            ASSERT_TRUE(r.ok) << r.error();
            EXPECT_EQ(r.value.size(), c.rows) << c.status;
        } else {
            EXPECT_EQ(r.error(), c.error) << c.status;
        }
    }
    // Ticket `a` is the only one in progress, so index 0 is certain to be the one claimed by
    // moderation.
    auto staff_view = ok("support_tickets_list", {{"token", tokens["owner"]}, {"status", "in_progress"}})[0];
    std::vector<std::string> keys;
    for (const auto& [k, v] : staff_view.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "reporterId", "reporterUsername", "ticketType", "targetUserId",
                                              "targetUsername", "subject", "body", "status", "assigneeId",
                                              "assigneeUsername", "createdAt", "updatedAt"}));
    EXPECT_EQ(staff_view["assigneeUsername"], "moderation");
    EXPECT_EQ(staff_view["reporterId"], ids["plain"]);
    // Refusals: the staff list says "Session invalide.", the reporter's list
    // the expiry text.
    EXPECT_EQ(err("support_tickets_list", {{"token", tokens["plain"]}, {"status", "bogus"}}),
              "Accès refusé : modérer le contenu nécessite un rôle staff.");
    EXPECT_EQ(err("support_tickets_list", {{"token", "nope"}}), "Session invalide.");
    EXPECT_EQ(err("my_tickets_list", {{"token", "nope"}}), "Session expirée, reconnecte-toi");
    auto mine = ok("my_tickets_list", {{"token", tokens["plain"]}});
    ASSERT_EQ(mine.size(), 2u);
    // The reporter's own list does not expose who handles the ticket.
    EXPECT_FALSE(mine[0].contains("assigneeId"));
    EXPECT_EQ(ok("my_tickets_list", {{"token", tokens["third"]}}), json::array());
    // A deleted reporter keeps the id, without a name.
    conn->exec("DELETE FROM users WHERE id = ?", ids["other"]);
    // The first two tickets have left "open", so the one remaining belongs to the account just
    // deleted.
    auto open_only = ok("support_tickets_list", {{"token", tokens["moderation"]}, {"status", "open"}});
    ASSERT_EQ(open_only.size(), 1u);
    EXPECT_EQ(open_only[0]["reporterUsername"], nullptr);
    EXPECT_EQ(open_only[0]["reporterId"], ids["other"]);
}

// A claim needs the ticket to be open; it sets the assignee, adds a history row and notifies the
// reporter.
TEST_F(SupportTicketsTest, ClaimTakesAnOpenTicketOnce) {
    const auto id = open_id("plain");
    // Removes the messages sent to staff at creation, so the single row expected below can only
    // come from the claim.
    conn->exec_text("DELETE FROM notifications");
    // The token is padded with spaces on purpose: it must still be accepted.
    auto t = ok("support_ticket_claim", {{"token", " " + tokens["moderation"] + " "}, {"ticketId", id}});
    EXPECT_EQ(t["status"], "in_progress");
    EXPECT_EQ(t["assigneeId"], ids["moderation"]);
    EXPECT_EQ(t["id"], std::to_string(id));
    auto h = history(id);
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[1]["fromStatus"], "open");
    EXPECT_EQ(h[1]["toStatus"], "in_progress");
    EXPECT_EQ(h[1]["note"], nullptr);
    auto n = conn->query("SELECT user_id, kind, title, body, payload_json FROM notifications");
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].i32(0), ids["plain"]);
    EXPECT_EQ(n[0].str(1), "ticket_taken");
    EXPECT_EQ(n[0].str(2), "Ton ticket est ouvert");
    EXPECT_EQ(n[0].str(3), "Un membre du staff a pris ton ticket en charge.");
    EXPECT_EQ(n[0].str(4), "{\"ticketId\":" + std::to_string(id) + "}");
    const auto resolved = open_id("plain");
    ASSERT_TRUE(set_status("admin", resolved, "resolved").ok);
    // Already claimed, resolved without ever being claimed, and nonexistent: all three give the
    // same message, so a caller cannot tell them apart.
    for (auto taken : {id, resolved, std::int64_t{987654}}) {
        EXPECT_EQ(err("support_ticket_claim", {{"token", tokens["admin"]}, {"ticketId", taken}}),
                  "Ticket introuvable ou déjà pris en charge.");
    }
    // The refused claim on this ticket added no history row.
    EXPECT_EQ(history(id).size(), 2u);
    EXPECT_EQ(err("support_ticket_claim", {{"token", tokens["plain"]}, {"ticketId", id}}),
              "Accès refusé : modérer le contenu nécessite un rôle staff.");
    // The id must be a JSON number; digits as text are refused.
    EXPECT_FALSE(call("support_ticket_claim", {{"token", tokens["admin"]}, {"ticketId", "1"}}).ok);
}

// The interleaving of two threads is not under the test's control, so the race is repeated on a
// new ticket. All rounds open tickets as the same user, so more than 8 would run into the hourly
// limit.
TEST_F(SupportTicketsTest, TwoStaffRacingToClaimOneWins) {
    for (int round = 0; round < 5; ++round) {
        const auto id = open_id("plain");
        // Without this, the count at the end of the round would include messages from earlier
        // rounds.
        conn->exec_text("DELETE FROM notifications");
        auto claim = [this, id](const char* who) {
            return call("support_ticket_claim", {{"token", tokens[who]}, {"ticketId", id}});
        };
        auto first = std::async(std::launch::async, claim, "moderation");
        auto second = std::async(std::launch::async, claim, "admin");
        const auto a = first.get();
        const auto b = second.get();
        // One success and one refusal: two of either makes the flags equal and fails.
        EXPECT_NE(a.ok, b.ok);
        EXPECT_EQ((a.ok ? b : a).error(), "Ticket introuvable ou déjà pris en charge.");
        EXPECT_EQ(count("SELECT COUNT(*) FROM ticket_status_history WHERE to_status = 'in_progress' AND ticket_id = " +
                        std::to_string(id)),
                  1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM notifications WHERE kind = 'ticket_taken'"), 1);
    }
}

// The rows act in order on one ticket, so each starts from the status the previous ones left;
// inserting or moving a row changes what the later ones should expect.
TEST_F(SupportTicketsTest, StatusChanges) {
    const auto id = open_id("plain");
    struct Case {
        std::string status;
        json note;
        std::string error;          // empty: accepted
        std::string stored_status;  // after the call
        json stored_note;
    };
    const auto long_note = repeat_text("n", 1500);
    // "open" is refused as a target, yet a closed ticket may go back to "in_progress". Repeating
    // the current status is an error. Notes are cut to 1000 characters, not bytes: 1500 "n" become
    // 1000, while 1000 "é" (2000 bytes) are kept whole. A blank note is stored as null.
    const Case cases[] = {
        {"open", nullptr, "new_status doit valoir in_progress|resolved|closed", "open", nullptr},
        {"Resolved", nullptr, "new_status doit valoir in_progress|resolved|closed", "open", nullptr},
        {" resolved ", long_note, "", "resolved", repeat_text("n", 1000)},
        {"resolved", nullptr, "Le ticket est déjà « résolu ».", "resolved", nullptr},
        {"closed", "   ", "", "closed", nullptr},
        {"closed", nullptr, "Le ticket est déjà « fermé ».", "closed", nullptr},
        {"in_progress", repeat_text("é", 1000), "", "in_progress", repeat_text("é", 1000)},
        {"in_progress", nullptr, "Le ticket est déjà « en cours ».", "in_progress", nullptr},
        {"closed", "fin", "", "closed", "fin"},
    };
    // Starts at 1 for the row written at creation and grows with accepted changes only, so a
    // refusal that wrote history would be noticed.
    std::size_t rows = 1;
    for (const auto& c : cases) {
        auto r = set_status("moderation", id, c.status, c.note);
        if (c.error.empty()) {
            ASSERT_TRUE(r.ok) << c.status << ": " << r.error();
            EXPECT_EQ(r.value["status"], c.stored_status);
            ++rows;
            auto h = history(id);
            ASSERT_EQ(h.size(), rows);
            EXPECT_EQ(h.back()["note"], c.stored_note) << c.status;
            EXPECT_EQ(h.back()["toStatus"], c.stored_status);
            // Each change must continue from where the last one ended, with no gap in the chain.
            EXPECT_EQ(h.back()["fromStatus"], h[rows - 2]["toStatus"]);
        } else {
            EXPECT_EQ(r.error(), c.error) << c.status;
            EXPECT_EQ(history(id).size(), rows);
        }
    }
    EXPECT_EQ(set_status("moderation", 987654, "closed").error(), "Ticket introuvable.");
    // "open" is not a valid target, but the role refusal comes first.
    EXPECT_EQ(set_status("plain", id, "open").error(), "Accès refusé : modérer le contenu nécessite un rôle staff.");
    // The first staff member to act became the assignee and stays it.
    EXPECT_EQ(set_status("owner", id, "resolved").value["assigneeId"], ids["moderation"]);
    // History: oldest first, insertion order within one second.
    auto h = history(id);
    // Ids are text in the reply and are compared as numbers, since as text "10" would sort before
    // "9".
    for (std::size_t i = 1; i < h.size(); ++i) {
        EXPECT_LT(std::stoll(h[i - 1]["id"].get<std::string>()), std::stoll(h[i]["id"].get<std::string>()));
    }
    // An unknown ticket gives an empty history, not an error, unlike a status change on the same
    // id.
    EXPECT_EQ(ok("ticket_history", {{"token", tokens["admin"]}, {"ticketId", 987654}}), json::array());
    EXPECT_EQ(err("ticket_history", {{"token", tokens["plain"]}, {"ticketId", id}}),
              "Accès refusé : modérer le contenu nécessite un rôle staff.");
}

TEST_F(SupportTicketsTest, ReporterIsToldOfResolutionAndClosureOnly) {
    const auto id = open_id("admin");
    conn->exec_text("DELETE FROM notifications");
    struct Case {
        std::string status;
        json note;
        std::string title;  // empty: no notification
        json body;
    };
    // Moving to "in_progress" this way sends nothing, whereas `support_ticket_claim` to the same
    // status notifies the reporter. The staff note becomes the body of the message.
    const Case cases[] = {
        {"in_progress", "regarde", "", nullptr},
        {"resolved", "corrigé", "Ton ticket est résolu", "corrigé"},
        {"closed", nullptr, "Ton ticket est fermé", nullptr},
    };
    for (const auto& c : cases) {
        conn->exec_text("DELETE FROM notifications");
        ASSERT_TRUE(set_status("admin", id, c.status, c.note).ok);
        auto n = conn->query("SELECT user_id, kind, title, body, payload_json FROM notifications");
        if (c.title.empty()) {
            EXPECT_TRUE(n.empty()) << c.status;
            continue;
        }
        ASSERT_EQ(n.size(), 1u) << c.status;
        // The reporter is told even when he is the staff member acting.
        EXPECT_EQ(n[0].i32(0), ids["admin"]);
        EXPECT_EQ(n[0].str(1), "ticket_updated");
        EXPECT_EQ(n[0].str(2), c.title);
        // Without a note the body must be SQL NULL rather than an empty string; the text is
        // compared only when there is one.
        EXPECT_EQ(n[0].is_null(3), c.body.is_null());
        if (!c.body.is_null()) {
            EXPECT_EQ(n[0].str(3), c.body.get<std::string>());
        }
        EXPECT_EQ(n[0].str(4), "{\"ticketId\":" + std::to_string(id) + "}");
    }
}

TEST_F(SupportTicketsTest, TypeCheckLabelsAndTheBringUpStep) {
    EXPECT_EQ(validate_ticket_type(" user "), "user");
    EXPECT_EQ(ticket_status_label("in_progress"), "en cours");
    EXPECT_EQ(ticket_status_label("closed"), "fermé");
    // An unknown status comes back unchanged instead of failing.
    EXPECT_EQ(ticket_status_label("other"), "other");
    const auto missing = missing_schema_steps(backend_->runtime);
    // Checks this one step by name; other entries in the list do not affect the test.
    EXPECT_EQ(std::count(missing.begin(), missing.end(), "ensure_support_tables"), 0);
    // Provides a ticket and its history row, so that a step which dropped or recreated the tables
    // would be caught by the counts below.
    open_id("plain");
    // A second run in a new process leaves the tables and their rows as they are.
    const std::string url = database().url();
    // A second backend on the same database stands for the new process. Its first call meets
    // tables that already exist, and its second repeats the step within the same backend.
    Backend fresh([url] { return url; }, 2);
    auto ctx = test::routine_ctx(fresh);
    ensure_support_tables(ctx);
    ensure_support_tables(ctx);
    EXPECT_EQ(count("SELECT COUNT(*) FROM support_tickets"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ticket_status_history"), 1);
}

}  // namespace
}  // namespace qzn
