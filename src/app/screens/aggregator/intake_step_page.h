#pragma once

#include "widgets/kit/kit_layout.h"
#include "widgets/kit/kit_steps.h"
#include "widgets/kit/kit_text.h"

#include <QtCore/QString>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QWidget>

// Pieces shared by the step pages of the cooperative intake and reception wizards.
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

// Sets the field's text only when it differs, so that the cursor stays where it is while
// the person types.
inline void setText(QLineEdit *edit, const QString &text)
{
    if (edit->text() != text)
        edit->setText(text);
}

} // namespace IntakeSteps
