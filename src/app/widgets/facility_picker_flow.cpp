/*
 * Runs the change of active facility as one coroutine: load the facilities, let the user pick one,
 * then select it and report the outcome in a coloured bar. A failed load is rethrown to the
 * caller, whereas a failed switch is reported here and yields false. The screen may disappear
 * during any wait, so it is checked again before each use.
 */
#include "widgets/facility_picker_flow.h"

#include "services/app_state.h"
#include "theme/app_theme.h"
#include "widgets/active_facility_picker.h"
#include "widgets/app_snack_bar.h"
#include "widgets/toast_widget.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>

#include <chrono>
#include <exception>

Q_LOGGING_CATEGORY(lcFacilityPicker, "kavendu.facility.picker")

namespace {

constexpr std::chrono::milliseconds kSnackDuration{4000};

void showColoured(QWidget *context, const QString &text, QRgb background)
{
    if (!context)
        return;
    // Deepened when needed, so that the white text reads at 4.5:1.
    ToastStyle style = AppSnackBar::replacingBar(context, AppTheme::readableOn(AppTheme::color(background), Qt::white));
    style.showIcon = false;
    style.maxMessageLines = 3;

    auto *bar = new ToastWidget(context, style, {}, text, &AppSnackBar::messagePlacement);
    bar->setObjectName(QStringLiteral("appSnackBar"));
    // Compares the colour passed in, not the deepened one in the style, so the tone property does
    // not depend on the contrast adjustment.
    bar->setProperty("kvTone", background == AppTheme::Color::error ? QStringLiteral("error")
                                                                      : QStringLiteral("success"));
    bar->showFor(kSnackDuration);
}

} // namespace

QString FacilityPickerFlow::defaultTitle()
{
    return QStringLiteral("Switch facility");
}

void FacilityPickerFlow::showSuccess(QWidget *context, const QString &text)
{
    showColoured(context, text, AppTheme::Color::primary);
}

void FacilityPickerFlow::showFailure(QWidget *context, const QString &text)
{
    showColoured(context, text, AppTheme::Color::error);
}

// The title is taken by value because a coroutine's reference parameters are not copied into its
// frame. `state` is such a reference and must outlive the whole flow.
QCoro::Task<bool> FacilityPickerFlow::switchActiveFacilityViaPicker(QWidget *context, AppState &state, QString title,
                                                                    bool excludeMarketingWarehouses)
{
    // Becomes null if the widget is destroyed while the coroutine is suspended.
    QPointer<QWidget> screen(context);

    QList<QVariantMap> rows;
    std::exception_ptr loadFailure;
    try {
        rows = co_await state.loadMyFacilities();
    } catch (...) {
        loadFailure = std::current_exception();
    }
    // The exception was stored so that logging and rethrowing happen outside the handler. This
    // comes before the screen check, so the caller gets the error even when the screen is gone.
    if (loadFailure) {
        // The caller decides how to show this: the flow ends with the error and shows nothing.
        qCWarning(lcFacilityPicker).noquote() << "[FacilityPicker] Could not load facilities:"
                                              << AppState::describe(loadFailure);
        std::rethrow_exception(loadFailure);
    }
    if (!screen)
        co_return false;

    const std::optional<QString> chosen =
        co_await showActiveFacilityPicker(screen, excludeMarketingWarehouses, rows, title);
    // No choice, or a screen that vanished meanwhile, ends the flow before anything is switched.
    if (!chosen || !screen)
        co_return false;

    std::exception_ptr switchFailure;
    try {
        co_await state.selectActiveFacility(*chosen);
    } catch (...) {
        switchFailure = std::current_exception();
    }
    if (switchFailure) {
        const QString reason = AppState::describe(switchFailure);
        qCWarning(lcFacilityPicker).noquote() << "[FacilityPicker] Could not switch facility:" << reason;
        if (screen)
            showFailure(screen, QStringLiteral("Could not switch facility: ") + reason);
        co_return false;
    }
    // The screen decides only whether the message appears; the switch has already succeeded, so
    // the result is true either way.
    if (screen)
        showSuccess(screen, QStringLiteral("Active facility updated."));
    co_return true;
}
