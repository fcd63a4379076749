// The client's entry: it starts the back end, the loopback bridge that the
// window loads the front end from, and the background tasks; then it shows
// the window and the tray. Without a display it runs the bridge alone and
// prints its address for a browser. Arguments are ignored.
#include <csignal>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "ai/ai_gems.hpp"
#include "app/startup.hpp"
#include "app/tasks.hpp"
#include "core/client_releases.hpp"
#include "core/heap.hpp"
#include "core/leases.hpp"
#include "core/log.hpp"
#include "platform/bridge.hpp"
#include "platform/bridge_port.hpp"
#include "platform/crash_report.hpp"
#include "platform/descriptors.hpp"
#include "platform/qt/desktop_app.hpp"
#include "streaming/ffmpeg_install.hpp"

namespace {

constexpr qzn::Logger kBridgeLog{"bridge"};
constexpr qzn::Logger kTrayLog{"tray"};
constexpr qzn::Logger kDbLog{"db"};

// The operator learns at start, in the sentence each call would answer, that
// the database cannot serve yet (the server out of reach, the database not
// made, the base schema not loaded), instead of at the first sign-in. It
// runs beside the start: a server out of reach takes seconds to say so.
void report_database_at_start(qzn::Backend& backend) {
    std::thread([&backend] {
        try {
            (void)backend.runtime.pool.get();
        } catch (const std::exception& e) {
            kDbLog.warn("{}", e.what());
        }
    }).detach();
}

std::uint16_t configured_bridge_port() {
    const char* v = std::getenv("QZN_BRIDGE_PORT");
    if (!v || !*v) return 0;
    const long port = std::strtol(v, nullptr, 10);
    return port > 0 && port < 65536 ? static_cast<std::uint16_t>(port) : 0;
}

// The port QZN_BRIDGE_PORT names, else the one kept from the last launch so
// that the page keeps its origin and its local storage.
std::unique_ptr<qzn::Bridge> start_bridge(qzn::Backend& backend) {
    auto make = [&](std::uint16_t port) {
        return std::make_unique<qzn::Bridge>(backend.runtime, backend.router, qzn::BridgeOptions{port, {}, 64u << 20});
    };
    if (const auto port = configured_bridge_port()) {
        auto bridge = make(port);
        bridge->start();
        return bridge;
    }
    std::filesystem::path file;
    try {
        file = qzn::bridge_port_file();
    } catch (const std::exception& e) {
        kBridgeLog.warn("no data folder ({}): the port changes at each launch", e.what());
        auto bridge = make(0);
        bridge->start();
        return bridge;
    }
    return qzn::start_bridge_on_kept_port(file, make);
}

// Without a display: the bridge serves until SIGINT, SIGTERM or a quit
// request. The ready line waits for the schema's bring-up (the first
// migration's walk of every account on a platform's first start): a call
// sent once it is printed is answered at once, not held behind the walk.
int run_headless(qzn::Backend& backend, qzn::Bridge& bridge, qzn::BackgroundTasks& tasks, sigset_t signals) {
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
    // The answer to the quit command leaves before the process ends.
    backend.runtime.exit = [&](int code) {
        std::thread([&, code] {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            request_exit(code);
        }).detach();
    };
    kTrayLog.warn("init failed: no display");
    tasks.wait_for_bring_up();
    std::printf("Qu3nzo ready at %s\n", bridge.url().c_str());
    std::fflush(stdout);

    std::thread([&] {
        int sig = 0;
        sigwait(&signals, &sig);
        request_exit(0);
    }).detach();

    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return exiting; });
    return exit_code;
}

}  // namespace

int main() {
    // A crash, in the client's code or a library's, leaves its trace.
    qzn::platform::report_crashes();
    // Before any thread: the arenas are bounded from the first allocation on.
    qzn::bound_heap_arenas();
    // Before any thread too: every descriptor the client may hold is its
    // own from the start, not only the 1,024 a session gives.
    qzn::platform::raise_descriptor_limit();
    // First of all, so that every child started from here on finds the
    // encoder of the client's tool folder before any other.
    qzn::prepend_app_bin_dir_to_path();
    const bool desktop = qzn::display_available();
    // Before any thread as well: the environment the window starts with.
    if (desktop) qzn::prepare_desktop_environment();
    // Headless, every thread leaves SIGINT and SIGTERM to the waiting one;
    // the window's event loop handles them itself.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    if (!desktop) pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    qzn::Backend backend;
    std::unique_ptr<qzn::Bridge> started;
    try {
        started = start_bridge(backend);
    } catch (const std::exception& e) {
        kBridgeLog.error("start failed: {}", e.what());
        return 1;
    }
    qzn::Bridge& bridge = *started;

    report_database_at_start(backend);
    qzn::BackgroundTasks tasks(backend.runtime, backend.wiring.loops, backend.wiring.loop_work);
    tasks.start();
    // Gem refunds left queued by an earlier run go back to the database now.
    qzn::start_ai_refund_retries(backend.runtime);
    // This client tells the others which release runs, every few minutes.
    qzn::start_client_heartbeat(backend.runtime);

    const int exit_code =
        desktop ? qzn::run_desktop(backend.runtime, bridge) : run_headless(backend, bridge, tasks, signals);
    bridge.stop();
    // The passes under a lease end their batch and give their leases back
    // while the pool is open, so that another client takes their work on at
    // once; a batch takes well under this bound.
    tasks.request_stop();
    qzn::wait_for_leases_given_back(std::chrono::seconds(5));
    std::fflush(stdout);
    std::fflush(stderr);
    // Running command tasks and background loops are abandoned, as when the
    // application exits.
    std::_Exit(exit_code);
}
