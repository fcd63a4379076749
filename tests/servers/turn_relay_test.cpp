// The local TURN relay through the dispatch: the real turnserver on
// loopback, and coturn's own client (turnutils_uclient) relaying through it,
// two clients sending each other 20 messages through their allocations.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "platform/child_process.hpp"
#include "server_support.hpp"
#include "servers/turn_relay.hpp"
#include "support/call.hpp"
#include "support/stand_in_programs.hpp"
#include "support/slow_factor.hpp"

namespace qzn {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const json kStopped = {{"running", false}, {"bound_addr", nullptr}, {"realm", nullptr}, {"error", nullptr}};

json running_at(const std::string& bound_addr) {
    return {{"running", true}, {"bound_addr", bound_addr}, {"realm", "quenzo.local"}, {"error", nullptr}};
}

unsigned port_of(const json& status) {
    const auto text = status["bound_addr"].get<std::string>();
    return static_cast<unsigned>(std::stoul(text.substr(text.rfind(':') + 1)));
}

// Whether coturn's client got its 20 messages each way through the relay.
bool relays(const std::string& server_ip, unsigned port, const std::string& user, const std::string& password,
            bool ipv6 = false) {
    std::vector<std::string> argv = {
        "turnutils_uclient", "-u", user, "-w", password, "-p", std::to_string(port), "-n", "20", "-m", "1", "-y", "-c"};
    if (ipv6) argv.push_back("-x");
    argv.push_back(server_ip);
    const auto r = run_program(argv, 60s);
    const std::string out = r.output + r.error_output;
    return r.exit_code == 0 && out.find("tot_send_msgs=40, tot_recv_msgs=40") != std::string::npos &&
           out.find("Total lost packets 0 (") != std::string::npos;
}

class TurnRelayTest : public test::BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        // Both clients of the tests live on loopback.
        set_loopback_peers(true);
    }

    TurnServerManager& manager() { return *backend_->runtime.states.find<TurnServerManager>(); }
    void set_loopback_peers(bool allowed) {
        std::lock_guard lock(manager().relay_mutex);
        manager().settings.allow_loopback_peers = allowed;
    }
    pid_t relay_pid() {
        std::lock_guard lock(manager().relay_mutex);
        return manager().relay ? manager().relay->server->pid() : -1;
    }
    fs::path relay_folder() {
        std::lock_guard lock(manager().relay_mutex);
        return manager().relay ? manager().relay->server->folder() : fs::path();
    }

    static json config(json fields = json::object()) {
        json cfg = {
            {"host", "localhost"}, {"bindHost", nullptr}, {"port", 0}, {"username", "alice"}, {"credential", "s3cret"}};
        for (auto& [key, value] : fields.items()) {
            if (value.is_string() && value == "<absent>") {
                cfg.erase(key);
            } else {
                cfg[key] = value;
            }
        }
        return cfg;
    }
    json start(const json& cfg) { return ok("turn_server_start", {{"cfg", cfg}}); }
    std::string start_error(const json& cfg) { return err("turn_server_start", {{"cfg", cfg}}); }
};

TEST_F(TurnRelayTest, StoppedBeforeAnyStart) {
    EXPECT_EQ(ok("turn_server_status"), kStopped);
    EXPECT_EQ(ok("turn_server_stop"), kStopped);
    EXPECT_EQ(test::keys_of(ok("turn_server_status")),
              (std::vector<std::string>{"running", "bound_addr", "realm", "error"}));
}

