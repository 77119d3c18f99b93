/*
 * Builds the widgets the directory screens put together: summary tiles in a grid, filter chips,
 * empty states, cards, badges, bars and the scrolling page around them. The free functions make a
 * widget or layout, style it and hand it back for the caller to place; user actions come back
 * through the std::function given or the control returned. StatGrid is the one block with state:
 * setTiles replaces its tiles, and both setTiles and resizing run arrange, which sets heights from
 * the width and re-places the tiles when the column count changes. Object names are set
 * throughout, and valueOf relies on one of them to find a tile's value.
 */
#include "screens/aggregator/dry_mill/dry_mill_directory_widgets.h"

#include "navigation/leaving_top_bar.h"
#include "navigation/safe_navigation.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/app_icon.h"
#include "widgets/elided_label.h"
#include "widgets/kit/kit.h"
#include "widgets/page_state_stack.h"
#include "widgets/pill_label.h"

#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <utility>

namespace DryMillDirectory {

namespace {

// Used both as the layout's spacing and in the height calculation; if the two differed, the grid's
// fixed height would no longer match its rows.
constexpr int kDirectoryTileGap = 12;

// The limit itself still gives two columns: 600 px gives 2 and 601 px gives 4. Both arrange and
// heightForWidth go through here, so they agree on the column count.
int directoryColumnsFor(int width)
{
    return width > 600 ? 4 : 2;
}

// Takes the gaps off the width, shares the rest among the columns and divides by the tile's ratio,
// cutting fractions. At 1000 px in 4 columns a tile is (1000 - 36) / 4 = 241 wide and 92 high. At
// 280 px in 2 columns it is 134 wide, which would give 60, so the floor of 64 applies and keeps
// two text lines and the icon from being squeezed.
int directoryTileHeight(int width, int columns)
{
    const int tileWidth = (width - kDirectoryTileGap * (columns - 1)) / columns;
    const double ratio = columns == 4 ? 2.6 : 2.2;
    return std::max(64, int(tileWidth / ratio));
}

} // namespace

// The frame's style selects it by its object name, so the border and background do not spread to
// the labels inside.
QWidget *makeTile(const Tile &t, QWidget *parent)
{
    auto *tile = Kit::styledFrame(parent, QStringLiteral("statTile"), AppTheme::sheet(QStringLiteral("#statTile { background: white; border: 1px solid %slate200; border-radius: 12px; }")));
    auto *row = Kit::row(tile, {12, 8, 12, 8}, 10);
    auto *square = new QLabel(tile);
    square->setFixedSize(32, 32);
    // The tint is the accent at alpha 40 of 255. It is written as HexArgb because the plain name()
    // drops the alpha and would fill the square with the solid accent, hiding the icon.
    QColor tint = t.accent;
    tint.setAlpha(40);
    square->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px; border: 2px solid %2;")
                              .arg(tint.name(QColor::HexArgb), t.accent.name()));
    square->setAlignment(Qt::AlignCenter);
    if (!t.icon.isEmpty())
        square->setPixmap(AppIcon::pixmap(t.icon, 18, t.accent));
    row->addWidget(square, 0, Qt::AlignVCenter);
    auto *texts = Kit::column(nullptr, 2);
    auto *label = new ElidedLabel(t.label, tile);
    label->setObjectName(QStringLiteral("statLabel"));
    label->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate500; font-size: 12px;")));
    auto *value = new ElidedLabel(t.value, tile);
    value->setObjectName(QStringLiteral("statValue"));
    // The value carries its tile's label as a property, so valueOf can match it without looking
    // for the neighbouring label widget.
    value->setProperty("statLabel", t.label);
    value->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate900; font-size: 17px; font-weight: 700;")));
    texts->addStretch(1);
    texts->addWidget(label);
    texts->addWidget(value);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    return tile;
}

