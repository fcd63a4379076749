/*
 * Runs a Python SFTP server as a child process over a temporary folder that holds its root and
 * host key. Construction makes the folder and calls `start`, which blocks until the child prints
 * its port as one line. Each start reads the port anew, so settings taken before a restart must be
 * taken again.
 */
#include "support/sftp_server.hpp"

#include <unistd.h>

#include <stdexcept>

#include "platform/credentials.hpp"
#include "platform/media_host.hpp"
#include "support/source_paths.hpp"

namespace qzn::test {

namespace {

namespace fs = std::filesystem;

std::string read_line(int fd) {
    std::string line;
    char c = 0;
    // One byte at a time, so nothing after the newline is taken from the pipe; end of file or a
    // read error ends the line early.
    while (::read(fd, &c, 1) == 1) {
        if (c == '\n') break;
        line.push_back(c);
    }
    return line;
}

}  // namespace

SftpTestServer::SftpTestServer(std::string password) : password_(std::move(password)) {
    std::string pattern = (fs::temp_directory_path() / "qzn-sftp.XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder for the SFTP server");
    dir_ = pattern;
    root_ = dir_ / "root";
    key_ = dir_ / "host_key";
    // `operator/` drops the left side when the right one is absolute, so the leading slash goes:
    // "/web" becomes root/web.
    fs::create_directories(root_ / std::string(kWebRoot).substr(1));
    start();
}

SftpTestServer::~SftpTestServer() {
    stop();
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

fs::path SftpTestServer::published(const std::string& relative) const {
    return root_ / std::string(kWebRoot).substr(1) / relative;
}

void SftpTestServer::start(bool new_key) {
    if (new_key) fs::remove(key_);
    const std::string script = qzn::test::source_dir() + "/tests/support/sftp_server.py";
    process_ = spawn_process(
        {"/usr/bin/python3", "-W", "ignore", script, root_.string(), key_.string(), kUser, password_}, true);
    const auto line = read_line(process_.stdout_fd);
    // An empty line means the output ended before a port came; 0 then takes the failure path
    // below.
    port_ = line.empty() ? 0 : std::stoi(line);
    if (port_ <= 0) {
        process_.kill_and_wait();
        throw std::runtime_error("the SFTP test server did not start (python3-asyncssh installed?)");
    }
}

void SftpTestServer::stop() {
    if (process_.pid > 0) process_.kill_and_wait();
    process_ = ChildProcess{};
}

NetworkSettings SftpTestServer::settings() const {
    NetworkSettings s;
    s.media_host = "127.0.0.1";
    s.media_port = port_;
    s.media_web_root = kWebRoot;
    s.media_public_base = kPublicBase;
    s.ssh_known_hosts = (dir_ / "known_hosts.json").string();
    return s;
}

void SftpTestServer::store_account() {
    platform::set_secret(platform::kMediaCredentialService, "user", kUser);
    platform::set_secret(platform::kMediaCredentialService, "password", kPassword);
}

}  // namespace qzn::test
