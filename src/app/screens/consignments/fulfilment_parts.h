#pragma once

#include <QtCore/QString>
#include "theme/palette.h"
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>
#include <QtWidgets/QFrame>

class QLabel;

// The display pieces and texts of the fulfilment page: section cards, review rows and
// the three-stage journey stepper, shared by its forms, the delivered view and the
// passport card.
namespace FulfilmentParts {

inline constexpr unsigned kReachedGreen = AppTheme::Palette::green700;
inline constexpr unsigned kOpenGrey = AppTheme::Palette::slate400;
inline constexpr unsigned kReachedLine = AppTheme::Palette::green200;
inline constexpr unsigned kOpenLine = AppTheme::Palette::slate200;

// A label-and-value line. With an icon the label column is 72 px wide, without 96 px; the
// value takes the rest and wraps. The value label is named "reviewRowValue" and carries
// the label as its "rowLabel" property.
QWidget *reviewRow(const QString &label, const QString &value, const QString &icon = {}, QWidget *parent = nullptr);

// "Approved" ─ "Shipped" ─ "Delivered". Approved is always reached; the first connector
// and Shipped when either flag is set; the second connector and Delivered when delivered.
QFrame *journeyStepper(bool shipped, bool delivered);

} // namespace FulfilmentParts

// The texts the fulfilment page shows for backend values.
namespace FulfilmentFormat {

// A date and time as "dd/MM/yyyy HH:mm" in local time; absent gives "—", a text that is no
// time stands unchanged.
QString timestamp(const QVariant &value);
// "Buyer confirmed", "Signed proof uploaded", else the method with its "_" as blanks.
QString deliveryMethodLabel(const QString &method);
// True when any logistics field or the manager's review time is present.
bool hasLogistics(const QVariantMap &consignment);

} // namespace FulfilmentFormat
