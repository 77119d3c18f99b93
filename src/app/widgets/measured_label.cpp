#include "widgets/measured_label.h"

#include <QtCore/QEvent>

MeasuredLabel::MeasuredLabel(const QString &text, QWidget *parent) : QLabel(text, parent) {}

MeasuredLabel::Measured MeasuredLabel::measured() const
{
    return Measured{text(), font(), contentsMargins(), margin(), indent(), frameWidth(), alignment(), textFormat(), wordWrap()};
}

int MeasuredLabel::heightForWidth(int width) const
{
    if (!pixmap().isNull())
        return QLabel::heightForWidth(width);
    Measured now = measured();
    if (!(now == m_for)) {
        m_for = std::move(now);
        m_heights.clear();
    }
    for (const QPair<int, int> &known : std::as_const(m_heights)) {
        if (known.first == width)
            return known.second;
    }
    const int height = QLabel::heightForWidth(width);
    if (m_heights.size() == 32) // widths seen while a window is dragged wider: start afresh
        m_heights.clear();
    m_heights.append({width, height});
    return height;
}

void MeasuredLabel::changeEvent(QEvent *event)
{
    // A style or font change can change every height; the next question measures anew.
    m_heights.clear();
    QLabel::changeEvent(event);
}
