/*
 * Turns finance failures into what the user sees: a snack bar for a failed action, a full view
 * with a retry for a failed load. The error is classified before it is shown.
 */
#include "widgets/finance_error_views.h"

#include "services/finance/finance_errors.h"
#include "widgets/app_error_state_view.h"
#include "widgets/app_snack_bar.h"
#include "widgets/shell/desktop_modal_helper.h"

void showFinanceError(QWidget *context, const std::exception_ptr &error)
{
    AppSnackBar::showError(context, FinanceErrors::classify(error));
}

void showFinanceError(QWidget *context, const QString &plainText)
{
    AppSnackBar::showError(context, FinanceErrors::classify(plainText));
}

bool finishFinanceDialog(QWidget *dialog, const std::exception_ptr &failure)
{
    if (failure) {
        if (dialog)
            showFinanceError(dialog, failure);
        return false;
    }
    // The cast of a null dialog is null too, so a dialog already gone skips the close and the call
    // still counts as a success.
    if (auto *modal = qobject_cast<ResponsiveModal *>(dialog))
        modal->closeWith(true);
    return true;
}

AppErrorStateView *financeErrorWidget(const std::exception_ptr &error, std::function<void()> reload, QWidget *parent)
{
    auto *view = new AppErrorStateView(FinanceErrors::classifyLoad(error), std::move(reload), parent);
    view->setObjectName(QStringLiteral("financeErrorView"));
    return view;
}
