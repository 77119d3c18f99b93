#pragma once

#include "services/desktop_views.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>

class AppState;
class ExporterDesktopPaneScope;
class Navigator;
class QLabel;
class QToolButton;

// The exporter's desktop workstation pane (from 800 px, beside the rail or sidebar): a
// 48 px bar (back, the breadcrumb "Export warehouse › section › title", the header alert
// button, the sign-out button) over one navigator per view inside
// ExporterDesktopPaneScope. A change of view discards the pages pushed in the old view
// and starts the new view from its root page.
class ExporterDesktopWorkstation : public QWidget
{
    Q_OBJECT
public:
    using SelectView = std::function<void(ExporterDesktopView)>;

    ExporterDesktopWorkstation(AppState &state, SelectView onSelectView, QWidget *parent = nullptr);

    static constexpr int kBarHeight = 48;
    static inline const QString kRootPageName = QStringLiteral("exporter.workstation.root");

    ExporterDesktopView shownView() const { return m_shownView; }
    Navigator *paneNavigator() const { return m_paneNavigator; }
    bool innerCanGoBack() const { return m_innerCanGoBack; }
    bool backShown() const;
    QString breadcrumbSection() const;
    QString breadcrumbTitle() const;

    // Back: the pane's inner page first, then the view history.
    void handleBack();
    // The observer's work when the pane navigator's stack changed.
    void syncInnerStack(Navigator *navigator);

private:
    void onStateChanged();
    void buildBar();
    void buildPane();
    void refreshBar();

    AppState &m_state;
    SelectView m_onSelectView;
    ExporterDesktopView m_shownView;
    QPointer<Navigator> m_paneNavigator;
    bool m_innerCanGoBack = false;

    QToolButton *m_back = nullptr;
    QLabel *m_section = nullptr;
    QLabel *m_title = nullptr;
    ExporterDesktopPaneScope *m_scope = nullptr;
};
