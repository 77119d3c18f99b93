#pragma once

#include "services/agrovet/add_product_form.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class CameraPreviewView;
class CodeScanner;
class QLabel;
class QToolButton;
class QVariantAnimation;
class ResponsiveModal;
class WedgeEntryField;

// The product barcode scanner: the camera picture with its frame and moving scan line,
// the demonstration barcodes (only in builds that offer them) and a manual entry field
// that a USB scanner can type into. The first code delivered, by any of the three, is
// handed to the callback with its demonstration record, and the dialog closes.
class BarcodeScannerDialog : public QWidget
{
    Q_OBJECT
public:
    using Callback = std::function<void(const QString &code, const std::optional<AddProductForm::TestRecord> &record)>;

    static BarcodeScannerDialog *open(QWidget *context, Callback callback);

    BarcodeScannerDialog(Callback callback, ResponsiveModal *modal);
    ~BarcodeScannerDialog() override;

    bool torchOn() const { return m_torch; }
    bool handled() const { return m_handled; }
    WedgeEntryField *manualEntry() const { return m_manual; }
    // The scan line's distance from the top of the camera view (50 to 170).
    double scanLineOffset() const { return m_scanLine; }

    void handleBarcodeDetected(const QString &code);
    void toggleTorch();

private:
    void renderTorch();
    void showCameraState();

    Callback m_callback;
    QPointer<ResponsiveModal> m_modal;
    CodeScanner &m_scanner;
    bool m_torch = false;
    bool m_handled = false;
    double m_scanLine = 50;
    QWidget *m_camera = nullptr;
    CameraPreviewView *m_preview = nullptr;
    QLabel *m_cameraNote = nullptr;
    QToolButton *m_torchButton = nullptr;
    WedgeEntryField *m_manual = nullptr;
    QVariantAnimation *m_animation = nullptr;
};
