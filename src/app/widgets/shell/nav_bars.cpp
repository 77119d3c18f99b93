/*
 * Rebuilds a strip of icon-over-label buttons from a destination list and an index, and reports
 * clicks without moving the highlight itself. A button's selected look is fixed when it is
 * created, so the highlight moves only when setDestinations runs again with another index. The two
 * subclasses supply shape, styling and the box layout that the buttons go into, and that layout
 * has to exist before the first setDestinations call.
 */
#include "widgets/kit/kit_layout.h"
#include "widgets/shell/nav_bars.h"

#include <QtGui/QPainter>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QGraphicsDropShadowEffect>
#include <QtWidgets/QToolButton>

namespace {

constexpr int kNavIconBox = 36;

// A destination: the icon in a fixed box (so a badged icon never moves its label) over
// the label, which wraps onto a second line where the rail is too narrow for it rather
// than losing letters in the middle.
class NavDestinationButton : public QToolButton
{
public:
    NavDestinationButton(bool rail, bool selected, QWidget *parent)
        : QToolButton(parent), m_rail(rail), m_selected(selected)
    {
        // Hover tracking makes Qt repaint the button as the mouse enters and leaves, which the
        // underMouse() fill in paintEvent relies on.
        setAttribute(Qt::WA_Hover);
        QFont f = font();
        f.setPixelSize(selected ? 12 : 11);
        f.setWeight(selected ? QFont::Bold : QFont::Medium);
        setFont(f);
    }

    QSize sizeHint() const override
    {
        const int width = m_rail ? 68 : 64;
        // The 8 px are the 4 above the icon and the gaps around the label. On the rail the label
        // wraps within 68 - 4 = 64 px, the same inset paintEvent uses; change both together or the
        // text is cut.
        return {width, kNavIconBox + 8 + labelHeight(width - 4)};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor fill = m_selected ? QColor(0xDC, 0xFC, 0xE7) : underMouse() ? QColor(0xF1, 0xF5, 0xF9) : QColor(Qt::transparent);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), m_rail ? 14 : 12, m_rail ? 14 : 12);
        const int top = 4;
        const QRect iconBox((width() - kNavIconBox) / 2, top, kNavIconBox, kNavIconBox);
        icon().paint(&p, iconBox, Qt::AlignCenter);
        p.setPen(m_selected ? QColor(0x15, 0x80, 0x3D) : QColor(0x64, 0x74, 0x8B));
        p.setFont(font());
        // QRect::bottom() is the last row inside the box, here 4 + 36 - 1 = 39, so the label
        // starts at 41 and stops 2 px short of the button's lower edge.
        const QRect textBox(2, iconBox.bottom() + 2, width() - 4, height() - iconBox.bottom() - 4);
        p.drawText(textBox, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text());
    }

private:
    int labelHeight(int width) const
    {
        // The 1000 px height is only a bound generous enough for wrapping; the height returned is
        // what the wrapped label takes up.
        return fontMetrics().boundingRect(QRect(0, 0, width, 1000), Qt::AlignHCenter | Qt::TextWordWrap, text()).height();
    }

    bool m_rail;
    bool m_selected;
};

} // namespace

NavDestinationBar::NavDestinationBar(Shape shape, QWidget *parent) : QFrame(parent), m_shape(shape)
{
}

void NavDestinationBar::setDestinations(const QList<NavDestination> &destinations, int currentIndex)
{
    m_current = currentIndex;
    const bool rail = m_shape == Shape::rail;
    // The cast is unchecked: a subclass must have installed a QBoxLayout, as both constructors
    // below do through Kit.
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
        // An index outside the list is accepted and simply leaves no button selected.
        const bool selected = i == currentIndex;
        auto *button = new NavDestinationButton(rail, selected, this);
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
        button->setSizePolicy(rail ? QSizePolicy::Preferred : QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Has to follow setText, because the hint measures the wrapped label.
        button->setMinimumHeight(button->sizeHint().height());
        // A checkable button has already toggled itself when clicked arrives, so its state is put
        // back first. The signal goes last because a listener may call setDestinations at once,
        // which retires this very button.
        connect(button, &QToolButton::clicked, this, [this, i, button, selected] {
            button->setChecked(selected); // the selection follows the state, not the click
            Q_EMIT destinationSelected(i);
        });
        // Tabs share the bar's width through equal stretch, while rail buttons keep their own
        // width and are centred.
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
    Kit::row(this, {8, 6, 8, 8}, 4);
}

NavigationRail::NavigationRail(QWidget *parent) : NavDestinationBar(Shape::rail, parent)
{
    setObjectName(QStringLiteral("navigationRail"));
    setMinimumWidth(72);
    setStyleSheet(QStringLiteral("#navigationRail { background: transparent; }"));
    auto *column = Kit::column(this, {0, 8, 0, 8}, 6);
    // Keeps the destinations together at the top when the rail is taller than they need.
    column->setAlignment(Qt::AlignTop);
}
