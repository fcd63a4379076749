#include "platform/qt/main_window.hpp"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWebEnginePage>
#include <QWebEngineSettings>

namespace qzn {

AppWindow::AppWindow(const config::WindowConfig& config, const QUrl& page_url, const QUrl& origin)
    : label_(QString::fromUtf8(config.label.data(), static_cast<qsizetype>(config.label.size()))), origin_(origin) {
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
    if (config.x >= 0) {
        move(config.x, config.y);
    } else if (auto* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(config.width / 2, config.height / 2));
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
