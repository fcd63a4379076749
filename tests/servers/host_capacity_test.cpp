#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "party_support.hpp"
#include "servers/host_capacity.hpp"

namespace qzn {
namespace {

namespace fs = std::filesystem;

class HostCapacityTest : public test::BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        root_ = fs::temp_directory_path() / ("qzn-host-capacity-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override {
        fs::remove_all(root_);
        BackendTest::TearDown();
    }
    void write(const fs::path& relative, const std::string& text) {
        fs::create_directories((root_ / relative).parent_path());
        std::ofstream(root_ / relative) << text;
    }
    void cpu(int index, int package, int core) {
        const auto dir = fs::path("cpu") / ("cpu" + std::to_string(index)) / "topology";
        write(dir / "physical_package_id", std::to_string(package) + "\n");
        write(dir / "core_id", std::to_string(core) + "\n");
    }
    fs::path root_;
};

TEST_F(HostCapacityTest, CountsCoresFromTheTopologyAndMemoryFromMeminfo) {
    // Two packages of two cores with two threads each; cpufreq is no processor.
    for (int i = 0; i < 8; ++i) cpu(i, i / 4, (i % 4) / 2);
    write("cpu/cpufreq/policy0/x", "");
    write("meminfo", "MemFree:  100 kB\nMemTotal:       16314432 kB\nSwapTotal: 0 kB\n");
    auto capacity = read_host_capacity(root_ / "cpu", root_ / "meminfo", 8);
    EXPECT_EQ(capacity.physical_cores, 4u);
    EXPECT_EQ(capacity.logical_cores, 8u);
    EXPECT_EQ(capacity.total_ram_mb, 15932u);
    EXPECT_EQ(host_capacity_json(capacity).dump(), R"({"physical_cores":4,"logical_cores":8,"total_ram_mb":15932})");

    // No topology to read: as many physical cores as logical ones; no
    // memory figure: 0; no logical count: 1.
    capacity = read_host_capacity(root_ / "missing", root_ / "missing-meminfo", 0);
    EXPECT_EQ(capacity.physical_cores, 1u);
    EXPECT_EQ(capacity.logical_cores, 1u);
    EXPECT_EQ(capacity.total_ram_mb, 0u);
    EXPECT_EQ(read_host_capacity(root_ / "missing", root_ / "meminfo", 6).physical_cores, 6u);

    const struct {
        const char* meminfo;
        std::uint64_t mb;
    } memory[] = {{"MemTotal: 2048 kB\n", 2}, {"MemTotal: 2047 kB", 1}, {"MemTotal: lots kB\n", 0}, {"", 0}};
    for (const auto& m : memory) EXPECT_EQ(meminfo_total_mb(m.meminfo), m.mb) << m.meminfo;
}

TEST_F(HostCapacityTest, AnswersThisMachine) {
    const auto capacity = ok("host_capacity_specs");
    EXPECT_EQ(test::keys_of(capacity), (std::vector<std::string>{"physical_cores", "logical_cores", "total_ram_mb"}));
    EXPECT_GE(capacity["physical_cores"].get<int>(), 1);
    EXPECT_LE(capacity["physical_cores"].get<int>(), capacity["logical_cores"].get<int>());
    EXPECT_EQ(capacity["logical_cores"].get<long>(), ::sysconf(_SC_NPROCESSORS_ONLN));
    EXPECT_GT(capacity["total_ram_mb"].get<std::uint64_t>(), 0u);
}

}  // namespace
}  // namespace qzn
