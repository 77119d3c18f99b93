#pragma once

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
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(20, 16, 20, 24);
    layout->setSpacing(14);
    *column = layout;
    return page;
}

// Sets the field's text only when it differs, so that the cursor stays where it is while
// the person types.
inline void setText(QLineEdit *edit, const QString &text)
{
    if (edit->text() != text)
        edit->setText(text);
}

} // namespace IntakeSteps
