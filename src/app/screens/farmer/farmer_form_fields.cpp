/*
 * Builds captioned form inputs with an optional error line beneath. An error label starts hidden,
 * is placed and tied to its field by the line-edit form of `labelled`, and is then driven by
 * `setError` during validation.
 */
#include "screens/farmer/farmer_form_fields.h"

#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/field_errors.h"
#include "widgets/kit/kit_layout.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

namespace {

QLabel *fieldCaption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("farmerFieldCaption"));
    label->setWordWrap(true);
    label->setStyleSheet(AppTheme::sheet(QStringLiteral("QLabel { color: %slate900; font-size: 13px; font-weight: 600; background: transparent; }")));
    return label;
}

// A box of `field` under its caption, in a column that may take more below.
QWidget *captioned(const QString &caption, QWidget *field, QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *column = Kit::column(w, {0, 0, 0, 0}, 4);
    column->addWidget(fieldCaption(caption, w));
    // Whatever parent the field was created with, the wrapper now owns it and deletes it with
    // itself.
    field->setParent(w);
    column->addWidget(field);
    return w;
}

} // namespace

namespace FarmerFields {

QLabel *errorLabel(const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    AppTheme::setRole(label, AppTheme::Role::errorText);
    label->setWordWrap(true);
    // A hidden widget takes no room in the layout, so the field has no gap below it until an error
    // shows.
    label->hide();
    return label;
}

QWidget *labelled(const QString &caption, QLineEdit *field, QLabel *error, QWidget *parent)
{
    QWidget *w = captioned(caption, field, parent);
    if (error) {
        error->setParent(w);
        // The layout is the column made in `captioned`, so the error lands directly under the
        // field.
        w->layout()->addWidget(error);
        FieldErrors::clearWhenChanged(field, error);
    }
    return w;
}

QWidget *labelled(const QString &caption, QComboBox *field, QWidget *parent)
{
    return captioned(caption, field, parent);
}

bool setError(QLineEdit *field, QLabel *error, const QString &message)
{
    FieldErrors::show(field, error, message);
    // True means valid: an empty message gives true, "Required" gives false. Joining several calls
    // with && would skip the later fields after the first failure.
    return message.isEmpty();
}

} // namespace FarmerFields
