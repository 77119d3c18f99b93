#pragma once

#include <QtCore/QObject>
#include <QtGui/QColor>
#include <QtGui/QIcon>
#include <QtGui/QPixmap>

class QAbstractButton;
class QVariantAnimation;

// The symbols of the receipt printer settings, drawn with the painter so they need no
// image assets and no symbol font.
namespace ReceiptPrinterIcon {

enum class Kind { printer, bluetooth, tune, lan, check, radio, error, back, search, verified };

QPixmap pixmap(Kind kind, int size, const QColor &colour);
QIcon icon(Kind kind, int size, const QColor &colour);
// One frame of the small busy indicator: an arc turned by `angle` degrees.
QPixmap busyFrame(int size, const QColor &colour, qreal angle);

} // namespace ReceiptPrinterIcon

// Shows a turning busy indicator in place of a button's icon while the button's work runs.
class ButtonBusyIndicator : public QObject
{
    Q_OBJECT
public:
    ButtonBusyIndicator(QAbstractButton *button, QIcon idleIcon, QColor colour);
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

private:
    QAbstractButton *m_button;
    QIcon m_idleIcon;
    QColor m_colour;
    QVariantAnimation *m_turn;
    bool m_busy = false;
};
