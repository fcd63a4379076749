#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "core/json.hpp"
#include "platform/ssh_known_hosts.hpp"

namespace qzn::platform {
namespace {

namespace fs = std::filesystem;

class KnownHostsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qzn-known.XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(pattern.data()));
        dir_ = pattern;
        store_ = dir_ / "ssh_known_hosts.json";
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string file() const {
        std::ifstream in(*store_);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void write(const std::string& text) const { std::ofstream(*store_) << text; }

    fs::path dir_;
    std::optional<fs::path> store_;
};

TEST_F(KnownHostsTest, FirstSightRecordsThenTheKeyMustStay) {
    EXPECT_TRUE(tofu_check_host_key(store_, "media.test:22", "AAA"));
    EXPECT_EQ(file(), "{\n  \"media.test:22\": \"AAA\"\n}");
    const auto written = fs::last_write_time(*store_);
    EXPECT_TRUE(tofu_check_host_key(store_, "media.test:22", "AAA"));
    EXPECT_EQ(fs::last_write_time(*store_), written);
    EXPECT_FALSE(tofu_check_host_key(store_, "media.test:22", "BBB"));
    EXPECT_EQ(file(), "{\n  \"media.test:22\": \"AAA\"\n}");
    // Another port or another spelling is another host.
    EXPECT_TRUE(tofu_check_host_key(store_, "media.test:2222", "BBB"));
    EXPECT_TRUE(tofu_check_host_key(store_, "Media.test:22", "CCC"));
    const auto map = json::parse(file());
    EXPECT_EQ(map.size(), 3u);
    EXPECT_EQ(known_hosts_name("media.test", 22), "media.test:22");
}

TEST_F(KnownHostsTest, StoresThatCannotRememberRefuse) {
    write("{}");
    EXPECT_TRUE(tofu_check_host_key(store_, "a:22", "K"));
    EXPECT_EQ(file(), "{\n  \"a:22\": \"K\"\n}");
    // A damaged store is left as it is and trusts nothing new.
    for (const char* damaged : {"{\"a:22\": 5}", "[1]", "{\"a:22\": \"K\"} trailing", "\xff\xfe"}) {
        write(damaged);
        EXPECT_FALSE(tofu_check_host_key(store_, "b:22", "K")) << damaged;
        EXPECT_EQ(file(), damaged);
    }
    EXPECT_FALSE(tofu_check_host_key(std::nullopt, "b:22", "K"));
    // A folder that cannot hold the file: the key is not recorded, so refused.
    const std::optional<fs::path> unwritable = dir_ / "missing" / "deeper" / "store.json";
    EXPECT_FALSE(tofu_check_host_key(unwritable, "b:22", "K"));
}

TEST_F(KnownHostsTest, ChecksAtOnceKeepEveryHost) {
    std::vector<std::future<bool>> checks;
    for (int i = 0; i < 8; ++i) {
        checks.push_back(std::async(std::launch::async, [this, i] {
            return tofu_check_host_key(store_, "host" + std::to_string(i) + ":22", "K" + std::to_string(i));
        }));
    }
    for (auto& c : checks) EXPECT_TRUE(c.get());
    EXPECT_EQ(json::parse(file()).size(), 8u);
}

}  // namespace
}  // namespace qzn::platform
