/*
 * Lays out, paints and hit-tests one card per dispatch in an item view. The rectangles come from
 * geometry(), which depends on the item rectangle, the record and the font: sizeHint() takes its
 * height, paint() draws into its rectangles, and leftReleased() tests the mouse against its two
 * buttons. No layout is stored between calls, so the three agree as long as they pass the same
 * width and font. The record and its generating flag are read from the model's roles, and a click
 * on a button leaves as a signal carrying the record.
 */
#include "screens/aggregator/dispatch_card_delegate.h"

#include "screens/aggregator/dispatch_history_model.h"
#include "services/dispatch/dispatch_history_view.h"
#include "theme/palette.h"
#include "widgets/kit/kit_text.h"
#include "widgets/painted_card.h"
#include "widgets/shell/shell_icon.h"

#include <QtGui/QMouseEvent>
#include <QtCore/QtMath>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractItemView>

namespace {

namespace View = DispatchHistoryView;

// Distances in pixels. geometry() and paint() both use kPad and kHeader, so a change here moves
// the drawing and the click areas together.
constexpr int kOuterV = 6;
constexpr int kOuterH = 16;
constexpr int kPad = 16;
constexpr int kHeader = 46;
constexpr int kButton = 40;
constexpr int kChipHeight = 24;
constexpr int kChipGap = 6;

int cardChipWidth(const QString &label, const QFont &base)
{
    // The label's exact advance rounded up: a width rounded down would cut the label's last
    // characters off with an ellipsis although the card has room for it.
    return qCeil(QFontMetricsF(Kit::paintedFont(base, 12, true)).horizontalAdvance(label)) + 21;
}

// Draws one line of text, cut with an ellipsis where it is wider than the rectangle. The font and
// pen stay set on the painter afterwards, so callers set their own before drawing lines.
void drawCardText(QPainter *p, const QRect &rect, const QString &text, const QFont &font, const QColor &colour,
                  int flags = Qt::AlignLeft | Qt::AlignVCenter)
{
    p->setFont(font);
    p->setPen(colour);
    p->drawText(rect, flags, QFontMetrics(font).elidedText(text, Qt::ElideRight, rect.width()));
}

void drawCardButton(QPainter *p, const QRect &rect, const QString &text, const QFont &base, bool primary, bool enabled,
                    const QString &badge, bool spinner)
{
    QPainterPath path;
    // The half pixel inset puts the outline on pixel centres, which keeps it crisp under
    // antialiasing.
    path.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    const QColor green(AppTheme::Palette::green700);
    const QColor grey(AppTheme::Palette::slate400);
    if (primary) {
        p->fillPath(path, enabled ? green : QColor(AppTheme::Palette::slate300));
    } else {
        p->fillPath(path, Qt::white);
        p->setPen(QPen(enabled ? green : grey, 1.2));
        p->drawPath(path);
    }
    const QColor ink = primary ? QColor(Qt::white) : (enabled ? green : grey);
    const QFont font = Kit::paintedFont(base, 13, true);
    const QFontMetrics fm(font);
    int leading = 0;
    // Reserves room left of the text for the spinner or the badge. Both use the same 22 pixels,
    // and the spinner wins when both are given.
    if (spinner || !badge.isEmpty())
        leading = 22;
    const int textWidth = qMin(fm.horizontalAdvance(text), rect.width() - 24 - leading);
    // Centres mark and text as one group. With a text of 100 and a leading of 22, the group starts
    // 61 pixels left of the centre.
    const int start = rect.center().x() - (textWidth + leading) / 2;
    if (spinner) {
        const QRect arc(start, rect.center().y() - 7, 14, 14);
        p->setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, so this starts at twelve o'clock and
        // runs three quarters of a circle anticlockwise.
        p->drawArc(arc, 90 * 16, 270 * 16);
    } else if (!badge.isEmpty()) {
        const QRect box(start - 2, rect.center().y() - 8, 20, 16);
        p->setPen(QPen(ink, 1));
        p->drawRoundedRect(box, 3, 3);
        p->setFont(Kit::paintedFont(base, 7, true));
        p->drawText(box, Qt::AlignCenter, badge);
    }
    // The two extra pixels keep a text that just fits from being elided.
    drawCardText(p, QRect(start + leading, rect.top(), textWidth + 2, rect.height()), text, font, ink);
}

} // namespace

