#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QPointer>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>

class AppState;
class QScrollArea;
class QVBoxLayout;
class Timer;

// The facility operator's home ("/aggregator/intake", the aggregator's first tab and the
// workstation's dashboard view): the collection-hub overview, quick actions and recent
// intake, or the application workspace while the operator is restricted. The overview is
// refreshed every 60 s while the operator may see facility data; the role enrolments are
// re-read every 180 s while the registration is under review. Both timers come from the
// TimerFactory and end with the screen.
class AggregatorIntakeScreen : public QWidget
{
    Q_OBJECT
public:
    AggregatorIntakeScreen(AppState &state, bool inWorkstation, QWidget *parent = nullptr);
    ~AggregatorIntakeScreen() override;

    void setDashboardEnabled(bool enabled, bool notify = true);
    QCoro::Task<> refreshDashboard(bool initial = false);
    QCoro::Task<> refreshApplicationStatus(bool refreshFacilityWorkspaceAccess = false, bool showFeedback = false);
    void configureApplicationStatusRefresh();
    // Cancels both timers.
    void dispose();
    // "Lock App": on confirmation locks the app and opens the start route alone.
    QCoro::Task<> showLogoutDialog();

    // ---- What the screen holds ----
    const std::optional<QVariantMap> &dashboard() const { return m_dashboard; }
    QString dashboardErrorText() const;
    bool isDashboardLoading() const { return m_loading; }
    bool isDashboardEnabled() const { return m_enabled; }
    bool hasDashboardTimer() const { return m_dashboardTimer != nullptr; }
    bool hasStatusTimer() const { return m_statusTimer != nullptr; }
    bool isStatusRefreshing() const { return m_statusRefreshing; }
    std::optional<QDateTime> lastStatusCheck() const { return m_lastStatusCheck; }
    bool isDesktopLayout() const;
    // The desktop layout's pull-to-refresh: the dashboard, then the application status.
    QCoro::Task<> pullToRefresh();
    // How often the content was built (a test can tell an unchanged refresh rebuilt nothing).
    int buildCount() const { return m_buildCount; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void scheduleAfterFrame();
    void afterFrame();
    QWidget *buildPhone();
    QWidget *buildDesktop();
    QWidget *buildApplicationWorkspace(bool wide);
    QWidget *buildOverviewCard();
    QWidget *buildOverviewError();
    QWidget *buildPhoneHeader();
    QWidget *buildDesktopHeader();
    QWidget *buildKpiRow();
    QWidget *buildRecentIntakeList();
    QWidget *buildRecentIntakeTable();
    QWidget *buildStoragePanel();
    QWidget *buildQuickActions(bool desktop);
    void runGated(const std::function<void()> &action);
    // Only the desktop layout can be pulled to refresh.
    void applyPullToRefresh();

    AppState &m_state;
    bool m_inWorkstation;
    std::optional<QVariantMap> m_dashboard;
    std::exception_ptr m_error;
    QString m_errorText;
    bool m_loading = true;
    bool m_enabled = false;
    std::unique_ptr<Timer> m_dashboardTimer;
    std::unique_ptr<Timer> m_statusTimer;
    bool m_statusRefreshing = false;
    std::optional<QDateTime> m_lastStatusCheck;
    bool m_afterFramePending = false;
    bool m_lastDesktop = false;
    int m_buildCount = 0;
    bool m_constructing = true; // rebuilds wait for the end of the constructor
    quint64 m_listener = 0;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_holder = nullptr;
    QPointer<QWidget> m_content;
};
