#pragma once

#include <QtCore/QList>
#include <QtGui/QPixmap>
#include <QtWidgets/QFrame>

class QToolButton;

// One destination of a bottom tab bar or a navigation rail.
struct NavDestination
{
    QPixmap icon;
    QPixmap selectedIcon;
    QString label;
    QString badge; // shown as part of the icon when the caller drew one; kept for tests
};

// A row or column of destination buttons, one per tab; the selection follows the state
// handed to setDestinations(), never a click by itself.
class NavDestinationBar : public QFrame
{
    Q_OBJECT
public:
    void setDestinations(const QList<NavDestination> &destinations, int currentIndex);
    int currentIndex() const { return m_current; }
    QList<QToolButton *> buttons() const { return m_buttons; }

Q_SIGNALS:
    void destinationSelected(int index);

protected:
    enum class Shape { tabs, rail };
    NavDestinationBar(Shape shape, QWidget *parent);

private:
    Shape m_shape;
    QList<QToolButton *> m_buttons;
    int m_current = 0;
};

// The phone layout's bottom tab bar: a white bar with a thin top border and a soft upward
// shadow; one button per destination ("navTab0".."navTab4").
class BottomTabBar : public NavDestinationBar
{
    Q_OBJECT
public:
    explicit BottomTabBar(QWidget *parent = nullptr);
};

// The rail layout's navigation rail: transparent, at least 72 px wide, one destination per
// tab ("navRail0".."navRail4"), labels under the icons.
class NavigationRail : public NavDestinationBar
{
    Q_OBJECT
public:
    explicit NavigationRail(QWidget *parent = nullptr);
};
