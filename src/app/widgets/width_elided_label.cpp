/*
 * Cuts from the stored full text on each resize, so widening brings letters back; the ignored
 * width hint lets layouts shrink it.
 */
#include "widgets/width_elided_label.h"

#include <QtGui/QFontMetrics>

WidthElidedLabel::WidthElidedLabel(const QString &text, QWidget *parent)
    : QLabel(parent)
    , m_full(text)
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void WidthElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    setText(fontMetrics().elidedText(m_full, Qt::ElideRight, width()));
}