TEST_F(TurnRelayTest, RelaysForItsOneUserUntilStopped) {
    const auto started = start(config());
    const unsigned port = port_of(started);
    EXPECT_NE(port, 0u);
    EXPECT_EQ(started, running_at(fmt::format("127.0.0.1:{}", port)));
    EXPECT_EQ(ok("turn_server_status"), started);

    EXPECT_TRUE(relays("127.0.0.1", port, "alice", "s3cret"));
    // Only that name (bytes exactly) with that password.
    EXPECT_FALSE(relays("127.0.0.1", port, "alice", "s3cre7"));
    EXPECT_FALSE(relays("127.0.0.1", port, "Alice", "s3cret"));
    EXPECT_FALSE(relays("127.0.0.1", port, "bob", "s3cret"));

    // A start while it runs answers the running relay, settings unchanged.
    const pid_t pid = relay_pid();
    EXPECT_EQ(start(config({{"host", "::1"}, {"port", 3478}, {"username", "bob"}})), started);
    EXPECT_EQ(relay_pid(), pid);

    const fs::path folder = relay_folder();
    EXPECT_EQ(ok("turn_server_stop"), kStopped);
    EXPECT_EQ(ok("turn_server_status"), kStopped);
    EXPECT_FALSE(stun_binding_answered("127.0.0.1", port, 300ms));
    EXPECT_FALSE(fs::exists(folder)) << folder;
    EXPECT_EQ(::kill(pid, 0), -1);
}

TEST_F(TurnRelayTest, RefusesBadSettingsAndStaysStopped) {
    const std::string bad_cfg = "invalid args `cfg` for command `turn_server_start`: ";
    const std::string blank = "Username et credential TURN ne peuvent pas être vides.";
    const struct {
        json cfg;
        std::string error;
    } cases[] = {
        {config({{"username", "   "}}), blank},
        {config({{"credential", ""}}), blank},
        {config({{"credential", "\u3000\t"}}), blank},
        // Blank credentials are refused before anything else is looked at.
        {config({{"username", " "}, {"host", "LOCALHOST"}}), blank},
        {config({{"host", "LOCALHOST"}}), "Host TURN invalide « LOCALHOST » : invalid IP address syntax"},
        {config({{"host", "quenzo.local"}}), "Host TURN invalide « quenzo.local » : invalid IP address syntax"},
        {config({{"host", "[::1]"}}), "Host TURN invalide « [::1] » : invalid IP address syntax"},
        {config({{"host", "127.0.0.1:3478"}}), "Host TURN invalide « 127.0.0.1:3478 » : invalid IP address syntax"},
        {config({{"host", "fe80::1%lo"}}), "Host TURN invalide « fe80::1%lo » : invalid IP address syntax"},
        // A bind host with a space is not blank: parsed as sent.
        {config({{"bindHost", " 127.0.0.1"}}), "Host TURN invalide «  127.0.0.1 » : invalid IP address syntax"},
        {config({{"bindHost", "localhost "}}), "Host TURN invalide « localhost  » : invalid IP address syntax"},
        // turnserver refuses these names before looking the user up.
        {config({{"username", " alice"}}),
         "Username TURN invalide «  alice » : turnserver n'accepte ni espace, ni guillemet, ni apostrophe, ni barre "
         "oblique inverse dans un nom d'utilisateur."},
        {config({{"username", "al'ice"}}),
         "Username TURN invalide « al'ice » : turnserver n'accepte ni espace, ni guillemet, ni apostrophe, ni barre "
         "oblique inverse dans un nom d'utilisateur."},
        // The bridge's argument errors.
        {config({{"port", 70000}}), bad_cfg + "invalid value: integer `70000`, expected u16"},
        {config({{"port", -1}}), bad_cfg + "invalid value: integer `-1`, expected u16"},
        {config({{"port", "3478"}}), bad_cfg + "invalid type: string \"3478\", expected u16"},
        {config({{"port", "<absent>"}}), bad_cfg + "missing field `port`"},
        {config({{"username", 7}}), bad_cfg + "invalid type: integer `7`, expected a string"},
        {config({{"bind_host", "127.0.0.1"}}), bad_cfg + "duplicate field `bind_host`"},
        {json::array({"localhost", nullptr, 0, "alice"}),
         bad_cfg + "invalid length 4, expected struct TurnConfigDTO with 5 elements"},
        {"localhost", bad_cfg + "invalid type: string \"localhost\", expected struct TurnConfigDTO"},
    };
    for (const auto& c : cases) EXPECT_EQ(start_error(c.cfg), c.error) << c.cfg.dump();
    // The text after a NUL is not dropped: the host is refused (an error
    // text itself ends at the NUL).
    EXPECT_EQ(start_error(config({{"host", std::string("127.0.0.1") + '\0' + "x"}}))
                  .rfind("Host TURN invalide « 127.0.0.1", 0),
              0u);
    EXPECT_EQ(err("turn_server_start"),
              "invalid args `cfg` for command `turn_server_start`: command "
              "turn_server_start missing required key cfg");
    EXPECT_EQ(ok("turn_server_status"), kStopped);
}

