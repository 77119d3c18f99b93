#pragma once

#include "services/consignments/consignment_records.h"
#include "screens/consignments/consignment_rows_model.h"
#include <QtGui/QColor>

// What a card shows for its status and the user's role: the icon tile, the action
// pill's label and the hint beside it (empty: no hint).
struct ConsignmentCardLook
{
    QString icon;
    QColor colour;
    QColor fill;
    QString action;
    QString hint;

    static ConsignmentCardLook of(const QString &status, bool manager);
};

// The consignments of the list screen: the retained list, the selected filter, and the
// counts the overview and the pills show. The rows are the records the filter keeps, in
// list order; each row gives the texts its card shows.
class ConsignmentListModel : public ConsignmentRowsModel
{
    Q_OBJECT
public:
    enum Role {
        RecordRole = Qt::UserRole + 1,
        IdRole,           // `exporter_consignment_id` as text
        StatusRole,       // `status` as text, "draft" when absent
        BuyerRole,        // the buyer, else "Buyer"
        NumberRole,       // the consignment number, else "Consignment"
        GradeRole,        // the grade, else an em dash
        QuantityTextRole, // the contracted quantity and " kg"
        UnitPriceTextRole,
        DeliveryTextRole,
        ActionLabelRole,  // the action pill's label for the status and role
        HintRole,         // the hint beside the pill; empty when the status has none
    };

    // A record's status as text, "draft" when absent.
    static QString statusOf(const ConsignmentRecord &record);

    struct Counts
    {
        int total = 0;
        int draft = 0;
        int ready = 0;
        int approved = 0;
        int shipped = 0;
        int delivered = 0;
        int returned = 0;
        int of(ConsignmentFilter filter) const;
    };

    explicit ConsignmentListModel(QObject *parent = nullptr);

    void setFilter(ConsignmentFilter filter);
    ConsignmentFilter filter() const { return m_filter; }
    // The signed-in user manages the organisation: "ready_for_approval" cards read "Review".
    void setManager(bool manager);
    bool isManager() const { return m_manager; }
    // Exact status comparisons over the whole list; an absent status counts in none.
    Counts counts() const;

protected:
    // A row is the index into m_records of the record it shows.
    QVariant rowData(const int &recordIndex, int role) const override;

private:
    void refilter() override;

    ConsignmentFilter m_filter = ConsignmentFilter::all;
    bool m_manager = false;
};
