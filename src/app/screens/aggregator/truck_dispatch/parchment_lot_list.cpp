/*
 * Feeds a list view with lot cards and paints them. The model holds the full list of lots beside a
 * filtered one and rebuilds the filtered one when the lots or the search text change, so row
 * numbers refer to the filtered list. The delegate draws a card purely from the model's roles. A
 * left click released on a card only emits toggleRequested with the row; whoever owns the
 * selection changes it and then has to call refreshSelection, since the model cannot notice the
 * change itself.
 */
#include "screens/aggregator/truck_dispatch/parchment_lot_list.h"

#include "domain/processing_checkpoint.h"
#include "l10n/counted_nouns.h"
#include "l10n/l10n.h"
#include "services/coffee_product_form.h"
#include "services/dispatch/dispatch_records.h"
#include "services/dispatch/parchment_dispatch_rules.h"
#include "theme/palette.h"
#include "widgets/shell/shell_icon.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

// Only the pointer is kept and data() reads through it on each selectedRole request, so the list
// must be non-null and outlive the model.
ParchmentLotListModel::ParchmentLotListModel(const QStringList *selection, QObject *parent)
    : QAbstractListModel(parent)
    , m_selection(selection)
{
}

void ParchmentLotListModel::setLots(const QList<QVariantMap> &lots)
{
    beginResetModel();
    m_lots = lots;
    // The filter runs again with the search already set, so a search typed earlier also holds for
    // the new lots.
    m_visible = ParchmentDispatch::visibleLots(m_lots, m_search);
    endResetModel();
}

void ParchmentLotListModel::setSearch(const QString &search)
{
    // Unchanged text returns before the reset, which would make attached views drop their current
    // index for nothing.
    if (search == m_search)
        return;
    beginResetModel();
    m_search = search;
    m_visible = ParchmentDispatch::visibleLots(m_lots, m_search);
    endResetModel();
}

void ParchmentLotListModel::refreshSelection()
{
    // Without rows the last index would be row -1, so nothing is emitted. With 5 visible rows the
    // signal spans rows 0 to 4 and names selectedRole alone, as no other role depends on the
    // selection.
    if (!m_visible.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_visible.size()) - 1), {selectedRole});
}

QString ParchmentLotListModel::lotIdAt(int row) const
{
    // A row outside the filtered list gives an empty string instead of reading out of range.
    return row >= 0 && row < m_visible.size() ? ParchmentDispatch::lotId(m_visible[row]) : QString();
}

int ParchmentLotListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_visible.size());
}

QVariant ParchmentLotListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_visible.size())
        return {};
    const QVariantMap &lot = m_visible[index.row()];
    switch (role) {
    case idRole: return ParchmentDispatch::lotId(lot);
    case Qt::DisplayRole:
    case titleRole: return ParchmentDispatch::lotTitle(lot);
    case formRole: {
        const QVariant form = lot.value(QStringLiteral("product_form"));
        // An unrecognised form gives an empty string, which the delegate takes as "no badge".
        return isCoffeeProductForm(form) ? localizedCoffeeProductFormLabel(L10n::current(), form) : QString();
    }
    case chipsRole: {
        // The weight chip is there for each lot, the others only when the record has something to
        // show, so a card carries one to four chips. The weight is rounded to one decimal: 59.96
        // reads "60.0 kg".
        QStringList chips{ProcessingCheckpoint::outputLabel(DispatchFields::optionalText(lot, QStringLiteral("checkpoint_stage")))
                          + QStringLiteral(": ") + QString::number(ParchmentDispatch::dispatchWeightKg(lot), 'f', 1)
                          + QStringLiteral(" kg")};
        if (DispatchFields::present(lot, QStringLiteral("available_bags")))
            chips.append(L10n::countOf(L10n::forLocale(QStringLiteral("en_KE")), ParchmentDispatch::lotBags(lot), L10n::Noun::bag));
        for (const char *key : {"quality_grade", "variety"}) {
            const QString text = DispatchFields::text(lot, QLatin1String(key));
            if (!text.isEmpty())
                chips.append(text);
        }
        return chips;
    }
    case selectedRole: return m_selection->contains(ParchmentDispatch::lotId(lot));
    default: return {};
    }
}

QSize ParchmentLotDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The gap is part of the item, 112 + 12 = 124 high, and paint() takes it off again. 320 stands
    // in while the option has no width yet.
    return {option.rect.width() > 0 ? option.rect.width() : 320, kCardHeight + kGap};
}

void ParchmentLotDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const bool selected = index.data(ParchmentLotListModel::selectedRole).toBool();
    // In a 400 x 124 item the card is 386 x 110. The 1 px inset leaves room for the border, and
    // the gap stays free on the right and at the bottom. editorEvent() repeats this adjustment, so
    // change both together.
    const QRectF card = QRectF(option.rect).adjusted(1, 1, -kGap - 1, -kGap - 1);
    QPainterPath shape;
    shape.addRoundedRect(card, 14, 14);
    painter->fillPath(shape, selected ? QColor(AppTheme::Palette::teal50) : QColor(Qt::white));
    painter->setPen(QPen(selected ? QColor(AppTheme::Palette::teal700) : QColor(AppTheme::Palette::slate200), selected ? 1.5 : 1));
    painter->drawPath(shape);

    // Check box.
    const QRectF box(card.left() + 16, card.top() + 16, 20, 20);
    QPainterPath boxPath;
    boxPath.addRoundedRect(box, 5, 5);
    if (selected) {
        painter->fillPath(boxPath, QColor(AppTheme::Palette::teal700));
        ShellIcon::paint(*painter, box.adjusted(3, 3, -3, -3), QStringLiteral("check"), Qt::white);
    } else {
        painter->setPen(QPen(QColor(AppTheme::Palette::slate400), 1.5));
        painter->drawPath(boxPath);
    }

    QFont titleFont = option.font;
    titleFont.setPixelSize(15);
    titleFont.setBold(true);
    const QFontMetrics titleMetrics(titleFont);
    const QString form = index.data(ParchmentLotListModel::formRole).toString();
    QFont badgeFont = option.font;
    badgeFont.setPixelSize(11);
    badgeFont.setBold(true);
    // The 14 px leave 7 on either side of the text. A width of 0 means no badge, both for the
    // title space and for the drawing below.
    const int badgeWidth = form.isEmpty() ? 0 : QFontMetrics(badgeFont).horizontalAdvance(form) + 14;
    const qreal left = box.right() + 12;
    const qreal right = card.right() - 14;
    // The badge is reserved before the title is shortened: with 300 px between the edges and a 60
    // px badge, the title gets 300 - 68 = 232. The lower bound of 0 covers cards too narrow for
    // the badge.
    const int titleSpace = std::max(0, int(right - left) - (badgeWidth ? badgeWidth + 8 : 0));
    const QString title = titleMetrics.elidedText(index.data(ParchmentLotListModel::titleRole).toString(), Qt::ElideRight,
                                                  titleSpace);
    painter->setFont(titleFont);
    painter->setPen(QColor(AppTheme::Palette::slate900));
    // The rectangle is as wide as the shortened title, so the badge follows the text directly
    // rather than sitting at the card's edge.
    const QRectF titleRect(left, card.top() + 14, titleMetrics.horizontalAdvance(title), 24);
    painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, title);
    if (badgeWidth) {
        const QRectF badge(titleRect.right() + 8, titleRect.top() + 3, badgeWidth, 18);
        QPainterPath badgePath;
        badgePath.addRoundedRect(badge, 9, 9);
        painter->fillPath(badgePath, QColor(AppTheme::Palette::amber100));
        painter->setFont(badgeFont);
        painter->setPen(QColor(AppTheme::Palette::amber800));
        painter->drawText(badge, Qt::AlignCenter, form);
    }

    // Chips, wrapping onto a second row when the card is narrow.
    QFont chipFont = option.font;
    chipFont.setPixelSize(12);
    const QFontMetrics chipMetrics(chipFont);
    painter->setFont(chipFont);
    qreal x = left;
    qreal y = card.top() + 48;
    for (const QString &chip : index.data(ParchmentLotListModel::chipsRole).toStringList()) {
        const qreal width = std::min<qreal>(chipMetrics.horizontalAdvance(chip) + 16, right - left);
        // The test on x keeps a chip that fills the whole row from wrapping when it is already
        // first, which would leave an empty row. With 300 px and chips of 140, 120 and 90, the
        // second ends at 266, the third would end at 362 and so moves down 28 px.
        if (x > left && x + width > right) {
            x = left;
            y += 28;
        }
        const QRectF pill(x, y, width, 22);
        QPainterPath pillPath;
        pillPath.addRoundedRect(pill, 11, 11);
        painter->fillPath(pillPath, QColor(AppTheme::Palette::slate100));
        painter->setPen(QColor(AppTheme::Palette::slate700));
        painter->drawText(pill, Qt::AlignCenter, chipMetrics.elidedText(chip, Qt::ElideRight, int(width) - 12));
        x += width + 6;
    }
    painter->restore();
}

bool ParchmentLotDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                       const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    // This is the rectangle that paint() fills, so a click in the gap between cards is left
    // unhandled.
    if (mouse->button() != Qt::LeftButton || !option.rect.adjusted(1, 1, -kGap - 1, -kGap - 1).contains(mouse->position().toPoint()))
        return false;
    Q_EMIT toggleRequested(index.row());
    return true;
}
