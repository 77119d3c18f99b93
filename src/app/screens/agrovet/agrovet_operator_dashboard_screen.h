#pragma once

#include <QtCore/QPointer>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

class AppState;
class QScrollArea;
class QVBoxLayout;

// The agrovet operator's home: the store's registration state, its running figures, the
// quick actions into the store's work and the latest credit requests. From 800 px of
// window width the desktop layout (header, KPI row, quick actions, recent requests beside
// the store and inventory cards), below it the phone layout (green header band with the
// alerts bell, store overview, quick actions, recent requests). It holds nothing of its own:
// every application-state notification rebuilds it from what the state holds.
class AgrovetOperatorDashboardScreen : public QWidget
{
    Q_OBJECT
public:
    explicit AgrovetOperatorDashboardScreen(AppState &state, QWidget *parent = nullptr);

    bool isDesktopLayout() const { return m_desktop; }
    // Whether the desktop layout holds the recent requests beside the store status and the
    // inventory health (else above them): only when its own width leaves the requests'
    // rows room for a name on one line beside the amount, the status and the action.
    bool isSideBySide() const { return m_sideBySide; }
    // Builds the content again from the state.
    void rebuild();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // A page of the scroll area on a slate background, named `objectName`.
    QWidget *scrolledPage(const QString &objectName);
    QWidget *buildPhone();
    QWidget *buildDesktop();
    QWidget *buildRegistrationCard();
    QWidget *buildQuickActions();
    QWidget *buildPhoneRecent();
    QWidget *buildDesktopRecent();
    QWidget *buildKpiRow();
    QWidget *buildStoreStatus();
    QWidget *buildInventoryHealth();
    QWidget *buildPhoneHeader();
    QWidget *buildDesktopHeader();

    // Runs `action` for a verified operator, else opens the agrovet registration gate.
    void gated(const std::function<void()> &action);
    void openRoute(const QString &route);
    void openReview(const QVariantMap &request);
    void openPickup(const std::optional<QVariantMap> &request);
    void openLockDialog();
    void scheduleRebuild();
    static QCoro::Task<> refreshStore(QPointer<AgrovetOperatorDashboardScreen> self, AppState *state);
    static QCoro::Task<> checkRegistrationStatus(QPointer<AgrovetOperatorDashboardScreen> self, AppState *state);
    static QCoro::Task<> lockAndLeave(QPointer<AgrovetOperatorDashboardScreen> self, AppState *state);

    AppState &m_state;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    bool sideBySideFits() const;

    bool m_desktop = false;
    bool m_sideBySide = false;
    bool m_rebuildQueued = false;
};
