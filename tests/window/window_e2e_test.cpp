// The real window under a virtual X server: it opens with its configured
// geometry, shows the embedded page, and the page gets answers to an
// application command and to a framework-layer command over the bridge.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QWebEnginePage>

#include <fcntl.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/startup.hpp"
#include "platform/qt/desktop_app.hpp"
#include "window/tray_support.hpp"
#include "support/xvfb.hpp"
#include "support/source_paths.hpp"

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

    // As main does, before any thread: from here on nothing moves the
    // environment's table, which every thread of the client reads.
    qzn::prepare_desktop_environment();
    char** const environment = environ;
    char** environment_at_page = nullptr;

    qzn::Backend backend;
    qzn::Bridge bridge(backend.runtime, backend.router);
    bridge.start();

    bool loaded = false, frameless = false;
    QSize size, minimum;
    QPoint position;
    std::string title, answers;
    qzn::DesktopOptions options;
    options.on_page_loaded = [&](qzn::AppWindow& window, bool ok) {
        loaded = ok;
        environment_at_page = environ;
        size = window.size();
        position = window.pos();
        minimum = window.minimumSize();
        frameless = window.windowFlags().testFlag(Qt::FramelessWindowHint);
        window.page()->runJavaScript("document.title", [&](const QVariant& v) { title = v.toString().toStdString(); });
        window.page()->runJavaScript(kCallFromPage);
        when_page_answers(window,
                          "Object.keys(window.__answers || {}).length === 4 ? JSON.stringify(window.__answers) : ''",
                          [&window, &answers](std::string text) {
                              answers = std::move(text);
                              const auto artifacts = std::filesystem::path(qzn::test::binary_dir()) / "test-artifacts";
                              std::filesystem::create_directories(artifacts);
                              window.grab().save(QString::fromStdString((artifacts / "window-e2e.png").string()));
                          });
    };
    QTimer::singleShot(0, [] { QTimer::singleShot(90000, [] { QCoreApplication::exit(3); }); });
    const int code = qzn::run_desktop(backend.runtime, bridge, options);

    bridge.stop();

    EXPECT_EQ(code, 0) << "the page never answered";
    EXPECT_TRUE(loaded);
    EXPECT_EQ(environment_at_page, environment) << "the environment's table moved while the client's threads ran";
    EXPECT_EQ(title, "Qu3nzo");
    EXPECT_EQ(size, QSize(1280, 800));
    // Centred on the 1600 x 1000 screen to the pixel: (screen - window) / 2.
    EXPECT_EQ(position, QPoint(160, 100));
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

// Starts a program on the virtual screen; answers its pid.
pid_t spawn(std::vector<std::string> argv) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    return pid;
}

void stop(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
}

// The desktop as users have it: a window manager, and a tray or none.
struct Desktop {
    VirtualDisplay screen;
    pid_t window_manager = -1;
    pid_t tray = -1;

    Desktop(const std::string& name, bool with_tray) : screen(name) {
        if (screen.xvfb <= 0) return;
        window_manager = spawn({"openbox", "--sm-disable"});
        if (with_tray)
            tray = spawn({"trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120"});
    }
    ~Desktop() {
        stop(tray);
        stop(window_manager);
    }
};

// The tray menu's items by their text, found among the application's
// top-level widgets.
QAction* tray_item(const QString& text) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* menu = qobject_cast<QMenu*>(widget);
        if (!menu) continue;
        for (QAction* action : menu->actions()) {
            if (action->text() == text) return action;
        }
    }
    return nullptr;
}

// Runs `check` every 100 ms until it holds, then `then` once.
void when(std::function<bool()> check, std::function<void()> then) {
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [poll, check, then] {
        if (!check()) return;
        poll->stop();
        poll->deleteLater();
        then();
    });
    poll->start(100);
}

