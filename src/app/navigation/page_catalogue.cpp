/*
 * Runs the registration function of each page area, split so the sign-in area can register alone
 * and leave the rest until another page is asked for. PageRegistry calls the two lists separately
 * and marks each as done, so an area belongs in just one; registerAll() runs both, start pages
 * first.
 */
#include "navigation/page_catalogue.h"

#include "navigation/page_registry.h"

namespace PageCatalogue {

void registerStartPages()
{
    registerAuthPages();
}

void registerAll()
{
    registerStartPages();
    registerOtherPages();
}

void registerOtherPages()
{
    registerMorePages();
    registerShellPages();
    registerKycPages();
    registerReceiptPrinterPages();
    registerExporterPages();
    registerConsignmentPages();
    registerFarmerPages();
    registerPlotMappingPages();
    registerImportPages();
    registerDispatchPages();
    registerLotPages();
    registerFinancePolicyPages();
    registerAlertsPages();
    registerAdminPages();
    registerIntakePages();
    registerFacilityAdminPages();
    registerReadinessPages();
    registerFacilityRegistrationPages();
    registerProcessingHubPages();
    registerProcessingFloorPages();
    registerDryMillPages();
    registerFinancePages();
    registerAgrovetPages();
    registerHomePages();
    registerTruckDispatchPages();
    registerCreditPages();
}

} // namespace PageCatalogue
