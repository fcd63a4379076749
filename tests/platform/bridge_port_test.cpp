// The page's port is kept from one launch to the next, so its origin (and
// the local storage that belongs to it) stays; a port another program holds
// is given up for a new one, which is kept instead.
#include <gtest/gtest.h>

#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>

#include <filesystem>
#include <fstream>

#include "app/startup.hpp"
#include "platform/bridge_port.hpp"

namespace qzn {
namespace {

namespace fs = std::filesystem;
using tcp = boost::asio::ip::tcp;

// Each test works under its own temporary directory, named from the process id and the test name,
// so tests running at once do not share a kept port.
class BridgePortTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("qzn-bridge-port-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears leftovers without creating the directory, so a test begins with no port file.
        fs::remove_all(dir_);
        file_ = dir_ / "bridge-port";
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Replaces the whole file; the temporary stream closes at the end of its statement, so the
    // text can be read back at once.
    void write(const std::string& text) {
        fs::create_directories(dir_);
        std::ofstream(file_) << text;
    }

    std::unique_ptr<Bridge> start() {
        return start_bridge_on_kept_port(file_, [&](std::uint16_t port) {
            return std::make_unique<Bridge>(backend_.runtime, backend_.router, BridgeOptions{port, {}, 1 << 20});
        });
    }

    // Bridges are built on this runtime and router; those held in test-body locals are destroyed
    // before the fixture's members.
    Backend backend_;
    fs::path dir_;
    fs::path file_;
};

TEST_F(BridgePortTest, ReadsOnlyAPortNumber) {
    // The final newline is optional. 65536 is one past the 16-bit maximum and must not wrap to 0.
    const std::pair<std::string, std::optional<std::uint16_t>> cases[] = {
        {"24680\n", 24680},      {"24680", 24680},     {"0\n", std::nullopt},  {"65536\n", std::nullopt},
        {"80x\n", std::nullopt}, {"\n", std::nullopt}, {"-5\n", std::nullopt},
    };
    EXPECT_EQ(kept_bridge_port(file_), std::nullopt) << "no file yet";
    for (const auto& [text, port] : cases) {
        write(text);
        EXPECT_EQ(kept_bridge_port(file_), port) << text;
    }
}

TEST_F(BridgePortTest, TriesTheKeptPortThenADrawnOneThenAny) {
    // With no file there are two candidates: one in 20000 to 31999, then 0, which lets the system
    // choose.
    auto first = bridge_port_candidates(file_);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_GE(first[0], 20000);
    EXPECT_LT(first[0], 32000);
    EXPECT_EQ(first[1], 0);
    write("24680\n");
    auto kept = bridge_port_candidates(file_);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0], 24680);
    EXPECT_EQ(kept[2], 0);
}

TEST_F(BridgePortTest, ARestartGetsTheSamePort) {
    std::uint16_t port = 0;
    {
        // The inner scope destroys the first bridge before the second start, which needs the same
        // port.
        auto bridge = start();
        port = bridge->port();
        EXPECT_EQ(kept_bridge_port(file_), port);
    }
    auto again = start();
    EXPECT_EQ(again->port(), port);
    EXPECT_EQ(again->origin(), "http://127.0.0.1:" + std::to_string(port));
}

TEST_F(BridgePortTest, APortTakenByAnotherProgramIsReplacedAndTheNewOneKept) {
    boost::asio::io_context io;
    // Binding to port 0 takes a free port, held until the test ends.
    tcp::acceptor other(io, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
    const auto taken = other.local_endpoint().port();
    write(std::to_string(taken) + "\n");

    auto bridge = start();
    EXPECT_NE(bridge->port(), taken);
    EXPECT_EQ(kept_bridge_port(file_), bridge->port());
}

}  // namespace
}  // namespace qzn
