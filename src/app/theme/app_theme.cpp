/*
 * Builds the application's one light look and hands it to Qt as a style, a palette, a base font
 * and a style sheet, with helpers that give single widgets a role, an error mark, a text style or
 * a shadow. Colours and sizes come from the tokens in the header; styleSheet() writes them into a
 * template, and palette() maps them to Qt's roles. applyLightTheme() installs everything on the
 * running application and adds an event filter that restores the hint colour the sheet overrides.
 * The contrast functions work on plain colours and touch no widget. The bundled fonts load on the
 * first call of fontFamily(), which needs a running GUI application.
 */
#include "theme/app_theme.h"

#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QFontDatabase>
#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPalette>
#include <QtCore/QPointer>
#include <QtCore/QResource>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QGraphicsDropShadowEffect>
#include <QtWidgets/QProxyStyle>
#include <QtWidgets/QStyleFactory>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>
#include <utility>

// Resources of a static library are registered by hand (the linker would drop them).
static void appThemeRegisterFontResources()
{
    // The macro declares the resource's initialiser as a global function, so it has to be expanded
    // outside any namespace. That is why this helper stands above AppTheme instead of inside it.
    Q_INIT_RESOURCE(fonts);
}

namespace AppTheme {

namespace {

QString hex(QRgb rgba)
{
    // HexRgb writes "#rrggbb" without the alpha, so a translucent token would come out opaque in
    // the style sheet.
    return QColor::fromRgba(rgba).name(QColor::HexRgb);
}

// Fusion with the theme's check boxes: green filled when ticked with a white tick,
// otherwise a grey outline, corners 4.
class KavenduStyle : public QProxyStyle
{
public:
    // The proxy takes ownership of the Fusion style it wraps.
    KavenduStyle()
        : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
    {
    }

    // Only the check box indicator is drawn here; every other element goes on to Fusion. A ticked
    // box is filled without an outline, a partly ticked one gets the same fill with a dash, and an
    // unticked one is just an outline.
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        if (element != PE_IndicatorCheckBox) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        // The painter is shared with whatever draws next, so its pen, brush and antialiasing are
        // put back by the restore() at the end.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The pen is centred on the path, so a 1.5 px outline reaches 0.75 px outside it. Pulling
        // the box in by 1 px keeps that inside the rectangle: a 20 px indicator gives an 18 px
        // box.
        const QRectF box = QRectF(option->rect).adjusted(1, 1, -1, -1);
        // The partly ticked state counts as ticked for the fill; the two are told apart again
        // where the mark is drawn.
        const bool ticked = option->state & (State_On | State_NoChange);
        const bool enabled = option->state & State_Enabled;
        QColor fill = QColor::fromRgba(Color::checkBoxChecked);
        // Disabling a box fades only its fill. The mark and the outline of an unticked box keep
        // their full colour.
        if (!enabled)
            fill.setAlphaF(0.4);
        if (ticked) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(fill);
        } else {
            painter->setPen(QPen(QColor::fromRgba(Color::checkBoxBorder), Metric::checkBoxBorder));
            painter->setBrush(Qt::NoBrush);
        }
        painter->drawRoundedRect(box, Metric::checkBoxRadius, Metric::checkBoxRadius);
        // The mark is placed by fractions of the box, so it scales with it. In an 18 px box the
        // tick runs from (4.32, 9.36) down to (7.74, 12.6) and up to (13.86, 5.76), counted from
        // the top left corner.
        if (option->state & State_On) {
            QPainterPath tick;
            tick.moveTo(box.left() + box.width() * 0.24, box.top() + box.height() * 0.52);
            tick.lineTo(box.left() + box.width() * 0.43, box.top() + box.height() * 0.70);
            tick.lineTo(box.left() + box.width() * 0.77, box.top() + box.height() * 0.32);
            painter->setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter->setBrush(Qt::NoBrush);
            painter->drawPath(tick);
        } else if (option->state & State_NoChange) {
            // The dash covers the middle half of the width: in an 18 px box, from 4.5 to 13.5.
            painter->setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap));
            painter->drawLine(QPointF(box.left() + box.width() * 0.25, box.center().y()),
                              QPointF(box.right() - box.width() * 0.25, box.center().y()));
        }
        painter->restore();
    }

    // Layouts and hit areas take the indicator's size from here, so it must agree with what
    // drawPrimitive() paints: 20 px, of which the box takes 18.
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        if (metric == PM_IndicatorWidth || metric == PM_IndicatorHeight)
            return 20;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// The style sheet derives a field's hint colour from its text colour (half-transparent
