#pragma once

#include "domain/user_role.h"

#include <QtCore/QList>
#include <QtWidgets/QWidget>

class AppState;
class BottomTabBar;
class DesktopSidebarIdentity;
class DesktopWorkstation;
class NavigationRail;
class QLabel;
class QPushButton;
class QStackedWidget;
class ShellPageHost;
class SidebarTreeView;

// The home of every signed-in user (route "/dashboard"). Below 800 px the role's five tab
// screens over a bottom tab bar; from 800 px a 76 px sidebar (compact identity card, rail,
// compact footer) beside the role's workstation; from 1050 px a 260 px sidebar with the
// full identity card and the facility tree. It keeps no state of its own: tabs, views
// and open groups live in AppState, and every notification refreshes the layout.
class MainTabWrapperScreen : public QWidget
{
    Q_OBJECT
public:
    enum class Mode { phone, rail, workstation };

    explicit MainTabWrapperScreen(AppState &state, QWidget *parent = nullptr);

    static Mode modeForWidth(int width);
    static constexpr int kRailWidth = 800;
    static constexpr int kWorkstationWidth = 1050;
    static constexpr int kRailSidebarWidth = 76;
    static constexpr int kTreeSidebarWidth = 260;

    Mode mode() const { return m_mode; }
    BottomTabBar *tabBar() const { return m_tabBar; }
    NavigationRail *rail() const { return m_rail; }
    SidebarTreeView *tree() const { return m_tree; }
    QWidget *sidebar() const { return m_sidebar; }
    DesktopWorkstation *workstation() const { return m_workstation; }
    QStackedWidget *tabStack() const { return m_stack; }
    QList<ShellPageHost *> tabHosts() const { return m_tabHosts; }

    // A system back that reached the shell; closes the window when on the first tab.
    void handleSystemBack();

    // Registers the shell's page class with the page registry.
    static void registerPage();

    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The shell asked to leave the application (back on the first tab).
    void closeRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void rebuild();
    void buildBody();
    void refresh();
    void buildPhone(QWidget *host);
    void buildDesktop(QWidget *host, bool wide);
    QWidget *buildFooter(QWidget *parent, bool wide);
    void refreshPhone();
    void refreshDesktop();
    void refreshFooter();
    void selectTab(int index);

    AppState &m_state;
    Mode m_mode = Mode::phone;
    UserRole m_builtRole = UserRole::farmer;
    bool m_builtDryMill = false;
    bool m_built = false;
    bool m_building = false;

    QWidget *m_body = nullptr;
    // Phone
    QStackedWidget *m_stack = nullptr;
    QList<ShellPageHost *> m_tabHosts;
    BottomTabBar *m_tabBar = nullptr;
    // Desktop
    QWidget *m_sidebar = nullptr;
    DesktopSidebarIdentity *m_identity = nullptr;
    NavigationRail *m_rail = nullptr;
    SidebarTreeView *m_tree = nullptr;
    QWidget *m_pendingPill = nullptr;
    QLabel *m_pendingText = nullptr;
    DesktopWorkstation *m_workstation = nullptr;
};
