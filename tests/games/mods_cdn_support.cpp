#include "mods_cdn_support.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "support/free_port.hpp"

namespace qzn::test {

namespace fs = std::filesystem;

ModCdnServer::ModCdnServer(const fs::path& dir, const std::vector<std::string>& hosts)
    : dir_(dir), port_(free_tcp_port()) {
    fs::create_directories(dir_);
    std::string names;
    for (const auto& host : hosts) names += (names.empty() ? "DNS:" : ",DNS:") + host;
    run_program({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                 "/CN=" + hosts.front(), "-addext", "subjectAltName=" + names, "-keyout", (dir_ / "key.pem").string(),
                 "-out", (dir_ / "cert.pem").string()},
                std::chrono::seconds(60));
    process_ = spawn_process({"bash", "-c",
                              "cd -- \"$1\" && exec openssl s_server -quiet -HTTP -accept \"$2\" "
                              "-cert cert.pem -key key.pem",
                              "bash", dir_.string(), "127.0.0.1:" + std::to_string(port_)},
                             true);
    for (int i = 0; i < 200; ++i) {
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

ModCdnServer::~ModCdnServer() {
    process_.kill_and_wait();
}

void ModCdnServer::answer(const std::string& name, const std::string& http) const {
    std::ofstream(dir_ / name, std::ios::binary) << http;
}

void ModCdnServer::file(const std::string& name, const std::string& body) const {
    answer(name, "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
}

std::string ModCdnServer::url(const std::string& host, const std::string& name) const {
    return "https://" + host + ":" + std::to_string(port_) + "/" + name;
}

}  // namespace qzn::test
