/*
 * Draws a short text centred on a rounded fill. The constructor settles both colours once;
 * paintEvent() then draws the fill and leaves the text to QLabel, whose style sheet background is
 * transparent so that the fill stays visible.
 */
#include "widgets/pill_label.h"

#include "theme/app_theme.h"

#include <QtGui/QPainter>

PillLabel::PillLabel(const QString &text, const QColor &textColor, const QColor &fill, int pixelSize, QWidget *parent,
                     Colours colours)
    : QLabel(text, parent)
    , m_textColor(colours == Colours::asNamed ? textColor : AppTheme::readableOn(textColor, fill))
    , m_fill(colours == Colours::asNamed ? fill : AppTheme::deepenedUnder(textColor, fill))
{
    setAlignment(Qt::AlignCenter);
    setContentsMargins(10, 4, 10, 4);
    QFont font = this->font();
    font.setPixelSize(pixelSize);
    font.setBold(true);
    setFont(font);
    setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }").arg(m_textColor.name()));
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void PillLabel::paintEvent(QPaintEvent *event)
{
    {
        // The block ends this painter before QLabel opens its own, as a widget can have only one
        // active painter at a time.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_fill);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    }
    QLabel::paintEvent(event);
}
