/*
 * Shows the top-level window when a plain callback hands its pointer back, and asks every widget
 * for a new layout when the application font changes.
 */
#include "host_window.h"

#include "first_frame_report.h"

#include <QtCore/QEvent>
#include <QtGui/QFontDatabase>
#include <QtWidgets/QApplication>

HostWindow::HostWindow()
{
    setObjectName(QStringLiteral("hostWindow"));
    setWindowTitle(QStringLiteral("Kavendu - Coffee Supply Chain & Traceability"));
}

void HostWindow::showOnFirstFrame(void *context)
{
    if (auto *window = static_cast<HostWindow *>(context)) {
        FirstFrameReport::watch(window);
        window->show();
    }
}

bool HostWindow::event(QEvent *event)
{
    if (event->type() == QEvent::ApplicationFontChange) {
        // Pick up installed or removed fonts: every widget lays itself out again.
        for (QWidget *widget : QApplication::allWidgets())
            widget->updateGeometry();
        update();
    }
    // The font change still goes on to QWidget, like every other event.
    return QWidget::event(event);
}
