/*
 * Checks the media host's storage report at two levels: first the df and du parsers on literal
 * text, then the admin_server_storage command against a test SFTP server whose shell runs on real
 * folders. The fixture starts a server for each test and copies its settings into the back end's
 * NetworkSettings. A test changes the scenario by editing those live settings between calls, so
 * the order of the edits matters. Failures are compared with the exact French text the caller
 * receives, apart from connection errors, where the prefix is enough.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/network_settings.hpp"
#include "staff/admin_storage.hpp"
#include "staff_fixture.hpp"
#include "support/sftp_server.hpp"
#include "support/silent_host.hpp"

namespace qzn {
namespace {

using namespace std::chrono_literals;

constexpr const char* kUnreadable = "Sortie df illisible (serveur).";
constexpr const char* kTimedOut = "Délai dépassé en interrogeant le serveur (df/du).";

TEST(StorageOutput, ReadsTheDataLineOfDf) {
    const std::string header = "Filesystem 1-blocks Used Available Capacity Mounted on\n";
    struct Case {
        std::string df;
        std::optional<std::string> mount;  // nothing: unreadable
        // Left at zero in the unreadable cases, whose turn of the loop ends before a number is
        // compared.
        std::int64_t total = 0;
        std::int64_t percent = 0;
    };
    // Blank trailing lines, tabs, repeated spaces, CRLF ends and a doubled percent sign are
    // tolerated. A mount point is cut at its first space, so /srv/my media reads as /srv/my. A
    // dash for the capacity, an absent mount column, a letter inside a number or a value past 64
    // bits makes the whole result empty, with no partly filled one.
    const Case cases[] = {
        {header + "/dev/sda1 900 360 540 41% /srv\n", "/srv", 900, 41},
        {header + "/dev/sda1 900 360 540 41% /srv\n\n  \n", "/srv", 900, 41},
        {"Filesystem 1-blocks Used Available Capacity Mounted on\r\n/dev/sda1\t900  360 540 41%% /srv\r\n", "/srv", 900,
         41},
        {header + "/dev/sda1 900 360 540 41% /srv/my media\n", "/srv/my", 900, 41},
        {header + "/dev/sda1 +900 360 540 7 /srv\n", "/srv", 900, 7},
        {header + "/dev/sda1 900 360 540 - /srv\n", std::nullopt},
        {header + "/dev/sda1 900 360 540 41%\n", std::nullopt},
        {header + "/dev/sda1 9x0 360 540 41% /srv\n", std::nullopt},
        {header + "/dev/sda1 99999999999999999999 360 540 41% /srv\n", std::nullopt},
        {header, std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto disk = parse_df_output(c.df);
        // Has to stop the test on a mismatch, because the lines below dereference both optionals.
        ASSERT_EQ(disk.has_value(), c.mount.has_value()) << c.df;
        if (!disk) continue;
        EXPECT_EQ(disk->mount, *c.mount);
        EXPECT_EQ(disk->total_bytes, c.total);
        EXPECT_EQ(disk->used_bytes, 360);
        EXPECT_EQ(disk->avail_bytes, 540);
        EXPECT_EQ(disk->use_percent, c.percent);
    }
    struct DuCase {
        std::string du;
        std::int64_t bytes;
    };
    // The answer -1 stands for output that does not begin with a whole number: 12a is refused
    // although it starts with digits.
    const DuCase du_cases[] = {{"\n250\t/srv/media\n", 250}, {"", -1}, {"  \n", -1}, {"abc /srv", -1}, {"12a", -1}};
    for (const auto& c : du_cases) EXPECT_EQ(parse_du_output(c.du), c.bytes) << c.du;
}

class AdminStorageTest : public test::StaffFixture {
protected:
    void SetUp() override {
        StaffFixture::SetUp();
        server_ = std::make_unique<test::SftpTestServer>();
        test::SftpTestServer::store_account();
        // Replaces the settings whole, so the web root has to be set after it.
        net() = server_->settings();
        // The stand-in's shell sees its real folders.
        web_root_ = server_->root() / "web";
        net().media_web_root = web_root_.string();
    }
    void TearDown() override {
        server_.reset();
        StaffFixture::TearDown();
    }
    // A reference into the running back end's state: what a test assigns here is what the next
    // storage() call works with.
    NetworkSettings& net() { return *backend_->runtime.states.find<NetworkSettings>(); }
    test::CallResult storage() { return call("admin_server_storage", {{"token", tokens["moderation"]}}); }
    void file(const std::string& relative, std::size_t size) {
        const auto path = web_root_ / relative;
        std::filesystem::create_directories(path.parent_path());
        // Binary mode keeps the file at exactly size bytes, which the media_bytes bounds depend
        // on.
        std::ofstream(path, std::ios::binary) << std::string(size, 'm');
    }

    std::unique_ptr<test::SftpTestServer> server_;
    std::filesystem::path web_root_;
};

TEST_F(AdminStorageTest, RealDfAndDuOnTheMediaHost) {
    file("avatar/a.png", 1000);
    file("post-media-vid/b.mp4", 250000);
    const auto r = storage();
    ASSERT_TRUE(r.ok) << r.error();
    const auto& v = r.value;
    std::vector<std::string> keys;
    for (const auto& [k, _] : v.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"mount", "total_bytes", "used_bytes", "avail_bytes", "use_percent",
                                              "media_bytes", "db_bytes"}));
    EXPECT_FALSE(v["mount"].get<std::string>().empty());
    EXPECT_GT(v["total_bytes"].get<std::int64_t>(), 0);
    EXPECT_GE(v["use_percent"].get<std::int64_t>(), 0);
    EXPECT_LE(v["use_percent"].get<std::int64_t>(), 100);
    // Apparent bytes: the two files and the folders themselves.
    EXPECT_GE(v["media_bytes"].get<std::int64_t>(), 251000);
    // The files give 1000 + 250000 = 251000 bytes; the 64 KiB on top leaves room for the folder
    // entries, whose size varies with the file system.
    EXPECT_LT(v["media_bytes"].get<std::int64_t>(), 251000 + 64 * 1024);
    EXPECT_GT(v["db_bytes"].get<std::int64_t>(), 0);
}

TEST_F(AdminStorageTest, MissingFolderAndUnreachableHosts) {
    // No folder on the host: df prints nothing on its standard output.
    net().media_web_root = (server_->root() / "absent").string();
    EXPECT_EQ(storage().error(), kUnreadable);

    // A folder name that a shell would read as two commands stays one word.
    web_root_ = server_->root() / "we b;touch x";
    net().media_web_root = web_root_.string();
    file("avatar/a.png", 10);
    EXPECT_TRUE(storage().ok);
    EXPECT_FALSE(std::filesystem::exists(server_->root() / "x"));

    server_->stop();
    EXPECT_EQ(storage().error().rfind("SSH connexion : ", 0), 0u);
    // The server is already stopped here, so this answer shows that an empty host is noticed
    // before a connection is tried.
    net().media_host.clear();
    EXPECT_EQ(storage().error(), "Serveur média non configuré.");
}

TEST_F(AdminStorageTest, AStalledExchangeEndsAtTheBound) {
    backend_->runtime.states.find<StorageReportLimit>()->limit = 1500ms;
    // A host that takes the connection and never speaks.
    {
        const test::SilentHost silent;
        const auto port = net().media_port;
        net().media_port = silent.port();
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(storage().error(), kTimedOut);
        // Ten seconds is far above the 1.5 second limit but well below the 30 second sleep used
        // further down, so passing means the limit ended the call.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
        net().media_port = port;
    }

    // A command that never ends: the host's `du` walking a tree that does
    // not finish (a stand-in earlier on the host's PATH).
    const auto bin = server_->root().parent_path() / "slow-bin";
    std::filesystem::create_directories(bin);
    std::ofstream(bin / "du") << "#!/bin/sh\nsleep 30\n";
    std::filesystem::permissions(bin / "du", std::filesystem::perms::owner_all);
    // Copied into a string before setenv runs, since setenv may overwrite what getenv points to.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    ::setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
    // Created between the two setenv calls, so that this server starts with slow-bin at the front
    // of its PATH while the rest of the test keeps the old value.
    auto slow = std::make_unique<test::SftpTestServer>();
    ::setenv("PATH", path.c_str(), 1);
    net() = slow->settings();
    net().media_web_root = (slow->root() / "web").string();
    std::filesystem::create_directories(slow->root() / "web");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(storage().error(), kTimedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

}  // namespace
}  // namespace qzn
