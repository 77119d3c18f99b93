#pragma once

#include "widgets/kit/kit_notices.h"

#include <QtCore/QString>

#include <chrono>

class QWidget;

namespace Kit {

// A toned bar named `objectName` that floats above a page's footer: the page (or a widget
// around `context`) records the footer's height in the integer property `footerProperty`.
// Returns the bar (none when the context is gone).
QWidget *footerNotice(QWidget *context, const QString &text, Tone tone, const QString &objectName,
                      const char *footerProperty,
                      std::chrono::milliseconds duration = std::chrono::milliseconds(4000));

} // namespace Kit
