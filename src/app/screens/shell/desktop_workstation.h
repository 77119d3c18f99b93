#pragma once

#include "domain/user_role.h"

#include <QtWidgets/QWidget>

class AppState;
class DesktopLogoutButton;
class HeaderAlertButton;
class QLabel;
class QPushButton;
class QToolButton;
class ShellPageHost;

// Everything right of the desktop sidebar. Farmer, agrovet and aggregator: a 48 px header
// (back, workspace title, section and view label, pending-sync chip, alert bell, sign-out)
// over the pane of the role's current desktop view. Exporter: the exporter workstation
// page alone (its own bar and views), which opens views through
// ShellNavigation::openExporterDesktopView.
class DesktopWorkstation : public QWidget
{
    Q_OBJECT
public:
    DesktopWorkstation(AppState &state, UserRole role, QWidget *parent = nullptr);

    UserRole role() const { return m_role; }
    ShellPageHost *pane() const { return m_pane; }
    // Reads the state again (the shell calls it on every notification).
    void refresh();

    static constexpr int kHeaderHeight = 48;
    static QString workspaceTitle(UserRole role, bool dryMill);

private:
    void buildHeader();
    void goBack();
    void openSyncCenter();
    void openAlerts();

    AppState &m_state;
    UserRole m_role;
    QWidget *m_header = nullptr;
    QToolButton *m_back = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_section = nullptr;
    QLabel *m_viewLabel = nullptr;
    QPushButton *m_pendingChip = nullptr;
    HeaderAlertButton *m_bell = nullptr;
    DesktopLogoutButton *m_logout = nullptr;
    ShellPageHost *m_pane = nullptr;
};
