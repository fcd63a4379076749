#include "platform/qt/desktop_app.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrlQuery>
#include <QWindow>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/log.hpp"
#include "platform/desktop_host.hpp"
#include "platform/qt/main_window.hpp"
#include "platform/window_state.hpp"

namespace qzn {

namespace {

constexpr Logger kTrayLog{"tray"};
constexpr Logger kWindowStateLog{"window-state"};

QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Runs `body` on the window thread and hands its result (or its exception)
// back to the calling worker thread.
template <typename F>
auto on_gui_thread(QObject* context, F body) -> decltype(body()) {
    using Result = decltype(body());
    std::exception_ptr error;
    if constexpr (std::is_void_v<Result>) {
        QMetaObject::invokeMethod(
            context,
            [&] {
                try {
                    body();
                } catch (...) {
                    error = std::current_exception();
                }
            },
            Qt::BlockingQueuedConnection);
        if (error) std::rethrow_exception(error);
    } else {
        Result result{};
        QMetaObject::invokeMethod(
            context,
            [&] {
                try {
                    result = body();
                } catch (...) {
                    error = std::current_exception();
                }
            },
            Qt::BlockingQueuedConnection);
        if (error) std::rethrow_exception(error);
        return result;
    }
}

// The application's icon, drawn rather than shipped: a rounded violet
// square with the initial.
QIcon application_icon() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x7c, 0x3a, 0xed));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(1, 1, 30, 30), 7, 7);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(20);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, "Q");
    return QIcon(pixmap);
}

WindowPlacement placement_of(QWidget* w) {
    const QRect g = w->isMaximized() || w->isFullScreen() ? w->normalGeometry() : w->geometry();
    return {g.x(), g.y(), g.width(), g.height(), w->isMaximized(), w->isFullScreen(), w->isVisible()};
}

void apply_placement(QWidget* w, const WindowPlacement& p) {
    w->setGeometry(p.x, p.y, p.width, p.height);
    if (p.fullscreen) {
        w->showFullScreen();
    } else if (p.maximized) {
        w->showMaximized();
    }
}

// How long a close without a tray waits for the page to stop what it runs
// (it gives local game servers five seconds) before the application ends.
constexpr int kPageCloseWait = 6000;

int g_signal_pipe[2] = {-1, -1};

void on_stop_signal(int) {
    const char byte = 1;
    [[maybe_unused]] auto n = ::write(g_signal_pipe[1], &byte, 1);
}

class Desktop : public DesktopHost {
public:
    Desktop(Runtime& runtime, Bridge& bridge) : runtime_(runtime), bridge_(bridge) {
        origin_ = QUrl(QString::fromStdString(bridge.origin()));
    }

    void create_main_window() {
        main_ = open_window(config::kMainWindowConfig, "/");
        if (auto saved = load_window_placement("main")) apply_placement(main_, *saved);
        // The system's close button only hides the window; the page hears of
        // it, stops what must stop, and then asks for the window to go.
        // Without a tray to bring it back, a hidden window would leave a
        // process nobody can reach: closing then ends the application, once
        // the page is done or after a bounded wait.
        QObject::connect(main_, &AppWindow::hiddenOnClose, [this] {
            save_placement(main_);
            runtime_.events.emit("window://close-requested", json{{"label", "main"}});
            if (!tray_available()) {
                kTrayLog.warn("no system tray: closing the window ends the application");
                quit_on_close_ = true;
                QTimer::singleShot(kPageCloseWait, [] { QCoreApplication::exit(0); });
            }
        });
        main_->show();
    }

    // The tray and the windows go before the application object (and the
    // windows' pages before the storage profile they use); this object
    // itself outlives it as a registered state.
    void tear_down() {
        tray_items_.clear();
        tray_.reset();
        menu_.reset();
        std::vector<AppWindow*> all;
        for (auto& [label, window] : windows_) all.push_back(window);
        for (auto* window : all) delete window;
        main_ = nullptr;
    }

    AppWindow* main_window() const { return main_; }

