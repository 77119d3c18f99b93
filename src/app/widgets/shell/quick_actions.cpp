/*
 * Shows two cards of round action tiles that rearrange themselves by width. A resize of the panel
 * decides between the wide and the stacked form; on a change the panel turns its layout and tells
 * both cards, which replace their tiles and hand them to their tile area. The tile area then
 * computes rows and columns from its own width, so the wide flag sets tile sizes and the minimum
 * slot while the card's width sets the columns. Each tile paints itself, animates its hover state
 * and calls its item's onTap when the circle is clicked.
 */
#include "widgets/shell/quick_actions.h"

#include "theme/app_theme.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/placed_grid.h"
#include "widgets/shell/shell_icon.h"

#include <QtCore/QEasingCurve>
#include <QtCore/QVariantAnimation>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtCore/QTimer>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>

#include <cmath>

namespace {

constexpr int kCardPadding = 16;
const QColor kBadgeRed(0xDC, 0x26, 0x26);
const QColor kDarkGreen(0x14, 0x53, 0x2D);

// The tiles of a card, placed by QuickActionSlots at whatever width the card gives.
class TileFlow : public PlacedGrid
{
public:
    TileFlow(bool wide, QWidget *parent) : PlacedGrid(parent), m_wide(wide) {}

    // Tiles and flag change together because the row height depends on the flag. The new tiles are
    // placed at the current width right away, as new contents need not bring a resize.
    void setTiles(QList<CircularActionTile *> tiles, bool wide)
    {
        m_tiles = std::move(tiles);
        m_wide = wide;
        updateGeometry();
        place(width(), true);
    }

    QuickActionSlots slotsAt(int width) const { return QuickActionSlots::compute(int(m_tiles.size()), width, m_wide); }

    QSize sizeHint() const override { return QSize(320, heightForWidth(320)); }
    // The 320 px hint is only a preference; a zero minimum lets the card become narrower than
    // that.
    QSize minimumSizeHint() const override { return QSize(0, 0); }

protected:
    // Returns the height needed at `width` and moves the tiles only when `apply` is set. Seven
    // narrow tiles at 360 px get 3 columns of about 114.67 px; tile 4 lands in column 1, row 1, at
    // x 123 and y 110. Rounding up gives 3 rows, so the height is 3 * 96 + 2 * 14 = 316.
    int place(int width, bool apply) const override
    {
        if (m_tiles.isEmpty())
            return 0;
        const QuickActionSlots slots = slotsAt(width);
        const int height = CircularActionTile::tileHeight(m_wide);
        if (apply && width > 0) {
            for (int i = 0; i < m_tiles.size(); ++i) {
                const int column = slots.singleRow ? i : i % slots.columns;
                const int row = slots.singleRow ? 0 : i / slots.columns;
                const double x = column * (slots.slotWidth + QuickActionSlots::kSpacing);
                const double y = row * (height + QuickActionSlots::kRunSpacing);
                // The slot width is rounded down so that fractional slots do not eat into the gap:
                // in a 114.67 px slot the tile is 114 px wide.
                m_tiles.at(i)->setGeometry(QRect(int(std::round(x)), int(y), int(std::floor(slots.slotWidth)), height));
            }
        }
        // At zero width the column count is 0, and singleRow, still true then, keeps this from
        // dividing by it.
        const int rows = slots.singleRow ? 1 : int((m_tiles.size() + slots.columns - 1) / slots.columns);
        return rows * height + (rows - 1) * int(QuickActionSlots::kRunSpacing);
    }

private:
    bool m_wide;
    QList<CircularActionTile *> m_tiles;
};

} // namespace

// ---- Slot arithmetic ----

QuickActionSlots QuickActionSlots::compute(int itemCount, double width, bool wide)
{
    QuickActionSlots out;
    if (itemCount <= 0 || width <= 0)
        return out;
    // The share is compared before the gaps are taken off, so a slot can end up below the minimum:
    // five wide tiles at 340 px have 68 each and stay in one row, yet their slots are (340 - 32) /
    // 5 = 61.6 px.
    if (width / itemCount >= minimumSlot(wide)) {
        out.singleRow = true;
        out.columns = itemCount;
    } else {
        out.singleRow = false;
        out.columns = width >= 480 ? 4 : (width >= 320 ? 3 : 2);
    }
    out.slotWidth = (width - kSpacing * (out.columns - 1)) / out.columns;
    return out;
}

// ---- Circular action tile ----

