/*
 * Collects one barcode through a modal and passes it to a callback along with an optional test
 * record. Camera detections, tapped test chips and typed or wedge-scanned entries all end in
 * handleBarcodeDetected, which takes the first non-blank code, runs the callback and closes the
 * modal. The scanner comes from CodeScanner::current() and is not owned here: the constructor
 * connects to its signals and starts it, and the destructor switches the torch off and stops it.
 * Scanner signals also drive the camera note and the torch button, while a looping animation moves
 * the line that the overlay paints over the picture.
 */
#include "screens/agrovet/widgets/barcode_scanner_dialog.h"

#include "platform/scanning/code_scanner.h"
#include "theme/palette.h"
#include "widgets/camera_preview_view.h"
#include "widgets/kit/kit.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/shell_icon.h"
#include "widgets/wedge_entry_field.h"

#include <QtCore/QVariantAnimation>
#include <QtGui/QPainter>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedLayout>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace {

const QColor kScannerGreen(AppTheme::Palette::green600);

// The veil, frame, scan line and caption over the camera picture.
class ScannerFrameOverlay : public QWidget
{
public:
    // Keeps a plain pointer to the dialog, which is enough because the overlay sits in that
    // dialog's own widget tree and does not outlive it.
    ScannerFrameOverlay(const BarcodeScannerDialog *dialog, QWidget *parent)
        : QWidget(parent)
        , m_dialog(dialog)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Qt fills no background for this widget, so the camera picture beneath stays visible
        // through the translucent veil.
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Alpha 89 of 255 dims the picture to about 65 percent, inside the frame as well as around
        // it.
        painter.fillRect(rect(), QColor(0, 0, 0, 89));
        // Centred in the overlay. With the camera area's height of 240 the frame spans y = (240 -
        // 140) / 2 = 50 to 190.
        const QRectF frame((width() - 220) / 2.0, (height() - 140) / 2.0, 220, 140);
        painter.setPen(QPen(kScannerGreen, 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(frame, 12, 12);
        // The offset is measured from the top of the overlay, not from the top of the frame.
        const double y = m_dialog->scanLineOffset();
        painter.fillRect(QRectF((width() - 200) / 2.0, y, 200, 2), kScannerGreen);
        QFont font = painter.font();
        font.setPixelSize(12);
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRect(0, height() - 30, width(), 20), Qt::AlignCenter, QStringLiteral("Align barcode inside frame to scan"));
    }

private:
    const BarcodeScannerDialog *m_dialog;
};

} // namespace

// Returns the dialog made by the builder, or null if the builder has not run by the time the
// helper returns.
BarcodeScannerDialog *BarcodeScannerDialog::open(QWidget *context, Callback callback)
{
    ResponsiveModalOptions options;
    options.desktopMaxWidth = 480;
    options.expandBody = false;
    BarcodeScannerDialog *dialog = nullptr;
    // The builder captures locals by reference and moves the callback out, so it must run during
    // this call and only once.
    DesktopModalHelper::open(context, [&](ResponsiveModal *modal) -> QWidget * {
        dialog = new BarcodeScannerDialog(std::move(callback), modal);
        return dialog;
    }, options);
    return dialog;
}

