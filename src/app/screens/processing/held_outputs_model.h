#pragma once

#include "utils/row_list_model.h"
#include "widgets/card_click_delegate.h"
#include "widgets/processing/processing_list_states.h"

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QVariantMap>

// The loaded held grade outputs, one row per record, and which of them are being
// released now (their button is disabled meanwhile).
class HeldOutputsModel : public RowListModel<QVariantMap>
{
    Q_OBJECT
public:
    enum Role { RecordRole = Qt::UserRole + 1, IdRole, ReleasingRole };
    using RowListModel::RowListModel;

    void setRecords(const QList<QVariantMap> &records);
    const QList<QVariantMap> &records() const { return m_rows; }
    void setReleasing(const QString &id, bool releasing);
    bool isReleasing(const QString &id) const { return m_releasing.contains(id); }

protected:
    QVariant rowData(const QVariantMap &record, int role) const override;

private:
    QSet<QString> m_releasing;
};

// The search over the held outputs, in the loaded order.
class HeldOutputsFilterModel : public RecordQueryFilterModel
{
    Q_OBJECT
public:
    explicit HeldOutputsFilterModel(QObject *parent = nullptr);
};

// Paints one held output as a card: the amber stripe, the heading with the grade badge and
// the "HELD" tag, the metric chips, and the "Release for Dispatch" button (disabled while
// that output's release runs).
class HeldOutputDelegate : public CardClickDelegate
{
    Q_OBJECT
public:
    struct Geometry {
        QRect card;
        QRect button;
        QList<QRect> chips;
        int height = 0;
    };
    // `gap` is left free under the card.
    static Geometry geometry(const QRect &itemRect, const QVariantMap &record, const QFont &font, int gap);

    using CardClickDelegate::CardClickDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

Q_SIGNALS:
    void releaseRequested(const QVariantMap &record);

protected:
    bool leftReleased(const QMouseEvent &mouse, const QStyleOptionViewItem &option,
                      const QModelIndex &index) override;

private:
    int gap() const;
};
