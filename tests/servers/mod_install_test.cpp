#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "server_support.hpp"
#include "platform/child_process.hpp"
#include "servers/server_passwords.hpp"
#include "servers/mod_install.hpp"
#include "servers/party_sftp_config.hpp"
#include "support/free_port.hpp"
#include "support/sftp_server.hpp"
#include "support/slow_factor.hpp"

namespace qzn {
namespace {

namespace fs = std::filesystem;

constexpr const char* kAllowList =
    "Whitelist : [\"cdn.modrinth.com\", \"edge.forgecdn.net\", \"mediafilez.forgecdn.net\"]";

using test::free_tcp_port;

// A loopback HTTPS server standing for the mod CDN: `openssl s_server -HTTP`
// answers each path with the file of that name, which holds the whole HTTP
// answer. Its certificate names cdn.modrinth.com and is the client's only
// trusted authority while a test runs.
class CdnServer {
public:
    explicit CdnServer(const fs::path& dir) : dir_(dir), port_(free_tcp_port()) {
        fs::create_directories(dir_);
        run_program({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                     "/CN=cdn.modrinth.com", "-addext", "subjectAltName=DNS:cdn.modrinth.com", "-keyout",
                     (dir_ / "key.pem").string(), "-out", (dir_ / "cert.pem").string()},
                    std::chrono::seconds(60));
        process_ = spawn_process({"bash", "-c",
                                  "cd -- \"$1\" && exec openssl s_server -quiet -HTTP -accept \"$2\" "
                                  "-cert cert.pem -key key.pem",
                                  "bash", dir_.string(), "127.0.0.1:" + std::to_string(port_)},
                                 true);
        // Ready once it accepts a connection.
        const auto until = std::chrono::steady_clock::now() + qzn::test::scaled(std::chrono::seconds(10));
        while (std::chrono::steady_clock::now() < until) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_port = htons(static_cast<std::uint16_t>(port_));
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
            ::close(fd);
            if (up) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~CdnServer() { process_.kill_and_wait(); }

    void answer(const std::string& name, const std::string& http) {
        std::ofstream(dir_ / name, std::ios::binary) << http;
    }
    std::string url(const std::string& name) const {
        return "https://cdn.modrinth.com:" + std::to_string(port_) + "/" + name;
    }
    fs::path ca_file() const { return dir_ / "cert.pem"; }

private:
    fs::path dir_;
    int port_;
    ChildProcess process_;
};

class ModInstallTest : public test::ServerPartyTest {
protected:
    void SetUp() override {
        ServerPartyTest::SetUp();
        host_ = host;
        member_ = user("member");
        party_ = server_party();
        join(party_, member_);
    }

    json install(std::int32_t who, const std::string& url, const std::string& filename = "mod.jar",
                 const std::string& loader = "fabric") const {
        return args(who, {{"partyId", party_}, {"jarUrl", url}, {"filename", filename}, {"loader", loader}});
    }

    // The party's SFTP settings row and its stored password.
    void sftp_row(int port, const std::string& base) {
        auto ctx = test::routine_ctx(*backend_);
        ensure_party_sftp_table(ctx);
        exec(
            "REPLACE INTO party_sftp_configs (party_id, protocol, host, port, username, base_path, "
            "password_keychain_key) VALUES (?, 'sftp', '127.0.0.1', ?, ?, ?, ?)",
            party_, port, std::string(test::SftpTestServer::kUser), base, "party-sftp-" + std::to_string(party_));
        store_bound_password(kSftpCredentialService, party_sftp_key(party_), test::SftpTestServer::kPassword,
                             {"127.0.0.1", port, std::string(test::SftpTestServer::kUser)});
    }
    // The party's SFTP settings point at `server`; the CDN's name leads to
    // the loopback server, whose certificate the download trusts.
    void configure(const test::SftpTestServer& server, const CdnServer& cdn) {
        sftp_row(server.port(), "/");
        ::setenv("QZN_MOD_CA_FILE", cdn.ca_file().c_str(), 1);
        backend_->runtime.states.find<NetworkSettings>()->preview_host_map = "cdn.modrinth.com=127.0.0.1";
        backend_->runtime.states.find<NetworkSettings>()->ssh_known_hosts = server.settings().ssh_known_hosts;
    }

