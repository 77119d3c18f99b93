/*
 * Builds the bodies of the account page's modals: a notice, a legal text, the language choice and
 * the lock or sign-out question. Each show function hands DesktopModalHelper::open a builder
 * lambda, which makes a panel without a parent, fills its single column from top to bottom and
 * returns it to the modal. The lambdas copy the texts, flags and callbacks they use, so nothing is
 * kept here between two calls. A button reports its choice through the callback, where there is
 * one, and then dismisses the modal. The first three share one set of sheet options, while the
 * lock question sets its own.
 */
#include "screens/more/more_sheets.h"
#include "services/auth/lock_texts.h"
#include "theme/palette.h"

#include "widgets/app_icon.h"
#include "widgets/pictograms.h"

#include "screens/more/more_components.h"
#include "theme/app_theme.h"
#include "widgets/button_caption.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QScrollArea>

#include <memory>

// The order matters: byName() falls back to the first entry, so English has to stay at the front
// and the list must not become empty.
QList<MoreLanguageOption> MoreLanguageOption::all()
{
    // The flag is looked up by a region code, which differs from the language code beside it: EN
    // takes the flag of GB, SW that of KE.
    return {{QStringLiteral("EN"), QStringLiteral("English"), Pictograms::flagEmoji(QStringLiteral("GB"))},
            {QStringLiteral("SW"), QStringLiteral("Kiswahili"), Pictograms::flagEmoji(QStringLiteral("KE"))}};
}

// Compares the full name exactly, including case, and not the code. "Kiswahili" gives the SW
// option, while "SW", "kiswahili" or an empty name match nothing and give English.
MoreLanguageOption MoreLanguageOption::byName(const QString &name)
{
    const QList<MoreLanguageOption> options = all();
    for (const MoreLanguageOption &o : options) {
        if (o.name == name)
            return o;
    }
    return options.first();
}

namespace MoreSheets {

namespace {

// The wide closing button of the notice and the legal sheet. The background goes into the style
// sheet as it stands, so it has to be a finished CSS colour; callers pass their %name colours
// through AppTheme::sheet() first.
QPushButton *fullButton(const QString &text, const char *name, const QString &background, QWidget *parent)
{
    auto *b = new QPushButton(buttonCaption(text), parent);
    b->setObjectName(QLatin1String(name));
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 14px; "
                                    "min-height: 48px; font-weight: 700; font-size: 15px; }")
                         .arg(background));
    return b;
}

// The column of a sheet's or dialog's own body: it stands in from the card's edges as the
// modal's header and action row do, instead of the style's narrow default.
QVBoxLayout *panelColumn(QWidget *panel)
{
    auto *column = Kit::column(panel, {20, 4, 20, 16});
    return column;
}

} // namespace

// The More screen's notices and pickers are bottom sheets at every width (at most 640 px
// wide and centred on a wide window); its lock / sign-out choice is a dialog at every width.
static ResponsiveModalOptions moreSheetOptions()
{
    ResponsiveModalOptions options;
    options.alwaysSheet = true;
    return options;
}

// The approved flag changes just the icon, its colour and the property on it; title and body are
// shown as given, so the caller must pass wording that fits the flag.
void showLockNotice(QWidget *context, const QString &title, const QString &body, bool approved)
{
    DesktopModalHelper::open(context, [=](ResponsiveModal *modal) -> QWidget * {
        auto *panel = new QWidget();
        panel->setObjectName(QStringLiteral("moreLockNotice"));
        auto *column = panelColumn(panel);
        column->setSpacing(14);
        auto *row = new QHBoxLayout();
        auto *icon = MoreIcon::label(approved ? QStringLiteral("verified") : QStringLiteral("hourglass"), 26,
                                     approved ? MoreColors::green : MoreColors::blue, panel);
        icon->setObjectName(QStringLiteral("lockNoticeIcon"));
        icon->setProperty("approved", approved);
        // The icon has no stretch and the title has 1, so a long title wraps in the width left
        // beside the icon.
        row->addWidget(icon);
        row->addWidget(moreWrappedText(title, "lockNoticeTitle", AppTheme::sheet(QStringLiteral("font-size: 18px; font-weight: 800; color: %slate900;")),
                               panel),
                       1);
        column->addLayout(row);
        column->addWidget(moreWrappedText(body, "lockNoticeBody", AppTheme::sheet(QStringLiteral("color: %slate600; font-size: 14px;")), panel));
        auto *ok = fullButton(QStringLiteral("Understand"), "lockNoticeUnderstand", AppTheme::sheet(QStringLiteral("%slate900")), panel);
        // The modal is the connection's context object, so the connection ends with the modal and
        // the captured pointer is not used after it.
        QObject::connect(ok, &QPushButton::clicked, modal, [modal] { modal->dismiss(); });
        column->addWidget(ok);
        return panel;
    }, moreSheetOptions());
}

