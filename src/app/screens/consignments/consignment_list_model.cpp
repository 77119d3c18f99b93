/*
 * Turns consignment records into the texts, icons and colours of their cards. Rows are indices
 * into the full record list: the filter decides which indices are kept, and rowData() looks the
 * record up again for each role. ConsignmentCardLook maps a status and the user's role to the
 * look, and the action label and hint are worked out from it on request. The counts ignore the
 * filter and run over the whole list.
 */
#include "screens/consignments/consignment_list_model.h"

#include "services/exporter/exporter_values.h"
#include "theme/palette.h"

namespace {

const QColor kConsignmentLookGreen = QColor::fromRgba(AppTheme::Palette::green700);
const QColor kConsignmentLookGreenFill = QColor::fromRgba(AppTheme::Palette::green50);
const QColor kConsignmentLookIndigo = QColor::fromRgba(AppTheme::Palette::indigo600);
const QColor kConsignmentLookIndigoFill = QColor::fromRgba(AppTheme::Palette::indigo100);

} // namespace

// The first matching status returns. The manager flag matters for ready_for_approval alone, where
// it changes the action and hint but not the icon or colours; the card delegate relies on that.
ConsignmentCardLook ConsignmentCardLook::of(const QString &status, bool manager)
{
    const QColor &green = kConsignmentLookGreen;
    const QColor &greenFill = kConsignmentLookGreenFill;
    if (status == QLatin1String(ConsignmentStatus::draft))
        return {QStringLiteral("edit_note"), kConsignmentLookIndigo, kConsignmentLookIndigoFill, QStringLiteral("Prepare"),
                QStringLiteral("Add container, seal, carrier, and export documents.")};
    if (status == QLatin1String(ConsignmentStatus::reviewReturned))
        return {QStringLiteral("edit_note"), kConsignmentLookIndigo, kConsignmentLookIndigoFill, QStringLiteral("Prepare"),
                QStringLiteral("Manager returned this consignment. Update readiness and resubmit.")};
    if (status == QLatin1String(ConsignmentStatus::readyForApproval))
        return manager ? ConsignmentCardLook{QStringLiteral("hourglass"), green, greenFill, QStringLiteral("Review"),
                                             QStringLiteral("Review shipping logistics and export documents.")}
                       : ConsignmentCardLook{QStringLiteral("hourglass"), green, greenFill, QStringLiteral("View"), QString()};
    if (status == QLatin1String(ConsignmentStatus::approvedForDispatch))
        return {QStringLiteral("north_east"), green, greenFill, QStringLiteral("Record shipment"),
                QStringLiteral("Record bill of lading and carrier handoff to mark this consignment shipped.")};
    if (status == QLatin1String(ConsignmentStatus::shipped))
        return {QStringLiteral("sailing"), QColor::fromRgba(AppTheme::Palette::sky600), QColor::fromRgba(AppTheme::Palette::sky100),
                QStringLiteral("Confirm delivery"), QStringLiteral("Confirm buyer delivery or upload signed proof of delivery.")};
    if (status == QLatin1String(ConsignmentStatus::delivered))
        return {QStringLiteral("flag"), green, greenFill, QStringLiteral("View delivery"),
                QStringLiteral("View shipment and delivery confirmation details.")};
    // Fallback for a status that matched none of the above, including an empty one: a plain "View"
    // without a hint.
    return {QStringLiteral("verified_user"), green, greenFill, QStringLiteral("View"), QString()};
}

// A missing key gives an invalid QVariant and a stored null a null one; both read as draft, so
// such a card offers "Prepare".
QString ConsignmentListModel::statusOf(const ConsignmentRecord &record)
{
    const QVariant status = record.value(QStringLiteral("status"));
    return status.isNull() || !status.isValid() ? QString::fromLatin1(ConsignmentStatus::draft)
                                                 : ExporterValues::plainText(status);
}

int ConsignmentListModel::Counts::of(ConsignmentFilter filter) const
{
    switch (filter) {
    case ConsignmentFilter::all: return total;
    case ConsignmentFilter::draft: return draft;
    case ConsignmentFilter::ready: return ready;
    case ConsignmentFilter::approved: return approved;
    case ConsignmentFilter::shipped: return shipped;
    case ConsignmentFilter::delivered: return delivered;
    case ConsignmentFilter::returned: return returned;
    }
    // Reached only for a value outside the enum. Leaving out a default label lets the compiler
    // warn when a new filter isn't handled.
    return 0;
}

