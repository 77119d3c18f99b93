#include "screens/sync_center/sync_queue_delegate.h"

#include "models/sync_center/sync_queue_models.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractItemView>

namespace {

constexpr int kSyncCardHeight = 78;
constexpr int kSyncPad = 10;
constexpr int kSyncIcon = 40;
constexpr int kSyncTrash = 36;
const QColor kSyncCardBorder(0xE2, 0xE8, 0xF0);
const QColor kSyncDark = QColor::fromRgba(0xFF0F172A);
const QColor kSyncGrey = QColor::fromRgba(0xFF64748B);
const QColor kSyncRed = QColor::fromRgba(0xFFDC2626);
const QColor kSyncLightRed = QColor::fromRgba(0xFFFEE2E2);
const QColor kSyncGreen = QColor::fromRgba(0xFF15803D);

QFont syncFont(const QFont &base, int pixelSize, QFont::Weight weight)
{
    QFont f = base;
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

int syncRowWidth(const QStyleOptionViewItem &option)
{
    if (const auto *view = qobject_cast<const QAbstractItemView *>(option.widget))
        return view->viewport()->width();
    return option.rect.width();
}

QRect syncCardRect(const QRect &itemRect)
{
    return QRect(itemRect.left(), itemRect.top(), itemRect.width(), kSyncCardHeight);
}

} // namespace

SyncQueueDelegate::SyncQueueDelegate(QObject *parent) : QStyledItemDelegate(parent)
{
    const QFont base;
    m_title = syncFont(base, 14, QFont::Bold);
    m_line = syncFont(base, 12, QFont::Normal);
    m_badge = syncFont(base, 12, QFont::Bold);
    m_glyph = syncFont(base, 16, QFont::Bold);
    m_button = syncFont(base, 14, QFont::DemiBold);
}

QSize SyncQueueDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {syncRowWidth(option), kSyncCardHeight + gap};
}

QRect SyncQueueDelegate::trashRect(const QRect &itemRect)
{
    const QRect card = syncCardRect(itemRect);
    return QRect(card.right() - kSyncPad - kSyncTrash + 1, card.center().y() - kSyncTrash / 2, kSyncTrash, kSyncTrash);
}

QRect SyncQueueDelegate::requeueRect(const QRect &itemRect, const QModelIndex &index) const
{
    if (!index.data(SyncQueueRoles::requeueable).toBool())
        return {};
    const QRect trash = trashRect(itemRect);
    const int w = QFontMetrics(m_button).horizontalAdvance(QStringLiteral("Queue again")) + 24;
    return QRect(trash.left() - 8 - w, trash.top(), w, kSyncTrash);
}

void SyncQueueDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect card = syncCardRect(option.rect);

    // The card.
    painter->setPen(QPen(kSyncCardBorder, 1));
    painter->setBrush(Qt::white);
    painter->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);

    // The round icon.
    const QColor colour = index.data(SyncQueueRoles::colour).value<QColor>();
    const QColor tint = index.data(SyncQueueRoles::tint).value<QColor>();
    const QRect icon(card.left() + kSyncPad, card.center().y() - kSyncIcon / 2, kSyncIcon, kSyncIcon);
    painter->setPen(Qt::NoPen);
    painter->setBrush(tint);
    painter->drawEllipse(icon);
    painter->setPen(colour);
    painter->setFont(m_glyph);
    painter->drawText(icon, Qt::AlignCenter, index.data(SyncQueueRoles::glyph).toString());

    // The buttons on the right.
    const QRect trash = trashRect(option.rect);
    painter->setPen(Qt::NoPen);
    painter->setBrush(kSyncLightRed);
    painter->drawEllipse(trash);
    painter->setPen(QPen(kSyncRed, 1.6, Qt::SolidLine, Qt::RoundCap));
    const QPointF c = QRectF(trash).center();
    painter->drawLine(c + QPointF(-4.5, -4.5), c + QPointF(4.5, 4.5));
    painter->drawLine(c + QPointF(-4.5, 4.5), c + QPointF(4.5, -4.5));
    int textRight = trash.left() - 8;
    const QRect again = requeueRect(option.rect, index);
    if (!again.isNull()) {
        painter->setPen(kSyncGreen);
        painter->setFont(m_button);
        painter->drawText(again, Qt::AlignCenter, QStringLiteral("Queue again"));
        textRight = again.left() - 8;
    }

    // The texts.
    const int left = icon.right() + 1 + 8;
    const int width = std::max(0, textRight - left);
    const QFontMetrics titleMetrics(m_title);
    const QFontMetrics lineMetrics(m_line);
    int y = card.top() + kSyncPad;
    const QString badge = index.data(SyncQueueRoles::badge).toString();
    const QFontMetrics badgeMetrics(m_badge);
    const int badgeWidth = badge.isEmpty() ? 0 : badgeMetrics.horizontalAdvance(badge) + 20;
    const QString title = titleMetrics.elidedText(index.data(SyncQueueRoles::title).toString(), Qt::ElideRight,
                                                  std::max(0, width - (badgeWidth ? badgeWidth + 8 : 0)));
    painter->setPen(kSyncDark);
    painter->setFont(m_title);
    const QRect titleRect(left, y, titleMetrics.horizontalAdvance(title), titleMetrics.height());
    painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, title);
    if (!badge.isEmpty()) {
        const QRect chip(titleRect.right() + 1 + 8, y - 1, badgeWidth, titleMetrics.height() + 2);
        painter->setPen(Qt::NoPen);
        painter->setBrush(kSyncLightRed);
        painter->drawRoundedRect(chip, 10, 10);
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

bool SyncQueueDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                    const QModelIndex &index)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseMove || type == QEvent::MouseButtonRelease || type == QEvent::MouseButtonPress
        || type == QEvent::MouseButtonDblClick) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint at = mouse->position().toPoint();
        const bool onTrash = trashRect(option.rect).contains(at);
        const QRect again = requeueRect(option.rect, index);
        const bool onAgain = !again.isNull() && again.contains(at);
        if (auto *view = qobject_cast<QAbstractItemView *>(const_cast<QWidget *>(option.widget))) {
            if (onTrash || onAgain)
                view->viewport()->setCursor(Qt::PointingHandCursor);
            else
                view->viewport()->unsetCursor();
        }
        if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
            if (onTrash) {
                Q_EMIT removeClicked(index);
                return true;
            }
            if (onAgain) {
                Q_EMIT requeueClicked(index);
                return true;
            }
        }
        return onTrash || onAgain;
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// ---- history ---------------------------------------------------------------------------

SyncHistoryDelegate::SyncHistoryDelegate(QObject *parent) : QStyledItemDelegate(parent)
{
    m_font = syncFont(QFont(), 12, QFont::Normal);
}

QSize SyncHistoryDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int width = syncRowWidth(option);
    const QRect bounds = QFontMetrics(m_font).boundingRect(QRect(0, 0, std::max(1, width), 100000), Qt::TextWordWrap,
                                                           index.data(Qt::DisplayRole).toString());
    return {width, bounds.height() + gap};
}

void SyncHistoryDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    painter->setPen(kSyncDark);
    painter->setFont(m_font);
    painter->drawText(option.rect.adjusted(0, 0, 0, -gap), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                      index.data(Qt::DisplayRole).toString());
    painter->restore();
}
