#pragma once
// One application window: a web view on the page of the loopback bridge.
#include <QWebEngineView>

#include "config/app_context.hpp"

namespace qzn {

// The top-left corner that centres a window of `size` in `area` exactly:
// (area - window) / 2 from the area's corner. (QRect::center() rounds the
// area's centre down by one pixel, which would put the window off centre.)
QPoint centred_position(const QRect& area, const QSize& size);

class AppWindow : public QWebEngineView {
    Q_OBJECT
public:
    // `origin` is the bridge's own origin: only it gets the microphone and
    // the camera without a prompt.
    AppWindow(const config::WindowConfig& config, const QUrl& page_url, const QUrl& origin);

    const QString& label() const { return label_; }

Q_SIGNALS:
    // The main window was asked to close (its close button, the taskbar);
    // it was hidden instead.
    void hiddenOnClose();

protected:
    void closeEvent(QCloseEvent* event) override;
    // Without a system frame, the window's borders are resized here: a press
    // near an edge starts the window manager's resize.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void on_permission_requested(const QUrl& origin, QWebEnginePage::Feature feature);

    Qt::Edges edges_at(const QPoint& global) const;

    QString label_;
    QUrl origin_;
    bool resize_borders_ = false;
};

}  // namespace qzn
