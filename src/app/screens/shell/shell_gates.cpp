#include "screens/shell/shell_gates.h"

#include "navigation/navigator.h"
#include "services/app_state.h"
#include "widgets/app_snack_bar.h"
#include "widgets/safe_navigation.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtCore/QPointer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace {

// A titled explanation with a way forward: the primary button opens `route` (when given)
// above the shell; "Not now" closes the dialog.
void explain(QWidget *context, const QString &title, const QString &text, const QString &actionText,
             const QString &route, const QString &icon)
{
    if (!context)
        return;
    ResponsiveModalOptions options;
    options.title = title;
    options.titleIcon = icon;
    options.expandBody = false;
    options.desktopMaxWidth = 460;
    QPointer<QWidget> screen(context);
    DesktopModalHelper::open(
        context,
        [text, actionText, route, screen](ResponsiveModal *modal) -> QWidget * {
            auto *body = new QWidget;
            body->setObjectName(QStringLiteral("gateDialogBody"));
            auto *column = new QVBoxLayout(body);
            column->setContentsMargins(24, 4, 24, 20);
            column->setSpacing(16);
            auto *message = new QLabel(text, body);
            message->setObjectName(QStringLiteral("gateDialogText"));
            message->setWordWrap(true);
            column->addWidget(message);
            auto *actions = new QHBoxLayout;
            actions->addStretch(1);
            auto *later = new QPushButton(QStringLiteral("Not now"), body);
            later->setObjectName(QStringLiteral("gateDialogDismiss"));
            actions->addWidget(later);
            QObject::connect(later, &QPushButton::clicked, modal, [modal] { modal->dismiss(); });
            if (!route.isEmpty()) {
                auto *go = new QPushButton(actionText, body);
                go->setObjectName(QStringLiteral("gateDialogAction"));
                actions->addWidget(go);
                QObject::connect(go, &QPushButton::clicked, modal, [modal, route, screen] {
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

void defaultAggregatorGate(QWidget *context, AppState &state)
{
    const AggregatorAccessState access = state.aggregatorAccessState();
    if (access == AggregatorAccessState::underReview) {
        explain(context, QStringLiteral("Registration under review"),
                QStringLiteral("Your facility registration is awaiting review. Aggregator operations will unlock "
                               "after approval."),
                {}, {}, QStringLiteral("hourglass"));
        return;
    }
    explain(context, QStringLiteral("Facility registration required"),
            QStringLiteral("Complete your facility registration and obtain approval before using aggregator "
                           "operations."),
            QStringLiteral("Open registration"), QStringLiteral("/aggregator/register"), QStringLiteral("lock"));
}

void defaultAgrovetGate(QWidget *context, AppState &state)
{
    switch (state.agrovetAccessState()) {
    case AgrovetAccessState::underReview:
        explain(context, QStringLiteral("Registration under review"),
                QStringLiteral("Your registration is awaiting review by a cooperative administrator. Catalog, credit, "
                               "inventory, and sync operations will unlock after approval."),
                {}, {}, QStringLiteral("hourglass"));
        return;
    case AgrovetAccessState::changesRequested:
    case AgrovetAccessState::rejected:
        explain(context, QStringLiteral("Application needs attention"),
                QStringLiteral("Review your store registration and submit it again to unlock store operations."),
                QStringLiteral("Open registration"), QStringLiteral("/agrovet/register"), QStringLiteral("warning"));
        return;
    case AgrovetAccessState::suspended:
        explain(context, QStringLiteral("Store access suspended"),
                QStringLiteral("Your store registration is not active. Contact a cooperative administrator."), {}, {},
                QStringLiteral("lock"));
        return;
    case AgrovetAccessState::notStarted:
    case AgrovetAccessState::draft:
    case AgrovetAccessState::verified:
        break;
    }
    explain(context, QStringLiteral("Complete your store registration"),
            QStringLiteral("Register your agrovet store and obtain approval to unlock catalog, credit, inventory, and "
                           "sync operations."),
            QStringLiteral("Open registration"), QStringLiteral("/agrovet/register"), QStringLiteral("store"));
}

void defaultKycGate(QWidget *context, AppState &, const QString &featureName)
{
    explain(context, QStringLiteral("KYC Verification Required"),
            QStringLiteral("Complete your KYC profile to use ") + featureName + QStringLiteral("."),
            QStringLiteral("Complete KYC"), QStringLiteral("/kyc_onboarding"), QStringLiteral("verified_user"));
}

void defaultSnackBar(QWidget *context, const QString &text, std::chrono::milliseconds duration)
{
    AppSnackBar::showMessage(context, text, duration);
}

void defaultCreditPickup(QWidget *context, AppState &)
{
    // The pickup verification dialog belongs to the input-credit area, which is not part
    // of this build yet: say so rather than doing nothing.
    explain(context, QStringLiteral("Verify Pickup OTP"),
            QStringLiteral("Pickup verification is not available in this build. Approved requests stay in the credit "
                           "request queue."),
            {}, {}, QStringLiteral("pin"));
}

ShellGates::Handlers builtIn()
{
    return {defaultAggregatorGate, defaultAgrovetGate, defaultKycGate, defaultSnackBar, defaultCreditPickup};
}

} // namespace

namespace ShellGates {

Handlers &handlers()
{
    static Handlers installed = builtIn();
    return installed;
}

void resetHandlers()
{
    handlers() = builtIn();
}

void showAggregatorGate(QWidget *context, AppState &state)
{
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
