/*
 * Paints each inventory line as a card and turns releases of the left button into actions. Nothing
 * on a card is a real widget: paint() draws the buttons, and leftReleased() works out the same
 * rectangles again to find the one that was hit. Both start from the view's cardInCell() and pass
 * through buttonRect(), which keeps the drawn and the clickable areas identical. The status read
 * from the model decides the colours and whether splitting and QC are offered. Hover tints depend
 * on otherEvent() repainting the cell as the pointer moves.
 */
#include "screens/exporter/inventory_card_delegate.h"

#include "screens/exporter/exporter_card_grid_view.h"
#include "services/exporter/exporter_inventory_model.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/kit/kit.h"
#include "widgets/shell/shell_icon.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

namespace {

constexpr int kInventoryCardPad = 16;

// Sizes are set in pixels because the card is laid out with fixed pixel offsets; a size in points
// would vary with the screen's DPI and could outgrow its row.
QFont inventoryCardFont(int pixelSize, bool bold)
{
    QFont font = AppTheme::font(AppTheme::bodyMedium());
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

struct InventoryBadgeLook
{
    QColor foreground;
    QColor fill;
    QString icon;
};

// Matches the exact lower-case status, so an unknown or differently cased value gets the neutral
// grey look. stripeColour() groups the statuses in the same way; a new status belongs in both.
InventoryBadgeLook inventoryBadgeLook(const QString &status)
{
    if (status == QLatin1String("available"))
        return {QColor::fromRgba(AppTheme::Palette::green700), QColor::fromRgba(AppTheme::Palette::green100),
                QStringLiteral("check_circle")};
    if (status == QLatin1String("quarantined"))
        return {QColor::fromRgba(AppTheme::Palette::amber700), QColor::fromRgba(AppTheme::Palette::amber100),
                QStringLiteral("warning")};
    if (status == QLatin1String("allocated") || status == QLatin1String("reserved"))
        return {QColor::fromRgba(AppTheme::Palette::blue700), QColor::fromRgba(AppTheme::Palette::blue100),
                QStringLiteral("lock")};
    return {QColor::fromRgba(AppTheme::Palette::slate600), QColor::fromRgba(AppTheme::Palette::slate100),
            QStringLiteral("info")};
}

// Draws a capsule: a corner radius of half the height makes the ends full half circles. The
// painter keeps the pen and font set here, so callers must set their own before drawing further
// text.
void paintInventoryPill(QPainter *painter, const QRectF &rect, const QString &text, const QColor &fg, const QColor &fill,
                        const QFont &font, const QString &icon = QString())
{
    QPainterPath path;
    path.addRoundedRect(rect, rect.height() / 2, rect.height() / 2);
    painter->fillPath(path, fill);
    painter->setPen(fg);
    painter->setFont(font);
    QRectF textRect = rect.adjusted(10, 0, -10, 0);
    // The icon takes 8 px of margin and 12 px of width, and the text starts 4 px after it, at 24
    // instead of 10. Only the left edge moves, so the right padding stays 10.
    if (!icon.isEmpty()) {
        ShellIcon::paint(*painter, QRectF(rect.left() + 8, rect.center().y() - 6, 12, 12), icon, fg);
        textRect.setLeft(rect.left() + 24);
    }
    painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text);
}

// Must agree with the offsets in paintInventoryPill(), which does not elide. For a text 50 px wide
// the pill is 50 + 20 = 70, or 84 with an icon, and 84 - 24 - 10 leaves exactly 50 for the text.
qreal inventoryPillWidth(const QString &text, const QFont &font, bool withIcon)
{
    return QFontMetricsF(font).horizontalAdvance(text) + 20 + (withIcon ? 14 : 0);
}

void paintInventoryButton(QPainter *painter, const QRect &rect, const QString &caption, bool filled, bool hovered)
{
    // buttonRect() returns an empty rectangle for an action that is not offered, which lets
    // paint() call this without testing the status.
    if (rect.isEmpty())
        return;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    const QColor green(AppTheme::Color::filledButton);
    if (filled) {
        painter->fillPath(path, hovered ? green.darker(110) : green);
        painter->setPen(Qt::white);
    } else {
        painter->fillPath(path, hovered ? QColor(AppTheme::Palette::green50) : QColor(Qt::white));
        painter->setPen(QPen(QColor(AppTheme::Palette::green300), 1.2));
        painter->drawPath(path);
        painter->setPen(QColor::fromRgba(AppTheme::Palette::green700));
    }
    painter->setFont(inventoryCardFont(13, true));
    painter->drawText(rect, Qt::AlignCenter, caption);
}

} // namespace

