#include "platform/qt/main_window.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWindow>
#include <QGuiApplication>
#include <QScreen>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <cstdio>

#include "core/log.hpp"
#include "platform/app_paths.hpp"

namespace qzn {

QPoint centred_position(const QRect& area, const QSize& size) {
    return area.topLeft() + QPoint((area.width() - size.width()) / 2, (area.height() - size.height()) / 2);
}

namespace {

constexpr Logger kWindowLog{"window"};

// The pages' storage lives on disk in the data folder, so the page's
// choices survive a restart: Qt's default profile keeps nothing once the
// program ends. Every window of the application shares it; it goes with the
// application object.
QWebEngineProfile* page_profile() {
    static QPointer<QWebEngineProfile> profile;
    if (profile) return profile;
    QString folder;
    try {
        folder = QString::fromStdString((paths::data_dir() / "webview").string());
    } catch (const std::exception& e) {
        kWindowLog.warn("no data folder ({}): the page keeps nothing between launches", e.what());
        return QWebEngineProfile::defaultProfile();
    }
    profile = new QWebEngineProfile(QStringLiteral("qu3nzo"), qApp);
    profile->setPersistentStoragePath(folder);
    profile->setCachePath(folder + QStringLiteral("/cache"));
    return profile;
}

}  // namespace

AppWindow::AppWindow(const config::WindowConfig& config, const QUrl& page_url, const QUrl& origin)
    : label_(QString::fromUtf8(config.label.data(), static_cast<qsizetype>(config.label.size()))), origin_(origin) {
    setPage(new QWebEnginePage(page_profile(), this));
    setWindowTitle(QString::fromUtf8(config.title.data(), static_cast<qsizetype>(config.title.size())));
    Qt::WindowFlags flags = windowFlags();
    if (!config.decorations) flags |= Qt::FramelessWindowHint;
    if (config.always_on_top) flags |= Qt::WindowStaysOnTopHint;
    if (config.skip_taskbar) flags |= Qt::Tool;
    setWindowFlags(flags);
    if (!config.focus) setAttribute(Qt::WA_ShowWithoutActivating);
    if (config.min_width > 0) setMinimumSize(config.min_width, config.min_height);
    resize(config.width, config.height);
    if (!config.resizable) setFixedSize(config.width, config.height);
    resize_borders_ = config.resizable && !config.decorations;
    // The page's surface is a child widget created later; its mouse events
    // pass through the application first.
    if (resize_borders_) qApp->installEventFilter(this);
    if (config.x >= 0) {
        move(config.x, config.y);
    } else if (auto* screen = QGuiApplication::primaryScreen()) {
        move(centred_position(screen->availableGeometry(), QSize(config.width, config.height)));
    }

    auto* settings = page()->settings();
    settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, !config::kAutoplayWithoutGesture);
    settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, true);
    connect(this->page(), &QWebEnginePage::featurePermissionRequested, this, &AppWindow::on_permission_requested);
    load(page_url);
}

void AppWindow::on_permission_requested(const QUrl& origin, QWebEnginePage::Feature feature) {
    const bool media = feature == QWebEnginePage::MediaAudioCapture || feature == QWebEnginePage::MediaVideoCapture ||
                       feature == QWebEnginePage::MediaAudioVideoCapture;
    const bool own_origin =
        origin.scheme() == origin_.scheme() && origin.host() == origin_.host() && origin.port() == origin_.port();
    // Microphone and camera go to our own page without a prompt; nothing
    // else is granted, and no other origin gets anything.
    page()->setFeaturePermission(
        origin, feature,
        media && own_origin ? QWebEnginePage::PermissionGrantedByUser : QWebEnginePage::PermissionDeniedByUser);
}

Qt::Edges AppWindow::edges_at(const QPoint& global) const {
    constexpr int kBorder = 6;
    Qt::Edges edges;
    if (isMaximized() || isFullScreen()) return edges;
    const QRect r = frameGeometry();
    if (global.x() - r.left() < kBorder) edges |= Qt::LeftEdge;
    if (r.right() - global.x() < kBorder) edges |= Qt::RightEdge;
    if (global.y() - r.top() < kBorder) edges |= Qt::TopEdge;
    if (r.bottom() - global.y() < kBorder) edges |= Qt::BottomEdge;
    return edges;
}

bool AppWindow::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this) return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const Qt::Edges edges = edges_at(mouse->globalPosition().toPoint());
    if (type == QEvent::MouseMove && mouse->buttons() == Qt::NoButton) {
        const bool diagonal_down = edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge);
        const bool diagonal_up = edges == (Qt::TopEdge | Qt::RightEdge) || edges == (Qt::BottomEdge | Qt::LeftEdge);
        if (diagonal_down) {
            widget->setCursor(Qt::SizeFDiagCursor);
        } else if (diagonal_up) {
            widget->setCursor(Qt::SizeBDiagCursor);
        } else if (edges & (Qt::LeftEdge | Qt::RightEdge)) {
            widget->setCursor(Qt::SizeHorCursor);
        } else if (edges & (Qt::TopEdge | Qt::BottomEdge)) {
            widget->setCursor(Qt::SizeVerCursor);
        } else {
            widget->unsetCursor();
        }
        return false;
    }
    if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton && edges && windowHandle()) {
        windowHandle()->startSystemResize(edges);
        return true;
    }
    return false;
}

void AppWindow::closeEvent(QCloseEvent* event) {
    if (label_ == "main") {
        // The application lives on in the tray; only quitting ends it.
        hide();
        event->ignore();
        Q_EMIT hiddenOnClose();
        return;
    }
    QWebEngineView::closeEvent(event);
}

}  // namespace qzn
