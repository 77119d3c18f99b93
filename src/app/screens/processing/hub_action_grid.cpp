/*
 * Paints the round action buttons of a processing hub section and arranges them, and the
 * administration cards, in grids that follow the available width. Both grids keep their arithmetic
 * in place(): with apply false it only returns the height needed, with apply true it also moves
 * the children, so measuring and placing use the same numbers. Column counts, tile sizes and gaps
 * come from ProcessingHubView. A click on a button reaches the onTap callback given to the grid,
 * together with that button's current action.
 */
#include "screens/processing/hub_action_grid.h"

#include "services/processing/processing_hub_view.h"
#include "theme/palette.h"
#include "widgets/app_icon.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QLabel>

#include <cmath>

namespace {

constexpr int kCircle = 58;
constexpr int kLabelGap = 8;
constexpr int kLabelLineHeight = 16;

// Shared by shownLines() and paintEvent(), so the text is shortened with the same font it is drawn
// in.
QFont hubLabelFont(const QFont &base)
{
    QFont f = base;
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    return f;
}

} // namespace

HubCircularAction::HubCircularAction(const HubQuickAction &action, QWidget *parent)
    : QAbstractButton(parent)
    , m_action(action)
{
    setObjectName(QStringLiteral("hubAction_") + action.key);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QString(action.label).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    setFocusPolicy(Qt::StrongFocus);
}

void HubCircularAction::setCount(int count)
{
    if (count == m_action.count)
        return;
    // The size hint does not depend on the count, so a repaint is enough and no new layout is
    // needed.
    m_action.count = count;
    update();
}

QString HubCircularAction::badgeText() const
{
    return m_action.count > 0 ? QString::number(m_action.count) : QString();
}

QStringList HubCircularAction::shownLines() const
{
    const QFontMetrics fm(hubLabelFont(font()));
    QStringList lines = m_action.label.split(QLatin1Char('\n'));
    // There is room for two lines only, so a third is joined to the second: a label of A, B and C
    // on separate lines becomes "A" and "B C".
    while (lines.size() > 2)
        lines[1] += QLatin1Char(' ') + lines.takeLast();
    for (QString &line : lines)
        line = fm.elidedText(line, Qt::ElideRight, width());
    return lines;
}

QSize HubCircularAction::sizeHint() const
{
    return {100, kCircle + kLabelGap + 2 * kLabelLineHeight};
}

void HubCircularAction::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle((width() - kCircle) / 2.0, 0, kCircle, kCircle);
    QColor fill = m_action.background;
    if (isDown()) {
        QColor splash = m_action.accent;
        splash.setAlphaF(0.2);
        // The splash is the accent at 20% opacity, so the plain background has to be painted under
        // it first.
        p.setBrush(fill);
        p.setPen(Qt::NoPen);
        p.drawEllipse(circle);
        fill = splash;
    }
    p.setBrush(fill);
    p.setPen(Qt::NoPen);
    p.drawEllipse(circle);
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(m_action.accent, 1.5));
        p.drawEllipse(circle.adjusted(-2, -2, 2, 2));
    }
    AppIcon::paint(p, QRectF(circle.center().x() - 13, circle.center().y() - 13, 26, 26), m_action.icon, m_action.accent);

    const QString badge = badgeText();
    if (!badge.isEmpty()) {
        QFont bf = font();
        bf.setPixelSize(10);
        bf.setBold(true);
        // At least 18 wide, which makes a single digit a circle with the radius of 9. Longer
        // numbers widen the box to the left, as its right edge stays 4 px beyond the circle.
        const int w = qMax(18, QFontMetrics(bf).horizontalAdvance(badge) + 8);
        const QRectF box(circle.right() - w + 4, circle.top() - 2, w, 18);
        QPainterPath path;
        path.addRoundedRect(box, 9, 9);
        p.fillPath(path, QColor(AppTheme::Palette::red600));
        // Only the outline: drawPath would fill the badge again with the circle's brush.
        p.strokePath(path, QPen(Qt::white, 1.5));
        p.setFont(bf);
        p.setPen(Qt::white);
        p.drawText(box, Qt::AlignCenter, badge);
    }

    p.setFont(hubLabelFont(font()));
    p.setPen(QColor(AppTheme::Palette::slate800));
    int y = kCircle + kLabelGap;
    for (const QString &line : shownLines()) {
        p.drawText(QRect(0, y, width(), kLabelLineHeight), Qt::AlignHCenter | Qt::AlignVCenter, line);
        y += kLabelLineHeight;
    }
}

