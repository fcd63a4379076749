// The host election of a team match through the dispatch: scores, when the
// election is due, its tie-breaks, and the one event its winner sends.
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <fmt/format.h>

#include <thread>

#include "competition/mm_host_election.hpp"
#include "mm_host_support.hpp"
#include "platform/bridge.hpp"
#include "servers/server_events_support.hpp"

namespace qzn {
namespace {

using test::keys_of;

constexpr const char* kEvent = "mm_match_spawn_request";

// The score is a sum of three parts less a penalty: 100 when the probe carries a VPN address or
// interface, 200 minus the ping but never below 0, one point per full minute of uptime up to 60,
// then 10 off for each percent of packet loss.
TEST(MmHostScore, AddsVpnPingAndUptimeAndTakesOffLoss) {
    struct Case {
        const char* name;
        HostProbe probe;
        std::int32_t score;
    };
    // The probe fields run address, interface, ping in ms, loss in percent, uptime in seconds. The
    // best report gives 100 + 200 + 60 = 360. A ping of 250 adds 0 rather than -50, and 59 seconds
    // round down to 0 minutes. Many rows use ping 200 because it adds nothing and leaves the part
    // under test alone.
    const Case cases[] = {
        {"best report", {"10.8.0.1", std::nullopt, 0, 0, 3600}, 360},
        {"slow ping, under a minute up", {std::nullopt, std::nullopt, 250, 0, 59}, 0},
        {"empty address, an interface", {"", "wg0", 200, 0, 0}, 100},
        {"empty address, no interface", {"", std::nullopt, 200, 0, 0}, 0},
        {"a blank address counts", {" ", std::nullopt, 200, 0, 0}, 100},
        {"negative ping reads 0", {std::nullopt, std::nullopt, -5, 0, 0}, 200},
        {"negative uptime reads 0", {std::nullopt, std::nullopt, 200, 0, -100}, 0},
        {"uptime counts an hour at most", {std::nullopt, std::nullopt, 200, 0, 86400}, 60},
        {"loss above 100 reads 100", {std::nullopt, std::nullopt, 200, 150, 0}, -1000},
        {"negative loss reads 0", {std::nullopt, std::nullopt, 200, -3, 0}, 0},
        {"worst report", {std::nullopt, std::nullopt, 200, 100, 0}, -1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(host_score(c.probe), c.score);
    }
}

class MmHostElectionTest : public test::MmHostTest {};

TEST_F(MmHostElectionTest, RefusesBadInputAndOutsiders) {
    const auto m = team_match(1);
    const auto outsider = user("outsider");
    // The two broken argument sets start from a valid probe and change one field each, so a
    // refusal can only come from that field.
    auto fractional = probe_args(m.team_a[0], m.id, 0);
    fractional["pingMsAvg"] = 1.5;
    auto no_uptime = probe_args(m.team_a[0], m.id, 0);
    no_uptime.erase("uptimeSec");
    struct Case {
        const char* name;
        const char* command;
        json args;
        std::string error;  // a prefix of the answer
    };
    // team_a[0] is no member of match 0 or -5 either, so these rows also show that the id is
    // checked before membership. For an unknown but positive id the two commands differ: a probe
    // fails the membership check, while status, which asks for no membership, reports the missing
    // match.
    const Case cases[] = {
        {"match id 0", "mm_host_self_probe", probe_args(m.team_a[0], 0, 0), "match_id invalide"},
        {"match id -5", "mm_host_self_probe", probe_args(m.team_a[0], -5, 0), "match_id invalide"},
        {"status of match 0", "mm_host_election_status", args(outsider, {{"matchId", 0}}), "match_id invalide"},
        {"fractional ping", "mm_host_self_probe", fractional,
         "invalid args `pingMsAvg` for command `mm_host_self_probe`: invalid type: floating point `1.5`, expected i32"},
        {"no uptime", "mm_host_self_probe", no_uptime, "invalid args `uptimeSec` for command `mm_host_self_probe`"},
        {"bad session", "mm_host_self_probe",
         json{{"token", "x"}, {"matchId", m.id}, {"pingMsAvg", 0}, {"packetLossPct", 0}, {"uptimeSec", 0}},
         "Session expirée, reconnecte-toi"},
        {"not a member", "mm_host_self_probe", probe_args(outsider, m.id, 0), "Tu n'es pas membre de ce match."},
        {"no such match, probe", "mm_host_self_probe", probe_args(m.team_a[0], m.id + 1000, 0),
         "Tu n'es pas membre de ce match."},
        {"no such match, status", "mm_host_election_status", args(outsider, {{"matchId", m.id + 1000}}),
         "Match introuvable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = err(c.command, c.args);
        EXPECT_EQ(answer.substr(0, c.error.size()), c.error) << answer;
    }
    // No refusal may leave a row behind, since a stray candidate would count towards the election.
    EXPECT_EQ(count("SELECT COUNT(*) FROM mm_host_candidates"), 0);
    // Any signed-in user may read the state of any match.
    const auto state = status(outsider, m.id);
    EXPECT_EQ(state["status"], "no_candidates");
    // Comparing vectors checks the order of the keys as well as their names.
    EXPECT_EQ(keys_of(state), (std::vector<std::string>{"match_id", "status", "probes_received", "expected_probes",
                                                        "elapsed_secs", "timeout_secs", "elected_user_id",
                                                        "elected_score", "elected_vpn_ip", "candidates"}));
}

// Five probes of six never elect by themselves; a status call does once the
// match is 30 seconds old on the database's clock, not at 29.
TEST_F(MmHostElectionTest, FiveOfSixProbesWaitForTheTimeout) {
    // The log is set up before the first probe so that it is already listening whenever an
    // election sends its event.
    test::EventLog events(*backend_, kEvent);
    const auto m = team_match(3);
    // With the address and 3600 seconds of uptime seen in the stored row below, each score is 360
    // minus the ping: 310, 340 and 270 for team A, 340 and 290 for team B. The two pings of 20
    // make the tie on purpose.
    const std::vector<std::pair<std::int32_t, std::int32_t>> pings = {
        {m.team_a[0], 50}, {m.team_a[1], 20}, {m.team_a[2], 90}, {m.team_b[0], 20}, {m.team_b[1], 70}};
    for (const auto& [who, ping] : pings) EXPECT_EQ(probe(who, m.id, ping)["status"], "probing");
    EXPECT_EQ(status(m.team_b[2], m.id)["status"], "probing");

    // Ages 29 and 30 sit on both sides of the limit, which is inclusive: at 30 the election is
    // due.
    age_match(m.id, 29);
    const auto waiting = status(m.team_b[2], m.id);
    EXPECT_EQ(waiting["status"], "probing");
    EXPECT_EQ(waiting["elapsed_secs"], 29);
    EXPECT_EQ(waiting["probes_received"], 5);
    EXPECT_EQ(waiting["expected_probes"], 6);

    age_match(m.id, 30);
    // The caller is the one member who sent no probe, so it is the status call itself that runs
    // the election, on the five reports at hand.
    const auto elected = status(m.team_b[2], m.id);
    EXPECT_EQ(elected["status"], "elected");
    // team_a[1] and team_b[0] share the best score; neither hosts party A,
    // so the lower user id (team_b[0], made before team_a[1]) wins.
    EXPECT_EQ(elected["elected_user_id"], m.team_b[0]);
    // 100 for the VPN address, 200 - 20 for the ping, 3600 / 60 for the uptime.
    EXPECT_EQ(elected["elected_score"], 100 + 180 + 60);
    EXPECT_EQ(elected["elected_vpn_ip"], "10.8.0.1");
    EXPECT_EQ(text("SELECT status FROM mm_team_match WHERE id = ?", m.id), "spawning");
    std::vector<std::int32_t> order;
    for (const auto& c : elected["candidates"]) {
        order.push_back(c["user_id"]);
        EXPECT_EQ(c["elected"], c["user_id"] == m.team_b[0]);
    }
    // Candidates come by falling score, 340, 340, 310, 290, 270, and the lower user id goes first
    // within the tie.
    EXPECT_EQ(order, (std::vector<std::int32_t>{m.team_b[0], m.team_a[1], m.team_a[0], m.team_b[1], m.team_a[2]}));
    EXPECT_EQ(elected["candidates"][0], (json{{"match_id", m.id},
                                              {"user_id", m.team_b[0]},
                                              {"vpn_ip", "10.8.0.1"},
                                              {"vpn_iface", nullptr},
                                              {"ping_ms_avg", 20},
                                              {"packet_loss_pct", 0},
                                              {"uptime_sec", 3600},
                                              {"score", 340},
                                              {"elected", true},
                                              {"pseudo", "b1"}}));
    // The event reaches the log apart from the call's answer, so the test waits for it. ASSERT
    // stops the test here, because the next line indexes the first payload.
    ASSERT_TRUE(events.wait_for([](const auto& got) { return got.size() == 1; }));
    EXPECT_EQ(events.payloads()[0]["host_user_id"], m.team_b[0]);

    // Once elected, nothing elects again.
    probe(m.team_b[2], m.id, 0);
    status(m.team_b[2], m.id);
    // The late probe with ping 0 would score 360 and beat the winner's 340, so an election run
    // again would show as a second event and another host.
    EXPECT_EQ(events.payloads().size(), 1u);
    EXPECT_EQ(text("SELECT host_user_id FROM mm_team_match WHERE id = ?", m.id), std::to_string(m.team_b[0]));
}

// The last member's probe elects, and the client that sent it hears the
// event on its own event socket.
TEST_F(MmHostElectionTest, LastProbeElectsAndTellsItsOwnFrontEnd) {
    namespace beast = boost::beast;
    namespace net = boost::asio;
    const auto m = team_match(1);
    probe(m.team_a[0], m.id, 150, nullptr);
    // Probing again rewrites the one row.
    const auto again = probe(m.team_a[0], m.id, 120, nullptr);
    EXPECT_EQ(again["probes_received"], 1);
    // Without an address the VPN part is 0, which leaves 200 - 120 for the ping and 60 for the
    // uptime. One report of two is not enough to elect.
    EXPECT_EQ(again["candidates"][0]["score"], 80 + 60);

    // The bridge shares the backend's runtime and router, so a command sent through its socket
    // works on the same match as the direct calls above.
    Bridge bridge(backend_->runtime, backend_->router);
    bridge.start();
    net::io_context io;
    net::ip::tcp::resolver resolver(io);
    beast::websocket::stream<net::ip::tcp::socket> ws(io);
    const auto port = std::to_string(bridge.port());
    net::connect(ws.next_layer(), resolver.resolve("127.0.0.1", port));
    // The socket must be open before the probe is sent, since that probe triggers the event it has
    // to receive.
    ws.handshake("127.0.0.1:" + port, "/events?key=" + bridge.secret());
    ws.write(net::buffer(
        json{{"id", 1}, {"cmd", "mm_host_self_probe"}, {"args", probe_args(m.team_b[0], m.id, 10)}}.dump()));
    json event;
    json reply;
    // The event and the reply may arrive in either order, so frames are read until both are in;
    // events of other names are passed over.
    while (event.is_null() || reply.is_null()) {
        // A read appends to its buffer, so each frame gets a new one; otherwise the JSON of two
        // frames would run together.
        beast::flat_buffer buffer;
        ws.read(buffer);
        auto frame = json::parse(beast::buffers_to_string(buffer.data()));
        if (frame.contains("event") && frame["event"] == kEvent) event = frame["payload"];
        if (frame.contains("id")) reply = frame;
    }
    // team_b[0] wins with 100 + 190 + 60 = 350 against 140, and the payload carries the winner's
    // own VPN address.
    EXPECT_EQ(event, (json{{"match_id", m.id},
                           {"host_user_id", m.team_b[0]},
                           {"game_slug", "cs2"},
                           {"mode", "1v1"},
                           {"team_a_party_id", m.party_a},
                           {"team_b_party_id", m.party_b},
                           {"host_vpn_ip", "10.8.0.1"}}));
    EXPECT_EQ(keys_of(event), (std::vector<std::string>{"match_id", "host_user_id", "game_slug", "mode",
                                                        "team_a_party_id", "team_b_party_id", "host_vpn_ip"}));
    EXPECT_EQ(reply["ok"], true);
    EXPECT_EQ(reply["value"]["status"], "elected");
    EXPECT_EQ(reply["value"]["elected_user_id"], m.team_b[0]);

    // A later probe of the elected host keeps its flag.
    probe(m.team_b[0], m.id, 199);
    EXPECT_EQ(count("SELECT elected FROM mm_host_candidates WHERE match_id = ? AND user_id = ?", m.id, m.team_b[0]), 1);
    EXPECT_EQ(count("SELECT ping_ms_avg FROM mm_host_candidates WHERE match_id = ? AND user_id = ?", m.id, m.team_b[0]),
              199);
    bridge.stop();
}

// All four members probe in both cases, so the last probe elects at once and no ageing is needed.
TEST_F(MmHostElectionTest, TiesGoToPartyAHostThenToTheLowerId) {
    struct Case {
        const char* name;
        bool party_a_host_ties;
    };
    for (const auto& c : {Case{"party A's host wins a tie", true}, Case{"else the lower id", false}}) {
        SCOPED_TRACE(c.name);
        // Users are made a1, b1, a2, b2: b1 has a lower id than a2.
        const auto m = team_match(2);
        // Party A is hosted by its second member, whose id is higher than that of team_b[0]. A win
        // for that host can therefore not come from the id rule.
        exec("UPDATE group_parties SET host_user_id = ? WHERE id = ?", m.team_a[1], m.party_a);
        // Ping 10 gives 350 and ping 100 gives 260. In the first case team_a[1] ties with
        // team_b[0] and wins as party A's host. In the second the tie is between team_b[1] and
        // team_b[0]; the host has only 260, so hosting does not help and the lower id decides.
        const auto rival = c.party_a_host_ties ? m.team_a[1] : m.team_b[1];
        probe(m.team_a[0], m.id, 100);
        probe(rival, m.id, 10);
        probe(m.team_b[0], m.id, 10);
        const auto last = c.party_a_host_ties ? m.team_b[1] : m.team_a[1];
        const auto state = probe(last, m.id, 100);
        EXPECT_EQ(state["elected_user_id"], c.party_a_host_ties ? m.team_a[1] : m.team_b[0]);
    }
    // Without any probe nobody is ever elected, however old the match.
    const auto idle = team_match(1);
    age_match(idle.id, 600);
    EXPECT_EQ(status(idle.team_a[0], idle.id)["status"], "no_candidates");
}

// The claim and the flags commit together: when marking the winner fails,
// the match keeps no host and nobody is told; the next call elects.
TEST_F(MmHostElectionTest, FailedFlagsLeaveTheMatchUnclaimed) {
    test::EventLog events(*backend_, kEvent);
    const auto m = team_match(1);
    probe(m.team_a[0], m.id, 10);
    // The trigger fires only when a flag goes from 0 to 1, so storing a probe still works and just
    // the marking of the winner fails.
    sql("CREATE TRIGGER refuse_elected BEFORE UPDATE ON mm_host_candidates FOR EACH ROW BEGIN IF NEW.elected = 1 AND "
        "OLD.elected = 0 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'flags refused'; END IF; END");
    // This probe completes the pair, so the election runs inside the same call and its failure
    // becomes the call's answer.
    const auto failed = err("mm_host_self_probe", probe_args(m.team_b[0], m.id, 20));
    EXPECT_EQ(failed, "UPDATE candidates elected: flags refused");
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM mm_team_match WHERE id = ? AND host_user_id IS NULL AND status = 'pending'", m.id),
        1);
    // Both reports outlive the failed election, including the one whose call returned the error,
    // so nobody has to probe again.
    EXPECT_EQ(count("SELECT COUNT(*) FROM mm_host_candidates WHERE match_id = ?", m.id), 2);
    sql("DROP TRIGGER refuse_elected");
    // Every member has reported, so this call elects without any ageing: ping 10 scores 350
    // against 340.
    EXPECT_EQ(status(m.team_b[0], m.id)["elected_user_id"], m.team_a[0]);
    ASSERT_TRUE(events.wait_for([](const auto& got) { return !got.empty(); }));
    EXPECT_EQ(events.payloads().size(), 1u);
}

// What the polled state reads goes through the keys at a realistic size.
TEST_F(MmHostElectionTest, PolledReadsUseTheirKeys) {
    // The sequence table spreads 40000 rows over 4000 match ids, 10 for each. Match 7 is then a
    // tiny share of the table, and a key is clearly cheaper than a scan.
    sql("INSERT INTO mm_host_candidates (match_id, user_id, score) SELECT seq % 4000, seq, seq % 300 FROM "
        "seq_1_to_40000");
    sql("INSERT INTO mm_team_match_members (match_id, user_id, team, rating_before) SELECT seq % 4000, seq, 'A', 1500 "
        "FROM seq_1_to_40000");
    // Fresh statistics let the optimizer plan for the rows just loaded.
    sql("ANALYZE TABLE mm_host_candidates, mm_team_match_members");
    // The candidate list is checked with the program's own query text. EXPLAIN is sent here as
    // plain text without bound values, so the placeholder is replaced by a literal id.
    auto candidates = std::string(kSelectHostCandidates);
    candidates.replace(candidates.find('?'), 1, "7");
    const std::string reads[] = {
        candidates,
        "SELECT COUNT(*) FROM mm_team_match_members WHERE match_id = 7",
        "SELECT COUNT(*) FROM mm_team_match_members WHERE match_id = 7 AND user_id = 7",
        "SELECT user_id, score, vpn_ip FROM mm_host_candidates WHERE match_id = 7 AND score > -999999",
    };
    for (const auto& read : reads) {
        SCOPED_TRACE(read);
        for (const auto& row : conn->query_text("EXPLAIN " + read)) {
            // Plan rows without an access type read no table and have no key to check.
            if (row.is_null("type")) continue;
            // ALL means a full table scan.
            EXPECT_NE(row.str("type"), "ALL");
            EXPECT_FALSE(row.is_null("key"));
        }
    }
}

// Twenty clients asking at once make one host, one set of flags and one event.
TEST_F(MmHostElectionTest, RacingStatusCallsMakeOneHostAndOneEvent) {
    test::EventLog events(*backend_, kEvent);
    const auto m = team_match(2);
    probe(m.team_a[0], m.id, 40);
    probe(m.team_a[1], m.id, 30);
    probe(m.team_b[0], m.id, 20);
    // Three of four members have reported, so only the age makes the election due, and it is due
    // for all callers at the same moment.
    age_match(m.id, 31);
    constexpr int kCallers = 20;
    // The vector has its full size before the threads start, so each thread writes its own element
    // and nothing is moved or locked.
    std::vector<test::CallResult> results(kCallers);
    std::vector<std::thread> threads;
    for (int i = 0; i < kCallers; ++i) {
        // The index is captured by value because the loop changes it while the threads run.
        threads.emplace_back([&, i] {
            results[i] = call("mm_host_election_status", args(m.team_b[1], {{"matchId", m.id}}));
        });
    }
    for (auto& t : threads) t.join();
    for (const auto& r : results) {
        EXPECT_TRUE(r.ok) << r.error();
        // Callers that lose the race must get the same winner, not an error or a state without a
        // host: team_b[0] has 340 against 330 and 320.
        EXPECT_EQ(r.value["elected_user_id"], m.team_b[0]);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM mm_host_candidates WHERE match_id = ? AND elected = 1", m.id), 1);
    // Waiting for one event would not reveal a second, so the test leaves time for a late
    // duplicate before it counts.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(events.payloads().size(), 1u);
}

}  // namespace
}  // namespace qzn
