#pragma once
// A private PulseAudio server for tests that record a microphone: one null
// sink whose monitor ("<sink>.monitor") serves as the microphone. The server
// keeps its runtime files in a folder of its own and takes clients on one
// socket without a cookie; PULSE_SERVER points this process and its
// children at it while it runs.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/slow_factor.hpp"

extern char** environ;

namespace qzn::test {

class PulseSink {
public:
    explicit PulseSink(std::string sink = "qzn_mic", std::string label = "Micro de test")
        : sink_(std::move(sink)),
          folder_(std::filesystem::temp_directory_path() / ("qzn-pulse-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        socket_ = (folder_ / "native").string();
        const std::string native = "module-native-protocol-unix socket=" + socket_ + " auth-anonymous=1";
        const std::string null_sink =
            "module-null-sink sink_name=" + sink_ + " sink_properties='device.description=\"" + label + "\"'";
        // Everything the child needs is ready before the fork: the test
        // process has threads.
        const std::vector<std::string> args = {
            "pulseaudio", "--daemonize=no",      "--exit-idle-time=-1", "--disallow-exit",  "--disable-shm",
            "-n",         "--log-target=stderr", "--log-level=error",   "--load=" + native, "--load=" + null_sink};
        std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + folder_.string(), "HOME=" + folder_.string()};
        for (char** e = environ; *e; ++e) {
            const std::string_view entry(*e);
            // Off the session bus and the display: parallel tests each run a
            // server, and only one may own the bus name.
            if (entry.starts_with("XDG_RUNTIME_DIR=") || entry.starts_with("HOME=") ||
                entry.starts_with("DBUS_SESSION_BUS_ADDRESS=") || entry.starts_with("DISPLAY=")) {
                continue;
            }
            env.emplace_back(entry);
        }
        std::vector<char*> argv, envp;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::execvpe("pulseaudio", argv.data(), envp.data());
            ::_exit(127);
        }
        ready_ = qzn::test::poll_until([&] { return std::filesystem::exists(socket_); }, std::chrono::seconds(15),
                                       std::chrono::milliseconds(50));
        const char* previous = std::getenv("PULSE_SERVER");
        if (previous) saved_server_ = previous;
        had_server_ = previous != nullptr;
        ::setenv("PULSE_SERVER", ("unix:" + socket_).c_str(), 1);
    }
    ~PulseSink() {
        if (had_server_) {
            ::setenv("PULSE_SERVER", saved_server_.c_str(), 1);
        } else {
            ::unsetenv("PULSE_SERVER");
        }
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    PulseSink(const PulseSink&) = delete;
    PulseSink& operator=(const PulseSink&) = delete;

    bool ready() const { return ready_; }
    // The source to record: the sink's monitor.
    std::string source() const { return sink_ + ".monitor"; }

private:
    std::string sink_;
    std::filesystem::path folder_;
    std::string socket_;
    pid_t pid_ = -1;
    bool ready_ = false;
    std::string saved_server_;
    bool had_server_ = false;
};

}  // namespace qzn::test
