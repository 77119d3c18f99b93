#pragma once

#include "theme/app_theme.h"
#include "theme/palette.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtGui/qrgb.h>
#include <QtWidgets/QPushButton>

#include <functional>
#include <optional>

class BusySpinner;
class QAbstractButton;
class QComboBox;
class QFrame;
class QLabel;
class QLayout;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class ResponsiveModal;

// The building blocks the season policy and partnership screens share.
namespace PolicyUi {

// Text tones, readable at 4.5:1 on white and the light containers.
inline constexpr QRgb kGreen = AppTheme::Color::successText; // success snack bars, ready marks
inline constexpr QRgb kRed = AppTheme::Color::dangerText;    // failure snack bars, blockers
inline constexpr QRgb kAmber = AppTheme::Color::warningText; // warnings
inline constexpr QRgb kSlate = AppTheme::Palette::slate500;   // secondary text
inline constexpr QRgb kSlateDark = AppTheme::Palette::slate600;
inline constexpr QRgb kDark = AppTheme::Palette::slate900;
inline constexpr QRgb kDarkGreen = AppTheme::Palette::green800; // section titles
inline constexpr QRgb kBrandGreen = AppTheme::Palette::green700;

// Snack bars of these screens (4 s): green, red, or the default dark bar. A page that
// keeps buttons at its bottom names that area with setSnackBarFloor(); the coloured bars
// then float above it instead of covering its buttons.
void setSnackBarFloor(QWidget *page, QWidget *bottomArea);
// Returns the bar (none when the context is gone).
QWidget *showSuccess(QWidget *context, const QString &text);
// The failure's notice and the plain notice (none without a context), for a caller that ties
// its life to a condition, such as a refusal that goes once it is met.
QWidget *showFailure(QWidget *context, const QString &text);
QWidget *showNotice(QWidget *context, const QString &text);

QLabel *label(const QString &text, int pixelSize, int weight, QRgb color, QWidget *parent);
// A white card with a light border and rounded corners.
QFrame *card(QWidget *parent, const QString &objectName = QStringLiteral("policyCard"));
// The page's top bar: a back arrow (shown while a page lies below, it leaves the page
// without a result), the title and, under it, an optional second line.
QFrame *topBar(QWidget *page, const QString &title, QLabel **titleLabel = nullptr, QLabel **subtitle = nullptr);
// The red-tinted box with an error mark in which a form shows its validation message
// (hidden until setValidationText gives one).
QFrame *validationBox(QWidget *parent);
void setValidationText(QFrame *box, const std::optional<QString> &text);
// The style sheet of a compact button on a card: filled green, or outlined.
QString compactButtonStyle(bool filled);
// A scroll area without a frame whose content is `content`.
QScrollArea *scroller(QWidget *content, QWidget *parent);
// A row of `strip` (chips, cards) that scrolls sideways when the page is narrower than it:
// as tall as the strip plus `barRoom` for the scroll bar, on the page's own background.
QScrollArea *sidewaysScroller(QWidget *strip, const QString &objectName, QWidget *parent, int barRoom = 12);
// Gives a scroller's rebuilt content its full height now. Left to itself the scroll area
// resizes the content a few event-loop turns after the new layout asks, and until then every
// row is squeezed into the old content's height.
void fitScrolledContent(QScrollArea *area);
// Deletes every item of a layout (widgets included).
void clearLayout(QLayout *layout);
// Once the person types into a text field of `body` or picks in one of its drop-downs, a
// press outside `modal` (or Escape) no longer closes it: only its own buttons do, so that
// what was entered is not lost by a stray click.
void holdWhenEdited(ResponsiveModal *modal, QWidget *body);

// A labelled text field: the label above, the field, and a help line below when given.
// `prefix` and `suffix` stand inside the field ("KES ", "days").
struct Field {
    QWidget *box = nullptr;
    QLineEdit *edit = nullptr;
    QLabel *help = nullptr;
};
Field textField(QWidget *parent, const QString &objectName, const QString &labelText, const QString &text,
                const QString &helpText = {}, const QString &prefix = {}, const QString &suffix = {});
// A labelled drop-down over codes shown by `labelOf`; the current code selected.
struct Choice {
    QWidget *box = nullptr;
    QComboBox *combo = nullptr;
};
Choice choiceField(QWidget *parent, const QString &objectName, const QString &labelText, const QStringList &codes,
                   const std::function<QString(const QString &)> &labelOf, const QString &current);
// The code of the drop-down's current entry.
QString choiceCode(const QComboBox *combo);

// A switch line: the title (and, when given, a second line under it) at the left, an on/off
// switch at the right. The switch is a checkable button named `objectName`.
struct Switch {
    QWidget *box = nullptr;
    QAbstractButton *toggle = nullptr;
    QLabel *title = nullptr;
};
Switch switchField(QWidget *parent, const QString &objectName, const QString &title, bool on,
                   const QString &subtitle = {});

// A push button that shows a small spinner instead of its text while busy.
class BusyButton : public QPushButton
{
    Q_OBJECT
public:
    BusyButton(const QString &text, QWidget *parent = nullptr);
    void setBusy(bool busy);
    void setCaption(const QString &caption);
    bool isBusy() const { return m_busy; }
    // The caption as set (also while the spinner shows).
    const QString &caption() const { return m_caption; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_caption;
    bool m_busy = false;
    BusySpinner *m_spinner = nullptr;
};

// Opens a page on the window's navigator over `opener`; `onResult` runs with the value
// the page closes with, only while `opener` still exists.
void pushPage(QWidget *opener, const QString &name, std::function<QWidget *(QWidget *parent)> builder,
              std::function<void(const QVariant &result)> onResult = {});
// Leaves `page` with `result` (nothing when it is no longer the top page).
void closePage(QWidget *page, const QVariant &result = {});

} // namespace PolicyUi