// near-black), which makes an empty field look filled. Every text field draws its hint in
// the theme's hint colour instead, whenever the sheet (re)sets its palette.
class HintColourKeeper : public QObject
{
public:
    using QObject::QObject;

protected:
    // Installed on the application, this sees the events of its objects before they do, so the
    // cheap test of the event type comes first. It passes on the base result, which is false, and
    // the event still reaches the widget.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Polish catches a field as it first gets its style, and PaletteChange catches each later
        // change of its palette. The casts ensure a text field or combo box, which makes the
        // static_cast below valid.
        if ((event->type() == QEvent::Polish || event->type() == QEvent::PaletteChange) && watched->isWidgetType()
            && (qobject_cast<QLineEdit *>(watched) || qobject_cast<QComboBox *>(watched)
                || qobject_cast<QTextEdit *>(watched) || qobject_cast<QPlainTextEdit *>(watched)))
            keepHint(static_cast<QWidget *>(watched));
        return QObject::eventFilter(watched, event);
    }

private:
    // Changes only the placeholder role of the widget's own palette and leaves its other colours
    // alone.
    static void keepHint(QWidget *widget)
    {
        const QColor hint = QColor::fromRgba(Color::hintText);
        QPalette p = widget->palette();
        bool changed = false;
        // The colour is held for each group separately, so a disabled or inactive field would
        // otherwise show a different hint.
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            if (p.color(group, QPalette::PlaceholderText) != hint) {
                p.setColor(group, QPalette::PlaceholderText, hint);
                changed = true;
            }
        }
        // setPalette() sends another PaletteChange, which leads back here through eventFilter().
        // The second pass finds all three groups equal to the hint and writes nothing, which ends
        // the recursion; an unconditional write would go on without end.
        if (changed)
            widget->setPalette(p);
    }
};

QFont::Weight qtWeight(int weight)
{
    // Weights use the CSS-like scale, which QFont::Weight shares, so a value needs no conversion:
    // 700 stays 700, while 950 becomes 900 and 0 becomes 100.
    return QFont::Weight(std::clamp(weight, 100, 900));
}

} // namespace

// The values are pixel size, weight, letter spacing in pixels, line height as a multiple of the
// size, and colour. Here a line is 34 × 1.2 = 40.8 px high.
TextStyle headlineLarge() { return {34, 900, -1.0, 1.2, Color::headlineText}; }
TextStyle headlineMedium() { return {22, 800, -0.5, 1.3, Color::headlineText}; }
TextStyle titleLarge() { return {Metric::appBarTitlePx, 800, 0.0, 1.27, Color::headlineText}; }
TextStyle bodyLarge() { return {18, 400, 0.0, 1.5, Color::bodyText}; }
TextStyle bodyMedium() { return {16, 400, 0.0, 1.5, Color::secondaryText}; }
TextStyle labelLarge() { return {14, 700, 0.3, 1.43, Color::onSurface}; }

QStringList bundledFontFiles()
{
    return {QStringLiteral(":/fonts/PlusJakartaSans-Regular.ttf"), QStringLiteral(":/fonts/PlusJakartaSans-Medium.ttf"),
            QStringLiteral(":/fonts/PlusJakartaSans-SemiBold.ttf"), QStringLiteral(":/fonts/PlusJakartaSans-Bold.ttf"),
            QStringLiteral(":/fonts/PlusJakartaSans-ExtraBold.ttf")};
}

// The work is done once, on the first call, and the answer is kept for the life of the process.
// The font database needs the application object, so that first call must come after it is
// created.
QString fontFamily()
{
    // The application ships its type family, so every machine draws the same letters;
    // the system's general font stands in only if the bundled files cannot be loaded.
    static const QString family = [] {
        // Must run before the loop: until the resource is registered, none of the ":/fonts" paths
        // can be found.
        appThemeRegisterFontResources();
        const QString preferred = QStringLiteral("Plus Jakarta Sans");
        for (const QString &file : bundledFontFiles()) {
            // The bytes are read where the resource keeps them: the font database neither
            // copies every face into the heap nor reads parts the text never needs.
            const QResource resource(file);
            // fromRawData() makes no copy, so the bytes must outlive the font; they do, being
            // compiled into the program. Compressed bytes are not a font as they stand, so a
            // compressed or unfound entry goes by its path instead, where Qt does the unpacking.
            if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression)
                QFontDatabase::addApplicationFontFromData(
                    QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), resource.size()));
            else
                QFontDatabase::addApplicationFont(file);
        }
        // Asks for the family by name instead of checking each load, so one face that fails does
        // not discard the others. The fallback is reached only when no loaded file supplied the
        // family.
        if (QFontDatabase::hasFamily(preferred))
            return preferred;
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    return family;
}