// The vertical policy is Fixed because arrange dictates the height; a parent layout may only
// change the width.
StatGrid::StatGrid(QWidget *parent)
    : QWidget(parent)
    , m_grid(new QGridLayout(this))
{
    setObjectName(QStringLiteral("statGrid"));
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(kDirectoryTileGap);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void StatGrid::setTiles(const QList<Tile> &tiles)
{
    // Deleted at once rather than through deleteLater, so valueOf cannot find values of the old
    // tiles. A deleted widget also leaves its layout by itself.
    for (QWidget *tile : std::as_const(m_tiles))
        delete tile;
    m_tiles.clear();
    for (const Tile &t : tiles) {
        QWidget *tile = makeTile(t, this);
        m_tiles.append(tile);
    }
    // Zero matches no real column count, so arrange cannot return early and does place the new
    // tiles. Without the reset, a second setTiles at the same width would leave them outside the
    // layout.
    m_columns = 0;
    arrange(width());
}

// Searches the child labels rather than a stored list and returns the full text, not the ellipsis
// form on display. With two tiles of the same label, the first one found wins.
QString StatGrid::valueOf(const QString &label) const
{
    for (const ElidedLabel *value : findChildren<ElidedLabel *>(QStringLiteral("statValue"))) {
        if (value->property("statLabel").toString() == label)
            return value->fullText();
    }
    return {};
}

// Rows are rounded up: 5 tiles in 4 columns give (5 + 3) / 4 = 2 rows, so two tile heights and one
// gap. With no tiles there are 0 rows, and the max keeps the gap count from going negative, so the
// height is 0.
int StatGrid::heightForWidth(int width) const
{
    const int columns = directoryColumnsFor(width);
    const int rows = (int(m_tiles.size()) + columns - 1) / columns;
    return rows * directoryTileHeight(width, columns) + std::max(0, rows - 1) * kDirectoryTileGap;
}

// Setting the fixed height in arrange can cause another resize, but the height depends on the
// width alone, so the second pass arrives at the same values and it settles.
void StatGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange(width());
}

// Heights are set on each call, since they follow the width continuously; the tiles move to other
// cells only when the column count changes.
void StatGrid::arrange(int width)
{
    const int columns = directoryColumnsFor(width);
    const int height = directoryTileHeight(width, columns);
    for (QWidget *tile : std::as_const(m_tiles))
        tile->setFixedHeight(height);
    // The grid's own height follows its width (set here, as the width changes).
    setFixedHeight(heightForWidth(width));
    if (columns == m_columns)
        return;
    m_columns = columns;
    // removeWidget only takes a tile out of its cell; it stays a child of the grid and is added
    // again right below.
    for (QWidget *tile : std::as_const(m_tiles))
        m_grid->removeWidget(tile);
    // Fills row by row: with 4 columns, tile 5 goes to row 1, column 1; with 2 columns it goes to
    // row 2, column 1.
    for (int i = 0; i < m_tiles.size(); ++i)
        m_grid->addWidget(m_tiles[i], i / columns, i % columns);
    // Goes over four columns even when two are used, so that columns 2 and 3 lose the stretch left
    // from the wide arrangement and take no width.
    for (int c = 0; c < 4; ++c)
        m_grid->setColumnStretch(c, c < columns ? 1 : 0);
    updateGeometry();
}

