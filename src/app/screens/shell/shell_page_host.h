#pragma once

#include "screens/shell/role_tabs.h"

#include <QtWidgets/QWidget>

class AppState;
class QVBoxLayout;
namespace RouteTable {
struct RouteEntry;
}

// Shows one ShellPage: the page the registry builds for its class, or the "not available"
// page when the registry has none (a test that registers its own pages); behind its gate (the processing access
// gate of its route, the agrovet activity gate) a lock page instead while the gate holds.
// The gate is decided again at every change of the application state; the page itself
// is built once and kept while the gate passes. A new ShellPage of the same class is
// handed to the page through its "applyPageValues(QVariantMap)" slot when it has one.
class ShellPageHost : public QWidget
{
    Q_OBJECT
public:
    enum class Shown { page, unavailable, processingLock, processingDenied, agrovetLock };
    // Inside the shell (a tab or a workstation view) or as the page of a named route; a
    // route's lock pages add "Go back", which leaves the route.
    enum class Placement { shell, route };

    ShellPageHost(AppState &state, ShellPage page, QWidget *parent = nullptr, Placement placement = Placement::shell,
                  QString title = QString());

    // The page of a gated named route inside its gate.
    static ShellPageHost *forRoute(AppState &state, const RouteTable::RouteEntry &entry, const QVariantMap &values,
                                   QWidget *parent = nullptr);

    void setPage(const ShellPage &page);
    // The label the person knows the page by (a view's or a tab's); the unavailable page
    // names the place by it.
    void setTitle(const QString &title);
    const ShellPage &page() const { return m_page; }
    Shown shown() const { return m_shown; }
    Placement placement() const { return m_placement; }
    QWidget *content() const { return m_content; }

private:
    Shown decide() const;
    void evaluate();
    void rebuild(Shown shown);
    QWidget *buildProcessingLock();
    QWidget *buildProcessingDenied();
    QWidget *buildAgrovetLock();

    AppState &m_state;
    ShellPage m_page;
    QString m_title;
    Placement m_placement;
    Shown m_shown = Shown::page;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_layout = nullptr;
};