BarcodeScannerDialog::BarcodeScannerDialog(Callback callback, ResponsiveModal *modal)
    : QWidget(modal)
    , m_callback(std::move(callback))
    , m_modal(modal)
    , m_scanner(CodeScanner::current())
{
    setObjectName(QStringLiteral("barcodeScannerDialog"));
    auto *column = Kit::column(this, {0, 0, 0, 18}, 0);

    auto *header = Kit::styledFrame(this, QStringLiteral("scannerHeader"), AppTheme::sheet(QStringLiteral("QFrame#scannerHeader { background: %green700; border-top-left-radius: 16px;"
                                         " border-top-right-radius: 16px; }")));
    auto *headerRow = Kit::row(header, {18, 10, 10, 10});
    auto *icon = new QLabel(header);
    icon->setPixmap(ShellIcon::pixmap(QStringLiteral("qr_scanner"), 22, Qt::white));
    headerRow->addWidget(icon);
    headerRow->addWidget(
        Kit::text(QStringLiteral("Barcode & SKU Scanner"), {16, 800, Qt::white}, header, Kit::TextLook::measured), 1);
    m_torchButton = new QToolButton(header);
    m_torchButton->setObjectName(QStringLiteral("scannerTorch"));
    m_torchButton->setToolTip(QStringLiteral("Toggle Flashlight"));
    m_torchButton->setAutoRaise(true);
    connect(m_torchButton, &QToolButton::clicked, this, &BarcodeScannerDialog::toggleTorch);
    headerRow->addWidget(m_torchButton);
    auto *close = new QToolButton(header);
    close->setObjectName(QStringLiteral("scannerClose"));
    close->setToolTip(QStringLiteral("Close"));
    close->setAutoRaise(true);
    close->setIcon(ShellIcon::icon(QStringLiteral("close"), 20, Qt::white));
    // Closes with an empty QVariant and without running the callback, whereas a detected code
    // closes the modal with its text.
    connect(close, &QToolButton::clicked, this, [this] {
        if (m_modal)
            m_modal->closeWith(QVariant());
    });
    headerRow->addWidget(close);
    column->addWidget(header);

    m_camera = new QWidget(this);
    m_camera->setObjectName(QStringLiteral("scannerCamera"));
    m_camera->setFixedHeight(240);
    m_camera->setAttribute(Qt::WA_StyledBackground);
    m_camera->setStyleSheet(AppTheme::sheet(QStringLiteral("QWidget#scannerCamera { background: %slate900; }")));
    auto *stack = new QStackedLayout(m_camera);
    // StackAll keeps the layers visible together; the default mode would show just one of them.
    stack->setStackingMode(QStackedLayout::StackAll);
    m_preview = new CameraPreviewView(m_camera);
    m_cameraNote = Kit::text(QString(), {12, 600, QColor(AppTheme::Palette::slate200)}, m_camera, Kit::TextLook::measured);
    m_cameraNote->setObjectName(QStringLiteral("scannerCameraNote"));
    m_cameraNote->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_cameraNote->setContentsMargins(16, 14, 16, 0);
    auto *overlay = new ScannerFrameOverlay(this, m_camera);
    stack->addWidget(m_preview);
    stack->addWidget(m_cameraNote);
    stack->addWidget(overlay);
    // The first widget added becomes the layout's current one and is kept in front, so the overlay
    // must be raised to draw above the preview.
    overlay->raise();
    column->addWidget(m_camera);
    column->addSpacing(12);

    auto *content = Kit::column(nullptr, {18, 0, 18, 0}, 10);
    const QList<AddProductForm::TestRecord> records = AddProductForm::testRecords();
    // Without test records the caption and the chip row are left out and manual entry moves up.
    if (!records.isEmpty()) {
        content->addWidget(Kit::text(QStringLiteral("Quick Test Barcodes (Tap to Simulate Scan):"), {13, 700, QColor(AppTheme::Palette::slate700)},
                                     this, Kit::TextLook::measured));
        auto *scroll = Kit::scrollArea(this, QStringLiteral("scannerTestCodes"));
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setFixedHeight(46);
        auto *host = new QWidget(scroll);
        auto *row = Kit::row(host, {0, 0, 0, 10}, 8);
        for (const AddProductForm::TestRecord &record : records) {
            QPushButton *chip = Kit::choiceChip(AddProductForm::chipLabel(record), host);
            chip->setObjectName(QStringLiteral("scannerTestCode"));
            chip->setProperty("barcode", record.barcode);
            Kit::styleChoiceChip(chip, false, QColor(AppTheme::Palette::green700));
            // Copied because the record belongs to a list that is gone once the constructor
            // returns, long before a chip is clicked.
            const QString code = record.barcode;
            connect(chip, &QPushButton::clicked, this, [this, code] { handleBarcodeDetected(code); });
            row->addWidget(chip);
        }
        row->addStretch(1);
        scroll->setWidget(host);
        content->addWidget(scroll);
    }
    auto *manualRow = Kit::row(nullptr, 8);
    m_manual = new WedgeEntryField(this);
    m_manual->setObjectName(QStringLiteral("scannerManualEntry"));
    m_manual->setPlaceholderText(QStringLiteral("Enter barcode number manually..."));
    // This is a hint for on-screen keyboards and does not filter input, so the handler can still
    // receive other characters.
    m_manual->setInputMethodHints(Qt::ImhDigitsOnly);
    m_manual->setMinimumHeight(40);
    connect(m_manual, &WedgeEntryField::submitted, this, &BarcodeScannerDialog::handleBarcodeDetected);
    manualRow->addWidget(m_manual, 1);
    QPushButton *lookup = Kit::solidButton(QStringLiteral("Lookup"), this);
    lookup->setObjectName(QStringLiteral("scannerLookup"));
    connect(lookup, &QPushButton::clicked, m_manual, &WedgeEntryField::submit);
    manualRow->addWidget(lookup);
    content->addLayout(manualRow);
    column->addLayout(content);

    m_animation = new QVariantAnimation(this);
    // These are y positions in the overlay. The line is 2 high, so at 170 it ends at 172, inside
    // the frame's 50 to 190; changing the camera height or the frame size means changing these
    // too.
    m_animation->setStartValue(50.0);
    m_animation->setEndValue(170.0);
    m_animation->setDuration(2000);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this, overlay](const QVariant &value) {
        m_scanLine = value.toDouble();
        overlay->update();
    });
    // Each pass ends after two seconds, then the direction flips and the animation restarts from
    // the end it reached: 50 to 170, back to 50, a four-second cycle.
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        m_animation->setDirection(m_animation->direction() == QAbstractAnimation::Forward ? QAbstractAnimation::Backward
                                                                                          : QAbstractAnimation::Forward);
        m_animation->start();
    });
    m_animation->start();

    connect(&m_scanner, &CodeScanner::codesDetected, this, [this](const QList<ScannedCode> &codes) {
        // Only the first code with text is used: a batch of "" and "123" yields "123".
        for (const ScannedCode &code : codes) {
            if (!code.text.isEmpty()) {
                handleBarcodeDetected(code.text);
                return;
            }
        }
    });
    connect(&m_scanner, &CodeScanner::statusChanged, this, [this] { showCameraState(); });
    connect(&m_scanner, &CodeScanner::torchChanged, this, [this](bool on) {
        m_torch = on;
        renderTorch();
    });
    // Started after the connections are made, so signals raised during start are not missed. The
    // explicit calls below set the note and torch icon even if no signal arrives.
    m_scanner.start();
    m_preview->setScanner(&m_scanner);
    showCameraState();
    renderTorch();
}

