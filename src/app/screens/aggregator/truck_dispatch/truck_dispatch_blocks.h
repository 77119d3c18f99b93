#pragma once

#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/kit/kit_buttons.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/kit/kit_text.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

// Blocks the cooperative and the mill truck dispatch build alike.

// A plain-text label named `name`: `pixelSize` px, CSS `weight`, in `colour`.
inline QLabel *dispatchLabel(const QString &text, const char *name, int pixelSize, int weight, QRgb colour,
                             QWidget *parent)
{
    QLabel *label = Kit::text(text, {pixelSize, weight, QColor::fromRgba(colour)}, parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The box over a dispatch's lot list when its load failed, named `objectName`: `title`
// (named `titleName`) over the reason (`reasonName`, empty until the screen says why), and
// a "Retry" button named `retryName` that the screen connects. Its row keeps `rowSpacing`
// px between the texts and the button (the style's spacing when negative).
struct DispatchLoadError {
    QFrame *box = nullptr;
    QLabel *reason = nullptr;
    QPushButton *retry = nullptr;
};

inline DispatchLoadError dispatchLoadError(QWidget *parent, const QString &objectName, const QString &title,
                                           const char *titleName, const char *reasonName, const QString &retryName,
                                           int rowSpacing)
{
    DispatchLoadError error;
    error.box = Kit::styledFrame(parent, objectName,
                                 AppTheme::sheet(QStringLiteral("QFrame#") + objectName
                                                 + QStringLiteral(" { background: %red50; border: 1px solid %red200;"
                                                                  " border-radius: 12px; }")));
    auto *row = Kit::row(error.box, {14, 10, 10, 10}, rowSpacing);
    auto *texts = Kit::column(nullptr, 2);
    texts->addWidget(dispatchLabel(title, titleName, 14, 700, AppTheme::Palette::red800, error.box));
    error.reason = dispatchLabel(QString(), reasonName, 13, 400, AppTheme::Palette::red700, error.box);
    error.reason->setWordWrap(true);
    texts->addWidget(error.reason);
    row->addLayout(texts, 1);
    error.retry = Kit::secondaryButton(QStringLiteral("Retry"), error.box);
    error.retry->setObjectName(retryName);
    row->addWidget(error.retry, 0, Qt::AlignVCenter);
    return error;
}
