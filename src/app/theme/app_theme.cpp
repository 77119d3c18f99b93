#include "theme/app_theme.h"

#include <QtWidgets/QApplication>

namespace AppTheme {

void applyLightTheme()
{
    if (qApp)
        qApp->setStyle(QStringLiteral("Fusion"));
}

} // namespace AppTheme
