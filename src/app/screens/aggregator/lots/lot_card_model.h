#pragma once

#include "services/farmer/batch_item.h"
#include "theme/palette.h"
#include "services/lots/lot_desk_rules.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QSortFilterProxyModel>

// One lot card's texts, worked out once when the lots or the batches change.
struct LotCardRow {
    QVariantMap lot;
    QString lotId;
    QString title;
    QString chipText; // in capitals
    LotDesk::ChipColours chipColours{AppTheme::Palette::blue500, std::nullopt};
    QString detail;
    bool automatic = false;
    LotDesk::Capacity capacity;
    QList<BatchItem> batches;
};

// The loaded aggregate lots as cards, newest first. Each card knows its lot's batches among
// the application's in-memory batch list and whether it is expanded.
class LotCardModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { RowRole = Qt::UserRole + 1, LotRole, ExpandedRole };

    using QAbstractListModel::QAbstractListModel;

    void setLots(const QList<QVariantMap> &lots, const QList<BatchItem> &batches);
    // The batch list changed: every card's batch rows are found again.
    void setBatches(const QList<BatchItem> &batches);
    const QList<LotCardRow> &rows() const { return m_rows; }
    const LotCardRow *rowOf(const QModelIndex &index) const;

    bool isExpanded(const QString &lotId) const { return m_expanded.contains(lotId); }
    void toggleExpanded(const QModelIndex &index);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    void fillBatches(const QList<BatchItem> &batches);

    QList<LotCardRow> m_rows;
    QSet<QString> m_expanded;
};

// The cards of the chosen stage, in the model's order.
class LotStageFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void setStage(const QString &key);
    const QString &stage() const { return m_stage; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QString m_stage = QStringLiteral("all");
};
