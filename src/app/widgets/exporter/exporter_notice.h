#pragma once

#include "widgets/kit/kit_footer_notices.h"

#include <QtCore/QString>

class QWidget;

// The exporter pages' snack bar: it floats above the page's footer, whose height the page
// keeps in its "exporterFooterHeight" property.
inline QWidget *exporterNotice(QWidget *context, const QString &text, Kit::Tone tone)
{
    return Kit::footerNotice(context, text, tone, QStringLiteral("exporterSnackBar"), "exporterFooterHeight");
}