struct CloseRequests {
    std::mutex mutex;
    std::vector<qzn::json> payloads;
    void listen(qzn::Backend& backend) {
        backend.runtime.events.listen([this](std::string_view event, const qzn::json& payload) {
            std::lock_guard lock(mutex);
            if (event == "window://close-requested") payloads.push_back(payload);
        });
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return payloads.size();
    }
};

// Without a tray nothing could bring a hidden window back: closing tells the
// page, which stops what it runs, and then the application ends by itself.
TEST(WindowEndToEnd, WithoutATrayClosingTheWindowEndsTheApplication) {
    Desktop desktop("window-no-tray", false);
    ASSERT_GT(desktop.screen.xvfb, 0) << "Xvfb did not start";

    qzn::Backend backend;
    qzn::Bridge bridge(backend.runtime, backend.router);
    bridge.start();
    CloseRequests requests;
    requests.listen(backend);

    bool hidden_by_close = false;
    std::chrono::steady_clock::time_point closed_at;
    qzn::DesktopOptions options;
    options.on_page_loaded = [&](qzn::AppWindow& window, bool) {
        // The page's close handler is in place once the shell has started.
        when([&window] { return window.title() == "Qu3nzo" && !window.page()->isLoading(); },
             [&] {
                 QTimer::singleShot(1500, [&] {
                     closed_at = std::chrono::steady_clock::now();
                     window.close();
                     hidden_by_close = !window.isVisible();
                 });
             });
    };
    QTimer::singleShot(0, [] { QTimer::singleShot(90000, [] { QCoreApplication::exit(3); }); });
    const int code = qzn::run_desktop(backend.runtime, bridge, options);
    const auto took = std::chrono::steady_clock::now() - closed_at;
    bridge.stop();

    EXPECT_EQ(code, 0) << "the application did not end after the close";
    EXPECT_TRUE(hidden_by_close);
    EXPECT_LT(took, std::chrono::seconds(5)) << "ended only after the page's time-out";
    EXPECT_EQ(requests.count(), 1u);
}

// With a tray the window only hides; the tray's items reach the page, which
// relabels them (the microphone item follows the page's switch) and the
// status item brings the window back.
TEST(WindowEndToEnd, WithATrayClosingHidesAndTheTrayItemsActOnThePage) {
    Desktop desktop("window-tray", true);
    ASSERT_GT(desktop.screen.xvfb, 0) << "Xvfb did not start";
    ASSERT_TRUE(qzn::test::wait_for_system_tray(std::chrono::seconds(20))) << "the system tray did not start";

    qzn::Backend backend;
    qzn::Bridge bridge(backend.runtime, backend.router);
    bridge.start();
    CloseRequests requests;
    requests.listen(backend);

    bool tray_built = false, hidden_by_close = false, hidden_after_page = false, back_by_status = false;
    int loads = 0;
    qzn::DesktopOptions options;
    options.on_page_loaded = [&](qzn::AppWindow& window, bool) {
        // First in French, as the tray starts; then the page switches to
        // English and relabels the items.
        if (++loads == 1) {
            tray_built = tray_item("Ouvrir Qu3nzo") && tray_item("Statut : en ligne") && tray_item("Couper le micro");
            window.page()->runJavaScript("localStorage.setItem('quenzo-lang', 'en'); location.reload();");
            return;
        }
        when([] { return tray_item("Open Qu3nzo") && tray_item("Mute the microphone"); },
             [&] {
                 window.close();
                 hidden_by_close = !window.isVisible();
                 // The page hears of the close and asks for the window to go.
                 when([&] { return requests.count() == 1; },
                      [&] {
                          QTimer::singleShot(1000, [&] {
                              hidden_after_page = !window.isVisible();
                              tray_item("Mute the microphone")->trigger();
                              when([] { return tray_item("Unmute the microphone") != nullptr; },
                                   [&] {
                                       tray_item("Status: online")->trigger();
                                       when([&window] { return window.isVisible(); },
                                            [&] {
                                                back_by_status = true;
                                                QCoreApplication::exit(0);
                                            });
                                   });
                          });
                      });
             });
    };
    QTimer::singleShot(0, [] { QTimer::singleShot(90000, [] { QCoreApplication::exit(3); }); });
    const int code = qzn::run_desktop(backend.runtime, bridge, options);
    bridge.stop();

    EXPECT_EQ(code, 0) << "the tray items never reached the page";
    EXPECT_TRUE(tray_built);
    EXPECT_TRUE(hidden_by_close);
    EXPECT_TRUE(hidden_after_page);
    EXPECT_TRUE(back_by_status);
    EXPECT_EQ(requests.count(), 1u);
}

