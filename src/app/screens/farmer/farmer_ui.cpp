#include "screens/farmer/farmer_ui.h"

#include "navigation/navigator.h"
#include "navigation/page_registry.h"
#include "navigation/safe_navigation.h"
#include "navigation/unavailable_page.h"
#include "services/app_state.h"
#include "theme/app_theme.h"
#include "widgets/app_icon.h"
#include "widgets/button_caption.h"
#include "widgets/measured_label.h"
#include "widgets/qr_view.h"
#include "widgets/shell/desktop_modal_helper.h"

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
        if (m_onTap)
            setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        QrView::mouseReleaseEvent(event);
        if (m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

QString farmerUiRgba(const QColor &c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(QString::number(c.alphaF(), 'f', 3));
}

} // namespace

namespace FarmerUi {

void ensureResources()
{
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
    auto *tile = new QLabel(parent);
    tile->setFixedSize(size, size);
    tile->setAlignment(Qt::AlignCenter);
    tile->setProperty("kvIcon", icon);
    const int radius = round ? size / 2 : qMax(6, size / 4);
    tile->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: %2px; }").arg(farmerUiRgba(background)).arg(radius));
    // On a tinted ground the glyph leaves the ground a margin; without a ground the tile is
    // the icon itself and the glyph nearly fills it (at 55 % an 18 px icon was a 10 px speck).
    const double glyph = background.alpha() == 0 ? 0.8 : 0.55;
    tile->setPixmap(AppIcon::pixmap(icon, qMax(10, int(size * glyph)), color));
    return tile;
}

QFrame *card(QWidget *parent, const QString &objectName)
{
    auto *frame = new QFrame(parent);
    const QString name = objectName.isEmpty() ? QStringLiteral("farmerCard") : objectName;
    frame->setObjectName(name);
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: #FFFFFF; border: 1px solid #E8EEF3; border-radius: 16px; }").arg(name));
    return frame;
}

QLabel *chip(const QString &text, const QColor &foreground, const QColor &background, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 10px; padding: 3px 10px; "
                                        "font-size: 12px; font-weight: 700; }")
                             .arg(AppTheme::readableOn(foreground, background).name(), farmerUiRgba(background)));
    label->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return label;
}

QLabel *text(const QString &content, int pixelSize, int weight, const QColor &color, QWidget *parent)
{
    auto *label = new MeasuredLabel(content, parent);
    QFont f = AppTheme::font(AppTheme::bodyMedium());
    f.setPixelSize(pixelSize);
    f.setWeight(static_cast<QFont::Weight>(weight));
    label->setFont(f);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }").arg(color.name()));
    return label;
}

QWidget *dotPill(const QString &content, const QColor &foreground, const QColor &background, QWidget *parent)
{
    auto *pill = new QFrame(parent);
    pill->setObjectName(QStringLiteral("farmerDotPill"));
    pill->setProperty("text", content);
    pill->setStyleSheet(QStringLiteral(".QFrame { background: %1; border-radius: 12px; }").arg(farmerUiRgba(background)));
    pill->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(pill);
    row->setContentsMargins(10, 4, 12, 4);
    row->setSpacing(6);
    auto *dot = new QLabel(pill);
    dot->setFixedSize(8, 8);
    dot->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 4px; }").arg(foreground.name()));
    row->addWidget(dot);
    // The dot keeps the accent; the words are deepened until they read on the tint.
    QLabel *label = text(content, 12, 700, AppTheme::readableOn(foreground, background), pill);
    label->setObjectName(QStringLiteral("farmerDotPillText"));
    row->addWidget(label);
    return pill;
}

QPushButton *link(const QString &caption, const QColor &color, QWidget *parent)
{
    ensureResources();
    auto *b = new QPushButton(buttonCaption(caption), parent);
    b->setObjectName(QStringLiteral("farmerLink"));
    b->setCursor(Qt::PointingHandCursor);
    b->setFlat(true);
    b->setIcon(AppIcon::icon(QStringLiteral("arrow_forward"), 16, color));
    b->setLayoutDirection(Qt::RightToLeft);
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-weight: 700; border: none; padding: 2px 0; background: transparent; }")
                         .arg(color.name()));
    return b;
}

QPushButton *button(const QString &caption, const char *role, QWidget *parent, const QString &icon)
{
    ensureResources();
    auto *b = new QPushButton(buttonCaption(caption), parent);
    AppTheme::setRole(b, role);
    b->setCursor(Qt::PointingHandCursor);
    if (!icon.isEmpty()) {
        b->setProperty("iconName", icon);
        const bool filled = QByteArray(role) == AppTheme::Role::primaryButton;
        b->setIcon(AppIcon::icon(icon, 18, filled ? QColor(Qt::white) : AppTheme::color(AppTheme::Color::primary)));
    }
    return b;
}

QColor tint(const QColor &color, double alpha)
{
    QColor c = color;
    c.setAlphaF(alpha);
    return c;
}

QWidget *snack(QWidget *context, const QString &message, AppSnackBar::Tone tone, std::chrono::milliseconds duration)
{
    return AppSnackBar::showToned(context, message, tone, duration, QStringLiteral("farmerSnackBar"));
}

void setWavingText(QLabel *label, const QString &plain, int pixelSize)
{
    ensureResources();
    const QString wave = QStringLiteral("\U0001F44B");
    QString html = plain.toHtmlEscaped();
    const int size = qMax(12, pixelSize);
    html.replace(wave, QStringLiteral("<img src=\":/farmer/wave.png\" width=\"%1\" height=\"%1\" style=\"vertical-align: middle\">")
                           .arg(size));
    label->setTextFormat(Qt::RichText);
    label->setText(html);
    label->setProperty("plainText", plain);
    label->setAccessibleName(plain);
}

QrView *qrCode(const QString &text, int size, QWidget *parent, std::function<void()> onTap)
{
    auto *view = new FarmerTappableQr(text, std::move(onTap), parent);
    view->setFixedSize(size, size);
    return view;
}

QScrollArea *scroll(QWidget *content, QWidget *parent)
{
    auto *area = new QScrollArea(parent);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(content);
    return area;
}

} // namespace FarmerUi
