/*
 * Checks how running containers become the list of game servers a user announces. The parsers are
 * tested first on plain text: the published port, the game's label drawn from the image name, and
 * whole lines of `docker ps`. The command is then run against a stub client, which shows the exact
 * call and how an error comes back, and last against a real engine with one published, one
 * unpublished and one stopped container. The owner's id and name are passed through into each
 * entry.
 */
#include <gtest/gtest.h>

#include "docker_test_support.hpp"
#include "party_support.hpp"
#include "servers/docker_announce.hpp"
#include "support/call.hpp"
#include "support/docker_env.hpp"

namespace qzn {
namespace {

class DockerAnnounceTest : public test::BackendTest {
protected:
    // The defaults serve tests that do not look at the owner; both values are sent as strings, the
    // id too.
    json announce(const std::string& owner = "42", const std::string& pseudo = "Pixel") {
        return ok("docker_announce_servers", {{"ownerUserId", owner}, {"ownerPseudo", pseudo}});
    }
};

TEST(DockerAnnounceParsers, PublishedPortsAndGameLabels) {
    const struct {
        std::string ports;
        std::optional<std::uint16_t> port;
        std::string proto;
    } ports[] = {
        {"0.0.0.0:25565->25565/tcp, :::25565->25565/tcp", 25565, "tcp"},
        {" 0.0.0.0:2456->2456/udp", 2456, "udp"},
        {"0.0.0.0:8080->80", 8080, "tcp"},
        {"[::]:8081->80/sctp/x", 8081, "sctp"},
        {"127.0.0.1:9000->9000/", 9000, ""},
        {"7000->7000/tcp", 7000, "tcp"},
        {"25565/tcp", std::nullopt, ""},
        {"25565/tcp, 0.0.0.0:1->1/tcp", std::nullopt, ""},
        {"", std::nullopt, ""},
        {"0.0.0.0:70000->80/tcp", std::nullopt, ""},
        {"0.0.0.0:-1->80/tcp", std::nullopt, ""},
    };
    for (const auto& c : ports) {
        const auto found = first_published_port(c.ports);
        // Stops the test on a mismatch, since `*c.port` below may only be read when a port is
        // expected.
        ASSERT_EQ(found.has_value(), c.port.has_value()) << c.ports;
        if (found) {
            EXPECT_EQ(found->port, *c.port) << c.ports;
            EXPECT_EQ(found->proto, c.proto) << c.ports;
        }
    }
    // The Bedrock image also contains "minecraft", so the narrower name has to win over the
    // general one. Known games match whatever the case; an unknown image keeps its last path part
    // with its tag and case, so "registry:5000/team/Tool:1" gives "Tool:1".
    const struct {
        std::string image, label;
    } labels[] = {
        {"itzg/minecraft-bedrock-server", "Minecraft Bedrock"},
        {"itzg/minecraft-server", "Minecraft"},
        {"ITZG/MINECRAFT-SERVER", "Minecraft"},
        {"didstopia/rust-server:latest", "Rust"},
        {"joedwards32/cs2:latest", "Counter-Strike 2"},
        {"cm2network/csgo", "CS:GO"},
        {"myteam/webapp:2", "webapp:2"},
        {"redis", "redis"},
        {"registry:5000/team/Tool:1", "Tool:1"},
    };
    for (const auto& c : labels) EXPECT_EQ(image_game_label(c.image), c.label) << c.image;

    // Two of five lines survive. id1 shows that a carriage return is dropped, id4 that the state
    // is compared without case and a sixth column ignored. id2 is paused, id3 has four columns
    // instead of five and id5 publishes no port.
    const auto rows = announced_servers_from_ps(
        "id1\tmc\titzg/minecraft-server\trunning\t0.0.0.0:25565->25565/tcp\r\n"
        "id2\tpaused\timg\tpaused\t0.0.0.0:1->1/tcp\n"
        "id3\tshort\timg\trunning\n"
        "id4\tcaps\tlloesche/valheim-server\tRunning\t0.0.0.0:2456->2456/udp\textra\n"
        "id5\tquiet\timg\trunning\t\n",
        "", "");
    EXPECT_EQ(rows, json::parse(R"([
        {"container_id":"id1","name":"mc","image":"itzg/minecraft-server","game_label":"Minecraft",
         "public_port":25565,"proto":"tcp","owner_user_id":"","owner_pseudo":"","host":"self"},
        {"container_id":"id4","name":"caps","image":"lloesche/valheim-server","game_label":"Valheim",
         "public_port":2456,"proto":"udp","owner_user_id":"","owner_pseudo":"","host":"self"}])"));
    EXPECT_EQ(announced_servers_from_ps("", "1", "x"), json::array());
}

TEST_F(DockerAnnounceTest, ReadsDockerPsAndPassesItsFailureOn) {
    {
        // The doubled backslashes reach the shell as \t and \n, which its printf turns into the
        // tabs and line end the parser splits on.
        test::StubDocker stub(
            "printf 'a\\tweb\\tfactoriotools/factorio:stable\\trunning\\t0.0.0.0:34197->34197/udp\\n'");
        const auto list = announce("u-7", "Nova");
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0]["game_label"], "Factorio");
        EXPECT_EQ(list[0]["owner_user_id"], "u-7");
        EXPECT_EQ(list[0]["owner_pseudo"], "Nova");
        // One call is expected, its five columns in the order the parser reads them; a column
        // moved here must move there too.
        EXPECT_EQ(stub.calls(), (std::vector<std::vector<std::string>>{
                                    {"ps", "--format", "{{.ID}}\t{{.Names}}\t{{.Image}}\t{{.State}}\t{{.Ports}}"}}));
    }
    {
        // What the client writes to its error output becomes the command's error, without the
        // final line feed.
        test::StubDocker stub("echo boom >&2; exit 1");
        EXPECT_EQ(err("docker_announce_servers", {{"ownerUserId", "1"}, {"ownerPseudo", "p"}}), "boom");
    }
    // A numeric id is not converted to text, and the owner's name may not be left out.
    EXPECT_FALSE(call("docker_announce_servers", {{"ownerUserId", 1}, {"ownerPseudo", "p"}}).ok);
    EXPECT_FALSE(call("docker_announce_servers", {{"ownerUserId", "1"}}).ok);
}

