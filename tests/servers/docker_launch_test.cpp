/*
 * Checks how launch options become a `docker run` command line and what the caller gets back. A
 * stub client records the arguments for accepted options and proves that refused ones never reach
 * it. A real engine then shows that the name, environment, port and restart policy take effect and
 * that its own refusal is returned. Options may come as an object or as an array of six values,
 * and both forms go through the same building step.
 */
#include <gtest/gtest.h>

#include "docker_test_support.hpp"
#include "platform/child_process.hpp"
#include "servers/docker_launch.hpp"
#include "support/call.hpp"
#include "support/docker_env.hpp"

namespace qzn {
namespace {

using Calls = std::vector<std::vector<std::string>>;

class DockerLaunchTest : public test::BackendTest {
protected:
    json run_args(json opts) { return json{{"opts", std::move(opts)}}; }
    // Holds the four fields the tests always send; `name` and `restart` are left out, so a test
    // adds them when it needs them.
    static json opts(json image) {
        return json{
            {"image", std::move(image)}, {"env", json::array()}, {"ports", json::array()}, {"volumes", json::array()}};
    }
};

TEST_F(DockerLaunchTest, BuildsTheArgumentsInTheirFixedOrder) {
    test::StubDocker stub("printf 'abc123\\n'");
    // The keys stand in an order unlike that of the arguments, which must come out as name,
    // restart, environment, ports, volumes, image. The volume with a blank mount is dropped, and
    // the port without a protocol becomes tcp.
    const json example{
        {"volumes", json::array({{{"host", "/srv/x"}, {"mount", " "}}, {{"host", "D:\\srv\\mc"}, {"mount", "/data"}}})},
        {"ports", json::array({{{"host", "25565"}, {"container", "25565"}},
                               {{"host", "7777"}, {"container", "7777"}, {"proto", "udp"}}})},
        {"env", json::array({{{"name", "EULA"}, {"value", "TRUE"}}})},
        {"restart", "unless-stopped"},
        {"name", "mc"},
        {"image", " repo/game-server:latest "},
    };
    EXPECT_EQ(ok("docker_run", run_args(example)), "abc123");
    // The array form, optional values as null; skipped entries, kept texts.
    const json positional = json::array(
        {"img", " ", json::array({json::array({" ", "x"}), json::array({" K ", " v "}), json::array({"E", ""})}),
         json::array({json::array({"1", " ", nullptr}), json::array({"127.0.0.1:80 ", "80", "UDP"}),
                      json::array({"81", "81", ""})}),
         json::array(), " "});
    // The six values are image, name, environment, ports, volumes and restart. A blank name is
    // dropped, yet a blank restart policy is passed on as "--restart= ". Variable names and ports
    // are trimmed, values and protocols are not: " K " with " v " gives "K= v ", and an empty
    // protocol gives "81:81/".
    EXPECT_EQ(ok("docker_run", run_args(positional)), "abc123");
    EXPECT_EQ(ok("docker_run", run_args(opts("img"))), "abc123");
    EXPECT_EQ(
        stub.calls(),
        (Calls{
            {"run", "-d", "--name", "mc", "--restart=unless-stopped", "-e", "EULA=TRUE", "-p", "25565:25565/tcp", "-p",
             "7777:7777/udp", "-v", "D:\\srv\\mc:/data", "repo/game-server:latest"},
            {"run", "-d", "--restart= ", "-e", "K= v ", "-e", "E=", "-p", "127.0.0.1:80:80/UDP", "-p", "81:81/", "img"},
            {"run", "-d", "img"},
        }));
}

TEST_F(DockerLaunchTest, RefusesBadOptionsBeforeRunningTheClient) {
    test::StubDocker stub("exit 0");
    // Takes `base` by value, so each row changes a copy of its own.
    auto with = [](json base, const char* key, json value) {
        base[key] = std::move(value);
        return base;
    };
    // A value that begins with a hyphen, even after leading spaces, could be taken by Docker for
    // an option, so it is refused by the name of its field.
    const struct {
        json opts;
        std::string error;
    } cases[] = {
        {opts(" \t"), "image is empty"},
        {opts(""), "image is empty"},
        {opts("-v/:/x"), "image is invalid"},
        {opts(" --privileged"), "image is invalid"},
        {with(opts("img"), "name", "-d"), "name is invalid"},
        {with(opts("img"), "env", json::array({{{"name", "--privileged"}, {"value", ""}}})), "env name is invalid"},
        {with(opts("img"), "volumes", json::array({{{"host", "-x"}, {"mount", "/y"}}})), "path is invalid"},
    };
    for (const auto& c : cases) EXPECT_EQ(err("docker_run", run_args(c.opts)), c.error) << c.opts.dump();
    // The bridge refuses malformed records with its argument errors.
    json no_env = opts("img");
    no_env.erase("env");
    // These fail while the record is decoded, before any check of its contents. The array form
    // must have all six elements, even when the last would be null.
    const struct {
        json opts;
        std::string inner;
    } malformed[] = {
        {no_env, "missing field `env`"},
        {with(opts("img"), "env", nullptr), "invalid type: null, expected a sequence"},
        {with(opts("img"), "ports", json::array({{{"host", 80}, {"container", "80"}}})),
         "invalid type: integer `80`, expected a string"},
        {json::array({"img", nullptr, json::array(), json::array(), json::array()}),
         "invalid length 5, expected struct DockerRunOpts with 6 elements"},
        {"img", "invalid type: string \"img\", expected struct DockerRunOpts"},
    };
    for (const auto& c : malformed) {
        EXPECT_EQ(err("docker_run", run_args(c.opts)), "invalid args `opts` for command `docker_run`: " + c.inner)
            << c.opts.dump();
    }
    // Covers both tables: neither a bad value nor a malformed record started the client.
    EXPECT_TRUE(stub.calls().empty());
}

TEST_F(DockerLaunchTest, StartsARealContainerThatServesItsPort) {
    QZN_REQUIRE_TEST_DOCKER();
    test::ContainerSweep sweep;
    const auto name = test::test_container_name("qzn-launch-", "web");
    sweep.names.push_back(name);
    json o = opts("qzn-test/server:latest");
    // The spaces around the name must be gone by the time the engine sees it; the calls below find
    // the container under the plain name.
    o["name"] = " " + name + " ";
    o["env"] = json::array({{{"name", "GREETING"}, {"value", "hi there"}}});
    // "127.0.0.1:" lets the engine choose the host port.
    o["ports"] = json::array({{{"host", "127.0.0.1:"}, {"container", "8080"}}});
    o["restart"] = "unless-stopped";
    const auto id = ok("docker_run", run_args(o)).get<std::string>();
    // A full container id has 64 hexadecimal digits, so the size also shows that the line feed
    // after it was removed.
    EXPECT_EQ(id.size(), 64u);
    const auto inspect =
        run_docker({"inspect", "--format", "{{.State.Status}} {{.HostConfig.RestartPolicy.Name}}", name});
    EXPECT_EQ(inspect.text, "running unless-stopped\n");
    EXPECT_NE(run_docker({"exec", name, "/bin/busybox", "env"}).text.find("GREETING=hi there\n"), std::string::npos);
    const auto port = run_docker({"port", name, "8080/tcp"});
    ASSERT_TRUE(port.ok) << port.text;
    // `docker port` may print one line per address, so the first is taken. It already has the form
    // host:port that the URL below needs.
    const auto address = std::string(port.text.substr(0, port.text.find('\n')));
    const auto page = run_program(test::in_docker_namespace({"busybox", "wget", "-qO-", "http://" + address + "/"}),
                                  std::chrono::seconds(20));
    EXPECT_EQ(page.output, "qu3nzo test server\n") << page.error_output;
    // The same name twice: the engine's refusal is the answer.
    EXPECT_NE(err("docker_run", run_args(o)).find("already in use"), std::string::npos);
}

}  // namespace
}  // namespace qzn
