// The tunnel commands' refusals and failure forms, with stand-in programs on
// the search path; the tunnel itself comes up in vpn_tunnel_netns_test.cpp.
#include <gtest/gtest.h>

#include <future>
#include <vector>

#include "party_support.hpp"
#include "servers/vpn_tunnel.hpp"
#include "support/slow_factor.hpp"
#include "vpn_support.hpp"

namespace qzn {
namespace {

namespace fs = std::filesystem;

const json kDisconnected = {
    {"status", "disconnected"}, {"interface", nullptr}, {"ip", nullptr}, {"rx_bytes", 0}, {"tx_bytes", 0}};

class VpnTunnelTest : public test::VpnTest {
protected:
    void write_conf(const std::string& address_line = "Address = 10.8.0.124/32") {
        test::write_file(conf_path(), "[Interface]\nPrivateKey = x\n" + address_line + "\n");
    }
    // A recorded connected tunnel, as a successful start leaves it.
    void record_connected() {
        manager().with_status([](VpnStatus& s) {
            s.status = VpnState::Connected;
            s.ip = "10.8.0.124";
            s.rx_bytes = 11;
            s.tx_bytes = 22;
        });
    }
    json status() { return ok("vpn_get_status"); }
};

TEST_F(VpnTunnelTest, StatusStartsDisconnected) {
    const json first = status();
    EXPECT_EQ(first, kDisconnected);
    EXPECT_EQ(test::keys_of(first), (std::vector<std::string>{"status", "interface", "ip", "rx_bytes", "tx_bytes"}));
}

TEST_F(VpnTunnelTest, RefusalsThatRunNothing) {
    test::StandInPath path;
    path.add("wg-quick", "exit 1");
    // No file: nothing runs and the status reads "error".
    EXPECT_EQ(err("vpn_start"), "Fichier VPN conf introuvable — génère et sauvegarde la config d'abord");
    EXPECT_FALSE(path.ran("wg-quick"));
    EXPECT_EQ(status()["status"], "error");
    // A link to nothing is no file either.
    fs::create_symlink(folder_ / "missing", conf_path());
    EXPECT_EQ(err("vpn_start"), "Fichier VPN conf introuvable — génère et sauvegarde la config d'abord");
    EXPECT_FALSE(path.ran("wg-quick"));
    fs::remove(conf_path());
    // While connected a second start runs nothing and changes nothing.
    write_conf();
    record_connected();
    const json before = status();
    EXPECT_EQ(err("vpn_start"), "VPN déjà connecté");
    EXPECT_FALSE(path.ran("wg-quick"));
    EXPECT_EQ(status(), before);
}

TEST_F(VpnTunnelTest, WgQuickThatCannotBeFound) {
    test::StandInPath path;  // holds no wg-quick
    write_conf();
    EXPECT_EQ(err("vpn_start"), "wg-quick up : program not found");
    EXPECT_EQ(status()["status"], "error");
    record_connected();
    EXPECT_EQ(err("vpn_stop"), "wg-quick down : program not found");
    // A failed stop leaves all but the status as it was.
    const json after = status();
    EXPECT_EQ(after["status"], "error");
    EXPECT_EQ(after["ip"], "10.8.0.124");
    EXPECT_EQ(after["rx_bytes"], 11);
    EXPECT_EQ(after["tx_bytes"], 22);
}

TEST_F(VpnTunnelTest, FailureMessagesOfWgQuick) {
    const std::string snow_500 = [] {
        std::string s;
        for (int i = 0; i < 500; ++i) s += "é";
        return s;
    }();
    const std::string snow_300 = snow_500.substr(0, 600);
    const struct {
        std::string body;
        std::string detail;
    } cases[] = {
        // 500 characters of error output: the first 300 characters (code
        // points, not bytes) enter the message.
        {"printf '" + snow_500 + "' >&2; exit 1", snow_300},
        {"printf 'out only\\n'; exit 2", "out only\n"},
        {"printf 'ignored out'; printf '  err kept as is \\n' >&2; exit 3", "  err kept as is \n"},
        {"exit 4", ""},
        {"printf 'a\\377b' >&2; exit 1",
         "a\xEF\xBF\xBD"
         "b"},
        {"kill -9 $$", ""},
    };
    write_conf();
    for (const auto& c : cases) {
        test::StandInPath path;
        path.add("wg-quick", c.body);
        EXPECT_EQ(err("vpn_start"), "wg-quick up échoué : " + c.detail) << c.body;
        EXPECT_EQ(status()["status"], "error");
        EXPECT_EQ(err("vpn_stop"), "wg-quick down échoué : " + c.detail) << c.body;
        EXPECT_EQ(status()["status"], "error");
    }
}

TEST_F(VpnTunnelTest, WgQuickIsGivenTheActionAndTheFile) {
    test::StandInPath path;
    const fs::path args = folder_ / "args";
    path.add("wg-quick", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + args.string() + "'; exit 1");
    write_conf();
    err("vpn_start");
    EXPECT_EQ(test::read_file(args), "up\n" + conf_path().string() + "\n");
    err("vpn_stop");
    EXPECT_EQ(test::read_file(args), "down\n" + conf_path().string() + "\n");
}

// A wg-quick that never ends (spinning on its file, or waiting on what it
// started) is ended at its time limit, with what it started, and the user
// reads why; the status records the failure.
TEST_F(VpnTunnelTest, WgQuickIsEndedAtItsTimeLimit) {
    vpn().wg_quick_time_limit = std::chrono::milliseconds(300);
    write_conf();
    const char* bodies[] = {
        "while :; do :; done",
        "(while :; do :; done) & wait",        // a child of its own holds the output open
        "exec >&- 2>&-; while :; do :; done",  // no output left to watch
    };
    for (const char* body : bodies) {
        test::StandInPath path;
        path.add("wg-quick", body);
        EXPECT_EQ(err("vpn_start"), "wg-quick up n'a pas fini en 0,3 s : le programme a été arrêté.") << body;
        EXPECT_EQ(status()["status"], "error");
        EXPECT_EQ(err("vpn_stop"), "wg-quick down n'a pas fini en 0,3 s : le programme a été arrêté.") << body;
        EXPECT_EQ(status()["status"], "error");
    }
}

// A peer whose allowed ranges are 200,000 letters, which wg-quick would spin
// on for ever, is refused before a file is written: sixteen starts then find
// no file, and a status read is answered while they run.
TEST_F(VpnTunnelTest, APeerWgQuickWouldSpinOnHoldsNoWorker) {
    store_key_text("yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=");
    test::StandInPath path;
    // Like wg-quick on such a file: no end while a line holds that run.
    path.add("wg-quick",
             "while read -r line; do case $line in *AAAAAAAAAAAAAAAA*) while :; do :; done;; esac; done < \"$2\"");
    json spinning = peer();
    spinning["allowed_ips"] = std::string(200000, 'A');
    EXPECT_EQ(err("vpn_save_config", {{"peer", spinning}}).rfind("Valeur de peer invalide : allowed_ips", 0), 0u);
    std::vector<std::future<test::CallResult>> starts;
    for (int i = 0; i < 16; ++i) starts.push_back(std::async(std::launch::async, [this] { return call("vpn_start"); }));
    auto read = std::async(std::launch::async, [this] { return call("vpn_get_status"); });
    ASSERT_EQ(read.wait_for(test::scaled(std::chrono::seconds(5))), std::future_status::ready);
    EXPECT_TRUE(read.get().ok);
    for (auto& start : starts) {
        EXPECT_EQ(start.get().error(), "Fichier VPN conf introuvable — génère et sauvegarde la config d'abord");
    }
    EXPECT_FALSE(path.ran("wg-quick"));
}

// A tunnel file changed since the save is checked with the save's rules
// before wg-quick sees it: a value wg-quick would spin on, a file too large
// to be a saved one, or a path that is no file is refused, nothing runs and
// the status reads "error". A file the save wrote still starts.
TEST_F(VpnTunnelTest, AFileChangedSinceTheSaveIsCheckedBeforeWgQuick) {
    const std::string resave = " — sauvegarde la config à nouveau";
    const std::string head = "[Interface]\nPrivateKey = x\nAddress = 10.8.0.124/32\n\n[Peer]\n";
    const std::string key = "c2VydmVyIHB1YmxpYyBrZXkgb2YgMzIgYnl0ZXMhISE=";
    const struct {
        std::string text;
        std::string refusal;  // empty: wg-quick runs
    } cases[] = {
        {head + "PublicKey = " + key +
             "\nEndpoint = 192.0.2.1:51820\nAllowedIPs = 10.8.0.0/24, fd00::/64\n"
             "PersistentKeepalive = 25\n",
         ""},
        {"[Interface]\nPrivateKey = x\n", ""},  // no Address line
        {"[Interface]\r\n\r\n# note\r\nDNS =\r\n", ""},
        // Without "=", wg-quick reads the whole line as a key.
        {"[Interface]\r\nAddress 10.8.0.5\r\nDNS =\r\n",
         "Fichier VPN conf invalide ligne 2 : clé que la sauvegarde n'écrit pas" + resave},
        {head + "AllowedIPs = " + std::string(200000, 'A') + "\n",
         "Fichier VPN conf trop volumineux (200073 octets, max 131072)" + resave},
        {head + "AllowedIPs = " + std::string(100000, 'A') + "\n",
         "Fichier VPN conf invalide ligne 6 : valeur AllowedIPs refusée" + resave},
        {head + "endpoint = " + std::string(300, 'a') + ":1\n",
         "Fichier VPN conf invalide ligne 6 : valeur endpoint refusée" + resave},
        {"Address = 10.8.0.5/33\n", "Fichier VPN conf invalide ligne 1 : valeur Address refusée" + resave},
        {head + "PublicKey = short=\n", "Fichier VPN conf invalide ligne 6 : valeur PublicKey refusée" + resave},
        {head + "PersistentKeepalive = 65536\n",
         "Fichier VPN conf invalide ligne 6 : valeur PersistentKeepalive refusée" + resave},
        {head + "PostUp = " + std::string(2000, 'x') + "\n",
         "Fichier VPN conf invalide ligne 6 : ligne trop longue ou caractère de contrôle" + resave},
        {"# " + std::string(2000, 'x') + "\n",
         "Fichier VPN conf invalide ligne 1 : ligne trop longue ou caractère de contrôle" + resave},
        {head + "Endpoint = 192.0.2.1:51820\x01\n",
         "Fichier VPN conf invalide ligne 6 : ligne trop longue ou caractère de contrôle" + resave},
    };
    test::StandInPath path;
    const fs::path runs = folder_ / "runs";
    path.add("wg-quick", "echo run >> '" + runs.string() + "'; exit 0");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 120));
        fs::remove(runs);
        test::write_file(conf_path(), c.text);
        manager().with_status([](VpnStatus& s) { s = VpnStatus{}; });
        const auto result = call("vpn_start");
        if (c.refusal.empty()) {
            EXPECT_TRUE(result.ok) << result.error();
            EXPECT_TRUE(fs::exists(runs));
            continue;
        }
        EXPECT_EQ(result.error(), c.refusal);
        EXPECT_FALSE(fs::exists(runs));
        EXPECT_EQ(status()["status"], "error");
    }
    // A pipe at the file's name would hold the reader and wg-quick alike.
    fs::remove(conf_path());
    ASSERT_EQ(::mkfifo(conf_path().c_str(), 0600), 0);
    EXPECT_EQ(err("vpn_start"), "Chemin invalide (pas un fichier)");
    EXPECT_FALSE(fs::exists(runs));
}

