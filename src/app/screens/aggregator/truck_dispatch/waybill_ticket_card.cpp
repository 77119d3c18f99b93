/*
 * Builds the issued waybill ticket as a set of widgets laid over a white shape that the card
 * paints itself. The constructor lays everything out once: badge, title, waybill number and QR
 * code, then the dashed seam, then the manifest cells and the weighed total. No method here
 * updates those labels later, so a changed ticket needs a new card. paintEvent() fills outline(),
 * which is worked out from the current size, so the cut edges follow a resize.
 */
#include "screens/aggregator/truck_dispatch/waybill_ticket_card.h"

#include "screens/aggregator/truck_dispatch/waybill_ticket_geometry.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/kit/kit.h"
#include "widgets/qr_view.h"

#include <QtGui/QFontDatabase>
#include <QtGui/QPainter>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace {

class TicketSeam : public QWidget
{
public:
    using QWidget::QWidget;
    // The width is only a preferred size, since the row stretches the strip across the card; the
    // height leaves room for the 1.5-pixel stroke.
    QSize sizeHint() const override { return QSize(100, 2); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Dashes start every 9 pixels. On a strip 100 wide the last one starts at 99 and would run
        // to 104, but the widget's edge clips it.
        DashedLinePainter::paint(painter, size());
    }
};

QLabel *ticketLabel(const QString &text, int pointSize, bool bold, QRgb colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSize(pointSize);
    font.setBold(bold);
    label->setFont(font);
    // Only colours go into the style sheet, so a later setFont(), as on the waybill number, still
    // takes effect. The transparent background lets the painted card show through.
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(QColor(colour).name()));
    return label;
}

// One manifest cell: the label in capitals over the value, at most two lines.
QWidget *ticketDetail(const QString &label, const QString &value, QWidget *parent)
{
    auto *cell = new QWidget(parent);
    auto *column = Kit::column(cell, {0, 0, 0, 0}, 2);
    column->addWidget(ticketLabel(label.toUpper(), 8, true, AppTheme::Color::secondaryText, cell));
    auto *shown = ticketLabel(QString(), 10, true, AppTheme::Color::headlineText, cell);
    shown->setWordWrap(true);
    // Measured with the label's final bold font. The limit is 360 pixels, two lines of 180, so a
    // 400-pixel value is shortened while the tooltip keeps it whole.
    const QFontMetrics metrics(shown->font());
    // Two lines at most: a longer value ends in an ellipsis.
    const QString elided = metrics.elidedText(value, Qt::ElideRight, 2 * 180);
    shown->setText(elided);
    shown->setMaximumHeight(2 * metrics.lineSpacing() + 2);
    shown->setToolTip(value);
    column->addWidget(shown);
    return cell;
}

} // namespace

WaybillTicketCard::WaybillTicketCard(const CoopDispatch::IssuedTicket &ticket, const QString &destinationName,
                                     const CoopDispatch::TransportTexts &texts, QWidget *parent)
    : QWidget(parent)
{
    // The area outside the painted outline must stay see-through, or the rounded corners and side
    // notches would show as filled.
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = Kit::column(this, {0, 24, 0, 24}, 12);

    auto *upper = Kit::column(nullptr, {24, 0, 24, 0}, 8);
    // A check in a tinted circle.
    QLabel *check = Kit::iconBadge(QStringLiteral("check"), QColor(AppTheme::Color::primary), QColor(AppTheme::Palette::green100), 44, this);
    check->setObjectName(QStringLiteral("ticketCheck"));
    upper->addWidget(check, 0, Qt::AlignHCenter);
    auto *title = ticketLabel(QStringLiteral("DISPATCH WAYBILL"), 9, true, AppTheme::Color::secondaryText, this);
    title->setAlignment(Qt::AlignCenter);
    upper->addWidget(title);
    auto *id = ticketLabel(ticket.waybillNumber, 15, true, AppTheme::Color::headlineText, this);
    id->setFont([&] {
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPointSize(15);
        mono.setBold(true);
        return mono;
    }());
    id->setAlignment(Qt::AlignCenter);
    id->setWordWrap(true);
    id->setTextInteractionFlags(Qt::TextSelectableByMouse);
    upper->addWidget(id);
    m_qr = new QrView(ticket.qrText, this);
    m_qr->setFixedSize(kQrSize, kQrSize);
    m_qr->setStyleSheet(AppTheme::sheet(QStringLiteral("border: 1px solid %slate200;")));
    upper->addWidget(m_qr, 0, Qt::AlignHCenter);
    auto *hint = ticketLabel(
        QStringLiteral("Present this waybill QR code to the destination inspector to verify the cargo intake."), 9, false,
        AppTheme::Color::secondaryText, this);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    upper->addWidget(hint);
    layout->addLayout(upper);

    // The 20-pixel side margins keep the seam clear of the notches, which reach 12 pixels into the
    // card.
    auto *seamRow = Kit::row(nullptr, {20, 0, 20, 0});
    auto *seam = new TicketSeam(this);
    seam->setFixedHeight(2);
    seamRow->addWidget(seam);
    layout->addLayout(seamRow);

    auto *lower = Kit::column(nullptr, {24, 0, 24, 0}, 10);
    lower->addWidget(ticketLabel(QStringLiteral("MANIFEST DETAILS"), 9, true, AppTheme::Color::secondaryText, this));
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(10);
    const CoopDispatch::TransportTexts recorded = CoopDispatch::asRecorded(texts);
    const std::pair<const char *, QString> cells[] = {
        {"Truck No.", recorded.truck},          {"Destination", destinationName},
        {"Driver Name", recorded.driverName},   {"Driver Contact", recorded.driverPhone},
        {"Security Seal", recorded.seal},       {"Dispatch Time", CoopDispatch::ticketTimeText(ticket.dispatchTime)},
    };
    // Fills the grid row by row in two columns: index 3, the driver contact, lands in row 1,
    // column 1. The bound must match the number of entries in cells.
    for (int i = 0; i < 6; ++i)
        grid->addWidget(ticketDetail(QString::fromUtf8(cells[i].first), cells[i].second, this), i / 2, i % 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    lower->addLayout(grid);

    auto *total = new QWidget(this);
    // The style rule below selects the panel by this name, so its background and radius do not
    // spread to the labels inside.
    total->setObjectName(QStringLiteral("ticketTotal"));
    total->setStyleSheet(AppTheme::sheet(QStringLiteral("#ticketTotal { background: %green50; border-radius: 12px; }")));
    auto *totalRow = Kit::row(total, {14, 10, 14, 10});
    totalRow->addWidget(ticketLabel(QStringLiteral("TOTAL WEIGHED CARGO"), 9, true, AppTheme::Color::secondaryText, total));
    totalRow->addStretch(1);
    // The weight is rounded to whole kilograms: 1249.6 kg in 25 bags reads "1250 KG (25 Bags)".
    totalRow->addWidget(ticketLabel(QStringLiteral("%1 KG (%2 Bags)")
                                        .arg(QString::number(ticket.totalWeightKg, 'f', 0))
                                        .arg(ticket.totalBags),
                                    11, true, AppTheme::Color::primary, total));
    lower->addWidget(total);
    layout->addLayout(lower);
}

// Only what lies inside both shapes remains: the rounded rectangle gives the corners, the clip
// gives the notches. At a height of 700 the notches are centred at y = 406 and span 394 to 418.
QPainterPath WaybillTicketCard::outline() const
{
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    return card.intersected(TicketClipper::getClip(size()));
}

void WaybillTicketCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(outline(), Qt::white);
}