QString DispatchCardDelegate::shownChipText(const QRect &chip, const QString &label, const QFont &baseFont)
{
    // The 20 pixels are the 10 on each side that paint() leaves free when it draws the chip, and
    // the font must match the one cardChipWidth() measures with.
    return QFontMetrics(Kit::paintedFont(baseFont, 12, true)).elidedText(label, Qt::ElideRight, chip.width() - 20);
}

// Walks down the card with a running y, adding the height of each part. paint() repeats the fixed
// steps for the texts, so a step changed here has to change there as well. Without labels the card
// is 282 pixels high including the outer margins; the first chip row adds 45 and each further row
// 30.
DispatchCardDelegate::Geometry DispatchCardDelegate::geometry(const QRect &itemRect, const DispatchRecord &record,
                                                              const QFont &baseFont)
{
    Geometry g;
    // An item 1000 wide gets a card of 920 starting 40 in; one 320 wide gets 288 starting 16 in.
    const int width = qMin(kMaxCardWidth, itemRect.width() - 2 * kOuterH);
    const int left = itemRect.left() + (itemRect.width() - width) / 2;
    int y = itemRect.top() + kOuterV;
    const int top = y;
    g.header = QRect(left, y, width, kHeader);
    y += kHeader + 12;
    y += 16 + 22;  // "DESTINATION" and the name
    y += 8 + 20;   // truck and driver
    y += 10;       // load box top
    y += 12 + 20 + 4 + 18; // padding, load line, time line
    const QStringList labels = View::manifestLabels(record);
    if (!labels.isEmpty()) {
        y += 10 + 1 + 10; // divider
        const int innerLeft = left + kPad + 12;
        const int innerRight = left + width - kPad - 12;
        int x = innerLeft;
        int rowTop = y;
        for (const QString &label : labels) {
            // A label wider than a whole row is held to the row's width, and shownChipText() then
            // shortens it.
            const int chip = qMin(cardChipWidth(label, baseFont), innerRight - innerLeft);
            // Wraps to a new row when the chip would pass the right edge. The first test keeps a
            // chip that is already at the start of a row from leaving an empty row above it. In a
            // row of 232, chips of 100 start at 0 and 106, and the third, from 212 to 312, wraps.
            if (x > innerLeft && x + chip > innerRight) {
                x = innerLeft;
                rowTop += kChipHeight + kChipGap;
            }
            g.chips.append(QRect(x, rowTop, chip, kChipHeight));
            x += chip + kChipGap;
        }
        y = rowTop + kChipHeight;
    }
    y += 12;       // load box bottom padding
    y += 14;       // gap before the buttons
    const int half = (width - 2 * kPad - 10) / 2;
    g.download = QRect(left + kPad, y, half, kButton);
    // Takes the rest of the width, so an odd pixel lost by the halving goes to this button: a card
    // 289 wide gives 123 and 124.
    g.qrPass = QRect(left + kPad + half + 10, y, width - 2 * kPad - half - 10, kButton);
    y += kButton + kPad;
    g.card = QRect(left, top, width, y - top);
    // Measured from the item's top, so the height is the same wherever the item lies. That lets
    // sizeHint() ask with a rectangle at the origin.
    g.height = (y - itemRect.top()) + kOuterV;
    return g;
}

QSize DispatchCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    // The wrapping of the chips needs the real item width, so the view's viewport is preferred to
    // the option's rectangle, which serves only when the widget is not an item view.
    const int width = view ? view->viewport()->width() : option.rect.width();
    const DispatchRecord record = index.data(DispatchHistoryModel::RecordRole).toMap();
    // Only the chip rows change a card's height; a card without labels has the base size.
    const Geometry g = geometry(QRect(0, 0, qMax(width, 320), 0), record, option.font);
    return {qMax(width, 320), g.height};
}

