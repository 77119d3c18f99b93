#pragma once

// What the facility readiness page's views and changes share: failures in words, a backend
// change run on its own or from a small dialog, the choices of its forms.

#include "screens/aggregator/readiness/facility_readiness_screen.h"

#include "l10n/user_error_text.h"
#include "platform/clock.h"
#include "screens/aggregator/readiness/readiness_dialogs.h"
#include "screens/aggregator/readiness/readiness_panels.h"
#include "screens/auth/gate_dialogs.h"
#include "services/app_state.h"
#include "services/exporter/exporter_errors.h"
#include "services/readiness/readiness_log.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/app_icon.h"
#include "widgets/busy_spinner.h"
#include "widgets/button_caption.h"
#include "widgets/date_picker_dialog.h"
#include "widgets/kit/kit.h"
#include "widgets/pull_to_refresh.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedLayout>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <memory>

namespace FacilityReadinessBlocks {

inline constexpr QRgb kScreenGreen = AppTheme::Palette::green700;

inline QString screenFullText(const std::exception_ptr &error)
{
    return ExporterErrors::fullText(error);
}

inline QString screenFailureText(const std::exception_ptr &error)
{
    return readinessFailureText(error);
}

// How a backend change went: its failure, empty when it went through. (A task's value
// cannot be an exception_ptr itself.)
struct ScreenOutcome {
    std::exception_ptr failure;
};

// Runs a backend change and hands back how it went.
inline QCoro::Task<ScreenOutcome> screenAttempt(std::function<QCoro::Task<>()> change)
{
    ScreenOutcome outcome;
    try {
        co_await change();
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

// Runs a backend change from inside a small dialog: busy while it runs, closed as
// confirmed on success, the error in red (and the dialog open again) on failure.
inline QCoro::Task<> screenRunInForm(QPointer<ReadinessFormDialog> form, std::function<QCoro::Task<>()> call, QString busyCaption)
{
    if (!form)
        co_return;
    form->setBusy(true, busyCaption);
    const ScreenOutcome outcome = co_await screenAttempt(call);
    const std::exception_ptr failure = outcome.failure;
    if (!form)
        co_return;
    if (failure) {
        form->setBusy(false);
        Kit::colouredNotice(form, screenFailureText(failure), AppTheme::Color::dangerText);
        co_return;
    }
    form->confirmClose();
}

inline QCoro::Task<> screenDiscardText(QCoro::Task<QString> task)
{
    co_await std::move(task);
}

// The storage settings and, when one is kept, the default grade; the first call stays
// stored when the second fails.
inline QCoro::Task<> screenSaveStorageSettings(AppState *state, QString locationId, QString method, QString purpose,
                                        std::optional<QString> grade)
{
    co_await state->setFacilityStorageLocationSettings(locationId, method, purpose);
    if (grade)
        co_await state->setFacilityGradeStorageDefault(*grade, locationId);
}

inline QList<QPair<QString, QString>> screenCoffeeFormChoices()
{
    return {{QStringLiteral("coffee_cherry"), QStringLiteral("Fresh cherry")},
            {QStringLiteral("wet_parchment"), QStringLiteral("Wet parchment")},
            {QStringLiteral("dry_parchment"), QStringLiteral("Dry parchment")},
            {QStringLiteral("green_coffee_beans"), QStringLiteral("Green coffee beans")}};
}

inline QList<QPair<QString, QString>> screenMethodChoices()
{
    return {{QStringLiteral("bagged_packaged"), QStringLiteral("Bagged / packaged")}, {QStringLiteral("bulk"), QStringLiteral("Bulk")}};
}

inline QList<QPair<QString, QString>> screenPurposeChoices()
{
    return {{QStringLiteral("standard"), QStringLiteral("Standard grade storage")},
            {QStringLiteral("quarantine"), QStringLiteral("Quarantine for rejected coffee")}};
}

inline QList<QPair<QString, QString>> screenGradeChoices()
{
    QList<QPair<QString, QString>> grades{{QString(), QStringLiteral("No default")}};
    for (const char *grade : {"E", "AA", "AB", "PB", "C", "TT", "T"})
        grades.append({QLatin1String(grade), QLatin1String(grade)});
    return grades;
}

// What the legacy correction dialog hands back.
struct ScreenLegacyCorrection {
    QString form;
    QString reason;
    QString evidence;
};


// The two-field forms that add a named thing with a positive amount (a bag type and its
// carrying weight, a storage location and its capacity): the amount is checked by `check`
// before `submit` runs; a refusal keeps the form open with `refusal`.
struct ReadinessNamedAmountForm {
    QString nameField;
    QString nameLabel;
    QString amountField;
    QString amountLabel;
    QString refusal;
    std::optional<double> (*check)(const QString &name, const QString &amountText);
};

inline std::function<void(ReadinessFormDialog *)>
readinessNamedAmountBuilder(ReadinessNamedAmountForm fields, std::function<void(QPointer<ReadinessFormDialog>, QString, double)> submit)
{
    return [fields = std::move(fields), submit = std::move(submit)](ReadinessFormDialog *form) {
        QLineEdit *name = form->addField(fields.nameField, fields.nameLabel);
        QLineEdit *amount = form->addField(fields.amountField, fields.amountLabel, {}, true);
        QPointer<ReadinessFormDialog> guard(form);
        form->onConfirm = [guard, name, amount, fields, submit] {
            if (!guard)
                return;
            const std::optional<double> value = fields.check(name->text(), amount->text());
            if (!value) {
                Kit::colouredNotice(guard, fields.refusal, AppTheme::Color::dangerText);
                return;
            }
            submit(guard, name->text(), *value);
        };
    };
}

// Asks for a named amount in a small dialog and runs `create` with what was typed, the
// dialog busy while it runs; true when it went through and `context` is still there.
inline QCoro::Task<bool> readinessAddNamedAmount(QWidget *context, QString title, QString caption,
                                                 ReadinessNamedAmountForm fields,
                                                 std::function<QCoro::Task<>(QString, double)> create)
{
    QPointer<QWidget> alive(context);
    std::function<void(ReadinessFormDialog *)> build = readinessNamedAmountBuilder(
        std::move(fields), [create](QPointer<ReadinessFormDialog> guard, QString typed, double kg) {
            screenRunInForm(guard, [create, typed, kg] { return create(typed, kg); }, QStringLiteral("Adding..."));
        });
    const bool confirmed = co_await runReadinessForm(context, title, caption, build);
    co_return alive && confirmed;
}

} // namespace FacilityReadinessBlocks
