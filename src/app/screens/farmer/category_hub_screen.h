#pragma once

#include <QtWidgets/QWidget>

class AppState;
class DashboardSummaryScreen;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

// The farmer's home on narrow windows (the first tab): greeting, connectivity and KYC
// standing, pending-sync banner, onboarding notice and the eight quick actions. From
// 800 px it shows the embedded dashboard summary instead.
class CategoryHubScreen : public QWidget
{
    Q_OBJECT
public:
    explicit CategoryHubScreen(AppState &state, QWidget *parent = nullptr);
    ~CategoryHubScreen() override;

    bool showsDashboard() const;
    static QString getFarmerInitials(const QString &name);

    void showSyncCenterModal();
    void showLogoutDialog();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    void applyWidth();
    QWidget *buildHeader(QWidget *parent);
    QWidget *buildFriendlyNotification(QWidget *parent);
    QWidget *buildFarmerCategorizedQuickActions(QWidget *parent);

    AppState &m_state;
    quint64 m_listener = 0;
    QStackedWidget *m_pages = nullptr;
    QWidget *m_hub = nullptr;
    QVBoxLayout *m_hubColumn = nullptr;
    DashboardSummaryScreen *m_dashboard = nullptr;
};
