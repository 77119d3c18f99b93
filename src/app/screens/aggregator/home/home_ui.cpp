#include "screens/aggregator/home/home_ui.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

namespace HomeUi {

QFrame *card(QWidget *parent, QBoxLayout **layout, const QColor &fill, const QColor &border, int padding)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("homeCard"));
    frame->setStyleSheet(QStringLiteral("QFrame#homeCard { background: %1; border: 1px solid %2; border-radius: 12px; }")
                             .arg(fill.name(), border.name()));
    auto *box = new QVBoxLayout(frame);
    box->setContentsMargins(padding, padding, padding, padding);
    box->setSpacing(8);
    if (layout)
        *layout = box;
    return frame;
}

QLabel *text(const QString &content, int pixelSize, const QColor &color, bool bold, QWidget *parent)
{
    auto *label = new QLabel(content, parent);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: %3; background: transparent; border: none;")
                             .arg(color.name())
                             .arg(pixelSize)
                             .arg(bold ? 700 : 400));
    return label;
}

QWidget *detailRow(const QString &label, const QString &value, QWidget *parent, const QColor &valueColor)
{
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 2, 0, 2);
    QLabel *left = text(label, 13, kMuted, false, row);
    QLabel *right = text(value, 13, valueColor, true, row);
    right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    right->setObjectName(QStringLiteral("detailValue"));
    h->addWidget(left, 1);
    h->addWidget(right, 1);
    return row;
}

void clearLayout(QBoxLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
}

} // namespace HomeUi
