/*
 * Wraps a pixmap from ShellIcon in a square label of fixed size, transparent so the parent's
 * background shows around the glyph.
 */
#include "widgets/kit/kit_icon_label.h"

#include "widgets/shell/shell_icon.h"

#include <QtWidgets/QLabel>

namespace Kit {

QLabel *iconLabel(const QString &name, int size, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(ShellIcon::pixmap(name, size, color));
    label->setFixedSize(size, size);
    label->setStyleSheet(QStringLiteral("background: transparent;"));
    return label;
}

} // namespace Kit
