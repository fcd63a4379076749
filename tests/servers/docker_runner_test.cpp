/*
 * Checks how a run of the docker client becomes a success flag and a text, and how the status,
 * info, install and start commands build on such runs. Most cases use a stub shell script that
 * plays a missing, failing or healthy client; the last test uses a real engine and then points
 * DOCKER_HOST at sockets that do not answer. The tests change environment variables of the whole
 * process, so the fixture puts DOCKER_HOST back after each of them.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>

#include "docker_test_support.hpp"
#include "party_support.hpp"
#include "servers/docker_runner.hpp"
#include "support/call.hpp"
#include "support/docker_env.hpp"

namespace qzn {
namespace {

class DockerRunnerTest : public test::BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        const char* host = std::getenv("DOCKER_HOST");
        // The value is copied because a later setenv may invalidate the pointer from getenv. The
        // optional keeps an unset variable apart from an empty one, so that either can be
        // restored.
        saved_host_ = host ? std::optional<std::string>(host) : std::nullopt;
    }
    void TearDown() override {
        if (saved_host_)
            ::setenv("DOCKER_HOST", saved_host_->c_str(), 1);
        else
            ::unsetenv("DOCKER_HOST");
        BackendTest::TearDown();
    }
    std::optional<std::string> saved_host_;
};

TEST_F(DockerRunnerTest, FailureFormsOfTheClient) {
    // On failure the text is the trimmed standard error, or a description of the exit code or
    // signal if that is blank. On success it is standard output with its newline kept. The byte
    // 0xFF is not valid UTF-8 and comes back as the replacement character EF BF BD; that literal
    // is split because "b" would otherwise be read as part of the hex escape.
    const struct {
        std::string body;
        bool ok;
        std::string text;
    } cases[] = {
        {"printf 'boom\\n' >&2; exit 1", false, "boom"},
        {"exit 1", false, "docker exit exit code: 1"},
        {"printf '  \\n' >&2; exit 200", false, "docker exit exit code: 200"},
        {"kill -9 $$", false, "docker exit signal: 9 (SIGKILL)"},
        {"printf 'out\\n'; printf 'ignored\\n' >&2", true, "out\n"},
        {"printf 'a\\377b'", true,
         "a\xEF\xBF\xBD"
         "b"},
        {"printf 'ignored\\n'; printf '\\tbad \\n' >&2; exit 3", false, "bad"},
    };
    for (const auto& c : cases) {
        test::StubDocker stub(c.body);
        const auto result = run_docker({"ps", "", "a b"});
        EXPECT_EQ(result.ok, c.ok) << c.body;
        EXPECT_EQ(result.text, c.text) << c.body;
        // The empty argument and the one with a blank arrive unchanged, so nothing splits or drops
        // arguments on the way.
        EXPECT_EQ(stub.calls(), (std::vector<std::vector<std::string>>{{"ps", "", "a b"}})) << c.body;
    }
    // Exit codes of the high half are written in hexadecimal.
    EXPECT_EQ(docker_exit_status_text(0xC0000135U), "exit code: 0xc0000135");
    // This is the largest code below the high bit, and it is still written in decimal.
    EXPECT_EQ(docker_exit_status_text(0x7fffffffU), "exit code: 2147483647");
    // A client that cannot be started.
    const char* path = std::getenv("PATH");
    const std::string saved = path ? path : "";
    ::setenv("PATH", "/nonexistent-qzn", 1);
    const auto missing = run_docker({"version"});
    ::setenv("PATH", saved.c_str(), 1);
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.text, "docker spawn failed: No such file or directory");
}

TEST_F(DockerRunnerTest, ProbesReadTheClientAndTheDaemon) {
    ::setenv("DOCKER_HOST", "unix:///nonexistent-qzn/docker.sock", 1);
    // DOCKER_HOST names a socket that does not exist, so socket_present is false throughout, yet
    // the last case is running because that rests on the reply to info. A client counts as
    // installed if its version run succeeds or prints something: "20.10.24" followed by exit 1
    // still gives a version. A blank reply to info does not count as a running daemon.
    const struct {
        std::string body;
        json status;
        json info;
    } cases[] = {
        // No client at all (the stub cannot run its shell).
        {"exit 127",
         {{"installed", false},
          {"running", false},
          {"version", nullptr},
          {"platform", "linux"},
          {"socket_present", false},
          {"hint", "Docker introuvable dans le PATH."}},
         {{"installed", false}, {"version", nullptr}, {"server_running", false}}},
        // A client that prints nothing; a daemon that prints only blanks.
        {"case \"$1\" in version) exit 0;; info) printf ' \\n';; esac",
         {{"installed", true},
          {"running", false},
          {"version", nullptr},
          {"platform", "linux"},
          {"socket_present", false},
          {"hint", "Démon Docker arrêté — `sudo systemctl start docker`."}},
         {{"installed", true}, {"version", nullptr}, {"server_running", false}}},
        // The client prints its version, then fails on the daemon.
        {"case \"$1\" in version) printf '20.10.24\\n'; echo 'Cannot connect' >&2; exit 1;; *) exit 1;; esac",
         {{"installed", true},
          {"running", false},
          {"version", "20.10.24"},
          {"platform", "linux"},
          {"socket_present", false},
          {"hint", "Démon Docker arrêté — `sudo systemctl start docker`."}},
         {{"installed", true}, {"version", "20.10.24"}, {"server_running", false}}},
        {"printf ' 24.0 \\n'",
         {{"installed", true},
          {"running", true},
          {"version", "24.0"},
          {"platform", "linux"},
          {"socket_present", false},
          {"hint", nullptr}},
         {{"installed", true}, {"version", "24.0"}, {"server_running", true}}},
    };
    for (const auto& c : cases) {
        test::StubDocker stub(c.body);
        EXPECT_EQ(ok("docker_status").dump(), c.status.dump()) << c.body;
        EXPECT_EQ(ok("docker_info").dump(), c.info.dump()) << c.body;
    }
    // Without a client the daemon is not asked by the status, but it is by the info.
    test::StubDocker absent("exit 1");
    ok("docker_status");
    ok("docker_info");
    // The first entry comes from docker_status, the other two from docker_info.
    EXPECT_EQ(absent.calls(), (std::vector<std::vector<std::string>>{
                                  {"version", "--format", "{{.Client.Version}}"},
                                  {"version", "--format", "{{.Client.Version}}"},
                                  {"info", "--format", "{{.ServerVersion}}"},
                              }));
}

TEST_F(DockerRunnerTest, InstallAndStartOnlySayWhatToDo) {
    {
        // This client answers version and fails on the rest, so it is installed with its daemon
        // down. docker_install then succeeds, while docker_desktop_start returns the status hint
        // as an error.
        test::StubDocker down("case \"$1\" in version) printf '1\\n';; *) exit 1;; esac");
        EXPECT_EQ(ok("docker_install"), "Docker est déjà installé.");
        EXPECT_EQ(err("docker_desktop_start"), "Démon Docker arrêté — `sudo systemctl start docker`.");
    }
    test::StubDocker absent("exit 1");
    EXPECT_EQ(err("docker_install"),
              "Installe Docker avec le gestionnaire de paquets (paquet docker.io), puis clique « Revérifier ».");
}

TEST_F(DockerRunnerTest, TheTestEngineUpThenUnreachable) {
    QZN_REQUIRE_TEST_DOCKER();
    const auto up = ok("docker_status");
    EXPECT_EQ(up["installed"], true);
    EXPECT_EQ(up["running"], true);
    EXPECT_TRUE(up["version"].is_string());
    EXPECT_EQ(up["socket_present"], true);
    EXPECT_EQ(up["hint"], nullptr);
    EXPECT_EQ(ok("docker_info")["server_running"], true);
    EXPECT_EQ(ok("docker_install"), "Docker est déjà installé.");
    EXPECT_EQ(ok("docker_desktop_start"), "Docker est déjà en marche.");

    // A stopped daemon: its socket is gone.
    ::setenv("DOCKER_HOST", "unix:///nonexistent-qzn/docker.sock", 1);
    // The same engine now looks stopped: installed stays true, since the client can still print
    // its own version without a daemon.
    const auto stopped = ok("docker_status");
    EXPECT_EQ(stopped["installed"], true);
    EXPECT_EQ(stopped["running"], false);
    EXPECT_EQ(stopped["socket_present"], false);
    EXPECT_EQ(stopped["hint"], "Démon Docker arrêté — `sudo systemctl start docker`.");
    EXPECT_EQ(ok("docker_info")["server_running"], false);
    EXPECT_EQ(err("docker_desktop_start"), "Démon Docker arrêté — `sudo systemctl start docker`.");

    // A socket that nobody answers on.
    const auto dir = std::filesystem::temp_directory_path() / ("qzn-dead-docker-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto socket_path = (dir / "docker.sock").string();
    // Binding creates the socket file, and closing the descriptor leaves it behind with no
    // listener. Connecting then fails although the path exists, unlike in the stopped case above.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The copy adds no terminator; the zeroed address and the limit of one less than the array
    // provide it.
    socket_path.copy(addr.sun_path, sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
    ::setenv("DOCKER_HOST", ("unix://" + socket_path).c_str(), 1);
    const auto dead = ok("docker_status");
    EXPECT_EQ(dead["running"], false);
    EXPECT_EQ(dead["socket_present"], true);
    // The socket file that is present selects this hint, where a missing one gave the advice to
    // start the service.
    EXPECT_EQ(dead["hint"], "Docker installé, démon injoignable — vérifie qu'il est démarré.");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qzn
