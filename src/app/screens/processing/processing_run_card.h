#pragma once

#include <QtCore/QVariantMap>
#include <QtWidgets/QFrame>

#include <optional>

class QGraphicsDropShadowEffect;
class QPushButton;
class QVariantAnimation;

// A small chip of an icon and a text on the run card.
class MetaChip : public QFrame
{
    Q_OBJECT
public:
    MetaChip(const QString &icon, const QString &text, QWidget *parent = nullptr);
    QString text() const;
};

// One lot in active processing: its code and short id with the "IN PROGRESS" badge, the
// weight, stage, grade, product form and variety chips, the creation date and the action
// button with the next stage. A press on the button or anywhere on the card runs the
// card's action. With hover on, the pointer over the card gives it a stronger amber
// border and a deeper shadow, eased over 180 ms.
class ProcessingRunCard : public QFrame
{
    Q_OBJECT
public:
    ProcessingRunCard(QVariantMap lot, bool enableHover, bool isDryMill, std::optional<QString> progressFacilityType,
                      QWidget *parent = nullptr);

    const QVariantMap &lot() const { return m_lot; }
    bool isHovered() const { return m_hovered; }
    QPushButton *actionButton() const { return m_action; }
    bool hoverEnabled() const { return m_enableHover; }
    QStringList chipTexts() const;

Q_SIGNALS:
    void run(const QVariantMap &lot);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setHovered(bool hovered);
    void applyHover(qreal amount);

    QVariantMap m_lot;
    bool m_enableHover;
    bool m_hovered = false;
    QPushButton *m_action = nullptr;
    QGraphicsDropShadowEffect *m_shadow = nullptr;
    QVariantAnimation *m_hoverAnimation = nullptr;
};
