// The consignment area's pages, under the page classes the route table and the exporter
// views open.
#include "navigation/page_catalogue.h"
#include "navigation/page_registry.h"
#include "screens/consignments/consignment_review_screens.h"
#include "screens/consignments/draft_consignment_screen.h"
#include "screens/consignments/dds_screen.h"
#include "screens/consignments/exporter_consignments_screen.h"
#include "screens/consignments/fulfilment_screen.h"
#include "screens/consignments/readiness_screen.h"
#include "screens/consignments/record_shipment_screen.h"
#include "services/app_state.h"
#include "services/exporter/exporter_values.h"

namespace {

// The consignment id the exporter screens pass as "consignmentId" and a route as
// "consignment_id".
QString consignmentPageId(const QVariantMap &values)
{
    QString id = ExporterValues::plainText(values.value(QStringLiteral("consignmentId"))).trimmed();
    if (id.isEmpty())
        id = ExporterValues::plainText(values.value(QStringLiteral("consignment_id"))).trimmed();
    return id;
}

} // namespace

namespace PageCatalogue {

void registerConsignmentPages()
{
    PageRegistry::add(QStringLiteral("ExporterConsignmentsScreen"), [](const QVariantMap &, QWidget *parent) -> QWidget * {
        return new ExporterConsignmentsScreen(AppState::instance(), parent);
    });
    PageRegistry::add(QStringLiteral("ExporterConsignmentReviewsScreen"), [](const QVariantMap &, QWidget *parent) -> QWidget * {
        return new ExporterConsignmentReviewsScreen(AppState::instance(), parent);
    });
    // Opened with "consignmentId" by the exporter screens and "consignment_id" by a route.
    PageRegistry::add(QStringLiteral("ExporterConsignmentReviewScreen"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        return new ExporterConsignmentReviewScreen(AppState::instance(), consignmentPageId(values), parent);
    });
    // Without a consignment id a new draft; with one ("consignmentId" or "consignment_id")
    // the edit of that draft's contract.
    PageRegistry::add(QStringLiteral("ExporterDraftConsignmentScreen"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        const QString id = consignmentPageId(values);
        return new ExporterDraftConsignmentScreen(AppState::instance(),
                                                  id.isEmpty() ? std::nullopt : std::optional<QString>(id), parent);
    });
    // The workstation's record-shipment view and the dashboard's "Record shipment".
    PageRegistry::add(QStringLiteral("ExporterRecordShipmentScreen"), [](const QVariantMap &, QWidget *parent) -> QWidget * {
        return new ExporterRecordShipmentScreen(AppState::instance(), parent);
    });
    // Opened with the "consignment" record by the list and the record-shipment list.
    PageRegistry::add(QStringLiteral("ExporterDdsScreen"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        return new ExporterDdsScreen(AppState::instance(), values.value(QStringLiteral("consignment")).toMap(), parent);
    });
    // Fulfilment: opened with the consignment record under "consignment".
    PageRegistry::add(QStringLiteral("ExporterConsignmentFulfilmentScreen"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        return new ExporterConsignmentFulfilmentScreen(AppState::instance(), values.value(QStringLiteral("consignment")).toMap(), parent);
    });
    // Readiness opens with "consignmentId" and the row as "consignment" from the list and
    // the dashboard, with "consignment_id" from its route.
    PageRegistry::add(QStringLiteral("ExporterConsignmentReadinessScreen"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        std::optional<ConsignmentRecord> record;
        if (values.value(QStringLiteral("consignment")).typeId() == QMetaType::QVariantMap)
            record = values.value(QStringLiteral("consignment")).toMap();
        QString id = consignmentPageId(values);
        if (id.isEmpty() && record)
            id = ExporterValues::plainText(record->value(QStringLiteral("exporter_consignment_id")));
        return new ExporterConsignmentReadinessScreen(AppState::instance(), id, record, parent);
    });
}

} // namespace PageCatalogue
