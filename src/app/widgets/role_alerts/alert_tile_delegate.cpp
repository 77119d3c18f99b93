/*
 * Lays out and paints an alert tile from the item and time text its model returns. Painting, row
 * height and the dot's position all come from layout(), so what is measured is also what is drawn.
 * The fonts are made once in the constructor, and layout() and paint() must pick the same one for
 * each text, or lines would wrap differently from the height reserved for them.
 */
#include "widgets/role_alerts/alert_tile_delegate.h"

#include "theme/app_theme.h"
#include "widgets/app_icon.h"
#include "widgets/item_row_metrics.h"
#include "widgets/role_alerts/alert_list_model.h"
#include "widgets/role_alerts/alert_tile.h"

#include <QtGui/QPainter>
#include <QtWidgets/QAbstractItemView>

namespace {

constexpr int kAlertTilePadding = 14;
constexpr int kAlertTileSpacing = 12;
constexpr int kAlertTileChevron = 16;
constexpr int kAlertTileDot = 8;

int alertTextHeight(const QFont &font, int width, const QString &text)
{
    if (text.isEmpty())
        return 0;
    // The 100000 is only a height that wrapped text is not expected to reach; the width alone
    // decides where lines break. Width is kept at 1 or more so the rectangle stays valid.
    return QFontMetrics(font)
        .boundingRect(QRect(0, 0, qMax(1, width), 100000), Qt::TextWordWrap | Qt::AlignLeft, text)
        .height();
}

} // namespace

AlertTileDelegate::AlertTileDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
    , m_titleBold(ItemRowMetrics::font(15, QFont::Bold))
    , m_titleSemi(ItemRowMetrics::font(15, QFont::DemiBold))
    , m_body(ItemRowMetrics::font(13, QFont::Normal))
    , m_time(ItemRowMetrics::font(12, QFont::Normal))
{
}

// What is left beside the circle and the chevron: a 360 px row gives 360 - 28 - 36 - 24 - 16 =
// 256. The floor of 40 keeps a usable width for wrapping in a very narrow row.
int AlertTileDelegate::textWidth(int rowWidth) const
{
    return qMax(40, rowWidth - 2 * kAlertTilePadding - circle - 2 * kAlertTileSpacing - kAlertTileChevron);
}

// Stacks title, body and time from the top of the card downward, with y as the running bottom
// edge. Only the position and width of `itemRect` shape the result, since the card's height is set
// again from the content. Parts the alert lacks stay empty rectangles, which paint() tests before
// drawing them.
AlertTileDelegate::Layout AlertTileDelegate::layout(const QRect &itemRect, const QModelIndex &index) const
{
    const RoleAlertItem item = index.data(AlertListModel::ItemRole).value<RoleAlertItem>();
    const QString time = index.data(AlertListModel::TimeTextRole).toString();
    const bool unread = item.isUnreadEvent();
    const QFont &titleFont = unread ? m_titleBold : m_titleSemi;

    Layout l;
    l.card = QRect(itemRect.left(), itemRect.top(), itemRect.width(), itemRect.height() - gap);
    const int width = textWidth(itemRect.width());
    const int left = l.card.left() + kAlertTilePadding + circle + kAlertTileSpacing;
    int y = l.card.top() + kAlertTilePadding;
    // An unread title leaves room for its dot.
    const int titleWidth = unread ? width - kAlertTileDot - 6 : width;
    const int titleHeight = alertTextHeight(titleFont, titleWidth, item.title);
    l.title = QRect(left, y, titleWidth, titleHeight);
    y += titleHeight;
    if (!item.body.isEmpty()) {
        y += 4;
        const int h = alertTextHeight(m_body, width, item.body);
        l.body = QRect(left, y, width, h);
        y += h;
    }
    if (!time.isEmpty()) {
        y += 6;
        const int h = QFontMetrics(m_time).height();
        l.time = QRect(left, y, width, h);
        y += h;
    }
    const int contentBottom = y + kAlertTilePadding;
    // The card is never lower than the circle with its padding, 36 + 28 = 64. A lone 18 px title
    // needs only 14 + 18 + 14 = 46, so its card is 64 high.
    const int cardHeight = qMax(contentBottom - l.card.top(), circle + 2 * kAlertTilePadding);
    l.card.setHeight(cardHeight);
    l.circle = QRect(l.card.left() + kAlertTilePadding, l.card.top() + kAlertTilePadding, circle, circle);
    // QRect::right() is the last pixel inside the rectangle, hence the + 1. In a 360 px card at 0
    // the chevron starts at 359 - 14 - 16 + 1 = 330, 12 px after the text column, which ends at 62
    // + 256 = 318.
    l.chevron = QRect(l.card.right() - kAlertTilePadding - kAlertTileChevron + 1, l.card.center().y() - kAlertTileChevron / 2, kAlertTileChevron, kAlertTileChevron);
    if (unread) {
        const QFontMetrics fm(titleFont);
        // The advance is that of the whole title on one line. A 100 px title has its dot 106 px
        // from the text's left edge; a title that wraps is capped at titleWidth, so in a 256 px
        // column the dot sits at 242 + 6 = 248 and fills the last 8 px.
        const int firstLine = qMin(fm.horizontalAdvance(item.title), titleWidth);
        l.dot = QRect(left + firstLine + 6, l.title.top() + (fm.height() - kAlertTileDot) / 2, kAlertTileDot, kAlertTileDot);
    }
    return l;
}

