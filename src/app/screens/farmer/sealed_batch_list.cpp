/*
 * Lays out day groups of sealed batches as a list of rows, paints them and works out which part of
 * a card a point falls on. The model flattens each group into one header row followed by rows of
 * up to `m_columns` batches. The delegate reads those rows directly from the model to size and
 * paint them. Painting and hit testing take their rectangles from the same `cardRect` and
 * `buttonRect`, so a click lands on what is drawn only if the caller of `hit` passes the painted
 * row rectangle and the model's column count.
 */
#include "screens/farmer/sealed_batch_list.h"

#include "l10n/counted_nouns.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/app_icon.h"
#include "widgets/kit/kit.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>

namespace {

// Draws one line of text, cut with an ellipsis when it is wider than `rect`. The painter keeps
// this font and pen afterwards.
void sealedListText(QPainter *p, const QRectF &rect, const QString &text, const QFont &font, const QColor &color,
                    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    p->setFont(font);
    p->setPen(color);
    // Measured in fractions of a pixel: a text given exactly its own width stays whole.
    const QFontMetricsF fm(font);
    p->drawText(rect, align, fm.elidedText(text, Qt::ElideRight, rect.width()));
}

// The order is shared: the index selects the icon in `paintCard` and the action in `hit`, so all
// three must be reordered together. The captions are read as Latin-1.
const char *const kSealedButtons[] = {"View QR", "QR PDF", "Receipt"};

} // namespace

// Rebuilds all rows. With 3 columns, a day of 7 batches becomes a header and rows of 3, 3 and 1. A
// group without batches still gets its header.
void SealedBatchListModel::setGroups(const QList<SealedBatches::DayGroup> &groups, const QDate &today, int columns)
{
    // Everything between the begin and end calls counts as one reset, so an attached view drops
    // its old indexes instead of using them on changed rows.
    beginResetModel();
    m_rows.clear();
    // At least 1, since a step of 0 would keep the loop below from ending and `cardRect` divides
    // by this number.
    m_columns = qMax(1, columns);
    m_batchCount = 0;
    for (const SealedBatches::DayGroup &g : groups) {
        Row header;
        header.isHeader = true;
        header.header = SealedBatches::formatDateGroup(g.date, today);
        header.summary = SealedBatches::groupSummary(g);
        m_rows.append(header);
        for (int i = 0; i < g.batches.size(); i += m_columns) {
            Row cards;
            cards.batches = g.batches.mid(i, m_columns);
            m_rows.append(cards);
        }
        m_batchCount += int(g.batches.size());
    }
    endResetModel();
}

// Answers only the display role, with plain text: date and summary for a header, the batch ids
// joined by commas for a card row.
QVariant SealedBatchListModel::rowData(const Row &r, int role) const
{
    if (role == Qt::DisplayRole) {
        if (r.isHeader)
            return r.header + QLatin1Char(' ') + r.summary;
        QStringList ids;
        for (const BatchItem &b : r.batches)
            ids << b.batchId;
        return ids.join(QStringLiteral(", "));
    }
    return {};
}

// Splits the row evenly after taking out the gaps between cards. The division rounds down, so up
// to `columns - 1` pixels stay free at the right edge.
QRect SealedBatchCardDelegate::cardRect(const QRect &rowRect, int slot, int columns)
{
    const int width = (rowRect.width() - (columns - 1) * kGap) / columns;
    return QRect(rowRect.left() + slot * (width + kGap), rowRect.top() + 6, width, kCardHeight);
}

// Three equal buttons along the card's bottom. On a card 300 wide, (300 - 28 - 16) / 3 gives 85
// each, starting 14, 107 and 200 from its left edge.
QRect SealedBatchCardDelegate::buttonRect(const QRect &card, int button)
{
    const int pad = 14;
    const int gap = 8;
    const int width = (card.width() - 2 * pad - 2 * gap) / 3;
    return QRect(card.left() + pad + button * (width + gap), card.bottom() - pad - 34, width, 34);
}