    // The tray icon with its menu; a missing tray leaves a line and nothing
    // else. The page relabels the items in its language.
    void build_tray() {
        if (!QSystemTrayIcon::isSystemTrayAvailable()) {
            kTrayLog.warn("init failed: no system tray available on this display");
            return;
        }
        menu_ = std::make_unique<QMenu>();
        auto add = [this](const char* id, const char* label, auto action) {
            QAction* item = menu_->addAction(QString::fromUtf8(tray_texts_.count(id) ? tray_texts_[id] : label));
            tray_items_[id] = item;
            QObject::connect(item, &QAction::triggered, action);
        };
        add("open", "Ouvrir Qu3nzo", [this] { show_main_window(); });
        // The page opens its status menu: the window comes forward for it.
        add("status", "Statut : en ligne", [this] {
            raise_main_window();
            runtime_.events.emit("tray://status", nullptr);
        });
        add("mute_mic", "Couper le micro", [this] { runtime_.events.emit("tray://mute-toggle", nullptr); });
        menu_->addSeparator();
        add("quit", "Quitter", [] { QCoreApplication::exit(0); });
        tray_ = std::make_unique<QSystemTrayIcon>(QApplication::windowIcon());
        tray_->setToolTip("Qu3nzo");
        tray_->setContextMenu(menu_.get());
        // A left click brings the window back; the right button opens the
        // menu.
        QObject::connect(tray_.get(), &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger) show_main_window();
        });
        tray_->show();
    }

    // Whether a tray can bring the window back. A tray that appeared after
    // the start (a panel started later) is built now.
    bool tray_available() {
        if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
        if (!tray_) build_tray();
        return tray_ != nullptr;
    }

    void raise_main_window() {
        if (!main_) return;
        main_->show();
        main_->setWindowState(main_->windowState() & ~Qt::WindowMinimized);
        main_->raise();
        main_->activateWindow();
    }

    void show_main_window() {
        raise_main_window();
        runtime_.events.emit("tray://open", nullptr);
    }

    void save_all_placements() {
        for (auto& [label, window] : windows_) save_placement(window);
    }

    json window_command(std::string_view label, std::string_view command, const json& args) override {
        return on_gui_thread(qApp, [&]() -> json { return run_window_command(label, command, args); });
    }

    json dialog(std::string_view kind, const json& options) override {
        return on_gui_thread(qApp, [&]() -> json { return run_dialog(kind, options); });
    }

    void notify(const std::string& title, const std::string& body) override {
        on_gui_thread(qApp, [&] {
            if (!tray_) fail("Notifications indisponibles : pas de zone de notification.");
            tray_->showMessage(QString::fromStdString(title), QString::fromStdString(body));
        });
    }

    void set_tray_text(std::string_view item, const std::string& text) override {
        static constexpr std::string_view kItems[] = {"open", "status", "mute_mic", "quit"};
        if (std::find(std::begin(kItems), std::end(kItems), item) == std::end(kItems)) {
            fail("tray item not found: {}", item);
        }
        on_gui_thread(qApp, [&] {
            // Kept for a tray built later.
            tray_texts_[std::string(item)] = text;
            if (auto it = tray_items_.find(std::string(item)); it != tray_items_.end()) {
                it->second->setText(QString::fromStdString(text));
            }
        });
    }

