// The WireGuard interface report on real interfaces, in the tunnel tests'
// client namespace: a tunnel brought up with wg-quick (wireguard-go), and
// links named like WireGuard interfaces when the `wg` tool is missing or
// fails (a stand-in `wg` gives the failure).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/child_process.hpp"
#include "servers/wg_local.hpp"
#include "support/call.hpp"
#include "support/stand_in_programs.hpp"
#include "support/wgnet_env.hpp"

namespace qzn {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kNoneInstalled = *wg_local_hint(false, false);
const std::string kNoneActive = *wg_local_hint(true, false);

json report(bool installed, json interfaces, bool active, std::optional<std::string> hint) {
    return json({{"installed", installed},
                 {"interfaces", std::move(interfaces)},
                 {"active", active},
                 {"hint", hint ? json(*hint) : json(nullptr)}});
}

json interface(const std::string& name, const std::string& ip) {
    return json({{"interface", name}, {"ip", ip}});
}

bool run_ok(const std::vector<std::string>& argv) {
    const auto r = run_program(argv, 30s);
    if (r.exit_code != 0) ADD_FAILURE() << argv[0] << " " << argv[1] << ": " << r.error_output;
    return r.exit_code == 0;
}

// PATH without the machine's `wg`, or with a stand-in that runs `wg_body`.
struct NoWgTool {
    explicit NoWgTool(const std::optional<std::string>& wg_body = std::nullopt) {
        if (wg_body) programs.add("wg", *wg_body);
    }
    test::StandInPrograms programs{test::StandInPrograms::Place::Only};
};

class WgLocalNetnsTest : public test::BackendTest {
protected:
    void SetUp() override {
        QZN_REQUIRE_PRIVATE_NETWORK();
        BackendTest::SetUp();
    }
    void TearDown() override {
        for (const auto& link : links_) run_program({"ip", "link", "del", link}, 30s);
        if (!tunnel_file_.empty()) {
            run_program({"wg-quick", "down", tunnel_file_.string()}, 30s);
            fs::remove_all(tunnel_file_.parent_path());
        }
        if (backend_) BackendTest::TearDown();
    }

    // A link of this test (removed after it), with an address when given:
    // one end of a veth pair, as this kernel has no dummy links. The other
    // end's name says nothing of WireGuard.
    void add_link(const std::string& name, const std::optional<std::string>& cidr = std::nullopt) {
        const std::string peer = "qzp" + std::to_string(links_.size()) + "-" + std::to_string(::getpid() % 10000);
        ASSERT_TRUE(run_ok({"ip", "link", "add", name, "type", "veth", "peer", "name", peer}));
        links_.push_back(name);
        if (cidr) {
            ASSERT_TRUE(run_ok({"ip", "addr", "add", *cidr, "dev", name}));
        }
        ASSERT_TRUE(run_ok({"ip", "link", "set", name, "up"}));
    }

    // A WireGuard interface named `name` with `cidr`, brought up by wg-quick.
    void add_tunnel(const std::string& name, const std::string& cidr) {
        const fs::path folder = fs::temp_directory_path() / ("qzn-wgq-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::owner_all);
        const auto key = run_program({"wg", "genkey"}, 30s);
        ASSERT_EQ(key.exit_code, 0);
        tunnel_file_ = folder / (name + ".conf");
        std::ofstream(tunnel_file_) << "[Interface]\nPrivateKey = " << key.output << "Address = " << cidr << "\n";
        fs::permissions(tunnel_file_, fs::perms::owner_read | fs::perms::owner_write);
        ASSERT_TRUE(run_ok({"wg-quick", "up", tunnel_file_.string()}));
    }

    std::vector<std::string> links_;
    fs::path tunnel_file_;
};

TEST_F(WgLocalNetnsTest, TheToolWithoutInterfacesSaysInstalledButInactive) {
    EXPECT_EQ(ok("wg_local_status"), report(true, json::array(), false, kNoneActive));
}

TEST_F(WgLocalNetnsTest, ATunnelThatIsUpIsListedWithItsAddress) {
    const std::string name = "qzwg" + std::to_string(::getpid() % 100000);
    add_tunnel(name, "10.99.0.24/24");
    const auto expected = report(true, json::array({interface(name, "10.99.0.24")}), true, std::nullopt);
    EXPECT_EQ(ok("wg_local_status"), expected);
    // Without the tool, the same interface is found by its name.
    NoWgTool no_wg;
    EXPECT_EQ(ok("wg_local_status"), expected);
}

TEST_F(WgLocalNetnsTest, WithoutTheToolLinksNamedLikeWireGuardStandForIt) {
    // No such link and no tool: not installed.
    {
        NoWgTool no_wg;
        EXPECT_EQ(ok("wg_local_status"), report(false, json::array(), false, kNoneInstalled));
    }
    // A link named like WireGuard (any case) shows it is there, but without
    // an address it is not listed; other names are not looked at.
    add_link("QzWireGuard7");
    add_link("qzvpn7", "10.98.0.5/24");
    {
        NoWgTool no_wg;
        EXPECT_EQ(ok("wg_local_status"), report(true, json::array(), false, kNoneActive));
    }
    ASSERT_TRUE(run_ok({"ip", "addr", "add", "10.97.0.9/24", "dev", "QzWireGuard7"}));
    add_link("qzWG8", "10.96.0.3/24");
    const auto found =
        report(true, json::array({interface("QzWireGuard7", "10.97.0.9"), interface("qzWG8", "10.96.0.3")}), true,
               std::nullopt);
    {
        NoWgTool no_wg;
        EXPECT_EQ(ok("wg_local_status"), found);
    }
    // A tool that fails (not allowed to ask, say) falls back the same way.
    {
        NoWgTool failing_wg("echo 'Unable to access interface: Operation not permitted' >&2; exit 1");
        EXPECT_EQ(ok("wg_local_status"), found);
    }
}

}  // namespace
}  // namespace qzn