// Draws from the top down, with the buttons and chips placed by geometry() and the text lines by a
// local y that follows the same steps. The painter's state is saved and restored around it because
// the helpers leave fonts and pens behind.
void DispatchCardDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const DispatchRecord record = index.data(DispatchHistoryModel::RecordRole).toMap();
    const bool generating = index.data(DispatchHistoryModel::GeneratingRole).toBool();
    const Geometry g = geometry(option.rect, record, option.font);
    const QFont &base = option.font;
    const bool delivered = View::isDelivered(record);

    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The header band: tinted light green once delivered.
    PaintedCard::paintFrame(p, g.card, [&] {
        p->fillRect(g.header, delivered ? QColor(AppTheme::Palette::green100) : QColor(AppTheme::Palette::slate50));
        p->setPen(QPen(QColor(AppTheme::Palette::slate200), 1));
        p->drawLine(g.header.bottomLeft(), g.header.bottomRight());
    });

    // Header: heading and status pill.
    const QString pill = View::statusPill(record);
    const QFont pillFont = Kit::paintedFont(base, 11, true);
    const int pillWidth = QFontMetrics(pillFont).horizontalAdvance(pill) + 22;
    // The pill is placed from the right edge first, because the heading gets what is left of it,
    // less kPad on both sides. With a header from 40 to 959 and a pill 80 wide, the pill starts at
    // 863 and the heading runs from 56 to 847.
    const QRect pillRect(g.header.right() - kPad - pillWidth, g.header.center().y() - 12, pillWidth, 24);
    QPainterPath pillPath;
    pillPath.addRoundedRect(QRectF(pillRect), 12, 12);
    const QColor pillInk = delivered ? QColor(AppTheme::Palette::green700) : QColor(AppTheme::Palette::blue700);
    p->fillPath(pillPath, delivered ? QColor(AppTheme::Palette::green200) : QColor(AppTheme::Palette::blue100));
    drawCardText(p, pillRect, pill, pillFont, pillInk, Qt::AlignCenter);
    drawCardText(p, QRect(g.header.left() + kPad, g.header.top(), pillRect.left() - g.header.left() - 2 * kPad, kHeader),
                 View::waybillHeading(record), Kit::paintedFont(base, 14, true), QColor(AppTheme::Palette::slate900));

    const int innerLeft = g.card.left() + kPad;
    const int innerWidth = g.card.width() - 2 * kPad;
    // QRect::bottom() is top + height - 1, so 13 here equals the 12 pixels geometry() adds below
    // the header.
    int y = g.header.bottom() + 13;
    drawCardText(p, QRect(innerLeft, y, innerWidth, 16), QStringLiteral("DESTINATION"), Kit::paintedFont(base, 11, true),
                 QColor(AppTheme::Palette::slate500));
    y += 16;
    drawCardText(p, QRect(innerLeft, y, innerWidth, 22), View::destinationName(record), Kit::paintedFont(base, 16, true),
                 QColor(AppTheme::Palette::slate900));
    y += 22 + 8;
    const int halfWidth = innerWidth / 2;
    drawCardText(p, QRect(innerLeft, y, halfWidth - 8, 20), View::truckText(record), Kit::paintedFont(base, 13, false),
                 QColor(AppTheme::Palette::slate700));
    // The driver beside a person icon.
    p->drawPixmap(QPoint(innerLeft + halfWidth, y + 3), ShellIcon::pixmap(QStringLiteral("person"), 14, QColor(AppTheme::Palette::slate500)));
    drawCardText(p, QRect(innerLeft + halfWidth + 20, y, innerWidth - halfWidth - 20, 20), View::driverText(record),
                 Kit::paintedFont(base, 13, false), QColor(AppTheme::Palette::slate700));
    y += 20 + 10;

    // The load box.
    const int boxBottom = g.download.top() - 14;
    const QRect box(innerLeft, y, innerWidth, boxBottom - y);
    QPainterPath boxPath;
    boxPath.addRoundedRect(QRectF(box), 12, 12);
    p->fillPath(boxPath, QColor(AppTheme::Palette::slate50));
    p->setPen(QPen(QColor(AppTheme::Palette::slate100), 1));
    p->drawPath(boxPath);
    const int boxLeft = box.left() + 12;
    const int boxWidth = box.width() - 24;
    int by = box.top() + 12;
    drawCardText(p, QRect(boxLeft, by, boxWidth, 20),
                 View::loadWeightText(record) + QStringLiteral("  ·  ") + View::loadBagsText(record),
                 Kit::paintedFont(base, 14, true), QColor(AppTheme::Palette::slate900));
    by += 24;
    // The dispatch time beside a clock.
    p->drawPixmap(QPoint(boxLeft, by + 2), ShellIcon::pixmap(QStringLiteral("schedule"), 14, QColor(AppTheme::Palette::slate500)));
    drawCardText(p, QRect(boxLeft + 20, by, boxWidth - 20, 18), View::dispatchTimeText(record), Kit::paintedFont(base, 12, false),
                 QColor(AppTheme::Palette::slate500));
    if (!g.chips.isEmpty()) {
        by += 18 + 10;
        p->setPen(QPen(QColor(AppTheme::Palette::slate200), 1));
        p->drawLine(boxLeft, by, boxLeft + boxWidth, by);
        const QStringList labels = View::manifestLabels(record);
        const QFont chipFont = Kit::paintedFont(base, 12, true);
        // Chips and labels pair up by index, since geometry() appends one chip per label in the
        // order of manifestLabels(). The second bound guards the label access.
        for (int i = 0; i < g.chips.size() && i < labels.size(); ++i) {
            QPainterPath chip;
            chip.addRoundedRect(QRectF(g.chips[i]), 12, 12);
            p->fillPath(chip, QColor(AppTheme::Palette::emerald50));
            p->setPen(QPen(QColor(AppTheme::Palette::emerald200), 1));
            p->drawPath(chip);
            p->setFont(chipFont);
            p->setPen(QColor(AppTheme::Palette::emerald800));
            p->drawText(g.chips[i].adjusted(10, 0, -10, 0), Qt::AlignCenter, shownChipText(g.chips[i], labels[i], base));
        }
    }

    drawCardButton(p, g.download, generating ? QStringLiteral("Generating PDF...") : QStringLiteral("Download Waybill (PDF)"),
                   base, false, !generating, QStringLiteral("PDF"), generating);
    drawCardButton(p, g.qrPass, QStringLiteral("QR Pass"), base, true, true, QString(), false);
    p->restore();
}

