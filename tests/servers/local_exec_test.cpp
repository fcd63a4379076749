#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "party_support.hpp"
#include "server_events_support.hpp"
#include "servers/local_exec.hpp"
#include "support/slow_factor.hpp"

namespace qzn {
namespace {

class LocalExecTest : public test::PartyTest {
protected:
    void SetUp() override {
        data_ = std::filesystem::temp_directory_path() / ("qzn-local-exec-" + std::to_string(::getpid()));
        std::filesystem::create_directories(data_);
        ::setenv("XDG_DATA_HOME", data_.c_str(), 1);
        PartyTest::SetUp();
        host_ = user("host");
        member_ = user("member");
        outsider_ = user("outsider");
        group("G", host_);
        party_ = party("G", host_);
        join(party_, member_);
    }
    void TearDown() override {
        PartyTest::TearDown();
        std::filesystem::remove_all(data_);
    }
    json exec_args(std::int32_t who, const std::string& command, json timeout = nullptr) const {
        json extra{{"partyId", party_}, {"command", command}};
        if (!timeout.is_null()) extra["timeoutSecs"] = timeout;
        return args(who, extra);
    }

    std::filesystem::path data_;
    std::int32_t host_ = 0, member_ = 0, outsider_ = 0;
    std::int64_t party_ = 0;
};

TEST_F(LocalExecTest, OnlyTheHostRunsCommandsAndBadCommandsAreRefused) {
    const std::string host_only = "Seul le host de la partie peut exécuter des commandes sur son serveur local.";
    const struct {
        std::int32_t who;
        std::int64_t party;
        std::string command;
        std::string error;
    } cases[] = {
        {member_, party_, "touch ran", host_only},
        {outsider_, party_, "touch ran", host_only},
        {host_, party_ + 1000, "touch ran", "Partie introuvable."},
        {host_, party_, " \t\n ", "Commande vide."},
        {host_, party_, std::string(65537, 'x'), "Commande trop longue (max 64 KiB)."},
    };
    for (const auto& c : cases) {
        auto a = exec_args(c.who, c.command);
        a["partyId"] = c.party;
        EXPECT_EQ(err("local_server_exec", a), c.error) << c.command.substr(0, 20);
    }
    EXPECT_FALSE(std::filesystem::exists(local_server_folder(party_) / "ran"));
    EXPECT_EQ(err("local_server_exec", {{"token", "nope"}, {"partyId", party_}, {"command", "true"}}),
              "Session expirée, reconnecte-toi");
}

TEST_F(LocalExecTest, RunsInThePartyFolderAndSendsEachLine) {
    test::EventLog events(*backend_, "local-exec-line");
    const auto reply =
        ok("local_server_exec", exec_args(host_, "printf 'a\\r\\nb\\n\\nlast'; echo oops >&2; echo; pwd; exit 3"));
    EXPECT_EQ(test::keys_of(reply), (std::vector<std::string>{"stdout", "stderr", "exit_code", "truncated"}));
    const auto folder = std::filesystem::canonical(local_server_folder(party_)).string();
    EXPECT_EQ(reply["stdout"], "a\r\nb\n\nlast\n" + folder + "\n");
    EXPECT_EQ(reply["stderr"], "oops\n");
    EXPECT_EQ(reply["exit_code"], 3);
    EXPECT_EQ(reply["truncated"], false);
    std::vector<std::string> lines;
    for (const auto& p : events.payloads()) {
        EXPECT_EQ(p["partyId"], std::to_string(party_));
        if (p["stream"] == "stdout") lines.push_back(p["line"]);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "", "last", folder}));
}

TEST_F(LocalExecTest, OutputIsCappedPerStream) {
    const auto reply =
        ok("local_server_exec", exec_args(host_, "head -c 262145 /dev/zero | tr '\\0' x; echo -n e >&2"));
    EXPECT_EQ(reply["stdout"].get<std::string>().size(), 262144u);
    EXPECT_EQ(reply["stderr"], "e");
    EXPECT_EQ(reply["truncated"], true);
}

// A time limit of 1 s is raised to 5 s; at its end the command and what it
// started are killed.
TEST_F(LocalExecTest, TimeOutKillsTheWholeCommand) {
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(err("local_server_exec", exec_args(host_, "sleep 120 & echo $! > child.pid; wait", 1)),
              "Timeout exec local (1s) — commande tuée.");
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    std::ifstream pid_file(local_server_folder(party_) / "child.pid");
    pid_t child = 0;
    pid_file >> child;
    ASSERT_GT(child, 0);
    bool gone = false;
    const auto until = std::chrono::steady_clock::now() + qzn::test::scaled(std::chrono::seconds(10));
    while (!gone && std::chrono::steady_clock::now() < until) {
        gone = ::kill(child, 0) != 0 || !std::filesystem::exists("/proc/" + std::to_string(child));
        if (!gone) {
            // A killed child awaiting its reaper counts as gone.
            std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
            std::string pid_text, comm, state;
            stat >> pid_text >> comm >> state;
            gone = state == "Z";
        }
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(gone);
}

}  // namespace
}  // namespace qzn