ConsignmentListModel::ConsignmentListModel(QObject *parent) : ConsignmentRowsModel(parent) {}

// recordIndex is a position in m_records, not a row of the view, and at() requires it to be in
// range. The rows therefore have to be rebuilt whenever the records change.
QVariant ConsignmentListModel::rowData(const int &recordIndex, int role) const
{
    const ConsignmentRecord &record = m_records.at(recordIndex);
    switch (role) {
    case RecordRole: return record;
    case IdRole: return ExporterValues::plainText(record.value(QStringLiteral("exporter_consignment_id")));
    case StatusRole: return statusOf(record);
    case BuyerRole: return ConsignmentCardTexts::buyer(record);
    case Qt::DisplayRole:
    case NumberRole: return ConsignmentCardTexts::number(record);
    case GradeRole: return ConsignmentCardTexts::grade(record);
    case QuantityTextRole: return ConsignmentCardTexts::quantity(record);
    case UnitPriceTextRole:
        return ConsignmentFormats::price(record.value(QStringLiteral("unit_price")),
                                         ExporterValues::plainText(record.value(QStringLiteral("currency_code"))));
    case DeliveryTextRole: return ConsignmentFormats::date(record.value(QStringLiteral("delivery_date")));
    case ActionLabelRole: return ConsignmentCardLook::of(statusOf(record), m_manager).action;
    case HintRole: return ConsignmentCardLook::of(statusOf(record), m_manager).hint;
    // Reads the other roles through this same method, so the spoken text follows the card: buyer,
    // number, badge label and action, joined by commas.
    case Qt::AccessibleTextRole:
        return QStringList{rowData(recordIndex, BuyerRole).toString(), rowData(recordIndex, NumberRole).toString(),
                           ConsignmentStatus::badgeOf(statusOf(record)).label, rowData(recordIndex, ActionLabelRole).toString()}
            .join(QStringLiteral(", "));
    default: return {};
    }
}

// The filter is set before refilter() reads it, and both happen inside the reset because the row
// count can change. Choosing the current filter again still resets the model, which drops the
// views' selection and current index.
void ConsignmentListModel::setFilter(ConsignmentFilter filter)
{
    beginResetModel();
    m_filter = filter;
    refilter();
    endResetModel();
}

void ConsignmentListModel::setManager(bool manager)
{
    if (manager == m_manager)
        return;
    m_manager = manager;
    // The role changes what cards say, not which rows exist, so no reset is needed. The guard
    // avoids building a range that ends at row -1 when the list is empty.
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {ActionLabelRole, HintRole});
}

// Emits no signals itself, so the caller has to wrap it in a model reset. If the filter keeps the
// first and third of three records, m_rows becomes {0, 2}.
void ConsignmentListModel::refilter()
{
    m_rows.clear();
    for (int i = 0; i < m_records.size(); ++i)
        if (ConsignmentFilters::keeps(m_filter, m_records.at(i)))
            m_rows.append(i);
}

// The parts can add up to less than the total. Five records with two drafts, one shipped, one
// without a status and one with an unknown status give total 5, draft 2 and shipped 1. The record
// without a status still shows as a draft on its card.
ConsignmentListModel::Counts ConsignmentListModel::counts() const
{
    Counts counts;
    counts.total = int(m_records.size());
    for (const ConsignmentRecord &record : m_records) {
        // The raw status, compared exactly: a record without one counts in no status.
        const QVariant raw = record.value(QStringLiteral("status"));
        if (!raw.isValid() || raw.isNull())
            continue;
        const QString text = ExporterValues::plainText(raw);
        if (text == QLatin1String(ConsignmentStatus::draft))
            ++counts.draft;
        else if (text == QLatin1String(ConsignmentStatus::readyForApproval))
            ++counts.ready;
        else if (text == QLatin1String(ConsignmentStatus::approvedForDispatch))
            ++counts.approved;
        else if (text == QLatin1String(ConsignmentStatus::shipped))
            ++counts.shipped;
        else if (text == QLatin1String(ConsignmentStatus::delivered))
            ++counts.delivered;
        else if (text == QLatin1String(ConsignmentStatus::reviewReturned))
            ++counts.returned;
    }
    return counts;
}
