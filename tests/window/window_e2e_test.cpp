// The real window under a virtual X server: it opens with its configured
// geometry, shows the embedded page, and the page gets answers to an
// application command and to a framework-layer command over the bridge.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QImage>
#include <QTimer>
#include <QWebEnginePage>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/startup.hpp"
#include "platform/qt/desktop_app.hpp"
#include "support/xvfb.hpp"

namespace {

using qzn::test::start_xvfb;

// Evaluates `expression` in the page every 200 ms until it gives a
// non-empty text, hands that text to `done` once and ends the event loop.
void when_page_answers(qzn::AppWindow& window, const char* expression, std::function<void(std::string)> done) {
    auto* poll = new QTimer(&window);
    auto finished = std::make_shared<bool>(false);
    QObject::connect(poll, &QTimer::timeout, [&window, poll, expression, done, finished] {
        window.page()->runJavaScript(expression, [poll, done, finished](const QVariant& v) {
            if (v.toString().isEmpty() || *finished) return;
            *finished = true;
            poll->stop();
            done(v.toString().toStdString());
            QCoreApplication::exit(0);
        });
    });
    poll->start(200);
}

const char* kCallFromPage = R"js(
(() => {
  // The front end moves the launch key from the address into session storage.
  const key = new URLSearchParams(location.hash.slice(1)).get('key') || sessionStorage.getItem('qu3nzo:launchKey');
  const ws = new WebSocket(`ws://${location.host}/events?key=${encodeURIComponent(key)}`);
  window.__answers = {};
  ws.onmessage = (m) => { const r = JSON.parse(m.data); if (r.id) window.__answers[r.id] = r; };
  ws.onopen = () => {
    ws.send(JSON.stringify({id: 1, cmd: 'greet', args: {name: 'Xvfb'}}));
    ws.send(JSON.stringify({id: 2, cmd: 'plugin:window|is_maximized', args: {}}));
    ws.send(JSON.stringify({id: 3, cmd: 'plugin:window|show', args: {}}));
    ws.send(JSON.stringify({id: 4, cmd: 'capture_game_snap', args: {}}));
  };
})();
)js";

// A virtual screen and a private data folder for one test; both go away
// with it.
struct VirtualDisplay {
    pid_t xvfb = -1;
    std::filesystem::path data;

    explicit VirtualDisplay(const std::string& name) {
        auto [pid, display] = start_xvfb();
        if (pid <= 0 || display.empty()) return;
        xvfb = pid;
        data = std::filesystem::temp_directory_path() / ("qzn-" + name + "-" + std::to_string(::getpid()));
        ::setenv("DISPLAY", (":" + display).c_str(), 1);
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
        // The test runs as root, where Chromium refuses its sandbox.
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
        ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 1);
    }
    ~VirtualDisplay() {
        if (xvfb <= 0) return;
        qzn::test::stop_xvfb(xvfb);
        std::filesystem::remove_all(data);
    }
};

