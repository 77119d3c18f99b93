/*
 * Lays out an issued waybill once, in the constructor, from the facts it is given, and then serves
 * two buttons: share the PDF and copy the number. Both actions read the same m_facts the labels
 * were made from, so what is sent matches what is shown. Sharing is a coroutine that can outlast
 * the widget; it therefore works on its own copy of the facts and checks that the sheet still
 * exists before touching it again.
 */
#include "screens/aggregator/truck_dispatch/mill_dispatch_waybill_sheet.h"

#include "l10n/counted_nouns.h"
#include "l10n/l10n.h"
#include "l10n/shown_dates.h"
#include "services/dispatch/dispatch_error_text.h"
#include "services/dispatch/waybill_pdf_service.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/app_snack_bar.h"
#include "widgets/dispatch_document_actions.h"
#include "widgets/kit/kit.h"
#include "widgets/qr_view.h"

#include <QtCore/QPointer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace {

QLabel *millSheetLabel(const QString &text, const char *name, int pixelSize, int weight, QRgb colour, QWidget *parent)
{
    QLabel *label = Kit::text(text, {pixelSize, weight, QColor::fromRgba(colour)}, parent);
    label->setObjectName(QLatin1String(name));
    // Names and numbers from the data are shown literally; with automatic format detection, text
    // that looks like markup would be rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

QString MillDispatchWaybillSheet::timeText(const QDateTime &time)
{
    return L10n::formatDateTime(time);
}

// The parameter is moved into m_facts, so the body must read m_facts; facts is left in a
// moved-from state.
MillDispatchWaybillSheet::MillDispatchWaybillSheet(Facts facts, QWidget *parent)
    : QWidget(parent)
    , m_facts(std::move(facts))
{
    setObjectName(QStringLiteral("MillDispatchWaybillSheet"));
    auto *column = Kit::column(this, {20, 8, 20, 20}, 14);

    // The banner: QR code, waybill number, totals and time.
    auto *banner = Kit::styledFrame(this, QStringLiteral("millSheetBanner"), AppTheme::sheet(QStringLiteral("QFrame#millSheetBanner { background: %teal50; border-radius: 16px; }")));
    auto *bannerColumn = Kit::column(banner, {16, 16, 16, 16}, 6);
    auto *qrBox = new QFrame(banner);
    // QR readers need a light margin around the code, which this padded white box provides against
    // the teal banner.
    qrBox->setStyleSheet(QStringLiteral("background: white; border-radius: 12px;"));
    auto *qrLayout = Kit::column(qrBox, {10, 10, 10, 10});
    auto *qr = new QrView(m_facts.result.qrText, qrBox);
    qr->setObjectName(QStringLiteral("millSheetQr"));
    qr->setFixedSize(kQrSize, kQrSize);
    qrLayout->addWidget(qr);
    bannerColumn->addWidget(qrBox, 0, Qt::AlignHCenter);
    QLabel *number = millSheetLabel(m_facts.result.waybillNumber, "millSheetWaybill", 17, 800, AppTheme::Palette::slate900, banner);
    number->setAlignment(Qt::AlignCenter);
    number->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bannerColumn->addWidget(number);
    // One decimal, with a point and no grouping: 1250 is shown as "1250.0 kg". The bag count is
    // worded for a fixed locale, not the one the app runs in.
    QLabel *totals = millSheetLabel(QString::number(m_facts.result.totalWeightKg, 'f', 1) + QStringLiteral(" kg · ")
                                        + L10n::countOf(L10n::forLocale(QStringLiteral("en_KE")), m_facts.result.totalBags, L10n::Noun::bag),
                                    "millSheetTotals", 14, 600, AppTheme::Palette::teal700, banner);
    totals->setAlignment(Qt::AlignCenter);
    bannerColumn->addWidget(totals);
    QLabel *when = millSheetLabel(timeText(m_facts.result.dispatchedAt), "millSheetTime", 12, 400, AppTheme::Palette::slate500, banner);
    when->setAlignment(Qt::AlignCenter);
    bannerColumn->addWidget(when);
    column->addWidget(banner);

    // The route and the truck.
    auto *details = new QWidget(this);
    auto *grid = new QGridLayout(details);
    grid->setContentsMargins(4, 0, 4, 0);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(8);
    QList<QPair<QString, QString>> rows{{QStringLiteral("Origin"), m_facts.originName},
                                        {QStringLiteral("Dry mill"), m_facts.dryMillName}};
    // The row depends on the optional being set, not on its text, so an absent hub leaves no blank
    // line in the grid.
    if (m_facts.returnHubName)
        rows.append({QStringLiteral("Return hub"), *m_facts.returnHubName});
    rows.append({QStringLiteral("Truck"), m_facts.texts.truck});
    rows.append({QStringLiteral("Driver"), m_facts.texts.driverName + QStringLiteral(" · ") + m_facts.texts.driverPhone});
    rows.append({QStringLiteral("Seal"), m_facts.texts.seal});
    for (int i = 0; i < rows.size(); ++i) {
        grid->addWidget(millSheetLabel(rows[i].first, "millSheetDetailLabel", 13, 500, AppTheme::Palette::slate500, details), i, 0);
        QLabel *value = millSheetLabel(rows[i].second, "millSheetDetailValue", 13, 700, AppTheme::Palette::slate900, details);
        value->setWordWrap(true);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(value, i, 1);
    }
    // The value column takes the spare width, which brings the right-aligned values to the sheet's
    // edge.
    grid->setColumnStretch(1, 1);
    column->addWidget(details);

    m_share = Kit::primaryButton(QStringLiteral("Share waybill PDF"), this);
    m_share->setObjectName(QStringLiteral("millSheetShare"));
    // The returned task is dropped on purpose of the click: a QCoro coroutine starts at once and
    // runs on without its Task object.
    connect(m_share, &QPushButton::clicked, this, [this] { shareWaybillPdf(); });
    column->addWidget(m_share);
    QPushButton *copy = Kit::textButton(QStringLiteral("Copy waybill number"), this);
    copy->setObjectName(QStringLiteral("millSheetCopy"));
    connect(copy, &QPushButton::clicked, this, [this] { copyWaybillNumber(); });
    column->addWidget(copy, 0, Qt::AlignHCenter);
}

QCoro::Task<> MillDispatchWaybillSheet::shareWaybillPdf()
{
    QPointer<MillDispatchWaybillSheet> self(this);
    // A copy in the coroutine's frame. The lambda below captures it by reference and may still be
    // using it after the sheet and its m_facts are gone.
    const Facts facts = m_facts;
    // Disabled before the first wait, so a second click cannot start another share while this one
    // runs.
    m_share->setEnabled(false);
    WaybillShareOptions options;
    options.qrCodeData = facts.result.qrText;
    // The failure comes back as a value instead of being thrown, so the button is enabled again
    // and shareFinished is sent on both outcomes.
    std::exception_ptr failure = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
        co_await WaybillPdfService::shareOrPrintWaybillPdf(
            facts.dryMillName, facts.result.dispatchedAt, facts.texts.driverName, facts.texts.driverPhone,
            ParchmentDispatch::waybillLines(facts.lots), facts.originName, facts.texts.seal, int(facts.result.totalBags),
            facts.result.totalWeightKg, facts.texts.truck, facts.result.waybillNumber, options);
    });
    // The sheet may have been closed during the wait. From then on no member may be touched, and
    // shareFinished is not sent.
    if (!self)
        co_return;
    m_share->setEnabled(true);
    // A failure is told, never passed over as if the PDF had gone.
    if (failure)
        AppSnackBar::showToned(this, QStringLiteral("Failed to generate PDF: ") + DispatchErrorText::message(failure),
                               AppSnackBar::Tone::error);
    Q_EMIT shareFinished();
}

void MillDispatchWaybillSheet::copyWaybillNumber()
{
    DispatchDocumentActions::current().copyText(m_facts.result.waybillNumber);
    AppSnackBar::showToned(this, QStringLiteral("Waybill number copied."), AppSnackBar::Tone::success,
                           std::chrono::milliseconds(4000));
}
