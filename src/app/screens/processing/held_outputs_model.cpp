/*
 * Keeps the held records, filters them and paints each as a card whose release button is drawn,
 * not a widget. The delegate's geometry() gives the card, chip and button rectangles to
 * sizeHint(), paint() and leftReleased(), which all pass it the record, the font and the gap, so
 * the clickable area is the painted one. Running releases are kept in the model by id, apart from
 * the rows, and reach the delegate through ReleasingRole. A marked card gets a paler button, and a
 * click on it emits nothing.
 */
#include "screens/processing/held_outputs_model.h"

#include "services/processing/held_outputs_view.h"
#include "services/processing/processing_figures.h"
#include "theme/palette.h"
#include "widgets/app_icon.h"
#include "widgets/kit/kit_text.h"
#include "widgets/painted_card.h"
#include "widgets/processing/held_output_metric_chip.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractItemView>

namespace {

namespace Held = HeldOutputsView;

// geometry() and paint() both build on these sizes. The literal distances of 14 and 12 px between
// them are written out in both methods and have to be changed together.
constexpr int kHeldPad = 16;
constexpr int kHeldStripe = 4;
constexpr int kHeldHeading = 46;
constexpr int kHeldButton = 38;
constexpr int kHeldChipGap = 8;

// Release marks are stored under this text, so the id given to setReleasing() must be made from
// the same key in the same way.
QString heldRecordId(const QVariantMap &record)
{
    return ProcessingFigures::text(record.value(QStringLiteral("processed_inventory_lot_id")));
}

// geometry() measures this string and paint() draws it, so the button's width fits its text.
const QString &heldButtonText()
{
    static const QString text = QStringLiteral("Release for Dispatch");
    return text;
}

} // namespace

QVariant HeldOutputsModel::rowData(const QVariantMap &record, int role) const
{
    switch (role) {
    case RecordRole: return record;
    case IdRole: return heldRecordId(record);
    // Looked up at each read, so the stored record never carries the mark.
    case ReleasingRole: return m_releasing.contains(heldRecordId(record));
    case Qt::DisplayRole: return Held::cardTitle(record);
    default: break;
    }
    return {};
}

// The marks are left alone, so a release still running during a reload keeps its button disabled
// in the new rows.
void HeldOutputsModel::setRecords(const QList<QVariantMap> &records)
{
    beginResetModel();
    m_rows = records;
    endResetModel();
}

void HeldOutputsModel::setReleasing(const QString &id, bool releasing)
{
    if (releasing)
        m_releasing.insert(id);
    else
        m_releasing.remove(id);
    // The mark is kept even if no row has the id. The loop does not stop at the first match, so
    // every row with that id is repainted.
    for (int row = 0; row < m_rows.size(); ++row) {
        if (heldRecordId(m_rows.at(row)) == id) {
            const QModelIndex at = index(row);
            Q_EMIT dataChanged(at, at, {ReleasingRole});
        }
    }
}

HeldOutputsFilterModel::HeldOutputsFilterModel(QObject *parent)
    : RecordQueryFilterModel(HeldOutputsModel::RecordRole, &Held::matches, parent)
{
}