// The view must not be null and has to outlive the delegate's use, because sizing, painting and
// event handling all go through m_view unchecked.
InventoryCardDelegate::InventoryCardDelegate(ExporterCardGridView *view) : CardClickDelegate(view), m_view(view) {}

QColor InventoryCardDelegate::stripeColour(const QString &status)
{
    if (status == QLatin1String("available"))
        return QColor(AppTheme::Palette::green500);
    if (status == QLatin1String("quarantined"))
        return QColor(AppTheme::Palette::amber500);
    if (status == QLatin1String("allocated") || status == QLatin1String("reserved"))
        return QColor(AppTheme::Palette::blue500);
    return QColor(AppTheme::Palette::slate400);
}

// Places the buttons upwards from the card's bottom edge. For a card at x 0, 320 wide with bottom
// 299, history is at (16, 259) and 288 x 32; the row above starts at y 215 with split at x 16 and
// QC at x 165, each 139 x 38.
QRect InventoryCardDelegate::buttonRect(const QRect &card, Action action, bool available)
{
    const int left = card.left() + kInventoryCardPad;
    const int width = card.width() - 2 * kInventoryCardPad;
    const int historyTop = card.bottom() - 40;
    switch (action) {
    case Action::history:
        return QRect(left, historyTop, width, 32);
    case Action::split:
    case Action::qc: {
        // An empty rectangle contains no point, so the action is neither drawn nor clickable.
        if (!available)
            return {};
        const int top = historyTop - 44;
        const int half = (width - 10) / 2;
        // QC takes what is left after split and the gap of 10, so an odd width loses no pixel: 289
        // divides into 139 and 140.
        return action == Action::split ? QRect(left, top, half, 38) : QRect(left + half + 10, top, width - half - 10, 38);
    }
    }
    return {};
}

// The item plays no part, so all cards have the same size. The cast rounds down, 325.3 to 325, so
// a card never gets wider than the rule allows.
QSize InventoryCardDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    const ExporterCardGridRule rule = m_view->rule();
    return QSize(int(rule.cardWidth), kCardHeight);
}

