/*
 * Runs openssl and socat as child processes, so that tests talk real TLS over loopback. Both
 * constructors keep one order: write a certificate into the directory, start the child on a port
 * found free beforehand, then wait until that port accepts connections. One server answers from
 * files in its directory, the other passes the decrypted bytes to an in-process route server. The
 * destructors stop the child and leave the directory to the caller.
 */
#include "mods_cdn_support.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "support/free_port.hpp"
#include "support/slow_factor.hpp"

namespace qzn::test {

namespace fs = std::filesystem;

namespace {

// The certificate is self-signed, so cert.pem is both what the server presents and what the client
// can trust as its authority. Hosts a and b give the names "DNS:a,DNS:b"; the list must not be
// empty, because front() supplies the common name.
void make_certificate(const fs::path& dir, const std::vector<std::string>& hosts) {
    fs::create_directories(dir);
    std::string names;
    for (const auto& host : hosts) names += (names.empty() ? "DNS:" : ",DNS:") + host;
    run_program({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                 "/CN=" + hosts.front(), "-addext", "subjectAltName=" + names, "-keyout", (dir / "key.pem").string(),
                 "-out", (dir / "cert.pem").string()},
                std::chrono::seconds(60));
}

// Returns quietly when the deadline passes, so a child that never came up shows later as a failed
// request.
void wait_until_listening(int port) {
    const auto until = std::chrono::steady_clock::now() + qzn::test::scaled(std::chrono::seconds(10));
    while (std::chrono::steady_clock::now() < until) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        ::close(fd);
        if (up) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace

ModCdnServer::ModCdnServer(const fs::path& dir, const std::vector<std::string>& hosts)
    : dir_(dir), port_(free_tcp_port()) {
    make_certificate(dir_, hosts);
    // The directory and address travel as bash arguments, which spares quoting them, and exec puts
    // openssl in the shell's process so that the kill reaches it.
    process_ = spawn_process({"bash", "-c",
                              "cd -- \"$1\" && exec openssl s_server -quiet -HTTP -accept \"$2\" "
                              "-cert cert.pem -key key.pem",
                              "bash", dir_.string(), "127.0.0.1:" + std::to_string(port_)},
                             true);
    wait_until_listening(port_);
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

// routes_ is declared before front_, so its port is known when socat starts.
CatalogueFake::CatalogueFake(const fs::path& dir, const std::string& host, RouteHttpServer::Handler handler)
    : dir_(dir), host_(host), routes_(std::move(handler)), port_(free_tcp_port()) {
    make_certificate(dir_, {host});
    front_ = spawn_process({"socat",
                            "OPENSSL-LISTEN:" + std::to_string(port_) +
                                ",bind=127.0.0.1,reuseaddr,fork,verify=0,cert=" + (dir_ / "cert.pem").string() +
                                ",key=" + (dir_ / "key.pem").string(),
                            "TCP:127.0.0.1:" + std::to_string(routes_.port())},
                           true);
    wait_until_listening(port_);
}

CatalogueFake::~CatalogueFake() {
    front_.kill_and_wait();
}

}  // namespace qzn::test