CircularActionTile::CircularActionTile(RoleQuickActionItem item, bool wide, QWidget *parent)
    : QWidget(parent), m_item(std::move(item)), m_wide(wide)
{
    setObjectName(QStringLiteral("quickActionTile"));
    setAccessibleName(m_item.title);
    if (!m_item.subtitle.isEmpty())
        setToolTip(m_item.title + QStringLiteral(": ") + m_item.subtitle);
    // Only wide tiles react to hovering with growth and a pointing hand; narrow ones still show
    // their tooltip.
    if (m_wide) {
        setAttribute(Qt::WA_Hover);
        setMouseTracking(true);
        setCursor(Qt::PointingHandCursor);
    }
    // Single shot and restarted by each enterEvent, so a mouse merely crossing the tile shows
    // nothing.
    m_tooltipDelay = new QTimer(this);
    m_tooltipDelay->setSingleShot(true);
    m_tooltipDelay->setInterval(400);
    connect(m_tooltipDelay, &QTimer::timeout, this, [this] {
        // The mouse is still on the tile: leaving stops the delay.
        if (!toolTip().isEmpty())
            QToolTip::showText(mapToGlobal(QPoint(width() / 2, height())), toolTip(), this);
    });
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(180);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_hoverProgress = value.toDouble();
        update();
    });
}

QString CircularActionTile::badgeText() const
{
    if (!m_item.badgeCount || *m_item.badgeCount <= 0)
        return {};
    return QString::number(*m_item.badgeCount);
}

int CircularActionTile::tileHeight(bool wide)
{
    // Covers the 4 px top margin, the circle, the gap and the title: wide, 4 + 56 + 10 = 70 leaves
    // 36 px for the title's lines; narrow, 4 + 50 + 8 = 62 leaves 34.
    return wide ? 106 : 96;
}

QSize CircularActionTile::sizeHint() const
{
    return QSize(m_wide ? 76 : 68, tileHeight(m_wide));
}

QRectF CircularActionTile::circleRect() const
{
    // The centre is taken from the unscaled diameter, so the circle grows evenly around a fixed
    // point. Fully hovered, a wide tile's circle goes from 56 to 59.36 px and its top from 4 to
    // 2.32.
    const double scale = 1.0 + 0.06 * m_hoverProgress;
    const double diameter = circleDiameter() * scale;
    const double centreX = width() / 2.0;
    const double centreY = 4 + circleDiameter() / 2.0;
    return QRectF(centreX - diameter / 2, centreY - diameter / 2, diameter, diameter);
}

void CircularActionTile::setHovered(bool hovered)
{
    if (!m_wide || hovered == m_hovered)
        return;
    // The animation starts from the progress reached so far, so turning back midway does not jump:
    // leaving at 0.4 runs from 0.4 down to 0. Repeated calls with the same state return earlier
    // and do not restart it.
    m_hovered = hovered;
    m_animation->stop();
    m_animation->setStartValue(m_hoverProgress);
    m_animation->setEndValue(hovered ? 1.0 : 0.0);
    m_animation->start();
}

void CircularActionTile::enterEvent(QEnterEvent *event)
{
    setHovered(true);
    if (!toolTip().isEmpty())
        m_tooltipDelay->start();
    QWidget::enterEvent(event);
}

void CircularActionTile::leaveEvent(QEvent *event)
{
    setHovered(false);
    m_tooltipDelay->stop();
    // The tooltip is shared by the whole application, so it is hidden only when it carries this
    // tile's text.
    if (QToolTip::isVisible() && QToolTip::text() == toolTip())
        QToolTip::hideText();
    QWidget::leaveEvent(event);
}

bool CircularActionTile::event(QEvent *event)
{
    // The tile shows its own tooltip, 400 ms after the mouse came, not at the platform's delay.
    if (event->type() == QEvent::ToolTip)
        return true;
    return QWidget::event(event);
}

void CircularActionTile::mouseReleaseEvent(QMouseEvent *event)
{
    // The target is the circle's bounding square at its current scale, corners included; releasing
    // over the title does nothing, and an item without onTap is ignored.
    if (event->button() == Qt::LeftButton && circleRect().contains(event->position()) && m_item.onTap)
        m_item.onTap();
    QWidget::mouseReleaseEvent(event);
}

void CircularActionTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF circle = circleRect();

    if (m_hoverProgress > 0) {
        // A soft halo of the accent colour stands in for the hover shadow.
        for (int ring = 3; ring >= 1; --ring) {
            // Three translucent ellipses, 9, 6 and 3 px larger than the circle on each side and
            // shifted 3 px down, overlap so that the colour is strongest next to the circle and
            // fades outwards. The circle is painted afterwards, over their middle.
            QColor halo = m_item.accentColor;
            halo.setAlphaF(0.07 * m_hoverProgress);
            const double grow = ring * 3.0;
            painter.setPen(Qt::NoPen);
            painter.setBrush(halo);
            painter.drawEllipse(circle.adjusted(-grow, -grow + 3, grow, grow + 3));
        }
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_item.backgroundColor.isValid() ? m_item.backgroundColor : QColor(0xF1, 0xF5, 0xF9));
    painter.drawEllipse(circle);

    const double icon = iconSize() * (1.0 + 0.06 * m_hoverProgress);
    ShellIcon::paint(painter, QRectF(circle.center().x() - icon / 2, circle.center().y() - icon / 2, icon, icon),
                     m_item.icon, m_item.accentColor.isValid() ? m_item.accentColor : AppTheme::color(AppTheme::Color::primary));

    const QString badge = badgeText();
    if (!badge.isEmpty()) {
        QFont badgeFont = font();
        badgeFont.setPixelSize(10);
        badgeFont.setBold(true);
        const QFontMetrics metrics(badgeFont);
        const double h = 18;
        // A short count gets an 18 px round badge, a longer one a pill: text 14 px wide gives 24.
        const double w = qMax(h, double(metrics.horizontalAdvance(badge)) + 10);
        const QRectF badgeRect(circle.right() - w + 4, circle.top() - 4, w, h);
        painter.setBrush(kBadgeRed);
        painter.setPen(QPen(Qt::white, 1.5));
        painter.drawRoundedRect(badgeRect, h / 2, h / 2);
        painter.setFont(badgeFont);
        painter.setPen(Qt::white);
        painter.drawText(badgeRect, Qt::AlignCenter, badge);
    }

    const QFont font = titleFont();
    painter.setFont(font);
    painter.setPen(m_hovered ? kDarkGreen : AppTheme::color(AppTheme::Color::bodyText));
    // Uses the unscaled diameter, so the title stays put while the circle grows.
    const int top = 4 + circleDiameter() + (m_wide ? 10 : 8);
    const int lineHeight = QFontMetrics(font).height();
    const QStringList lines = titleLines(font);
    for (int i = 0; i < lines.size(); ++i)
        painter.drawText(QRect(0, top + i * lineHeight, width(), lineHeight), Qt::AlignHCenter | Qt::AlignTop, lines.at(i));
}

QFont CircularActionTile::titleFont() const
{
    QFont font = AppTheme::font(AppTheme::bodyMedium());
    font.setPixelSize(m_wide ? 13 : 12);
    font.setWeight(m_hovered ? QFont::Bold : QFont::DemiBold);
    // A word is never cut while a smaller type lets it stand whole ("Partnerships" in a
    // narrow slot): the type shrinks, down to 10 px, until the longest word fits.
    const QStringList words = m_item.title.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const int room = width() - 2;
    // Measured in the current weight, so a bold hovered title may come out smaller than the same
    // title at rest. At 10 px the loop ends whether or not the words fit, and titleLines then
    // shortens what is still too wide.
    while (font.pixelSize() > 10) {
        const QFontMetrics metrics(font);
        bool fits = true;
        for (const QString &word : words)
            fits = fits && metrics.horizontalAdvance(word) <= room;
        if (fits)
            break;
        font.setPixelSize(font.pixelSize() - 1);
    }
    return font;
}

QStringList CircularActionTile::titleLines(const QFont &font) const
{
    const QFontMetrics metrics(font);
    const int room = width() - 2;
    // Two lines at most, the second ending in an ellipsis when the title is longer.
    const QStringList words = m_item.title.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString first;
    int used = 0;
    // Fills the first line word by word and leaves the remainder to the second. If "Add New" fits
    // but "Add New Class" does not, `used` stops at 2 and "Class" opens the second line. The first
    // word is taken even when too wide, so the loop cannot leave the first line empty while there
    // are words.
    for (; used < words.size(); ++used) {
        const QString candidate = first.isEmpty() ? words.at(used) : first + QLatin1Char(' ') + words.at(used);
        if (metrics.horizontalAdvance(candidate) > room && !first.isEmpty())
            break;
        first = candidate;
    }
    // Eliding changes this line only when a single word is wider than the room. An empty title
    // gives one empty line.
    QStringList lines{metrics.elidedText(first, Qt::ElideRight, room)};
    const QString rest = QStringList(words.mid(used)).join(QLatin1Char(' '));
    if (!rest.isEmpty())
        lines << metrics.elidedText(rest, Qt::ElideRight, room);
    return lines;
}