// Runs a program on the virtual screen to its end.
void run_to_end(std::vector<std::string> argv) {
    const pid_t pid = spawn(std::move(argv));
    if (pid > 0) ::waitpid(pid, nullptr, 0);
}

// The evaluation of `expression` in the page, handed to `done`.
void evaluate(QWebEnginePage* page, const char* expression, std::function<void(std::string)> done) {
    page->runJavaScript(expression, [done](const QVariant& v) { done(v.toString().toStdString()); });
}

// The page's own socket as the main window's page has it, recording answers
// and the events of push-to-talk and of the voice overlay; once the overlay
// says it is ready, the page sends it the room.
const char* kVoicePage = R"js(
(() => {
  const key = new URLSearchParams(location.hash.slice(1)).get('key') || sessionStorage.getItem('qu3nzo:launchKey');
  const ws = new WebSocket(`ws://${location.host}/events?key=${encodeURIComponent(key)}`);
  window.__answers = {};
  window.__keys = [];
  window.__voice = ws;
  ws.onmessage = (m) => {
    const r = JSON.parse(m.data);
    if (r.id) window.__answers[r.id] = r;
    if (r.event === 'global-shortcut://event') window.__keys.push(r.payload.state + ':' + r.payload.shortcut);
    if (r.event === 'voice-overlay-ready') {
      ws.send(JSON.stringify({id: 3, cmd: 'plugin:event|emit', args: {event: 'voice-overlay-update', payload: {
        channelName: 'Salon Xvfb', selfMuted: true,
        peers: [{userId: '7', pseudo: 'Bob', speaking: true, muted: false}]}}}));
    }
  };
  ws.onopen = () => ws.send(JSON.stringify({id: 1, cmd: 'plugin:global-shortcut|register',
                                            args: {shortcuts: ['CommandOrControl+Shift+K']}}));
})();
)js";

// The overlay's page may not grab keys: the permission table keeps the
// shortcut plug-in to the main window.
const char* kOverlayRegisters = R"js(
(() => {
  const key = sessionStorage.getItem('qu3nzo:launchKey') || new URLSearchParams(location.hash.slice(1)).get('key');
  const ws = new WebSocket(`ws://${location.host}/events?key=${encodeURIComponent(key)}&window=voice-overlay`);
  ws.onmessage = (m) => { const r = JSON.parse(m.data); if (r.id === 9) window.__refusal = r.error || 'granted'; };
  ws.onopen = () => ws.send(JSON.stringify({id: 9, cmd: 'plugin:global-shortcut|register', args: {shortcut: 'Alt+J'}}));
})();
)js";

qzn::AppWindow* window_labelled(const QString& label) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<qzn::AppWindow*>(widget);
        if (window && window->label() == label) return window;
    }
    return nullptr;
}

