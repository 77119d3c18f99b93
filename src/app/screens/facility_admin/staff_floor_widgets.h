#pragma once

#include "widgets/widget_forwards.h"

#include <QtCore/QString>
#include <QtGui/qrgb.h>
#include <QtWidgets/QFrame>

#include <chrono>
#include <functional>

// Small pieces the staff roster, the staff member page and the operations monitor share.
namespace StaffFloorWidgets {

// The thin indeterminate bar that stands in for a section still loading.
QProgressBar *thinProgress(QWidget *parent, const QString &objectName);
// A section heading of these pages.
QLabel *heading(const QString &text, QWidget *parent);
// A round avatar holding one letter.
QLabel *avatar(const QString &letter, QWidget *parent, int size = 40);
// A small rounded chip: `text` in `color` on a light tint of it.
QLabel *chip(const QString &text, QRgb color, QWidget *parent, const QString &objectName);
// The button that closes a form without its change: a text button reading `caption`,
// named `objectName`.
QPushButton *dismissButton(const QString &caption, const QString &objectName, QWidget *parent);
// Ends a form's `column` with `dismiss` and `confirm` side by side at the right.
void addButtonRow(QVBoxLayout *column, QPushButton *dismiss, QPushButton *confirm);
// An icon-only tool button with a tooltip.
QToolButton *iconButton(const QString &icon, const QString &tooltip, const QString &objectName, QWidget *parent);
// A section's failed read, named `objectName`: the error mark, `text` (its label named
// `objectName` + "Text") and an outlined "Retry" (named `objectName` + "Retry") that runs
// `onRetry`, on a pale red card.
QFrame *failureCard(QWidget *parent, const QString &objectName, const QString &text, std::function<void()> onRetry);
// A snack bar of `background` for `duration` that keeps clear of `floor` (a floating
// button or footer of the page; null: none).
void showSnack(QWidget *context, const QString &text, QRgb background, std::chrono::milliseconds duration, QWidget *floor);

// A white card that runs `onTap` when it is clicked.
class TapCard : public QFrame
{
public:
    TapCard(QWidget *parent, const QString &objectName, std::function<void()> onTap);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> m_onTap;
};

} // namespace StaffFloorWidgets
