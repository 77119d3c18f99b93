#pragma once

#include <QtGui/QColor>
#include <QtWidgets/QToolButton>

// A round 44 px header button: an outlined 20 px icon in the icon colour on the background
// colour, a 1 px round border and, when the badge text is not empty, a red badge (at least
// 16 x 16, white bold 9 pt text) on its top right. Announced as a button with its
// semantics label.
class HeaderIconButton : public QToolButton
{
    Q_OBJECT
public:
    struct Colors {
        QColor icon = QColor(255, 255, 255);
        QColor background = QColor(255, 255, 255, 46); // white at 18 %
        QColor border = QColor(255, 255, 255, 77);     // white at 30 %
    };

    HeaderIconButton(const QString &iconName, Colors colors, QWidget *parent = nullptr);

    void setBadgeText(const QString &text);
    const QString &badgeText() const { return m_badge; }
    void setSemanticsLabel(const QString &label);
    const Colors &colors() const { return m_colors; }

    static constexpr int kDiameter = 44;
    static constexpr int kIconSize = 20;
    static constexpr QRgb kBadgeColor = 0xFFEF4444;

    QSize sizeHint() const override { return {kDiameter, kDiameter}; }
    QSize minimumSizeHint() const override { return sizeHint(); }
    // Where the badge is drawn (empty without a badge).
    QRect badgeRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_iconName;
    Colors m_colors;
    QString m_badge;
};
