/*
 * Assembles the scrolling frame, chips and cards that roster pages are made of, and turns failures
 * and backend values into text. buildPage returns plain pointers to widgets that belong to the
 * screen: callers fill the content column, switch between content and spinner through the stacked
 * layout, and hand the same Page to fitMargins when the window's width matters. The two failure
 * functions rethrow the stored exception to learn its type, one for full detail and one for the
 * wording on screen.
 */
#include "screens/imports/roster_screen_parts.h"

#include "l10n/user_error_text.h"
#include "navigation/page_flow.h"
#include "platform/backend/backend_errors.h"
#include "services/imports/roster_format_error.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "utils/backend_error_kind.h"
#include "utils/raw_error.h"
#include "utils/state_error.h"
#include "widgets/app_icon.h"
#include "widgets/busy_spinner.h"
#include "widgets/kit/kit.h"
#include "widgets/shell/responsive_content_wrapper.h"

#include <QtGui/QColor>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedLayout>
#include <QtWidgets/QVBoxLayout>

namespace RosterScreenParts {

// The prefix names the parts and is also pasted into the style rule below, so it has to be usable
// in a selector: "roster" gives rosterContent, rosterWrapper, rosterViewport and so on. Renaming
// one of those three means changing the rule with it.
Page buildPage(QWidget *screen, const QString &title, int maxWidth, const QString &namePrefix)
{
    Page page;
    auto *column = Kit::column(screen, {0, 0, 0, 0}, 0);
    column->addWidget(PageFlow::topBar(screen, title));
    auto *stackHolder = new QWidget(screen);
    page.pages = new QStackedLayout(stackHolder);
    column->addWidget(stackHolder, 1);

    auto *inner = new QWidget;
    inner->setObjectName(namePrefix + QStringLiteral("Content"));
    page.content = Kit::column(inner, {0, 0, 0, 0}, 16);
    page.wrapper = new ResponsiveContentWrapper(inner, maxWidth, QMargins(16, 16, 16, 24));
    auto *scroller = Kit::scrollArea(stackHolder, namePrefix + QStringLiteral("Scroller"), Kit::Scrolling::vertical);
    // The wrapper is built without a parent; setWidget gives it to the scroll area, which owns it
    // from here on.
    scroller->setWidget(page.wrapper);
    // Only the viewport and the page under it are see-through: a rule without a selector
    // would reach every button on the page and wipe out its fill.
    scroller->viewport()->setObjectName(namePrefix + QStringLiteral("Viewport"));
    page.wrapper->setObjectName(namePrefix + QStringLiteral("Wrapper"));
    scroller->setStyleSheet(QStringLiteral("QWidget#%1Viewport, QWidget#%1Wrapper, QWidget#%1Content { background: transparent; }")
                                .arg(namePrefix));
    // The first widget added to a stacked layout takes index 0 and is shown at once, so a new page
    // opens on its content; the busy page has to be added second to be index 1.
    page.pages->addWidget(scroller);

    auto *busy = new QWidget(stackHolder);
    busy->setObjectName(namePrefix + QStringLiteral("Busy"));
    auto *busyColumn = new QVBoxLayout(busy);
    busyColumn->addStretch(1);
    busyColumn->addWidget(new BusySpinner(36, QColor::fromRgba(AppTheme::Palette::green700), busy), 0, Qt::AlignHCenter);
    busyColumn->addStretch(1);
    page.pages->addWidget(busy);
    return page;
}

// The page must come from buildPage, since a default Page has a null wrapper. At 799 px the
// margins are the ones buildPage set; at 800 px the sides grow from 16 to 32.
void fitMargins(const Page &page, int windowWidth)
{
    const QMargins margins = windowWidth >= 800 ? QMargins(32, 24, 32, 32) : QMargins(16, 16, 16, 24);
    if (page.wrapper->layout()->contentsMargins() != margins)
        page.wrapper->layout()->setContentsMargins(margins);
}

// State failures are recognised first, then the stored exception is rethrown so that the handlers
// can pick it by type. The pointer must hold an exception, because rethrowing a null one is
// undefined.
QString failureText(const std::exception_ptr &error)
{
    if (const std::optional<QString> known = stateErrorText(error))
        return *known;
    try {
        std::rethrow_exception(error);
    } catch (const RosterFormatError &format) {
        return format.message();
    } catch (const PostgrestException &refusal) {
        // One arg call fills the four places in a single pass, so a message that itself contains
        // "%2" is kept as it stands.
        return QStringLiteral("PostgrestException(message: %1, code: %2, details: %3, hint: %4)")
            .arg(refusal.message(), refusal.code, refusal.details, refusal.hint);
    } catch (...) {
    }
    // Reached for types without a handler of their own; the empty catch ends the rethrow, and the
    // pointer still holds the exception.
    return RawError::fromExceptionPtr(error, backendErrorKind(error)).text();
}

// A null pointer gives an empty text here, so it can be called without testing for a failure
// first.
QString shownFailure(const std::exception_ptr &error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const RosterFormatError &format) {
        return format.message();
    } catch (...) {
    }
    return UserErrorText::ownWordsOrClassified(error, QStringLiteral("Farmer roster import"));
}

// Text that reads as a number converts too: "12" gives 12, "abc" gives 0. The caller can't tell
// such a 0 from a real one.
qint64 count(const QVariantMap &map, const char *key)
{
    bool ok = false;
    const qint64 value = map.value(QLatin1String(key)).toLongLong(&ok);
    return ok ? value : 0;
}

QString text(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    return value.toString();
}

// The ground's own alpha is ignored: its red, green and blue go into the rule with a fixed alpha
// of 28 out of 255, about 11 %. The selector uses the object name, so the rule stays off the
// caption inside.
QFrame *chip(const QString &icon, const QString &text, QRgb colour, QRgb ground, QWidget *parent,
             const QString &objectName)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(objectName);
    const QColor tint = QColor::fromRgba(ground);
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: rgba(%2, %3, %4, 28); border-radius: 11px; }")
                             .arg(objectName)
                             .arg(tint.red())
                             .arg(tint.green())
                             .arg(tint.blue()));
    auto *row = Kit::row(frame, {9, 3, 10, 3}, 5);
    if (!icon.isEmpty()) {
        auto *mark = new QLabel(frame);
        mark->setPixmap(AppIcon::pixmap(icon, 14, QColor::fromRgba(colour)));
        row->addWidget(mark);
    }
    // The caption's colour is worked out against the same tint the frame is painted with, so the
    // two alphas of 28 must change together. The icon keeps the colour as given.
    QLabel *caption =
        Kit::text(text,
                  {12, 600,
                   QColor::fromRgba(
                       AppTheme::readableOn(QColor::fromRgba(colour), QColor(tint.red(), tint.green(), tint.blue(), 28)).rgba())},
                  frame, Kit::TextLook::plain);
    caption->setObjectName(objectName + QStringLiteral("Text"));
    row->addWidget(caption);
    frame->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return frame;
}

// Colours are written as #rrggbb, which drops their alpha, so a translucent border or ground comes
// out opaque.
QFrame *card(QWidget *parent, const QString &objectName, QRgb border, int borderWidth, QRgb ground)
{
    auto *frame = Kit::styledFrame(parent, objectName, QStringLiteral("QFrame#%1 { background: %2; border: %3px solid %4; border-radius: 12px; }")
                             .arg(objectName, QColor::fromRgba(ground).name())
                             .arg(borderWidth)
                             .arg(QColor::fromRgba(border).name()));
    return frame;
}

} // namespace RosterScreenParts
