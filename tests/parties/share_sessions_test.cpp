// Screen-share sessions: the session code, the table step, and create, get,
// join and end by caller and status, with the race of two joins.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <atomic>
#include <functional>
#include <future>
#include <regex>
#include <thread>
#include <vector>

#include "parties/share_sessions.hpp"
#include "party_share_support.hpp"
#include "support/lock_waits.hpp"

namespace qzn::test {
namespace {

// Drives the share-session commands by name against a real database and checks both the answers
// and the rows they leave. The fixture builds one party with a host, two joined members and a
// group member outside the party, so a test picks its caller and its starting state. Successful
// calls go through ok, refusals through err, and call is used where a test must undo a change
// before it asserts. Raw SQL sets states that the commands under test would not give at that
// moment, such as an older table, an unreadable sanction or an uncommitted row. The race tests run
// the same commands from several threads and then compare the answers with the stored row.
constexpr const char* kEnded = "Cette session est terminée.";
constexpr const char* kNotMember = "Tu n'es pas membre de cette partie.";
constexpr const char* kBanned = "Tu es temporairement interdit de parties. Consulte tes avertissements.";
// A sanction that cannot be read refuses with the check's own sentence.
constexpr const char* kUnreadable = "Vérification des sanctions impossible pour le moment, réessaie dans un instant.";
// The racing test also counts its losers by this exact text, so a loser refused for another reason
// is missing from the count and fails the test.
constexpr const char* kGuestTaken = "Un autre guest est déjà connecté (1:1 pour ce MVP).";

// Each character carries five bits, as an index into an alphabet of 32, so eight characters carry
// forty bits. Clock 31 fills the first character (index 31 is 9), and clock 32 carries into the
// second, which gives AB followed by A's.
TEST(ShareSessionCode, SpellsFortyBitsOfTheClockLowestFirst) {
    // The two large clocks are 100 apart: 1.7e18 is a multiple of 2^17, so its lowest three
    // characters are A. Adding 100, which is 3 * 32 + 4, turns the first into index 4 (E) and the
    // second into index 3 (D) and leaves the rest as it was.
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "AAAAAAAA"},
        {1, "BAAAAAAA"},
        {31, "9AAAAAAA"},
        {32, "ABAAAAAA"},
        {1'700'000'000'000'000'000ULL, "AAAWC529"},
        {1'700'000'000'000'000'100ULL, "EDAWC529"},
        // Bits above the fortieth do not show.
        {(1ULL << 40) + 1, "BAAAAAAA"},
    };
    for (const auto& [clock, code] : cases) EXPECT_EQ(share_session_code(clock), code) << clock;
    // A drawn code cannot be predicted, so just its length and its alphabet are checked.
    const auto drawn = generate_session_code();
    ASSERT_EQ(drawn.size(), 8u);
    for (const char c : drawn) EXPECT_NE(kShareCodeAlphabet.find(c), std::string_view::npos) << drawn;
}

// The four users stand for the four positions a caller can have: the party's host, the member who
// usually takes the guest's place, another party member, and a group member who is not in the
// party. No session exists after the set-up; a test opens its own.
class ShareSessions : public ShareTest {
protected:
    // The base set-up runs first because the helpers below it need what it prepares. The outsider
    // joins the group but not the party, so a refusal of that user comes from the missing party
    // membership and not from the group.
    void SetUp() override {
        ShareTest::SetUp();
        host = user("hote");
        guest = user("invite");
        third = user("troisieme");
        outsider = user("dehors");
        group("G", host);
        member("G", outsider);
        party_id = share_party(host);
        join(party_id, guest);
        join(party_id, third);
    }
    // Create, get and join find the session through its party, while end takes the session's own
    // id; hence the two argument builders.
    json on_party(std::int32_t who) const { return args(who, {{"partyId", party_id}}); }
    json on_session(std::int32_t who, std::int64_t session_id) const { return args(who, {{"sessionId", session_id}}); }
    // Sorted by position in the table, because the table test reads the last and next-to-last
    // names to see where a column was added.
    std::vector<std::string> columns_in_order() {
        std::vector<std::string> out;
        for (const auto& row :
             conn->query("SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND "
                         "TABLE_NAME = 'share_sessions' ORDER BY ORDINAL_POSITION"))
            out.push_back(row.str(0));
        return out;
    }
    std::int32_t host = 0, guest = 0, third = 0, outsider = 0;
    std::int64_t party_id = 0;
};

