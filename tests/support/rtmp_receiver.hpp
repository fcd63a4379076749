#pragma once
// A real RTMP receiver for the streaming tests: nginx with its RTMP module,
// started on a free loopback port with a private prefix and configuration.
// Every application records all it receives under the stream's name, so a
// stream key shows up as the file `<prefix>/<application>/<key>.flv`; a
// "live" application records nothing and only serves what is published to
// it (the source of a relay). The server, its files and its folder go when
// the receiver ends.
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/free_port.hpp"
#include "support/slow_factor.hpp"

extern char** environ;

namespace qzn::test {

// True once something accepts TCP connections on the loopback port.
inline bool loopback_port_open(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool open = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return open;
}

class RtmpReceiver {
public:
    // `recorded`: applications that save each stream; `live`: applications
    // that only pass streams on.
    explicit RtmpReceiver(const std::vector<std::string>& recorded = {"one", "two"},
                          const std::vector<std::string>& live = {"source"})
        : port_(static_cast<std::uint16_t>(free_tcp_port())),
          prefix_(std::filesystem::temp_directory_path() /
                  ("qzn-rtmp-" + std::to_string(::getpid()) + "-" + std::to_string(port_))) {
        std::filesystem::create_directories(prefix_);
        std::ofstream config(prefix_ / "nginx.conf");
        // One process that keeps our user: the recordings land in folders we
        // own, and the single server is ended with one signal.
        config << "load_module /usr/lib/nginx/modules/ngx_rtmp_module.so;\n"
               << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
               << "pid " << (prefix_ / "nginx.pid").string() << ";\n"
               << "error_log " << (prefix_ / "error.log").string() << " info;\n"
               << "events { worker_connections 64; }\n"
               << "rtmp {\n  server {\n    listen 127.0.0.1:" << port_ << ";\n    chunk_size 4096;\n";
        for (const auto& application : recorded) {
            const auto folder = prefix_ / application;
            std::filesystem::create_directories(folder);
            config << "    application " << application << " {\n      live on;\n      record all;\n"
                   << "      record_path " << folder.string() << ";\n      record_unique off;\n    }\n";
        }
        for (const auto& application : live) config << "    application " << application << " { live on; }\n";
        config << "  }\n}\n";
        config.close();
        const std::string prefix = prefix_.string() + "/";
        const std::string error_log = (prefix_ / "error.log").string();
        const std::string conf = (prefix_ / "nginx.conf").string();
        std::vector<std::string> argv = {"nginx", "-e", error_log, "-p", prefix, "-c", conf};
        std::vector<char*> raw;
        for (auto& a : argv) raw.push_back(a.data());
        raw.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        const int error = ::posix_spawnp(&pid_, "nginx", &actions, nullptr, raw.data(), environ);
        ::posix_spawn_file_actions_destroy(&actions);
        if (error != 0) throw std::runtime_error("nginx cannot start: " + std::string(std::strerror(error)));
        qzn::test::poll_until(
            [&] {
                if (::waitpid(pid_, nullptr, WNOHANG) != pid_) return loopback_port_open(port_);
                pid_ = -1;
                return true;
            },
            std::chrono::seconds(5), std::chrono::milliseconds(25));
        if (pid_ < 0 || !loopback_port_open(port_)) throw std::runtime_error("nginx did not listen: " + log());
    }
    ~RtmpReceiver() {
        if (pid_ > 0) {
            // A quick shutdown closes the recordings first.
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        std::error_code ec;
        std::filesystem::remove_all(prefix_, ec);
    }
    RtmpReceiver(const RtmpReceiver&) = delete;
    RtmpReceiver& operator=(const RtmpReceiver&) = delete;

    std::uint16_t port() const { return port_; }
    // The ingest URL of an application, ending with the slash a key follows.
    std::string url(const std::string& application) const {
        return "rtmp://127.0.0.1:" + std::to_string(port_) + "/" + application + "/";
    }
    // Where the stream published under `key` to `application` is saved.
    std::filesystem::path recording(const std::string& application, const std::string& key) const {
        return prefix_ / application / (key + ".flv");
    }
    // The server's own log, for failure messages.
    std::string log() const {
        std::ifstream in(prefix_ / "error.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::uint16_t port_;
    std::filesystem::path prefix_;
    pid_t pid_ = -1;
};

}  // namespace qzn::test
