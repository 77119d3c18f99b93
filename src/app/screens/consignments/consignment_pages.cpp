// The consignment area's pages, under the page classes the route table and the exporter
// views open.
#include "navigation/page_catalogue.h"
#include "navigation/page_registry.h"
#include "screens/consignments/consignment_review_screens.h"
#include "screens/consignments/exporter_consignments_screen.h"
#include "screens/consignments/readiness_screen.h"
#include "services/app_state.h"
#include "services/exporter/exporter_values.h"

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
        QString id = ExporterValues::plainText(values.value(QStringLiteral("consignmentId")));
        if (id.isEmpty())
            id = ExporterValues::plainText(values.value(QStringLiteral("consignment_id")));
        return new ExporterConsignmentReviewScreen(AppState::instance(), id, parent);
    });
    // Readiness opens with "consignmentId" and the row as "consignment" from the list and
    // the dashboard, with "consignment_id" from its route.
    PageRegistry::add(QStringLiteral("ExporterConsignmentReadinessScreen"), [](const QVariantMap &values, QWidget *parent) -> QWidget * {
        std::optional<ConsignmentRecord> record;
        if (values.value(QStringLiteral("consignment")).typeId() == QMetaType::QVariantMap)
            record = values.value(QStringLiteral("consignment")).toMap();
        QString id = ExporterValues::plainText(values.value(QStringLiteral("consignmentId")));
        if (id.isEmpty())
            id = ExporterValues::plainText(values.value(QStringLiteral("consignment_id")));
        if (id.isEmpty() && record)
            id = ExporterValues::plainText(record->value(QStringLiteral("exporter_consignment_id")));
        return new ExporterConsignmentReadinessScreen(AppState::instance(), id, record, parent);
    });
}

} // namespace PageCatalogue