// Carries family, size, weight and letter spacing. A QFont cannot hold the style's line height or
// colour; applyTextStyle() adds the colour.
QFont font(const TextStyle &style)
{
    QFont f(fontFamily());
    f.setPixelSize(style.pixelSize);
    f.setWeight(qtWeight(style.weight));
    // Zero is left unset, so Qt does not treat the spacing as an explicit choice when it merges
    // this font with an inherited one.
    if (style.letterSpacing != 0.0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, style.letterSpacing);
    return f;
}

QFont scaledFont(QFont base, qreal factor)
{
    // A font set in points reports a pixel size of -1, and the reverse, so the positive one tells
    // the unit. 14 px scaled by 1.25 is 17.5 and rounds to 18. Pixel sizes are whole and must stay
    // above zero, hence the floor of 1. A font with neither size comes back unchanged.
    if (base.pixelSize() > 0)
        base.setPixelSize(std::max(1, qRound(base.pixelSize() * factor)));
    else if (base.pointSizeF() > 0)
        base.setPointSizeF(base.pointSizeF() * factor);
    return base;
}

// Does nothing for a null widget. Where the style sheet sets a font or colour for the widget, the
// sheet wins over what is set here.
void applyTextStyle(QWidget *widget, const TextStyle &style)
{
    if (!widget)
        return;
    widget->setFont(font(style));
    // Starting from the widget's own palette keeps its other roles. Labels draw with WindowText
    // and fields with Text, so both are set. Without a group, setColor() covers the disabled state
    // too, which then looks the same as the enabled one.
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, QColor::fromRgba(style.color));
    p.setColor(QPalette::Text, QColor::fromRgba(style.color));
    widget->setPalette(p);
}

// An alpha of 13 out of 255 is about 5 %.
Shadow softShadow() { return {qRgba(0, 0, 0, 13), 0.0, 4.0, 20.0}; }
// The glow takes its channels from the primary token, so it follows a change of the brand colour.
// The token itself is opaque; 31 out of 255 gives about 12 %.
Shadow cardGlow() { return {qRgba(qRed(Color::primary), qGreen(Color::primary), qBlue(Color::primary), 31), 0.0, 8.0, 24.0}; }

QGraphicsDropShadowEffect *createShadowEffect(const Shadow &shadow, QWidget *parent)
{
    auto *effect = new QGraphicsDropShadowEffect(parent);
    effect->setColor(QColor::fromRgba(shadow.color));
    effect->setOffset(shadow.offsetX, shadow.offsetY);
    effect->setBlurRadius(shadow.blurRadius);
    return effect;
}

// setGraphicsEffect() takes ownership and deletes the effect that was there, so a repeated call
// replaces the shadow. An effect can serve only one widget, which is why each call makes a new
// one.
void applyShadow(QWidget *widget, const Shadow &shadow)
{
    if (widget)
        widget->setGraphicsEffect(createShadowEffect(shadow, widget));
}

QColor color(QRgb rgba)
{
    return QColor::fromRgba(rgba);
}

QString cssColor(QRgb rgba)
{
    return hex(rgba);
}