// Returns the slot within the row, not a position in the whole list. `cards` is the number of
// batches in the row, so the blank places of a short last row, like the gaps between cards, give
// -1 and `none`.
std::pair<int, SealedBatchCardDelegate::Action> SealedBatchCardDelegate::hit(const QRect &rowRect, const QPoint &pos, int columns,
                                                                            int cards)
{
    for (int slot = 0; slot < cards; ++slot) {
        const QRect card = cardRect(rowRect, slot, columns);
        if (!card.contains(pos))
            continue;
        // Buttons lie inside the card, so they are tested before the card itself is reported.
        for (int b = 0; b < 3; ++b) {
            if (buttonRect(card, b).contains(pos))
                return {slot, b == 0 ? Action::viewQr : (b == 1 ? Action::qrPdf : Action::receipt)};
        }
        return {slot, Action::card};
    }
    return {-1, Action::none};
}

// The index must come straight from a `SealedBatchListModel`: behind a proxy model the cast gives
// null.
QSize SealedBatchCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const SealedBatchListModel *>(index.model());
    const bool header = model->row(index.row()).isHeader;
    // The 12 extra pixels are the 6 that `cardRect` leaves above the card and 6 below it.
    return QSize(option.rect.width(), header ? kHeaderHeight : kCardHeight + 12);
}

void SealedBatchCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const SealedBatchListModel *>(index.model());
    const SealedBatchListModel::Row &row = model->row(index.row());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (row.isHeader) {
        const QRect r = option.rect.adjusted(2, 10, -2, -4);
        const QFont head = Kit::bodyFont(15, 800);
        const int headWidth = QFontMetrics(head).horizontalAdvance(row.header);
        // Two spare pixels keep the whole-number width from cutting the title; a title wider than
        // the row is limited to the row, and the summary's width then drops to 0.
        sealedListText(painter, QRectF(r.left(), r.top(), qMin(headWidth + 2, r.width()), r.height()), row.header, head,
                       QColor(AppTheme::Palette::slate900));
        sealedListText(painter, QRectF(r.left() + headWidth + 8, r.top(), qMax(0, r.width() - headWidth - 8), r.height()),
                       row.summary, Kit::bodyFont(13, 500), QColor(AppTheme::Palette::slate500));
    } else {
        // Passes the model's column count, not the row's batch count, so a lone last card keeps
        // the width of those above it.
        for (int slot = 0; slot < row.batches.size(); ++slot)
            paintCard(painter, cardRect(option.rect, slot, model->columns()), row.batches.at(slot));
    }
    painter->restore();
}

