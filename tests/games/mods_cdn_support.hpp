#pragma once
// A loopback HTTPS server standing for the mod catalogue's file hosts:
// `openssl s_server -HTTP` answers each path with the file of that name,
// which holds the whole HTTP answer. Its certificate names both hosts and is
// the client's only trusted authority while a test runs.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/child_process.hpp"
#include "support/http_server.hpp"

namespace qzn::test {

class ModCdnServer {
public:
    ModCdnServer(const std::filesystem::path& dir, const std::vector<std::string>& hosts);
    ~ModCdnServer();
    ModCdnServer(const ModCdnServer&) = delete;
    ModCdnServer& operator=(const ModCdnServer&) = delete;

    // Stores the whole HTTP answer given for /name.
    void answer(const std::string& name, const std::string& http) const;
    // A 200 answer carrying `body` with its length.
    void file(const std::string& name, const std::string& body) const;
    std::string url(const std::string& host, const std::string& name) const;
    std::filesystem::path ca_file() const { return dir_ / "cert.pem"; }
    int port() const { return port_; }

private:
    std::filesystem::path dir_;
    int port_;
    ChildProcess process_;
};

// The catalogue's REST service: a route server behind a TLS front (socat)
// whose certificate names `host`, so requests and their heads can be read.
class CatalogueFake {
public:
    CatalogueFake(const std::filesystem::path& dir, const std::string& host, RouteHttpServer::Handler handler);
    ~CatalogueFake();
    CatalogueFake(const CatalogueFake&) = delete;
    CatalogueFake& operator=(const CatalogueFake&) = delete;

    std::string base() const { return "https://" + host_ + ":" + std::to_string(port_) + "/v1"; }
    std::filesystem::path ca_file() const { return dir_ / "cert.pem"; }
    const RouteHttpServer& routes() const { return routes_; }

private:
    std::filesystem::path dir_;
    std::string host_;
    RouteHttpServer routes_;
    int port_;
    ChildProcess front_;
};

}  // namespace qzn::test