// Works downwards from the top of `itemRect` and ignores its height, which is why sizeHint() can
// pass 0. The resulting height depends on the width, because the chips wrap.
HeldOutputDelegate::Geometry HeldOutputDelegate::geometry(const QRect &itemRect, const QVariantMap &record,
                                                          const QFont &font, int gap)
{
    Geometry g;
    const int left = itemRect.left();
    const int width = itemRect.width();
    // 4 + 14 + 46 + 12 + 1 + 12 puts the first chip row 89 px below the card's top; the 1 is the
    // divider.
    int y = itemRect.top() + kHeldStripe + 14 + kHeldHeading + 12 + 1 + 12;
    const int innerLeft = left + kHeldPad;
    const int innerRight = left + width - kHeldPad;
    int x = innerLeft;
    for (const Held::Chip &chip : Held::metricChips(record)) {
        const HeldOutputMetricChip painted(chip.icon, chip.label);
        const int w = qMin(painted.size(font).width(), innerRight - innerLeft);
        // A chip that would pass the right edge starts a new row, unless it is the first in its
        // row, which would leave an empty one. In a 260 px card at 0 the inner area runs from 16
        // to 244: chips of 100 and 90 px start at 16 and 124, and one of 80 px would end at 302,
        // so it wraps to 16.
        if (x > innerLeft && x + w > innerRight) {
            x = innerLeft;
            y += HeldOutputMetricChip::kHeight + kHeldChipGap;
        }
        g.chips.append(QRect(x, y, w, HeldOutputMetricChip::kHeight));
        x += w + kHeldChipGap;
    }
    // The height of one chip row is added even when there are no chips.
    y += HeldOutputMetricChip::kHeight + 12 + 1 + 12;
    const int buttonWidth = qMin(QFontMetrics(Kit::paintedFont(font, 13, true)).horizontalAdvance(heldButtonText()) + 36,
                                 innerRight - innerLeft);
    g.button = QRect(innerRight - buttonWidth, y, buttonWidth, kHeldButton);
    y += kHeldButton + kHeldPad;
    g.card = QRect(left, itemRect.top(), width, y - itemRect.top());
    // The gap belongs to the row but not to the card, so it stays unpainted below the frame.
    g.height = g.card.height() + gap;
    return g;
}

int HeldOutputDelegate::gap() const
{
    const QVariant value = property("cardGap");
    // Only an unset property gives 12; an explicit 0 is kept.
    return value.isValid() ? value.toInt() : 12;
}

QSize HeldOutputDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    // The viewport's width is used where the option names an item view, else the option's
    // rectangle. Below 260 px the card is laid out as if it had 260.
    const int width = qMax(view ? view->viewport()->width() : option.rect.width(), 260);
    const Geometry g = geometry(QRect(0, 0, width, 0), index.data(HeldOutputsModel::RecordRole).toMap(), option.font, gap());
    return {width, g.height};
}

void HeldOutputDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QVariantMap record = index.data(HeldOutputsModel::RecordRole).toMap();
    const bool releasing = index.data(HeldOutputsModel::ReleasingRole).toBool();
    const Geometry g = geometry(option.rect, record, option.font, gap());
    const QFont &base = option.font;
    const QColor amber(AppTheme::Palette::amber600);
    const QColor teal(AppTheme::Palette::teal700);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    PaintedCard::paintFrame(p, g.card, [&] {
        p->fillRect(QRect(g.card.left(), g.card.top(), g.card.width(), kHeldStripe), amber);
    });

    const int innerLeft = g.card.left() + kHeldPad;
    // QRect::right() is the last pixel inside, so a 260 px card at 0 gives 243 here, where
    // geometry() uses 244 as the first pixel outside. The dividers therefore end on the button's
    // last pixel.
    const int innerRight = g.card.right() - kHeldPad;
    const int headTop = g.card.top() + kHeldStripe + 14;
    // Icon.
    const QRect iconBox(innerLeft, headTop + 4, 38, 38);
    QPainterPath circle;
    circle.addEllipse(QRectF(iconBox));
    p->fillPath(circle, QColor(AppTheme::Palette::amber100));
    AppIcon::paint(*p, QRectF(iconBox).adjusted(9, 9, -9, -9), QStringLiteral("lock_clock"), amber);
    // Grade badge above the HELD tag, at the end.
    const QFont badgeFont = Kit::paintedFont(base, 12, true);
    const QString grade = HeldOutputsView::gradeBadge(record);
    const int badgeWidth = QFontMetrics(badgeFont).horizontalAdvance(grade) + 20;
    const QRect badge(innerRight - badgeWidth, headTop, badgeWidth, 22);
    QPainterPath badgePath;
    badgePath.addRoundedRect(QRectF(badge), 11, 11);
    p->fillPath(badgePath, QColor(AppTheme::Palette::teal100));
    p->setFont(badgeFont);
    p->setPen(teal);
    p->drawText(badge, Qt::AlignCenter, grade);
    const QFont heldTagFont = Kit::paintedFont(base, 10, true);
    const int tagWidth = QFontMetrics(heldTagFont).horizontalAdvance(QStringLiteral("HELD")) + 16;
    const QRect tag(innerRight - tagWidth, headTop + 26, tagWidth, 18);
    QPainterPath tagPath;
    tagPath.addRoundedRect(QRectF(tag), 9, 9);
    p->fillPath(tagPath, QColor(AppTheme::Palette::amber100));
    p->setFont(heldTagFont);
    p->setPen(amber);
    p->drawText(tag, Qt::AlignCenter, QStringLiteral("HELD"));
    // Title and subtitle.
    const int textLeft = iconBox.right() + 12;
    // The text ends 10 px before the wider of badge and tag. With the badge at 180, the tag at 200
    // and the text starting at 65, that leaves 105 px. A very long grade would make it negative,
    // hence the 0.
    const int textWidth = qMax(0, qMin(badge.left(), tag.left()) - 10 - textLeft);
    const QFont titleFont = Kit::paintedFont(base, 15, true);
    p->setFont(titleFont);
    p->setPen(QColor(AppTheme::Palette::slate900));
    p->drawText(QRect(textLeft, headTop + 2, textWidth, 22), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(titleFont).elidedText(HeldOutputsView::cardTitle(record), Qt::ElideRight, textWidth));
    const QFont subFont = Kit::paintedFont(base, 12, false);
    p->setFont(subFont);
    p->setPen(QColor(AppTheme::Palette::slate500));
    p->drawText(QRect(textLeft, headTop + 24, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(subFont).elidedText(HeldOutputsView::cardSubtitle(record), Qt::ElideRight, textWidth));
    // Dividers and chips.
    const int firstDivider = headTop + kHeldHeading + 12;
    p->setPen(QPen(QColor(AppTheme::Palette::slate100), 1));
    p->drawLine(innerLeft, firstDivider, innerRight, firstDivider);
    const QList<HeldOutputsView::Chip> chips = HeldOutputsView::metricChips(record);
    // geometry() made one rectangle per chip from the same record, so the two lists match by
    // index.
    for (int i = 0; i < chips.size() && i < g.chips.size(); ++i)
        HeldOutputMetricChip(chips[i].icon, chips[i].label).paint(*p, g.chips[i], base);
    // Taken from the button, so the line moves down with it when the chips wrap.
    const int secondDivider = g.button.top() - 12;
    p->setPen(QPen(QColor(AppTheme::Palette::slate100), 1));
    p->drawLine(innerLeft, secondDivider, innerRight, secondDivider);
    // The button.
    QPainterPath button;
    button.addRoundedRect(QRectF(g.button), 10, 10);
    p->fillPath(button, releasing ? QColor(AppTheme::Palette::teal200) : teal);
    p->setFont(Kit::paintedFont(base, 13, true));
    p->setPen(Qt::white);
    p->drawText(g.button, Qt::AlignCenter, heldButtonText());
    p->restore();
}

// Returns true for a hit on the button, even when nothing is emitted, and false elsewhere on the
// card. The mouse position and option.rect must be in the same coordinates.
bool HeldOutputDelegate::leftReleased(const QMouseEvent &mouse, const QStyleOptionViewItem &option,
                                      const QModelIndex &index)
{
    const QVariantMap record = index.data(HeldOutputsModel::RecordRole).toMap();
    const Geometry g = geometry(option.rect, record, option.font, gap());
    if (!g.button.contains(mouse.position().toPoint()))
        return false;
    // A card whose release runs does not start a second one.
    if (!index.data(HeldOutputsModel::ReleasingRole).toBool())
        Q_EMIT releaseRequested(record);
    return true;
}
