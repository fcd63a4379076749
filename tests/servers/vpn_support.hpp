#pragma once
// The private network's tests: a back end whose credential service is its
// own (the keyring is shared by every test program of the run) and whose
// tunnel file lives in a folder of its own, and stand-in programs on a
// search path of the test's choosing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "core/vpn_settings.hpp"
#include "platform/credentials.hpp"
#include "servers/vpn_keys.hpp"
#include "servers/vpn_tunnel.hpp"
#include "support/call.hpp"

namespace qzn::test {

namespace fs = std::filesystem;

inline fs::path unique_temp_folder(const std::string& prefix) {
    std::string pattern = (fs::temp_directory_path() / (prefix + ".XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void write_file(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

class VpnTest : public BackendTest {
protected:
    void SetUp() override {
        Settings settings = Settings::from_environment();
        std::random_device device;
        settings.credential_service = "com.quenzo.desktop.vpn-test-" + std::to_string(::getpid()) + "-" +
                                      std::to_string(std::uniform_int_distribution<unsigned>()(device));
        service_ = settings.credential_service;
        const std::string url = database().url();
        backend_ = std::make_unique<Backend>([url] { return url; }, 4, settings);
        folder_ = unique_temp_folder("qzn-vpn");
        vpn().tunnel_folder = folder_.string();
    }
    void TearDown() override {
        try {
            platform::delete_secret(service_, kVpnKeyAccount);
        } catch (const std::exception&) {
        }
        backend_.reset();
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }

    VpnSettings& vpn() { return *backend_->runtime.states.find<VpnSettings>(); }
    VpnManager& manager() { return *backend_->runtime.states.find<VpnManager>(); }
    fs::path conf_path() const { return folder_ / "quenzo-vpn.conf"; }
    void store_key_text(const std::string& text) { platform::set_secret(service_, kVpnKeyAccount, text); }
    std::optional<std::string> stored_key_text() { return platform::get_secret(service_, kVpnKeyAccount); }

    // A peer record of the four required keys.
    static json peer(const std::string& endpoint = "192.0.2.1:51820", const std::string& client_ip = "10.8.0.124/32") {
        return json{{"server_public_key", "c2VydmVyIHB1YmxpYyBrZXkgb2YgMzIgYnl0ZXMhISE="},
                    {"endpoint", endpoint},
                    {"client_ip", client_ip},
                    {"allowed_ips", "10.8.0.0/24"}};
    }

    std::string service_;
    fs::path folder_;
};

// A folder of stand-in programs (shell scripts) that is the whole search
// path while the value lives; the real programs are out of reach.
class StandInPath {
public:
    StandInPath() : dir_(unique_temp_folder("qzn-vpn-path")) {
        const char* path = std::getenv("PATH");
        saved_ = path ? path : "";
        ::setenv("PATH", dir_.c_str(), 1);
    }
    ~StandInPath() {
        ::setenv("PATH", saved_.c_str(), 1);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    StandInPath(const StandInPath&) = delete;
    StandInPath& operator=(const StandInPath&) = delete;

    // A program `name` that runs `body` (sh, builtins only: PATH is this
    // folder) after leaving a mark that it ran.
    void add(const std::string& name, const std::string& body) {
        const auto script = dir_ / name;
        write_file(script, "#!/bin/sh\n: > '" + (dir_ / (name + ".ran")).string() + "'\n" + body + "\n");
        fs::permissions(script, fs::perms::owner_all);
    }
    bool ran(const std::string& name) const { return fs::exists(dir_ / (name + ".ran")); }
    void remove(const std::string& name) { fs::remove(dir_ / name); }

private:
    fs::path dir_;
    std::string saved_;
};

}  // namespace qzn::test
