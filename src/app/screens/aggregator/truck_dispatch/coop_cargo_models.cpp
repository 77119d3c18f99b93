/*
 * Backs two lists of cards, received batches and aggregate lots, and paints and hit-tests the
 * cards. Each model keeps everything it was given plus `m_visible`, the positions in that data
 * which pass the current filter; a row seen by the view is a position in `m_visible`, not in the
 * loaded list. Which cards are chosen is not model state: both models read a set of ids through a
 * const pointer, so the code that changes the set must then call `refreshSelection()`. The
 * delegate knows neither record type and works only from the item roles, with `menuRole` choosing
 * between the two card layouts. Clicks leave it as signals carrying the visible row.
 */
#include "screens/aggregator/truck_dispatch/coop_cargo_models.h"

#include "l10n/counted_nouns.h"
#include "l10n/l10n.h"
#include "services/dispatch/coop_dispatch_rules.h"
#include "services/dispatch/dispatch_records.h"
#include "theme/palette.h"
#include "widgets/shell/shell_icon.h"

#include <QtGui/QFontDatabase>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

namespace {

// Gives a card wording for a field the row lacks, so a lot without `lot_code` is titled "Lot"
// rather than left blank.
QString cargoText(const QVariantMap &row, const char *key, const QString &fallback)
{
    return DispatchFields::present(row, QLatin1String(key)) ? DispatchFields::text(row, QLatin1String(key)) : fallback;
}

} // namespace

// ---- Both lists ----

CoopCargoListModel::CoopCargoListModel(const QSet<QString> *selection, QObject *parent)
    : QAbstractListModel(parent)
    , m_selection(selection)
{
}

// Changes the row count without telling the views, so callers run it between `beginResetModel()`
// and `endResetModel()`. Loaded order is kept: if only items 1 and 3 of five pass, `m_visible` is
// {1, 3} and row 1 shows loaded item 3.
void CoopCargoListModel::refilter()
{
    m_visible.clear();
    for (int i = 0; i < loadedCount(); ++i) {
        if (passesFilter(i))
            m_visible.append(i);
    }
}

// The id set sends no signal of its own, so this is what makes the views repaint after it changes.
// Rows stay as they are and only `selectedRole` is announced, which keeps scroll position and
// current item, unlike a reset.
void CoopCargoListModel::refreshSelection()
{
    // With no rows the range would end at row -1, which is not a valid index.
    if (!m_visible.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_visible.size()) - 1), {CoopCargo::selectedRole});
}

// Looks only at rows that pass the filter; chosen ids hidden by it make no difference.
bool CoopCargoListModel::allVisibleSelected() const
{
    for (int i : m_visible) {
        if (!m_selection->contains(cargoId(i)))
            return false;
    }
    // An empty list counts as not fully selected, although the loop found nothing unselected.
    return !m_visible.isEmpty();
}

int CoopCargoListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_visible.size());
}

// ---- Batches ----

CoopBatchListModel::CoopBatchListModel(const QSet<QString> *selection, QObject *parent)
    : CoopCargoListModel(selection, parent)
{
}

// The search and commodity filter stay in force for the new data. The selection is not pruned, so
// ids of batches that have gone remain in the set until its owner removes them.
void CoopBatchListModel::setBatches(const QList<BatchItem> &received)
{
    beginResetModel();
    m_received = received;
    refilter();
    endResetModel();
}

void CoopBatchListModel::setFilter(const QString &search, const QString &commodity)
{
    // A reset makes views drop their current item, so it is skipped when the filter has not
    // changed.
    if (search == m_search && commodity == m_commodity)
        return;
    beginResetModel();
    m_search = search;
    m_commodity = commodity;
    refilter();
    endResetModel();
}

// `loaded` is a position in `m_received`; a view row must first go through `m_visible`.
bool CoopBatchListModel::passesFilter(int loaded) const
{
    return CoopDispatch::batchVisible(m_received[loaded], m_search, m_commodity);
}

QList<BatchItem> CoopBatchListModel::visibleBatches() const
{
    return shownOf(m_received);
}

QStringList CoopBatchListModel::visibleIds() const
{
    QStringList out;
    out.reserve(m_visible.size());
    for (int i : m_visible)
        out.append(m_received[i].batchId);
    return out;
}

