#pragma once

#include "widgets/app_snack_bar.h"

#include <QtCore/QString>
#include <QtGui/qrgb.h>

#include <chrono>

class QWidget;

// Notices of the widget kit: floating snack bars at the bottom of the window.
namespace Kit {

using Tone = AppSnackBar::Tone;

// A toned bar named `objectName` (tests find it by the name), `bottomClearance` px above
// the usual place. Returns the bar.
QWidget *notice(QWidget *context, const QString &text, Tone tone, const QString &objectName,
                std::chrono::milliseconds duration = std::chrono::milliseconds(4000), int bottomClearance = 0);
// A bar in `background` (darkened until its white words read) for 4 s, above the floor of
// the page of `context` (setNoticeFloor). None without a context.
QWidget *colouredNotice(QWidget *context, const QString &text, QRgb background);

// A page that keeps buttons at its bottom names that area here; coloured notices of the page
// then float above it instead of covering its buttons.
void setNoticeFloor(QWidget *page, QWidget *bottomArea);
// How far above the window's bottom edge the floor of `context`'s page begins (0 without one).
int noticeFloorClearance(QWidget *context);
// The same for a floor a page names under its own `property`: the bottom area held in that
// property of `context` or of the nearest widget around it; 0 without one or while it is hidden.
int floorClearance(QWidget *context, const char *property);
// The integer property `property` of `context` or of the nearest widget around it that has
// it (a footer's height a page records), else 0.
int footerClearance(QWidget *context, const char *property);

} // namespace Kit