// Works downwards from the top with y: title row at 20, subtitle at 50, metric tiles from 78 to
// 124. The buttons are placed from the bottom instead, so kCardHeight has to be at least 209 to
// keep the tiles clear of the upper button row.
void InventoryCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect card = m_view->cardInCell(option.rect);
    const QString status = index.data(ExporterInventoryModel::StatusRole).toString();
    const bool available = status == QLatin1String("available");

    QPainterPath body;
    body.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    painter->fillPath(body, Qt::white);
    painter->setPen(QPen(QColor(AppTheme::Palette::slate200), 1));
    painter->drawPath(body);
    // The status stripe across the top.
    painter->save();
    // The clip gives the square stripe the card's rounded top corners. The inner save and restore
    // remove it again before the rest is drawn.
    painter->setClipPath(body);
    painter->fillRect(QRect(card.left(), card.top(), card.width(), 6), stripeColour(status));
    painter->restore();

    const int left = card.left() + kInventoryCardPad;
    const int inner = card.width() - 2 * kInventoryCardPad;
    int y = card.top() + 20;

    const QFont badgeFont = inventoryCardFont(11, true);
    const QString badgeText = index.data(ExporterInventoryModel::StatusLabelRole).toString();
    const qreal badgeWidth = inventoryPillWidth(badgeText, badgeFont, true);
    // The badge is measured and placed first, from the right edge, because the title gets only the
    // room that remains.
    const QRectF badgeRect(card.right() - kInventoryCardPad - badgeWidth, y, badgeWidth, 22);
    const InventoryBadgeLook look = inventoryBadgeLook(status);
    paintInventoryPill(painter, badgeRect, badgeText, look.foreground, look.fill, badgeFont, look.icon);

    const QFont chipFont = inventoryCardFont(11, true);
    const QString grade = index.data(ExporterInventoryModel::GradeRole).toString();
    const qreal chipWidth = inventoryPillWidth(grade, chipFont, false);
    // The 16 covers two gaps of 8, one on each side of the grade chip. With left 16, the badge
    // starting at 219 and a chip of 40, the title may take 219 - 16 - 40 - 16 = 147; the chip then
    // runs from 171 to 211, 8 px before the badge.
    const qreal titleRoom = badgeRect.left() - left - chipWidth - 16;
    const QFont titleFont = inventoryCardFont(16, true);
    const QString title = QFontMetrics(titleFont).elidedText(index.data(ExporterInventoryModel::TitleRole).toString(),
                                                            Qt::ElideRight, int(qMax<qreal>(40, titleRoom)));
    painter->setFont(titleFont);
    painter->setPen(QColor::fromRgba(AppTheme::Palette::slate900));
    // Measured after eliding, so the chip follows directly behind a short title instead of
    // standing at the end of the available room.
    const qreal titleWidth = QFontMetricsF(titleFont).horizontalAdvance(title);
    painter->drawText(QRectF(left, y - 2, titleWidth + 2, 26), Qt::AlignVCenter | Qt::AlignLeft, title);
    paintInventoryPill(painter, QRectF(left + titleWidth + 8, y + 1, chipWidth, 20), grade,
                       QColor(AppTheme::Palette::green800), QColor::fromRgba(AppTheme::Palette::green100), chipFont);
    y += 30;

    const QFont subtitleFont = inventoryCardFont(12, false);
    painter->setFont(subtitleFont);
    painter->setPen(QColor::fromRgba(AppTheme::Palette::slate500));
    painter->drawText(QRect(left, y, inner, 18), Qt::AlignVCenter | Qt::AlignLeft,
                      QFontMetrics(subtitleFont)
                          .elidedText(index.data(ExporterInventoryModel::SubtitleRole).toString(), Qt::ElideRight, inner));
    y += 28;

    // Net weight and bags.
    const int metricWidth = (inner - 10) / 2;
    const QStringList labels{QStringLiteral("Net weight"), QStringLiteral("Bags")};
    const QStringList values{index.data(ExporterInventoryModel::WeightTextRole).toString(),
                             index.data(ExporterInventoryModel::BagsTextRole).toString()};
    // The tiles use the same halves and gap as the split and QC buttons, so they line up: with an
    // inner width of 288 each is 139 wide and the second starts at 16 + 149 = 165.
    for (int i = 0; i < 2; ++i) {
        const QRect box(left + i * (metricWidth + 10), y, metricWidth, 46);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(box), 10, 10);
        painter->fillPath(tile, QColor(AppTheme::Palette::slate50));
        painter->setFont(inventoryCardFont(11, false));
        painter->setPen(QColor::fromRgba(AppTheme::Palette::slate500));
        painter->drawText(box.adjusted(10, 5, -10, -24), Qt::AlignLeft | Qt::AlignVCenter, labels.at(i));
        painter->setFont(inventoryCardFont(14, true));
        painter->setPen(QColor::fromRgba(AppTheme::Palette::slate900));
        painter->drawText(box.adjusted(10, 20, -10, -4), Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(inventoryCardFont(14, true)).elidedText(values.at(i), Qt::ElideRight, metricWidth - 20));
    }

    // The mouse-over state covers the whole item and does not tell which button is meant, so the
    // pointer is read at paint time and mapped to the viewport, the coordinates the card
    // rectangles use.
    const QPoint mouse = m_view->viewport()->mapFromGlobal(QCursor::pos());
    const bool hover = option.state & QStyle::State_MouseOver;
    const QRect split = buttonRect(card, Action::split, available);
    const QRect qc = buttonRect(card, Action::qc, available);
    const QRect history = buttonRect(card, Action::history, available);
    paintInventoryButton(painter, split, QStringLiteral("Split"), true, hover && split.contains(mouse));
    paintInventoryButton(painter, qc, QStringLiteral("QC"), false, hover && qc.contains(mouse));
    // History is drawn as a bare caption without a button shape, and it is offered for every
    // status.
    painter->setFont(inventoryCardFont(13, true));
    painter->setPen(hover && history.contains(mouse) ? QColor::fromRgba(AppTheme::Palette::green700).darker(120)
                                                     : QColor::fromRgba(AppTheme::Palette::green700));
    painter->drawText(history, Qt::AlignCenter, QStringLiteral("View QC history"));
    painter->restore();
}

// Finds the action under the pointer and reports it with the item's index; true means the release
// was used. Availability is read from the model again here, so a status changed since the last
// paint already counts. The rectangles do not overlap, so the order of the loop does not matter.
bool InventoryCardDelegate::leftReleased(const QMouseEvent &mouse, const QStyleOptionViewItem &option,
                                         const QModelIndex &index)
{
    const QRect card = m_view->cardInCell(option.rect);
    const bool available = index.data(ExporterInventoryModel::StatusRole).toString() == QLatin1String("available");
    const QPoint at = mouse.position().toPoint();
    for (Action action : {Action::split, Action::qc, Action::history}) {
        if (buttonRect(card, action, available).contains(at)) {
            Q_EMIT actionTriggered(index, action);
            return true;
        }
    }
    return false;
}

// Repaints just this cell on a move, since going from one button to another inside a card changes
// the tint but not the item's hover state. Returning false leaves the move unconsumed for the
// view's own handling; other events go to the base class.
bool InventoryCardDelegate::otherEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                       const QModelIndex &index)
{
    if (event->type() == QEvent::MouseMove) {
        m_view->viewport()->update(option.rect);
        return false;
    }
    return CardClickDelegate::otherEvent(event, model, option, index);
}
