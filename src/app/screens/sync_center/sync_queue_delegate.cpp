/*
 * Paints the rows of the upload queue and of the sync history directly with QPainter, so a long
 * list needs no widgets per row. Row data comes from the model through roles. For the queue,
 * painting and mouse handling share the same geometry helpers, which keeps the clickable area on
 * the drawn trash button, and a click there leaves as a signal. Round icons and card backgrounds
 * are drawn once into cached pixmaps and then copied for each row. History rows wrap their text,
 * so there the size hint and the painting must agree on font and width.
 */
#include "screens/sync_center/sync_queue_delegate.h"

#include "theme/palette.h"
#include "widgets/app_icon.h"
#include "widgets/item_row_metrics.h"

#include "models/sync_center/sync_queue_models.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractItemView>

namespace {

// Logical pixels. The card height is fixed and does not follow the content, so the title and the
// lines a row carries have to fit into it.
constexpr int kSyncCardHeight = 78;
constexpr int kSyncPad = 10;
constexpr int kSyncIcon = 40;
constexpr int kSyncTrash = 36;
const QColor kSyncCardBorder(AppTheme::Palette::slate200);
const QColor kSyncDark = QColor::fromRgba(AppTheme::Palette::slate900);
const QColor kSyncGrey = QColor::fromRgba(AppTheme::Palette::slate500);
const QColor kSyncRed = QColor::fromRgba(AppTheme::Palette::red600);
const QColor kSyncLightRed = QColor::fromRgba(AppTheme::Palette::red100);

QFont syncFont(const QFont &base, int pixelSize, QFont::Weight weight)
{
    QFont f = base;
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

// Cuts the gap off the bottom of the item: the view hands out rows of card height plus gap, and
// only the card part is painted or clickable.
QRect syncCardRect(const QRect &itemRect)
{
    return QRect(itemRect.left(), itemRect.top(), itemRect.width(), kSyncCardHeight);
}

} // namespace

// The fonts are derived once from the application's default font. Measuring and painting both use
// these members, so elided texts match what is drawn.
SyncQueueDelegate::SyncQueueDelegate(QObject *parent) : QStyledItemDelegate(parent)
{
    const QFont base;
    m_title = syncFont(base, 14, QFont::Bold);
    m_line = syncFont(base, 12, QFont::Normal);
    m_badge = syncFont(base, 12, QFont::Bold);
}

QSize SyncQueueDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The height is the same for each index, which the view's uniform item sizes depend on.
    return {ItemRowMetrics::rowWidth(option), kSyncCardHeight + gap};
}

// Places the button at the right edge, centred in height. QRect::right() is the last pixel inside,
// hence the + 1. For an item at 0,0 that is 400 wide, right() is 399 and x is 399 - 10 - 36 + 1 =
// 354, so the button covers 354 to 389 and leaves 10 pixels free; y is 38 - 18 = 20.
QRect SyncQueueDelegate::trashRect(const QRect &itemRect)
{
    const QRect card = syncCardRect(itemRect);
    return QRect(card.right() - kSyncPad - kSyncTrash + 1, card.center().y() - kSyncTrash / 2, kSyncTrash, kSyncTrash);
}

// Keeps one card background, shared by rows of equal width, and redraws it when the size or the
// screen's scale changes. The size is compared after rounding, because a fractional scale does not
// divide back evenly: a height of 78 at 1.25 becomes 98 device pixels, which is 78.4 and rounds to
// 78.
const QPixmap &SyncQueueDelegate::cardPixmap(const QSize &size, qreal scale) const
{
    if (m_card.isNull() || m_card.deviceIndependentSize().toSize() != size || !qFuzzyCompare(m_card.devicePixelRatio(), scale)) {
        m_card = QPixmap(size * scale);
        m_card.setDevicePixelRatio(scale);
        m_card.fill(Qt::transparent);
        QPainter p(&m_card);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kSyncCardBorder, 1));
        p.setBrush(Qt::white);
        // A pen one pixel wide is centred on the outline. Moving the outline in by half a pixel
        // puts the border on whole pixels and keeps it inside the pixmap.
        p.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    }
    return m_card;
}

