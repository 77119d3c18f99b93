/*
 * Measures and paints a chip for code that has a painter but no widget. The caller takes size(),
 * reserves a rectangle and passes it to paint(); both calls need the same base font, or the
 * measured width will not match the drawn text.
 */
#include "widgets/processing/held_output_metric_chip.h"

#include "widgets/app_icon.h"

#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

namespace {
constexpr int kChipPad = 10;
constexpr int kChipIcon = 14;
constexpr int kChipGap = 6;
} // namespace

QFont HeldOutputMetricChip::font(const QFont &base)
{
    QFont f = base;
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    return f;
}

QSize HeldOutputMetricChip::size(const QFont &base) const
{
    // The fixed parts take 2 * 10 + 14 + 6 = 40 px, so a label 60 px wide gives a chip of 101 px,
    // with 1 px to spare against needless elision.
    const int text = QFontMetrics(font(base)).horizontalAdvance(m_label);
    return {2 * kChipPad + kChipIcon + kChipGap + text + 1, kHeight};
}

void HeldOutputMetricChip::paint(QPainter &p, const QRect &rect, const QFont &base) const
{
    // The painter is shared with the caller, so the pen, font and render hint changed here are put
    // back by restore().
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), rect.height() / 2.0, rect.height() / 2.0);
    p.fillPath(path, QColor(0xF8, 0xFA, 0xFC));
    p.setPen(QPen(QColor(0xE2, 0xE8, 0xF0), 1));
    p.drawPath(path);
    const QColor ink(0x33, 0x41, 0x55);
    AppIcon::paint(p, QRectF(rect.left() + kChipPad, rect.center().y() - kChipIcon / 2.0 + 0.5, kChipIcon, kChipIcon),
                   m_icon, QColor(0x64, 0x74, 0x8B));
    const QFont f = font(base);
    p.setFont(f);
    p.setPen(ink);
    const QRect text(rect.left() + kChipPad + kChipIcon + kChipGap, rect.top(),
                     rect.width() - 2 * kChipPad - kChipIcon - kChipGap, rect.height());
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(f).elidedText(m_label, Qt::ElideRight, text.width()));
    p.restore();
}
