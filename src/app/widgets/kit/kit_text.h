#pragma once

#include "theme/app_theme.h"
#include "theme/palette.h"

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>

class QLabel;
class QWidget;

// Texts of the widget kit: a label of a given type, and the types the screens agree on.
namespace Kit {

// A text's type: its size in pixels, its CSS weight (400 regular, 600 semibold, 700 bold)
// and its colour.
struct Type {
    int px = 14;
    int weight = 400;
    QColor colour = QColor::fromRgba(AppTheme::Palette::slate900);
};

// The types by role.
namespace TextRole {
inline Type pageTitle() { return {22, 700, QColor::fromRgba(AppTheme::Palette::slate900)}; }
inline Type pageSubtitle() { return {14, 400, QColor::fromRgba(AppTheme::Palette::slate500)}; }
inline Type stepTitle() { return {18, 700, QColor::fromRgba(AppTheme::Palette::slate900)}; }
inline Type stepSubtitle() { return {13, 400, QColor::fromRgba(AppTheme::Palette::slate500)}; }
inline Type fieldLabel() { return {13, 600, QColor::fromRgba(AppTheme::Palette::slate900)}; }
inline Type help() { return {12, 400, QColor::fromRgba(AppTheme::Palette::slate500)}; }
inline Type fieldError() { return {12, 600, QColor::fromRgba(AppTheme::Palette::red600)}; }
inline Type validation() { return {13, 600, QColor::fromRgba(AppTheme::Palette::red700)}; }
inline Type sectionTitle() { return {13, 800, QColor::fromRgba(AppTheme::Palette::green700)}; }
} // namespace TextRole

// How a label carries its type. At equal type they draw alike; they differ in the label's
// class (a MeasuredLabel keeps the heights it has given), in whether rich text is read,
// in wrapping, and in the font family the size is set on.
enum class TextLook {
    // A QLabel; the size and weight set on its font, the colour in its sheet; wraps.
    wrapped,
    // A QLabel of plain text; size, weight and colour in its sheet; wraps.
    plain,
    // A MeasuredLabel; size, weight and colour in its sheet; wraps.
    measured,
    // A MeasuredLabel in the theme's body font at the size and weight, plain text; wraps.
    body,
    // The same on one line.
    bodyLine,
    // A MeasuredLabel in the theme's body font at the size and weight, one line; rich text
    // is read.
    bodyRich,
    // A MeasuredLabel; size, weight and colour in its sheet, which also drops any border
    // (a label inside a bordered card); wraps.
    bare,
};

QLabel *text(const QString &content, const Type &type, QWidget *parent = nullptr, TextLook look = TextLook::wrapped);
// The theme's body font at `px` pixels and CSS `weight` (the type of the body looks, and of
// the texts an item delegate paints).
QFont bodyFont(int px, int weight);
// `base` at `px` pixels, bold or not: the fonts painted cards and rows draw their texts in.
inline QFont paintedFont(const QFont &base, int px, bool bold)
{
    QFont font = base;
    font.setPixelSize(px);
    font.setBold(bold);
    return font;
}
// The sheet of a `measured` label of `type`.
QString textSheet(const Type &type);
// A `measured` label on one line that cuts its text with an ellipsis to the width it gets
// (the full text in its tooltip).
QLabel *elidedText(const QString &content, const Type &type, QWidget *parent = nullptr);

// A page's title and subtitle (pageTitle, pageSubtitle; wrapped labels).
QLabel *title(const QString &text, QWidget *parent = nullptr);
QLabel *subtitle(const QString &text, QWidget *parent = nullptr);

// A title over a subtitle, in a column `below` px above what follows and `gap` px between
// them (the style's spacing when negative).
struct HeadingLook {
    Type title = TextRole::pageTitle();
    Type subtitle = TextRole::pageSubtitle();
    int gap = -1;
    int below = 8;
    QString titleName;
    QString subtitleName;
};
QWidget *heading(const QString &title, const QString &subtitle, const HeadingLook &look, QWidget *parent,
                 QLabel **titleLabel = nullptr, QLabel **subtitleLabel = nullptr);
// An icon (an AppIcon name) and a title in capitals (sectionTitle), named `objectName`.
QWidget *sectionHeader(const QString &title, const QString &icon, const QString &objectName, QWidget *parent);

} // namespace Kit
