#pragma once

#include "services/intake/coffee_intake_grading.h"
#include "theme/app_theme.h"
#include "widgets/kit/kit_buttons.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/kit/kit_steps.h"
#include "widgets/kit/kit_text.h"
#include "widgets/toast_widget.h"

#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

// Blocks shared by the step pages of the cooperative intake and reception wizards.
namespace IntakeSteps {

// A step page named `objectName`; `column` receives its vertical layout.
inline QWidget *page(QWidget *parent, const QString &objectName, QVBoxLayout **column)
{
    auto *page = new QWidget(parent);
    page->setObjectName(objectName);
    auto *layout = Kit::column(page, {20, 16, 20, 24}, 14);
    *column = layout;
    return page;
}

// The title and subtitle over a step page ("intakeStepTitle", "intakeStepSubtitle").
inline QWidget *heading(QWidget *page, const QString &title, const QString &subtitle, QLabel **titleLabel = nullptr,
                        QLabel **subtitleLabel = nullptr)
{
    return Kit::heading(title, subtitle,
                        Kit::stepHeadingLook(QStringLiteral("intakeStepTitle"), QStringLiteral("intakeStepSubtitle")),
                        page, titleLabel, subtitleLabel);
}

// The bar under a wizard's steps, named `name`: "Back" (`backName`) beside "Continue"
// (`nextName`, twice as wide), kept clear of the toasts. The buttons come back through
// `back` and `next`; the wizard connects them.
inline QFrame *navigationBar(QWidget *parent, const QString &name, const QString &backName, const QString &nextName,
                             QPushButton **back, QPushButton **next)
{
    auto *bar = Kit::styledFrame(parent, name,
                                 AppTheme::sheet(QStringLiteral("QFrame#") + name
                                                 + QStringLiteral(" { background: white; border-top: 1px solid %slate200; }")));
    auto *row = Kit::row(bar, {16, 10, 16, 10}, 12);
    *back = Kit::formButton(QStringLiteral("Back"), bar, backName, AppTheme::Role::secondaryButton);
    *next = Kit::formButton(QStringLiteral("Continue"), bar, nextName);
    row->addWidget(*back, 1);
    row->addWidget(*next, 2);
    ToastWidget::keepClear(bar);
    return bar;
}

// Shows the bar's buttons for `step`: Back from the second step on, both buttons off while
// the wizard submits, "Continue" before `lastStep` and `submitText` on it (`submittingText`
// while it submits).
inline void showNavigation(QPushButton *back, QPushButton *next, int step, int lastStep, bool submitting,
                           const QString &submitText, const QString &submittingText)
{
    back->setVisible(step >= 1);
    back->setEnabled(!submitting);
    next->setEnabled(!submitting);
    if (step < lastStep)
        next->setText(QStringLiteral("Continue"));
    else
        next->setText(submitting ? submittingText : submitText);
}

// Sets the field's text only when it differs, so that the cursor stays where it is while
// the person types.
inline void setText(QLineEdit *edit, const QString &text)
{
    if (edit->text() != text)
        edit->setText(text);
}

// The items of a drop-down of coffee policy options: each code with its label.
inline QList<QPair<QString, QString>> optionItems(const QStringList &codes)
{
    QList<QPair<QString, QString>> items;
    for (const QString &code : codes)
        items.append({code, coffeePolicyOptionLabel(code)});
    return items;
}

// The quick reasons offered when the counted bags differ from what the scale implies.
inline QStringList bagVarianceReasons()
{
    return {QStringLiteral("Scale difference"), QStringLiteral("Wet bags"), QStringLiteral("Damaged bags"),
            QStringLiteral("Mixed bag types"), QStringLiteral("Partial bag")};
}

} // namespace IntakeSteps
