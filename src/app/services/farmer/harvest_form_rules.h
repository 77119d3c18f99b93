#pragma once

#include "services/intake/bag_calculation.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

// The harvest form's choices, field rules and texts.
namespace HarvestForm {

QStringList commodities();  // "Coffee", "Cocoa", "Soy", "Tea", "Palm Oil"
QStringList warehouses();   // "Warehouse A" to "C"
QStringList coffeeForms();  // the four intake form codes
// The translation key of a form code's label on the form.
QString coffeeFormKey(const QString &code);
// "Fresh cherry", ...; "Coffee" for any other code.
QString coffeeFormLabel(const QString &code);
// The variety choices of a commodity (trimmed, lower-cased), "Other" last.
QStringList commonVarieties(const QString &commodity);

bool isCoffee(const QString &commodity);
// Dry parchment and green beans carry a declared moisture; cherry and wet parchment not.
bool formAllowsMoisture(const QString &form);

// A number typed into a field, read leniently: blanks around it ignored; none when the
// text is not a number.
std::optional<double> readNumber(const QString &text);
// A whole number typed into a field; 0 when it does not read as one.
int readCount(const QString &text);

// The field rules; empty when the text passes.
QString weightError(const QString &text);
QString moistureError(const QString &text, bool coffee);
QString customVarietyError(const QString &text);
QString countError(const QString &text);
QString reasonError(const QString &text);

// "2 full + 15.5 kg = 3 bags"; "Select a bag type to calculate count" without a bag type.
QString bagLine(const std::optional<BagTypeOption> &bagType, const BagCalculation &calculation);
// "Name (60 kg standard)".
QString bagOptionLabel(const BagTypeOption &bagType);
// "Upper field (1.2 Ha)".
QString plotOptionLabel(const QString &name, double hectares);

// The confirmation's bold count line: "2 full bag(s) + 15.5 kg partial bag = 3 physical bag(s)".
QString confirmationCountLine(const BagCalculation &calculation, int bagCount);

} // namespace HarvestForm
