/*
 * Builds the card that shows a consignment's public passport link as a QR code, as selectable text
 * and behind share and copy buttons. The constructor turns the token into one link, and the QR
 * image, the text, the share message and the clipboard all use that same string. Sharing draws the
 * QR widget into a PNG in memory and awaits the document sink, with a busy flag that keeps a
 * second share from starting meanwhile. The card may be destroyed during that wait, so the
 * coroutine checks a guarded pointer before it touches the card again.
 */
#include "screens/consignments/passport_card.h"

#include "platform/clipboard.h"
#include "platform/documents/document_sink.h"
#include "platform/qr/qr_encoder.h"
#include "screens/consignments/consignment_widgets.h"
#include "screens/consignments/fulfilment_parts.h"
#include "services/exporter/exporter_errors.h"
#include "theme/palette.h"
#include "utils/state_error.h"
#include "utils/supabase_config.h"
#include "widgets/exporter/exporter_notice.h"
#include "widgets/kit/kit.h"
#include "widgets/shell/shell_icon.h"

#include <QtCore/QBuffer>

#include <cmath>
#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QImage>
#include <QtGui/QTextDocument>
#include <QtGui/QPainter>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTextEdit>

namespace {

// The link as small, centred, selectable text. A token has no blanks to break at, so the
// text wraps at any character; the box is as tall as its lines.
class PassportLinkText final : public QTextEdit
{
public:
    PassportLinkText(const QString &link, QWidget *parent) : QTextEdit(parent)
    {
        setObjectName(QStringLiteral("passportLink"));
        setReadOnly(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setFrameShape(QFrame::NoFrame);
        // With both scroll bars off, text beyond the box would be out of sight, so fitHeight has
        // to keep the box as tall as the document.
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWordWrapMode(QTextOption::WrapAnywhere);
        setFocusPolicy(Qt::NoFocus);
        // HexArgb puts the alpha first, so an opaque 0xff112233 becomes "#ff112233", a form Qt
        // style sheets accept.
        setStyleSheet(
            QStringLiteral("QTextEdit#passportLink { background: transparent; border: none; padding: 0; margin: 0;"
                           " font-size: 12px; color: %1; }")
                .arg(QColor::fromRgba(AppTheme::Palette::slate600).name(QColor::HexArgb)));
        document()->setDocumentMargin(0);
        setPlainText(link);
        QTextOption option = document()->defaultTextOption();
        option.setAlignment(Qt::AlignHCenter);
        option.setWrapMode(QTextOption::WrapAnywhere);
        document()->setDefaultTextOption(option);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The layout chooses the width, the width decides where the link wraps, and the wrapping
        // decides the height. A narrower card that pushes the link from one line to two changes
        // the document size, which refits the box.
        connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                [this](const QSizeF &size) { fitHeight(size.height()); });
    }

private:
    void fitHeight(qreal documentHeight)
    {
        const QMargins frame = contentsMargins();
        // Rounding up keeps a fractional last line from being cut: with no frame margins, a
        // document 28.4 high gives 29 + 2 = 31.
        setFixedHeight(int(std::ceil(documentHeight)) + frame.top() + frame.bottom() + 2);
    }
};

} // namespace

PassportQrImage::PassportQrImage(const QString &link, QWidget *parent) : QWidget(parent), m_link(link)
{
    setObjectName(QStringLiteral("passportQr"));
    // This size is also the pixel size of the shared PNG, because renderQrPng makes its image from
    // it.
    setFixedSize(kSide, kSide);
}

void PassportQrImage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    // The link is encoded anew on each paint, and an encoding error is caught here because an
    // exception must not leave a Qt event handler.
    QrMatrix matrix;
    try {
        matrix = QrEncoder::encode(m_link);
    } catch (const std::exception &) {
        return; // a link too long for any symbol: the white square stays empty
    }
    // The modules fill the square inside the margin as one shape, so no seams show.
    QrEncoder::paint(painter, QRectF(kMargin, kMargin, kSide - 2 * kMargin, kSide - 2 * kMargin), matrix, Qt::black);
}