QPalette palette()
{
    QPalette p;
    // Setting a role without naming a group writes it for the active, inactive and disabled groups
    // alike.
    const auto set = [&p](QPalette::ColorRole role, QRgb rgba) { p.setColor(role, QColor::fromRgba(rgba)); };
    set(QPalette::Window, Color::pageBackground);
    set(QPalette::WindowText, Color::onSurface);
    set(QPalette::Base, Color::surfaceContainerLowest);
    set(QPalette::AlternateBase, Color::surfaceContainerLow);
    set(QPalette::Text, Color::onSurface);
    set(QPalette::PlaceholderText, Color::hintText);
    set(QPalette::Button, Color::surfaceContainerLowest);
    set(QPalette::ButtonText, Color::onSurface);
    set(QPalette::BrightText, Color::onPrimary);
    set(QPalette::Highlight, Color::primary);
    set(QPalette::HighlightedText, Color::onPrimary);
    set(QPalette::Link, Color::primary);
    set(QPalette::LinkVisited, Color::secondary);
    set(QPalette::ToolTipBase, Color::snackBar);
    set(QPalette::ToolTipText, Color::onSnackBar);
    set(QPalette::Light, Color::surfaceContainerLowest);
    set(QPalette::Midlight, Color::surfaceContainer);
    set(QPalette::Mid, Color::surfaceContainerHigh);
    set(QPalette::Dark, Color::surfaceContainerHighest);
    set(QPalette::Shadow, Color::secondaryText);
    // Has to follow the calls above, since each of them also writes the disabled group and would
    // overwrite this grey.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor::fromRgba(Color::hintText));
    return p;
}