TEST(WindowEndToEnd, ShowsThePageAndAnswersItsCommands) {
    VirtualDisplay screen("window");
    ASSERT_GT(screen.xvfb, 0) << "Xvfb did not start";

    qzn::Backend backend;
    qzn::Bridge bridge(backend.runtime, backend.router);
    bridge.start();

    bool loaded = false, frameless = false;
    QSize size, minimum;
    std::string title, answers;
    qzn::DesktopOptions options;
    options.on_page_loaded = [&](qzn::AppWindow& window, bool ok) {
        loaded = ok;
        size = window.size();
        minimum = window.minimumSize();
        frameless = window.windowFlags().testFlag(Qt::FramelessWindowHint);
        window.page()->runJavaScript("document.title", [&](const QVariant& v) { title = v.toString().toStdString(); });
        window.page()->runJavaScript(kCallFromPage);
        when_page_answers(window,
                          "Object.keys(window.__answers || {}).length === 4 ? JSON.stringify(window.__answers) : ''",
                          [&window, &answers](std::string text) {
                              answers = std::move(text);
                              const auto artifacts = std::filesystem::path(QZN_BINARY_DIR) / "test-artifacts";
                              std::filesystem::create_directories(artifacts);
                              window.grab().save(QString::fromStdString((artifacts / "window-e2e.png").string()));
                          });
    };
    QTimer::singleShot(0, [] { QTimer::singleShot(90000, [] { QCoreApplication::exit(3); }); });
    const int code = qzn::run_desktop(backend.runtime, bridge, options);

    bridge.stop();

    EXPECT_EQ(code, 0) << "the page never answered";
    EXPECT_TRUE(loaded);
    EXPECT_EQ(title, "Qu3nzo");
    EXPECT_EQ(size, QSize(1280, 800));
    EXPECT_EQ(minimum, QSize(1024, 600));
    EXPECT_TRUE(frameless);
    const auto got = qzn::json::parse(answers.empty() ? "{}" : answers);
    ASSERT_TRUE(got.contains("1")) << answers;
    EXPECT_EQ(got["1"]["value"], "Hello, Xvfb! Welcome to Qu3nzo.");
    EXPECT_EQ(got["2"]["value"], false);
    EXPECT_EQ(got["3"]["error"], "Command plugin:window|show not allowed by ACL");
    // A game snap of the virtual screen, with its thumbnail within 360 x 360.
    const auto& snap = got["4"]["value"];
    ASSERT_TRUE(snap.is_object()) << got["4"];
    EXPECT_EQ(snap["width"], 1600);
    EXPECT_EQ(snap["height"], 1000);
    EXPECT_EQ(snap["id"], "snap-" + std::to_string(snap["capturedAt"].get<std::uint64_t>()));
    const auto thumbnail = snap["thumbnailDataUrl"].get<std::string>();
    ASSERT_EQ(thumbnail.rfind("data:image/png;base64,", 0), 0u);
    const auto png = QByteArray::fromBase64(QByteArray::fromStdString(thumbnail.substr(22)));
    EXPECT_EQ(QImage::fromData(png).size(), QSize(360, 225));
}

// The page asks for its window to go once it has handled the close request.
const char* kDestroyFromPage = R"js(
(() => {
  const key = new URLSearchParams(location.hash.slice(1)).get('key') || sessionStorage.getItem('qu3nzo:launchKey');
  const ws = new WebSocket(`ws://${location.host}/events?key=${encodeURIComponent(key)}`);
  window.__destroyed = null;
  ws.onmessage = (m) => { const r = JSON.parse(m.data); if (r.id === 1) window.__destroyed = r; };
  ws.onopen = () => ws.send(JSON.stringify({id: 1, cmd: 'plugin:window|destroy', args: {label: 'main'}}));
})();
)js";

// A close request on the main window hides it and tells the page; the
// page's destroy then hides it without a second request, and the window
// stays for the tray to bring back.
TEST(WindowEndToEnd, CloseRequestHidesTheMainWindowAndTellsThePage) {
    VirtualDisplay screen("window-close");
    ASSERT_GT(screen.xvfb, 0) << "Xvfb did not start";

    qzn::Backend backend;
    qzn::Bridge bridge(backend.runtime, backend.router);
    bridge.start();
    std::mutex mutex;
    std::vector<qzn::json> requests;
    backend.runtime.events.listen([&](std::string_view event, const qzn::json& payload) {
        std::lock_guard lock(mutex);
        if (event == "window://close-requested") requests.push_back(payload);
    });

    bool hidden_by_close = false, shown_again = false, hidden_by_destroy = false;
    std::string destroyed;
    qzn::DesktopOptions options;
    options.on_page_loaded = [&](qzn::AppWindow& window, bool) {
        window.close();
        hidden_by_close = !window.isVisible();
        window.show();
        shown_again = window.isVisible();
        window.page()->runJavaScript(kDestroyFromPage);
        when_page_answers(window, "window.__destroyed ? JSON.stringify(window.__destroyed) : ''",
                          [&](std::string text) {
                              destroyed = std::move(text);
                              hidden_by_destroy = !window.isVisible();
                          });
    };
    QTimer::singleShot(0, [] { QTimer::singleShot(90000, [] { QCoreApplication::exit(3); }); });
    const int code = qzn::run_desktop(backend.runtime, bridge, options);
    bridge.stop();

    EXPECT_EQ(code, 0) << "the page never got its answer";
    EXPECT_TRUE(hidden_by_close);
    EXPECT_TRUE(shown_again);
    EXPECT_TRUE(hidden_by_destroy);
    EXPECT_EQ(qzn::json::parse(destroyed.empty() ? "{}" : destroyed).value("ok", false), true) << destroyed;
    std::lock_guard lock(mutex);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], qzn::json({{"label", "main"}}));
}

}  // namespace
