#pragma once

#include "services/finance/finance_hub_summary.h"

#include <QtWidgets/QWidget>

#include <functional>

class QLabel;
class QPushButton;

// The hub's header background: a diagonal green gradient with a faint wave and a large
// wallet mark, the "Refresh" action in its 56 px toolbar, and a text block anchored to
// the bottom left (kicker, settlements due, caption, three stat chips). It lays itself
// out for its current height: compact type below 168 px, the kicker only from 150 and the
// caption only from 132.
class FinanceHero : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kCompactBelow = 168;
    static constexpr int kKickerFrom = 150;
    static constexpr int kCaptionFrom = 132;

    FinanceHero(const FinanceHubSummary &summary, const QString &currencyCode, std::function<void()> onRefresh,
                QWidget *parent = nullptr);

    bool isCompact() const { return height() < kCompactBelow; }
    // The back arrow at the toolbar's left (hidden until the screen knows a page lies below).
    QPushButton *backButton() const { return m_back; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutBlock();
    void fitAmount(int width);

    QWidget *m_block = nullptr;
    QLabel *m_kicker = nullptr;
    QLabel *m_amount = nullptr;
    QLabel *m_caption = nullptr;
    QList<QWidget *> m_chips;
    QPushButton *m_refresh = nullptr;
    QPushButton *m_back = nullptr;
    bool m_laidOutCompact = false;
    bool m_styled = false;
};
