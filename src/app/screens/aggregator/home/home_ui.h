#pragma once

#include <QtGui/QColor>
#include "theme/palette.h"
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>

#include <functional>

class QBoxLayout;
class QPushButton;

// Small building blocks the facility home, batch and custody views share.
namespace HomeUi {

inline const QColor kGreen{0x15, 0x80, 0x3D};
inline const QColor kSlate{0x47, 0x55, 0x69};
inline const QColor kInk{0x0F, 0x17, 0x2A};
inline const QColor kMuted{0x64, 0x74, 0x8B};

// A rounded card (white unless `fill` says otherwise) with a 1 px border; `layout` is its
// vertical layout.
QFrame *card(QWidget *parent, QBoxLayout **layout, const QColor &fill = Qt::white, const QColor &border = QColor(AppTheme::Palette::slate200),
             int padding = 16);
// A word-wrapped label of the given pixel size and colour.
QLabel *text(const QString &text, int pixelSize, const QColor &color = kInk, bool bold = false, QWidget *parent = nullptr);
// A label and a value on one row, the value right-aligned.
QWidget *detailRow(const QString &label, const QString &value, QWidget *parent = nullptr, const QColor &valueColor = kInk);

// A button of the batch views: filled green, outlined green or outlined red (a manager's
// exception action).
enum class ButtonKind { filled, outlined, danger };
QPushButton *button(const QString &text, ButtonKind kind, QWidget *parent);

// Makes `widget` (a card, a row) run `onTap` when it is clicked, with the pointing cursor.
void makeTappable(QWidget *widget, std::function<void()> onTap);

// Removes every item of `layout`; its widgets are deleted once control returns to the loop.
void clearLayout(QBoxLayout *layout);

} // namespace HomeUi
