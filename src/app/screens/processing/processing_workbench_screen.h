#pragma once

#include <QtCore/QPointer>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class AppState;
class ProcessingWorkbenchLoads;
class QTabBar;
class QStackedWidget;
class PageStateStack;

// The facility manager's desk for the processing floor ("/aggregator/processing-workbench",
// and the workstation's workbench view, embedded): three tabs over the floor's lots and the
// transfer queue, loaded together and reloaded together. "Handoffs" accepts or rejects the
// issued transfers, "Active Runs" opens the stage sheet for a lot in process, "Quality &
// Releases" leads to the quality releases screen or resolves a hold. A load that failed
// shows its error with Retry in its tabs.
class ProcessingWorkbenchScreen : public QWidget
{
    Q_OBJECT
public:
    // Opens the stage recording sheet for a lot and yields whether a stage was recorded.
    using StageSheetOpener = std::function<QCoro::Task<bool>(QWidget *context, AppState &state, QVariantMap lot)>;
    // The processing floor's stage sheet, installed where it is registered. Without one the
    // Active Runs cards open the processing runs screen.
    static void setStageSheetOpener(StageSheetOpener opener);

    ProcessingWorkbenchScreen(AppState &state, bool embedded, int initialTab, QWidget *parent = nullptr);
    ~ProcessingWorkbenchScreen() override;

    bool embedded() const { return m_embedded; }
    int currentTab() const;
    void setCurrentTab(int index);
    // Replaces both loads.
    void reload();
    int activeRunColumns() const { return m_runColumns; }
    // The lot ids of the run cards, column by column as laid out.
    QList<QStringList> runColumns() const;

    QCoro::Task<> accept(QVariantMap transfer, bool decision);
    QCoro::Task<> run(QVariantMap lot);
    QCoro::Task<> quality();
    QCoro::Task<> resolveHold(QVariantMap lot);

Q_SIGNALS:
    void loadsFinished();
    void actionFinished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void onLotsFinished();
    void onIncomingFinished();
    void buildIncomingTab();
    void buildActiveRunsTab();
    void buildQualityTab();
    void showError(const std::exception_ptr &error);
    QWidget *emptyText(const QString &text, const char *name, QWidget *parent);
    int runTabWidth() const;

    AppState &m_state;
    bool m_embedded;
    ProcessingWorkbenchLoads *m_loads;
    QTabBar *m_tabs = nullptr;
    QStackedWidget *m_tabPages = nullptr;
    PageStateStack *m_incomingPages = nullptr;
    PageStateStack *m_runsPages = nullptr;
    PageStateStack *m_qualityPages = nullptr;
    QPointer<QWidget> m_incomingContent;
    QPointer<QWidget> m_runsContent;
    QPointer<QWidget> m_runsGrid;
    QPointer<QWidget> m_qualityContent;
    int m_runColumns = 1;
    // The last refusal of a hold decision; it goes once the next dialog's reason and evidence pass.
    QPointer<QWidget> m_holdRefusal;
};
