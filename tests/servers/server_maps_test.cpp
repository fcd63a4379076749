#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "party_support.hpp"
#include "servers/server_maps.hpp"

namespace qzn {
namespace {

namespace fs = std::filesystem;

class ServerMapsTest : public test::BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        if (const char* home = std::getenv("HOME")) saved_home_ = home;
        home_ = fs::temp_directory_path() / ("qzn-server-maps-" + std::to_string(::getpid()));
        fs::remove_all(home_);
        fs::create_directories(home_);
        ::setenv("HOME", home_.c_str(), 1);
    }
    void TearDown() override {
        if (saved_home_)
            ::setenv("HOME", saved_home_->c_str(), 1);
        else
            ::unsetenv("HOME");
        fs::remove_all(home_);
        BackendTest::TearDown();
    }
    // A fresh Minecraft folder holding exactly `files` (path → content).
    fs::path minecraft(const std::map<std::string, std::string>& files) {
        const auto dir = home_ / ".minecraft";
        fs::remove_all(dir);
        fs::create_directories(dir);
        for (const auto& [path, text] : files) {
            fs::create_directories((dir / path).parent_path());
            std::ofstream(dir / path) << text;
        }
        return dir;
    }
    std::optional<std::string> saved_home_;
    fs::path home_;
};

TEST_F(ServerMapsTest, FindsTheAddOnAndItsPort) {
    const std::string dynmap_settings = "plugins/dynmap/configuration.txt";
    const struct {
        std::map<std::string, std::string> files;
        std::string kind;
        int port;
        std::string jar;  // below the Minecraft folder
    } cases[] = {
        {{}, "none", 0, ""},
        {{{"mods/dynmap-3.7.jar", ""}, {"plugins/BlueMap-5.3.jar", ""}}, "dynmap", 8123, "mods/dynmap-3.7.jar"},
        {{{"mods/BlueMap-5.3.JAR", ""}}, "bluemap-mod", 8100, "mods/BlueMap-5.3.JAR"},
        {{{"plugins/bluemap-5.3.jar", ""}}, "bluemap-plugin", 8100, "plugins/bluemap-5.3.jar"},
        {{{"plugins/dynmap-3.7.jar", ""}}, "dynmap", 8123, "plugins/dynmap-3.7.jar"},
        {{{"mods/dynmap-3.7.zip", ""}}, "none", 0, ""},
        // A folder named like a jar counts.
        {{{"mods/dynmap-dir.jar/x", ""}}, "dynmap", 8123, "mods/dynmap-dir.jar"},
        {{{"mods/dynmap-3.7.jar", ""}, {dynmap_settings, "  webserver-port:8124\n"}},
         "dynmap",
         8124,
         "mods/dynmap-3.7.jar"},
        {{{"mods/dynmap-3.7.jar", ""},
          {dynmap_settings, "webserver-port: 8124 # web\nwebserver-port: \"8125\"\nwebserver-port:-1\n"}},
         "dynmap",
         8123,
         "mods/dynmap-3.7.jar"},
        // The first-choice file without a valid line hands over to the second.
        {{{"mods/dynmap-3.7.jar", ""},
          {dynmap_settings, "webserver-port: x\n"},
          {"config/dynmap/configuration.txt", "webserver-port: +8126\r\n"}},
         "dynmap",
         8126,
         "mods/dynmap-3.7.jar"},
        {{{"mods/dynmap-3.7.jar", ""},
          {dynmap_settings, "webserver-port: 8127\n"},
          {"config/dynmap/configuration.txt", "webserver-port: 8128\n"}},
         "dynmap",
         8127,
         "mods/dynmap-3.7.jar"},
        {{{"mods/bluemap-1.jar", ""}, {"config/bluemap/core.conf", "# port: 8200\n"}},
         "bluemap-mod",
         8200,
         "mods/bluemap-1.jar"},
        {{{"mods/bluemap-1.jar", ""}, {"config/bluemap/core.conf", "port: 70000\nport : 8201\nport = 8300\n"}},
         "bluemap-mod",
         8300,
         "mods/bluemap-1.jar"},
        {{{"mods/bluemap-1.jar", ""},
          {"config/bluemap/core.conf", "nothing\n"},
          {"plugins/BlueMap/core.conf", "port : 1\n"},
          {"config/bluemap/webserver.conf", "##  port=8301\n"}},
         "bluemap-mod",
         8301,
         "mods/bluemap-1.jar"},
    };
    for (const auto& c : cases) {
        const auto dir = minecraft(c.files);
        const auto found = ok("server_map_detect_local");
        const json jar = c.jar.empty() ? json(nullptr) : json((dir / c.jar).string());
        EXPECT_EQ(found, (json{{"kind", c.kind}, {"host", "localhost"}, {"port", c.port}, {"sourceJar", jar}}))
            << (c.files.empty() ? "" : c.files.begin()->first);
    }
    // No Minecraft folder at all.
    fs::remove_all(home_ / ".minecraft");
    EXPECT_EQ(ok("server_map_detect_local")["kind"], "none");
}

TEST_F(ServerMapsTest, RefusesWithoutAHomeFolder) {
    ::unsetenv("HOME");
    EXPECT_EQ(err("server_map_detect_local"), "APPDATA introuvable.");
}

TEST_F(ServerMapsTest, ReadsPortsStrictly) {
    const struct {
        const char* text;
        std::optional<std::uint16_t> port;
    } cases[] = {
        {"8123", 8123},      {"+8123", 8123},      {"0", 0},           {"65535", 65535},        {"65536", std::nullopt},
        {"+", std::nullopt}, {"-1", std::nullopt}, {"", std::nullopt}, {"81 23", std::nullopt}, {"0008123", 8123}};
    for (const auto& c : cases) EXPECT_EQ(parse_port_decimal(c.text), c.port) << c.text;
}

}  // namespace
}  // namespace qzn
