// Shell commands on the media host, against the real SFTP test server
// (which also runs exec requests), and the mapping of public addresses to
// the host's files.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/errors.hpp"
#include "platform/media_host.hpp"
#include "support/sftp_server.hpp"
#include "support/silent_host.hpp"

namespace qzn {
namespace {

using test::SftpTestServer;
using namespace std::chrono_literals;

std::string failure_of(const NetworkSettings& settings, const std::string& command,
                       std::chrono::milliseconds limit = platform::kMediaStepTimeout) {
    try {
        const auto out = platform::run_media_host_command(settings, command, limit);
        return "answered: " + out;
    } catch (const CommandError& e) {
        return e.what();
    }
}

TEST(MediaHostCommand, AnswersStandardOutputOnly) {
    SftpTestServer server;
    SftpTestServer::store_account();
    const auto settings = server.settings();
    struct Case {
        const char* command;
        std::string output;
    };
    const Case cases[] = {
        {"printf 'a\\nb'", "a\nb"},
        {"echo oops >&2", ""},
        // The exit status is not looked at: what was printed is the answer.
        {"echo partial; exit 3", "partial\n"},
        {"printf '\\377ok'", "\xEF\xBF\xBDok"},
        // A server that reports the status before the end of the output.
        {"#status-first\nprintf late", "late"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::run_media_host_command(settings, c.command), c.output) << c.command;
}

TEST(MediaHostCommand, FailuresAndTheTimeLimit) {
    SftpTestServer server;
    SftpTestServer::store_account();
    auto settings = server.settings();
    // A command that outlives its limit is abandoned.
    EXPECT_EQ(failure_of(settings, "sleep 30", 5000ms), "SSH exec : délai dépassé");
    EXPECT_EQ(failure_of(settings, std::string("echo a\0b", 8)), "SSH exec : commande invalide");

    // A host that takes the connection and never speaks: the limit ends the
    // wait long before the 20-second step time-out would.
    {
        const test::SilentHost silent;
        auto mute = settings;
        mute.media_port = silent.port();
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(failure_of(mute, "echo hi", 500ms).rfind("SSH connexion : ", 0), 0u);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    }

    server.stop();
    EXPECT_EQ(failure_of(settings, "echo hi").rfind("SSH connexion : ", 0), 0u);
    settings.media_host.clear();
    EXPECT_EQ(failure_of(settings, "echo hi"), platform::kMediaHostMissing);
}

TEST(MediaHostCommand, WrongPasswordIsRefused) {
    SftpTestServer server("another-password");
    SftpTestServer::store_account();
    EXPECT_EQ(failure_of(server.settings(), "echo hi"), "SSH authentification refusée");
}

TEST(MediaUrlToServerPath, StaysInsideTheWebRoot) {
    const platform::MediaHost host{"media.example", 22, "/var/www/media.example/qu3nzog4m1ng",
                                   "https://media.example/qu3nzog4m1ng"};
    struct Case {
        std::string url;
        std::optional<std::string> path;
    };
    const std::string root = "/var/www/media.example/qu3nzog4m1ng/";
    const Case cases[] = {
        {"https://media.example/qu3nzog4m1ng/post-media-vid/a.mp4?x=1", root + "post-media-vid/a.mp4"},
        {"https://media.example/qu3nzog4m1ng/avatar/b.png#top", root + "avatar/b.png"},
        {"https://media.example/qu3nzog4m1ng/a b/$(id).mp4", root + "a b/$(id).mp4"},
        {"https://media.example/qu3nzog4m1ng/post-media-vid/../../etc/passwd", std::nullopt},
        {"https://media.example/qu3nzog4m1ng/x..y", std::nullopt},
        {"https://media.example/qu3nzog4m1ng/", std::nullopt},
        {"https://media.example/qu3nzog4m1ng/?x=1", std::nullopt},
        {"https://media.example/qu3nzog4m1ng", std::nullopt},
        {"https://media.example/qu3nzog4m1ngX/a.mp4", std::nullopt},
        {"http://media.example/qu3nzog4m1ng/a.mp4", std::nullopt},
        {"https://other.example/qu3nzog4m1ng/a.mp4", std::nullopt},
        {"https://MEDIA.example/qu3nzog4m1ng/a.mp4", std::nullopt},
        {std::string("https://media.example/qu3nzog4m1ng/a\0.mp4", 41), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::media_url_to_server_path(host, c.url), c.path) << c.url;
}

}  // namespace
}  // namespace qzn