// Fills a template on each call. Where a state changes the border, the padding or height makes up
// for it, so a field does not jump on focus. A text area goes from 1 + 13 to 2 + 12, 14 px either
// way; a line edit from 46 + 2 to 44 + 4, 48 px either way; and the right side of a combo box from
// 40 + 1 to 39 + 2.
QString styleSheet()
{
    // Placeholders are filled from the tokens so the sheet and the constants never drift.
    QString sheet = QStringLiteral(R"(
QWidget { font-family: "%family"; }
QMainWindow, QDialog { background: %page; }
QLabel[kvRole="headline"] { font-size: 22px; font-weight: 800; color: %headline; }
QLabel[kvRole="secondaryText"] { font-size: 16px; color: %secondaryText; }
QLabel[kvRole="errorText"] { font-size: 12px; color: %errorText; }

QPushButton {
    min-height: %btnInnerH; padding: 0 24px; border: none; border-radius: %btnRadius;
    background: %filled; color: %onPrimary; font-size: 16px; font-weight: 700;
}
QPushButton:hover { background: %filledHover; }
QPushButton:pressed { background: %filledPressed; }
QPushButton:disabled { background: %high; color: %hint; }
QPushButton[kvRole="secondary"] {
    min-height: %btnOutlinedH; background: transparent; color: %primary; border: 2px solid %primary;
}
QPushButton[kvRole="secondary"]:hover { background: %indicator; }
QPushButton[kvRole="secondary"]:disabled { color: %hint; border-color: %high; }
QPushButton[kvRole="text"] { min-height: 0; padding: 8px 12px; background: transparent; color: %primary; }
QPushButton[kvRole="text"]:hover { background: %indicator; }
QPushButton[kvRole="danger"] { background: %dangerBtn; color: %onError; }
QPushButton[kvRole="danger"]:hover { background: %dangerHover; }
QPushButton[kvRole="danger"]:pressed { background: %dangerPressed; }
QPushButton[kvRole="danger"]:disabled { background: %high; color: %hint; }

QLineEdit, QTextEdit, QPlainTextEdit, QComboBox, QSpinBox, QDoubleSpinBox, QDateEdit {
    background: %inputFill; color: %onSurface; border: 1px solid %inputBorder; border-radius: %inputRadius;
    padding: 13px 16px; font-size: 16px; selection-background-color: %primary; selection-color: %onPrimary;
}
QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QComboBox:focus, QSpinBox:focus,
QDoubleSpinBox:focus, QDateEdit:focus { border: 2px solid %focus; padding: 12px 15px; }
QLineEdit, QComboBox { padding-top: 0; padding-bottom: 0; min-height: 46px; }
QLineEdit:focus, QComboBox:focus { padding-top: 0; padding-bottom: 0; min-height: 44px; }
QLineEdit[kvError="true"], QTextEdit[kvError="true"], QPlainTextEdit[kvError="true"],
QComboBox[kvError="true"] { border: 1px solid %error; }
QLineEdit[kvError="true"]:focus, QTextEdit[kvError="true"]:focus, QPlainTextEdit[kvError="true"]:focus,
QComboBox[kvError="true"]:focus { border: 2px solid %error; }
QLineEdit:disabled { color: %hint; }
QComboBox { padding-right: 40px; }
QComboBox:focus { padding-right: 39px; }
QComboBox::drop-down { border: none; width: 36px; subcontrol-origin: padding; subcontrol-position: center right; }
QComboBox::down-arrow { image: url(:/icons/combo_chevron.svg); width: 16px; height: 16px; }
QComboBox::down-arrow:disabled { image: url(:/icons/combo_chevron_disabled.svg); }

QFrame[kvRole="card"] { background: %white; border: 1px solid %cardBorder; border-radius: %cardRadius; }
QLabel[kvRole="chip"], QFrame[kvRole="chip"] {
    background: %chipFill; border: 1px solid %chipBorder; border-radius: %chipRadius; padding: 6px 14px;
    color: %bodyText; font-size: 14px; font-weight: 600;
}
QFrame[kvRole="snackbar"] { background: %snack; border-radius: %snackRadius; }
/* Child selectors where the parts sit right under their frame: a descendant selector is
   tried against every ancestor of every label, button and tool button the application makes. */
QFrame[kvRole="snackbar"] > QLabel { color: %onSnack; background: transparent; font-size: 14px; }
QFrame[kvRole="snackbar"] > QPushButton { min-height: 0; background: transparent; color: %onDarkAccent; padding: 6px 10px; }
QFrame[kvRole="appbar"] { background: %white; border: none; border-bottom: 1px solid %appBarBorder; }
QLabel[kvRole="appbarTitle"] { font-size: 20px; font-weight: 800; color: %headline; background: transparent; }
QFrame[kvRole="divider"] { background: %divider; border: none; min-height: 1px; max-height: 1px; }
QFrame[kvRole="navrail"], QFrame[kvRole="bottombar"] { background: %white; border: none; }

QCheckBox { spacing: 10px; color: %onSurface; }

QScrollBar:vertical { background: transparent; width: %scroll; margin: 0; }
QScrollBar:horizontal { background: transparent; height: %scroll; margin: 0; }
QScrollBar::handle { background: %thumb; border-radius: %scrollRadius; min-height: 24px; min-width: 24px; }
QScrollBar::handle:hover, QScrollBar::handle:pressed { background: %thumbActive; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }

QToolTip { background: %snack; color: %onSnack; border: none; padding: 6px 8px; }

QTabWidget::pane { border: none; background: transparent; top: 0; }
QTabWidget::tab-bar { left: 0; }
QTabBar { qproperty-drawBase: 0; background: transparent; }
QTabBar::tab {
    background: transparent; color: %secondaryText; border: none; border-bottom: 2px solid %divider;
    padding: 10px 14px; font-size: 14px; font-weight: 600; min-height: 20px;
}
QTabBar::tab:selected { color: %primary; border-bottom: 2px solid %primary; font-weight: 700; }
QTabBar::tab:hover:!selected { color: %bodyText; }
QTabBar::tab:disabled { color: %hint; }
QTabBar > QToolButton { background: %white; border: none; border-radius: 12px; width: 24px; }
QTabBar > QToolButton::left-arrow { image: url(:/icons/chevron_left.svg); width: 16px; height: 16px; }
QTabBar > QToolButton::right-arrow { image: url(:/icons/chevron_right.svg); width: 16px; height: 16px; }

QCalendarWidget QWidget#qt_calendar_navigationbar { background: %white; border-bottom: 1px solid %divider; }
QCalendarWidget QToolButton {
    min-height: 0; background: transparent; color: %headline; border: none; border-radius: 10px;
    padding: 6px 10px; font-size: 15px; font-weight: 700;
}
QCalendarWidget QToolButton:hover { background: %indicator; }
QCalendarWidget QToolButton::menu-indicator { image: none; width: 0; }
QCalendarWidget QToolButton#qt_calendar_prevmonth { qproperty-icon: url(:/icons/chevron_left.svg); }
QCalendarWidget QToolButton#qt_calendar_nextmonth { qproperty-icon: url(:/icons/chevron_right.svg); }
QCalendarWidget QMenu { background: %white; color: %bodyText; border: 1px solid %inputBorder; }
QCalendarWidget QSpinBox { min-height: 0; padding: 2px 6px; border-radius: 8px; font-size: 15px; }
QCalendarWidget QAbstractItemView:enabled {
    background: %white; color: %bodyText; font-size: 14px; border: none;
    selection-background-color: %primary; selection-color: %onPrimary;
}
QCalendarWidget QAbstractItemView:disabled { color: %hint; }
)");
    // The pairs are applied top to bottom as plain text, so the order matters: with %error first,
    // "%errorText" would turn into "#ef4444Text". A value must not contain a placeholder that is
    // replaced later. In Qt a min-height excludes the border, so the outlined button asks for 54 -
    // 4 = 50 px, and its two 2 px borders bring it level with the filled one.
    const std::initializer_list<std::pair<const char *, QString>> values = {
        {"%family", fontFamily()},
        {"%page", hex(Color::pageBackground)},
        {"%onSurface", hex(Color::onSurface)},
        {"%headline", hex(Color::headlineText)},
        {"%secondaryText", hex(Color::secondaryText)},
        {"%bodyText", hex(Color::bodyText)},
        {"%errorText", hex(Color::dangerText)},
        {"%error", hex(Color::error)},
        {"%btnInnerH", QStringLiteral("%1px").arg(Metric::buttonMinHeight)},
        {"%btnOutlinedH", QStringLiteral("%1px").arg(Metric::buttonMinHeight - 4)},
        {"%btnRadius", QStringLiteral("%1px").arg(Metric::buttonRadius)},
        {"%filledHover", hex(Color::filledButtonHover)},
        {"%filledPressed", hex(Color::filledButtonPressed)},
        {"%filled", hex(Color::filledButton)},
        {"%dangerBtn", hex(Color::dangerButton)},
        {"%dangerHover", hex(Color::dangerButtonHover)},
        {"%dangerPressed", hex(Color::dangerButtonPressed)},
        {"%onError", hex(Color::onError)},
        {"%onPrimary", hex(Color::onPrimary)},
        {"%primary", hex(Color::primary)},
        {"%high", hex(Color::surfaceContainerHigh)},
        {"%hint", hex(Color::hintText)},
        {"%indicator", hex(Color::navIndicator)},
        {"%inputFill", hex(Color::inputFill)},
        {"%inputBorder", hex(Color::inputBorder)},
        {"%inputRadius", QStringLiteral("%1px").arg(Metric::inputRadius)},
        {"%focus", hex(Color::inputFocusBorder)},
        {"%white", hex(Color::surfaceContainerLowest)},
        {"%cardBorder", hex(Color::cardBorder)},
        {"%cardRadius", QStringLiteral("%1px").arg(Metric::cardRadius)},
        {"%chipFill", hex(Color::chipFill)},
        {"%chipBorder", hex(Color::chipBorder)},
        // Qt draws square corners when a radius exceeds half the height; a chip is about 30 px
        // high, so its 20 px corners are drawn as a full pill.
        {"%chipRadius", QStringLiteral("%1px").arg(std::min(Metric::chipRadius, 14))},
        {"%snackRadius", QStringLiteral("%1px").arg(Metric::snackBarRadius)},
        {"%onSnack", hex(Color::onSnackBar)},
        {"%onDarkAccent", hex(Color::onDarkAccent)},
        {"%snack", hex(Color::snackBar)},
        {"%appBarBorder", hex(Color::appBarBorder)},
        {"%divider", hex(Color::divider)},
        {"%scrollRadius", QStringLiteral("%1px").arg(Metric::scrollBarThickness / 2)},
        {"%scroll", QStringLiteral("%1px").arg(Metric::scrollBarThickness)},
        {"%thumbActive", hex(Color::scrollThumbActive)},
        {"%thumb", hex(Color::scrollThumb)},
    };
    // Longer names first where one is the prefix of another (%snackRadius before %snack).
    for (const auto &[name, value] : values)
        sheet.replace(QLatin1String(name), value);
    return sheet;
}

