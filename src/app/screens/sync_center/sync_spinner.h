#pragma once

#include <QtWidgets/QAbstractButton>

class QVariantAnimation;

// The round sync icon of the sync centre: green and clickable online, grey offline; it
// turns once a second while spinning.
class SyncSpinner : public QAbstractButton
{
    Q_OBJECT
public:
    explicit SyncSpinner(QWidget *parent = nullptr);

    void setSpinning(bool spinning);
    bool isSpinning() const;
    void setOnline(bool online);
    QSize sizeHint() const override { return {52, 52}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVariantAnimation *m_rotation;
    qreal m_angle = 0;
    bool m_online = true;
};
