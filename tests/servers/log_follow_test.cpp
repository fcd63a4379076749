#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "party_support.hpp"
#include "platform/child_process.hpp"
#include "server_events_support.hpp"
#include "servers/log_follow.hpp"
#include "support/sftp_server.hpp"

namespace qzn {
namespace {

namespace fs = std::filesystem;

TEST(LogFollowArgs, PathIsOneQuotedWordAndKeyIsOptional) {
    EXPECT_EQ(shell_single_quote("a b;c\"d'e"), "'a b;c\"d'\\''e'");
    const std::vector<std::string> without_key = {"ssh",
                                                  "-o",
                                                  "StrictHostKeyChecking=accept-new",
                                                  "-o",
                                                  "BatchMode=yes",
                                                  "-o",
                                                  "ConnectTimeout=10",
                                                  "-o",
                                                  "ServerAliveInterval=30",
                                                  "--",
                                                  "admin@game.example",
                                                  "tail",
                                                  "-f",
                                                  "-n",
                                                  "100",
                                                  "'/var/log/x.log'"};
    EXPECT_EQ(log_follow_ssh_args("", "admin", "game.example", "", "/var/log/x.log"), without_key);
    const auto with_key = log_follow_ssh_args("/tmp/cfg", "admin", "-oProxyCommand=x", "/k", "x");
    EXPECT_EQ(std::vector<std::string>(with_key.begin(), with_key.begin() + 3),
              (std::vector<std::string>{"ssh", "-F", "/tmp/cfg"}));
    EXPECT_EQ(std::vector<std::string>(with_key.end() - 8, with_key.end() - 5),
              (std::vector<std::string>{"/k", "--", "admin@-oProxyCommand=x"}));
}

// The `ssh` program against the loopback SSH server, logged in with a key.
class LogFollowTest : public test::BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        std::string pattern = (fs::temp_directory_path() / "qzn-log-follow.XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(pattern.data()));
        dir_ = pattern;
        key_ = dir_ / "id_ed25519";
        run_program({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key_.string()}, std::chrono::seconds(30));
        ::setenv("QZN_TEST_SSH_AUTHORIZED_KEYS", (dir_ / "id_ed25519.pub").c_str(), 1);
        server_ = std::make_unique<test::SftpTestServer>();
        ::unsetenv("QZN_TEST_SSH_AUTHORIZED_KEYS");
        std::ofstream(dir_ / "ssh_config") << "Host 127.0.0.1\n  Port " << server_->port() << "\n  UserKnownHostsFile "
                                           << (dir_ / "known_hosts").string() << "\n  IdentitiesOnly yes\n";
        backend_->runtime.states.find<LogsManager>()->ssh_config_file = (dir_ / "ssh_config").string();
    }
    void TearDown() override {
        server_.reset();
        BackendTest::TearDown();
        fs::remove_all(dir_);
    }
    json start(const std::string& id, const std::string& log_file, const std::string& key) {
        return ok("logs_tail_start", {{"serverId", id},
                                      {"host", "127.0.0.1"},
                                      {"user", test::SftpTestServer::kUser},
                                      {"keyPath", key},
                                      {"logFile", log_file}});
    }
    static std::vector<std::string> lines_of(const std::vector<json>& events, const std::string& id) {
        std::vector<std::string> out;
        for (const auto& e : events)
            if (e["server_id"] == id) out.push_back(e["line"]);
        return out;
    }
    static bool has_line(const std::vector<json>& events, const std::string& id, const std::string& line) {
        const auto lines = lines_of(events, id);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    fs::path dir_, key_;
    std::unique_ptr<test::SftpTestServer> server_;
};

TEST_F(LogFollowTest, FollowsTheFileLineByLineUntilStopped) {
    test::EventLog events(*backend_, "log-line");
    const std::string log_name = "game; it's \"odd\".log";
    std::ofstream(server_->root() / log_name, std::ios::binary) << "one\r\ntwo\n\nthree\n";
    EXPECT_EQ(ok("logs_tail_stop", {{"serverId", "never"}}), nullptr);
    EXPECT_EQ(start("srv ", log_name, key_.string()), nullptr);
    ASSERT_TRUE(events.wait_for([&](const auto& e) { return has_line(e, "srv ", "three"); }))
        << ::testing::PrintToString(lines_of(events.payloads(), "srv "));
    std::ofstream(server_->root() / log_name, std::ios::app | std::ios::binary) << "four\r\nfi";
    ASSERT_TRUE(events.wait_for([&](const auto& e) { return has_line(e, "srv ", "four"); }));
    EXPECT_EQ(ok("logs_tail_stop", {{"serverId", "srv "}}), nullptr);
    // The follower notices the stop at its next check and ends, killing ssh.
    ASSERT_TRUE(events.wait_for([&](const auto& e) { return has_line(e, "srv ", "--- Suivi arrêté ---"); }));
    EXPECT_EQ(lines_of(events.payloads(), "srv "),
              (std::vector<std::string>{"--- Connexion SSH media@127.0.0.1 : tail " + log_name + " ---", "one", "two",
                                        "", "three", "four", "--- Suivi arrêté ---"}));
    EXPECT_FALSE(fs::exists(server_->root() / "game"));
}

TEST_F(LogFollowTest, RefusedLoginEndsWithTheClosedMarker) {
    test::EventLog events(*backend_, "log-line");
    EXPECT_EQ(start("bad", "x.log", (dir_ / "missing_key").string()), nullptr);
    ASSERT_TRUE(events.wait_for([&](const auto& e) { return has_line(e, "bad", "--- Connexion SSH fermée ---"); }));
    EXPECT_EQ(lines_of(events.payloads(), "bad"),
              (std::vector<std::string>{"--- Connexion SSH media@127.0.0.1 : tail x.log ---",
                                        "--- Connexion SSH fermée ---"}));
    // A stop after the follower ended by itself sends nothing more.
    EXPECT_EQ(ok("logs_tail_stop", {{"serverId", "bad"}}), nullptr);
    EXPECT_EQ(lines_of(events.payloads(), "bad").size(), 2u);
}

}  // namespace
}  // namespace qzn