void showLegal(QWidget *context, const QString &title, const QString &text)
{
    ResponsiveModalOptions options = moreSheetOptions();
    DesktopModalHelper::open(
        context,
        [=](ResponsiveModal *modal) -> QWidget * {
            auto *panel = new QWidget();
            panel->setObjectName(QStringLiteral("moreLegalSheet"));
            // The window is looked up when the builder runs, so the sheet is sized from the window
            // as it is then. A null context is allowed and leads to the fixed height below.
            const QWidget *window = context ? context->window() : nullptr;
            // Asks for three quarters of the window height less 60 px, so that even a short text
            // opens a tall sheet. A window 800 px high gives 800 * 0.75 - 60 = 540; without a
            // window the minimum is 400.
            panel->setMinimumHeight(window ? int(window->height() * 0.75) - 60 : 400);
            auto *column = panelColumn(panel);
            column->setSpacing(12);
            auto *row = new QHBoxLayout();
            QLabel *icon = MoreIcon::label(QStringLiteral("gavel"), 22, MoreColors::green, panel);
            icon->setObjectName(QStringLiteral("legalIcon"));
            row->addWidget(icon);
            auto *heading = new QLabel(title, panel);
            heading->setObjectName(QStringLiteral("legalTitle"));
            heading->setStyleSheet(AppTheme::sheet(QStringLiteral("font-size: 18px; font-weight: 800; color: %slate900;")));
            row->addWidget(heading, 1);
            column->addLayout(row);
            auto *line = new QFrame(panel);
            line->setFixedHeight(1);
            line->setStyleSheet(AppTheme::sheet(QStringLiteral("background: %slate200;")));
            column->addWidget(line);
            auto *scroll = Kit::scrollArea(panel);
            // The text starts at the top of its area, as a document reads; the label is not
            // stretched to the area's height with its lines floating in the middle.
            QLabel *legalText = moreWrappedText(text, "legalText", AppTheme::sheet(QStringLiteral("color: %slate700; font-size: 14px; background: transparent;")), scroll);
            legalText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            // The scroll area takes ownership of the label here, and a long text scrolls inside it
            // while heading and Close button stay in place.
            scroll->setWidget(legalText);
            scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
            // The viewport is a widget of its own and would still paint its background over the
            // sheet if only the scroll area were transparent.
            scroll->viewport()->setAutoFillBackground(false);
            // The stretch of 1 gives the text the height left over by the heading, the line and
            // the button.
            column->addWidget(scroll, 1);
            auto *close = fullButton(QStringLiteral("Close"), "legalClose", AppTheme::sheet(QStringLiteral("%green700")), panel);
            QObject::connect(close, &QPushButton::clicked, modal, [modal] { modal->dismiss(); });
            column->addWidget(close);
            return panel;
        },
        options);
}

// Calls onPick with the name of the tapped language, also when it is the current one; closing the
// sheet in another way calls nothing. If current matches no option, no row is marked.
void showLanguagePicker(QWidget *context, const QString &current, std::function<void(const QString &)> onPick)
{
    DesktopModalHelper::open(context, [=](ResponsiveModal *modal) -> QWidget * {
        auto *panel = new QWidget();
        panel->setObjectName(QStringLiteral("moreLanguageSheet"));
        auto *column = panelColumn(panel);
        column->setSpacing(10);
        column->addWidget(moreWrappedText(QStringLiteral("Select Language"), "languageSheetTitle",
                                  AppTheme::sheet(QStringLiteral("font-size: 18px; font-weight: 800; color: %slate900;")), panel));
        for (const MoreLanguageOption &option : MoreLanguageOption::all()) {
            // Matched by name, as in byName(), so the caller must pass the language's name and not
            // its code.
            const bool selected = option.name == current;
            auto *button = new QPushButton(panel);
            button->setObjectName(QStringLiteral("languageOption_") + option.code);
            button->setCheckable(true);
            button->setChecked(selected);
            button->setIcon(Pictograms::icon(option.flag, 16));
            button->setIconSize(QSize(24, 16));
            button->setText(QStringLiteral("  ") + option.name);
            if (selected) {
                // A push button draws its own icon and text at the left, so the tick is a child
                // label in a layout laid over the button. The stretch pushes it to the right edge,
                // 14 px in.
                auto *inside = Kit::row(button, {0, 0, 14, 0});
                inside->addStretch(1);
                inside->addWidget(AppIcon::label(QStringLiteral("check"), 18, QColor(AppTheme::Palette::green700), button));
            }
            // The three values are filled in by a single arg() call. The selected row gets a green
            // text, a 2 px accent border and weight 800; the others get slate, 1 px and 500.
            button->setStyleSheet(
                QStringLiteral("QPushButton { text-align: left; padding: 12px 16px; border-radius: 14px; font-size: 15px; "
                               "background: white; color: %1; border: %2; font-weight: %3; }")
                    .arg(selected ? AppTheme::sheet(QStringLiteral("%green700")) : AppTheme::sheet(QStringLiteral("%slate900")),
                         selected ? QStringLiteral("2px solid ") + AppTheme::cssColor(AppTheme::Color::accent) : AppTheme::sheet(QStringLiteral("1px solid %slate200")),
                         selected ? QStringLiteral("800") : QStringLiteral("500")));
            // Copied for the click handler, which runs long after the loop variable and the list
            // behind it are gone.
            const QString name = option.name;
            QObject::connect(button, &QPushButton::clicked, modal, [modal, onPick, name] {
                // The choice is reported before the sheet is dismissed. An empty callback is
                // accepted, and the tap then just closes the sheet.
                if (onPick)
                    onPick(name);
                modal->dismiss();
            });
            column->addWidget(button);
        }
        return panel;
    }, moreSheetOptions());
}