TEST_F(TurnRelayTest, ABlankBindHostBindsTheHostAddress) {
    const json forms[] = {
        config({{"bindHost", "<absent>"}}),
        config({{"bindHost", nullptr}}),
        config({{"bindHost", ""}}),
        config({{"bindHost", "<absent>"}, {"bind_host", " \t"}}),
        // The record as an array: host, bind host, port, user name, credential.
        json::array({"localhost", nullptr, 0, "alice", "s3cret"}),
    };
    for (const auto& cfg : forms) {
        const auto started = start(cfg);
        EXPECT_EQ(started, running_at(fmt::format("127.0.0.1:{}", port_of(started)))) << cfg.dump();
        EXPECT_EQ(ok("turn_server_stop"), kStopped);
    }
}

TEST_F(TurnRelayTest, ListensOnEveryAddressForTheUnspecifiedBindHost) {
    const auto started = start(json::array({"127.0.0.1", "0.0.0.0", 0, "alice", "s3cret"}));
    const unsigned port = port_of(started);
    EXPECT_EQ(started, running_at(fmt::format("0.0.0.0:{}", port)));
    EXPECT_TRUE(relays("127.0.0.1", port, "alice", "s3cret"));
}

TEST_F(TurnRelayTest, RelaysOnTheIpv6Loopback) {
    const auto started = start(config({{"host", "::1"}}));
    const unsigned port = port_of(started);
    EXPECT_EQ(started, running_at(fmt::format("[::1]:{}", port)));
    EXPECT_TRUE(relays("::1", port, "alice", "s3cret", true));
}

TEST_F(TurnRelayTest, APortHeldByAnotherSocketIsRefused) {
    const int holder = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);
    const unsigned port = ntohs(address.sin_port);
    EXPECT_EQ(start_error(config({{"port", port}})),
              fmt::format("Bind UDP 127.0.0.1:{} a échoué : Address already in use", port));
    EXPECT_EQ(ok("turn_server_status"), kStopped);
    ::close(holder);
}

TEST_F(TurnRelayTest, PeersOnLoopbackAreRefusedUnlessTheTestSettingAllowsThem) {
    set_loopback_peers(false);
    EXPECT_FALSE(TurnRelaySettings{}.allow_loopback_peers);
    const auto started = start(config());
    EXPECT_FALSE(relays("127.0.0.1", port_of(started), "alice", "s3cret"));
}

// A relay whose turnserver ended is stopped, and says how it ended.
TEST_F(TurnRelayTest, AKilledTurnserverReadsStopped) {
    start(config());
    ASSERT_EQ(::kill(relay_pid(), SIGKILL), 0);
    const json killed = {{"running", false},
                         {"bound_addr", nullptr},
                         {"realm", nullptr},
                         {"error", "turnserver s'est arrêté (signal 9, SIGKILL)"}};
    json status;
    qzn::test::poll_until(
        [&] {
            status = ok("turn_server_status");
            return !status["running"].get<bool>();
        },
        2s);
    EXPECT_EQ(status, killed);
    EXPECT_EQ(ok("turn_server_stop"), killed);
    // A failed start reaches only its caller: the error that stood stays.
    EXPECT_EQ(start_error(config({{"host", "LOCALHOST"}})),
              "Host TURN invalide « LOCALHOST » : invalid IP address syntax");
    EXPECT_EQ(ok("turn_server_status"), killed);
    // A start clears it.
    const auto started = start(config());
    EXPECT_TRUE(started["running"].get<bool>());
    EXPECT_EQ(ok("turn_server_status")["error"], nullptr);
}