// A pair without a fourth value keeps the default minimum of 4.5. A colour combination added to
// the theme for words needs its own entry here, as nothing derives the list from the style sheet.
QList<TextPair> textPairs()
{
    using namespace Color;
    // White on the filled button's green comes to about 3.296, so its minimum is written as 3.29;
    // 3.3 would not hold.
    return {
        {"headline on page", headlineText, pageBackground},
        {"body on page", bodyText, pageBackground},
        {"secondary on page", secondaryText, pageBackground},
        {"secondary on card", secondaryText, surfaceContainerLowest},
        {"body on container", bodyText, surfaceContainer},
        {"neutral tone", neutralInk, neutralFill},
        {"neutral on container high", neutralInk, surfaceContainerHigh},
        {"on surface", onSurface, surface},
        {"filled button caption", onPrimary, filledButton, 3.29},
        {"filled button caption, hovered", onPrimary, filledButtonHover},
        {"danger button caption", onError, dangerButton},
        {"danger button caption, hovered", onError, dangerButtonHover},
        {"outlined button caption", primary, surfaceContainerLowest},
        {"navigation selected", navSelected, surfaceContainerLowest},
        {"navigation rail label", navRailUnselectedLabel, surfaceContainerLowest},
        {"app bar title", headlineText, appBar},
        {"snack bar", onSnackBar, snackBar},
        {"green words on the snack bar", onDarkAccent, snackBar},
        {"green words on the darkest surface", onDarkAccent, onSurface},
        {"success tone", successInk, successFill},
        {"warning tone", warningInk, warningFill},
        {"danger tone", dangerInk, dangerFill},
        {"info tone", infoInk, infoFill},
        {"success text on container", successText, surfaceContainer},
        {"warning text on container", warningText, surfaceContainer},
        {"danger text on container", dangerText, surfaceContainer},
        {"info text on container", infoText, surfaceContainer},
        {"success bar", onPrimary, successBar},
        {"warning bar", onPrimary, warningBar},
        {"danger bar", onPrimary, dangerBar},
        {"on secondary", onSecondary, secondary},
    };
}

