#pragma once
// The RCON console: sessions opened by server id and kept in the process
// (`RconManager`), one TCP connection per Source-style server, or the address
// and password of a Quake-style server whose every command is one datagram
// exchange. Nothing is written to the database.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "core/module.hpp"
#include "servers/rcon_protocol.hpp"

namespace qzn {

// An authenticated TCP stream; `lock` keeps one command at a time on it.
struct RconTcpLink {
    boost::asio::io_context io;
    rcon::tcp::socket socket{io};
    std::mutex lock;
};

struct RconUdpTarget {
    std::string address;
    std::string password;
};

using RconConnection = std::variant<std::shared_ptr<RconTcpLink>, RconUdpTarget>;

// The open console sessions by server id (exactly as the caller gave it). The
// lock is held for one map operation only, never across network traffic.
class RconManager {
public:
    void insert(const std::string& server_id, RconConnection connection);
    std::optional<RconConnection> find(const std::string& server_id);
    void remove(const std::string& server_id);
    // Removes the session only while it still holds `link` (a newer connect
    // of the same id stays).
    void remove_link(const std::string& server_id, const std::shared_ptr<RconTcpLink>& link);
    bool contains(const std::string& server_id);

private:
    std::mutex mutex_;
    std::map<std::string, RconConnection> sessions_;
};

const ModuleDescriptor& rcon_sessions_module();

}  // namespace qzn
