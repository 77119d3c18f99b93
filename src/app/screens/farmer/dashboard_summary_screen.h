#pragma once

#include "services/desktop_views.h"

#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AppState;
class QLabel;
class QVBoxLayout;

// The farmer's overview of the whole farm: greeting, onboarding notice, four key figures,
// the quick actions, compliance posture, sync health, input financing and the newest
// activities. A read-only view of AppState; the only work it starts is a sync run.
// `embedded` when it is the farmer home inside the shell, else a page of its own.
class DashboardSummaryScreen : public QWidget
{
    Q_OBJECT
public:
    DashboardSummaryScreen(AppState &state, bool embedded, QWidget *parent = nullptr);
    ~DashboardSummaryScreen() override;

    static constexpr int kWideContent = 880;
    // Below this content width two key-figure cards do not fit side by side (their figures
    // cannot wrap): the four stand in one column.
    static constexpr int kTwoCardContent = 480;
    static constexpr int kProductRow = 540;

    bool embedded() const { return m_embedded; }
    bool isWide() const { return m_wide; }
    bool incomeMasked() const { return m_masked; }
    void setIncomeMasked(bool masked);

    // The navigation rule: from 800 px the desktop view; below it the tab when the target
    // has one, else the target's screen pushed as a page.
    void navigateTo(FarmerDesktopView view, std::optional<int> mobileTabIndex = std::nullopt);
    void handleSync();
    // The pull-to-refresh: waits for a sync run while online, else ends at once.
    QCoro::Task<> refresh();
    static QString getFarmerTimeBasedGreeting();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    QWidget *buildTopHeader(QWidget *parent);
    QWidget *buildFriendlyNotification(QWidget *parent);
    QWidget *buildExecutiveKpiGrid(QWidget *parent);
    QWidget *buildIncomeCard(QWidget *parent);
    QWidget *buildMetricCard(const QString &linkLabel, const QColor &statusColor, const QString &statusText, const QString &icon,
                             const QColor &iconBackground, const QColor &iconColor, FarmerDesktopView target,
                             std::optional<int> tab, const QString &subtitle, const QString &value, QWidget *bottom,
                             const char *name, QWidget *parent);
    QWidget *buildFarmerQuickActions(QWidget *parent);
    QWidget *buildCompliancePostureCard(QWidget *parent);
    QWidget *buildChecklistBadge(bool ticked, const QString &label, const QString &value, QWidget *parent);
    QWidget *buildOperationsSyncCard(QWidget *parent);
    QWidget *buildLowerOperationalSplit(QWidget *parent);
    QWidget *buildAgrovetFinancingSection(QWidget *parent);
    QWidget *buildProductCard(const QColor &accent, const QString &badge, const QString &subtitle, const QString &category,
                              const QString &price, const QString &name, QWidget *parent);
    QWidget *buildRecentActivitiesSection(QWidget *parent);
    QString money(double amount) const;
    int contentWidth() const;

    AppState &m_state;
    bool m_embedded;
    bool m_masked = false;
    bool m_wide = false;
    int m_renderedWidth = -1;
    quint64 m_listener = 0;
    QWidget *m_appBar = nullptr;
    QWidget *m_back = nullptr;
    QLabel *m_appBarTitle = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_column = nullptr;
};
