#pragma once

#include "services/finance/cooperative_policy_helpers.h"
#include "widgets/widget_forwards.h"

#include <QtCore/QList>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <array>
#include <exception>
#include <optional>

class PageStateStack;

// The cooperative's season policies in four tabs by stage (Active, In review, Drafts,
// History) with a count on each tab; "New policy" opens the draft wizard, a card opens
// the policy's detail. Route "/aggregator/policies".
class CooperativePolicyWorkspaceScreen : public QWidget
{
    Q_OBJECT
public:
    explicit CooperativePolicyWorkspaceScreen(QWidget *parent = nullptr);

    PolicyWorkspaceTab currentTab() const;
    void selectTab(PolicyWorkspaceTab tab);
    // The count badges as shown (none while the first read runs and after a failed read).
    std::optional<int> badgeCount(PolicyWorkspaceTab tab) const;

    QCoro::Task<> reload();
    void openCreate();
    void openDetail(const SeasonPolicyRecord &policy);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    enum class LoadState { loading, failed, loaded };
    void render();
    void renderBadges();
    QWidget *buildCard(const SeasonPolicyRecord &policy, QWidget *parent);
    QWidget *buildEmptyTab(PolicyWorkspaceTab tab, QWidget *parent);
    void placeFloatingButton();

    LoadState m_state = LoadState::loading;
    quint64 m_generation = 0;
    QList<QVariantMap> m_rows;
    std::exception_ptr m_failure;
    std::optional<std::array<int, 4>> m_counts;
    QTabBar *m_tabs = nullptr;
    PageStateStack *m_pages = nullptr;
    QVBoxLayout *m_body = nullptr;
    QWidget *m_bodyHost = nullptr;
    QPushButton *m_newPolicy = nullptr;
};
