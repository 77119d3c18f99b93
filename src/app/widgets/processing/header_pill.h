#pragma once

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

// A small capsule label of the processing screens' headers: an icon and a one-line label
// in the accent colour on a light fill, bordered in the accent at 25 % opacity. The label
// is cut with an ellipsis when the pill gets less room than it asks for. The quality
// releases, held outputs, loss report, quarantined coffee and grade dispatch headers draw
// their pills with it.
class HeaderPill : public QWidget
{
    Q_OBJECT
public:
    HeaderPill(const QColor &background, const QColor &accent, const QString &icon, const QString &label,
               QWidget *parent = nullptr);

    void setLabel(const QString &label);
    void setAccent(const QColor &accent);
    const QString &label() const { return m_label; }
    const QColor &accent() const { return m_accent; }
    const QColor &background() const { return m_background; }
    const QString &icon() const { return m_icon; }
    // The label as it is drawn at the current width (elided when short of room).
    QString shownLabel() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont labelFont() const;

    QColor m_background;
    QColor m_accent;
    QString m_icon;
    QString m_label;
};
