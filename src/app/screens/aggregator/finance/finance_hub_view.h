#pragma once

#include "services/finance/finance_hub_rules.h"
#include "services/finance/finance_hub_summary.h"

#include <QtWidgets/QWidget>

#include <functional>

class QScrollArea;
class FinanceHero;

// The finance dashboard of one loaded summary: a collapsing hero (228 px, compact below
// 168, its kicker line only from 150 and its caption only from 132) over the attention
// rail and the "Pay farmers", "Input credit" and "Agrovert treasury" sections. Every tile
// runs one of the hub's actions; the view holds no state beyond what it was built from.
class FinanceHubView : public QWidget
{
    Q_OBJECT
public:
    using ActionHandler = std::function<void(FinanceHubRules::Action)>;

    static constexpr int kExpandedHeight = 228;
    static constexpr int kToolbarHeight = 56;

    FinanceHubView(const FinanceHubSummary &summary, const QString &currencyCode, ActionHandler onAction,
                   QWidget *parent = nullptr);

    // The hero's current height (228 at the top, down to the toolbar's 56 when scrolled).
    int heroHeight() const;
    QScrollArea *scrollArea() const { return m_scroll; }
    FinanceHero *hero() const { return m_hero; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeHero();

    QScrollArea *m_scroll = nullptr;
    FinanceHero *m_hero = nullptr;
};
