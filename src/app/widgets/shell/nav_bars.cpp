#include "widgets/shell/nav_bars.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QGraphicsDropShadowEffect>
#include <QtWidgets/QToolButton>

namespace {

QString buttonStyle(bool selected, bool rail)
{
    return QStringLiteral("QToolButton { background: %1; border: none; border-radius: %2px; color: %3; font-size: %4px;"
                          " font-weight: %5; padding: 4px 2px; }"
                          " QToolButton:hover { background: #F1F5F9; }")
        .arg(selected ? QStringLiteral("#DCFCE7") : QStringLiteral("transparent"))
        .arg(rail ? 14 : 12)
        .arg(selected ? QStringLiteral("#15803D") : QStringLiteral("#64748B"))
        .arg(selected ? 12 : 11)
        .arg(selected ? 700 : 500);
}

} // namespace

NavDestinationBar::NavDestinationBar(Shape shape, QWidget *parent) : QFrame(parent), m_shape(shape)
{
}

void NavDestinationBar::setDestinations(const QList<NavDestination> &destinations, int currentIndex)
{
    m_current = currentIndex;
    const bool rail = m_shape == Shape::rail;
    auto *box = static_cast<QBoxLayout *>(layout());
    // The old buttons may be inside their own click: let them go once it is done.
    for (QToolButton *old : std::as_const(m_buttons)) {
        box->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    m_buttons.clear();
    for (int i = 0; i < destinations.size(); ++i) {
        const NavDestination &destination = destinations.at(i);
        const bool selected = i == currentIndex;
        auto *button = new QToolButton(this);
        button->setObjectName((rail ? QStringLiteral("navRail") : QStringLiteral("navTab")) + QString::number(i));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setText(destination.label);
        button->setToolTip(destination.label);
        button->setProperty("badge", destination.badge);
        button->setProperty("selected", selected);
        button->setIcon(QIcon(selected ? destination.selectedIcon : destination.icon));
        // One icon box for every destination, so a badge never shifts its label.
        button->setIconSize(QSize(36, 36));
        button->setCursor(Qt::PointingHandCursor);
        button->setCheckable(true);
        button->setChecked(selected);
        button->setStyleSheet(buttonStyle(selected, rail));
        button->setSizePolicy(rail ? QSizePolicy::Preferred : QSizePolicy::Expanding, QSizePolicy::Preferred);
        if (rail)
            button->setFixedSize(64, 60);
        else
            button->setMinimumHeight(58);
        connect(button, &QToolButton::clicked, this, [this, i, button, selected] {
            button->setChecked(selected); // the selection follows the state, not the click
            Q_EMIT destinationSelected(i);
        });
        box->addWidget(button, rail ? 0 : 1, rail ? Qt::AlignHCenter : Qt::Alignment());
        m_buttons.append(button);
    }
}

BottomTabBar::BottomTabBar(QWidget *parent) : NavDestinationBar(Shape::tabs, parent)
{
    setObjectName(QStringLiteral("bottomTabBar"));
    setStyleSheet(QStringLiteral("#bottomTabBar { background: #FFFFFF; border-top: 1px solid #E2E8F0; }"));
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(15, 23, 42, 20));
    shadow->setOffset(0, -3);
    shadow->setBlurRadius(16);
    setGraphicsEffect(shadow);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 8);
    row->setSpacing(4);
}

NavigationRail::NavigationRail(QWidget *parent) : NavDestinationBar(Shape::rail, parent)
{
    setObjectName(QStringLiteral("navigationRail"));
    setMinimumWidth(72);
    setStyleSheet(QStringLiteral("#navigationRail { background: transparent; }"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(4, 8, 4, 8);
    column->setSpacing(6);
    column->setAlignment(Qt::AlignTop);
}
