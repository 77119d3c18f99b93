/*
 * Gives the policy screens their common widgets, notices and page changes. Much of it passes
 * straight on to Kit with the look or object name fixed, so a change there reaches these screens
 * too. The field builders create a box under the given parent and return pointers to the parts a
 * caller needs later; the widgets stay owned by their Qt parents. Choices travel as codes:
 * choiceField stores them as item data and choiceCode reads the selected one back. Pages open and
 * close through SafeNavigation and the Navigator it finds, with QPointer guards where a callback
 * may outlive a page.
 */
#include "screens/aggregator/policy/policy_ui.h"

#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "screens/aggregator/readiness/readiness_panels.h"
#include "theme/app_theme.h"
#include "widgets/affix_line_edit.h"
#include "widgets/app_snack_bar.h"
#include "widgets/busy_spinner.h"
#include "widgets/button_caption.h"
#include "widgets/kit/kit.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/shell_icon.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace {

QLabel *policyFieldLabel(const QString &text, QWidget *parent)
{
    return PolicyUi::label(text, 13, 600, AppTheme::Palette::slate700, parent);
}

} // namespace

namespace PolicyUi {

// policyFloatingButton sets the same floor through Kit, so a page with that button is already
// covered.
void setSnackBarFloor(QWidget *page, QWidget *bottomArea)
{
    Kit::setNoticeFloor(page, bottomArea);
}

QWidget *showSuccess(QWidget *context, const QString &text)
{
    return Kit::colouredNotice(context, text, kGreen);
}

QWidget *showFailure(QWidget *context, const QString &text)
{
    return Kit::colouredNotice(context, text, kRed);
}

QWidget *showNotice(QWidget *context, const QString &text)
{
    return Kit::colouredNotice(context, text, AppTheme::Palette::gray800);
}

// `color` must carry its alpha byte: fromRgba() honours it, so 0xff336699 is opaque while
// 0x00336699 would be fully transparent.
QLabel *label(const QString &text, int pixelSize, int weight, QRgb color, QWidget *parent)
{
    return Kit::text(text, {pixelSize, weight, QColor::fromRgba(color)}, parent, Kit::TextLook::plain);
}

QFrame *card(QWidget *parent, const QString &objectName)
{
    return Kit::card(parent, objectName, Kit::CardLooks::standard(), Kit::CardScope::objectName);
}

// `titleLabel` and `subtitle` are optional outputs; pass null for a label that need not be changed
// later.
QFrame *topBar(QWidget *page, const QString &title, QLabel **titleLabel, QLabel **subtitle)
{
    Kit::TopBarLook look;
    look.objectName = QStringLiteral("policyTopBar");
    look.back = Kit::BackButton::glyph;
    look.margins = QMargins(8, 6, 12, 6);
    look.subtitle = true;
    const Kit::TopBar bar = Kit::topBar(title, page, look);
    QPushButton *back = bar.back;
    QPointer<QWidget> guard(page);
    // The bar is the connection's context, so the handler goes away with it; the guard turns null
    // if the page is destroyed first.
    QObject::connect(back, &QPushButton::clicked, bar.bar, [guard] { closePage(guard); });
    if (titleLabel)
        *titleLabel = bar.title;
    if (subtitle)
        *subtitle = bar.subtitle;
    // Whether a page lies below is known once the page sits in the navigator.
    back->setVisible(false);
    QPointer<QPushButton> backGuard(back);
    // The queued call runs on a later pass of the event loop, after the code now building the page
    // has returned. It runs once and is dropped if the bar is destroyed before.
    QMetaObject::invokeMethod(
        bar.bar,
        [backGuard, guard] {
            if (!backGuard || !guard)
                return;
            Navigator *navigator = SafeNavigation::navigatorOf(guard);
            // Index 0 is the bottom page, with nothing to go back to, so the button stays hidden;
            // from index 1 on it shows. A page outside a navigator has no button either.
            backGuard->setVisible(navigator && navigator->indexOf(guard) > 0);
        },
        Qt::QueuedConnection);
    return bar.bar;
}

QFrame *validationBox(QWidget *parent)
{
    return Kit::errorBox(parent);
}

void setValidationText(QFrame *box, const std::optional<QString> &text)
{
    Kit::setErrorBoxText(box, text);
}

QString compactButtonStyle(bool filled)
{
    return Kit::compactButtonStyle(filled);
}

// The viewport has the same name as in showPolicyCardList, so a lookup or style rule by that name
// covers both.
QScrollArea *scroller(QWidget *content, QWidget *parent)
{
    return Kit::verticalScroller(content, parent, QStringLiteral("policyScrollViewport"));
}

QScrollArea *sidewaysScroller(QWidget *strip, const QString &objectName, QWidget *parent, int barRoom)
{
    return Kit::sidewaysScroller(strip, objectName, parent, barRoom);
}

void fitScrolledContent(QScrollArea *area)
{
    Kit::fitScrolledContent(area);
}

void holdWhenEdited(ResponsiveModal *modal, QWidget *body)
{
    Kit::holdWhenEdited(modal, body);
}

void clearLayout(QLayout *layout)
{
    Kit::clearLayout(layout);
}

// The edit gets `objectName` itself, while its box and help label add "Box" and "Help" to it. The
// text is set before the caller receives the edit, so filling it cannot trigger the caller's own
// handlers. `help` is assigned only when there is a help text.
Field textField(QWidget *parent, const QString &objectName, const QString &labelText, const QString &text,
                const QString &helpText, const QString &prefix, const QString &suffix)
{
    Field field;
    field.box = new QWidget(parent);
    field.box->setObjectName(objectName + QStringLiteral("Box"));
    auto *column = new QVBoxLayout(field.box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    if (!labelText.isEmpty())
        column->addWidget(policyFieldLabel(labelText, field.box));
    field.edit = new AffixLineEdit(prefix, suffix, field.box);
    field.edit->setObjectName(objectName);
    field.edit->setText(text);
    column->addWidget(field.edit);
    if (!helpText.isEmpty()) {
        field.help = label(helpText, 12, 400, kSlate, field.box);
        field.help->setObjectName(objectName + QStringLiteral("Help"));
        column->addWidget(field.help);
    }
    return field;
}

// `labelOf` is called for each code without a check, so it must hold a function. With codes {a, b}
// and current c, c is appended at index 2 and selected.
Choice choiceField(QWidget *parent, const QString &objectName, const QString &labelText, const QStringList &codes,
                   const std::function<QString(const QString &)> &labelOf, const QString &current)
{
    Choice choice;
    choice.box = new QWidget(parent);
    choice.box->setObjectName(objectName + QStringLiteral("Box"));
    auto *column = new QVBoxLayout(choice.box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    if (!labelText.isEmpty())
        column->addWidget(policyFieldLabel(labelText, choice.box));
    choice.combo = new QComboBox(choice.box);
    choice.combo->setObjectName(objectName);
    for (const QString &code : codes)
        choice.combo->addItem(labelOf(code), code);
    // A stored code the list does not offer stays as it is rather than being replaced
    // by the first entry.
    if (!current.isEmpty() && choice.combo->findData(current) < 0)
        choice.combo->addItem(labelOf(current), current);
    const int index = choice.combo->findData(current);
    // An empty `current` that matches no code leaves the combo on its first entry, which Qt
    // selects when an item is added to an empty combo.
    if (index >= 0)
        choice.combo->setCurrentIndex(index);
    column->addWidget(choice.combo);
    return choice;
}

// Reads the stored code, not the visible label, so labels can be reworded without affecting what
// is saved. A null combo or one without a selection gives an empty string.
QString choiceCode(const QComboBox *combo)
{
    return combo ? combo->currentData().toString() : QString();
}

Switch switchField(QWidget *parent, const QString &objectName, const QString &title, bool on, const QString &subtitle)
{
    Switch out;
    out.box = new QWidget(parent);
    out.box->setObjectName(objectName + QStringLiteral("Box"));
    auto *row = new QHBoxLayout(out.box);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    out.title = label(title, 14, 600, kDark, out.box);
    out.title->setObjectName(objectName + QStringLiteral("Title"));
    texts->addWidget(out.title);
    if (!subtitle.isEmpty())
        texts->addWidget(label(subtitle, 12, 400, kSlate, out.box));
    row->addLayout(texts, 1);
    auto *toggle = new ReadinessSwitch(out.box);
    toggle->setObjectName(objectName);
    toggle->setChecked(on);
    // The title is a separate label, so the toggle needs it as its accessible name for screen
    // readers.
    toggle->setAccessibleName(title);
    row->addWidget(toggle, 0, Qt::AlignVCenter);
    out.toggle = toggle;
    return out;
}

// `m_caption` keeps the text as given, because the button's own text is the buttonCaption() form
// and is emptied while busy.
BusyButton::BusyButton(const QString &text, QWidget *parent)
    : QPushButton(buttonCaption(text), parent)
    , m_caption(text)
{
}

// Swaps the caption for a spinner and back; the enabled state is not touched. Calls are not
// counted: after two setBusy(true), one setBusy(false) ends the busy look.
void BusyButton::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    if (busy) {
        // The spinner is made on first use and then only hidden and shown again; as a child it is
        // deleted with the button.
        if (!m_spinner) {
            m_spinner = new BusySpinner(18, QColor::fromRgba(kSlate), this);
        }
        setText(QString());
        // Centres the 18 px spinner: a button of 120 by 40 puts it at (51, 11).
        m_spinner->move((width() - 18) / 2, (height() - 18) / 2);
        m_spinner->show();
    } else {
        if (m_spinner)
            m_spinner->hide();
        setText(buttonCaption(m_caption));
    }
}

// While busy the new caption is only stored; it appears once setBusy(false) restores the text.
void BusyButton::setCaption(const QString &caption)
{
    m_caption = caption;
    if (!m_busy)
        setText(buttonCaption(caption));
}

void BusyButton::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    // The spinner is in no layout, so it has to be centred again by hand at each new size, even
    // while hidden.
    if (m_spinner)
        m_spinner->move((width() - 18) / 2, (height() - 18) / 2);
}

// Without a navigator above `opener` nothing opens and `onResult` is not called. `onResult` may be
// empty, and a result that arrives after the opener is destroyed is dropped, so the callback may
// use the opener's members.
void pushPage(QWidget *opener, const QString &name, std::function<QWidget *(QWidget *parent)> builder,
              std::function<void(const QVariant &result)> onResult)
{
    Navigator *navigator = SafeNavigation::navigatorOf(opener);
    if (!navigator)
        return;
    QPointer<QWidget> guard(opener);
    navigator->pushPage(name, std::move(builder), [guard, onResult](const QVariant &result) {
        if (guard && onResult)
            onResult(result);
    });
}

// `result` goes along to popOrReplace, together with the dashboard route as the replacement.
void closePage(QWidget *page, const QVariant &result)
{
    SafeNavigation::popOrReplace(page, QStringLiteral("/dashboard"), result);
}

} // namespace PolicyUi
