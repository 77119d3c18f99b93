#pragma once

#include <QtCore/QList>
#include <QtCore/QStringList>
#include <QtGui/qrgb.h>

class QColor;
class QFont;
class QGraphicsDropShadowEffect;
class QPalette;
class QString;

class QWidget;

// The application's light theme: colour tokens, palette, the one style sheet, the type
// scale and the two card shadows. There is no dark theme.
//
// Widgets opt into the shared looks through the dynamic property "kvRole" (see Role
// below): setRole(button, Role::secondaryButton). Text fields show their error state
// through the boolean property "kvError" (setError).
namespace AppTheme {

namespace Color {
inline constexpr QRgb primary = 0xFF15803D;
inline constexpr QRgb onPrimary = 0xFFFFFFFF;
inline constexpr QRgb secondary = 0xFF5C4033;
inline constexpr QRgb onSecondary = 0xFFFFFFFF;
inline constexpr QRgb tertiary = 0xFFA67B5B;
inline constexpr QRgb onTertiary = 0xFFFFFFFF;
inline constexpr QRgb error = 0xFFEF4444;
inline constexpr QRgb onError = 0xFFFFFFFF;
inline constexpr QRgb surface = 0xFFF8FAFC;
inline constexpr QRgb onSurface = 0xFF0F172A;
inline constexpr QRgb surfaceContainerLowest = 0xFFFFFFFF;
inline constexpr QRgb surfaceContainerLow = 0xFFF8FAFC;
inline constexpr QRgb surfaceContainer = 0xFFF1F5F9;
inline constexpr QRgb surfaceContainerHigh = 0xFFE2E8F0;
inline constexpr QRgb surfaceContainerHighest = 0xFFCBD5E1;
inline constexpr QRgb pageBackground = 0xFFF8FAFC;

inline constexpr QRgb headlineText = 0xFF0F172A;
inline constexpr QRgb bodyText = 0xFF1E293B;
inline constexpr QRgb secondaryText = 0xFF64748B;
inline constexpr QRgb hintText = 0xFF94A3B8;

// The fill of filled buttons under their white 16 px bold captions (3.3:1); hovered and
// pressed, the primary green and a deeper one.
inline constexpr QRgb filledButton = 0xFF16A34A;
inline constexpr QRgb filledButtonHover = 0xFF15803D;
inline constexpr QRgb filledButtonPressed = 0xFF166534;
// The fill of destructive filled buttons under white captions: the error red (0xFFEF4444)
// carries white words at 3.8:1 only; this red at 4.8:1, its hover at 6.5:1.
inline constexpr QRgb dangerButton = 0xFFDC2626;
inline constexpr QRgb dangerButtonHover = 0xFFB91C1C;
inline constexpr QRgb dangerButtonPressed = 0xFF991B1B;
inline constexpr QRgb cardBorder = 0xFFF1F5F9;
inline constexpr QRgb divider = 0xFFF1F5F9;
inline constexpr QRgb inputFill = 0xFFF8FAFC;
inline constexpr QRgb inputBorder = 0xFFE2E8F0;
inline constexpr QRgb inputFocusBorder = 0xFF22C55E;
inline constexpr QRgb chipFill = 0xFFF8FAFC;
inline constexpr QRgb chipBorder = 0xFFE2E8F0;
inline constexpr QRgb appBar = 0xFFFFFFFF;
inline constexpr QRgb appBarBorder = 0xFFF1F5F9;
inline constexpr QRgb appBarIcon = 0xFF1E293B;
// The design's lighter green: the ticked box, a selected card's or option's border, a
// progress bar's fill, and (as filledButton) the filled buttons.
inline constexpr QRgb accent = 0xFF16A34A;
inline constexpr QRgb selectedFill = 0xFFF0FDF4;
inline constexpr QRgb checkBoxChecked = accent;
// A live state drawn as a dot or ring, never under words: connected green, else error red.
inline constexpr QRgb online = 0xFF22C55E;
inline constexpr QRgb checkBoxBorder = 0xFF94A3B8;
inline constexpr QRgb scrollThumb = 0xFFCBD5E1;
inline constexpr QRgb scrollThumbActive = 0xFF64748B;
inline constexpr QRgb navSelected = 0xFF15803D;
inline constexpr QRgb navRailUnselectedLabel = 0xFF64748B;
inline constexpr QRgb navUnselectedIcon = 0xFF94A3B8;
inline constexpr QRgb navIndicator = 0xFFDCFCE7;
inline constexpr QRgb snackBar = 0xFF1E293B;
inline constexpr QRgb onSnackBar = 0xFFFFFFFF;
// Green words on the dark surfaces (the snack bar's action, an outlined action on a dark
// footer): the primary green reads at 3.6:1 on them.
inline constexpr QRgb onDarkAccent = 0xFF86EFAC;

// Status tones: the text (ink) and the tint (fill) of status pills, chips and banners, and
// the solid bars of notices that carry white text. Every pair reads at 4.5:1 or more.
inline constexpr QRgb successInk = 0xFF166534;
inline constexpr QRgb successFill = 0xFFDCFCE7;
inline constexpr QRgb warningInk = 0xFF92400E;
inline constexpr QRgb warningFill = 0xFFFEF3C7;
inline constexpr QRgb dangerInk = 0xFFB91C1C;
inline constexpr QRgb dangerFill = 0xFFFEE2E2;
inline constexpr QRgb infoInk = 0xFF1D4ED8;
inline constexpr QRgb infoFill = 0xFFDBEAFE;
inline constexpr QRgb neutralInk = 0xFF475569;
inline constexpr QRgb neutralFill = 0xFFF1F5F9;
// The same tones as text on white, the page and the lighter containers.
inline constexpr QRgb successText = 0xFF15803D;
inline constexpr QRgb warningText = 0xFFB45309;
inline constexpr QRgb dangerText = 0xFFB91C1C;
inline constexpr QRgb infoText = 0xFF1D4ED8;
inline constexpr QRgb successBar = 0xFF15803D;
inline constexpr QRgb warningBar = 0xFFB45309;
inline constexpr QRgb dangerBar = 0xFFDC2626;
} // namespace Color

// A text colour and the background it is drawn on, named for what uses it.
struct TextPair
{
    const char *use;
    QRgb text;
    QRgb background;
    // The least contrast the pair keeps: 4.5:1, but for the filled buttons' white captions on
    // the style's own green, which read at 3.3:1.
    double least = 4.5;
};

// Every text-on-background pair the theme sets for labels: the type scale on the page, the
// surfaces and the containers, navigation labels, the snack bar, and the status tones.
QList<TextPair> textPairs();

// The WCAG contrast ratio of two colours (alpha ignored), from 1 to 21.
double contrastRatio(const QColor &a, const QColor &b);

// `ink` made darker, its hue and saturation kept, until text in it reads at `ratio`:1 on
// `background` with a margin of 0.3 (a tint is drawn a shade off its nominal colour; a
// translucent background is taken over white); `ink` itself when it already does, and
// for light text on a darker background. For accents that screens use as text on their
// tints.
QColor readableOn(const QColor &ink, const QColor &background, double ratio = 4.5);

// `fill` made darker, its hue and saturation kept, until light `text` (white on a solid
// badge) reads on it at `ratio`:1 with the same margin; `fill` itself when it already
// does, and when `text` is the darker of the two. For solid accents under white words.
QColor deepenedUnder(const QColor &text, const QColor &fill, double ratio = 4.5);

// Corner radii and sizes in logical pixels.
namespace Metric {
inline constexpr int cardRadius = 20;
inline constexpr int buttonRadius = 16;
inline constexpr int buttonMinHeight = 54;
inline constexpr int buttonLabelPx = 16;
inline constexpr double outlinedButtonBorder = 1.5;
inline constexpr int inputRadius = 16;
inline constexpr double inputBorder = 1.2;
inline constexpr int inputFocusBorder = 2;
inline constexpr int inputErrorMaxLines = 2;
inline constexpr int inputLabelPx = 14;
inline constexpr int chipRadius = 20;
inline constexpr int checkBoxRadius = 4;
inline constexpr double checkBoxBorder = 1.5;
inline constexpr int snackBarRadius = 12;
inline constexpr bool snackBarFloating = true;
inline constexpr int scrollBarThickness = 6;
inline constexpr int scrollBarRadius = 8;
inline constexpr int dividerThickness = 1;
inline constexpr int navLabelPx = 12;
inline constexpr int navSelectedIconPx = 24;
inline constexpr int navUnselectedIconPx = 22;
inline constexpr int bottomBarSelectedLabelPx = 12;
inline constexpr int bottomBarUnselectedLabelPx = 11;
inline constexpr int appBarTitlePx = 20;
} // namespace Metric

// Values of the "kvRole" property the style sheet knows.
namespace Role {
inline constexpr const char *property = "kvRole";
inline constexpr const char *primaryButton = "primary";     // QPushButton (also the default look)
inline constexpr const char *secondaryButton = "secondary"; // QPushButton, outlined
inline constexpr const char *textButton = "text";           // QPushButton, flat green text
inline constexpr const char *dangerButton = "danger";       // QPushButton, filled red (destructive)
inline constexpr const char *card = "card";                 // QFrame
inline constexpr const char *chip = "chip";                 // QLabel or QFrame
inline constexpr const char *snackBar = "snackbar";         // QFrame; its QLabels read white
inline constexpr const char *appBar = "appbar";             // QFrame
inline constexpr const char *appBarTitle = "appbarTitle";   // QLabel
inline constexpr const char *divider = "divider";           // QFrame
inline constexpr const char *navRail = "navrail";           // QFrame
inline constexpr const char *bottomBar = "bottombar";       // QFrame
inline constexpr const char *headline = "headline";         // QLabel, headline medium
inline constexpr const char *secondaryText = "secondaryText"; // QLabel, body medium grey
inline constexpr const char *errorText = "errorText";       // QLabel under a text field
} // namespace Role

// A text style of the type scale. Line height is a multiple of the pixel size; QFont has
// no line height, so layouts that care read it from here.
struct TextStyle
{
    int pixelSize;
    int weight; // CSS-like 100..900
    double letterSpacing;
    double lineHeight;
    QRgb color;
};

TextStyle headlineLarge();
TextStyle headlineMedium();
TextStyle titleLarge(); // app-bar titles
TextStyle bodyLarge();
TextStyle bodyMedium();
TextStyle labelLarge();

// "Plus Jakarta Sans", bundled in the resources (loaded on first use); the system's
// general family only when the bundled files cannot be loaded.
QString fontFamily();
// The bundled font files (resource paths), one per weight.
QStringList bundledFontFiles();
QFont font(const TextStyle &style);
// `base` scaled by `factor`, in the unit it is set in: the application's fonts are set in
// pixels, where pointSizeF() is -1.
QFont scaledFont(QFont base, qreal factor);
// Sets the style's font and text colour on a widget (a label, typically).
void applyTextStyle(QWidget *widget, const TextStyle &style);

// The two shared card shadows.
struct Shadow
{
    QRgb color; // with its alpha
    double offsetX;
    double offsetY;
    double blurRadius;
};
Shadow softShadow(); // black at 5 %, 4 px down, blur 20
Shadow cardGlow();   // primary green at 12 %, 8 px down, blur 24
// A drop-shadow effect of `shadow`, owned by `parent` (may be null).
QGraphicsDropShadowEffect *createShadowEffect(const Shadow &shadow, QWidget *parent = nullptr);
// Installs the shadow on the widget (the widget owns the effect).
void applyShadow(QWidget *widget, const Shadow &shadow);

QColor color(QRgb rgba);
// A token as a style sheet colour, "#rrggbb" (the alpha left out).
QString cssColor(QRgb rgba);
QPalette palette();
QString styleSheet();

// Marks a widget whose text shows codes on purpose, exactly as a person types or reads
// them (a file's column keys): the property "kvVerbatim".
inline constexpr const char *verbatimProperty = "kvVerbatim";
void setVerbatim(QWidget *widget);
// Marks the product's word mark, drawn in the brand's colours whatever the contrast (a
// logotype carries no text-contrast rule): the property "kvLogotype".
inline constexpr const char *logotypeProperty = "kvLogotype";
void setLogotype(QWidget *widget);

// Fully rounded pills: status chips, filter pills, round icon buttons. Qt draws the corners of
// a box whose radii add up to more than its height or width square, so a pill is rounded by
// half its height, and its height is held by its style sheet (a re-polish drops a height set
// with setFixedHeight), never left to the layout.
namespace Pill {
// The declarations of a pill `height` px tall: its content between a `border` px border at
// the top and bottom and no vertical padding, corners of half the height.
QString box(int height, int border = 0);
// The declarations of a round (or pill-ended) button `width` by `height` px, borderless and
// without padding, corners of half its smaller side.
QString iconButton(int width, int height);
// The declarations of a pill label of one line of `font`: `vertical` px of padding above and
// below it, `horizontal` px at the sides, corners of half the height they give.
QString label(const QFont &font, int vertical, int horizontal);
// The same for a label whose style sheet sets its type: the bundled family, `pixelSize` px.
QString label(int pixelSize, int vertical, int horizontal);
} // namespace Pill

// Sets the "kvRole" property and re-polishes the widget so the style sheet applies.
void setRole(QWidget *widget, const char *role);
// Marks a text field as in error (red border) or clears it.
void setError(QWidget *widget, bool inError);

// Applies the light theme (style, palette, font, style sheet) to the running QApplication.
void applyLightTheme();

} // namespace AppTheme