// wg-quick runs the values of its hook keys as root, on up and on down, and
// writes the file back under SaveConfig: a line of a key the save never
// writes is refused for a start and for a stop alike, and wg-quick never
// runs.
TEST_F(VpnTunnelTest, KeysTheSaveNeverWritesAreRefusedForUpAndDown) {
    const std::string resave = " — sauvegarde la config à nouveau";
    const std::string key = "c2VydmVyIHB1YmxpYyBrZXkgb2YgMzIgYnl0ZXMhISE=";
    const std::string interface = "[Interface]\nPrivateKey = x\nAddress = 10.8.0.124/32\n";
    const std::string peer_part = "\n[Peer]\nPublicKey = " + key + "\nEndpoint = 192.0.2.1:51820\n";
    const fs::path mark = folder_ / "hook-ran";
    const std::string touch = "touch " + mark.string();
    const struct {
        std::string text;
        std::size_t line;
    } cases[] = {
        {interface + "PreUp = " + touch + "\n" + peer_part, 4},
        {interface + "PostUp = " + touch + "\n" + peer_part, 4},
        {interface + "PreDown = " + touch + "\n" + peer_part, 4},
        {interface + "PostDown = " + touch + "\n" + peer_part, 4},
        {interface + "SaveConfig = true\n" + peer_part, 4},
        {interface + "postup=" + touch + "\n" + peer_part, 4},
        {interface + "  POSTDOWN   =   " + touch + "\n" + peer_part, 4},
        {interface + "PostUp\n" + peer_part, 4},
        {interface + "PostUp #= " + touch + "\n" + peer_part, 4},
        {interface + "Table = off\n" + peer_part, 4},
        {interface + "MTU = 1280\n" + peer_part, 4},
        {interface + "FwMark = 51820\n" + peer_part, 4},
        {interface + peer_part + "PresharedKey = " + key + "\n", 8},
        {interface + peer_part + "PostUp = " + touch + "\n", 8},
        {"PreUp = " + touch + "\n" + interface, 1},
        {interface + "[Interface2]\nPostUp = " + touch + "\n", 4},
    };
    test::StandInPath path;
    const fs::path runs = folder_ / "runs";
    path.add("wg-quick", "echo run >> '" + runs.string() + "'; exit 0");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        test::write_file(conf_path(), c.text);
        const std::string refusal =
            fmt::format("Fichier VPN conf invalide ligne {} : clé que la sauvegarde n'écrit pas", c.line) + resave;
        for (const char* command : {"vpn_start", "vpn_stop"}) {
            manager().with_status([](VpnStatus& s) { s = VpnStatus{}; });
            EXPECT_EQ(err(command), refusal) << command;
            EXPECT_EQ(status()["status"], "error") << command;
        }
        EXPECT_FALSE(fs::exists(runs));
        EXPECT_FALSE(fs::exists(mark));
    }
    // The file the save writes goes through, for up and for down.
    store_key_text("yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=");
    json saved = peer();
    saved["dns"] = "1.1.1.1, vpn.example";
    saved["keepalive"] = 30;
    ok("vpn_save_config", {{"peer", saved}});
    EXPECT_EQ(ok("vpn_start"), nullptr);
    EXPECT_EQ(ok("vpn_stop"), nullptr);
    EXPECT_EQ(test::read_file(runs), "run\nrun\n");
}

