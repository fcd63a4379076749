// Share-session signalling: who may post what, the size limits in bytes, the
// candidate lists built by the server, the input permissions, and a session
// that has ended taking no more signalling.
#include <gtest/gtest.h>

#include <functional>

#include "party_share_support.hpp"

namespace qzn::test {
namespace {

// Posts offers, answers, candidates and permissions as chosen callers and reads the session row
// back to see what was stored. The fixture opens a session without a guest; a test lets the guest
// in when it needs one, since an answer is refused until then. The session moves from open to
// signaling with the offer and to connected with the answer, and ending it closes it to further
// posts. The small wrappers return the raw result, so one table of cases can hold refusals from
// different commands.
constexpr const char* kSessionEnded = "Cette session est terminée.";

// `bytes` bytes of text, two-byte accented letters first.
std::string accented(std::size_t bytes) {
    // An odd size is filled up with one plain letter: 100001 bytes are 50000 accented letters and
    // one e. That is 50001 characters, so a limit counted in characters would let the text through
    // and the test would notice.
    std::string out;
    while (out.size() + 2 <= bytes) out += "é";
    if (out.size() < bytes) out += "e";
    return out;
}

// A JSON string text of exactly `bytes` bytes.
std::string json_string_of(std::size_t bytes) {
    // The two quotes count towards the size, so 8000 bytes hold 7998 letters. The size must be at
    // least 2, since the subtraction is unsigned and would wrap around.
    return "\"" + std::string(bytes - 2, 'c') + "\"";
}

// The other user is in the party but never takes the guest's place in these tests, which separates
// the rules for party members from those for the session's two participants.
class ShareSignalling : public ShareTest {
protected:
    void SetUp() override {
        ShareTest::SetUp();
        host = user("hote");
        guest = user("invite");
        other = user("autre");
        group("G", host);
        party_id = share_party(host);
        join(party_id, guest);
        join(party_id, other);
        session = open_session(party_id, host);
    }
    // Kept out of the set-up because one test needs the time before a guest has joined.
    void guest_joins() { ok("share_session_join", args(guest, {{"partyId", party_id}})); }
    // An id of 0 stands for the fixture's own session, here and in the wrappers below; a test
    // passes another id to name a session that does not exist.
    test::CallResult offer(std::int32_t who, const std::string& sdp, std::int64_t id = 0) {
        return call("share_session_post_offer", args(who, {{"sessionId", id ? id : session}, {"offerSdp", sdp}}));
    }
    test::CallResult answer(std::int32_t who, const std::string& sdp, std::int64_t id = 0) {
        return call("share_session_post_answer", args(who, {{"sessionId", id ? id : session}, {"answerSdp", sdp}}));
    }
    test::CallResult ice(std::int32_t who, const std::string& candidate, std::int64_t id = 0) {
        return call("share_session_post_ice", args(who, {{"sessionId", id ? id : session}, {"candidate", candidate}}));
    }
    test::CallResult permissions(std::int32_t who, bool keyboard, bool mouse, std::int64_t id = 0) {
        return call("share_session_set_permissions",
                    args(who, {{"sessionId", id ? id : session}, {"keyboard", keyboard}, {"mouse", mouse}}));
    }
    // The column holds the list as text, so it is parsed before its elements are compared. Text
    // that is not valid JSON makes the parse throw and fails the test.
    json list(const std::string& column) { return json::parse(session_column(session, column)); }
    std::int32_t host = 0, guest = 0, other = 0;
    std::int64_t party_id = 0, session = 0;
};

// Each refusal names its rule and writes nothing.
TEST_F(ShareSignalling, RolesAndSizes) {
    // With the guest in place, the refused answers below fail on the caller's role or the size and
    // not on an empty place.
    guest_joins();
    // The query names no session, as the fixture opened a single one. These are the four columns
    // that signalling writes, kept as one text to compare after each case.
    const auto before =
        conn->query_one("SELECT offer_sdp, answer_sdp, ice_host, ice_guest FROM share_sessions")->to_json().dump();
    constexpr std::int64_t kNoSession = 987654321;
    struct Case {
        const char* name;
        std::function<test::CallResult()> run;
        // A nullptr still means a refusal here; it marks the case whose sentence comes partly from
        // the database server and is checked by its beginning.
        const char* error;
    };
    // Some cases break two rules at once and so fix which is checked first. The candidate of 8001
    // bytes from a non-member is refused for its size, before membership, and a call without a
    // valid sign-in is told so although its session does not exist either. Text that is not JSON
    // passes the earlier checks and fails in the update itself.
    const Case refusals[] = {
        {"offer by the guest", [&] { return offer(guest, "v=0"); }, "Seul le host poste l'offre."},
        {"offer of 100001 bytes", [&] { return offer(host, accented(100'001)); },
         "SDP offer trop volumineux (>100ko)."},
        {"answer by the host", [&] { return answer(host, "v=0"); }, "Seul le guest poste la réponse."},
        {"answer by another member", [&] { return answer(other, "v=0"); }, "Seul le guest poste la réponse."},
        {"answer of 100001 bytes", [&] { return answer(guest, accented(100'001)); },
         "SDP answer trop volumineux (>100ko)."},
        {"candidate of 8001 bytes by a non-member", [&] { return ice(other, json_string_of(8'001)); },
         "Candidat ICE trop volumineux."},
        {"candidate by a non-member", [&] { return ice(other, "{}"); }, "Tu n'es pas membre de cette session."},
        {"candidate that is not JSON", [&] { return ice(host, "abc"); }, nullptr},
        {"permissions by the guest", [&] { return permissions(guest, false, false); },
         "Seul le host peut modifier les permissions."},
        {"offer, no session", [&] { return offer(host, "v=0", kNoSession); }, "Session introuvable"},
        {"answer, no session", [&] { return answer(guest, "v=0", kNoSession); }, "Session introuvable"},
        {"candidate, no session", [&] { return ice(host, "{}", kNoSession); }, "Session introuvable"},
        {"permissions, no session", [&] { return permissions(host, true, true, kNoSession); }, "Session introuvable"},
        {"no sign-in, no session",
         [&] {
             return call("share_session_post_ice", {{"token", "nope"}, {"sessionId", kNoSession}, {"candidate", "{}"}});
         },
         "Session expirée, reconnecte-toi"},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.name);
        const auto result = c.run();
        EXPECT_FALSE(result.ok);
        if (c.error) {
            EXPECT_EQ(result.error(), c.error);
        } else {
            // The server's own reason follows the step.
            EXPECT_EQ(result.error().rfind("UPDATE ice: ", 0), 0u) << result.error();
        }
        // Compared after each case and not once at the end, so the trace names the case that wrote
        // something.
        EXPECT_EQ(
            conn->query_one("SELECT offer_sdp, answer_sdp, ice_host, ice_guest FROM share_sessions")->to_json().dump(),
            before);
    }
    // The limits themselves pass, counted in bytes.
    const auto offer_text = accented(100'000);
    ASSERT_TRUE(offer(host, offer_text).ok);
    EXPECT_EQ(session_column(session, "offer_sdp"), offer_text);
    const auto answer_text = accented(100'000);
    ASSERT_TRUE(answer(guest, answer_text).ok);
    EXPECT_EQ(session_column(session, "answer_sdp"), answer_text);
    ASSERT_TRUE(ice(guest, json_string_of(8'000)).ok);
    // The element is the string without its quotes, which shows that the candidate was stored as a
    // JSON value and not as quoted text inside another string.
    EXPECT_EQ(list("ice_guest"), json::array({std::string(7'998, 'c')}));
}

TEST_F(ShareSignalling, OfferAnswerAndPermissionsMoveTheSession) {
    EXPECT_TRUE(offer(host, "v=0 premier").value.is_null());
    // The offer alone moves the status, before any guest has joined.
    EXPECT_EQ(session_column(session, "status"), "signaling");
    // The same offer again changes no column and still succeeds.
    ASSERT_TRUE(offer(host, "v=0 premier").ok);
    // A new text replaces the first: the host may offer again while the session is not ended.
    ASSERT_TRUE(offer(host, "v=0 second").ok);
    EXPECT_EQ(session_column(session, "offer_sdp"), "v=0 second");
    // No guest yet: nobody may answer.
    EXPECT_EQ(answer(guest, "v=0").error(), "Seul le guest poste la réponse.");
    guest_joins();
    EXPECT_TRUE(answer(guest, "v=0 réponse").value.is_null());
    EXPECT_EQ(session_column(session, "status"), "connected");
    // The two flags differ, so a mix-up of keyboard and mouse would show. The answer is the
    // changed record itself, with the status left at connected.
    const auto changed = permissions(host, false, true);
    ASSERT_TRUE(changed.ok) << changed.error();
    EXPECT_EQ(changed.value["id"], session);
    EXPECT_EQ(changed.value["input_keyboard"], false);
    EXPECT_EQ(changed.value["input_mouse"], true);
    EXPECT_EQ(changed.value["status"], "connected");
}

TEST_F(ShareSignalling, CandidatesAreAppendedAsJsonValuesInOrder) {
    guest_joins();
    // A candidate with several fields, compared as a parsed object below, so spacing and key order
    // in the stored text do not matter.
    const std::string first = R"({"candidate":"candidate:1 1 udp 2122260223 192.0.2.1 54400 typ host","sdpMid":"0"})";
    ASSERT_TRUE(ice(host, first).ok);
    ASSERT_TRUE(ice(guest, R"({"candidate":"g1"})").ok);
    // A JSON string text becomes a string element.
    ASSERT_TRUE(ice(host, R"("fin")").ok);
    // The guest posted between the host's two candidates, yet the host's list has just two
    // elements: each side is appended to its own list.
    const auto host_list = list("ice_host");
    ASSERT_EQ(host_list.size(), 2u);
    EXPECT_TRUE(host_list[0].is_object());
    EXPECT_EQ(host_list[0], json::parse(first));
    EXPECT_EQ(host_list[1], "fin");
    EXPECT_EQ(list("ice_guest"), json::parse(R"([{"candidate":"g1"}])"));
    // The record carries each list as its text.
    const auto seen = ok("share_session_get", args(host, {{"partyId", party_id}}));
    ASSERT_TRUE(seen["ice_host"].is_string());
    EXPECT_EQ(json::parse(seen["ice_host"].get<std::string>()), host_list);
}

// Once ended, a session takes no more offers, answers or candidates, and is
// not revived by them.
TEST_F(ShareSignalling, AnEndedSessionRefusesSignalling) {
    guest_joins();
    ASSERT_TRUE(offer(host, "v=0 avant").ok);
    // The guest ends it here, and the host's offer is refused below as well: the end holds for
    // both sides whoever asked for it.
    ok("share_session_end", args(guest, {{"sessionId", session}}));
    // Every write comes from the caller whose role allows it, so the ended status is the one rule
    // left to refuse it.
    const std::pair<const char*, std::function<test::CallResult()>> writes[] = {
        {"offer", [&] { return offer(host, "v=0 après"); }},
        {"answer", [&] { return answer(guest, "v=0 après"); }},
        {"host candidate", [&] { return ice(host, "{}"); }},
        {"guest candidate", [&] { return ice(guest, "{}"); }},
    };
    for (const auto& [name, write] : writes) {
        SCOPED_TRACE(name);
        EXPECT_EQ(write().error(), kSessionEnded);
        // An offer or an answer would normally set the status, so it is read after each attempt to
        // see that it stays ended.
        EXPECT_EQ(session_column(session, "status"), "ended");
    }
    // The offer from before the end stays in the row: ending neither clears it nor lets the later
    // text replace it.
    EXPECT_EQ(session_column(session, "offer_sdp"), "v=0 avant");
    EXPECT_EQ(session_column(session, "answer_sdp"), "");
    EXPECT_EQ(session_column(session, "ice_host"), "[]");
    EXPECT_EQ(session_column(session, "ice_guest"), "[]");
}

}  // namespace
}  // namespace qzn::test
