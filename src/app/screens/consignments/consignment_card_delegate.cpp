#include "screens/consignments/consignment_card_delegate.h"

#include "screens/consignments/consignment_list_model.h"
#include "services/consignments/consignment_records.h"
#include "theme/app_theme.h"
#include "widgets/exporter/exporter_ui_kit.h"
#include "widgets/shell/shell_icon.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTextLayout>
#include <QtWidgets/QScrollArea>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kConsignmentCardPad = 16;
constexpr int kConsignmentCardGap = 10;
constexpr int kConsignmentTileSize = 40;
constexpr int kConsignmentLabelColumn = 78;

QFont consignmentCardFont(int pixelSize, bool bold)
{
    QFont font = AppTheme::font(AppTheme::bodyMedium());
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

QFont consignmentGradeFont()
{
    QFont font = AppTheme::font(AppTheme::labelLarge());
    font.setPixelSize(12);
    font.setBold(true);
    return font;
}

// Lays out text that wraps at word boundaries, or anywhere inside a word longer than the
// width; the height measured and the lines painted come from the same layout.
qreal consignmentLayOut(QTextLayout &layout, int width)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(qMax(1, width));
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

int consignmentWrappedHeight(const QFont &font, int width, const QString &text)
{
    QTextLayout layout(text, font);
    return int(std::ceil(consignmentLayOut(layout, width)));
}

void consignmentPaintWrapped(QPainter *painter, const QRect &rect, const QFont &font, const QColor &colour,
                             const QString &text)
{
    QTextLayout layout(text, font);
    consignmentLayOut(layout, rect.width());
    painter->setPen(colour);
    layout.draw(painter, rect.topLeft());
}

int consignmentTextWidth(const QFont &font, const QString &text)
{
    return int(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

void consignmentFillRounded(QPainter *painter, const QRectF &rect, qreal radius, const QColor &fill,
                            const QColor &border = QColor(), qreal borderWidth = 1)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter->fillPath(path, fill);
    if (border.isValid()) {
        painter->setPen(QPen(border, borderWidth));
        painter->drawPath(path);
    }
}

QColor consignmentAtOpacity(QColor colour, double opacity)
{
    colour.setAlphaF(float(opacity));
    return colour;
}

} // namespace

ConsignmentCardDelegate::Geometry ConsignmentCardDelegate::geometry(const QRect &card, const QModelIndex &index)
{
    Geometry g;
    g.card = card;
    const QRect inner = card.adjusted(kConsignmentCardPad, kConsignmentCardPad, -kConsignmentCardPad, -kConsignmentCardPad);
    const int x = inner.left();
    int y = inner.top();

    // Top row: tile, buyer over number, badge at the right.
    const QString badgeLabel = ConsignmentStatus::badgeOf(index.data(ConsignmentListModel::StatusRole).toString()).label;
    const int badgeWidth = 8 + 12 + 4 + consignmentTextWidth(consignmentCardFont(11, true), badgeLabel) + 10;
    g.badge = QRect(inner.right() - badgeWidth + 1, y, badgeWidth, 22);
    g.tile = QRect(x, y, kConsignmentTileSize, kConsignmentTileSize);
    const int namesLeft = g.tile.right() + 1 + 12;
    const int namesWidth = qMax(40, g.badge.left() - 12 - namesLeft);
    const int buyerHeight =
        consignmentWrappedHeight(consignmentCardFont(16, true), namesWidth, index.data(ConsignmentListModel::BuyerRole).toString());
    g.buyer = QRect(namesLeft, y, namesWidth, buyerHeight);
    const int numberHeight = QFontMetrics(consignmentCardFont(12, false)).height();
    g.number = QRect(namesLeft, g.buyer.bottom() + 1 + 2, namesWidth, numberHeight);
    y += std::max({kConsignmentTileSize, buyerHeight + 2 + numberHeight, g.badge.height()}) + kConsignmentCardGap;

    // Grade pill and quantity.
    const QFont gradeFont = consignmentGradeFont();
    const int gradeWidth = consignmentTextWidth(gradeFont, index.data(ConsignmentListModel::GradeRole).toString()) + 18;
    const int gradeHeight = QFontMetrics(gradeFont).height() + 4;
    const int quantityHeight = QFontMetrics(consignmentCardFont(16, true)).height();
    const int quantityRow = qMax(gradeHeight, quantityHeight);
    g.grade = QRect(x, y + (quantityRow - gradeHeight) / 2, gradeWidth, gradeHeight);
    g.quantity = QRect(g.grade.right() + 1 + kConsignmentCardGap, y, qMax(0, inner.right() - g.grade.right() - kConsignmentCardGap),
                       quantityRow);
    y += quantityRow + kConsignmentCardGap;

    // The terms box: two label and value lines.
    const int termsLine = QFontMetrics(consignmentCardFont(13, true)).height() + 4;
    g.terms = QRect(x, y, inner.width(), 8 + termsLine + 2 + termsLine + 8);
    y += g.terms.height() + kConsignmentCardGap;

    // The action row: the hint (when there is one) and the pill at the right.
    const QFont actionFont = consignmentCardFont(12, true);
    const int actionWidth = 10 + consignmentTextWidth(actionFont, index.data(ConsignmentListModel::ActionLabelRole).toString())
                            + 4 + 14 + 8;
    const int actionHeight = qMax(QFontMetrics(actionFont).height(), 14) + 8;
    const QString hint = index.data(ConsignmentListModel::HintRole).toString();
    const int hintWidth = qMax(40, inner.width() - actionWidth - kConsignmentCardGap);
    const int hintHeight = hint.isEmpty() ? 0 : consignmentWrappedHeight(consignmentCardFont(12, false), hintWidth, hint);
    const int actionRow = qMax(actionHeight, hintHeight);
    g.action = QRect(inner.right() - actionWidth + 1, y + (actionRow - actionHeight) / 2, actionWidth, actionHeight);
    if (!hint.isEmpty())
        g.hint = QRect(x, y + (actionRow - hintHeight) / 2, hintWidth, hintHeight);
    y += actionRow;
    g.height = y + kConsignmentCardPad - card.top();
    return g;
}

QList<QPair<ConsignmentCardDelegate::Target, QRect>> ConsignmentCardDelegate::actionRects(const QRect &card,
                                                                                         const QModelIndex &index)
{
    return {{Target::action, geometry(card, index).action}, {Target::card, card}};
}

ConsignmentCardDelegate::ConsignmentCardDelegate(ConsignmentCardListView *view) : QStyledItemDelegate(view), m_view(view) {}

QSize ConsignmentCardDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    return QSize(m_view->cellWidth(), m_view->gridRowHeight(index.row()) + ConsignmentCardListView::kSpacing);
}

void ConsignmentCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect card = m_view->cardInCell(option.rect);
    const Geometry g = geometry(card, index);
    const QString status = index.data(ConsignmentListModel::StatusRole).toString();
    const ConsignmentCardLook look = ConsignmentCardLook::of(status, false);

    const bool focused = (option.state & QStyle::State_HasFocus) && m_view->hasFocus();
    consignmentFillRounded(painter, QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 16, Qt::white,
                           focused ? ExporterTone::green : ExporterTone::border, focused ? 2 : 1);

    consignmentFillRounded(painter, g.tile, 10, look.fill);
    ShellIcon::paint(*painter, QRectF(g.tile.center().x() - 9.5, g.tile.center().y() - 9.5, 20, 20), look.icon, look.colour);

    consignmentPaintWrapped(painter, g.buyer, consignmentCardFont(16, true), ExporterTone::ink,
                            index.data(ConsignmentListModel::BuyerRole).toString());
    const QFont numberFont = consignmentCardFont(12, false);
    painter->setFont(numberFont);
    painter->setPen(ExporterTone::muted);
    painter->drawText(g.number, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(numberFont)
                          .elidedText(index.data(ConsignmentListModel::NumberRole).toString(), Qt::ElideRight, g.number.width()));

    const ConsignmentStatus::Badge badge = ConsignmentStatus::badgeOf(status);
    const QColor badgeColour = QColor::fromRgba(badge.colour);
    consignmentFillRounded(painter, QRectF(g.badge).adjusted(0.5, 0.5, -0.5, -0.5), 11, consignmentAtOpacity(badgeColour, 0.12),
                           consignmentAtOpacity(badgeColour, 0.35));
    ShellIcon::paint(*painter, QRectF(g.badge.left() + 8, g.badge.center().y() - 5.5, 12, 12), badge.icon, badgeColour);
    painter->setFont(consignmentCardFont(11, true));
    painter->setPen(badgeColour);
    painter->drawText(g.badge.adjusted(24, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, badge.label);

    consignmentFillRounded(painter, g.grade, 10, ExporterTone::greenFill);
    painter->setFont(consignmentGradeFont());
    painter->setPen(ExporterTone::green);
    painter->drawText(g.grade, Qt::AlignCenter, index.data(ConsignmentListModel::GradeRole).toString());
    const QFont quantityFont = consignmentCardFont(16, true);
    painter->setFont(quantityFont);
    painter->setPen(ExporterTone::ink);
    painter->drawText(g.quantity, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(quantityFont)
                          .elidedText(index.data(ConsignmentListModel::QuantityTextRole).toString(), Qt::ElideRight,
                                      g.quantity.width()));

    consignmentFillRounded(painter, g.terms, 10, QColor(0xF8, 0xFA, 0xFC));
    const QFont labelFont = consignmentCardFont(13, false);
    const QFont valueFont = consignmentCardFont(13, true);
    const int line = QFontMetrics(valueFont).height() + 4;
    const QStringList labels{QStringLiteral("Unit price"), QStringLiteral("Delivery")};
    const QStringList values{index.data(ConsignmentListModel::UnitPriceTextRole).toString(),
                             index.data(ConsignmentListModel::DeliveryTextRole).toString()};
    for (int i = 0; i < 2; ++i) {
        const QRect row(g.terms.left() + 12, g.terms.top() + 8 + i * (line + 2), g.terms.width() - 24, line);
        painter->setFont(labelFont);
        painter->setPen(ExporterTone::muted);
        painter->drawText(QRect(row.left(), row.top(), kConsignmentLabelColumn, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          labels.at(i));
        const QRect valueRect = row.adjusted(kConsignmentLabelColumn + 10, 0, 0, 0);
        painter->setFont(valueFont);
        painter->setPen(ExporterTone::ink);
        painter->drawText(valueRect, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(valueFont).elidedText(values.at(i), Qt::ElideRight, valueRect.width()));
    }

    if (!g.hint.isEmpty())
        consignmentPaintWrapped(painter, g.hint, consignmentCardFont(12, false), ExporterTone::slate,
                                index.data(ConsignmentListModel::HintRole).toString());

    const QPoint mouse = m_view->viewport()->mapFromGlobal(QCursor::pos());
    const bool pillHovered = (option.state & QStyle::State_MouseOver) && g.action.contains(mouse);
    consignmentFillRounded(painter, g.action, 12, pillHovered ? QColor(0xBB, 0xF7, 0xD0) : ExporterTone::greenFill);
    painter->setFont(consignmentCardFont(12, true));
    painter->setPen(ExporterTone::green);
    painter->drawText(g.action.adjusted(10, 0, -26, 0), Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(ConsignmentListModel::ActionLabelRole).toString());
    ShellIcon::paint(*painter, QRectF(g.action.right() - 8 - 14 + 1, g.action.center().y() - 6.5, 14, 14),
                     QStringLiteral("arrow_forward"), ExporterTone::green);
    painter->restore();
}

bool ConsignmentCardDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                          const QModelIndex &index)
{
    if (event->type() == QEvent::MouseMove) {
        m_view->viewport()->update(option.rect);
        return false;
    }
    if (event->type() != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const QPoint at = mouse->position().toPoint();
    for (const auto &[target, rect] : actionRects(m_view->cardInCell(option.rect), index)) {
        if (rect.contains(at)) {
            Q_EMIT activated(index, target);
            return true;
        }
    }
    return false;
}

ConsignmentCardListView::ConsignmentCardListView(QWidget *parent) : QListView(parent)
{
    setObjectName(QStringLiteral("consignmentCardList"));
    setViewMode(QListView::ListMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::PointingHandCursor);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView#consignmentCardList { background: transparent; border: none; }"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *delegate = new ConsignmentCardDelegate(this);
    setItemDelegate(delegate);
    connect(delegate, &ConsignmentCardDelegate::activated, this, &ConsignmentCardListView::cardActivated);
    relayoutCards();
}

int ConsignmentCardListView::cardHeightOf(const QModelIndex &index)
{
    // The height follows from the texts that wrap (buyer beside the badge, hint beside
    // the pill) at the card width; many cards share them.
    const QString key = index.data(ConsignmentListModel::BuyerRole).toString() + QChar(0x1F)
                        + index.data(ConsignmentListModel::StatusRole).toString() + QChar(0x1F)
                        + index.data(ConsignmentListModel::HintRole).toString() + QChar(0x1F)
                        + index.data(ConsignmentListModel::ActionLabelRole).toString() + QChar(0x1F)
                        + index.data(ConsignmentListModel::GradeRole).toString();
    auto found = m_heightCache.constFind(key);
    if (found != m_heightCache.constEnd())
        return *found;
    const int height = ConsignmentCardDelegate::geometry(QRect(0, 0, int(std::floor(m_rule.cardWidth)), 0), index).height;
    m_heightCache.insert(key, height);
    return height;
}

void ConsignmentCardListView::relayoutCards()
{
    const int width = qMax(1, viewport()->width());
    const ExporterCardGridRule rule = ExporterCardGridRule::compute(width, kMinCardWidth, kSpacing);
    if (rule.columns != m_rule.columns || int(std::floor(rule.cardWidth)) != int(std::floor(m_rule.cardWidth)))
        m_heightCache.clear();
    m_rule = rule;
    // Cells of width W / C hold cards (W − (C − 1) S) / C wide, S apart and flush with both
    // edges; a pixel is kept back since the list wraps a row that ends exactly at the edge.
    m_cellWidth = qMax(1, int(std::floor(double(width - 1) / m_rule.columns)));
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    const int lines = (rows + m_rule.columns - 1) / m_rule.columns;
    m_gridRowHeights.fill(0, lines);
    for (int row = 0; row < rows; ++row) {
        int &line = m_gridRowHeights[row / m_rule.columns];
        line = qMax(line, cardHeightOf(model()->index(row, 0, rootIndex())));
    }
    m_contentHeight = 0;
    for (int line : std::as_const(m_gridRowHeights))
        m_contentHeight += line + kSpacing;
    m_contentHeight = qMax(0, m_contentHeight - kSpacing);
    if (m_contentHeight != height())
        setFixedHeight(m_contentHeight);
    if (model())
        doItemsLayout();
}

int ConsignmentCardListView::gridRowHeight(int row) const
{
    const int line = row / qMax(1, m_rule.columns);
    return line >= 0 && line < m_gridRowHeights.size() ? m_gridRowHeights.at(line) : 0;
}

QRect ConsignmentCardListView::cardInCell(const QRect &cell) const
{
    const int column = m_cellWidth > 0 ? int(std::lround(double(cell.x()) / m_cellWidth)) : 0;
    const double x = column * (m_rule.cardWidth + kSpacing);
    return QRect(int(std::round(x)), cell.y(), int(std::floor(m_rule.cardWidth)), qMax(0, cell.height() - kSpacing));
}

QRect ConsignmentCardListView::cardRect(const QModelIndex &index) const
{
    return cardInCell(visualRect(index));
}

void ConsignmentCardListView::setModel(QAbstractItemModel *model)
{
    QListView::setModel(model);
    if (!model)
        return;
    // Row count, the filter and the role (the hints) all change the heights.
    auto follow = [this] { relayoutCards(); };
    connect(model, &QAbstractItemModel::modelReset, this, follow);
    connect(model, &QAbstractItemModel::rowsRemoved, this, follow);
    connect(model, &QAbstractItemModel::rowsInserted, this, follow);
    connect(model, &QAbstractItemModel::layoutChanged, this, follow);
    connect(model, &QAbstractItemModel::dataChanged, this, follow);
    relayoutCards();
}

QSize ConsignmentCardListView::sizeHint() const
{
    return {kMinCardWidth, m_contentHeight};
}

QSize ConsignmentCardListView::minimumSizeHint() const
{
    return {0, m_contentHeight};
}

void ConsignmentCardListView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    if (event->size().width() != event->oldSize().width())
        relayoutCards();
}

void ConsignmentCardListView::wheelEvent(QWheelEvent *event)
{
    // The page around the cards scrolls.
    event->ignore();
}

void ConsignmentCardListView::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && currentIndex().isValid()) {
        Q_EMIT cardActivated(currentIndex(), ConsignmentCardDelegate::Target::card);
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void ConsignmentCardListView::focusInEvent(QFocusEvent *event)
{
    QListView::focusInEvent(event);
    // Tabbing in lands on the first card, so Return opens something visible.
    if (!currentIndex().isValid() && model() && model()->rowCount(rootIndex()) > 0)
        setCurrentIndex(model()->index(0, 0, rootIndex()));
    viewport()->update();
}

void ConsignmentCardListView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QListView::currentChanged(current, previous);
    if (!current.isValid())
        return;
    // The page scrolls, not the view: bring the current card into the page's view.
    for (QWidget *ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        auto *area = qobject_cast<QScrollArea *>(ancestor);
        if (!area || !area->widget())
            continue;
        const QRect card = cardRect(current);
        const QPoint centre = viewport()->mapTo(area->widget(), card.center());
        area->ensureVisible(centre.x(), centre.y(), card.width() / 2 + 8, card.height() / 2 + 8);
        break;
    }
}
