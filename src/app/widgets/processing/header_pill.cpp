/*
 * Paints a capsule with an icon and one line of text, without child widgets or layouts. The size
 * hints, the elided label and the painting all use the same constants and labelFont(), so these
 * must change together or the text will no longer fit the width asked for.
 */
#include "widgets/processing/header_pill.h"

#include "widgets/app_icon.h"
#include "widgets/notice_space.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

namespace {

constexpr int kPillHeight = 30;
constexpr int kPillPadding = 12;
constexpr int kPillIcon = 15;
constexpr int kPillGap = 6;

} // namespace

HeaderPill::HeaderPill(const QColor &background, const QColor &accent, const QString &icon, const QString &label,
                       QWidget *parent)
    : QWidget(parent)
    , m_background(background)
    , m_accent(accent)
    , m_icon(icon)
    , m_label(label)
{
    // Maximum makes sizeHint() the widest the pill gets while still letting a layout shrink it
    // towards minimumSizeHint().
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setAccessibleName(label);
    NoticeSpace::markRead(this);
}

void HeaderPill::setLabel(const QString &label)
{
    if (label == m_label)
        return;
    m_label = label;
    setAccessibleName(label);
    // The hint depends on the label's width, so the layout has to be told; a new accent only needs
    // a repaint.
    updateGeometry();
    update();
}

void HeaderPill::setAccent(const QColor &accent)
{
    m_accent = accent;
    update();
}

QFont HeaderPill::labelFont() const
{
    QFont f = font();
    f.setPixelSize(12);
    f.setBold(true);
    return f;
}

QString HeaderPill::shownLabel() const
{
    const int room = width() - 2 * kPillPadding - kPillIcon - kPillGap;
    return QFontMetrics(labelFont()).elidedText(m_label, Qt::ElideRight, qMax(0, room));
}

// Padding, icon and gap take 2 * 12 + 15 + 6 = 45 px. A label 80 px wide asks for 127 px, which
// leaves shownLabel() 82 px, 2 px more than the text needs.
QSize HeaderPill::sizeHint() const
{
    const int text = QFontMetrics(labelFont()).horizontalAdvance(m_label);
    return {2 * kPillPadding + kPillIcon + kPillGap + text + 2, kPillHeight};
}

// Leaves 24 px for the text, 69 px in all, so a squeezed pill keeps room for a few characters.
QSize HeaderPill::minimumSizeHint() const
{
    return {2 * kPillPadding + kPillIcon + kPillGap + 24, kPillHeight};
}

void HeaderPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the 1 px border on whole pixels and keeps it inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, box.height() / 2, box.height() / 2);
    p.fillPath(path, m_background);
    QColor border = m_accent;
    border.setAlphaF(0.25);
    p.setPen(QPen(border, 1));
    p.drawPath(path);
    const int iconTop = (height() - kPillIcon) / 2;
    AppIcon::paint(p, QRectF(kPillPadding, iconTop, kPillIcon, kPillIcon), m_icon, m_accent);
    p.setFont(labelFont());
    p.setPen(m_accent);
    const QRect textRect(kPillPadding + kPillIcon + kPillGap, 0, width() - 2 * kPillPadding - kPillIcon - kPillGap,
                         height());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, shownLabel());
}
