#pragma once

#include "screens/aggregator/dry_mill/dry_mill_parchment_reception_flow.h"
#include "widgets/widget_forwards.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

class AppState;
class DryMillCardDelegate;
class ElidedLabel;
class PageStateStack;
class QStandardItemModel;

// The dry mill's inward console: Weighbridge Intake (waybills in transit, with the
// reception wizard beside the list on a wide window), Parchment Silos (stored lots, issue
// to hulling) and Milling Handoffs (accept or reject). Wide from 900 px or when embedded
// in the workstation.
class DryMillIncomingParchmentScreen : public QWidget
{
    Q_OBJECT
public:
    enum Tab { weighbridgeIntake, parchmentSilos, millingHandoffs };

    DryMillIncomingParchmentScreen(AppState &state, bool embeddedInWorkstation, int initialTab,
                                   QWidget *parent = nullptr);

    static int clampTab(int tab) { return tab < 0 ? 0 : (tab > 2 ? 2 : tab); }

    int selectedTab() const { return m_selectedTab; }
    void setSelectedTab(int tab);
    // A new initial tab from the parent moves the selection; the same one leaves it.
    void setInitialTab(int tab);
    bool isWideLayout() const;
    bool hasLoadError() const { return bool(m_loadError); }
    const QList<QVariantMap> &incoming() const { return m_incoming; }
    const QList<QVariantMap> &storedLots() const { return m_stored; }
    const QList<QVariantMap> &transfers() const { return m_transfers; }
    std::optional<QVariantMap> activeDispatch() const { return m_active; }
    DryMillParchmentReceptionWizard *embeddedWizard() const { return m_wizard; }

    // The rows of each tab's list after its search.
    QList<QVariantMap> shownDispatches() const;
    QList<QVariantMap> shownLots() const;
    // Who sent a stored lot: its own origin_facility_name, else the sender of the waybill it
    // came on as the incoming list showed it; "" when neither is known.
    QString lotSender(const QVariantMap &lot) const;
    QList<QVariantMap> shownTransfers() const;
    void setSearch(int tab, const QString &text);

    QCoro::Task<> reload();
    QCoro::Task<> refresh();
    void openReceptionWizard(const QVariantMap &row);
    // True once the lot was issued (the dialog then closes).
    QCoro::Task<bool> issueToHulling(QVariantMap lot, QString line, QString notes);
    QCoro::Task<> acceptTransfer(QVariantMap transfer, bool accept);
    bool isDeciding(const QString &transferId) const { return m_inFlight.contains(transferId); }

Q_SIGNALS:
    void loadFinished();

private:
    // Whether the tabs stand at the right of the header's title (a wide layout of 980 px and more).
    bool tabsFitBesideTitle() const;
    void render();
    void renderTabBar();
    void arrangeHeader(bool tabsBesideTitle);
    void renderIntake();
    void renderSilos();
    void renderHandoffs();
    void renderConsole();
    void fillModel(QStandardItemModel *model, const QList<QVariantMap> &rows, int tab);
    void openIssueDialog(const QVariantMap &lot);
    void onCardButton(int tab, const QVariantMap &row, int button);

    AppState &m_state;
    bool m_embedded = false;
    int m_initialTab = 0;
    int m_selectedTab = 0;
    bool m_loading = false;
    bool m_loadedOnce = false;
    quint64 m_generation = 0;
    std::exception_ptr m_loadError;
    QList<QVariantMap> m_incoming;
    QList<QVariantMap> m_stored;
    // The sender of each waybill the incoming list showed: a lot received from it names its
    // sender when its own row does not.
    QHash<QString, QString> m_senderByWaybill;
    QList<QVariantMap> m_transfers;
    QString m_query[3];
    std::optional<QVariantMap> m_active;
    QSet<QString> m_inFlight;

    QWidget *m_header = nullptr;
    QWidget *m_headerLead = nullptr;
    QWidget *m_tabTrack = nullptr;
    QGridLayout *m_headerGrid = nullptr;
    bool m_tabsBesideTitle = true;
    QToolButton *m_headerRefresh = nullptr;
    QToolButton *m_barRefresh = nullptr;
    QList<QPushButton *> m_tabButtons;
    QList<QLabel *> m_tabIcons;
    QList<QLabel *> m_tabLabels;
    QList<QLabel *> m_tabBadges;
    PageStateStack *m_body = nullptr;
    QStackedWidget *m_tabs = nullptr;
    QList<ElidedLabel *> m_statValues[3];
    QStandardItemModel *m_models[3] = {};
    QListView *m_lists[3] = {};
    QWidget *m_empty[3] = {};
    QLabel *m_emptyTitle[3] = {};
    QLabel *m_emptyMessage[3] = {};
    QWidget *m_console = nullptr;
    QVBoxLayout *m_consoleColumn = nullptr;
    QWidget *m_emptyConsole = nullptr;
    QPushButton *m_startNext = nullptr;
    QPointer<DryMillParchmentReceptionWizard> m_wizard;
    DryMillCardDelegate *m_delegates[3] = {};
};
