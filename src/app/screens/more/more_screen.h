#pragma once

#include "services/more/more_menu_catalog.h"
#include "services/more/more_menu_controller.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <optional>

class AppState;
class AppUpdateNotifier;
class MoreSectionCard;
class MoreProfileLoad;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

// The account page of every role: profile, settings, connection and sync, compliance,
// the app version with the update check, the legal texts and the lock / sign-out button.
// It builds its page again when the application state notifies while it is on screen; a
// hidden page (another tab) only notes the change and builds once when it is shown.
class MoreScreen : public QWidget, public MoreNavigationContext
{
    Q_OBJECT
public:
    // `updates` null: the process's update state.
    explicit MoreScreen(AppState &state, AppUpdateNotifier *updates = nullptr, QWidget *parent = nullptr);
    ~MoreScreen() override;

    bool detailsExpanded() const { return m_detailsExpanded; }
    void setDetailsExpanded(bool expanded);
    // Builds the whole page again for the current state.
    void rebuild();

    // The actions of the page, as its rows and buttons run them.
    void handleProfileEdit();
    void showVerifiedKycNotice(const QString &status, MoreLockNoticeKind kind);
    void showLegalModal(const QString &title, const QString &text);
    void showLanguagePicker();
    QCoro::Task<> toggleBiometric();
    void showLogoutDialog();
    QCoro::Task<> checkForUpdates();
    void refresh();

    // MoreNavigationContext
    bool isMounted() const override { return !m_destroying; }
    QCoro::Task<> pushRoute(QString route) override;
    QCoro::Task<> showAgrovetGateDialog() override;
    QCoro::Task<> showAggregatorGateDialog() override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildPage();
    QWidget *buildProfileHeader(QWidget *parent, const MoreMenuController &controller);
    QWidget *buildProfileSection(QWidget *parent, const MoreMenuController &controller);
    QWidget *buildAdminCard(QWidget *parent);
    QWidget *buildSettingsSection(QWidget *parent, const MoreMenuController &controller);
    QWidget *buildSyncSection(QWidget *parent, const MoreMenuController &controller);
    QWidget *buildComplianceSection(QWidget *parent, const MoreMenuController &controller);
    QWidget *buildAboutSection(QWidget *parent, const MoreMenuController &controller);
    QWidget *buildLockButton(QWidget *parent);
    void runItem(const MoreMenuItem &item);
    // The row of a catalogue item in `card`: named after the item, running it when tapped.
    void addItemTile(MoreSectionCard *card, const MoreMenuItem &item, QWidget *trailing, bool chevron, bool last);
    void start(QCoro::Task<> task);
    void watchLoad(const std::shared_ptr<MoreProfileLoad> &load);
    void updateLockButtonWidth();
    void stateChanged();

    AppState &m_state;
    QPointer<AppUpdateNotifier> m_updates;
    bool m_detailsExpanded = false;
    std::optional<UserRole> m_lastRole;
    int m_lastWorkspaceRevision = -1;
    bool m_destroying = false;
    bool m_rebuildWhenShown = false;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_page = nullptr;
    QPushButton *m_lockButton = nullptr;
    std::shared_ptr<MoreProfileLoad> m_watchedLoad;
    QMetaObject::Connection m_loadConnection;
};
