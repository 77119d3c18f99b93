/*
 * Keeps the loss rows for a list, filters them by a query and paints one card per row. A row
 * travels as a whole QVariantMap: setRows() stores the list and rowData() hands a map out under
 * RecordRole, the role the filter is built with and the delegate reads. sizeHint() and paint()
 * share kCardHeight, and the gap between cards is the part of the row that paint() leaves empty.
 */
#include "screens/processing/loss_summary_model.h"

#include "services/processing/loss_report_view.h"
#include "theme/palette.h"
#include "widgets/app_icon.h"
#include "widgets/kit/kit_text.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractItemView>

namespace {

namespace Loss = LossReportView;

// The gap is a dynamic property looked up on each call. Unset gives 12, while an explicit 0 is
// valid and makes the cards touch.
int lossGap(const QObject *delegate)
{
    const QVariant value = delegate->property("cardGap");
    return value.isValid() ? value.toInt() : 12;
}

} // namespace

QVariant LossSummaryModel::rowData(const QVariantMap &row, int role) const
{
    if (role == RecordRole)
        return row;
    if (role == Qt::DisplayRole)
        return Loss::cardTitle(row);
    return {};
}

// The reset makes attached views and proxies drop their indexes and read the rows afresh.
// Assigning m_rows outside it would leave them with an outdated row count.
void LossSummaryModel::setRows(const QList<QVariantMap> &rows)
{
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

LossSummaryFilterModel::LossSummaryFilterModel(QObject *parent)
    : RecordQueryFilterModel(LossSummaryModel::RecordRole, &Loss::matches, parent)
{
}

QSize LossCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    // The viewport's width is preferred over the option's rectangle, with 260 as the floor. With
    // the default gap the height is 254 + 12 = 266.
    const int width = qMax(view ? view->viewport()->width() : option.rect.width(), 260);
    return {width, kCardHeight + lossGap(this)};
}

void LossCardDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QVariantMap row = index.data(LossSummaryModel::RecordRole).toMap();
    const QFont &base = option.font;
    const QRect card(option.rect.left(), option.rect.top(), option.rect.width(), kCardHeight);
    const QColor teal(AppTheme::Palette::teal700);
    const QColor amber(AppTheme::Palette::amber700);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    p->fillPath(path, Qt::white);
    p->save();
    // The clip bends the stripe to the rounded top corners. It is lifted before the outline is
    // drawn, which would otherwise lose the outer half of its pen.
    p->setClipPath(path);
    p->fillRect(QRect(card.left(), card.top(), card.width(), 4), teal);
    p->restore();
    p->setPen(QPen(QColor(AppTheme::Palette::slate200), 1));
    p->drawPath(path);

    const int left = card.left() + 16;
    const int right = card.right() - 16;
    int y = card.top() + 18;
    // Heading: icon, lot code, loss badge.
    AppIcon::paint(*p, QRectF(left, y + 4, 22, 22), QStringLiteral("analytics"), teal);
    const QFont badgeFont = Kit::paintedFont(base, 12, true);
    const QString badge = Loss::lossBadge(row);
    const int badgeWidth = QFontMetrics(badgeFont).horizontalAdvance(badge) + 20;
    const QRect badgeRect(right - badgeWidth, y + 3, badgeWidth, 24);
    QPainterPath badgePath;
    badgePath.addRoundedRect(QRectF(badgeRect), 12, 12);
    p->fillPath(badgePath, QColor(AppTheme::Palette::amber100));
    p->setFont(badgeFont);
    p->setPen(amber);
    p->drawText(badgeRect, Qt::AlignCenter, badge);
    const QFont titleFont = Kit::paintedFont(base, 15, true);
    const int titleLeft = left + 32;
    // The title is elided into what the badge leaves. For a card at x 0, 260 wide, with an 80 wide
    // badge: right is 243, the badge starts at 163, and the title gets 163 - 10 - 48 = 105.
    const int titleWidth = qMax(0, badgeRect.left() - 10 - titleLeft);
    p->setFont(titleFont);
    p->setPen(QColor(AppTheme::Palette::slate900));
    p->drawText(QRect(titleLeft, y, titleWidth, 30), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(titleFont).elidedText(Loss::cardTitle(row), Qt::ElideRight, titleWidth));
    y += 30 + 12;
    p->setPen(QPen(QColor(AppTheme::Palette::slate100), 1));
    p->drawLine(left, y, right, y);
    y += 10;
    const QFont rowFont = Kit::paintedFont(base, 13, false);
    const QFont valueFont = Kit::paintedFont(base, 13, true);
    const struct {
        const char *label;
        const char *key;
    } rows[] = {{"Processing Input", "processing_input_weight_kg"},
                {"Drying Output", "drying_output_weight_kg"},
                {"Drying Loss", "drying_loss_kg"},
                {"Final Sorting Loss", "final_sorting_loss_kg"}};
    for (const auto &r : rows) {
        p->setFont(rowFont);
        p->setPen(QColor(AppTheme::Palette::slate600));
        p->drawText(QRect(left, y, right - left, 28), Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(r.label));
        p->setFont(valueFont);
        p->setPen(QColor(AppTheme::Palette::slate800));
        p->drawText(QRect(left, y, right - left, 28), Qt::AlignRight | Qt::AlignVCenter,
                    Loss::weightText(row, QLatin1String(r.key)));
        y += 28;
    }
    y += 8;
    p->setPen(QPen(QColor(AppTheme::Palette::slate100), 1));
    p->drawLine(left, y, right, y);
    y += 10;
    // The steps so far add up to 18 + 42 + 10 + 4 * 28 + 8 + 10 = 200, so this 30 high row ends at
    // 230 and leaves 24 below it in the 254 high card. Another measured row needs kCardHeight
    // raised by 28.
    const QFont totalFont = Kit::paintedFont(base, 14, true);
    p->setFont(totalFont);
    p->setPen(QColor(AppTheme::Palette::slate900));
    p->drawText(QRect(left, y, right - left, 30), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Total Calculated Loss"));
    p->setPen(teal);
    p->drawText(QRect(left, y, right - left, 30), Qt::AlignRight | Qt::AlignVCenter,
                Loss::weightText(row, QStringLiteral("total_loss_kg")));
    p->restore();
}
