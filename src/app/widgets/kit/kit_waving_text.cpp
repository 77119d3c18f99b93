/*
 * Shows a greeting as rich text with its emoji swapped for a bundled picture, keeping the plain
 * words for other readers.
 */
#include "widgets/kit/kit_waving_text.h"

#include "widgets/app_icon.h"

#include <QtCore/QVariant>
#include <QtWidgets/QLabel>

namespace Kit {

void setWavingText(QLabel *label, const QString &plain, int pixelSize)
{
    AppIcon::ensureResources();
    const QString wave = QStringLiteral("\U0001F44B");
    // Escaping comes first: done after the replacement, it would turn the inserted image tag into
    // visible text.
    QString html = plain.toHtmlEscaped();
    const int size = qMax(12, pixelSize);
    html.replace(wave, QStringLiteral("<img src=\":/farmer/wave.png\" width=\"%1\" height=\"%1\" style=\"vertical-align: middle\">")
                           .arg(size));
    label->setTextFormat(Qt::RichText);
    label->setText(html);
    label->setProperty("plainText", plain);
    label->setAccessibleName(plain);
}

} // namespace Kit