HubActionGrid::HubActionGrid(const QList<HubQuickAction> &actions, std::function<void(const HubQuickAction &)> onTap,
                             QWidget *parent)
    : PlacedGrid(parent)
{
    if (actions.isEmpty()) {
        m_empty = new QLabel(QStringLiteral("No actions available for your role at this facility."), this);
        m_empty->setObjectName(QStringLiteral("hubActionsEmpty"));
        m_empty->setWordWrap(true);
        m_empty->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate500; font-size: 13px;")));
        return;
    }
    for (const HubQuickAction &action : actions) {
        auto *tile = new HubCircularAction(action, this);
        // The action is read from the tile at the click, not captured here, so onTap sees a count
        // changed later by setCount().
        connect(tile, &QAbstractButton::clicked, this, [tile, onTap] {
            if (onTap)
                onTap(tile->action());
        });
        m_tiles.append(tile);
    }
}

HubCircularAction *HubActionGrid::tile(const QString &key) const
{
    for (HubCircularAction *t : m_tiles)
        if (t->action().key == key)
            return t;
    return nullptr;
}

int HubActionGrid::place(int width, bool apply) const
{
    if (m_empty) {
        const int h = m_empty->heightForWidth(width);
        if (apply)
            m_empty->setGeometry(0, 0, width, h);
        return h;
    }
    if (m_tiles.isEmpty())
        return 0;
    const ProcessingHubView::ActionGrid grid = ProcessingHubView::actionGrid(width);
    // Rounded down so that the fractions of several tiles cannot add up and push the last one of a
    // row past the width.
    const int tileWidth = int(std::floor(grid.tileWidth));
    const int tileHeight = m_tiles.first()->sizeHint().height();
    int x = 0;
    int y = 0;
    // The tiles flow left to right and wrap when the next one does not fit.
    for (HubCircularAction *t : m_tiles) {
        // The x > 0 test keeps a tile wider than the grid in its own row instead of leaving an
        // empty row above it. With tiles 100 wide and gaps of 12, a width of 320 holds two: the
        // third would end at 324.
        if (x > 0 && x + tileWidth > width) {
            x = 0;
            y += tileHeight + ProcessingHubView::kActionRunSpacing;
        }
        if (apply)
            t->setGeometry(x, y, tileWidth, tileHeight);
        x += tileWidth + ProcessingHubView::kActionSpacing;
    }
    return y + tileHeight;
}

QSize HubActionGrid::sizeHint() const
{
    // Before the first layout the width may be tiny, which would give a far too tall hint, so at
    // least 320 is assumed.
    const int w = qMax(width(), 320);
    return {w, heightForWidth(w)};
}

QSize HubActionGrid::minimumSizeHint() const
{
    return {0, heightForWidth(qMax(width(), 200))};
}

void HubCardGrid::addCard(QWidget *card)
{
    card->setParent(this);
    m_cards.append(card);
    updateGeometry();
}

int HubCardGrid::place(int width, bool apply) const
{
    if (m_cards.isEmpty())
        return 0;
    const ProcessingHubView::CardGrid grid = ProcessingHubView::adminGrid(width);
    const int gap = ProcessingHubView::kAdminSpacing;
    // The gaps lie only between columns: 3 columns in 720 with gaps of 16 give (720 - 32) / 3 =
    // 229.
    const int cardWidth = (width - gap * (grid.columns - 1)) / grid.columns;
    int row = 0;
    for (int i = 0; i < m_cards.size(); ++i) {
        const int column = i % grid.columns;
        row = i / grid.columns;
        if (apply)
            m_cards[i]->setGeometry(column * (cardWidth + gap), row * (grid.cardHeight + gap), cardWidth,
                                    grid.cardHeight);
    }
    // After the loop row is the index of the last row. Five cards in 3 columns end in row 1, so
    // cards 155 high need 2 * 155 + 16 = 326.
    return (row + 1) * grid.cardHeight + row * gap;
}

QSize HubCardGrid::sizeHint() const
{
    const int w = qMax(width(), 320);
    return {w, heightForWidth(w)};
}