// Push-to-talk and the voice overlay in the real window: the page grabs a
// key, xdotool presses and releases it on the virtual screen and the page
// hears both; the page opens the overlay window, which shows the room the
// page sends it.
TEST(WindowEndToEnd, PushToTalkKeysAndTheVoiceOverlayReachThePage) {
    Desktop desktop("window-voice", false);
    ASSERT_GT(desktop.screen.xvfb, 0) << "Xvfb did not start";

    qzn::Backend backend;
    qzn::Bridge bridge(backend.runtime, backend.router);
    bridge.start();

    std::string registered, keys, overlay_text, overlay_refusal;
    bool started = false;
    qzn::DesktopOptions options;
    options.on_page_loaded = [&](qzn::AppWindow& window, bool) {
        if (std::exchange(started, true)) return;
        window.page()->runJavaScript(kVoicePage);
        auto answered = std::make_shared<std::string>();
        auto answer_of = [&window, answered](const char* id) {
            return [&window, answered, id] {
                const auto expression = std::string("JSON.stringify((window.__answers || {})['") + id + "'] || '')";
                window.page()->runJavaScript(QString::fromStdString(expression),
                                             [answered](const QVariant& v) { *answered = v.toString().toStdString(); });
                return *answered != "\"\"" && !answered->empty();
            };
        };
        when(answer_of("1"), [&, answered] {
            registered = *answered;
            answered->clear();
            run_to_end({"xdotool", "keydown", "ctrl+shift+k"});
            run_to_end({"xdotool", "keyup", "ctrl+shift+k"});
            auto heard = std::make_shared<std::string>();
            when(
                [&window, heard] {
                    evaluate(window.page(), "(window.__keys || []).length >= 2 ? window.__keys.join(',') : ''",
                             [heard](std::string text) { *heard = std::move(text); });
                    return !heard->empty();
                },
                [&, heard] {
                    keys = *heard;
                    window.page()->runJavaScript(
                        "window.__voice.send(JSON.stringify({id: 2, cmd: 'plugin:window|create', args: {value: "
                        "{label: 'voice-overlay'}}}));");
                    auto shown = std::make_shared<std::string>();
                    when(
                        [shown] {
                            auto* overlay = window_labelled("voice-overlay");
                            if (!overlay) return false;
                            evaluate(overlay->page(),
                                     "(document.querySelector('[data-testid=voice-overlay]') || {}).textContent || ''",
                                     [shown](std::string text) {
                                         if (text.find("Salon Xvfb") != std::string::npos) *shown = std::move(text);
                                     });
                            return !shown->empty();
                        },
                        [&, shown] {
                            overlay_text = *shown;
                            auto* overlay = window_labelled("voice-overlay");
                            const auto artifacts = std::filesystem::path(qzn::test::binary_dir()) / "test-artifacts";
                            std::filesystem::create_directories(artifacts);
                            // The screen's own pixels: a widget grab misses the page's surface.
                            overlay->screen()
                                ->grabWindow(overlay->winId())
                                .save(QString::fromStdString((artifacts / "voice-overlay.png").string()));
                            overlay->page()->runJavaScript(kOverlayRegisters);
                            auto refusal = std::make_shared<std::string>();
                            when(
                                [overlay, refusal] {
                                    evaluate(overlay->page(), "window.__refusal || ''",
                                             [refusal](std::string text) { *refusal = std::move(text); });
                                    return !refusal->empty();
                                },
                                [&, refusal] {
                                    overlay_refusal = *refusal;
                                    QCoreApplication::exit(0);
                                });
                        });
                });
        });
    };
    QTimer::singleShot(0, [] { QTimer::singleShot(90000, [] { QCoreApplication::exit(3); }); });
    const int code = qzn::run_desktop(backend.runtime, bridge, options);
    bridge.stop();

    EXPECT_EQ(code, 0) << "the page never heard the keys or the overlay never showed the room";
    EXPECT_NE(registered.find("\"ok\":true"), std::string::npos) << registered;
    EXPECT_EQ(keys, "Pressed:CommandOrControl+Shift+K,Released:CommandOrControl+Shift+K");
    EXPECT_NE(overlay_text.find("Bob"), std::string::npos) << overlay_text;
    EXPECT_EQ(overlay_refusal, "Command plugin:global-shortcut|register not allowed by ACL");
}

}  // namespace