// Both the buttons and the modal's finished signal report through one shared answer function, and
// the first report wins. That way a dismissal without a button still counts as cancel, while a
// button's choice is not followed by a second call.
void showLogoutDialog(QWidget *context, bool fingerprintCheck, std::function<void(LogoutChoice)> onChoice)
{
    // Held by shared_ptr because the answer lambda is copied into each button's handler and into
    // the finished handler. With a plain bool every copy would have its own flag, and signing out
    // would be followed by a cancel.
    auto answered = std::make_shared<bool>(false);
    auto answer = [answered, onChoice](LogoutChoice choice) {
        if (*answered)
            return;
        *answered = true;
        if (onChoice)
            onChoice(choice);
    };
    ResponsiveModalOptions options;
    options.desktopMaxWidth = 480;
    options.alwaysDialog = true;
    ResponsiveModal *modal = DesktopModalHelper::open(
        context,
        [=](ResponsiveModal *modal) -> QWidget * {
            auto *panel = new QWidget();
            panel->setObjectName(QStringLiteral("moreLogoutDialog"));
            auto *column = panelColumn(panel);
            column->setSpacing(12);
            column->addWidget(moreWrappedText(QStringLiteral("Secure this device"), "logoutTitle",
                                      AppTheme::sheet(QStringLiteral("font-size: 18px; font-weight: 800; color: %slate900;")), panel));
            column->addWidget(moreWrappedText(LockTexts::lockKeepsAccount(fingerprintCheck),
                                      "logoutText", AppTheme::sheet(QStringLiteral("color: %slate600; font-size: 14px;")), panel));
            const QWidget *window = context ? context->window() : nullptr;
            // Below 420 px the three actions are stacked, otherwise they stand in a row: a window
            // of 400 px stacks them, one of exactly 420 does not. Without a window they go in a
            // row.
            auto *actions = new QBoxLayout(window && window->width() < 420 ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
            // Placed ahead of the buttons, the stretch pushes them to the right end of the row.
            actions->addStretch(1);
            // Captures by reference, which holds because it is called just below, inside this
            // builder. The click handler outlives the builder and therefore copies the modal, the
            // answer function and the choice.
            auto add = [&](const QString &text, const char *name, const QString &color, bool bold, LogoutChoice choice) {
                auto *b = new QPushButton(text, panel);
                b->setObjectName(QLatin1String(name));
                b->setFlat(true);
                b->setCursor(Qt::PointingHandCursor);
                b->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-weight: %2; background: transparent; "
                                                "border: none; padding: 8px 12px; min-height: 0px; }")
                                     .arg(color, bold ? QStringLiteral("800") : QStringLiteral("500")));
                QObject::connect(b, &QPushButton::clicked, modal, [modal, answer, choice] {
                    // The answer has to come before dismiss(): the finished signal reports cancel,
                    // and if it arrived first the user's real choice would be dropped.
                    answer(choice);
                    modal->dismiss();
                });
                actions->addWidget(b);
            };
            add(QStringLiteral("Cancel"), "logoutCancel", AppTheme::sheet(QStringLiteral("%slate500")), false, LogoutChoice::cancel);
            add(QStringLiteral("Sign out device"), "logoutSignOut", AppTheme::sheet(QStringLiteral("%red600")), true, LogoutChoice::signOut);
            add(QStringLiteral("Lock app"), "logoutLock", AppTheme::sheet(QStringLiteral("%green700")), true, LogoutChoice::lock);
            column->addLayout(actions);
            return panel;
        },
        options);
    // Catches a dialog closed without a button. After a button the flag is already set and this
    // cancel is ignored. The modal pointer can be null, and then there is no signal to connect to.
    if (modal)
        QObject::connect(modal, &ResponsiveModal::finished, modal, [answer](const std::optional<QVariant> &) {
            answer(LogoutChoice::cancel);
        });
}

} // namespace MoreSheets
