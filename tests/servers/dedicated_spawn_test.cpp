/*
 * Follows a spawn request from its plan to a running server. The plan tests need no database or
 * Docker: they turn a template and a request into `docker run` arguments and into the address
 * players connect to. The command tests add a group, its parties and a session, first with a stub
 * client to show that a refused request runs nothing and leaves the party's address empty, then
 * with a real engine to show that the address is stored once the server has started and survives a
 * failed second spawn.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "docker_test_support.hpp"
#include "party_support.hpp"
#include "platform/child_process.hpp"
#include "servers/dedicated_spawn.hpp"
#include "support/docker_env.hpp"
#include "support/slow_factor.hpp"

namespace qzn {
namespace {

using Argv = std::vector<std::string>;

// The docker run arguments a request becomes for `slug`.
Argv planned(const std::string& slug, const DedicatedSpawnRequest& req) {
    // The lookup's result is dereferenced unchecked, so `slug` must be one the catalogue knows.
    return docker_run_arguments(plan_dedicated_spawn(*find_dedicated_template(slug), req).opts);
}

TEST(DedicatedSpawnPlan, BuildsTheLaunchAndTheAddress) {
    DedicatedSpawnRequest req;
    // A mapping reads container port, host port, protocol. Here 25565 in the container is reached
    // through 25566 on the host, hence "25566:25565/tcp"; without a protocol it becomes tcp.
    req.ports = {{25565, 25566, std::nullopt}};
    auto plan = plan_dedicated_spawn(*find_dedicated_template("minecraft-java"), req);
    EXPECT_EQ(plan.connection_info, "localhost:25566");
    EXPECT_EQ(docker_run_arguments(plan.opts),
              (Argv{"run", "-d", "--restart=unless-stopped", "-p", "25566:25565/tcp", "itzg/minecraft-server:java21"}));

    // A bind address is trimmed, prefixes every port and names the host.
    req.bind_host = " 127.0.0.2 ";
    plan = plan_dedicated_spawn(*find_dedicated_template("minecraft-java"), req);
    EXPECT_EQ(plan.connection_info, "127.0.0.2:25566");
    // The bind address is put into the host part of the mapping itself, so Docker listens on that
    // address alone.
    EXPECT_EQ(plan.opts.ports.front().host, "127.0.0.2:25566");

    // The first mapping of the template's first container port gives the
    // address, whatever its protocol; else the first mapping does.
    req = {};
    req.ports = {{27020, 27020, "tcp"}, {27015, 27016, "udp"}, {27015, 27015, "tcp"}};
    // The first mapping, 27020, is passed over because cs2's first container port is 27015. Of the
    // two mappings for 27015 the earlier one wins, although it is udp, and its host port 27016
    // gives the address.
    EXPECT_EQ(plan_dedicated_spawn(*find_dedicated_template("cs2"), req).connection_info, "localhost:27016");
    req.ports = {{8080, 18080, std::nullopt}, {9090, 19090, "udp"}};
    // Neither 8080 nor 9090 is a container port the template leads with, so the first mapping
    // decides: 18080.
    EXPECT_EQ(plan_dedicated_spawn(*find_dedicated_template("cs2"), req).connection_info, "localhost:18080");

    // Blank env names go, values stay as sent; a blank volume path mounts
    // nothing; an empty restart policy passes none; the name is kept.
    req = {};
    // `req = {}` above also cleared the bind address and the ports, so each group of checks starts
    // from the defaults, "unless-stopped" as the restart policy among them.
    req.ports = {{2456, 2456, "udp"}};
    req.env = {{"SERVER_NAME", " My server "}, {" ", "dropped"}, {"SERVER_PASS", ""}};
    req.volume_host_path = "  ";
    req.restart = "";
    req.container_name = "val";
    EXPECT_EQ(planned("valheim", req), (Argv{"run", "-d", "--name", "val", "-e", "SERVER_NAME= My server ", "-e",
                                             "SERVER_PASS=", "-p", "2456:2456/udp", "lloesche/valheim-server:latest"}));
    // The path is trimmed and joined to the template's own mount point, /config for valheim. The
    // environment and the ports carry over from the previous request.
    req.volume_host_path = " /srv/valheim ";
    req.restart = "no";
    EXPECT_EQ(planned("valheim", req), (Argv{"run", "-d", "--name", "val", "--restart=no", "-e",
                                             "SERVER_NAME= My server ", "-e", "SERVER_PASS=", "-p", "2456:2456/udp",
                                             "-v", "/srv/valheim:/config", "lloesche/valheim-server:latest"}));
}

// One group with a host and a plain member, and two parties of that host: `party_` is of the kind
// that may spawn a server, `remote_` of a kind that may not.
class DedicatedSpawnTest : public test::PartyTest {
protected:
    void SetUp() override {
        PartyTest::SetUp();
        host_ = user("host");
        member_ = user("member");
        group("G", host_);
        member("G", member_);
        party_ = party("G", host_, "group", "dedicated_local");
        join(party_, member_);
        remote_ = party("G", host_, "group", "dedicated");
    }
    json spawn_args(std::int32_t who, json req) const { return args(who, {{"req", std::move(req)}}); }
    // Builds a request in its object form with an empty environment. `extra` is applied last, so
    // it can add optional fields or replace those set here.
    json request(const std::string& slug, json ports, json extra = json::object()) const {
        json req{{"party_id", party_}, {"slug", slug}, {"ports", std::move(ports)}, {"env", json::array()}};
        for (auto& [key, value] : extra.items()) req[key] = value;
        return req;
    }
    std::string connection_info(std::int64_t party) {
        return text("SELECT connection_info FROM group_parties WHERE id = ?", party);
    }
    std::int32_t host_ = 0, member_ = 0;
    std::int64_t party_ = 0, remote_ = 0;
};

TEST_F(DedicatedSpawnTest, RefusesInOrderAndRunsNothing) {
    // The stub would succeed if it were ever run, so a check that lets a request through shows up
    // as a missing error and as a recorded call.
    test::StubDocker stub("echo should-not-run; exit 0");
    const json game_port = json::array({json{{"container", 25565}, {"host", 25566}}});
    auto remote = request("minecraft-java", game_port);
    remote["party_id"] = remote_;
    auto missing = request("minecraft-java", game_port);
    missing["party_id"] = party_ + 1000;
    // Some rows break two rules at once to fix the order of the checks: the plain member asks for
    // an unknown slug and is told about rights, not about the slug. Refusals quote the slug and
    // the protocol as sent, spaces and case included. In the array form of a port the container
    // comes first, so [0,27015,"udp"] is reported as host=27015, container=0. The 200-letter bind
    // address fails because ":25566" brings the whole to 206 characters.
    const struct {
        std::int32_t who;
        json req;
        std::string error;
    } cases[] = {
        {host_, missing, "Party introuvable."},
        {host_, remote, "Spawn Docker réservé aux parties dedicated_local."},
        {member_, request("nope", game_port), "Réservé au host et aux admins de la party."},
        {host_, request("CS2", game_port), "Slug catalogue inconnu : CS2"},
        {host_, request(" ", game_port), "Slug catalogue inconnu :  "},
        {host_, request("minecraft-java", json::array()), "Aucun port mappé."},
        {host_, request("cs2", json::parse(R"([{"container":27015,"host":27015,"proto":"TCP"}])")),
         "Protocole non supporté : TCP"},
        {host_, request("cs2", json::parse(R"([[27015,27015," tcp"]])")), "Protocole non supporté :  tcp"},
        {host_, request("cs2", json::parse(R"([[27015,27015,null],{"container":27016,"host":0}])")),
         "Port invalide (host=0, container=27016)."},
        {host_, request("cs2", json::parse(R"([[0,27015,"udp"]])")), "Port invalide (host=27015, container=0)."},
        {host_, request("cs2", game_port, {{"container_name", "-v/:/x"}}), "name is invalid"},
        {host_, request("cs2", game_port, {{"bind_host", std::string(200, 'a')}}),
         "Adresse de connexion trop longue (200 caractères max)."},
    };
    for (const auto& c : cases) EXPECT_EQ(err("dedicated_spawn", spawn_args(c.who, c.req)), c.error) << c.req.dump();
    EXPECT_EQ(err("dedicated_spawn", {{"token", "nope"}, {"req", request("cs2", game_port)}}),
              "Session expirée, reconnecte-toi");

    // Ill-typed requests stop at the bridge.
    for (const auto& bad : {request("cs2", json::parse(R"([{"container":27015,"host":65536}])")),
                            request("cs2", json::parse(R"([[27015]])")), json::array({party_, "cs2"}),
                            request("cs2", json::parse(R"([{"container":"27015","host":27015}])"))}) {
        const auto result = call("dedicated_spawn", spawn_args(host_, bad));
        EXPECT_FALSE(result.ok) << bad.dump();
        EXPECT_TRUE(result.error().starts_with("invalid args `req` for command `dedicated_spawn`")) << result.error();
    }
    // Covers both lists above: no refusal reached the client, and none wrote an address to the
    // party.
    EXPECT_TRUE(stub.calls().empty());
    EXPECT_EQ(connection_info(party_), "");
}

TEST_F(DedicatedSpawnTest, StartsTheServerAndPointsThePartyAtIt) {
    QZN_REQUIRE_TEST_DOCKER();
    test::ContainerSweep sweep;
    const auto name = test::test_container_name("qzn-spawn-", "mc");
    // Registered before the spawn, so the sweep knows the name even if a later assertion ends the
    // test early.
    sweep.names.push_back(name);
    // The process id spreads test processes that run side by side over 33000 to 34999: process
    // 12345 takes 33345, and the two ports after it are used below.
    const int port = 33000 + ::getpid() % 2000;
    // The test image serves HTTP on 8080, the game port stands beside it.
    const json req = json::array({party_, " minecraft-java ", name, nullptr,
                                  json::array({json::array({8080, port, nullptr}),
                                               json{{"container", 25565}, {"host", port + 1}, {"proto", "udp"}}}),
                                  json::array({json{{"name", "EULA"}, {"value", "TRUE"}}}), nullptr, nullptr});
    const auto reply = ok("dedicated_spawn", spawn_args(host_, req));
    EXPECT_EQ(test::keys_of(reply), (std::vector<std::string>{"container_id", "connection_info"}));
    // The mapping of 25565 gives the address although it stands second, because that is the
    // template's game port; the 8080 mapping only serves the page fetched below.
    EXPECT_EQ(reply["connection_info"], "localhost:" + std::to_string(port + 1));
    EXPECT_EQ(connection_info(party_), reply["connection_info"]);

    // The container is asked for its own state, since the reply alone does not prove that it runs.
    // The request left the restart policy null, and "unless-stopped" is what the engine must have
    // received.
    const auto state = run_docker({"inspect", "--format",
                                   "{{.Id}} {{.State.Running}} {{.HostConfig.RestartPolicy.Name}} "
                                   "{{range .Config.Env}}{{.}},{{end}}",
                                   name});
    ASSERT_TRUE(state.ok) << state.text;
    // A comma ends each variable in the format, so the match covers the whole value "TRUE" and not
    // just its beginning.
    EXPECT_TRUE(state.text.starts_with(reply["container_id"].get<std::string>() + " true unless-stopped EULA=TRUE,"))
        << state.text;
    std::string page;
    const auto until = std::chrono::steady_clock::now() + qzn::test::scaled(std::chrono::seconds(10));
    // A running container may not be listening yet, so the page is asked for again until the
    // deadline. That deadline is stretched by `scaled`, and each attempt has its own limit of ten
    // seconds.
    while (page.find("qu3nzo test server") == std::string::npos && std::chrono::steady_clock::now() < until) {
        page = run_program(test::in_docker_namespace(
                               {"busybox", "wget", "-qO-", "http://127.0.0.1:" + std::to_string(port) + "/"}),
                           std::chrono::seconds(10))
                   .output;
        // A refused connection returns at once with no output; the pause keeps the loop from
        // starting one process after another.
        if (page.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_NE(page.find("qu3nzo test server"), std::string::npos);

    // A second spawn under the same name fails in Docker: the party keeps
    // the address of the running server.
    auto again = req;
    // Element 4 of the array form holds the ports. A port not used so far leaves the container
    // name as the only clash.
    again[4] = json::array({json::array({25565, port + 2, "tcp"})});
    const auto error = err("dedicated_spawn", spawn_args(host_, again));
    // Docker's message quotes the name in conflict, which tells this failure from a refusal by the
    // command's own checks.
    EXPECT_NE(error.find(name), std::string::npos) << error;
    EXPECT_EQ(connection_info(party_), reply["connection_info"]);
}

}  // namespace
}  // namespace qzn