// Draws a glyph on a tinted disc and caches it by glyph, both colours and scale. The colour names
// include alpha, so shades that differ only in opacity get their own entry. Entries are not
// removed here, so the set of combinations should stay small. Use the returned reference at once,
// before another icon is added.
const QPixmap &SyncQueueDelegate::iconPixmap(const QString &glyph, const QColor &colour, const QColor &tint, qreal scale) const
{
    const QString key = glyph + QLatin1Char('|') + colour.name(QColor::HexArgb) + QLatin1Char('|') + tint.name(QColor::HexArgb)
        + QLatin1Char('|') + QString::number(scale);
    auto it = m_icons.find(key);
    if (it == m_icons.end()) {
        QPixmap icon(QSize(kSyncIcon, kSyncIcon) * scale);
        icon.setDevicePixelRatio(scale);
        icon.fill(Qt::transparent);
        QPainter p(&icon);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawEllipse(QRect(0, 0, kSyncIcon, kSyncIcon));
        const qreal inset = kSyncIcon * 0.25;
        AppIcon::paint(p, QRectF(inset, inset, kSyncIcon - 2 * inset, kSyncIcon - 2 * inset), glyph, colour);
        // The painter has to let go of the pixmap before it is copied into the cache.
        p.end();
        it = m_icons.insert(key, icon);
    }
    return it.value();
}

const QPixmap &SyncQueueDelegate::trashPixmap(qreal scale) const
{
    // Only one scale is kept, so the button is drawn again when the list is painted at another
    // one.
    if (m_trash.isNull() || !qFuzzyCompare(m_trash.devicePixelRatio(), scale)) {
        m_trash = QPixmap(QSize(kSyncTrash, kSyncTrash) * scale);
        m_trash.setDevicePixelRatio(scale);
        m_trash.fill(Qt::transparent);
        QPainter p(&m_trash);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kSyncLightRed);
        p.drawEllipse(QRect(0, 0, kSyncTrash, kSyncTrash));
        // The bundled trash icon the queue's hint names, half the button's size.
        const qreal inset = kSyncTrash / 4.0;
        AppIcon::paint(p, QRectF(inset, inset, kSyncTrash - 2 * inset, kSyncTrash - 2 * inset), QStringLiteral("delete"), kSyncRed);
    }
    return m_trash;
}

// Lays a row out from both edges inwards: icon on the left, trash button on the right, texts in
// between. In a row 400 wide the icon covers 10 to 49, the texts start at 58 and the button at
// 354, which leaves 346 - 58 = 288 pixels for them.
void SyncQueueDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect card = syncCardRect(option.rect);

    // The card.
    painter->drawPixmap(card.topLeft(), cardPixmap(card.size(), painter->device()->devicePixelRatioF()));

    // The round icon and the trash button.
    const qreal scale = painter->device()->devicePixelRatioF();
    const QRect icon(card.left() + kSyncPad, card.center().y() - kSyncIcon / 2, kSyncIcon, kSyncIcon);
    painter->drawPixmap(icon.topLeft(),
                        iconPixmap(index.data(SyncQueueRoles::glyph).toString(), index.data(SyncQueueRoles::colour).value<QColor>(),
                                   index.data(SyncQueueRoles::tint).value<QColor>(), scale));
    const QRect trash = trashRect(option.rect);
    painter->drawPixmap(trash.topLeft(), trashPixmap(scale));
    const int textRight = trash.left() - 8;

    // The texts.
    const int left = icon.right() + 1 + 8;
    // Kept from going negative in a very narrow list.
    const int width = std::max(0, textRight - left);
    const QFontMetrics titleMetrics(m_title);
    const QFontMetrics lineMetrics(m_line);
    int y = card.top() + kSyncPad;
    const QString badge = index.data(SyncQueueRoles::badge).toString();
    const QFontMetrics badgeMetrics(m_badge);
    // The 20 extra pixels give the badge 10 on each side of its text. The title gives way to the
    // badge: with 288 pixels and a badge 70 wide, it is elided at 288 - 78 = 210.
    const int badgeWidth = badge.isEmpty() ? 0 : badgeMetrics.horizontalAdvance(badge) + 20;
    const QString title = titleMetrics.elidedText(index.data(SyncQueueRoles::title).toString(), Qt::ElideRight,
                                                  std::max(0, width - (badgeWidth ? badgeWidth + 8 : 0)));
    painter->setPen(kSyncDark);
    painter->setFont(m_title);
    // As wide as the elided title itself, so the badge follows right after the words.
    const QRect titleRect(left, y, titleMetrics.horizontalAdvance(title), titleMetrics.height());
    painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, title);
    if (!badge.isEmpty()) {
        const QRect chip(titleRect.right() + 1 + 8, y - 1, badgeWidth, titleMetrics.height() + 2);
        painter->setPen(Qt::NoPen);
        painter->setBrush(kSyncLightRed);
        painter->drawRoundedRect(chip, 10, 10);
        // The pen was switched off to fill the chip without an outline and must be set again, or
        // the text would not appear.
        painter->setPen(kSyncRed);
        painter->setFont(m_badge);
        painter->drawText(chip, Qt::AlignCenter, badge);
    }
    y += titleMetrics.height() + 5;
    painter->setPen(kSyncGrey);
    painter->setFont(m_line);
    for (const QString &line : index.data(SyncQueueRoles::lines).toStringList()) {
        painter->drawText(QRect(left, y, width, lineMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          lineMetrics.elidedText(line, Qt::ElideRight, width));
        y += lineMetrics.height() + 4;
    }
    painter->restore();
}

