#pragma once

#include "screens/imports/roster_screen_parts.h"
#include "widgets/widget_forwards.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

class AppState;
class ColumnStackGrid;

// "Pending plots (reception & roster)" ("/aggregator/pending-roster-plots"): the plots of
// roster and reception-desk farmers that wait for a manager's attestation, as selectable
// cards, approved together under one resolution reference. The backend decides what is
// pending and records the approval; nothing is kept on the device.
class PendingRosterPlotsScreen : public QWidget
{
    Q_OBJECT
public:
    explicit PendingRosterPlotsScreen(QWidget *parent = nullptr);
    PendingRosterPlotsScreen(AppState &state, QWidget *parent);

    // Starts a new load of the pending plots (the selection stays).
    void reload();
    // Approves the selected plots in one call under the trimmed reference.
    QCoro::Task<> approveSelected();
    // Ticks or unticks one plot; toggleSelectAll is the approval bar's toggle.
    void setSelected(const QString &plotId, bool selected);
    void toggleSelectAll();

    enum class Phase { loading, failed, loaded };
    Phase phase() const { return m_phase; }
    const QList<QVariantMap> &plots() const { return m_plots; }
    // In the order of selection.
    const QStringList &selectedIds() const { return m_selected; }
    bool isBusy() const { return m_busy; }

    // Columns of the grid by its width: three from 1050, two from 650, else one.
    static int columnsForWidth(int width);
    // "Desk", "Import" or "Other".
    static QString sourceLabel(const QVariant &source);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> load(int generation);
    void setBusy(bool busy);
    void build();
    QWidget *buildApprovalBar(QWidget *parent);
    QWidget *buildPlotsGrid(QWidget *parent);
    QWidget *buildPlotCard(const QVariantMap &plot, QWidget *parent);
    void updateApprovalBar();
    void updateCards();
    void placeApprovalControls();

    AppState &m_state;
    Phase m_phase = Phase::loading;
    QList<QVariantMap> m_plots;
    QString m_failure;
    QStringList m_selected;
    bool m_busy = false;
    int m_generation = 0;

    RosterScreenParts::Page m_page;
    QVBoxLayout *m_body = nullptr;      // the load's state: spinner, failure, empty state or grid
    QWidget *m_approvalBar = nullptr;   // built once: the reference survives reloads
    QLineEdit *m_reference = nullptr;
    QWidget *m_referenceBox = nullptr;
    QBoxLayout *m_approvalControls = nullptr;
    QPushButton *m_toggle = nullptr;
    QPushButton *m_approve = nullptr;
    QWidget *m_approveHolder = nullptr;
    struct CardParts
    {
        QString plotId;
        QFrame *card = nullptr;
        QCheckBox *check = nullptr;
    };
    QList<CardParts> m_cards;
};