void SealedBatchCardDelegate::paintCard(QPainter *p, const QRect &rect, const BatchItem &batch) const
{
    QPainterPath path;
    path.addRoundedRect(QRectF(rect), 16, 16);
    p->fillPath(path, Qt::white);
    p->setPen(QPen(QColor(AppTheme::Palette::mist100), 1));
    p->drawPath(path);

    const int pad = 14;
    const QRect inner = rect.adjusted(pad, pad, -pad, -pad);
    // First row: id chip, time, status badge.
    const QString status = SealedBatches::statusBadge(batch);
    const bool sealed = batch.effectiveStatus() == QLatin1String("sealed");
    // Only the effective status "sealed" is green; any other is blue.
    const QColor statusColor = sealed ? QColor(AppTheme::Palette::green700) : QColor(AppTheme::Palette::blue600);
    const QFont badgeFont = Kit::bodyFont(11, 800);
    const int badgeWidth = QFontMetrics(badgeFont).horizontalAdvance(status) + 16;
    const QRectF badge(inner.right() - badgeWidth, inner.top(), badgeWidth, 22);
    QColor tint = statusColor;
    tint.setAlphaF(0.12);
    p->setPen(Qt::NoPen);
    p->setBrush(tint);
    p->drawRoundedRect(badge, 11, 11);
    sealedListText(p, badge, status, badgeFont, statusColor, Qt::AlignCenter);

    const QString time = SealedBatches::timeText(batch.timestamp);
    const QFont timeFont = Kit::bodyFont(12, 500);
    const int timeWidth = QFontMetrics(timeFont).horizontalAdvance(time) + 4;
    // The id chip gets what badge and time leave, less two gaps of 8: an inner width of 272 with a
    // badge of 60 and a time of 40 leaves 156.
    const int chipMax = inner.width() - badgeWidth - timeWidth - 16;
    const QFont chipFont = Kit::bodyFont(12, 700);
    // Rounded up before the 8 pixels of padding per side are added, so an id 71.3 wide gets a chip
    // of 88 with 72 for its text and is not cut.
    const int chipWidth = qMin(chipMax, int(std::ceil(QFontMetricsF(chipFont).horizontalAdvance(batch.batchId))) + 16);
    const QRectF chip(inner.left(), inner.top(), qMax(40, chipWidth), 22);
    p->setBrush(QColor(AppTheme::Palette::slate100));
    p->drawRoundedRect(chip, 8, 8);
    sealedListText(p, chip.adjusted(8, 0, -8, 0), batch.batchId, chipFont, QColor(AppTheme::Palette::slate700));
    sealedListText(p, QRectF(chip.right() + 8, inner.top(), timeWidth, 22), time, timeFont, QColor(AppTheme::Palette::slate500));

    // Second row.
    const int top = inner.top() + 32;
    const QFont amountFont = Kit::bodyFont(15, 800);
    const QString weight = QString::number(batch.weight, 'f', 1) + QStringLiteral(" kg");
    const QString bags = SealedBatches::bagsText(batch);
    // The right column fits the wider of weight and bag text; the left texts get the rest and are
    // cut first.
    const int rightWidth = qMax(QFontMetrics(amountFont).horizontalAdvance(weight), QFontMetrics(Kit::bodyFont(12, 500)).horizontalAdvance(bags)) + 4;
    const QRectF left(inner.left(), top, inner.width() - rightWidth - 10, 20);
    QString first = batch.commodity;
    if (!batch.variety.isEmpty())
        first += QStringLiteral(" · ") + batch.variety;
    sealedListText(p, left, first, Kit::bodyFont(14, 700), QColor(AppTheme::Palette::slate900));
    sealedListText(p, left.translated(0, 22), QStringLiteral("Plot: ") + batch.plotName, Kit::bodyFont(12, 500), QColor(AppTheme::Palette::slate600));
    // Other commodities leave this line blank; the card height is fixed, so the buttons stay in
    // place.
    if (SealedBatches::isCoffee(batch))
        sealedListText(p, left.translated(0, 42),
                       SealedBatches::coffeeFormLabel(batch.productForm) + QStringLiteral(" · ") + SealedBatches::farmerMoisture(batch),
                       Kit::bodyFont(12, 500), QColor(AppTheme::Palette::slate600));
    sealedListText(p, QRectF(inner.right() - rightWidth, top, rightWidth, 20), weight, amountFont, QColor(AppTheme::Palette::green700),
                   Qt::AlignRight | Qt::AlignVCenter);
    sealedListText(p, QRectF(inner.right() - rightWidth, top + 22, rightWidth, 20), bags, Kit::bodyFont(12, 500), QColor(AppTheme::Palette::slate500),
                   Qt::AlignRight | Qt::AlignVCenter);

    // The rule and the buttons.
    const int ruleY = rect.bottom() - pad - 34 - 10;
    p->setPen(QPen(QColor(AppTheme::Palette::slate100), 1));
    p->drawLine(inner.left(), ruleY, inner.right(), ruleY);
    const QStringList icons{QStringLiteral("qr_code"), QStringLiteral("picture_as_pdf"), QStringLiteral("description")};
    for (int b = 0; b < 3; ++b) {
        const QRect br = buttonRect(rect, b);
        p->setPen(QPen(QColor(AppTheme::Palette::emerald100), 1));
        p->setBrush(QColor(AppTheme::Palette::green50));
        p->drawRoundedRect(QRectF(br), 10, 10);
        const QString caption = QString::fromLatin1(kSealedButtons[b]);
        const QFont font = Kit::bodyFont(12, 700);
        const int textWidth = QFontMetrics(font).horizontalAdvance(caption);
        const int iconSize = 16;
        const int total = qMin(br.width() - 8, textWidth + iconSize + 6);
        const int x = br.left() + (br.width() - total) / 2;
        // The icon is dropped when the caption would be cramped. In a button 85 wide, a caption of
        // 45 needs more than 75 and keeps it, while one of 60 needs more than 90 and starts 4
        // pixels from the left edge instead. The next line must test the same condition.
        if (br.width() > textWidth + iconSize + 14)
            AppIcon::paint(*p, QRectF(x, br.center().y() - iconSize / 2.0, iconSize, iconSize), icons.at(b), QColor(AppTheme::Palette::green700));
        const int textLeft = br.width() > textWidth + iconSize + 14 ? x + iconSize + 6 : br.left() + 4;
        sealedListText(p, QRectF(textLeft, br.top(), br.right() - textLeft - 2, br.height()), caption, font, QColor(AppTheme::Palette::green700));
    }
}
