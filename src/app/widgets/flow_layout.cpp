/*
 * Arranges items in wrapping lines through one routine, arrange, which either places them or only
 * measures. The height query runs it without applying and setGeometry runs it again to move the
 * items, so the measured and the placed lines follow the same rules. The layout owns its items
 * until takeAt hands one out.
 */
#include "widgets/flow_layout.h"

#include <QtWidgets/QWidget>

FlowLayout::FlowLayout(QWidget *parent, int horizontalSpacing, int verticalSpacing)
    : QLayout(parent)
    , m_hSpacing(horizontalSpacing)
    , m_vSpacing(verticalSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // Deleting a widget's layout item leaves the widget itself to its parent.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

QSize FlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem *item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

void FlowLayout::setLineAlignment(Qt::Alignment alignment)
{
    m_lineAlignment = alignment & Qt::AlignHorizontal_Mask;
    invalidate();
}

int FlowLayout::arrange(const QRect &rect, bool apply) const
{
    const QMargins margins = contentsMargins();
    const QRect area = rect.adjusted(margins.left(), margins.top(), -margins.right(), -margins.bottom());
    const bool centred = m_lineAlignment & Qt::AlignHCenter;
    // The items of the line being laid out, placed once the line is complete (a centred
    // line is shifted by half the room left at its end).
    QList<QPair<QLayoutItem *, QRect>> line;
    auto placeLine = [&] {
        if (apply && !line.isEmpty()) {
            // QRect::right() is x + width - 1, hence the + 1. With 88 of 100 pixels used, a
            // centred line moves right by 6.
            const int used = line.constLast().second.right() - area.x() + 1;
            const int shift = centred ? qMax(0, (area.width() - used) / 2) : 0;
            for (const auto &[item, geometry] : line)
                item->setGeometry(geometry.translated(shift, 0));
        }
        line.clear();
    };
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    for (QLayoutItem *item : m_items) {
        // Asks whether the widget would show along with its parent, so a layout measured before
        // its window appears still counts its items.
        if (item->widget() && !item->widget()->isVisibleTo(item->widget()->parentWidget()))
            continue;
        const QSize hint = item->sizeHint();
        int nextX = x + hint.width() + m_hSpacing;
        // The first item of a line never wraps, however wide it is. At width 100 with spacing 8,
        // three items 40 wide would end at 40, 88 and 136, so the third starts a new line.
        if (x > area.x() && nextX - m_hSpacing > area.right() + 1) {
            placeLine();
            x = area.x();
            y += lineHeight + m_vSpacing;
            nextX = x + hint.width() + m_hSpacing;
            lineHeight = 0;
        }
        line.append({item, QRect(QPoint(x, y), QSize(qMin(hint.width(), area.width()), hint.height()))});
        x = nextX;
        lineHeight = qMax(lineHeight, hint.height());
    }
    placeLine();
    return y + lineHeight - rect.y() + margins.bottom();
}
