#pragma once

#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

class AppState;
class ExporterDashboardBody;
class ExporterListView;
class QLabel;
class QVBoxLayout;
class ResponsiveModal;

// The exporter home around the dashboard body. Desktop (800 px and more): the body in
// the content width, always scrollable, with pull to refresh and no header of its own
// (the workstation's bar stands in). Narrower: a 90 px green header (avatar with the
// initials and the online dot, greeting and name, verified badge, alert button, online
// pill) above the body; pull to refresh over the page.
class ExporterDashboardShell : public QWidget
{
    Q_OBJECT
public:
    explicit ExporterDashboardShell(AppState &state, QWidget *parent = nullptr);

    ExporterDashboardBody *body() const { return m_body; }
    ExporterListView *listView() const { return m_list; }
    bool hasHeader() const { return m_header != nullptr; }

    static QString displayName(const AppState &state);
    static QString initials(const QString &name);

    // Reloads the enrolments (a changed approval takes effect), then ticks the exporter
    // workflow refresh, which reloads the body and every listening screen.
    QCoro::Task<> pullToRefresh();
    QCoro::Task<> showLockDialog();
    static QWidget *buildLockDialogBody(ResponsiveModal *modal, const QString &text);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void refreshHeader();
    QWidget *buildHeader();

    AppState &m_state;
    bool m_desktop = false;
    ExporterDashboardBody *m_body = nullptr;
    ExporterListView *m_list = nullptr;
    QWidget *m_header = nullptr;
    QVBoxLayout *m_layout = nullptr;
    QLabel *m_greeting = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_verified = nullptr;
    QLabel *m_pill = nullptr;
};

// Mobile tab 0 and the workstation's dashboard view.
class ExporterHomeScreen : public QWidget
{
    Q_OBJECT
public:
    explicit ExporterHomeScreen(AppState &state, QWidget *parent = nullptr);
    ExporterDashboardShell *shell() const { return m_shell; }

private:
    ExporterDashboardShell *m_shell;
};