PublicPassportCard::PublicPassportCard(const QString &token, QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("publicPassportCard"));
    auto *outer = Kit::column(this, {0, 0, 0, 0});
    // An unusable token leaves a hidden card with no link, QR image or buttons. This early return
    // is why setBusy and renderQrPng test their pointers first.
    if (!isUsableToken(token)) {
        hide();
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        return;
    }
    m_link = SupabaseConfig::publicConsignmentPassportUrl(token);
    QFrame *section = ConsignmentWidgets::sectionCard(
        QStringLiteral("passportSection"), QStringLiteral("Public product passport"),
        QStringLiteral("Print or place this QR on the final shipment. Anyone can scan it in a phone camera to view the "
                       "privacy-safe source verification page."));
    outer->addWidget(section);
    QVBoxLayout *column = Kit::columnOf(section);

    auto *box = Kit::styledFrame(section, QStringLiteral("passportQrBox"), AppTheme::sheet(QStringLiteral("QFrame#passportQrBox { background: %white; border: 1px solid %green200; border-radius: 14px; }")));
    auto *boxLayout = Kit::column(box, {12, 12, 12, 12});
    m_qr = new PassportQrImage(m_link, box);
    boxLayout->addWidget(m_qr, 0, Qt::AlignCenter);
    column->addSpacing(4);
    column->addWidget(box, 0, Qt::AlignHCenter);

    column->addWidget(new PassportLinkText(m_link, section));

    auto *buttons = Kit::row(nullptr, 8);
    m_share = Kit::textButton(QStringLiteral("Share QR code"), section);
    m_share->setObjectName(QStringLiteral("passportShareButton"));
    m_share->setIcon(ShellIcon::icon(QStringLiteral("send"), 18, QColor::fromRgba(AppTheme::Palette::green700)));
    m_shareSpinner = new Kit::Spinner(QStringLiteral("exporterSpinner"), 16, section);
    m_shareSpinner->setObjectName(QStringLiteral("passportShareSpinner"));
    m_shareSpinner->hide();
    QPushButton *copy = Kit::textButton(QStringLiteral("Copy public link"), section);
    copy->setObjectName(QStringLiteral("passportCopyButton"));
    copy->setIcon(ShellIcon::icon(QStringLiteral("content_copy"), 18, QColor::fromRgba(AppTheme::Palette::green700)));
    buttons->addStretch(1);
    buttons->addWidget(m_shareSpinner, 0, Qt::AlignVCenter);
    buttons->addWidget(m_share);
    buttons->addWidget(copy);
    buttons->addStretch(1);
    column->addLayout(buttons);

    QPointer<PublicPassportCard> self(this);
    // The task returned by shareQrCode is dropped: a QCoro task starts at once and runs on without
    // an owner.
    connect(m_share, &QPushButton::clicked, this, [self] {
        if (self && !self->m_busy)
            self->shareQrCode(self->m_link);
    });
    connect(copy, &QPushButton::clicked, this, [self] {
        if (self)
            self->copyLink();
    });
}

void PublicPassportCard::setBusy(bool busy)
{
    // The flag is set before the button check, so it holds even for a card built without buttons.
    m_busy = busy;
    if (!m_share)
        return;
    m_share->setEnabled(!busy);
    m_share->setText(busy ? QStringLiteral("Preparing...") : QStringLiteral("Share QR code"));
    m_share->setIcon(busy ? QIcon()
                          : ShellIcon::icon(QStringLiteral("send"), 18, QColor::fromRgba(AppTheme::Palette::green700)));
    m_shareSpinner->setVisible(busy);
}

// Paints the live QR widget into an image of the same size and encodes that as PNG. It throws
// StateError when there is no QR widget or the image cannot be written, and shareQrCode turns this
// into a notice.
QByteArray PublicPassportCard::renderQrPng() const
{
    if (!m_qr)
        throw StateError(QStringLiteral("QR code is not ready yet."));
    // One image pixel per point, whatever the screen's pixel ratio.
    QImage image(m_qr->size(), QImage::Format_RGB32);
    // A new QImage holds undefined pixels, and DrawChildren alone leaves out the window
    // background, so the white base is laid down first.
    image.fill(Qt::white);
    m_qr->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The tests run in order and stop at the first failure, so the save is tried only with a valid
    // image and an open buffer.
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG") || bytes.isEmpty())
        throw StateError(QStringLiteral("QR code image could not be created."));
    return bytes;
}

// Takes the link by value, so the coroutine owns its copy however long the share lasts.
QCoro::Task<> PublicPassportCard::shareQrCode(QString link)
{
    // Nothing suspends between this test and setBusy(true), so two calls on the UI thread cannot
    // both get through.
    if (m_busy)
        co_return;
    QPointer<PublicPassportCard> self(this);
    setBusy(true);
    std::exception_ptr failure;
    try {
        const QByteArray png = renderQrPng();
        QCoro::Task<ShareOutcome> sharing = DocumentSink::current().share(
            png, QString::fromLatin1(kQrFileName), QStringLiteral("image/png"), QStringLiteral("Kavendu product passport QR code"),
            QStringLiteral("Scan this Kavendu product passport to verify the produce source: ") + link);
        // The share outcome is not examined; only an exception leads to the error notice.
        co_await sharing;
    } catch (...) {
        // The failure is kept rather than reported here, because the card must first be known to
        // exist.
        failure = std::current_exception();
    }
    // The card may have been deleted during the wait, so no member may be used before this check.
    if (!self)
        co_return;
    if (failure)
        exporterNotice(self, QStringLiteral("Could not prepare QR code: ") + ExporterErrors::shortText(failure),
                       Kit::Tone::error);
    // Reached after success and failure alike, so the button becomes usable again either way.
    self->setBusy(false);
}

// Does not look at the busy flag, so the link can be copied while a share is still running.
void PublicPassportCard::copyLink()
{
    Clipboard::current().setText(m_link);
    exporterNotice(this, QStringLiteral("Public passport link copied."), Kit::Tone::success);
}