QVariant CoopBatchListModel::data(const QModelIndex &index, int role) const
{
    // Must come before the double lookup below, which has no bounds check of its own.
    if (!index.isValid() || index.row() >= m_visible.size())
        return {};
    const BatchItem &batch = m_received[m_visible[index.row()]];
    switch (role) {
    case CoopCargo::idRole: return batch.batchId;
    case Qt::DisplayRole:
    case CoopCargo::titleRole: return batch.commodity;
    case CoopCargo::tagRole: return QStringLiteral("Grade ") + batch.grade;
    case CoopCargo::lineOneRole: return QStringLiteral("Plot: ") + batch.plotName;
    case CoopCargo::lineTwoRole: return QStringLiteral("ID: ") + batch.batchId;
    case CoopCargo::monoLineTwoRole: return true;
    case CoopCargo::rightTopRole: return QString::number(batch.weight, 'f', 0) + QStringLiteral(" kg");
    case CoopCargo::rightBottomRole: return L10n::countOf(L10n::forLocale(QStringLiteral("en_KE")), batch.bags, L10n::Noun::bag);
    case CoopCargo::iconRole:
        return CoopDispatch::commodityIconName(CoopDispatch::commodityIcon(batch.commodity));
    case CoopCargo::selectedRole: return m_selection->contains(batch.batchId);
    case CoopCargo::menuRole: return false;
    default: return {};
    }
}

// ---- Lots ----

CoopLotListModel::CoopLotListModel(const QSet<QString> *selection, QObject *parent)
    : CoopCargoListModel(selection, parent)
{
}

void CoopLotListModel::setLots(const QList<QVariantMap> &lots)
{
    beginResetModel();
    m_lots = lots;
    refilter();
    endResetModel();
}

void CoopLotListModel::setSearch(const QString &search)
{
    if (search == m_search)
        return;
    beginResetModel();
    m_search = search;
    refilter();
    endResetModel();
}

bool CoopLotListModel::passesFilter(int loaded) const
{
    return CoopDispatch::lotVisible(m_lots[loaded], m_search);
}

// This must yield the same id as `idRole` and `selectedRole` in `data()`; otherwise
// `allVisibleSelected()` and the painted check rings would disagree.
QString CoopLotListModel::cargoId(int loaded) const
{
    return DispatchFields::text(m_lots[loaded], QStringLiteral("aggregate_lot_id"));
}

QList<QVariantMap> CoopLotListModel::visibleLots() const
{
    return shownOf(m_lots);
}

// A row outside the visible range gives an empty map, so callers should test for that before using
// the lot.
QVariantMap CoopLotListModel::visibleLot(int row) const
{
    return row >= 0 && row < m_visible.size() ? m_lots[m_visible[row]] : QVariantMap();
}

// Both conditions are needed for the release wording: dry parchment held anywhere else, and any
// other product form at the wet mill, get the processing entry.
QString CoopLotListModel::menuEntry(const QVariantMap &lot) const
{
    if (m_atWetMill && DispatchFields::text(lot, QStringLiteral("product_form")) == QLatin1String("dry_parchment"))
        return QStringLiteral("Release for mill dispatch");
    return QStringLiteral("Dispatch to processing");
}

QVariant CoopLotListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_visible.size())
        return {};
    const QVariantMap &lot = m_lots[m_visible[index.row()]];
    switch (role) {
    case CoopCargo::idRole: return DispatchFields::text(lot, QStringLiteral("aggregate_lot_id"));
    case Qt::DisplayRole:
    case CoopCargo::titleRole: return cargoText(lot, "lot_code", QStringLiteral("Lot"));
    case CoopCargo::tagRole: {
        const QVariant automatic = lot.value(QStringLiteral("auto_created"));
        // The type is checked first because `toBool()` would also accept a number 1 or the text
        // "true". Only a real boolean true earns the tag; a missing key gives an invalid variant
        // and no tag.
        return automatic.typeId() == QMetaType::Bool && automatic.toBool() ? QStringLiteral("AUTO") : QString();
    }
    case CoopCargo::lineOneRole:
        return cargoText(lot, "commodity", QStringLiteral("Produce")) + QStringLiteral(" • Grade ")
               + cargoText(lot, "quality_grade", QStringLiteral("—"));
    case CoopCargo::lineTwoRole:
        return QString::number(CoopDispatch::lotWeight(lot), 'f', 0) + QStringLiteral(" kg (")
               + L10n::countOf(L10n::forLocale(QStringLiteral("en_KE")), CoopDispatch::lotBags(lot), L10n::Noun::bag) + QStringLiteral(") • ")
               + cargoText(lot, "storage_location", QStringLiteral("No storage location"));
    case CoopCargo::monoLineTwoRole: return false;
    case CoopCargo::iconRole: return QStringLiteral("layers");
    case CoopCargo::selectedRole:
        return m_selection->contains(DispatchFields::text(lot, QStringLiteral("aggregate_lot_id")));
    case CoopCargo::menuRole: return true;
    default: return {};
    }
}