QSize AlertTileDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int width = ItemRowMetrics::rowWidth(option);
    // The tall rectangle is a placeholder, as the row's height is not known yet. The result fits
    // only if this width is the one the row is later painted at.
    const Layout l = layout(QRect(0, 0, width, 100000), index);
    return {width, l.card.height() + gap};
}

QRect AlertTileDelegate::unreadDotRect(const QRect &itemRect, const QModelIndex &index) const
{
    return layout(itemRect, index).dot;
}

void AlertTileDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const RoleAlertItem item = index.data(AlertListModel::ItemRole).value<RoleAlertItem>();
    const QString time = index.data(AlertListModel::TimeTextRole).toString();
    const Layout l = layout(option.rect, index);
    const bool hovered = option.state & QStyle::State_MouseOver;

    // The view's painter is shared between rows, so pen, brush, font and render hint are put back
    // at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(QColor(0xE2, 0xE8, 0xF0), 1));
    painter->setBrush(hovered ? QColor(0xF8, 0xFA, 0xFC) : QColor(Qt::white));
    // The half-pixel inset centres the 1 px outline on whole pixels and keeps it inside the card.
    painter->drawRoundedRect(QRectF(l.card).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);

    painter->setPen(Qt::NoPen);
    painter->setBrush(AlertTile::severityTint(item.severity));
    painter->drawEllipse(l.circle);
    const QRect icon(l.circle.center().x() - 9, l.circle.center().y() - 9, 18, 18);
    AppIcon::paint(*painter, icon, AlertTile::categoryIcon(item.category), AlertTile::severityColor(item.severity));

    painter->setPen(QColor(0x0F, 0x17, 0x2A));
    // Has to be the same choice as in layout(), which measured the title in this font.
    painter->setFont(item.isUnreadEvent() ? m_titleBold : m_titleSemi);
    painter->drawText(l.title, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, item.title);
    if (!l.dot.isEmpty()) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(0xEF, 0x44, 0x44));
        painter->drawEllipse(l.dot);
    }
    if (!l.body.isEmpty()) {
        painter->setPen(QColor(0x47, 0x55, 0x69));
        painter->setFont(m_body);
        painter->drawText(l.body, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, item.body);
    }
    if (!l.time.isEmpty()) {
        painter->setPen(QColor(0x94, 0xA3, 0xB8));
        painter->setFont(m_time);
        painter->drawText(l.time, Qt::AlignLeft | Qt::AlignVCenter, time);
    }
    AppIcon::paint(*painter, l.chevron, QStringLiteral("chevron_right"), QColor(0x94, 0xA3, 0xB8));
    painter->restore();
}