private:
    AppWindow* open_window(const config::WindowConfig& config, const QString& path) {
        QUrl page = origin_;
        page.setPath(path);
        if (config.label != "main") page.setQuery("window=" + qs(config.label));
        page.setFragment("key=" + QString::fromStdString(bridge_.secret()));
        auto* window = new AppWindow(config, page, origin_);
        window->setAttribute(Qt::WA_DeleteOnClose, config.label != "main");
        windows_[window->label().toStdString()] = window;
        QObject::connect(window, &QObject::destroyed,
                         [this, label = window->label().toStdString()] { windows_.erase(label); });
        return window;
    }

    void save_placement(QWidget* window) {
        auto* app_window = static_cast<AppWindow*>(window);
        try {
            save_window_placement(app_window->label().toStdString(), placement_of(window));
        } catch (const std::exception& e) {
            kWindowStateLog.warn("{}", e.what());
        }
    }

    AppWindow* find_window(std::string_view label) {
        auto it = windows_.find(std::string(label));
        if (it == windows_.end()) fail("window not found");
        return it->second;
    }

    json size_of(const QSize& s, QWidget* w) {
        const double scale = w->devicePixelRatioF();
        return {{"width", static_cast<int>(s.width() * scale)}, {"height", static_cast<int>(s.height() * scale)}};
    }

    json run_window_command(std::string_view label, std::string_view command, const json& args) {
        if (command == "create") return create_window(args);
        AppWindow* w = find_window(label);
        if (command == "minimize") {
            w->showMinimized();
        } else if (command == "maximize") {
            w->showMaximized();
        } else if (command == "unmaximize") {
            w->showNormal();
        } else if (command == "toggle_maximize" || command == "internal_toggle_maximize") {
            w->isMaximized() ? w->showNormal() : w->showMaximized();
        } else if (command == "hide") {
            w->hide();
        } else if (command == "destroy" && w == main_) {
            // The main window lives until the application quits: destroying
            // it hides it, without asking the page again. Without a tray the
            // page has finished closing, and the application ends.
            save_placement(w);
            w->hide();
            if (quit_on_close_) QCoreApplication::exit(0);
        } else if (command == "close" || command == "destroy") {
            w->close();
        } else if (command == "center") {
            if (auto* screen = w->screen()) w->move(centred_position(screen->availableGeometry(), w->size()));
        } else if (command == "start_dragging") {
            if (auto* handle = w->windowHandle()) handle->startSystemMove();
        } else if (command == "set_fullscreen") {
            args.is_boolean() && args.get<bool>() ? w->showFullScreen() : w->showNormal();
        } else if (command == "set_size" || command == "set_min_size") {
            const json size = args.is_object() && args.contains("Logical") ? args["Logical"] : args;
            if (!size.is_object()) fail("invalid size");
            const int width = size.value("width", 0), height = size.value("height", 0);
            command == "set_size" ? w->resize(width, height) : w->setMinimumSize(width, height);
        } else if (command == "is_maximized") {
            return w->isMaximized();
        } else if (command == "is_minimized") {
            return w->isMinimized();
        } else if (command == "is_fullscreen") {
            return w->isFullScreen();
        } else if (command == "is_visible") {
            return w->isVisible();
        } else if (command == "is_focused") {
            return w->isActiveWindow();
        } else if (command == "inner_size" || command == "outer_size") {
            return size_of(command == "inner_size" ? w->size() : w->frameGeometry().size(), w);
        } else if (command == "inner_position" || command == "outer_position") {
            const QPoint p = command == "inner_position" ? w->geometry().topLeft() : w->frameGeometry().topLeft();
            return {{"x", p.x()}, {"y", p.y()}};
        } else if (command == "scale_factor") {
            return w->devicePixelRatioF();
        } else if (command == "title") {
            return w->windowTitle().toStdString();
        } else if (command == "save_window_state") {
            save_all_placements();
        } else if (command == "restore_state") {
            if (auto saved = load_window_placement(std::string(label))) apply_placement(w, *saved);
        } else if (command == "set_webview_zoom") {
            if (!args.is_number() || args.get<double>() <= 0) fail("invalid zoom");
            w->setZoomFactor(args.get<double>());
        } else {
            fail("window command not supported: {}", command);
        }
        return nullptr;
    }

    // The page may open its voice overlay; no other window.
    json create_window(const json& args) {
        const json options = args.is_object() ? args : json::object();
        const auto label = options.value("label", std::string());
        if (label != config::kVoiceOverlayConfig.label) fail("window label not allowed: {}", label);
        if (auto it = windows_.find(label); it != windows_.end()) {
            it->second->show();
            return nullptr;
        }
        auto* overlay = open_window(config::kVoiceOverlayConfig, "/");
        overlay->show();
        return nullptr;
    }

    json run_dialog(std::string_view kind, const json& options) {
        const QString title = qs(options.value("title", std::string()));
        const QString start = qs(options.value("defaultPath", std::string()));
        QStringList patterns;
        if (auto f = options.find("filters"); f != options.end() && f->is_array()) {
            for (const auto& filter : *f) {
                QStringList extensions;
                for (const auto& e : filter.value("extensions", json::array())) {
                    if (e.is_string()) extensions << "*." + qs(e.get<std::string>());
                }
                patterns << qs(filter.value("name", std::string())) + " (" + extensions.join(' ') + ")";
            }
        }
        const QString filter = patterns.join(";;");
        if (kind == "message") {
            QMessageBox::information(main_, title.isEmpty() ? "Qu3nzo" : title,
                                     qs(options.value("message", std::string())));
            return true;
        }
        if (kind == "save") {
            const QString path = QFileDialog::getSaveFileName(main_, title, start, filter);
            return path.isEmpty() ? json(nullptr) : json(path.toStdString());
        }
        if (options.value("directory", false)) {
            const QString path = QFileDialog::getExistingDirectory(main_, title, start);
            return path.isEmpty() ? json(nullptr) : json(path.toStdString());
        }
        if (options.value("multiple", false)) {
            const QStringList paths = QFileDialog::getOpenFileNames(main_, title, start, filter);
            if (paths.isEmpty()) return nullptr;
            json out = json::array();
            for (const auto& p : paths) out.push_back(p.toStdString());
            return out;
        }
        const QString path = QFileDialog::getOpenFileName(main_, title, start, filter);
        return path.isEmpty() ? json(nullptr) : json(path.toStdString());
    }

    Runtime& runtime_;
    Bridge& bridge_;
    QUrl origin_;
    AppWindow* main_ = nullptr;
    std::map<std::string, AppWindow*> windows_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    std::map<std::string, QAction*> tray_items_;
    std::map<std::string, std::string> tray_texts_;
    bool quit_on_close_ = false;
};