TEST_F(DockerAnnounceTest, AnnouncesTheRunningContainersThatPublishAPort) {
    QZN_REQUIRE_TEST_DOCKER();
    const std::string image = "itzg/minecraft-server:java21";
    test::ContainerSweep sweep;
    const auto name = [&](const std::string& what) {
        // The name is registered before its container exists, so a failed step further on still
        // leaves it to the sweep.
        sweep.names.push_back(test::test_container_name("qzn-announce-", what));
        return sweep.names.back();
    };
    // Processes are spread over 31000 to 32999, below the range where the spawn test starts:
    // process 4321 takes 31321 for the published container and 31322 for the one it stops.
    const int port = 31000 + ::getpid() % 2000;
    const auto published = name("published");
    const auto hidden = name("unpublished");
    const auto stopped = name("stopped");
    ASSERT_TRUE(run_docker({"run", "-d", "--name", published, "-p", std::to_string(port) + ":8080", image}).ok);
    ASSERT_TRUE(run_docker({"run", "-d", "--name", hidden, image}).ok);
    ASSERT_TRUE(run_docker({"run", "-d", "--name", stopped, "-p", std::to_string(port + 1) + ":8080/udp", image}).ok);
    // This container did publish a port while it ran, so only its state can keep it out of the
    // list.
    ASSERT_TRUE(run_docker({"kill", stopped}).ok);

    std::vector<json> mine;
    for (const auto& entry : announce()) {
        // The engine may be running containers of other tests, so entries are kept only if their
        // name carries this process's id.
        if (entry["name"].get<std::string>().starts_with("qzn-announce-" + std::to_string(::getpid())))
            mine.push_back(entry);
    }
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0]["name"], published);
    EXPECT_EQ(mine[0]["image"], image);
    EXPECT_EQ(mine[0]["game_label"], "Minecraft");
    EXPECT_EQ(mine[0]["public_port"], port);
    EXPECT_EQ(mine[0]["proto"], "tcp");
    EXPECT_EQ(mine[0]["host"], "self");
    EXPECT_EQ(test::keys_of(mine[0]),
              (std::vector<std::string>{"container_id", "name", "image", "game_label", "public_port", "proto",
                                        "owner_user_id", "owner_pseudo", "host"}));
    const auto id = run_docker({"inspect", "--format", "{{.Id}}", published});
    // `docker ps` prints a shortened id and `inspect` the full one, hence a comparison by prefix.
    EXPECT_TRUE(id.text.starts_with(mine[0]["container_id"].get<std::string>()));
}

TEST_F(DockerAnnounceTest, DiscoveryListsNoServer) {
    // The discovery command answers an empty array, not null, without any container or stub being
    // set up.
    EXPECT_EQ(ok("docker_discover_servers"), json::array());
}

}  // namespace
}  // namespace qzn
