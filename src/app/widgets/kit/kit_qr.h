#pragma once

#include <QtCore/QString>

#include <functional>

class QrView;
class QWidget;

// QR codes of the widget kit.
namespace Kit {

// A QR code of `text`, `size` px square, that runs `onTap` when pressed (with the pointing
// cursor); without `onTap` a press does nothing.
QrView *qrCode(const QString &text, int size, QWidget *parent, std::function<void()> onTap = {});

} // namespace Kit
