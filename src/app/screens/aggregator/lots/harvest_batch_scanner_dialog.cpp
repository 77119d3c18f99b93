/*
 * Shows the camera picture and closes its modal with the first code that has text. scan() is the
 * way in: it opens the dialog in a full-window modal and awaits the value. The constructor
 * connects to the scanner, starts it and gives it to the preview; detections then go to onDetect,
 * and status changes to showCameraState. The scanner is held by reference and not owned, so the
 * dialog only starts and stops it.
 */
#include "screens/aggregator/lots/harvest_batch_scanner_dialog.h"

#include "platform/scanning/code_scanner.h"
#include "screens/aggregator/lots/lot_form_widgets.h"
#include "theme/palette.h"
#include "widgets/app_icon.h"
#include "widgets/camera_preview_view.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

namespace {

// The white square the label is held in.
constexpr int kScannerFrameSide = 250;
// The scanner's dark ground, under its bar and around the camera view.
const QColor kScannerGround(AppTheme::Palette::slate900);

} // namespace

HarvestBatchScannerDialog::HarvestBatchScannerDialog(CodeScanner &scanner, ResponsiveModal *modal)
    : QWidget(modal)
    , m_scanner(scanner)
    , m_modal(modal)
{
    setObjectName(QStringLiteral("harvestBatchScanner"));
    setStyleSheet(QStringLiteral("#harvestBatchScanner { background: %1; }").arg(kScannerGround.name()));
    // A plain QWidget subclass does not paint its style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    auto *column = Kit::column(this, {12, 12, 12, 16}, 10);
    auto *bar = new QHBoxLayout();
    QToolButton *cancel = LotForm::iconButton(QStringLiteral("close"), QStringLiteral("Cancel scan"), "scannerCancel", this);
    cancel->setIcon(AppIcon::icon(QStringLiteral("close"), 20, Qt::white));
    bar->addWidget(cancel);
    bar->addWidget(LotForm::text(QStringLiteral("Scan sealed batch QR"), "scannerTitle", this, 16, AppTheme::Css::white), 1);
    m_torch = LotForm::iconButton(QStringLiteral("bolt"), QStringLiteral("Toggle flashlight"), "scannerTorch", this);
    m_torch->setIcon(AppIcon::icon(QStringLiteral("bolt"), 20, Qt::white));
    bar->addWidget(m_torch);
    column->addLayout(bar);
    auto *preview = new CameraPreviewView(this);
    preview->setObjectName(QStringLiteral("scannerPreview"));
    preview->setMinimumHeight(300);
    preview->setGuideFrame(kScannerFrameSide);
    column->addWidget(preview, 1);
    m_notice = LotForm::text(QString(), "scannerNotice", this, 13, AppTheme::Css::red300);
    column->addWidget(m_notice);
    auto *caption = LotForm::text(QStringLiteral("Position the original sealed Kavendu harvest label inside the frame."),
                                  "scannerCaption", this, 13, AppTheme::Css::white);
    caption->setAlignment(Qt::AlignCenter);
    column->addWidget(caption);

    connect(cancel, &QToolButton::clicked, this, [this] {
        if (m_modal)
            m_modal->dismiss();
    });
    connect(m_torch, &QToolButton::clicked, this, [this] { m_scanner.setTorch(!m_scanner.torchOn()); });
    // The connections are made before start(), so a status or failure signalled during the start
    // is not missed.
    connect(&m_scanner, &CodeScanner::codesDetected, this, &HarvestBatchScannerDialog::onDetect);
    connect(&m_scanner, &CodeScanner::statusChanged, this, [this] { showCameraState(); });
    connect(&m_scanner, &CodeScanner::cameraUnavailable, this, [this] { showCameraState(); });
    connect(&m_scanner, &CodeScanner::cameraFailed, this, [this](const QString &message) { m_notice->setText(message); });
    m_scanner.start();
    preview->setScanner(&m_scanner);
    // Sets the torch button and notice from the present state, without waiting for a status
    // signal.
    showCameraState();
}

HarvestBatchScannerDialog::~HarvestBatchScannerDialog()
{
    // Covers cancelling and every other way the dialog ends. After a capture the scanner has
    // already been stopped in onDetect, so this is then a second stop.
    m_scanner.stop();
}

// Sets the notice and the torch button together. A missing camera comes before a missing torch,
// because both share one notice line; with a torch the line is emptied. The icon is recoloured by
// hand to match the button's state.
void HarvestBatchScannerDialog::showCameraState()
{
    if (m_scanner.status() == CodeScanner::Status::noCamera) {
        m_notice->setText(CodeScanner::noCameraMessage());
        m_torch->setEnabled(false);
        m_torch->setIcon(AppIcon::icon(QStringLiteral("bolt"), 20, QColor(AppTheme::Palette::slate500)));
        return;
    }
    const bool torch = m_scanner.torchAvailable();
    m_torch->setEnabled(torch);
    m_torch->setIcon(AppIcon::icon(QStringLiteral("bolt"), 20, torch ? QColor(Qt::white) : QColor(AppTheme::Palette::slate500)));
    m_notice->setText(torch ? QString() : QStringLiteral("This camera has no flashlight."));
}

// Takes the first code that is not blank: from "  " and " A1 " the result is "A1". A capture with
// only blank codes changes nothing and scanning goes on.
void HarvestBatchScannerDialog::onDetect(const QList<ScannedCode> &codes)
{
    if (m_handled)
        return;
    for (const ScannedCode &code : codes) {
        const QString text = code.text.trimmed();
        if (text.isEmpty())
            continue;
        // Set before the scanner is stopped and the modal closed, so a detection arriving during
        // either call is ignored.
        m_handled = true;
        m_scanner.stop();
        if (m_modal)
            m_modal->closeWith(text);
        return;
    }
}

QCoro::Task<std::optional<QString>> HarvestBatchScannerDialog::scan(QWidget *context)
{
    CodeScanner &scanner = CodeScanner::current();
    // The builder and the options are locals of the coroutine, so they stay alive until the modal
    // has ended.
    const ResponsiveModal::BodyBuilder body = [&scanner](ResponsiveModal *modal) -> QWidget * {
        return new HarvestBatchScannerDialog(scanner, modal);
    };
    ResponsiveModalOptions options;
    // A full-screen dialog of the scanner's dark ground, the camera view filling it.
    options.fullWindow = true;
    options.expandBody = true;
    options.surface = kScannerGround;
    const std::optional<QVariant> value = co_await DesktopModalHelper::showResponsiveModal(context, body, options);
    // A dismissed modal gives no value. Empty text is treated the same, so a caller that gets a
    // string always gets a non-empty one.
    if (!value || value->toString().isEmpty())
        co_return std::nullopt;
    co_return value->toString();
}