    std::int32_t host_ = 0, member_ = 0;
    std::int64_t party_ = 0;
};

TEST(ModFileNames, SanitizeKeepsLettersDigitsAndSevenMarks) {
    EXPECT_EQ(sanitize_file_name("My Mod [1.2] (été)+x_y-z.jar"), "My Mod 1.2 (été)+x_y-z.jar");
    EXPECT_EQ(sanitize_file_name("a/b\\c:*?\"<>|"), "abc");
    EXPECT_EQ(sanitize_file_name("日本語 ٣.zip"), "日本語 ٣.zip");
    EXPECT_EQ(sanitize_file_name("[]{}"), "");
    EXPECT_EQ(url_error_text("x"), "URL invalide : x");
    EXPECT_EQ(http_client_error_text("y"), "HTTP client : y");
}

// Every refusal that comes before the download: nothing is fetched and the
// server is never reached.
TEST_F(ModInstallTest, RefusesBadInputBeforeAnyDownload) {
    const std::string ok_url = "https://cdn.modrinth.com/data/x/mod.jar";
    const struct {
        std::int32_t who;
        std::string url, filename, loader, error;
    } cases[] = {
        {member_, ok_url, "mod.jar", "fabric", "Permission MANAGE_SERVER requise pour l'accès SFTP."},
        {host_, "HTTPS://cdn.modrinth.com/mod.jar", "mod.jar", "fabric", "URL doit être en HTTPS."},
        {host_, "http://cdn.modrinth.com/mod.jar", "mod.jar", "fabric", "URL doit être en HTTPS."},
        {host_, "https://evil.example/mod.jar", "mod.jar", "fabric",
         std::string("Domaine non autorisé pour le download (evil.example). ") + kAllowList},
        {host_, "https://x.cdn.modrinth.com/mod.jar", "mod.jar", "fabric",
         std::string("Domaine non autorisé pour le download (x.cdn.modrinth.com). ") + kAllowList},
        {host_, ok_url + "?x=1", "mod.jar", "fabric", "Seuls les fichiers .jar / .zip sont installables."},
        {host_, ok_url, "C:\\mods\\", "fabric", "Nom de fichier invalide."},
        {host_, ok_url, "[]", "fabric", "Nom de fichier invalide."},
        {host_, ok_url, "..", "fabric", "Nom de fichier invalide."},
        {host_, ok_url, std::string(129, 'a'), "fabric", "Nom de fichier trop long (max 128)."},
        {host_, ok_url, "mod.jar", "foo", "Loader inconnu : foo. Aucun dossier cible déterminé."},
        {host_, ok_url, "a..b.jar", "fabric", "Le chemin ne peut pas contenir '..'."},
    };
    sftp_row(1, "/srv/game");
    for (const auto& c : cases) {
        EXPECT_EQ(err("party_sftp_install_modrinth", install(c.who, c.url, c.filename, c.loader)), c.error)
            << c.url << " " << c.filename << " " << c.loader;
    }
}

// The CDN itself: a success is written into the loader's folder, replacing a
// file of that name; failures of the download leave the server untouched.
TEST_F(ModInstallTest, DownloadsOverHttpsAndWritesIntoTheLoaderFolder) {
    test::SftpTestServer server;
    CdnServer cdn(fs::temp_directory_path() / ("qzn-mod-cdn-" + std::to_string(::getpid())));
    configure(server, cdn);
    const std::string jar(5000, 'j');
    cdn.answer("good.jar", "HTTP/1.0 200 OK\r\nContent-Length: 5000\r\n\r\n" + jar);
    cdn.answer("missing.jar", "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    cdn.answer("huge.jar", "HTTP/1.0 200 OK\r\nContent-Length: 104857601\r\n\r\nxx");
    // A redirect to a host off the list is refused before that host is asked anything.
    cdn.answer("moved.jar", "HTTP/1.0 302 Found\r\nLocation: https://evil.example/b.jar\r\nContent-Length: 0\r\n\r\n");
    cdn.answer("plain.jar",
               "HTTP/1.0 302 Found\r\nLocation: http://cdn.modrinth.com/b.jar\r\nContent-Length: 0\r\n\r\n");

    EXPECT_EQ(err("party_sftp_install_modrinth", install(host_, cdn.url("moved.jar"))),
              std::string("Domaine non autorisé pour le download (evil.example). ") + kAllowList);
    EXPECT_EQ(err("party_sftp_install_modrinth", install(host_, cdn.url("plain.jar"))), "URL doit être en HTTPS.");
    EXPECT_EQ(err("party_sftp_install_modrinth", install(host_, cdn.url("missing.jar"))),
              "HTTP 404 Not Found sur " + cdn.url("missing.jar"));
    EXPECT_EQ(err("party_sftp_install_modrinth", install(host_, cdn.url("huge.jar"))),
              "Fichier trop gros (104857601 octets, max 104857600).");
    EXPECT_FALSE(fs::exists(server.root() / "plugins"));
    EXPECT_FALSE(fs::exists(server.root() / "mods"));

    fs::create_directories(server.root() / "plugins");
    std::ofstream(server.root() / "plugins" / "Good Mod 1.0.jar") << "old";
    const auto reply =
        ok("party_sftp_install_modrinth", install(host_, cdn.url("good.jar"), "C:\\dl\\Good Mod [1.0].jar", " PAPER "));
    EXPECT_EQ(reply, (json{{"installed_path", "/plugins/Good Mod 1.0.jar"}, {"size_bytes", 5000}}));
    EXPECT_EQ(test::keys_of(reply), (std::vector<std::string>{"installed_path", "size_bytes"}));
    std::ifstream written(server.root() / "plugins" / "Good Mod 1.0.jar", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), jar);

    // A loader folder that is a link out of the base receives nothing.
    sftp_row(server.port(), "/srv/game");
    fs::create_directories(server.root() / "srv/game");
    fs::create_directories(server.root() / "srv/other");
    fs::create_directory_symlink("../other", server.root() / "srv/game/mods");
    EXPECT_EQ(err("party_sftp_install_modrinth", install(host_, cdn.url("good.jar"))),
              "Chemin hors base autorisée (/srv/other/mod.jar doit être sous /srv/game).");
    EXPECT_FALSE(fs::exists(server.root() / "srv/other/mod.jar"));
    ::unsetenv("QZN_MOD_CA_FILE");
}

}  // namespace
}  // namespace qzn
