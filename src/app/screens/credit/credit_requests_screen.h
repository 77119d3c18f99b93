#pragma once

#include "utils/row_list_model.h"
#include "widgets/action_card_delegate.h"
#include "widgets/widget_forwards.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <optional>

class AppState;

// The queue rows that pass the screen's filter and search, in the queue's order.
class CreditRequestListModel : public RowListModel<QVariantMap>
{
    Q_OBJECT
public:
    enum Role { RequestRole = Qt::UserRole + 1, SelectedRole };

    using RowListModel::RowListModel;

    void setRows(QList<QVariantMap> rows);
    const QList<QVariantMap> &rows() const { return m_rows; }
    // The row drawn as selected (by identifier); none draws every card plain.
    void setSelectedIdentifier(std::optional<QVariant> identifier);

protected:
    QVariant rowData(const QVariantMap &row, int role) const override;

private:
    std::optional<QVariant> m_selected;
};

// Draws a queue row as a card (farmer, KYC chip and date, status pill, crop, items and
// amount, the actions the row's state allows) and reports presses on its actions.
class CreditRequestCardDelegate : public ActionCardDelegate
{
    Q_OBJECT
public:
    enum class Action { review, viewDetails, resend, verifyPickup };

    using ActionCardDelegate::ActionCardDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Where the card's action buttons sit on a card drawn in `card`, for `row`.
    static QList<QPair<Action, QRect>> actionRects(const QRect &card, const QVariantMap &row);

Q_SIGNALS:
    void actionTriggered(int row, CreditRequestCardDelegate::Action action);
    void cardPressed(int row);

protected:
    // The card leaves a gap below it and 2 px at either side of its item.
    QRect cardRect(const QStyleOptionViewItem &option) const override;
    // Only the resend button, an icon without words, names itself on hover.
    QList<Hotspot> hotspots(const QRect &card, const QModelIndex &index) const override;
    void triggerAction(int row, int action) override;
    bool pressCard(int row) override;
};

// The agrovet operator's credit request queue: search, five status filters with counts
// and the list of request cards; on windows of 800 px and more an inspector of the
// selected request beside it. The screen shows AppState's queue and follows every change
// of it. The review page, the pickup dialog and the resend of a pickup code belong to the
// decision screens, which connect to the signals below.
class CreditRequestsScreen : public QWidget
{
    Q_OBJECT
public:
    explicit CreditRequestsScreen(AppState &state, QWidget *parent = nullptr);
    ~CreditRequestsScreen() override;

    const QString &statusFilter() const { return m_statusFilter; }
    void setStatusFilter(const QString &key);
    const QString &searchQuery() const { return m_searchQuery; }
    // The wide layout's selected row (none in the narrow layout).
    std::optional<QVariantMap> selectedRequest() const { return m_selectedRequest; }
    CreditRequestListModel *model() const { return m_model; }
    // The filter bar's titles in order ("All (4)", "Pending (1)", ...).
    QStringList filterTitles() const;

    // Shows the outcome of a resend: the success text in green, else `failure` unchanged
    // in red. `fromInspector` picks the inspector's wording.
    void showResendResult(const QVariantMap &request, bool fromInspector, const std::optional<QString> &failure);

Q_SIGNALS:
    // The review page for `request` as the agrovet operator; `openApproval` asks it to
    // open the PIN approval once loaded.
    void reviewRequested(const QVariantMap &request, bool openApproval);
    void pickupVerificationRequested(const QVariantMap &request);
    // A resend of the pickup code; `fromInspector` tells which wording the result takes.
    void resendPickupRequested(const QVariantMap &request, bool fromInspector);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildChrome();
    QWidget *buildInspectorPane();
    void refresh();
    void rebuildInspector();
    void reload();
    bool isWide() const;
    QList<QVariantMap> queue() const;
    void handleCardAction(int row, CreditRequestCardDelegate::Action action);

    AppState &m_state;
    quint64 m_listener = 0;
    QString m_statusFilter = QStringLiteral("All");
    QString m_searchQuery;
    std::optional<QVariantMap> m_selectedRequest;
    bool m_lastWide = false;

    QWidget *m_narrowBar = nullptr;
    QToolButton *m_refreshButton = nullptr;
    QLineEdit *m_search = nullptr;
    QTabBar *m_filterBar = nullptr;
    QStackedWidget *m_listArea = nullptr;
    QListView *m_list = nullptr;
    CreditRequestListModel *m_model = nullptr;
    CreditRequestCardDelegate *m_delegate = nullptr;
    QLabel *m_emptyText = nullptr;
    QLabel *m_errorText = nullptr;
    QWidget *m_inspector = nullptr;
    QWidget *m_inspectorCard = nullptr;
    QVBoxLayout *m_inspectorCardLayout = nullptr;
    QPointer<QWidget> m_inspectorContent;
    QVBoxLayout *m_inspectorLayout = nullptr;
};