// The chips stand in a strip inside a sideways scroll area, so a narrow screen scrolls them
// instead of widening. `onSelected` is called without a test and must hold a function. An index in
// `selected` that matches no label leaves all chips unchecked.
QWidget *chipRow(const QStringList &labels, int selected, std::function<void(int)> onSelected,
                 const QString &objectPrefix, QWidget *parent)
{
    auto *scroll = Kit::scrollArea(parent, objectPrefix + QStringLiteral("Chips"));
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *strip = new QWidget;
    auto *row = Kit::row(strip, {0, 0, 0, 0}, 8);
    auto *group = new QButtonGroup(strip);
    group->setExclusive(true);
    for (int i = 0; i < labels.size(); ++i) {
        auto *chip = new QPushButton(labels[i], strip);
        chip->setObjectName(objectPrefix + QStringLiteral("Chip%1").arg(i));
        chip->setCheckable(true);
        chip->setChecked(i == selected);
        chip->setCursor(Qt::PointingHandCursor);
        // Twice the 16 px corner radius, which makes the chip's ends half circles; the strip's
        // fixed height below counts on the same 32.
        chip->setFixedHeight(32);
        chip->setStyleSheet(AppTheme::sheet(QStringLiteral(
            "QPushButton { background: white; color: %slate700; border: 1px solid %slate300; border-radius: 16px; padding: 0 14px; "
            "min-height: 0; }"
            "QPushButton:checked { background: %teal700; color: white; border-color: %teal700; font-weight: 600; }")));
        group->addButton(chip, i);
        row->addWidget(chip);
    }
    row->addStretch(1);
    // idClicked reports user clicks only, so the initial selection does not call `onSelected`. A
    // click on the chip already selected does call it again with the same index.
    QObject::connect(group, &QButtonGroup::idClicked, strip, [onSelected](int id) { onSelected(id); });
    scroll->setWidget(strip);
    // Room for the sideways scroll bar under the chips when they do not fit.
    scroll->setFixedHeight(32 + 14);
    return scroll;
}

// The block is returned without a parent, so the caller must put it in a layout or a parent. The
// icon and the button are left out entirely when their strings are empty.
QWidget *emptyState(const QString &title, const QString &text, const QString &actionCaption,
                    std::function<void()> onAction, const QString &actionName, const QString &icon)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("emptyState"));
    auto *column = Kit::column(box, {24, 32, 24, 32}, 10);
    if (!icon.isEmpty()) {
        QLabel *mark = AppIcon::label(icon, 44, QColor(AppTheme::Palette::slate400));
        mark->setObjectName(QStringLiteral("emptyIcon"));
        column->addWidget(mark, 0, Qt::AlignHCenter);
    }
    auto *heading = new QLabel(title);
    heading->setObjectName(QStringLiteral("emptyTitle"));
    heading->setAlignment(Qt::AlignCenter);
    heading->setWordWrap(true);
    heading->setStyleSheet(AppTheme::sheet(QStringLiteral("font-size: 17px; font-weight: 700; color: %slate900;")));
    column->addWidget(heading);
    auto *body = new QLabel(text);
    body->setObjectName(QStringLiteral("emptyText"));
    body->setAlignment(Qt::AlignCenter);
    body->setWordWrap(true);
    body->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate500;")));
    column->addWidget(body);
    if (!actionCaption.isEmpty()) {
        auto *action = new QPushButton(actionCaption);
        action->setObjectName(actionName);
        action->setStyleSheet(AppTheme::sheet(QStringLiteral("QPushButton { background: %teal700; color: white; border: none; border-radius: 8px; "
                                             "padding: 8px 18px; min-height: 0; font-weight: 600; }")));
        // The callback is optional, so a button with a caption but no callback does nothing when
        // pressed. With the box as context, the connection ends when the block is destroyed.
        QObject::connect(action, &QPushButton::clicked, box, [onAction] {
            if (onAction)
                onAction();
        });
        column->addWidget(action, 0, Qt::AlignHCenter);
    }
    return box;
}

// `objectName` is both the frame's name and the style's id selector, so it must be valid as one;
// this keeps the border off the card's children. The layout is not returned: callers reach it
// through the frame's layout().
QWidget *card(const QString &objectName, bool highlighted)
{
    auto *frame = Kit::styledFrame(nullptr, objectName, QStringLiteral("#%1 { background: white; border: %2; border-radius: 14px; }")
                             .arg(objectName, highlighted ? QStringLiteral("2px solid ") + AppTheme::cssColor(AppTheme::Color::accent)
                                                          : AppTheme::sheet(QStringLiteral("1px solid %slate200"))));
    Kit::column(frame, {16, 14, 16, 14}, 8);
    return frame;
}