// The child widgets still exist while this body runs, so a status or torch signal raised by these
// calls can still update them.
BarcodeScannerDialog::~BarcodeScannerDialog()
{
    m_scanner.setTorch(false);
    m_scanner.stop();
}

void BarcodeScannerDialog::showCameraState()
{
    switch (m_scanner.status()) {
    case CodeScanner::Status::running:
        m_cameraNote->clear();
        break;
    case CodeScanner::Status::noCamera:
        m_cameraNote->setText(CodeScanner::noCameraMessage() + QStringLiteral(" Type the code below or use a USB scanner."));
        break;
    case CodeScanner::Status::failed:
        m_cameraNote->setText(QStringLiteral("The camera could not be started. Type the code below or use a USB scanner."));
        break;
    // Leaves the last note in place, so an earlier explanation is not wiped by a stop.
    case CodeScanner::Status::stopped:
        break;
    }
    m_torchButton->setEnabled(m_scanner.torchAvailable());
    // A torch that is no longer available cannot be lit, so the local flag is cleared and the icon
    // loses its lit colour.
    if (!m_scanner.torchAvailable() && m_torch) {
        m_torch = false;
        renderTorch();
    }
}

void BarcodeScannerDialog::toggleTorch()
{
    if (!m_scanner.torchAvailable())
        return;
    // The icon changes at once, before the scanner is told; a later torchChanged signal overwrites
    // the flag with the reported state.
    m_torch = !m_torch;
    renderTorch();
    m_scanner.setTorch(m_torch);
}

void BarcodeScannerDialog::renderTorch()
{
    m_torchButton->setIcon(ShellIcon::icon(QStringLiteral("bolt"), 20, m_torch ? QColor(AppTheme::Palette::yellow300) : QColor(Qt::white)));
    m_torchButton->setProperty("torchOn", m_torch);
}

// Accepts one code per dialog. Blank input returns before the flag is set, so it does not use up
// that one chance.
void BarcodeScannerDialog::handleBarcodeDetected(const QString &code)
{
    const QString trimmed = code.trimmed();
    if (m_handled || trimmed.isEmpty())
        return;
    // Set before the callback so that repeats are dropped: if the camera reports the same code
    // twice in a row, the second report returns above.
    m_handled = true;
    const std::optional<AddProductForm::TestRecord> record = AddProductForm::recordFor(trimmed);
    const Callback callback = m_callback;
    // An empty callback is skipped and the modal still closes. Otherwise the callback runs first,
    // while the modal has not yet been told to close.
    if (callback)
        callback(trimmed, record);
    if (m_modal)
        m_modal->closeWith(trimmed);
}
