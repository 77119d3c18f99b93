#pragma once

#include "theme/palette.h"

#include <QtCore/QString>
#include <QtGui/QColor>

class QWidget;

// Label-and-value rows of the widget kit: the facts of a record, one a row.
namespace Kit {

enum class DetailLook {
    // The label grey on one line, the value bold to its right taking the rest, the body
    // font; the row named "detailRow" (its parts "detailRowLabel", "detailRowValue") and
    // its "label" and "value" properties set.
    body,
    // Label and value sharing the row equally, the value bold and right-aligned
    // ("detailValue"), sheet-styled texts that drop any border.
    halves,
};
QWidget *detailRow(const QString &label, const QString &value, QWidget *parent = nullptr,
                   const QColor &valueColor = QColor::fromRgba(AppTheme::Palette::slate900),
                   DetailLook look = DetailLook::body);

} // namespace Kit
