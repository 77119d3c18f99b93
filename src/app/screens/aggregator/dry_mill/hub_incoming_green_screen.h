/*
 * Declares a three-tab workspace widget that keeps its rows as plain QVariantMap lists, with one
 * item model, list view, delegate and state label for each tab. The getters expose the loaded rows
 * and the current search, grade and tab. The filtered lists are returned by value, apart from the
 * loaded ones. Loading and receiving are QCoro tasks, so a caller can await them or listen for
 * loadFinished().
 */
#pragma once

#include "services/dry_mill/green_intake_rows.h"
#include "widgets/widget_forwards.h"

#include <QtCore/QList>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

class AppState;
class DryMillCardDelegate;
class PageStateStack;
class QStandardItemModel;

// The marketing warehouse's green-coffee intake workspace for one receiving warehouse:
// inbound grade waybills (grouped by master manifest, inspected and received line by line
// into storage bays), the green stock it holds (handed to the export dispatch) and the
// receipt history, with statistics, one search and a grade filter. Wide from 768 px or
// when embedded in the workstation.
class HubIncomingGreenScreen : public QWidget
{
    Q_OBJECT
public:
    // The values run from 0 to 2 and match the length of the three-element arrays below, such as
    // m_models and m_lists. A fourth tab would need each of those arrays lengthened too.
    enum Tab { inboundTab, stockTab, historyTab };

    HubIncomingGreenScreen(AppState &state, bool embeddedInWorkstation, QString receivingFacilityId,
                           QWidget *parent = nullptr);

    bool isWideLayout() const;
    bool isStarting() const { return m_starting; }
    // An exception_ptr converts to true only while it holds an exception, so no separate flag has
    // to be kept in step with the stored error.
    bool hasLookupError() const { return bool(m_lookupError); }
    bool hasLoadError() const { return bool(m_loadError); }
    std::optional<QString> receivingWarehouseId() const { return m_warehouseId; }
    QString warehouseName() const;
    std::optional<QString> operatingMode() const { return m_details.operatingMode; }
    // This getter and the four after it return references to the members. A caller that needs a
    // stable snapshot across a reload should copy the list.
    const QList<QVariantMap> &warehouses() const { return m_warehouses; }
    const QList<QVariantMap> &inbound() const { return m_inbound; }
    const QList<QVariantMap> &stock() const { return m_stock; }
    const QList<QVariantMap> &history() const { return m_history; }
    const QList<QVariantMap> &bays() const { return m_bays; }
    QString searchQuery() const { return m_query; }
    QString gradeFilter() const { return m_grade; }
    int selectedTab() const;

    QList<QVariantMap> filteredPendingDispatches() const;
    QList<QVariantMap> filteredInventory() const;
    QList<QVariantMap> filteredHistory() const;

    void setSearch(const QString &text);
    void setGradeFilter(const QString &grade);
    void setSelectedTab(int tab);

    QCoro::Task<> bootstrapReceivingContext();
    QCoro::Task<> reload();
    void switchReceivingWarehouse(const QString &facilityId);
    void openWarehousePickerModal();
    // The row is taken by value because a coroutine copies its parameters into its frame, whereas
    // a reference could dangle once the task suspends.
    QCoro::Task<> receive(QVariantMap row);
    void inspectWaybill(const QVariantMap &row);
    void openCreateBayDialog();
    QCoro::Task<> openExportDispatch(QVariantMap row);
    void copyWaybill(const QVariantMap &row);

Q_SIGNALS:
    void loadFinished();

private:
    void render();
    void renderHero();
    void renderKpis();
    void renderTabs();
    void fillInbound();
    void fillStock();
    void fillHistory();
    void showTabState(int tab, bool rows, const QString &heading, const QString &text);
    bool showTabRows(int tab, const QList<QVariantMap> &rows, const QString &emptyHeading, const QString &emptyText);

    // Held by reference and not owned, so the application state has to outlive the screen.
    AppState &m_state;
    bool m_embedded = false;
    QString m_givenId;
    bool m_starting = true;
    std::exception_ptr m_lookupError;
    QList<QVariantMap> m_warehouses;
    std::optional<QString> m_warehouseId;
    GreenIntake::WarehouseDetails m_details;
    bool m_loadPending = false;
    bool m_loadedOnce = false;
    quint64 m_generation = 0;
    std::exception_ptr m_loadError;
    QList<QVariantMap> m_inbound;
    QList<QVariantMap> m_stock;
    QList<QVariantMap> m_history;
    QList<QVariantMap> m_bays;
    QString m_query;
    // Starts at the shared all-grades value instead of an empty string, so gradeFilter() has a
    // defined answer before any choice.
    QString m_grade = GreenIntake::allGrades;

    PageStateStack *m_body = nullptr;
    QWidget *m_content = nullptr;
    QWidget *m_hero = nullptr;
    QVBoxLayout *m_heroColumn = nullptr;
    QWidget *m_kpis = nullptr;
    QTabBar *m_tabBar = nullptr;
    QLabel *m_tabBadges[3] = {};
    QLineEdit *m_search = nullptr;
    QList<QPushButton *> m_chips;
    QStackedWidget *m_tabPages = nullptr;
    QStandardItemModel *m_models[3] = {};
    QListView *m_lists[3] = {};
    DryMillCardDelegate *m_delegates[3] = {};
    QLabel *m_states[3] = {};
};