// ---- Cards ----

QSize CoopCargoDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The height includes the gap below the card, which `paint()` and `leftReleased()` take off
    // again. The width of 320 serves only when the option has none yet.
    return {option.rect.width() > 0 ? option.rect.width() : 320, kCardHeight + kGap};
}

// Expects the card's rectangle, not the item's, and is shared by painting and hit testing so that
// the drawn button and its click area coincide. For a card spanning x 1 to 318 the button spans
// 278 to 309.
QRect CoopCargoDelegate::menuRect(const QRect &cardRect)
{
    return {cardRect.right() - 40, cardRect.top() + (cardRect.height() - 32) / 2, 32, 32};
}

void CoopCargoDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const bool selected = index.data(CoopCargo::selectedRole).toBool();
    const bool menu = index.data(CoopCargo::menuRole).toBool();
    // The inset of 1 leaves room for the selected outline, whose 2 px pen is centred on the path
    // and so reaches 1 px outside it. `leftReleased()` repeats this calculation, so change both
    // together.
    const QRect card = option.rect.adjusted(1, 1, -1, -kGap - 1);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(card), 14, 14);
    painter->fillPath(shape, selected ? QColor(AppTheme::Palette::green50) : QColor(Qt::white));
    painter->setPen(QPen(selected ? QColor(AppTheme::Palette::green600) : QColor(AppTheme::Palette::slate200), selected ? 2 : 1));
    painter->drawPath(shape);
    if (selected && !menu) {
        // A batch shows a strip on its left edge while it is chosen.
        painter->save();
        // Clipping trims the square strip to the card's rounded corners; the inner save and
        // restore lift the clip before the rest is drawn.
        painter->setClipPath(shape);
        painter->fillRect(QRect(card.left(), card.top(), 5, card.height()), QColor(AppTheme::Palette::green600));
        painter->restore();
    }

    // The check ring.
    const QRectF ring(card.left() + 16, card.center().y() - 11, 22, 22);
    if (selected) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(AppTheme::Palette::green600));
        painter->drawEllipse(ring);
        ShellIcon::paint(*painter, ring.adjusted(4, 4, -4, -4), QStringLiteral("check"), Qt::white);
    } else {
        painter->setPen(QPen(QColor(AppTheme::Palette::slate300), 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(ring);
    }
    // The icon tile.
    const QRectF tile(ring.right() + 12, card.center().y() - 20, 40, 40);
    QPainterPath tilePath;
    tilePath.addRoundedRect(tile, 10, 10);
    painter->fillPath(tilePath, QColor(AppTheme::Palette::emerald50));
    ShellIcon::paint(*painter, tile.adjusted(9, 9, -9, -9), index.data(CoopCargo::iconRole).toString(),
                     QColor(AppTheme::Palette::emerald700));

    // Figures on the right (batches), or the options button (lots).
    int right = card.right() - 14;
    QFont base = option.font;
    // Either branch moves `right` to the limit the text must not cross. With the card's right edge
    // at 318, the button starts at 278 and text ends at 272.
    if (menu) {
        const QRect button = menuRect(card);
        ShellIcon::paint(*painter, QRectF(button).adjusted(6, 6, -6, -6), QStringLiteral("more_horiz"),
                         QColor(AppTheme::Palette::slate600));
        right = button.left() - 6;
    } else {
        QFont figure = base;
        figure.setPixelSize(15);
        figure.setBold(true);
        const QString top = index.data(CoopCargo::rightTopRole).toString();
        const QString bottom = index.data(CoopCargo::rightBottomRole).toString();
        // The minimum of 70 lines up the text limit of cards with short figures: a 52 px weight
        // still takes 70, so with the edge at 318 the figures start at 234 and text ends at 224.
        const int width = std::max(QFontMetrics(figure).horizontalAdvance(top), 70);
        const QRect figures(right - width, card.top() + 18, width, 22);
        painter->setFont(figure);
        painter->setPen(QColor(AppTheme::Palette::slate900));
        painter->drawText(figures, Qt::AlignRight | Qt::AlignVCenter, top);
        QFont small = base;
        small.setPixelSize(12);
        painter->setFont(small);
        painter->setPen(QColor(AppTheme::Palette::slate500));
        painter->drawText(figures.translated(0, 24), Qt::AlignRight | Qt::AlignVCenter, bottom);
        right = figures.left() - 10;
    }

    // Title, tag and the two lines.
    const int left = int(tile.right()) + 12;
    QFont titleFont = base;
    titleFont.setPixelSize(15);
    titleFont.setBold(true);
    const QFontMetrics titleMetrics(titleFont);
    const QString tag = index.data(CoopCargo::tagRole).toString();
    QFont tagFont = base;
    tagFont.setPixelSize(11);
    tagFont.setBold(true);
    const int tagWidth = tag.isEmpty() ? 0 : QFontMetrics(tagFont).horizontalAdvance(tag) + 14;
    // Space for the tag and its 8 px gap is set aside before the title is shortened, so a long
    // title never pushes the tag out. With `left` 103, `right` 272 and a 50 px tag, the title gets
    // 111 px. A very narrow card gives 0 instead of a negative width.
    const int titleSpace = std::max(0, right - left - (tagWidth ? tagWidth + 8 : 0));
    const QString title = titleMetrics.elidedText(index.data(CoopCargo::titleRole).toString(), Qt::ElideRight, titleSpace);
    painter->setFont(titleFont);
    painter->setPen(QColor(AppTheme::Palette::slate900));
    // As wide as the shortened title, not the space available, so that the tag sits right after
    // the text.
    const QRect titleRect(left, card.top() + 12, titleMetrics.horizontalAdvance(title), 22);
    painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, title);
    if (tagWidth) {
        const QRectF pill(titleRect.right() + 8, titleRect.top() + 2, tagWidth, 18);
        QPainterPath pillPath;
        pillPath.addRoundedRect(pill, 9, 9);
        painter->fillPath(pillPath, QColor(AppTheme::Palette::sky100));
        painter->setFont(tagFont);
        painter->setPen(QColor(AppTheme::Palette::sky700));
        painter->drawText(pill, Qt::AlignCenter, tag);
    }
    QFont lineFont = base;
    lineFont.setPixelSize(13);
    const QFontMetrics lineMetrics(lineFont);
    painter->setFont(lineFont);
    painter->setPen(QColor(AppTheme::Palette::slate600));
    painter->drawText(QRect(left, card.top() + 36, right - left, 18), Qt::AlignLeft | Qt::AlignVCenter,
                      lineMetrics.elidedText(index.data(CoopCargo::lineOneRole).toString(), Qt::ElideRight, right - left));
    QFont second = lineFont;
    if (index.data(CoopCargo::monoLineTwoRole).toBool()) {
        // The system font replaces the derived one entirely, so its size has to be set again.
        second = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        second.setPixelSize(12);
    }
    const QFontMetrics secondMetrics(second);
    painter->setFont(second);
    painter->setPen(QColor(AppTheme::Palette::slate500));
    painter->drawText(QRect(left, card.top() + 54, right - left, 18), Qt::AlignLeft | Qt::AlignVCenter,
                      secondMetrics.elidedText(index.data(CoopCargo::lineTwoRole).toString(), Qt::ElideRight, right - left));
    painter->restore();
}

// Returns false for a release in the gap or margin around the card, emitting nothing. The row sent
// is a visible row, which `visibleLot()` accepts as is.
bool CoopCargoDelegate::leftReleased(const QMouseEvent &mouse, const QStyleOptionViewItem &option,
                                     const QModelIndex &index)
{
    const QRect card = option.rect.adjusted(1, 1, -1, -kGap - 1);
    if (!card.contains(mouse.position().toPoint()))
        return false;
    // The role is tested as well as the position, since batch cards draw no button and a click in
    // that area must toggle them. The menu signal carries global coordinates, which a popup needs,
    // while the hit test uses the view's own.
    if (index.data(CoopCargo::menuRole).toBool() && menuRect(card).contains(mouse.position().toPoint()))
        Q_EMIT menuRequested(index.row(), mouse.globalPosition().toPoint());
    else
        Q_EMIT toggleRequested(index.row());
    return true;
}
