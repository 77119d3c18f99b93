#pragma once

#include <QtGui/QColor>
#include <QtWidgets/QLabel>

// A short text on a fully rounded fill (status pills and chips): bold type of `textColor`
// at `pixelSize`, 10 px inner spacing across and 4 px down. An accent that would not read
// on its fill is darkened to 4.5:1 (AppTheme::readableOn), and a solid fill under white
// words is deepened until they read (AppTheme::deepenedUnder); textColor() and fill() are
// what is drawn. A pill whose screen names its exact colours (Colours::asNamed) is drawn in
// them unchanged.
class PillLabel : public QLabel
{
    Q_OBJECT
public:
    enum class Colours { readable, asNamed };

    PillLabel(const QString &text, const QColor &textColor, const QColor &fill, int pixelSize = 11,
              QWidget *parent = nullptr, Colours colours = Colours::readable);

    const QColor &textColor() const { return m_textColor; }
    const QColor &fill() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_textColor;
    QColor m_fill;
};