// Builds its strings apart from paint(), so a change to a drawn text or to the separator in the
// load line must be made in both.
QStringList DispatchCardDelegate::cardTexts(const DispatchRecord &record)
{
    return {View::waybillHeading(record),
            View::destinationName(record),
            View::truckText(record),
            View::driverText(record),
            View::loadWeightText(record) + QStringLiteral("  ·  ") + View::loadBagsText(record),
            View::dispatchTimeText(record)};
}

// Computes the layout afresh and returns true for a hit on either button, even when a running PDF
// keeps the signal back. The gap between the buttons and the rest of the card return false.
bool DispatchCardDelegate::leftReleased(const QMouseEvent &mouse, const QStyleOptionViewItem &option,
                                        const QModelIndex &index)
{
    const DispatchRecord record = index.data(DispatchHistoryModel::RecordRole).toMap();
    const Geometry g = geometry(option.rect, record, option.font);
    const QPoint at = mouse.position().toPoint();
    if (g.download.contains(at)) {
        // A card whose PDF is being made does not start another.
        if (!index.data(DispatchHistoryModel::GeneratingRole).toBool())
            Q_EMIT downloadRequested(record);
        return true;
    }
    if (g.qrPass.contains(at)) {
        Q_EMIT qrPassRequested(record);
        return true;
    }
    return false;
}
