#pragma once

#include "widgets/shell/desktop_modal_helper.h"

class QHBoxLayout;
class QPushButton;

namespace DesktopModalHelper {

// The options of a modal headed by `title` with `icon`, at most `desktopMaxWidth` wide as a
// dialog and as high as its content.
ResponsiveModalOptions fittedOptions(const QString &title, const QString &icon, int desktopMaxWidth);

// The answers of a yes-or-no modal added to `row`: `no` then `yes`, closing `modal` with
// false and with true.
void addAnswerButtons(QHBoxLayout *row, ResponsiveModal *modal, QPushButton *no, QPushButton *yes);

} // namespace DesktopModalHelper
