#pragma once

#include <QtCore/QLoggingCategory>
#include "theme/palette.h"
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtGui/qrgb.h>

#include <exception>

class QFrame;
class QLabel;
class QStackedLayout;
class QVBoxLayout;
class QWidget;
class ResponsiveContentWrapper;

Q_DECLARE_LOGGING_CATEGORY(lcRosterImport)

// What the roster import and roster plot pages share: the page frame, chips and the
// wording of failures.
namespace RosterScreenParts {

inline constexpr QRgb kGreen = AppTheme::Palette::green700;
inline constexpr QRgb kRed = AppTheme::Palette::red600;
inline constexpr QRgb kAmber = AppTheme::Palette::amber700;
inline constexpr QRgb kGrey = AppTheme::Palette::slate500;
inline constexpr QRgb kViolet = AppTheme::Palette::violet600;

// A page with its top bar over two pages: the content (index 0: a scrolling, centred
// column at most `maxWidth` wide) and the progress page (index 1: one spinner).
struct Page
{
    QStackedLayout *pages = nullptr;
    QVBoxLayout *content = nullptr;
    ResponsiveContentWrapper *wrapper = nullptr;
};
Page buildPage(QWidget *screen, const QString &title, int maxWidth, const QString &namePrefix);
// Wider margins from a window of 800 px up.
void fitMargins(const Page &page, int windowWidth);

// The failure in full, for the diagnostic log: a state failure reads "Bad state: " and its
// message, a roster that cannot be read its own message, a backend failure its whole text
// form (message, code, details and hint).
QString failureText(const std::exception_ptr &error);
// The failure as the pages show it: a roster that cannot be read its own message, a
// function's refusal or a state failure its sentence, anything else in the classification's
// words; never an exception's text form, a code or a database's own wording.
QString shownFailure(const std::exception_ptr &error);

// A count of a backend answer: 0 when missing or not a number.
qint64 count(const QVariantMap &map, const char *key);
// A value shown as text ("" for a missing or null one).
QString text(const QVariant &value);

// A small rounded chip: an optional icon and text in `colour` on a tint of `ground`.
QFrame *chip(const QString &icon, const QString &text, QRgb colour, QRgb ground, QWidget *parent,
             const QString &objectName);
// A white card with a 1 px (or `borderWidth`) border of `border`.
QFrame *card(QWidget *parent, const QString &objectName, QRgb border, int borderWidth = 1, QRgb ground = AppTheme::Palette::white);

} // namespace RosterScreenParts
