#pragma once

#include "services/dispatch/grade_dispatch_rules.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QSortFilterProxyModel>
#include <QtCore/QStringList>

// The released grade stock of the grade dispatch screen: the stock rows, which lots are
// selected for the truck (insertion-ordered) and what was typed as each lot's loaded
// weight and bag count. The typed texts live by lot id for the model's life, so they
// survive reloads and filtering; a lot's texts start as its available amounts.
class GradeStockModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        RowRole = Qt::UserRole + 1, // the stock row (QVariantMap)
        LotIdRole,
        SelectedRole,   // bool; setData selects or deselects
        WeightTextRole, // the typed loaded weight; setData stores it
        BagTextRole,    // the typed bag count; setData stores it
    };

    explicit GradeStockModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    void setRows(QList<QVariantMap> rows);
    const QList<QVariantMap> &rows() const { return m_rows; }

    const QStringList &selection() const { return m_selection; }
    bool isSelected(const QString &lotId) const { return m_selection.contains(lotId); }
    // Adds or removes one lot; emits selectionChanged when the selection changed.
    void setSelected(const QString &lotId, bool selected);
    // Replaces the selection (ids not in the stock count too).
    void setSelection(const QStringList &lotIds);

    // The typed texts of every lot shown so far.
    const GradeDispatch::TypedQuantities &typed() const { return m_typed; }
    QString weightFor(const QString &lotId) const { return m_typed.weights.value(lotId); }
    QString bagsFor(const QString &lotId) const { return m_typed.bags.value(lotId); }
    void setTyped(const QString &lotId, const QString &weight, const QString &bags);

    QList<QVariantMap> selectedRows() const { return GradeDispatch::selectedRows(m_rows, m_selection); }
    GradeDispatch::LoadTotals totals() const { return GradeDispatch::totals(selectedRows(), m_typed); }

Q_SIGNALS:
    // One card's selection changed (by a tap or setSelected): the destinations follow.
    void selectionChanged(const QString &lotId, bool selected);
    // The whole selection was replaced.
    void selectionReplaced();
    // A typed amount changed: the totals follow.
    void quantitiesChanged();

private:
    int rowOf(const QString &lotId) const;
    void fillTypedFromRow(const QVariantMap &row);

    QList<QVariantMap> m_rows;
    QStringList m_selection;
    GradeDispatch::TypedQuantities m_typed;
};

// The rows of a GradeStockModel that pass the grade filter and the search query.
class GradeStockFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit GradeStockFilterModel(GradeStockModel *source, QObject *parent = nullptr);

    void setGradeFilter(const QString &grade);
    void setQuery(const QString &trimmedQuery);
    const QString &gradeFilter() const { return m_grade; }
    const QString &query() const { return m_query; }
    // The lot ids of the shown rows, in order.
    QStringList shownLotIds() const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    GradeStockModel *m_stock;
    QString m_grade = GradeDispatch::kAllGrades;
    QString m_query;
};