TEST_F(ShareSessions, TheTableStepAddsTheMissingInputColumnsOncePerProcess) {
    sql("DROP TABLE share_sessions");
    // A table of an older client: the keyboard column only.
    sql("CREATE TABLE share_sessions (id BIGINT NOT NULL AUTO_INCREMENT, party_id BIGINT NOT NULL, host_user_id "
        "INT(11) NOT NULL, guest_user_id INT(11) NULL, session_code VARCHAR(32) NOT NULL, status VARCHAR(16) NOT NULL "
        "DEFAULT 'open', offer_sdp MEDIUMTEXT NULL, answer_sdp MEDIUMTEXT NULL, ice_host MEDIUMTEXT NOT NULL DEFAULT "
        "'[]', ice_guest MEDIUMTEXT NOT NULL DEFAULT '[]', created_at TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
        "updated_at TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP, input_keyboard "
        "TINYINT(1) NOT NULL DEFAULT 0, PRIMARY KEY (id), UNIQUE KEY uk_share_party (party_id), UNIQUE KEY "
        "uk_share_code (session_code))");
    // This process ensured the table already: nothing runs again.
    ok("share_session_get", on_party(host));
    // The get above succeeded on the older table and the mouse column is still absent, which shows
    // that the step did not run a second time.
    EXPECT_EQ(columns_in_order().back(), "input_keyboard");
    // A new process adds only the mouse column, last, and keeps the old one.
    const std::string url = database().url();
    // A second Backend on the same database plays the part of a new process: what the first one
    // remembers about the table does not carry over to it.
    Backend fresh([url] { return url; }, 2);
    // The sign-in is made on the new backend, and its token goes with the call to that same
    // backend.
    const auto token = sign_in(fresh, host, "hote");
    ASSERT_TRUE(test::call(fresh, "share_session_get", {{"token", token}, {"partyId", party_id}}).ok);
    const auto columns = columns_in_order();
    // Checked with ASSERT because the next line indexes size() - 2, which would wrap around on a
    // shorter list.
    ASSERT_GE(columns.size(), 2u);
    EXPECT_EQ(columns[columns.size() - 2], "input_keyboard");
    EXPECT_EQ(columns.back(), "input_mouse");
    // The old column's default stays the 0 that the older table declared; the step does not
    // rewrite a column that is already there.
    EXPECT_EQ(text("SELECT COLUMN_DEFAULT FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND "
                   "TABLE_NAME = 'share_sessions' AND COLUMN_NAME = 'input_keyboard'"),
              "0");
    // A table with both columns is left as it is by a third process.
    Backend third_process([url] { return url; }, 2);
    const auto again = sign_in(third_process, host, "hote");
    ASSERT_TRUE(test::call(third_process, "share_session_get", {{"token", again}, {"partyId", party_id}}).ok);
    // The whole ordered list is compared, so a column added twice, moved or dropped would show.
    EXPECT_EQ(columns_in_order(), columns);
    // The next tests start from the table this client creates.
    sql("DROP TABLE share_sessions");
}

