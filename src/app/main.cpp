// The client's entry: it starts the back end and the loopback bridge that the
// window (or a browser) loads the front end from. Arguments are ignored.
#include <csignal>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "app/startup.hpp"
#include "platform/bridge.hpp"

namespace {

std::uint16_t bridge_port() {
    const char* v = std::getenv("QZN_BRIDGE_PORT");
    if (!v || !*v) return 0;
    const long port = std::strtol(v, nullptr, 10);
    return port > 0 && port < 65536 ? static_cast<std::uint16_t>(port) : 0;
}

}  // namespace

int main() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    std::mutex mutex;
    std::condition_variable cv;
    bool exiting = false;
    int exit_code = 0;
    auto request_exit = [&](int code) {
        std::lock_guard lock(mutex);
        if (!exiting) exit_code = code;
        exiting = true;
        cv.notify_all();
    };

    qzn::Backend backend;
    // The answer to the quit command leaves before the process ends.
    backend.runtime.exit = [&](int code) {
        std::thread([&, code] {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            request_exit(code);
        }).detach();
    };

    qzn::Bridge bridge(backend, qzn::BridgeOptions{bridge_port(), {}, 64u << 20});
    try {
        bridge.start();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "[bridge] start failed: %s\n", e.what());
        return 1;
    }
    std::printf("Qu3nzo ready at %s\n", bridge.url().c_str());
    std::fflush(stdout);

    std::thread([&] {
        int sig = 0;
        sigwait(&signals, &sig);
        request_exit(0);
    }).detach();

    {
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return exiting; });
    }
    bridge.stop();
    std::fflush(stdout);
    std::fflush(stderr);
    // Running command tasks are abandoned, as when the application exits.
    std::_Exit(exit_code);
}