namespace {

// Follows the WCAG definition: each sRGB channel is made linear and then weighted by how bright
// the eye sees it. The weights add up to 1, so black gives 0 and white gives 1. The alpha is not
// read. QColor converts by itself when asked for the red of an HSL colour, so the loops below can
// pass theirs directly.
double relativeLuminance(const QColor &c)
{
    const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

} // namespace

// The lighter colour always goes on top, so the order of the arguments does not matter. Black and
// white give 1.05 / 0.05 = 21, and two equal colours give 1.
double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Lowers the lightness in steps of 0.01 until the contrast is reached, and returns the first
// colour that passes. With the default ratio it aims for 4.5 + 0.3 = 4.8.
QColor readableOn(const QColor &ink, const QColor &background, double ratio)
{
    // A translucent tint is seen over a white card.
    const double alpha = background.alphaF();
    // Blends each channel with white by the alpha, because contrastRatio() ignores alpha. A
    // channel of 0 at an alpha of 0.25 is seen as 0.75; an opaque background stays as it is.
    const QColor seen = QColor::fromRgbF(float(background.redF() * alpha + (1 - alpha)), float(background.greenF() * alpha + (1 - alpha)),
                                         float(background.blueF() * alpha + (1 - alpha)));
    // Light text on a darker surface is that surface's concern, not the ink's.
    if (relativeLuminance(ink) > relativeLuminance(seen))
        return ink;
    // A tint is drawn a shade off its nominal colour: the ink keeps a little margin.
    const double wanted = ratio + 0.3;
    if (contrastRatio(ink, seen) >= wanted)
        return ink;
    // HSL lets the lightness change alone while hue and saturation stay. A grey reports a hue of
    // -1, which fromHslF() accepts.
    QColor out = ink.toHsl();
    float hue = 0, saturation = 0, lightness = 0, inkAlpha = 1;
    out.getHslF(&hue, &saturation, &lightness, &inkAlpha);
    // The test on lightness ends the loop at black even when the ratio is out of reach: against a
    // background of luminance below 0.19, black itself stays under (0.19 + 0.05) / 0.05 = 4.8. The
    // max() stops a last step from going below 0, which fromHslF() rejects as invalid. A darkened
    // ink comes back opaque.
    while (contrastRatio(out, seen) < wanted && lightness > 0) {
        lightness = std::max(0.0f, lightness - 0.01f);
        out = QColor::fromHslF(hue, saturation, lightness, 1.0f);
    }
    return out.toRgb();
}

// The counterpart of readableOn(): the text stays and the surface gets darker. The fill's alpha is
// kept in the result but plays no part in the contrast, so a translucent fill is measured as if it
// were opaque.
QColor deepenedUnder(const QColor &text, const QColor &fill, double ratio)
{
    if (relativeLuminance(text) <= relativeLuminance(fill))
        return fill;
    // Under white text and the default ratio, the fill's luminance has to come down to 1.05 / 4.8
    // - 0.05, about 0.169. The filled button's green, at about 0.269, would be darkened.
    const double wanted = ratio + 0.3;
    if (contrastRatio(text, fill) >= wanted)
        return fill;
    float hue = 0, saturation = 0, lightness = 0, alpha = 1;
    QColor out = fill.toHsl();
    out.getHslF(&hue, &saturation, &lightness, &alpha);
    // Stops at black at the latest, so text that is itself quite dark can end on a black fill
    // without reaching the ratio.
    while (contrastRatio(text, out) < wanted && lightness > 0) {
        lightness = std::max(0.0f, lightness - 0.01f);
        out = QColor::fromHslF(hue, saturation, lightness, alpha);
    }
    return out.toRgb();
}

// Only sets the property. The style sheet has no rule for it, so unlike setRole() there is no need
// to polish again.
void setVerbatim(QWidget *widget)
{
    if (widget)
        widget->setProperty(verbatimProperty, true);
}

void setLogotype(QWidget *widget)
{
    if (widget)
        widget->setProperty(logotypeProperty, true);
}

namespace Pill {

// A 32 px pill with a 1 px border gets 30 px of content and corners of 16. The border is only
// allowed for here, not declared: the caller's sheet must set one of the same width, or the height
// comes out different. Halving rounds down, so 33 px gives 16 and the radius never passes half the
// height.
QString box(int height, int border)
{
    const int content = std::max(0, height - 2 * border);
    return QStringLiteral("min-height: %1px; max-height: %1px; padding-top: 0; padding-bottom: 0; border-radius: %2px;")
        .arg(content)
        .arg(height / 2);
}

QString iconButton(int width, int height)
{
    // Width and height are both pinned, and the smaller one sets the corners: 40 by 40 gives a
    // radius of 20 and a circle, 40 by 32 gives 16 and rounded ends.
    return QStringLiteral("min-width: %1px; max-width: %1px; min-height: %2px; max-height: %2px; padding: 0; border: none;"
                          " border-radius: %3px;")
        .arg(width)
        .arg(height)
        .arg(std::min(width, height) / 2);
}

// Works out the height from the font: 18 px of text with 6 px above and below makes 30, so the
// corners are 15. The height is not written into the declarations, so the font passed in must be
// the one the label is drawn with. A border is not counted.
QString label(const QFont &font, int vertical, int horizontal)
{
    const int height = QFontMetrics(font).height() + 2 * vertical;
    return QStringLiteral("padding: %1px %2px; border-radius: %3px;").arg(vertical).arg(horizontal).arg(height / 2);
}

// Measures with a bold font of the bundled family. The result holds no font size, so the caller's
// sheet must set the same `pixelSize` itself.
QString label(int pixelSize, int vertical, int horizontal)
{
    QFont type(fontFamily());
    type.setPixelSize(pixelSize);
    type.setBold(true);
    return label(type, vertical, horizontal);
}

} // namespace Pill

void setRole(QWidget *widget, const char *role)
{
    if (!widget)
        return;
    widget->setProperty(Role::property, QString::fromLatin1(role));
    // A plain QWidget subclass paints no style sheet background without this attribute.
    widget->setAttribute(Qt::WA_StyledBackground, true);
    // Qt matches property selectors when a widget is polished, so a changed property shows only
    // after the old rules are taken off and the new ones are looked up, in this order.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

void setError(QWidget *widget, bool inError)
{
    // A field that was never marked has no such property, which reads as false, so clearing it
    // does nothing. Repeated checks with the same outcome also skip the cost of polishing again.
    if (!widget || widget->property("kvError").toBool() == inError)
        return;
    // Stored as a bool; the selector [kvError="true"] matches its text form.
    widget->setProperty("kvError", inError);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

// Does nothing without an application object. It may be called again: style, palette, font and
// sheet are set anew, while the event filter is kept.
void applyLightTheme()
{
    if (!qApp)
        return;
    // The application takes ownership of the style.
    qApp->setStyle(new KavenduStyle);
    qApp->setPalette(palette());
    // Takes the family and weight of the body text but at 14 px instead of 16, for widgets whose
    // size neither the sheet nor their own code sets.
    QFont base = font(bodyMedium());
    base.setPixelSize(14);
    qApp->setFont(base);
    qApp->setStyleSheet(styleSheet());
    // The keeper belongs to the application and is deleted with it. The QPointer then turns null,
    // so a later application object gets its own keeper, and a second call for the same one adds
    // none. On the first call it is installed after the sheet, so it sees only events sent from
    // then on.
    static QPointer<HintColourKeeper> keeper;
    if (!keeper) {
        keeper = new HintColourKeeper(qApp);
        qApp->installEventFilter(keeper);
    }
}

} // namespace AppTheme