TEST_F(ShareSessions, CreateByCallerAndParty) {
    // The same host owns this party, so its refusal can come from the party's type alone.
    const auto community = share_party(host, "community");
    const auto theirs = share_party(outsider);
    struct Case {
        const char* name;
        json arguments;
        const char* error;
    };
    // The first two cases give the same sentence to the host and to another member: the party's
    // type is checked before the caller's role. In the last case the token is not a valid one, and
    // the answer is about the sign-in although the party exists.
    const Case refusals[] = {
        {"community party, host", args(host, {{"partyId", community}}),
         "Cette partie n'est pas de type partage écran."},
        {"community party, not its host", args(guest, {{"partyId", community}}),
         "Cette partie n'est pas de type partage écran."},
        {"no such party", args(host, {{"partyId", 987654321}}), "Partie introuvable"},
        {"member, not the host", on_party(guest), "Seul le host peut créer/poster l'offre de la session."},
        {"host of another party", args(host, {{"partyId", theirs}}),
         "Seul le host peut créer/poster l'offre de la session."},
        {"no session", {{"token", "nope"}, {"partyId", party_id}}, "Session expirée, reconnecte-toi"},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(err("share_session_create", c.arguments), c.error);
    }
    // Counted once after every refusal and before the first success, so a row left by any one of
    // them would be seen.
    EXPECT_EQ(count("SELECT COUNT(*) FROM share_sessions"), 0);

    const auto created = ok("share_session_create", on_party(host));
    // The keys are compared as a vector, so their order counts as well as their names.
    EXPECT_EQ(keys_of(created),
              (std::vector<std::string>{"id", "party_id", "host_user_id", "guest_user_id", "session_code", "status",
                                        "offer_sdp", "answer_sdp", "ice_host", "ice_guest", "input_keyboard",
                                        "input_mouse", "created_at", "updated_at"}));
    EXPECT_EQ(created["party_id"], party_id);
    EXPECT_EQ(created["host_user_id"], host);
    EXPECT_TRUE(created["guest_user_id"].is_null());
    EXPECT_EQ(created["status"], "open");
    EXPECT_TRUE(created["offer_sdp"].is_null());
    EXPECT_TRUE(created["answer_sdp"].is_null());
    // The candidate lists are JSON text inside a string.
    EXPECT_EQ(created["ice_host"], "[]");
    EXPECT_EQ(created["ice_guest"], "[]");
    // Both input permissions are on in a new session, unlike the keyboard default of 0 in the
    // older table above.
    EXPECT_EQ(created["input_keyboard"], true);
    EXPECT_EQ(created["input_mouse"], true);
    // regex_match must cover the whole string, so this fixes the length at eight too. The class
    // leaves out I, O, 0 and 1, which makes 24 letters and 8 digits.
    EXPECT_TRUE(
        std::regex_match(created["session_code"].get<std::string>(), std::regex("[ABCDEFGHJKLMNPQRSTUVWXYZ2-9]{8}")));
    EXPECT_TRUE(
        std::regex_match(created["created_at"].get<std::string>(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
    // A new row has not been updated yet, so its two times agree; they are shown in whole seconds.
    EXPECT_EQ(created["created_at"], created["updated_at"]);
    // Asked again, the same session comes back.
    const auto again = ok("share_session_create", on_party(host));
    EXPECT_EQ(again["id"], created["id"]);
    EXPECT_EQ(again["session_code"], created["session_code"]);
    EXPECT_EQ(count("SELECT COUNT(*) FROM share_sessions"), 1);
}

// Two creates for one party at once both find no session; the one whose
// insert meets the other's row answers that session, as a create a moment
// later does. Another client holds the party's session uncommitted while both
// creates look and wait on it, then commits.
TEST_F(ShareSessions, CreatesThatMeetTheSessionTheyFoundAbsentAnswerIt) {
    // Any session command makes the table.
    EXPECT_TRUE(ok("share_session_get", on_party(host)).is_null());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const auto party = share_party(host);
        auto holder = database().connect();
        // The transaction stays open while both creates run. Their look does not see the
        // uncommitted row, but their insert meets it on the unique party key and has to wait.
        holder->exec_text("BEGIN");
        const auto held = static_cast<std::int64_t>(
            holder
                ->exec("INSERT INTO share_sessions (party_id, host_user_id, session_code, status) VALUES (?, ?, ?, "
                       "'open')",
                       party, host, fmt::format("HELD{}AAA", round))
                .last_insert_id);
        // Both threads run this one closure, which refers to this round's party; the get calls
        // below finish them before the party goes out of scope.
        auto create = [&] { return call("share_session_create", args(host, {{"partyId", party}})); };
        auto one = std::async(std::launch::async, create);
        auto two = std::async(std::launch::async, create);
        // Committing before both inserts wait could let a create find the row at its first look,
        // and the path under test would not run. This is an EXPECT, so a failed wait still reaches
        // the COMMIT; leaving here would make the futures' destructors wait on creates that are
        // blocked by the holder's lock.
        EXPECT_TRUE(wait_for_lock_waits(*holder, "INSERT INTO share_sessions", 2));
        holder->exec_text("COMMIT");
        for (auto* answer : {&one, &two}) {
            const auto r = answer->get();
            ASSERT_TRUE(r.ok) << r.error();
            // The answer must carry the holder's id and code, which neither create could have made
            // up: in round 0 the code is HELD0AAA.
            EXPECT_EQ(r.value["id"], held);
            EXPECT_EQ(r.value["session_code"], fmt::format("HELD{}AAA", round));
        }
        EXPECT_EQ(count(fmt::format("SELECT COUNT(*) FROM share_sessions WHERE party_id = {}", party)), 1);
    }
}

TEST_F(ShareSessions, GetShowsTheSignallingToItsParticipantsOnly) {
    EXPECT_TRUE(ok("share_session_get", on_party(host)).is_null());
    // The order of these calls matters: the guest must hold the place before posting an answer,
    // and the answer is what brings the status to connected, as checked below.
    const auto id = open_session(party_id, host);
    ok("share_session_join", on_party(guest));
    ok("share_session_post_offer", args(host, {{"sessionId", id}, {"offerSdp", "v=0 offre"}}));
    ok("share_session_post_answer", args(guest, {{"sessionId", id}, {"answerSdp", "v=0 réponse"}}));
    ok("share_session_post_ice", args(host, {{"sessionId", id}, {"candidate", R"({"candidate":"h"})"}}));
    ok("share_session_post_ice", args(guest, {{"sessionId", id}, {"candidate", R"({"candidate":"g"})"}}));
    for (const auto who : {host, guest}) {
        const auto seen = ok("share_session_get", on_party(who));
        EXPECT_EQ(seen["offer_sdp"], "v=0 offre");
        EXPECT_EQ(seen["answer_sdp"], "v=0 réponse");
        EXPECT_EQ(json::parse(seen["ice_host"].get<std::string>()).size(), 1u);
        EXPECT_EQ(json::parse(seen["ice_guest"].get<std::string>()).size(), 1u);
    }
    // One of them is in the party and the other is not, yet both get a record instead of a
    // refusal. It shows that a session exists, who the guest is and its code, with the
    // descriptions null and the lists empty although both are filled in the row.
    for (const auto who : {third, outsider}) {
        const auto seen = ok("share_session_get", on_party(who));
        EXPECT_EQ(seen["id"], id);
        EXPECT_EQ(seen["guest_user_id"], guest);
        EXPECT_EQ(seen["status"], "connected");
        EXPECT_FALSE(seen["session_code"].get<std::string>().empty());
        EXPECT_TRUE(seen["offer_sdp"].is_null());
        EXPECT_TRUE(seen["answer_sdp"].is_null());
        EXPECT_EQ(seen["ice_host"], "[]");
        EXPECT_EQ(seen["ice_guest"], "[]");
    }
}

// Join by caller and session state: who gets the guest's place, and what
// every refusal leaves (nothing).
TEST_F(ShareSessions, JoinByCallerAndStatus) {
    const auto banned = user("banni");
    join(party_id, banned);
    const auto id = open_session(party_id, host);
    // Removes every sanction, so the next case does not inherit a ban.
    const auto lift = [&] { sql("DELETE FROM user_sanctions"); };
    const auto nothing = [] {};
    struct Case {
        const char* name;
        std::int32_t who;
        // Run just before the join and after it: the second undoes what the first did to
        // sanctions, tables or membership, while a status set by SQL is kept for the cases that
        // follow.
        std::function<void()> before;
        const char* error;  // nullptr: joins
        std::function<void()> after;
        const char* status_after;
    };
    // Some sentences also fix the order of the checks. The host is told he is the host even when
    // the session has ended, and a member who comes after the end is told it has ended, not that
    // the place is taken. A returning guest goes through the ban and membership checks again, and
    // an accepted return leaves connected as it is instead of going back to signaling.
    const Case cases[] = {
        {"the host", host, nothing, "Tu es le host de cette session.", nothing, "open"},
        {"not a member of the party", outsider, nothing, kNotMember, nothing, "open"},
        {"under a party ban", banned, [&] { sanction(banned, "party"); }, kBanned, lift, "open"},
        {"under a party ban of the group", banned, [&] { sanction(banned, "party", "G"); }, kBanned, lift, "open"},
        {"ban unreadable", banned, [&] { sql("ALTER TABLE user_sanctions RENAME TO user_sanctions_away"); },
         kUnreadable, [&] { sql("ALTER TABLE user_sanctions_away RENAME TO user_sanctions"); }, "open"},
        {"first guest", guest, nothing, nullptr, nothing, "signaling"},
        {"second guest", third, nothing, kGuestTaken, nothing, "signaling"},
        {"the guest again, connected", guest, [&] { sql("UPDATE share_sessions SET status = 'connected'"); }, nullptr,
         nothing, "connected"},
        {"the guest, banned since", guest, [&] { sanction(guest, "party"); }, kBanned, lift, "connected"},
        {"the guest, gone from the party", guest,
         [&] { exec("DELETE FROM group_party_members WHERE user_id = ?", guest); }, kNotMember,
         [&] { join(party_id, guest); }, "connected"},
        {"a member, ended", third, [&] { sql("UPDATE share_sessions SET status = 'ended'"); }, kEnded, nothing,
         "ended"},
        {"the host, ended", host, nothing, "Tu es le host de cette session.", nothing, "ended"},
        {"the guest, ended", guest, nothing, kEnded, nothing, "ended"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Read before the case changes anything, so a refused join can be compared with the guest
        // it found, be it none or the earlier one.
        const auto guest_before = session_column(id, "guest_user_id");
        c.before();
        const auto result = call("share_session_join", on_party(c.who));
        // Undone before the assertions, because a failing ASSERT leaves the test at once and would
        // otherwise leave a table renamed.
        c.after();
        if (c.error) {
            EXPECT_FALSE(result.ok);
            EXPECT_EQ(result.error(), c.error);
            EXPECT_EQ(session_column(id, "guest_user_id"), guest_before);
        } else {
            ASSERT_TRUE(result.ok) << result.error();
            EXPECT_EQ(result.value["id"], id);
            EXPECT_EQ(result.value["guest_user_id"], c.who);
        }
        EXPECT_EQ(session_column(id, "status"), c.status_after);
    }
    // A party just made has no session yet, and join does not create one.
    EXPECT_EQ(err("share_session_join", args(guest, {{"partyId", share_party(host)}})),
              "Aucune session de partage active sur cette partie.");
}

TEST_F(ShareSessions, AJoinAfterTheOfferKeepsIt) {
    const auto id = open_session(party_id, host);
    ok("share_session_post_offer", args(host, {{"sessionId", id}, {"offerSdp", "v=0"}}));
    const auto joined = ok("share_session_join", on_party(guest));
    // The offer alone had already moved the session to signaling, so the join adds the guest
    // without changing the status or the text.
    EXPECT_EQ(joined["status"], "signaling");
    EXPECT_EQ(joined["offer_sdp"], "v=0");
}

// Members racing for the one guest's place: one gets it, each of the others
// is told it is taken, and the row names the winner.
TEST_F(ShareSessions, RacingJoinsKeepOneGuest) {
    // Two members from the fixture and four new ones make six racers: one must win and five must
    // be refused.
    std::vector<std::int32_t> racers{guest, third};
    for (int i = 0; i < 4; ++i) {
        racers.push_back(user(fmt::format("coureur{}", i)));
        join(party_id, racers.back());
    }
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        // Without this the party would keep its session from the last round, with the place
        // already taken, and nobody could win.
        sql("DELETE FROM share_sessions");
        const auto id = open_session(party_id, host);
        std::atomic<int> joined{0}, refused{0};
        // One slot for each racer, so the threads write to separate elements and need no lock; 0
        // means this racer did not win.
        std::vector<std::int32_t> winners(racers.size(), 0);
        {
            // The block ends the threads' life: jthread joins in its destructor, so the counters
            // and winners are complete when they are read below.
            std::vector<std::jthread> threads;
            for (std::size_t i = 0; i < racers.size(); ++i) {
                threads.emplace_back([&, i] {
                    const auto r = call("share_session_join", on_party(racers[i]));
                    if (r.ok) {
                        ++joined;
                        // Stores the guest named in the answer, not the caller, so that an answer
                        // naming somebody else is caught below.
                        winners[i] = r.value["guest_user_id"].get<std::int32_t>();
                    } else if (r.error() == kGuestTaken) {
                        ++refused;
                    }
                });
            }
        }
        EXPECT_EQ(joined.load(), 1);
        EXPECT_EQ(refused.load(), static_cast<int>(racers.size()) - 1);
        // Read from the row after the race, so the winner's answer is held against what was stored
        // and not just against itself.
        const auto guest_id = session_column(id, "guest_user_id");
        for (std::size_t i = 0; i < racers.size(); ++i)
            if (winners[i] != 0) {
                EXPECT_EQ(winners[i], racers[i]);
                EXPECT_EQ(guest_id, std::to_string(racers[i]));
            }
    }
}

TEST_F(ShareSessions, EndByCaller) {
    const auto id = open_session(party_id, host);
    ok("share_session_join", on_party(guest));
    const auto party_status = [&] { return text("SELECT status FROM group_parties WHERE id = ?", party_id); };
    // Being in the party is not enough to end a session: this caller is a member who is neither
    // its host nor its guest.
    EXPECT_EQ(err("share_session_end", on_session(third, id)), "Tu n'es pas membre de cette session.");
    EXPECT_EQ(err("share_session_end", on_session(host, id + 1000)), "Session introuvable");
    EXPECT_EQ(session_column(id, "status"), "signaling");
    // The guest's end leaves the party open.
    EXPECT_TRUE(ok("share_session_end", on_session(guest, id)).is_null());
    EXPECT_EQ(session_column(id, "status"), "ended");
    EXPECT_EQ(party_status(), "open");
    // A party that cannot be closed does not undo the host's end.
    sql("ALTER TABLE group_parties RENAME TO group_parties_away");
    // The result is kept and the table gets its name back before anything is asserted, since
    // party_status reads that same table.
    const auto without_party = call("share_session_end", on_session(host, id));
    sql("ALTER TABLE group_parties_away RENAME TO group_parties");
    EXPECT_TRUE(without_party.ok) << without_party.error();
    EXPECT_EQ(session_column(id, "status"), "ended");
    EXPECT_EQ(party_status(), "open");
    // The host's end (again: it runs the same way) closes the party.
    EXPECT_TRUE(ok("share_session_end", on_session(host, id)).is_null());
    EXPECT_EQ(session_column(id, "status"), "ended");
    // The earlier end by the guest had already set the session to ended, so this shows that the
    // host's end still does its work on the party when the session's status has nothing left to
    // change.
    EXPECT_EQ(party_status(), "closed");
    // The party never has another session: create answers the ended one.
    const auto created = ok("share_session_create", on_party(host));
    EXPECT_EQ(created["id"], id);
    EXPECT_EQ(created["status"], "ended");
}

}  // namespace
}  // namespace qzn::test
