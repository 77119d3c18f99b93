/*
 * Draws a round icon button entirely by itself: paintEvent does not call QToolButton's, so the
 * base supplies clicks, focus and pressed state but none of the look. Background, icon, focus ring
 * and badge are painted in that order, the badge last so that it covers the circle's edge.
 */
#include "widgets/role_alerts/header_icon_button.h"

#include "theme/app_theme.h"
#include "widgets/app_icon.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

HeaderIconButton::HeaderIconButton(const QString &iconName, Colors colors, QWidget *parent)
    : QToolButton(parent), m_iconName(iconName), m_colors(colors)
{
    setFixedSize(kDiameter, kDiameter);
    setCursor(Qt::PointingHandCursor);
    // Focus comes by Tab and not by a click, so clicking the button does not bring up the focus
    // ring.
    setFocusPolicy(Qt::TabFocus);
    // An auto-raised QToolButton repaints when the pointer enters or leaves, which keeps the hover
    // shade in paintEvent current.
    setAutoRaise(true);
}

void HeaderIconButton::setBadgeText(const QString &text)
{
    if (text == m_badge)
        return;
    m_badge = text;
    update();
}

void HeaderIconButton::setSemanticsLabel(const QString &label)
{
    setAccessibleName(label);
    setToolTip(label);
}

// Measures the text in the bold 9 pt font that paintEvent also sets for the badge; change both
// together, or the text may no longer fit. Text 6 px wide gives the minimum of 16, text 20 px wide
// gives 28, and the badge then starts at 44 - 28 = 16, growing to the left from the right edge.
QRect HeaderIconButton::badgeRect() const
{
    if (m_badge.isEmpty())
        return {};
    QFont font = this->font();
    font.setPointSize(9);
    font.setBold(true);
    const int textWidth = QFontMetrics(font).horizontalAdvance(m_badge);
    const int w = qMax(16, textWidth + 8);
    return QRect(width() - w, 0, w, 16);
}

void HeaderIconButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = m_colors.background;
    // Pressed is tested first, because a pressed button is usually under the mouse as well.
    if (isDown())
        fill = fill.darker(110);
    else if (underMouse())
        fill = fill.darker(104);
    p.setPen(QPen(m_colors.border, 1));
    p.setBrush(fill);
    p.drawEllipse(circle);
    const QRectF icon((width() - kIconSize) / 2.0, (height() - kIconSize) / 2.0, kIconSize, kIconSize);
    AppIcon::paint(p, icon, m_iconName, m_colors.icon);
    if (hasFocus()) {
        p.setPen(QPen(QColor(AppTheme::Color::inputFocusBorder), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle.adjusted(1, 1, -1, -1));
    }
    const QRect badge = badgeRect();
    if (!badge.isEmpty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(kBadgeColor));
        p.drawRoundedRect(badge, 8, 8);
        QFont font = this->font();
        font.setPointSize(9);
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(badge, Qt::AlignCenter, m_badge);
    }
}