QStringList CircularActionTile::shownTitleLines() const
{
    return titleLines(titleFont());
}

// ---- Command card ----

CommandCard::CommandCard(QuickActionGroup group, bool wide, QWidget *parent)
    : QFrame(parent), m_group(std::move(group)), m_wide(wide)
{
    setObjectName(QStringLiteral("commandCard"));
    setStyleSheet(QStringLiteral("#commandCard { background: #FFFFFF; border: 1px solid #EEF2F6; border-radius: 18px; }"));
    auto *layout = Kit::column(this, {kCardPadding, kCardPadding, kCardPadding, kCardPadding}, 4);
    auto *title = new QLabel(m_group.title, this);
    title->setObjectName(QStringLiteral("commandCardTitle"));
    AppTheme::applyTextStyle(title, AppTheme::labelLarge());
    // Read back after the text style is applied, so only size and weight are overridden.
    QFont titleFont = title->font();
    titleFont.setPixelSize(15);
    titleFont.setBold(true);
    title->setFont(titleFont);
    layout->addWidget(title);
    if (!m_group.subtitle.isEmpty()) {
        auto *subtitle = new QLabel(m_group.subtitle, this);
        subtitle->setObjectName(QStringLiteral("commandCardSubtitle"));
        subtitle->setWordWrap(true);
        AppTheme::setRole(subtitle, AppTheme::Role::secondaryText);
        layout->addWidget(subtitle);
    }
    layout->addSpacing(10);
    // Held as a plain QWidget pointer but always a TileFlow, which the static casts in
    // currentSlots and rebuildTiles depend on. It must exist before rebuildTiles, which makes the
    // tiles its children.
    m_tileArea = new TileFlow(m_wide, this);
    m_tileArea->setObjectName(QStringLiteral("commandCardTiles"));
    layout->addWidget(m_tileArea);
    rebuildTiles();
}

void CommandCard::setWide(bool wide)
{
    if (wide == m_wide)
        return;
    m_wide = wide;
    rebuildTiles();
}

QuickActionSlots CommandCard::currentSlots() const
{
    return static_cast<TileFlow *>(m_tileArea)->slotsAt(m_tileArea->width());
}

void CommandCard::rebuildTiles()
{
    // A tile's size class is set at construction, so a change of width class means new tiles. The
    // old ones are deleted at once while the tile area still lists them; nothing may place tiles
    // until setTiles hands over the new list.
    qDeleteAll(m_tiles);
    m_tiles.clear();
    for (const RoleQuickActionItem &item : m_group.items) {
        auto *tile = new CircularActionTile(item, m_wide, m_tileArea);
        // A child added to a parent that is already visible stays hidden until shown, as happens
        // when setWide rebuilds an open card.
        tile->show();
        m_tiles.append(tile);
    }
    static_cast<TileFlow *>(m_tileArea)->setTiles(m_tiles, m_wide);
}

// ---- Panel ----

ResponsiveRoleQuickActions::ResponsiveRoleQuickActions(QuickActionGroup first, QuickActionGroup second,
                                                       QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("responsiveRoleQuickActions"));
    m_layout = new QBoxLayout(QBoxLayout::TopToBottom, this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(16);
    m_first = new CommandCard(std::move(first), false, this);
    m_second = new CommandCard(std::move(second), false, this);
    // Equal stretch gives both cards the same share of the room, in either direction.
    m_layout->addWidget(m_first, 1);
    m_layout->addWidget(m_second, 1);
}

void ResponsiveRoleQuickActions::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyWidth(width());
}

void ResponsiveRoleQuickActions::applyWidth(int width)
{
    const bool wide = isWideWidth(width);
    // Resize events come in quick succession, and rebuilding the tiles each time would drop their
    // hover state, so work is done only when the 768 px limit is crossed. At 767 the cards are
    // stacked; at 768 they stand side by side, each (768 - 18) / 2 = 375 px wide.
    if (wide == m_wide && m_layout->direction() == (wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom))
        return;
    m_wide = wide;
    m_layout->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_layout->setSpacing(wide ? 18 : 16);
    m_first->setWide(wide);
    m_second->setWide(wide);
}
