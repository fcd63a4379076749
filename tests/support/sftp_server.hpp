#pragma once
// A real SFTP server (python3-asyncssh) on 127.0.0.1 for the media tests: a
// password account and a throwaway root folder; the media host's settings
// and credentials point at it.
#include <filesystem>
#include <string>

#include "core/network_settings.hpp"
#include "platform/child_process.hpp"

namespace qzn::test {

class SftpTestServer {
public:
    // The account every test server accepts; the "quenzo-sftp" credentials
    // hold it while a test runs.
    static constexpr const char* kUser = "media";
    static constexpr const char* kPassword = "media-test-pass";
    // Where the media host publishes files, on the server and over HTTPS.
    static constexpr const char* kWebRoot = "/web";
    static constexpr const char* kPublicBase = "https://media.test/files";

    // Starts the server with a host key of its own (kept in the root's
    // sibling folder, so a restart keeps it unless `new_key`). It accepts
    // kUser with `password`.
    explicit SftpTestServer(std::string password = kPassword);
    ~SftpTestServer();
    SftpTestServer(const SftpTestServer&) = delete;
    SftpTestServer& operator=(const SftpTestServer&) = delete;

    int port() const { return port_; }
    // The local folder that stands for the server's "/".
    const std::filesystem::path& root() const { return root_; }
    // The local path of a file below the web root ("dm-media/x.png").
    std::filesystem::path published(const std::string& relative) const;

    // Stops the server; `start` starts it again on a new port, with a new
    // host key when asked.
    void stop();
    void start(bool new_key = false);

    // Settings that reach this server, with a known-hosts file of the
    // test's own.
    NetworkSettings settings() const;

    // Stores the test account in the "quenzo-sftp" credentials (the same for
    // every test, so tests running at once agree).
    static void store_account();

private:
    std::string password_;
    std::filesystem::path dir_;
    std::filesystem::path root_;
    std::filesystem::path key_;
    ChildProcess process_;
    int port_ = 0;
};

}  // namespace qzn::test
