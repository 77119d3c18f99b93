#pragma once

#include <QtCore/QString>
#include <QtGui/QFont>
#include <QtWidgets/QLabel>

// A plain-text label of the dispatch views named `name`: `pixelSize` px, bold or not, in
// `colour` (a style-sheet colour) on no background; `wrap` breaks a long text into lines.
inline QLabel *dispatchLabel(const QString &text, const char *name, int pixelSize, bool bold, const char *colour,
                             QWidget *parent, bool wrap = false)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    if (wrap)
        label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(QLatin1String(colour)));
    return label;
}