// The fill is the text colour at alpha 32 of 255, about an eighth, so one colour decides the whole
// badge.
QLabel *badge(const QString &text, const QColor &colour)
{
    QColor fill = colour;
    fill.setAlpha(32);
    return new PillLabel(text, colour, fill, 11);
}

// `style` goes to the label as it is, so palette names such as %slate500 must already be resolved
// through AppTheme::sheet by the caller.
QLabel *text(const QString &text, const QString &style, const QString &objectName)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    label->setStyleSheet(style);
    if (!objectName.isEmpty())
        label->setObjectName(objectName);
    return label;
}

// The button is the connection's own context and the callback moves into the lambda, so both last
// as long as the button. `refresh` is called without a test and must hold a function.
QPushButton *refreshButton(const QString &objectName, std::function<void()> refresh, QWidget *parent)
{
    // An icon control; its tooltip names it.
    auto *button = new QPushButton(parent);
    button->setObjectName(objectName);
    button->setIcon(AppIcon::icon(QStringLiteral("refresh"), 20, QColor(AppTheme::Palette::green700)));
    button->setIconSize(QSize(20, 20));
    button->setFlat(true);
    button->setFixedSize(40, 40);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(QStringLiteral("Refresh"));
    button->setAccessibleName(QStringLiteral("Refresh"));
    QObject::connect(button, &QPushButton::clicked, button, [refresh = std::move(refresh)] { refresh(); });
    return button;
}

// Nothing is connected here; the caller attaches the click to the returned button.
QToolButton *barAction(const QString &icon, const QString &toolTip, const QString &objectName, QWidget *parent)
{
    auto *action = new QToolButton(parent);
    action->setObjectName(objectName);
    action->setToolTip(toolTip);
    action->setAccessibleName(toolTip);
    action->setIcon(AppIcon::icon(icon, 22, QColor(AppTheme::Palette::green700)));
    action->setIconSize(QSize(22, 22));
    action->setAutoRaise(true);
    action->setCursor(Qt::PointingHandCursor);
    return action;
}

// Actions are appended after whatever leavingTopBar put in the bar, and they become the bar's
// children, so it destroys them with itself.
QFrame *screenBar(QWidget *screen, const QString &title, const QList<QPushButton *> &actions)
{
    QFrame *bar = leavingTopBar(title, screen).bar;
    for (QPushButton *action : actions) {
        action->setParent(bar);
        bar->layout()->addWidget(action);
    }
    return bar;
}

// The layout comes back without an owner. Its labels get a parent only once the caller adds it to
// a widget's layout.
QLayout *embeddedHeading(const QString &title, const QString &line, QPushButton *action)
{
    auto *head = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    auto *titleLabel = new QLabel(title);
    titleLabel->setWordWrap(true);
    titleLabel->setStyleSheet(AppTheme::sheet(QStringLiteral("font-size: 19px; font-weight: 800; color: %slate900;")));
    titles->addWidget(titleLabel);
    auto *lineLabel = new QLabel(line);
    lineLabel->setWordWrap(true);
    lineLabel->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate500;")));
    titles->addWidget(lineLabel);
    head->addLayout(titles, 1);
    head->addWidget(action, 0, Qt::AlignTop);
    return head;
}

// `content` is written without a test and must point to a variable. The caller fills that column,
// while the returned stack decides whether the page or another state is on display.
PageStateStack *contentPages(const QString &prefix, const QString &contentName, QWidget *parent,
                             QVBoxLayout **content, const QString &scrollName)
{
    auto *pages = new PageStateStack(prefix, parent);
    auto *scroll = new QScrollArea;
    if (!scrollName.isEmpty())
        scroll->setObjectName(scrollName);
    // Lets the page follow the width of the scroll area, so word-wrapped texts and StatGrid get a
    // real width to work with.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *page = new QWidget;
    page->setObjectName(contentName);
    auto *column = Kit::column(page, {20, 16, 20, 84}, 14);
    scroll->setWidget(page);
    pages->setContent(scroll);
    *content = column;
    return pages;
}

} // namespace DryMillDirectory
