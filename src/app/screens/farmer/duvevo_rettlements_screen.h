#pragma once

#include "services/farmer/farmer_settlements.h"
#include "utils/row_list_model.h"
#include "widgets/widget_forwards.h"

#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

class AppState;
class PageStateStack;

// The cards of the settlement statement.
class SettlementStatementModel : public RowListModel<SettlementCard>
{
    Q_OBJECT
public:
    using RowListModel::RowListModel;
    enum Role { CardRole = Qt::UserRole + 1 };
    void setCards(QList<SettlementCard> cards);
    const SettlementCard &card(int row) const { return m_rows.at(row); }

protected:
    QVariant rowData(const SettlementCard &c, int role) const override;
};

class SettlementCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// The farmer's settlement statement: one card per batch with its status, gross amount,
// deductions, net amount and payment reference, read afresh at every opening and on each
// pull-down of the list.
class DuvevoRettlementsScreen : public QWidget
{
    Q_OBJECT
public:
    DuvevoRettlementsScreen(AppState &state, bool embedded, QWidget *parent = nullptr);

    enum class Shown { loading, failed, empty, cards };
    Shown shown() const { return m_shown; }
    SettlementStatementModel *model() const { return m_model; }
    bool embedded() const { return m_embedded; }

    // Starts a new statement load.
    QCoro::Task<> reload();

private:
    AppState &m_state;
    bool m_embedded;
    Shown m_shown = Shown::loading;
    int m_request = 0;
    SettlementStatementModel *m_model = nullptr;
    PageStateStack *m_pages = nullptr;
    QStackedWidget *m_content = nullptr; // the list, or what could not be read
    QWidget *m_list = nullptr;
    QWidget *m_failure = nullptr;
    QLabel *m_failureText = nullptr;
    QListView *m_view = nullptr;
};
