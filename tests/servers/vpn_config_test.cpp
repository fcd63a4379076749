/*
 * Exercises vpn_save_config, which turns a peer record and the stored private key into a WireGuard
 * tunnel file, and vpn_get_conf_path, which tells where that file is. A save has to get past the
 * argument reader, the checks of the peer values and the lookup of the stored key before the file
 * changes. The refusal tests fail one of these at a time and then look at the disk, so the rest of
 * their input must be valid. The last test leaves the commands aside and checks how the folder is
 * chosen.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/app_paths.hpp"
#include "servers/vpn_config.hpp"
#include "vpn_support.hpp"

namespace qzn {
namespace {

namespace fs = std::filesystem;

constexpr const char* kStoredKey = "yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=";
constexpr const char* kServerKey = "c2VydmVyIHB1YmxpYyBrZXkgb2YgMzIgYnl0ZXMhISE=";

class VpnConfigTest : public test::VpnTest {
protected:
    json save(const json& record) { return ok("vpn_save_config", json{{"peer", record}}); }
    std::string save_error(const json& record) { return err("vpn_save_config", json{{"peer", record}}); }
    // Takes the record by value and returns the changed copy, so a case never alters another's
    // peer. A field set to null stays in the record; leaving one out needs erase.
    json with(json record, const json& fields) {
        for (const auto& [k, v] : fields.items()) record[k] = v;
        return record;
    }
};

// Builds the whole file text, so a comparison covers line order too. interface_extra is empty or a
// full line with its own newline; without that newline the blank line before [Peer] would be lost.
std::string expected_file(const std::string& interface_extra, const std::string& endpoint,
                          const std::string& keepalive) {
    return std::string("[Interface]\nPrivateKey = ") + kStoredKey + "\nAddress = 10.8.0.124/32\n" + interface_extra +
           "\n[Peer]\nPublicKey = " + kServerKey + "\nEndpoint = " + endpoint +
           "\nAllowedIPs = 10.8.0.0/24\nPersistentKeepalive = " + keepalive + "\n";
}

TEST_F(VpnConfigTest, WritesTheTunnelFileFromThePeerAndTheStoredKey) {
    store_key_text(kStoredKey);
    EXPECT_EQ(ok("vpn_get_conf_path"), nullptr);
    const std::string endpoint = "192.0.2.1:51820";
    // A null dns leaves the DNS line out while an empty one writes it with no value; a null
    // keepalive becomes 25 while 0 stays 0. A record may also be an array, read by position: key,
    // endpoint, client_ip, allowed_ips, dns, keepalive.
    const struct {
        json record;
        std::string file;
    } cases[] = {
        {peer(), expected_file("", endpoint, "25")},
        {with(peer(), {{"dns", nullptr}, {"keepalive", nullptr}}), expected_file("", endpoint, "25")},
        {with(peer(), {{"dns", ""}}), expected_file("DNS = \n", endpoint, "25")},
        {with(peer(), {{"dns", "1.1.1.1, 9.9.9.9"}, {"keepalive", 0}}),
         expected_file("DNS = 1.1.1.1, 9.9.9.9\n", endpoint, "0")},
        {with(peer(), {{"keepalive", 65535}}), expected_file("", endpoint, "65535")},
        // Values are written as sent: no trimming, no check of their forms.
        {peer(" 192.0.2.1:51820 "), expected_file("", " 192.0.2.1:51820 ", "25")},
        {with(peer(), {{"extra", "ignored"}, {"PostUp", "ignored too"}}), expected_file("", endpoint, "25")},
        {json::array({kServerKey, endpoint, "10.8.0.124/32", "10.8.0.0/24", nullptr, nullptr}),
         expected_file("", endpoint, "25")},
        {json::array({kServerKey, endpoint, "10.8.0.124/32", "10.8.0.0/24", "10.8.0.1", 7}),
         expected_file("DNS = 10.8.0.1\n", endpoint, "7")},
    };
    // Each save writes over the file of the case before, and the full text is compared, so the
    // tail of a longer earlier file would show.
    for (const auto& c : cases) {
        const json path = save(c.record);
        EXPECT_EQ(path, conf_path().string()) << c.record.dump();
        EXPECT_EQ(test::read_file(conf_path()), c.file) << c.record.dump();
        EXPECT_EQ(ok("vpn_get_conf_path"), path);
    }
    // Nine lines without DNS, the last one ended too.
    save(peer());
    const std::string text = test::read_file(conf_path());
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 9);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    // lstat looks at the path itself, so a symbolic link there would fail the regular-file check.
    // The mask 07777 keeps the set-id and sticky bits beside the permissions, and the mode must be
    // exactly 0600 because the file holds the private key.
    struct stat info {};
    ASSERT_EQ(::lstat(conf_path().c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0600U);
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

// The key is stored first so that its absence cannot be the reason for a refusal. Nothing is saved
// beforehand, hence the check that no file exists after each case.
TEST_F(VpnConfigTest, PeerRefusedByTheArgumentReader) {
    store_key_text(kStoredKey);
    const std::string prefix = "invalid args `peer` for command `vpn_save_config`: ";
    // args is the complete argument object, since the first case lacks peer itself. For keepalive,
    // 65536 and -1 are refused by value, 2.5 and the text 25 by type. An array needs exactly 6
    // elements: 5 fail although the keepalive left out could have been null.
    const struct {
        json args;
        std::string inner;
    } cases[] = {
        {json::object(), "command vpn_save_config missing required key peer"},
        {{{"peer", "x"}}, "invalid type: string \"x\", expected struct VpnPeerConfig"},
        {{{"peer", with(peer(), {{"keepalive", 65536}})}}, "invalid value: integer `65536`, expected u16"},
        {{{"peer", with(peer(), {{"keepalive", -1}})}}, "invalid value: integer `-1`, expected u16"},
        {{{"peer", with(peer(), {{"keepalive", 2.5}})}}, "invalid type: floating point `2.5`, expected u16"},
        {{{"peer", with(peer(), {{"keepalive", "25"}})}}, "invalid type: string \"25\", expected u16"},
        {{{"peer", with(peer(), {{"endpoint", 5}})}}, "invalid type: integer `5`, expected a string"},
        {{{"peer", with(peer(), {{"dns", false}})}}, "invalid type: boolean `false`, expected a string"},
        {{{"peer", with(peer(), {{"client_ip", nullptr}})}}, "invalid type: null, expected a value"},
        {{{"peer",
           [] {
               // erase removes the field altogether, which gives the missing-field error;
               // client_ip set to null in the case above is a type error instead.
               json p = peer();
               p.erase("allowed_ips");
               return p;
           }()}},
         "missing field `allowed_ips`"},
        {{{"peer", json::array({kServerKey, "e", "c", "a", nullptr})}},
         "invalid length 5, expected struct VpnPeerConfig with 6 elements"},
        {{{"peer", json::array({kServerKey, "e", "c", "a", nullptr, 25, 1})}},
         "invalid length 7, expected struct VpnPeerConfig with 6 elements"},
        {{{"peer", json::array({kServerKey, "e", "c", "a", nullptr, 65536})}},
         "invalid value: integer `65536`, expected u16"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(err("vpn_save_config", c.args), prefix + c.inner) << c.args.dump();
        EXPECT_FALSE(fs::exists(conf_path())) << c.args.dump();
    }
}

// Starts from a good file, so the comparison after each refusal shows that it stayed as it was. A
// newline inside a value would begin a line of its own in the tunnel file, as PostUp does in the
// dns case.
TEST_F(VpnConfigTest, ControlCharactersInAPeerValueWriteNothing) {
    store_key_text(kStoredKey);
    save(peer());
    const std::string before = test::read_file(conf_path());
    const struct {
        const char* key;
        // A std::string can carry the zero byte of the server_public_key case: with its length
        // given as 7 it keeps all of the text, where a C string would end after 3 characters.
        std::string value;
    } cases[] = {
        {"dns", "1.1.1.1\nPostUp = touch /tmp/owned"},
        {"endpoint", "192.0.2.1:51820\n"},
        {"client_ip", "10.8.0.124/32\r"},
        {"allowed_ips", "10.8.0.0/24\t"},
        {"server_public_key", std::string("key\0key", 7)},
        {"endpoint", "host\x7f:1"},
    };
    for (const auto& c : cases) {
        // This error ends at the field name, while a malformed value also gets a hint in brackets.
        // An endpoint with a newline at its end is thus refused for the control character, not for
        // its form.
        EXPECT_EQ(save_error(with(peer(), {{c.key, c.value}})), std::string("Valeur de peer invalide : ") + c.key)
            << c.key;
        EXPECT_EQ(test::read_file(conf_path()), before) << c.key;
    }
}

// Every value must have its WireGuard form before anything is written:
// wg-quick, run as root, reads the values back with its own shell parsing.
TEST_F(VpnConfigTest, MalformedPeerValuesWriteNothing) {
    store_key_text(kStoredKey);
    save(peer());
    const std::string before = test::read_file(conf_path());
    const std::string key =
        "Valeur de peer invalide : server_public_key (clé WireGuard attendue : 44 caractères Base64)";
    const std::string endpoint = "Valeur de peer invalide : endpoint (hôte:port attendu, port de 1 à 65535)";
    const std::string client_ip = "Valeur de peer invalide : client_ip (adresse IP attendue, avec ou sans /préfixe)";
    const std::string allowed_ips =
        "Valeur de peer invalide : allowed_ips (plages adresse/préfixe séparées par des virgules, 1024 au plus)";
    const std::string dns = "Valeur de peer invalide : dns (adresses IP ou noms de domaine séparés par des virgules)";
    const auto ranges = [](std::size_t n) {
        std::string text;
        for (std::size_t i = 0; i < n; ++i) text += (i ? "," : "") + fmt::format("10.{}.{}.0/24", i / 256, i % 256);
        return text;
    };
    // Several cases sit one step past a limit: /33 for IPv4, /129 for IPv6, ports 0 and 65536.
    // Among the keys, 44 Base64 characters without padding hold 33 bytes; 43 characters and one =
    // hold 258 bits, so the last 2 must be zero, and B (value 1) sets one of them.
    const struct {
        const char* key;
        std::string value;
        std::string error;
    } cases[] = {
        {"allowed_ips", std::string(200000, 'A'), allowed_ips},
        {"allowed_ips", ranges(1025), allowed_ips},
        {"allowed_ips", "10.8.0.0/33", allowed_ips},
        {"allowed_ips", "10.8.0.0/24,", allowed_ips},
        {"allowed_ips", "10.8.0.0/24 # PostUp", allowed_ips},
        {"allowed_ips", "", allowed_ips},
        {"server_public_key", "short", key},
        {"server_public_key", std::string(44, 'A'), key},                        // no "=" at the end
        {"server_public_key", std::string(42, 'A') + "B=", key},                 // bits past the 32 bytes
        {"server_public_key", std::string(kServerKey).replace(5, 1, "-"), key},  // not Base64
        {"server_public_key", "__SERVER_PUBKEY_NOT_CONFIGURED__", key},
        {"endpoint", "192.0.2.1", endpoint},
        {"endpoint", "192.0.2.1:0", endpoint},
        {"endpoint", "192.0.2.1:65536", endpoint},
        {"endpoint", "vpn.example.com:51820 = x", endpoint},
        {"endpoint", "fd00::1:51820", endpoint},  // an IPv6 host goes in brackets
        {"endpoint", "-vpn.example.com:51820", endpoint},
        {"endpoint", std::string(300, 'a') + ":51820", endpoint},
        {"client_ip", "10.8.0.124/32; rm", client_ip},
        {"client_ip", "10.8.0.300/32", client_ip},
        {"client_ip", "fd00::2/129", client_ip},
        {"dns", "résolveur ☃", dns},
        {"dns", "1.1.1.1, $(id)", dns},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(save_error(with(peer(), {{c.key, c.value}})), c.error) << c.key << " " << c.value.substr(0, 60);
        EXPECT_EQ(test::read_file(conf_path()), before) << c.key;
    }
    // The forms WireGuard reads, written as they were sent.
    const struct {
        const char* key;
        std::string value;
        // The expected line includes its newline, so nothing may follow the value. A key sent with
        // a leading blank shows two blanks after the equals sign.
        std::string line;
    } accepted[] = {
        {"endpoint", "[2001:db8::1]:51820", "Endpoint = [2001:db8::1]:51820\n"},
        {"endpoint", "vpn.example.com:1", "Endpoint = vpn.example.com:1\n"},
        {"client_ip", "10.8.0.124", "Address = 10.8.0.124\n"},
        {"client_ip", "10.8.0.124/24, fd00::2/64", "Address = 10.8.0.124/24, fd00::2/64\n"},
        {"allowed_ips", "0.0.0.0/0, ::/0", "AllowedIPs = 0.0.0.0/0, ::/0\n"},
        {"allowed_ips", ranges(1024), "AllowedIPs = " + ranges(1024) + "\n"},
        {"dns", "1.1.1.1, 2606:4700::1111, lan.example", "DNS = 1.1.1.1, 2606:4700::1111, lan.example\n"},
        {"server_public_key", std::string(" ") + kServerKey, std::string("PublicKey =  ") + kServerKey + "\n"},
    };
    for (const auto& c : accepted) {
        save(with(peer(), {{c.key, c.value}}));
        EXPECT_NE(test::read_file(conf_path()).find(c.line), std::string::npos) << c.key << " " << c.value;
    }
}

TEST_F(VpnConfigTest, WithoutAStoredKeyTheOldFileStays) {
    test::write_file(conf_path(), "old content\n");
    EXPECT_EQ(save_error(peer()), "Aucune clé VPN — appelle vpn_generate_keypair d'abord");
    EXPECT_EQ(test::read_file(conf_path()), "old content\n");
    // The stored text goes into the file as it is, neither decoded nor checked.
    store_key_text("not Base64 at all");
    save(peer());
    EXPECT_NE(test::read_file(conf_path()).find("PrivateKey = not Base64 at all\n"), std::string::npos);
    // A generated key is the one written.
    const json pair = ok("vpn_generate_keypair");
    save(peer());
    EXPECT_NE(test::read_file(conf_path()).find("PrivateKey = " + pair["private_key"].get<std::string>() + "\n"),
              std::string::npos);
}

TEST_F(VpnConfigTest, ALinkAtThePathIsReplacedNotFollowed) {
    store_key_text(kStoredKey);
    const fs::path elsewhere = test::unique_temp_folder("qzn-vpn-victim");
    const fs::path victim = elsewhere / "victim";
    // The mode is set explicitly after this, so the umask plays no part. As 0644 differs from the
    // 0600 of a tunnel file, a mode change made through the link would be noticed like a change of
    // content.
    test::write_file(victim, "victim\n");
    ::chmod(victim.c_str(), 0644);
    fs::create_symlink(victim, conf_path());
    EXPECT_EQ(ok("vpn_get_conf_path"), conf_path().string());  // the link leads to a file
    save(peer());
    EXPECT_EQ(test::read_file(victim), "victim\n");
    struct stat info {};
    ASSERT_EQ(::stat(victim.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644U);
    // stat would follow a link still standing here and report its target as a regular file, hence
    // lstat.
    ASSERT_EQ(::lstat(conf_path().c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0600U);
    EXPECT_EQ(test::read_file(conf_path()), expected_file("", "192.0.2.1:51820", "25"));

    // A link to nothing is no file: the path query answers null.
    fs::remove(conf_path());
    fs::create_symlink(elsewhere / "missing", conf_path());
    EXPECT_EQ(ok("vpn_get_conf_path"), nullptr);
    fs::remove_all(elsewhere);
}

TEST_F(VpnConfigTest, AFolderThatCannotHoldTheFile) {
    store_key_text(kStoredKey);
    // A regular file stands where the folder should be, so nothing can be created below it and the
    // system's text for ENOTDIR ends the error. The path query treats the same state as no file
    // and answers null.
    const fs::path file = folder_ / "a-file";
    test::write_file(file, "");
    vpn().tunnel_folder = file.string();
    EXPECT_EQ(save_error(peer()), "Écriture fichier VPN conf : Not a directory");
    EXPECT_EQ(ok("vpn_get_conf_path"), nullptr);
}

// The file lives in a folder of its own, in the runtime folder or else the
// temporary folder, never below the data folder the page's file commands
// reach.
TEST(TunnelConfigPath, AFolderOfItsOwnInTheRuntimeFolderElseTheTemporaryFolder) {
    // The value is copied at once, since a later setenv may leave the pointer from getenv stale.
    // Afterwards runtime is compared with null alone, to tell an unset variable from an empty one.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved = runtime ? runtime : "";
    // The effective user id in the name gives users who share the temporary folder different
    // folders.
    const std::string own = "quenzo-vpn-" + std::to_string(::geteuid());
    VpnSettings settings;
    ::setenv("XDG_RUNTIME_DIR", "/run/user/4242", 1);
    EXPECT_EQ(tunnel_config_path(settings), fs::path("/run/user/4242") / own / "quenzo-vpn.conf");
    EXPECT_EQ(tunnel_folder_path(settings), fs::path("/run/user/4242") / own);
    // A relative runtime folder is not one, nor is a missing one.
    for (const char* value : {"run/user", static_cast<const char*>(nullptr)}) {
        // Null stands for an unset variable, as setenv cannot take a null value.
        if (value)
            ::setenv("XDG_RUNTIME_DIR", value, 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        EXPECT_EQ(tunnel_config_path(settings), paths::temp_dir() / own / "quenzo-vpn.conf");
    }
    // A folder from the settings is used as given, with no per-user folder added below it.
    settings.tunnel_folder = "/somewhere";
    EXPECT_EQ(tunnel_config_path(settings), fs::path("/somewhere/quenzo-vpn.conf"));
    // The environment belongs to the whole process, so the variable is put back for tests that run
    // later.
    if (runtime)
        ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace qzn