bool has_gpu_render_node() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
        if (entry.path().filename().string().starts_with("renderD")) return true;
    }
    return false;
}

bool env_set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v && std::string_view(v) != "0";
}

// Chooses how the window draws before Qt starts; a choice the user made in
// the environment stands. Without a GPU, OpenGL is drawn on the processor
// and the web engine refuses WebGL on it anyway, yet an OpenGL window loads
// the whole software GL stack (LLVM alone is 44 MB resident): the window
// draws in software instead, and answers true. Where the web engine runs without its sandbox, its
// zygote processes (kept to fork sandboxed renderers) only hold memory:
// renderers start directly.
bool choose_window_rendering() {
    bool software = false;
    if (!env_set("QT_QUICK_BACKEND") && !env_set("QSG_RHI_BACKEND") && !has_gpu_render_node()) {
        ::setenv("QT_QUICK_BACKEND", "software", 1);
        // Nor does the X11 connection probe GLX, which loads the same stack.
        ::setenv("QT_XCB_GL_INTEGRATION", "none", 0);
        software = true;
    }
    const char* given = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
    std::string flags = given ? given : "";
    const bool unsandboxed = env_set("QTWEBENGINE_DISABLE_SANDBOX") || flags.find("--no-sandbox") != std::string::npos;
    if (unsandboxed && flags.find("--no-zygote") == std::string::npos) {
        flags += flags.empty() ? "--no-zygote" : " --no-zygote";
        ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
    }
    return software;
}

// What `prepare_desktop_environment` chose, for the window it starts.
bool g_software_rendering = false;
bool g_environment_prepared = false;

}  // namespace

void prepare_desktop_environment() {
    if (g_environment_prepared) return;
    g_software_rendering = choose_window_rendering();
    // The web engine writes this one as it starts, while the client's
    // threads run. Made here first, the engine's write only replaces its
    // value in place: adding a name would move the environment's table under
    // a thread reading it.
    ::setenv("force_s3tc_enable", "true", 0);
    g_environment_prepared = true;
}

bool display_available() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* v = std::getenv(name);
        if (v && *v) return true;
    }
    return false;
}

int run_desktop(Runtime& runtime, Bridge& bridge, DesktopOptions options) {
    static int argc = 1;
    static char name[] = "qu3nzo";
    static char* argv[] = {name, nullptr};
    prepare_desktop_environment();
    if (!g_software_rendering) QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(qs(config::kProductName));
    QApplication::setApplicationVersion(qs(config::kVersion));
    QApplication::setDesktopFileName(qs(config::kIdentifier));
    QApplication::setWindowIcon(application_icon());
    // The window only hides; the tray (or the page) ends the application.
    QApplication::setQuitOnLastWindowClosed(false);

    // SIGINT and SIGTERM end the application from its own event loop.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signal_pipe) == 0) {
        auto* notifier = new QSocketNotifier(g_signal_pipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, [] {
            char byte;
            [[maybe_unused]] auto n = ::read(g_signal_pipe[0], &byte, 1);
            QCoreApplication::exit(0);
        });
        std::signal(SIGINT, on_stop_signal);
        std::signal(SIGTERM, on_stop_signal);
    }

    // An exit request from a command waits a moment so that its answer
    // leaves first.
    runtime.exit = [](int code) {
        QMetaObject::invokeMethod(
            qApp, [code] { QTimer::singleShot(150, [code] { QCoreApplication::exit(code); }); }, Qt::QueuedConnection);
    };

    auto desktop = std::make_shared<Desktop>(runtime, bridge);
    desktop->create_main_window();
    if (options.on_page_loaded) {
        AppWindow* main = desktop->main_window();
        QObject::connect(main, &QWebEngineView::loadFinished,
                         [main, callback = options.on_page_loaded](bool ok) { callback(*main, ok); });
    }
    desktop->build_tray();
    runtime.states.manage<DesktopHost>(desktop);

    const int code = app.exec();
    desktop->save_all_placements();
    desktop->tear_down();
    return code;
}

}  // namespace qzn
