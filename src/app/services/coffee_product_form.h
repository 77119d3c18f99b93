#pragma once

#include <QtCore/QString>
#include <QtCore/QVariant>

// Product forms of coffee: "coffee_cherry", "wet_parchment", "dry_parchment",
// "green_coffee_beans" and "legacy_unknown" (recorded before forms existed). Matches are
// exact: no trimming, no change of letter case.

// True when the value's text form is one of the five codes; false for none.
bool isCoffeeProductForm(const QVariant &value);
// A product form that intake accepts: a coffee form other than "legacy_unknown".
bool isCoffeeFormReadyForIntake(const QString &form);
// The English label of a form; "Form not recorded" for none and every other text.
QString coffeeProductFormLabel(const QString &form);
