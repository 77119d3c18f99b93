#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QFont>
#include <QtGui/QColor>
#include <QtWidgets/QFrame>

#include <functional>
#include <optional>

class QBoxLayout;
class QTimer;
class QLabel;
class QVariantAnimation;

// One quick action of a role dashboard.
struct RoleQuickActionItem
{
    QString title;
    QString icon; // a ShellIcon name
    QColor accentColor;
    QColor backgroundColor;
    std::function<void()> onTap;
    QString subtitle;              // tooltip only; empty: no tooltip
    std::optional<int> badgeCount; // a red count badge when above 0
};

// One titled group of quick actions.
struct QuickActionGroup
{
    QString title;
    QString subtitle;
    QList<RoleQuickActionItem> items;
};

// How a command card places its tiles in the width w available inside it.
struct QuickActionSlots
{
    static constexpr double kSpacing = 8;
    static constexpr double kRunSpacing = 14;
    static constexpr int kWidePanelWidth = 768;

    bool singleRow = true;
    int columns = 0;       // tiles per row
    double slotWidth = 0;  // width of one tile's slot

    // One row when w / n reaches the minimum slot (68 wide, 64 narrow); otherwise 4
    // columns from w 480, 3 from 320, else 2.
    static QuickActionSlots compute(int itemCount, double width, bool wide);
    static double minimumSlot(bool wide) { return wide ? 68 : 64; }
};

// A circle of the item's colours with its icon, the title under it and an optional count
// badge. On wide panels it follows the mouse: hovered, it grows to 1.06 times its size,
// casts a shadow of the accent colour and bolds its title (180 ms ease-out).
class CircularActionTile : public QWidget
{
    Q_OBJECT
public:
    CircularActionTile(RoleQuickActionItem item, bool wide, QWidget *parent = nullptr);

    const RoleQuickActionItem &item() const { return m_item; }
    bool isWide() const { return m_wide; }
    bool isHovered() const { return m_hovered; }
    // The badge text; empty when the count is absent or not above 0.
    QString badgeText() const;
    int circleDiameter() const { return m_wide ? 56 : 50; }
    int iconSize() const { return m_wide ? 26 : 23; }
    // The circle's rectangle at its current scale.
    QRectF circleRect() const;
    static int tileHeight(bool wide);
    // The title as the tile draws it: at most two lines, in a type small enough (down to
    // 10 px) for every word to stand whole at the tile's width; only a title longer than
    // two lines ends in an ellipsis.
    QStringList shownTitleLines() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    void setHovered(bool hovered);
    QFont titleFont() const;
    QStringList titleLines(const QFont &font) const;

    RoleQuickActionItem m_item;
    bool m_wide;
    bool m_hovered = false;
    double m_hoverProgress = 0; // 0 at rest, 1 fully hovered
    QVariantAnimation *m_animation = nullptr;
    QTimer *m_tooltipDelay = nullptr;
};

// A rounded white card with the group's title, its subtitle when not empty, and the tiles
// placed by QuickActionSlots.
class CommandCard : public QFrame
{
    Q_OBJECT
public:
    CommandCard(QuickActionGroup group, bool wide, QWidget *parent = nullptr);

    void setWide(bool wide);
    bool isWide() const { return m_wide; }
    QList<CircularActionTile *> tiles() const { return m_tiles; }
    // The arithmetic the tiles are currently placed by.
    QuickActionSlots currentSlots() const;

private:
    void rebuildTiles();

    QuickActionGroup m_group;
    bool m_wide;
    QWidget *m_tileArea = nullptr;
    QList<CircularActionTile *> m_tiles;
};

// The dashboards' quick-action panel: two command cards side by side (18 px apart) from
// 768 px of width, stacked (16 px apart) below.
class ResponsiveRoleQuickActions : public QWidget
{
    Q_OBJECT
public:
    ResponsiveRoleQuickActions(QuickActionGroup first, QuickActionGroup second, QWidget *parent = nullptr);

    bool isWide() const { return m_wide; }
    CommandCard *firstCard() const { return m_first; }
    CommandCard *secondCard() const { return m_second; }

    static bool isWideWidth(int width) { return width >= QuickActionSlots::kWidePanelWidth; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyWidth(int width);

    CommandCard *m_first = nullptr;
    CommandCard *m_second = nullptr;
    QBoxLayout *m_layout = nullptr;
    bool m_wide = false;
};