// The tunnel file's folder is the user's alone: one with wider rights is
// narrowed before wg-quick sees the file; a link or another user's folder
// is refused for up and for down.
TEST_F(VpnTunnelTest, TheTunnelFolderIsTheUsersAlone) {
    test::StandInPath path;
    path.add("wg-quick", "exit 0");
    write_conf();
    ASSERT_EQ(::chmod(folder_.c_str(), 0755), 0);
    EXPECT_EQ(ok("vpn_start"), nullptr);
    struct stat info {};
    ASSERT_EQ(::stat(folder_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700U);
    EXPECT_EQ(ok("vpn_stop"), nullptr);

    const fs::path real = test::unique_temp_folder("qzn-vpn-real");
    test::write_file(real / "quenzo-vpn.conf", "[Interface]\nAddress = 10.8.0.124/32\n");
    const fs::path link = folder_ / "link";
    fs::create_symlink(real, link);
    vpn().tunnel_folder = link.string();
    for (const char* command : {"vpn_start", "vpn_stop"}) {
        EXPECT_EQ(err(command), "Fichier VPN conf : Not a directory") << command;
    }
    if (::geteuid() == 0) {
        vpn().tunnel_folder = real.string();
        ASSERT_EQ(::chown(real.c_str(), 65534, 65534), 0);
        for (const char* command : {"vpn_start", "vpn_stop"}) {
            EXPECT_EQ(err(command),
                      "Fichier VPN conf : le dossier " + real.string() + " n'appartient pas à l'utilisateur")
                << command;
        }
    }
    fs::remove_all(real);
}

TEST(ReadConfigAddress, TheFirstAddressLineDecides) {
    const fs::path folder = test::unique_temp_folder("qzn-vpn-address");
    const fs::path file = folder / "quenzo-vpn.conf";
    const struct {
        std::string text;
        std::optional<std::string> address;
    } cases[] = {
        {"[Interface]\nAddress = 10.8.0.124/32\n", "10.8.0.124/32"},
        {"Address=10.8.0.5", "10.8.0.5"},
        {"  \tAddress =  10.8.0.5 \r\nAddress = 10.8.0.6\n", "10.8.0.5"},
        {"Address = 10.8.0.5 = junk\n", "10.8.0.5"},
        {"Address = \n", ""},
        {"AddressPool = 10.8.0.7\n", "10.8.0.7"},  // begins with "Address"
        {"# Address = 10.8.0.9\nAddress = 10.8.0.5\n", "10.8.0.5"},
        // The first Address line without "=" ends the search.
        {"Address 10.8.0.5\nAddress = 10.8.0.6\n", std::nullopt},
        {"address = 10.8.0.5\n", std::nullopt},
        {"[Interface]\nPrivateKey = x\n", std::nullopt},
        {"", std::nullopt},
        {"Address = 10.8.0.5\n\xFF\n", std::nullopt},  // not UTF-8
    };
    for (const auto& c : cases) {
        test::write_file(file, c.text);
        EXPECT_EQ(read_config_address(file), c.address) << c.text;
    }
    EXPECT_EQ(read_config_address(folder / "missing"), std::nullopt);
    fs::remove_all(folder);
}

}  // namespace
}  // namespace qzn