TEST_F(TurnRelayTest, TheKeyStaysInAPrivateFileAndTheRelayEndsWithTheClient) {
    start(config({{"credential", "c0mpl3x-s3cret"}}));
    const pid_t pid = relay_pid();
    const fs::path folder = relay_folder();
    std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
    const std::string command((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    EXPECT_NE(command.find("turnserver"), std::string::npos);
    EXPECT_EQ(command.find("c0mpl3x-s3cret"), std::string::npos);
    EXPECT_EQ(command.find(turn_long_term_key_hex("alice", kTurnRealm, "c0mpl3x-s3cret")), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((folder / "turndb").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    backend_.reset();
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_FALSE(fs::exists(folder));
}

// The helper of the next test: a client holding a relay, run as a program
// of its own so that it can be killed.
TEST(TurnRelayHolder, HoldsARelayUntilKilled) {
    const char* report = std::getenv("QZN_TEST_TURN_HOLDER_REPORT");
    if (!report) GTEST_SKIP() << "runs only as the helper of AKilledClientTakesItsRelayAlong";
    Backend client([] { return std::string(); }, 2);
    const auto started =
        test::call(client, "turn_server_start",
                   {{"cfg", {{"host", "localhost"}, {"port", 0}, {"username", "u"}, {"credential", "c"}}}});
    ASSERT_TRUE(started.ok) << started.value;
    auto& manager = *client.runtime.states.find<TurnServerManager>();
    {
        std::lock_guard lock(manager.relay_mutex);
        std::ofstream(std::string(report) + ".part") << manager.relay->server->pid() << "\n"
                                                     << manager.relay->server->folder().string() << "\n";
    }
    fs::rename(std::string(report) + ".part", report);
    std::this_thread::sleep_for(60s);
}

// Ended or a zombie waiting for its reaper.
bool relay_process_gone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

TEST_F(TurnRelayTest, AKilledClientTakesItsRelayAlong) {
    const auto report = fs::temp_directory_path() / ("qzn-turn-holder-" + std::to_string(::getpid()));
    fs::remove(report);
    ::setenv("QZN_TEST_TURN_HOLDER_REPORT", report.c_str(), 1);
    ChildProcess holder =
        spawn_process({"/proc/self/exe", "--gtest_filter=TurnRelayHolder.HoldsARelayUntilKilled"}, false);
    ::unsetenv("QZN_TEST_TURN_HOLDER_REPORT");
    qzn::test::poll_until([&] { return fs::exists(report); }, 10s);
    pid_t relay = -1;
    std::string folder;
    {
        std::ifstream in(report);
        in >> relay >> folder;
    }
    fs::remove(report);
    ASSERT_GT(relay, 0) << "the helper started no relay";
    EXPECT_FALSE(relay_process_gone(relay));

    holder.kill_and_wait();
    bool gone = false;
    gone = qzn::test::poll_until([&] { return relay_process_gone(relay); }, 3s);
    EXPECT_TRUE(gone);
    if (!gone) ::kill(relay, SIGKILL);
    // Nothing removes a killed client's folder; the test does.
    fs::remove_all(folder);
}

TEST_F(TurnRelayTest, WithoutTurnserverTheStartSaysWhichPackageIsMissing) {
    std::string error;
    {
        const test::StandInPrograms nothing(test::StandInPrograms::Place::Only);
        error = start_error(config());
    }
    EXPECT_EQ(error, "Création Server TURN a échoué : turnserver introuvable (paquet coturn)");
    EXPECT_EQ(ok("turn_server_status"), kStopped);
}

TEST_F(TurnRelayTest, TwoStartsAtOnceRunOneRelay) {
    auto first = std::async(std::launch::async, [&] { return call("turn_server_start", {{"cfg", config()}}); });
    auto second = std::async(std::launch::async, [&] { return call("turn_server_start", {{"cfg", config()}}); });
    const auto a = first.get(), b = second.get();
    ASSERT_TRUE(a.ok && b.ok) << a.value << b.value;
    EXPECT_EQ(a.value, b.value);
    EXPECT_EQ(ok("turn_server_status"), a.value);
}

}  // namespace
}  // namespace qzn
