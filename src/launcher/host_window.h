#pragma once

#include <QtWidgets/QWidget>

// The top-level window. It opens hidden and shows itself when the application reports
// that its first page is ready; it reloads fonts when the system's fonts change.
class HostWindow : public QWidget
{
    Q_OBJECT
public:
    HostWindow();

    // The callback the application calls when its first frame can be shown.
    static void showOnFirstFrame(void *context);

protected:
    bool event(QEvent *event) override;
};
