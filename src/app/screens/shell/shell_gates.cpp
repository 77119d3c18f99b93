/*
 * Routes each gate message through a shared, replaceable set of functions. The show functions look
 * up the current handler at each call, so a replacement takes effect from the next call, and an
 * empty handler means nothing is shown. The built-in set starts the sign-in dialogs as coroutines,
 * shows snack bars, and falls back to a small explanatory dialog for credit pickup.
 */
#include "screens/shell/shell_gates.h"

#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "screens/auth/gate_dialogs.h"
#include "services/app_state.h"
#include "widgets/app_snack_bar.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtCore/QPointer>
#include <qcoro/qcorotask.h>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace {

// A titled explanation with a way forward: the primary button opens `route` (when given)
// above the shell; "Not now" closes the dialog.
void explain(QWidget *context, const QString &title, const QString &text, const QString &actionText,
             const QString &route, const QString &icon)
{
    // Without a context widget there is nothing to open the dialog over, so the call does nothing.
    if (!context)
        return;
    ResponsiveModalOptions options;
    options.title = title;
    options.titleIcon = icon;
    options.expandBody = false;
    options.desktopMaxWidth = 460;
    // The dialog can outlive the screen that asked for it; the guarded pointer turns null when
    // that screen is destroyed.
    QPointer<QWidget> screen(context);
    // The builder captures its texts and route by value, because the button handlers it creates
    // run after explain has returned and its reference parameters may be gone.
    DesktopModalHelper::open(
        context,
        [text, actionText, route, screen](ResponsiveModal *modal) -> QWidget * {
            auto *body = new QWidget;
            body->setObjectName(QStringLiteral("gateDialogBody"));
            auto *column = Kit::column(body, {24, 4, 24, 20}, 16);
            auto *message = new QLabel(text, body);
            message->setObjectName(QStringLiteral("gateDialogText"));
            message->setWordWrap(true);
            column->addWidget(message);
            auto *actions = new QHBoxLayout;
            actions->addStretch(1);
            auto *later = new QPushButton(QStringLiteral("Not now"), body);
            later->setObjectName(QStringLiteral("gateDialogDismiss"));
            actions->addWidget(later);
            // The modal is the receiver object, so the connection ends with it and the captured
            // pointer is not used after its destruction.
            QObject::connect(later, &QPushButton::clicked, modal, [modal] { modal->dismiss(); });
            // An empty route leaves "Not now" as the only button, and actionText is then unused.
            if (!route.isEmpty()) {
                auto *go = new QPushButton(actionText, body);
                go->setObjectName(QStringLiteral("gateDialogAction"));
                actions->addWidget(go);
                QObject::connect(go, &QPushButton::clicked, modal, [modal, route, screen] {
                    // The dialog is dismissed before the push, so the new page does not open
                    // beneath it. If the screen has gone or no navigator is found, dismissing is
                    // all that happens.
                    modal->dismiss();
                    if (screen)
                        if (Navigator *navigator = SafeNavigation::navigatorOf(screen))
                            navigator->pushNamed(route);
                });
            }
            column->addLayout(actions);
            return body;
        },
        options);
}

// The registration and KYC gates are the sign-in area's dialogs. They run on their own
// and open the registration or KYC route themselves when the user chooses to.
void defaultAggregatorGate(QWidget *context, AppState &state)
{
    // The call returns without waiting for the dialog. The empty callback drops the result, and
    // context bounds the lifetime of the connection.
    if (context)
        QCoro::connect(showAggregatorGateDialog(context, state), context, [] {});
}

void defaultAgrovetGate(QWidget *context, AppState &state)
{
    if (context)
        QCoro::connect(showAgrovetGateDialog(context, state), context, [] {});
}

void defaultKycGate(QWidget *context, AppState &, const QString &featureName)
{
    // This dialog reports an optional bool, which the callback must accept even though it is
    // ignored here.
    if (context)
        QCoro::connect(showKycGateDialog(context, featureName), context, [](const std::optional<bool> &) {});
}

void defaultSnackBar(QWidget *context, const QString &text, std::chrono::milliseconds duration)
{
    AppSnackBar::showMessage(context, text, duration);
}

void defaultCreditPickup(QWidget *context, AppState &)
{
    // The pickup verification dialog belongs to the input-credit area, which installs it
    // when its pages register; without it (a test's handlers) say so rather than nothing.
    explain(context, QStringLiteral("Verify Pickup OTP"),
            QStringLiteral("Pickup verification is not available in this build. Approved requests stay in the credit "
                           "request queue."),
            {}, {}, QStringLiteral("pin"));
}

ShellGates::Handlers builtIn()
{
    // The order must follow the fields of Handlers. The aggregator, agrovet and credit pickup
    // entries share one signature, so swapping them would still compile.
    return {defaultAggregatorGate, defaultAgrovetGate, defaultKycGate, defaultSnackBar, defaultCreditPickup};
}

} // namespace

namespace ShellGates {

Handlers &handlers()
{
    // Created on the first call and shared from then on. Callers receive a reference, so assigning
    // to one field replaces that handler for the whole program.
    static Handlers installed = builtIn();
    return installed;
}

void resetHandlers()
{
    // Replaces the whole set, including a pickup handler installed since the start.
    handlers() = builtIn();
}

void showAggregatorGate(QWidget *context, AppState &state)
{
    // Calling an empty std::function throws std::bad_function_call, so each show function tests
    // its handler first.
    if (handlers().aggregatorGate)
        handlers().aggregatorGate(context, state);
}

void showAgrovetGate(QWidget *context, AppState &state)
{
    if (handlers().agrovetGate)
        handlers().agrovetGate(context, state);
}

void showKycGate(QWidget *context, AppState &state, const QString &featureName)
{
    if (handlers().kycGate)
        handlers().kycGate(context, state, featureName);
}

void showSnackBar(QWidget *context, const QString &text, std::chrono::milliseconds duration)
{
    if (handlers().snackBar)
        handlers().snackBar(context, text, duration);
}

void showCreditPickupVerification(QWidget *context, AppState &state)
{
    if (handlers().creditPickupVerification)
        handlers().creditPickupVerification(context, state);
}

} // namespace ShellGates
