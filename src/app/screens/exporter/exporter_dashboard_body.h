#pragma once

#include "services/desktop_views.h"
#include "services/exporter/exporter_dashboard_rules.h"

#include <QtCore/QPointer>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AppState;
class QVBoxLayout;

// The body of the exporter's home: for an exporter not yet approved, where the
// registration stands and how to go on; for an approved one, the warehouse at a glance
// (identity, pending deliveries, stock, quarantine, manager reviews, drafts) and quick
// actions into every workflow. It loads at creation, on every exporter workflow refresh
// tick, after a status check and after the registration returns a submission.
class ExporterDashboardBody : public QWidget
{
    Q_OBJECT
public:
    explicit ExporterDashboardBody(AppState &state, QWidget *parent = nullptr);
    ~ExporterDashboardBody() override;

    bool isLoading() const { return m_loading; }
    bool blendingEnabled() const { return m_blendingEnabled; }
    bool isOrganizationManager() const { return m_manager; }
    const ExporterDashboardRules::Lists &lists() const { return m_lists; }
    bool isRestricted() const;
    // Whether the last build used the desktop layout (window of 800 px or more).
    bool desktopLayout() const { return m_desktopLayout; }

    QCoro::Task<> loadDashboard(bool initial = false);
    // Opens a screen: the workstation view on desktop, else the page over the current
    // navigator; the restricted message when the exporter may not.
    void openScreen(const QString &pageClass, std::optional<ExporterDesktopView> view, const QVariantMap &values = {});
    void showRestrictedMessage();
    void showBlendDisabledMessage();
    QCoro::Task<> checkApplicationStatus();
    QCoro::Task<> openRegistration();
    // The enrollments read again (a failed read keeps the ones known) and the dashboard
    // loaded from them; false when the body went away meanwhile.
    QCoro::Task<bool> reloadWithEnrollments();

Q_SIGNALS:
    // A load ended (for tests and the home shell's pull to refresh).
    void loaded();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void scheduleRender();
    void render();
    QWidget *buildQuickActions(const ExporterDashboardRules::Derived &derived, bool restricted);
    QWidget *buildDesktopStorageBayCard(int available, int expected, int quarantined);
    QWidget *buildPendingReviews(const ExporterDashboardRules::Derived &derived);
    QWidget *buildRecentConsignments(const ExporterDashboardRules::Derived &derived, bool restricted);
    QWidget *buildRecentIncoming(bool restricted);
    QWidget *heading(const QString &title, const QString &button, const QString &objectName,
                     std::function<void()> onPress);

    AppState &m_state;
    ExporterDashboardRules::Lists m_lists;
    bool m_manager = false;
    bool m_blendingEnabled = true;
    bool m_loading = true;
    bool m_desktopLayout = false;
    bool m_renderQueued = false;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_content = nullptr;
};
