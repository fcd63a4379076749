// The Quake-engine RCON dialect against a real game server: Debian's
// OpenArena dedicated server (ioquake3) on 127.0.0.1, run as an unprivileged
// user with a home folder of its own.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio.hpp>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/child_process.hpp"
#include "platform/credentials.hpp"
#include "servers/rcon_oneshot.hpp"
#include "support/call.hpp"
#include "support/slow_factor.hpp"

namespace qzn {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kServerProgram = "/usr/games/openarena-server";
constexpr const char* kPassword = "arena-test-pass";
constexpr std::string_view kService = "qu3nzo-rcon";

// A UDP port on loopback that nothing holds at the moment of asking.
int free_udp_port() {
    boost::asio::io_context io;
    boost::asio::ip::udp::socket socket(io, {boost::asio::ip::address_v4::loopback(), 0});
    return socket.local_endpoint().port();
}

// One OpenArena server for the whole suite: it takes a few seconds to load
// its map.
class OpenArenaServer {
public:
    static OpenArenaServer& get() {
        static OpenArenaServer server;
        return server;
    }
    bool ready() const { return ready_; }
    int port() const { return port_; }
    const std::string& failure() const { return failure_; }

    ~OpenArenaServer() {
        process_.kill_and_wait();
        std::error_code ignored;
        fs::remove_all(home_, ignored);
    }

private:
    OpenArenaServer() {
        char pattern[] = "/tmp/qzn-openarena.XXXXXX";
        home_ = ::mkdtemp(pattern);
        // The game writes its settings below its home, as the user it runs as.
        ::chmod(home_.c_str(), 0777);
        port_ = free_udp_port();
        std::vector<std::string> argv = {"sh", "-c", "exec \"$@\" >\"$0\" 2>&1", (home_ / "server.log").string()};
        // The server ends with this process, whatever way it ends; it has
        // no business running as root (CI runs as root).
        for (const char* part : {"setpriv", "--pdeathsig", "KILL"}) argv.emplace_back(part);
        if (::geteuid() == 0) {
            for (const char* part : {"--reuid=nobody", "--regid=nogroup", "--clear-groups"}) argv.emplace_back(part);
        }
        argv.emplace_back("--");
        // LAN mode with no master server: nothing leaves the loopback.
        for (const std::string& part : {std::string("env"),  "HOME=" + home_.string(),    std::string(kServerProgram),
                                        std::string("+set"), std::string("dedicated"),    std::string("1"),
                                        std::string("+set"), std::string("net_enabled"),  std::string("1"),
                                        std::string("+set"), std::string("net_ip"),       std::string("127.0.0.1"),
                                        std::string("+set"), std::string("net_port"),     std::to_string(port_),
                                        std::string("+set"), std::string("sv_master1"),   std::string(""),
                                        std::string("+set"), std::string("sv_master2"),   std::string(""),
                                        std::string("+set"), std::string("rconpassword"), std::string(kPassword),
                                        std::string("+map"), std::string("aggressor")}) {
            argv.push_back(part);
        }
        process_ = spawn_process(argv, false);
        // Ready once the server answers its status with the map loaded.
        const auto deadline = Clock::now() + qzn::test::scaled(std::chrono::seconds(60));
        while (Clock::now() < deadline && process_.running()) {
            const auto reply =
                rcon_exec_once("openarena", "127.0.0.1", static_cast<std::uint16_t>(port_), kPassword, "status");
            if (reply.ok && reply.text.find("map: aggressor") != std::string::npos) {
                ready_ = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        failure_ = fmt::format("the OpenArena server did not answer on 127.0.0.1:{} (log in {})", port_,
                               (home_ / "server.log").string());
    }

    fs::path home_;
    ChildProcess process_;
    int port_ = 0;
    bool ready_ = false;
    std::string failure_;
};

class OpenArenaRconTest : public test::BackendTest {
protected:
    void SetUp() override {
        if (!fs::exists(kServerProgram)) {
            GTEST_SKIP() << "openarena-server is not installed (scripts/setup installs it): the UDP dialect is "
                            "tested against the fake server only";
        }
        test::BackendTest::SetUp();
        ASSERT_TRUE(OpenArenaServer::get().ready()) << OpenArenaServer::get().failure();
    }
    void TearDown() override {
        for (const auto& id : ids_) platform::delete_secret(kService, id);
        test::BackendTest::TearDown();
    }
    std::string server_id(const std::string& password) {
        static std::atomic<int> next{0};
        const auto id = fmt::format("arena-test-{}-{}", ::getpid(), next++);
        platform::set_secret(kService, id, password);
        ids_.push_back(id);
        return id;
    }
    json connect_args(const std::string& id) const {
        return {
            {"serverId", id}, {"host", "127.0.0.1"}, {"port", OpenArenaServer::get().port()}, {"game", "openarena"}};
    }
    std::vector<std::string> ids_;
};

TEST_F(OpenArenaRconTest, ConsoleAnswersStatusAndRefusesAWrongPassword) {
    const auto good = server_id(kPassword);
    const auto connected = ok("rcon_connect", connect_args(good));
    EXPECT_TRUE(connected["connected"].get<bool>());
    const auto status = ok("rcon_send", {{"serverId", good}, {"command", "status"}}).get<std::string>();
    EXPECT_NE(status.find("map: aggressor"), std::string::npos) << status;
    EXPECT_NE(status.find("cl score ping name"), std::string::npos) << status;
    ok("rcon_disconnect", {{"serverId", good}});

    EXPECT_EQ(err("rcon_connect", connect_args(server_id("not-the-password"))),
              "Mot de passe RCON incorrect (le serveur a répondu « Bad rconpassword »).");
    // The one-shot exchange hands the server's own words back.
    const auto refused =
        rcon_exec_once(" OpenArena ", "127.0.0.1", static_cast<std::uint16_t>(OpenArenaServer::get().port()),
                       "not-the-password", "status");
    ASSERT_TRUE(refused.ok) << refused.text;
    EXPECT_EQ(refused.text, "Bad rconpassword.\n");
}

}  // namespace
}  // namespace qzn