// Handles the trash button, which is only painted and so gets no events of its own. Moves without
// a pressed button arrive only while the view has mouse tracking on.
bool SyncQueueDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                    const QModelIndex &index)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseMove || type == QEvent::MouseButtonRelease || type == QEvent::MouseButtonPress
        || type == QEvent::MouseButtonDblClick) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint at = mouse->position().toPoint();
        const bool onTrash = trashRect(option.rect).contains(at);
        // The cursor belongs to the viewport, and the option offers its widget only as const. If
        // that is null or no item view, the cast gives null and the cursor is left alone.
        if (auto *view = qobject_cast<QAbstractItemView *>(const_cast<QWidget *>(option.widget))) {
            if (onTrash)
                view->viewport()->setCursor(Qt::PointingHandCursor);
            else
                view->viewport()->unsetCursor();
        }
        if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton && onTrash) {
            // The receiver may remove the row during this call, so the index is not used after it.
            Q_EMIT removeClicked(index);
            return true;
        }
        // Presses and moves on the button are consumed too; elsewhere false leaves them to the
        // view.
        return onTrash;
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// ---- history ---------------------------------------------------------------------------

SyncHistoryDelegate::SyncHistoryDelegate(QObject *parent) : QStyledItemDelegate(parent)
{
    m_font = syncFont(QFont(), 12, QFont::Normal);
}

// Measures the wrapped text in the width left beside the mark, at least 1 pixel, with a height
// limit large enough not to matter. A row is never lower than its mark. Font, width and wrapping
// must stay the same as in paint(), or lines would be cut off.
QSize SyncHistoryDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int width = ItemRowMetrics::rowWidth(option);
    const QRect bounds = QFontMetrics(m_font).boundingRect(QRect(0, 0, std::max(1, width - markSpace), 100000), Qt::TextWordWrap,
                                                           index.data(Qt::DisplayRole).toString());
    return {width, std::max(bounds.height(), markSize) + gap};
}

void SyncHistoryDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    // The bundled mark of the line, then its text.
    const QString glyph = index.data(SyncQueueRoles::glyph).toString();
    // Without a glyph the text still starts after the mark's space, so all lines share one left
    // edge.
    if (!glyph.isEmpty()) {
        const QPixmap mark = AppIcon::pixmap(glyph, markSize, index.data(SyncQueueRoles::colour).value<QColor>());
        painter->drawPixmap(option.rect.left(), option.rect.top(), mark);
    }
    painter->setPen(kSyncDark);
    painter->setFont(m_font);
    painter->drawText(option.rect.adjusted(markSpace, 0, 0, -gap), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                      index.data(Qt::DisplayRole).toString());
    painter->restore();
}
