#pragma once

#include "platform/scanning/scanned_code.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class CodeScanner;
class QLabel;
class QToolButton;
class ResponsiveModal;

// "Scan sealed batch QR": the camera picture with a frame to hold the label in. The first
// capture holding a code with text closes it with that text, trimmed; later captures are
// ignored. Where the camera layer has no camera or no torch the dialog says so and the
// torch button is disabled.
class HarvestBatchScannerDialog : public QWidget
{
    Q_OBJECT
public:
    HarvestBatchScannerDialog(CodeScanner &scanner, ResponsiveModal *modal);
    ~HarvestBatchScannerDialog() override;

    // Opens the dialog over `context` and waits for the scanned text (none when cancelled).
    static QCoro::Task<std::optional<QString>> scan(QWidget *context);

    void onDetect(const QList<ScannedCode> &codes);
    bool handled() const { return m_handled; }

private:
    void showCameraState();

    CodeScanner &m_scanner;
    QPointer<ResponsiveModal> m_modal;
    bool m_handled = false;
    QLabel *m_notice;
    QToolButton *m_torch;
};
