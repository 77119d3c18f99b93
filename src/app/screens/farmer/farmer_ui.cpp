/*
 * Gives the farmer screens one thin layer over the navigator and the widget kit. The navigation
 * helpers find the navigator from a context widget and do nothing to the page stack when there is
 * none. The look helpers forward to Kit with the farmer styles, and those that may draw bundled
 * icons register the resources first. Widgets go to the parent passed in, and the QR view adds a
 * tap callback of its own.
 */
#include "screens/farmer/farmer_ui.h"

#include "navigation/navigator.h"
#include "navigation/page_registry.h"
#include "navigation/safe_navigation.h"
#include "navigation/unavailable_page.h"
#include "services/app_state.h"
#include "theme/app_theme.h"
#include "widgets/app_icon.h"
#include "widgets/kit/kit.h"
#include "widgets/qr_view.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/quick_actions.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>

// Resources of a static library are registered by hand (the linker would drop them).
static void farmerUiRegisterResources()
{
    // Q_INIT_RESOURCE declares an external function and so cannot be used inside a namespace,
    // which is why this function stands at global scope and FarmerUi calls it.
    Q_INIT_RESOURCE(farmer_icons);
    Q_INIT_RESOURCE(farmer_tiles);
}

namespace {

// A QR view that reports a press.
class FarmerTappableQr : public QrView
{
public:
    FarmerTappableQr(const QString &text, std::function<void()> onTap, QWidget *parent)
        : QrView(text, parent)
        , m_onTap(std::move(onTap))
    {
        // The member is tested, not the parameter, because the parameter has already been moved
        // from. Without a callback the view keeps its ordinary cursor.
        if (m_onTap)
            setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The base class handles the release first, so its own mouse behaviour is kept before the
        // callback runs.
        QrView::mouseReleaseEvent(event);
        if (m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

namespace FarmerUi {

void ensureResources()
{
    // The initialiser of a local static runs once, on the first call, so every helper can call
    // this function freely.
    static const bool registered = [] {
        farmerUiRegisterResources();
        return true;
    }();
    Q_UNUSED(registered);
}

bool isDesktopWindow(const QWidget *context)
{
    return DesktopModalHelper::isDesktop(context);
}

Navigator *navigator(QWidget *context)
{
    return SafeNavigation::navigatorOf(context);
}

void pushPage(QWidget *context, const QString &pageClass, const QVariantMap &values)
{
    Navigator *nav = navigator(context);
    if (!nav)
        return;
    // The class name and values are captured by copy because the navigator may run the builder
    // after this call has returned and the caller's references are gone. A null result from the
    // registry becomes the unavailable page, so the builder hands back a widget either way.
    nav->pushPage(pageClass, [pageClass, values](QWidget *parent) -> QWidget * {
        if (QWidget *page = PageRegistry::build(pageClass, values, parent))
            return page;
        return new UnavailablePage(QString(), pageClass, parent);
    });
}

void openRoute(QWidget *context, const QString &route, const QVariant &argument)
{
    if (Navigator *nav = navigator(context))
        nav->pushNamed(route, argument);
}

void replaceRoute(QWidget *context, const QString &route, const QVariant &argument)
{
    if (Navigator *nav = navigator(context))
        nav->pushReplacementNamed(route, argument);
}

void showTab(AppState &state, QWidget *context, int index)
{
    // The navigator is looked up first, so nothing after the tab change depends on the context
    // widget, which may sit on a page about to be popped. The index is set even without a
    // navigator, and before the pops, so the shell already has the right tab when it is uncovered.
    Navigator *nav = navigator(context);
    state.setTabIndex(index);
    while (nav && nav->canPop())
        nav->pop();
}

void popIfPossible(QWidget *context)
{
    Navigator *nav = navigator(context);
    if (nav && nav->canPop())
        nav->pop();
}

QLabel *iconTile(const QString &icon, int size, const QColor &color, const QColor &background, QWidget *parent, bool round)
{
    ensureResources();
    return Kit::iconTile(icon, size, color, background, parent, round);
}

QFrame *card(QWidget *parent, const QString &objectName)
{
    // The card is styled by object name, so an unnamed one gets a default name.
    const QString name = objectName.isEmpty() ? QStringLiteral("farmerCard") : objectName;
    return Kit::card(parent, name, Kit::CardLooks::misty(), Kit::CardScope::objectName);
}

QLabel *chip(const QString &text, const QColor &foreground, const QColor &background, QWidget *parent)
{
    return Kit::chip(text, foreground, background, parent, Kit::ChipLook::softTag);
}

QLabel *text(const QString &content, int pixelSize, int weight, const QColor &color, QWidget *parent)
{
    return Kit::text(content, {pixelSize, weight, color}, parent, Kit::TextLook::bodyRich);
}

QWidget *dotPill(const QString &content, const QColor &foreground, const QColor &background, QWidget *parent)
{
    return Kit::dotPill(content, foreground, background, parent);
}

QPushButton *link(const QString &caption, const QColor &color, QWidget *parent)
{
    ensureResources();
    return Kit::link(caption, color, parent);
}

QPushButton *button(const QString &caption, const char *role, QWidget *parent, const QString &icon)
{
    ensureResources();
    return Kit::iconCaptionButton(caption, role, icon, parent);
}

QColor tint(const QColor &color, double alpha)
{
    return Kit::tint(color, alpha);
}

QWidget *snack(QWidget *context, const QString &message, AppSnackBar::Tone tone, std::chrono::milliseconds duration)
{
    return Kit::notice(context, message, tone, QStringLiteral("farmerSnackBar"), duration);
}

void setWavingText(QLabel *label, const QString &plain, int pixelSize)
{
    ensureResources();
    const QString wave = QStringLiteral("\U0001F44B");
    // Escaping comes before the picture is inserted: the other way round, the img tag itself would
    // be escaped and shown as text. The wave character is not touched by escaping, so it can still
    // be found afterwards.
    QString html = plain.toHtmlEscaped();
    // The picture is at least 12 px: a pixel size of 10 gives 12, while 20 stays 20. The one
    // argument fills both width and height.
    const int size = qMax(12, pixelSize);
    html.replace(wave, QStringLiteral("<img src=\":/farmer/wave.png\" width=\"%1\" height=\"%1\" style=\"vertical-align: middle\">")
                           .arg(size));
    label->setTextFormat(Qt::RichText);
    label->setText(html);
    label->setProperty("plainText", plain);
    // Assistive tools get the original sentence instead of the HTML.
    label->setAccessibleName(plain);
}

QrView *qrCode(const QString &text, int size, QWidget *parent, std::function<void()> onTap)
{
    auto *view = new FarmerTappableQr(text, std::move(onTap), parent);
    view->setFixedSize(size, size);
    return view;
}

RoleQuickActionItem quickAction(const QString &title, const QString &subtitle, const QString &icon, QRgb accent, QRgb background,
                                std::function<void()> onTap, std::optional<int> badge)
{
    RoleQuickActionItem item;
    item.title = title;
    item.subtitle = subtitle;
    item.icon = icon;
    // As with the accent and background elsewhere, fromRgba preserves transparency given in the
    // QRgb.
    item.accentColor = QColor::fromRgba(accent);
    item.backgroundColor = QColor::fromRgba(background);
    item.onTap = std::move(onTap);
    item.badgeCount = badge;
    return item;
}

QScrollArea *scroll(QWidget *content, QWidget *parent)
{
    return Kit::scroll(content, parent);
}

} // namespace FarmerUi
