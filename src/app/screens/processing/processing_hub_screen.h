#pragma once

#include "screens/processing/hub_action_grid.h"
#include "services/desktop_views.h"
#include "services/processing/processing_hub_view.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AppState;
class PageLoadBase;
template <typename T>
class PageLoad;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// The entry of a facility's processing floor ("/aggregator/processing-hub", and the
// workstation's processing-hub view, embedded). By the processor approval and the user it
// shows one of: the dashboard (facility card, processing pathways with live counters,
// inter-facility custody, the administration cards for managers), the onboarding flow
// (status card, checklist, the way into the processor registration), the staff approval
// status, the no-access page or the marketing-warehouse workspace. A failed applications
// load shows an error card with Retry, never the onboarding that invites a registration.
//
// The screen loads only the processor applications and the current application's
// compliance documents; the badges read AppState's counters and follow every change.
class ProcessingHubScreen : public QWidget
{
    Q_OBJECT
public:
    ProcessingHubScreen(AppState &state, bool embeddedInWorkstation, QWidget *parent = nullptr);
    ~ProcessingHubScreen() override;

    bool embedded() const { return m_embedded; }
    ProcessingHubView::View currentView() const { return m_shownView; }
    // A new applications load (the view returns to the progress indicator) and a
    // debounced counters refresh.
    void reload();

    // The tile of a section action ("incoming", "runs", "millDispatch", "quality",
    // "gradeDispatch", "incomingGreen", "marketingWarehouses"), or null when not shown.
    HubCircularAction *actionTile(const QString &key) const;

    // The navigation targets of the hub.
    enum class Target {
        notifications,
        incomingHandoffs,
        processingRuns,
        millDispatch,
        qualityReleases,
        gradeDispatch,
        incomingGreen,
        marketingWarehouses,
        staff,
        compliance,
        workbench,
    };
    static QString routeOf(Target target);
    static std::optional<AggregatorDesktopView> viewOf(Target target);

Q_SIGNALS:
    // The screen built a view (after a load finished or the state changed it).
    void rendered();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    QString signature(ProcessingHubView::View view) const;
    void updateCounts();
    void rebuild(ProcessingHubView::View view);

    QWidget *buildAppBar(const QString &actionIcon, const QString &actionTip, std::function<void()> action,
                         bool withBack);
    QWidget *buildNoProcessingAccess();
    QWidget *buildMarketingWarehouseActiveWorkspace();
    QWidget *buildDashboard();
    QWidget *buildOnboardingFlow();
    QWidget *buildStaffApprovalStatus();
    QWidget *buildLoadFailure();
    QWidget *buildHubSectionCard(const QString &title, const QString &subtitle, const QList<HubQuickAction> &actions);
    QWidget *buildAdminCard(const QString &key, const QString &icon, const QString &title, const QString &subtitle,
                            Target target);
    QWidget *scrollingColumn(QWidget *content, int maxWidth);

    void onAction(const HubQuickAction &action);
    void openTarget(Target target, bool switchViewWhenWide);
    void pushRoute(const QString &route, const QVariant &argument, std::function<void()> onClosed);
    QCoro::Task<> switchFacility();
    QCoro::Task<> checkApprovalStatus();
    bool windowAtLeast(int width) const;
    QList<QVariantMap> applications() const;
    std::optional<QVariantMap> currentApplication() const;
    QString status() const;
    void startDocumentsLoad();
    void updateChecklist();

    AppState &m_state;
    bool m_embedded;
    quint64 m_listener = 0;
    QString m_seenFacilityId;
    QString m_seenFacilityType;
    PageLoad<QList<QVariantMap>> *m_applications;
    PageLoad<QList<QVariantMap>> *m_documents;
    QString m_documentsFor;
    QVBoxLayout *m_root = nullptr;
    QPointer<QWidget> m_page;
    ProcessingHubView::View m_shownView = ProcessingHubView::View::loading;
    QString m_shownSignature;
    QList<QPointer<HubActionGrid>> m_grids;
    QPointer<QLabel> m_documentsStepMark;
};
